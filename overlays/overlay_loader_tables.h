/* The overlay loader's tables and the functions its files share with each
 * other and with the native dispatch: candidates and their indexes, the
 * lazy manifest index, the miss cache, validation against RAM and the
 * counters. Main thread (the start-up worker before the guest starts). */
#ifndef PSX_OVERLAYS_OVERLAY_LOADER_TABLES_H
#define PSX_OVERLAYS_OVERLAY_LOADER_TABLES_H

#include <stdint.h>

#include "overlays/overlay_manifest.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Capacities; the messages name some of them. */
#define OVERLAY_LOADED_CAP 4096      /* loaded paths (MAX_LOADED_DLLS) */
#define OVERLAY_LOADED_PATH 768
#define OVERLAY_OWNER_CAP 4096       /* shards that registered candidates */
#define OVERLAY_PAIR_CAP 4096
#define OVERLAY_CAND_CAP 32768       /* candidates (CAND_CAP) */
#define OVERLAY_EXACT_SLOTS 65536
#define OVERLAY_PAGES 2048           /* 4 KiB pages of the first 8 MiB */
#define OVERLAY_RANGE_LINK_CAP 262144
#define OVERLAY_RANGE_CACHE 16384
#define OVERLAY_LAZY_ROW_CAP 65536
#define OVERLAY_LAZY_CHAINS 65536
#define OVERLAY_LAZY_LINK_CAP 524288
#define OVERLAY_LAZY_MISS 16384
#define OVERLAY_CHECKED_CAP 256
#define OVERLAY_NATIVE_BLOCK_CAP 64

#define OVERLAY_RAM_LIMIT 0x00800000u /* the indexes cover the first 8 MiB */

/* Candidate states. */
#define OVERLAY_CAND_VALID 0
#define OVERLAY_CAND_STALE 1       /* its code is not in RAM now */
#define OVERLAY_CAND_BLACKLISTED 2 /* never runs again */

typedef void (*OverlayNativeFn)(void *cpu);
typedef void (*OverlayFlushFn)(void);

/* One function of a loaded shard. */
typedef struct PsxOverlayCandidate {
    uint32_t entry;   /* physical entry */
    uint32_t segment; /* the entry's top three bits */
    OverlayNativeFn fn;
    uint32_t range_start[OVERLAY_MANIFEST_MAX_RANGES]; /* physical */
    uint32_t range_len[OVERLAY_MANIFEST_MAX_RANGES];
    int32_t range_count;
    uint32_t crc;     /* expected CRC-32 */
    uint32_t val_gen; /* page-generation sum at the last validation */
    int32_t state;
    int32_t owner;    /* owner-table index of its shard */
    uint8_t flavor;
    int32_t next;     /* next candidate of the same physical entry, -1 at the end */
    uint32_t diff_passes;
    int32_t device_touch;
} PsxOverlayCandidate;

/* One registered pair: a shard's manifest records under its pair id. */
typedef struct PsxOverlayLoadedPair {
    uint64_t pair_id;
    PsxOverlayManifestFunc *funcs; /* owned copy */
    int32_t func_count;
    int32_t flavor;
    int32_t provenance;
} PsxOverlayLoadedPair;

/* One manifest function in the lazy index. */
typedef struct PsxOverlayLazyRow {
    int32_t cache_index;
    PsxOverlayManifestFunc func;
    uint32_t val_gen;
    uint8_t match_state; /* 0 matches RAM, 1 does not, 255 not checked yet */
    int32_t next_entry;
    int32_t next_bundle;
} PsxOverlayLazyRow;

/* What the loader counted (overlay_loader_get_counters and the dispatch's
 * diagnostics read them). */
typedef struct OverlayLoaderCounters {
    int valid_count; /* candidates valid now */
    uint64_t invalidations;
    uint64_t revalidations;
    uint64_t rehashes;
    uint64_t rehash_miss;
    uint64_t stale_blocked;
    uint64_t gen_fastpath;
    uint64_t cand_overflow;
    uint64_t pair_aliases;
    uint32_t last_crc;        /* the last CRC computed, 0 after a failed range */
    uint32_t last_file_found; /* a lazy load was attempted */
    uint64_t disp_native;     /* the native dispatch's outcomes */
    uint64_t disp_interp;
    uint32_t last_write_pc;   /* the last self-modifying store */
    uint32_t last_write_addr;
    uint32_t last_write_size;
    int shards_loaded;        /* shards that registered candidates (the owners) */
} OverlayLoaderCounters;
extern OverlayLoaderCounters g_overlay_counters;

/* ------------------------------------------------------------ settings */

extern int g_overlay_native_exec;        /* native execution allowed (PSX_OVERLAY_NATIVE_OFF clears it) */
extern int g_overlay_native_hot_enabled; /* PSX_RUNTIME_PERF_DIAG */
extern int g_overlay_irq_post_pump;      /* PSX_OVERLAY_IRQ_POST_PUMP */
extern int g_overlay_diff_mode;          /* PSX_OVERLAY_DIFF */
extern uint32_t g_overlay_diff_addr;     /* PSX_OVERLAY_DIFF_ADDR, 0: none */
/* The cache root and game id (cut to 511 and 63 characters). */
void overlay_loader_store_settings(const char *cache_dir, const char *game_id);
const char *overlay_loader_cache_root(void);
const char *overlay_loader_game_id(void);
/* Loading may happen: not frozen and no re-simulation running. */
int overlay_loader_loads_allowed(void);

/* ---------------------------------------------------------- candidates */

extern PsxOverlayCandidate g_overlay_cands[OVERLAY_CAND_CAP];
extern int g_overlay_cand_count;
extern uint32_t g_overlay_range_candidate_generation; /* never 0 */
extern int g_overlay_range_index_overflow;

/* The range index emptied and the lookup cache forgotten. */
void overlay_cands_reset_range_index(void);
/* The first candidate of the physical entry (-1: none). */
int overlay_exact_head(uint32_t physical);
/* Appends a candidate for the record (structurally valid; the caller
 * checked there is room) and indexes it; its index. */
int overlay_cand_register(const PsxOverlayManifestFunc *record, OverlayNativeFn fn, int owner, int flavor);
/* Validation of a candidate against RAM. flags: */
#define OVERLAY_VALIDATE_RECHECK 1 /* a non-valid candidate always computes its CRC */
#define OVERLAY_VALIDATE_COUNT_REVALIDATION 2
/* 1 when the candidate is valid now. */
int overlay_cand_validate(int index, int flags);
/* Sets the exact-entry bit of every registered candidate's entry. */
void overlay_cands_mark_exact_bits(void);
/* Range-index links used. */
int overlay_cands_range_links(void);
/* The range candidate serving a physical address entered through the
 * segment: not blacklisted, one of its ranges holding the address, its
 * entry its lowest range start, valid now; the higher flavour, then the
 * later registered. -1 when none (or inactive, or beyond 8 MiB). Answers
 * from the lookup cache while its generation holds. */
int overlay_find_by_range(uint32_t segment, uint32_t physical);

/* ------------------------------------------------- validation against RAM */

/* Sum of the page generations of the ranges (guest addresses, segment
 * bits allowed) below 8 MiB, non-empty and inside RAM. */
uint32_t overlay_ranges_gen_sum(const uint32_t *starts, const uint32_t *lengths, int count);
/* CRC-32 of the bytes of all ranges in order from RAM; 0 (and the last
 * CRC 0) when a range lies outside RAM, else 1 (the last CRC set). */
int overlay_ranges_crc(const uint32_t *starts, const uint32_t *lengths, int count, uint32_t *out_crc);
/* The delay-slot rule over the ranges' words in RAM: 1 when every branch's
 * delay slot lies inside the ranges and is no branch or jump itself. */
int ranges_delay_slots_hashed(const uint32_t *starts, const uint32_t *lengths, int count);

/* The exact-entry bitmap (one bit per word of the first 8 MiB). */
void overlay_exact_bit_set(uint32_t address);
int overlay_exact_bit_test(uint32_t address);
void overlay_exact_bits_clear(void);

/* ------------------------------------------------------------- loading */

/* Cache index entry of the path (-1: none). */
int overlay_cache_find_path(const char *path);
/* Whether the cache entry's path is among the loaded paths. */
int overlay_cache_entry_loaded(int index);
int overlay_loaded_path_count(void);
int overlay_loaded_path_has(const char *path);
/* Owners: shards that registered candidates; their flush functions. */
int overlay_owner_count(void);
OverlayFlushFn overlay_owner_flush(int owner);

/* ---------------------------------------------------------- lazy index */

extern PsxOverlayLazyRow g_overlay_lazy_rows[OVERLAY_LAZY_ROW_CAP];
extern int g_overlay_lazy_row_count;
extern int g_overlay_lazy_overflow;
extern uint32_t g_overlay_lazy_watched_code_gen; /* starts at 1 */
extern uint32_t g_overlay_lazy_loader_gen;       /* starts at 1 */

void rebuild_lazy_manifest_index(void);
int lazy_man_matches(int row);
int lazy_is_loadable(int row, uint32_t region, uint32_t segment, uint32_t physical_address, int range_choice);
/* The first row of the entry's chain (-1: none); rows follow next_entry. */
int overlay_lazy_entry_head(uint32_t address);
/* The loader generation raised (a load, a rescan, a forgotten miss). */
void overlay_lazy_loader_gen_raise(void);
/* The miss cache: 1 when a miss of the address with the current
 * generations is remembered; remember notes one. */
int overlay_lazy_miss_cached(uint32_t address);
void overlay_lazy_miss_remember(uint32_t address);
/* Checked regions: distinct region bases a lazy load looked at. */
void overlay_lazy_checked_note(uint32_t base);
int overlay_lazy_checked_count(void);
uint32_t overlay_lazy_checked_base(int i);
void overlay_lazy_checked_clear(void);
/* The region base of an address, recovered through the dirty-page bitmap. */
uint32_t overlay_lazy_region_base(uint32_t physical_address);

#ifdef __cplusplus
}
#endif

#endif
