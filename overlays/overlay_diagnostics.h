/* The overlay loader's diagnostics: the first-pass log of native calls and
 * its file, the getters the debug server, the performance snapshot and the
 * crash report read, and the JSON dumps of the loader's tables. Getters
 * write only into non-null outputs; nothing here changes what the loader
 * or the dispatch decide. Main thread. */
#ifndef PSX_OVERLAYS_OVERLAY_DIAGNOSTICS_H
#define PSX_OVERLAYS_OVERLAY_DIAGNOSTICS_H

#include <stddef.h>
#include <stdint.h>

#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------ first-pass log */

/* The log keeps the newest records of a ring (index: seq mod the size). */
#define OVERLAY_FP_RING 65536

/* One logged call: registers r0-r31, HI, LO before and after it. */
typedef struct OverlayFpRecord {
    uint64_t seq;   /* from 0 */
    uint64_t cycle; /* psx_get_cycle_count() when written */
    uint32_t addr;  /* physical address of the call */
    uint32_t in, out; /* CRC-32 of r1-r31, HI, LO before and after */
    int32_t native;   /* 1: ran natively, 0: interpreted */
    uint32_t in_regs[34];
    uint32_t out_regs[34];
} OverlayFpRecord;

/* overlay_fp_enabled, overlay_regs_snap and overlay_fp_log: core/psx_neighbours.h. */

/* Standard (zlib) CRC-32 of r1-r31, HI, LO as little-endian words. */
uint32_t overlay_regs_crc(const CPUState *cpu);
/* Records logged so far (the next sequence number), and the record of seq
 * while the ring holds it (null otherwise). */
uint64_t overlay_fp_count(void);
const OverlayFpRecord *overlay_fp_record(uint64_t seq);
/* Writes the ring, oldest first, as a JSON array to path (under a
 * temporary name beside it, renamed into place once complete): the
 * records written, -1 when the file could not be written (an existing
 * file is left as it was). */
int overlay_loader_write_fp_file(const char *path);
/* The state of a fresh process: the ring emptied and PSX_OVERLAY_FP_LOG
 * read again at the next overlay_fp_enabled (tests). */
void overlay_fp_reset(void);

/* ------------------------------------------------------------- getters */

/* Valid candidates, self-modifying blacklistings, candidates, shards
 * loaded, the last CRC, CRC computations, failed CRC checks, the last CRC
 * again. */
void overlay_loader_get_reload_debug(int *valid, uint64_t *selfmod, int *candidates, int *shards_loaded,
                                     uint32_t *last_crc, uint64_t *rehashes, uint64_t *rehash_miss,
                                     uint32_t *last_crc_again);
uint64_t overlay_loader_gen_fastpath(void);      /* validations answered by page generations */
int overlay_loader_range_link_count(void);       /* range index links used */
int overlay_loader_range_index_overflow(void);
int overlay_loader_lazy_manifest_count(void);    /* lazy rows */
int overlay_loader_lazy_manifest_overflow(void);
uint64_t overlay_loader_candidate_overflow(void);
uint64_t overlay_loader_pair_aliases(void);      /* duplicate pairs recognised */
uint64_t overlay_loader_segment_alias_interp(void); /* targets outside KSEG0 left to the interpreter */
uint64_t overlay_loader_segment_native(void);       /* ... run natively */
/* Overlay images warmed ahead of use and waiting to be; nothing in this
 * program warms images, so both stay 0. */
extern int64_t g_overlay_image_warm_loaded;
extern int64_t g_overlay_image_warm_pending;

/* Interrupt-check suppression of native code (overlays/overlay_ci.h): set
 * replaces flag and rate limit (the other rules stay) and zeroes the call
 * and suppressed counts. */
void overlay_loader_set_irq_suppress(int flag, uint32_t rate_limit);
void overlay_loader_get_irq_suppress(int *flag, uint32_t *rate_limit, uint64_t *suppressed);

/* The continuation probe (overlays/overlay_dispatch.h): set watches a
 * physical pc (0: none) and restarts the probe; get answers the pc, the
 * range dispatches of it seen, the entry of the candidate found (0: none),
 * its index (-1 none found, -2 nothing seen yet), its range count,
 * matched and outcome (-1 nothing seen yet), the candidates holding the
 * pc. */
void overlay_loader_cps_probe_set(uint32_t pc);
void overlay_loader_cps_probe_get(uint32_t *pc, uint64_t *seen, uint32_t *entry, int *candidate,
                                  int *range_count, int *matched, int *outcome, int *containing);

/* ----------------------------------------------------------- JSON dumps */

/* Each writes JSON text into buf (size bytes, always terminated when size
 * is at least 1) and answers its length. Array elements are added only
 * while enough of the buffer remains; a dump cut short answers what fit. */
size_t overlay_loader_dump_shadow(char *buf, size_t size);
size_t overlay_loader_dump_shadow_detail(char *buf, size_t size);
size_t overlay_loader_dump_native_ring(char *buf, size_t size);
size_t overlay_loader_dump_candidates(char *buf, size_t size);
size_t overlay_loader_dump_candidates_at(uint32_t address, char *buf, size_t size);
size_t overlay_loader_dump_lazy_at(uint32_t address, char *buf, size_t size);

#ifdef __cplusplus
}
#endif

#endif
