/* The debug server's shared state and live hooks: the globals the execution
 * core and the diagnostics write and read (declared for the core in
 * core/psx_runtime.h, core/psx_neighbours.h, core/psx_bios_backend.h and
 * host/crash_report_sources.h), the unknown-dispatch ring the run report
 * reads, and the hooks that are call points only. All C linkage. */
#ifndef PSX_DEBUG_DEBUG_SERVER_H
#define PSX_DEBUG_DEBUG_SERVER_H

#include <stdint.h>

#include "host/crash_report_sources.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CPUState CPUState;

#define UNKNOWN_DISPATCH_RING_SIZE 65536u
#define UNKNOWN_DISPATCH_KEYS 1024u

/* A dispatch to a target with no code: the target, the key looked up, and
 * the guest's ra, a0 and a1. Counts the key among the distinct ones. */
void psx_unknown_dispatch_record(uint32_t target, uint32_t phys, uint32_t ra, uint32_t a0, uint32_t a1);
/* Distinct keys entered (at most 1,024; a full table stops counting). */
uint32_t psx_unknown_dispatch_unique_count(void);
/* The misses counted for a key (0 when it is not in the table). */
uint64_t psx_unknown_dispatch_key_count(uint32_t phys);
/* Ring, table and counts emptied. */
void psx_unknown_dispatch_reset(void);
/* The table's slot (0 .. 1,023): its key and count (0: empty). */
void psx_unknown_dispatch_key_slot(unsigned slot, uint32_t *phys, uint64_t *count);
/* The table emptied and refilled from the records still in the ring
 * (oldest first), the distinct count set to the keys entered; returns it. */
uint32_t psx_unknown_dispatch_rebuild_keys(void);

/* Hooks with no caller yet. */
void debug_server_log_call_entry_cpu(void);
void debug_server_cyc_observe(void);
/* Stores the address in g_psx_last_fn_entry. */
void debug_server_log_call_entry_fn(uint32_t address);

#ifdef __cplusplus
}
#endif

#endif
