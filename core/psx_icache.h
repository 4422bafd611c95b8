/* Instruction cache model: 4 KiB, 256 lines of four words, one tag word per
 * instruction word (core/psx_runtime.h holds the table and the inline
 * fetch). A miss ends any load overlap and costs 3 + the words fetched to
 * the end of the line (7, 6, 5 or 4 cycles); a KSEG1 fetch never caches and
 * costs 4. PSX_ICACHE starting with '0' turns the model off. */
#ifndef PSX_CORE_PSX_ICACHE_H
#define PSX_CORE_PSX_ICACHE_H

#include <stdint.h>

#include "core/psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The fetch generation: advanced by every write of the tags (a line fill, a
 * reset, an isolated-cache store, a shadow swap, a snapshot or checkpoint
 * restore) and by every clearing of the interpreter's execution-map bits
 * (core/dirty_ram_interp.h). A tag known to match, and a map bit known to
 * be set, stay so while it is unchanged. */
extern uint64_t g_psx_fetch_gen;

/* Reads PSX_ICACHE (if not yet read) into the model switch and invalidates
 * every tag. Called by main at start-up. */
void psx_icache_reset(void);

/* A store made while SR bit 16 (isolate cache) is set, with the
 * cache-control register's value: writes tags (and, in tag-test mode, their
 * valid bits) of the addressed line. */
void psx_icache_isc_store(uint32_t cache_ctrl, uint32_t addr, uint32_t value);

/* Shadow support for the overlay shadow runner: record, replay against the
 * tags of the record's start, and back to the live tags. Each begin answers
 * 1 when it changed state. */
int psx_icache_shadow_record_begin(void);
int psx_icache_shadow_replay_begin(void);
void psx_icache_shadow_replay_end(void);
void psx_icache_shadow_abort(void);

/* Snapshot section 16: the 1,024 tag words, little-endian. read refuses any
 * other length and leaves the tags unchanged (1 success, 0 refused). */
#define PSX_ICACHE_SNAPSHOT_BYTES (PSX_ICACHE_WORDS * 4u)
uint32_t psx_icache_snapshot_bytes(void);
int psx_icache_snapshot_write(uint8_t *out, uint32_t size);
int psx_icache_snapshot_read(const uint8_t *data, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif
