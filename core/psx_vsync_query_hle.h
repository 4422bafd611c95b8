/* Vsync-query replacement and event horizon.
 *
 * A game may spend much of its loading time asking a small guest function
 * for the vertical-blank counter. Once that function is configured (by its
 * guest address and the addresses of the data it reads), a call of it with
 * a0 = -1 is answered here with the same guest-visible result and the same
 * cycle charges as its translation. While the CD-ROM delivers data, a call
 * from a listed call site (or any, with horizon-any) first jumps the clock
 * to the next device event, so that loads take fewer host iterations.
 *
 * The query path runs interrupt checks at its block ends, which can enter
 * an exception handler and leave by longjmp: plain C state only. */
#ifndef PSX_CORE_PSX_VSYNC_QUERY_HLE_H
#define PSX_CORE_PSX_VSYNC_QUERY_HLE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CPUState CPUState;

/* The query function and the guest addresses it reads: the vblank counter,
 * the words holding the GPUSTAT and TIMER1 register addresses, and the
 * TIMER1 cache word. A function of 0 turns the replacement off. */
void psx_vsync_query_hle_configure(uint32_t func, uint32_t counter, uint32_t gpustat_ptr, uint32_t timer1_ptr,
                                   uint32_t timer1_cache);

/* The switches (each on != 0): the replacement, event-horizon jumps, jumps
 * at the extra sites, and jumps from any call site (answers the new value). */
void psx_vsync_query_hle_set_enabled(int on);
void psx_vsync_query_hle_set_horizon_enabled(int on);
void psx_vsync_query_hle_set_extra_horizon_enabled(int on);
int psx_vsync_query_hle_set_horizon_any(int on);

/* Call sites (return addresses, compared physically) where the clock may
 * jump: 48 of each class at most. 1 when added; 0 for 0, a site already
 * listed, or a full list. */
#define PSX_VSYNC_HORIZON_SITES 48
int psx_vsync_query_hle_add_event_horizon_site(uint32_t ra);
int psx_vsync_query_hle_add_extra_event_horizon_site(uint32_t ra);

/* 1 when addr is the configured query function and the replacement handled
 * it (pc set); 0 = run the translated function. */
int psx_vsync_query_hle_try(CPUState *cpu, uint32_t addr);

/* The switches and counters as JSON members (no braces) into buf; answers
 * the length (snprintf's rule). */
int psx_vsync_query_hle_stats_json(char *buf, size_t size);
/* Hits and cycles of both site classes together, into the non-null ones. */
void psx_vsync_query_hle_horizon_totals(uint64_t *hits, uint64_t *cycles);

#ifdef __cplusplus
}
#endif

#endif
