/* What the last-run report reads from modules outside the execution core:
 * the debug server's rings, globals and status, the overlay loader's state,
 * the overlay compiler's degradation, the host's stack profile and the
 * freeze dump. Each module implements its part (a stand-in until the
 * module exists). All C linkage. */
#ifndef PSX_HOST_CRASH_REPORT_SOURCES_H
#define PSX_HOST_CRASH_REPORT_SOURCES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Debug server and diagnostics. */
typedef struct PsxUnknownDispatchRecord {
    uint64_t seq;
    uint32_t target; /* guest address that had no code */
    uint32_t phys;   /* the dispatch key looked up */
    uint32_t ra, a0, a1;
    uint32_t frame;
} PsxUnknownDispatchRecord;

uint64_t crash_trace_dispatch_seq_get(void);
uint32_t crash_trace_dispatch_ring_get(unsigned index);       /* slot index & 0xFFFF */
uint64_t crash_trace_unknown_seq_get(void);
void crash_trace_unknown_get(PsxUnknownDispatchRecord *out, unsigned index); /* slot index & 0xFFFF */
int ce_profile_json(char *buffer, int size);                  /* length; 0 or less when empty */
void debug_server_get_status(int *listening, int *port, int *listen_error);
void debug_server_poll(void);
extern uint32_t g_psx_recursion_func;
extern uint32_t g_psx_recent_fn_i;   /* entries ever written */
extern uint32_t g_psx_recent_fn[64];

/* Runtime-compiled overlays. */
void overlay_loader_get_status(uint32_t *active, int *registered, int *regions_checked, char *cache_dir,
                               int cache_dir_size, char *game_id, int game_id_size, uint32_t *checked,
                               int checked_max, int *checked_n, uint32_t *last_crc, uint32_t *file_found);
void overlay_loader_get_counters(int *loads, int *invalidations, int *unregistered, uint64_t *dispatch_native,
                                 uint64_t *dispatch_interp, uint64_t *stale_blocked, uint32_t *last_write_pc,
                                 uint32_t *last_write_addr, uint32_t *last_write_size, int *regions,
                                 int *revalidations);
int overlay_loader_load_frozen(void);
int overlay_loader_registered_count(void);
uint32_t overlay_loader_get_inprogress(void);
const char *autocompile_degraded_reason(void); /* null when not degraded */

/* Host diagnostics: the stack-depth profile as JSON; returns the length it
 * needed, 0 or less when there is nothing. */
int stack_profile_json(char *buffer, int size);

/* Freeze dumps: the fatal dump, once per process. */
void freeze_heartbeat_fatal_dump(const char *reason);

#ifdef __cplusplus
}
#endif

#endif
