/* The phase sampler: a thread that looks at the emulation thread once a
 * millisecond and counts what it is doing (interpreter, native overlay
 * code, translated code, GPU commands, exception handler) per second over
 * the last 64 seconds, with the hottest native and translated functions.
 * The counts are statistics: a torn or lost count is accepted. C linkage. */
#ifndef PSX_DEBUG_PHASE_SAMPLER_H
#define PSX_DEBUG_PHASE_SAMPLER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PHASE_SLOTS 64
#define PHASE_HOT_ENTRIES 4096
#define PHASE_HOT_PROBES 16

enum { PHASE_COUNT_TOTAL, PHASE_COUNT_INTERP, PHASE_COUNT_NATIVE, PHASE_COUNT_STATIC, PHASE_COUNT_GPU,
       PHASE_COUNT_EXC, PHASE_COUNTERS };
enum { PHASE_HOT_NATIVE, PHASE_HOT_STATIC };

/* Starts the sampler thread (once; 0 when it could not start). */
int phase_sampler_start(void);
/* Stops and joins it (harmless when it does not run). */
void phase_sampler_stop(void);
int phase_sampler_running(void);

/* One sample of the given phase (0 to 4), exception flag and function
 * addresses at a monotonic millisecond; the thread calls it, tests too. */
void phase_sampler_record(uint64_t now_ms, int phase, int in_exception, uint32_t native_fn, uint32_t static_fn);
/* Counter of a slot (second & 63) and the second it counts. */
uint32_t phase_sampler_count(int counter, int slot);
uint64_t phase_sampler_slot_second(int slot);
uint64_t phase_sampler_samples_all(void);
uint64_t phase_sampler_interp_all(void);
/* Hot tables: samples of a phase, dropped samples, an address's count. */
uint64_t phase_sampler_hot_total(int table);
uint64_t phase_sampler_hot_drops(int table);
uint64_t phase_sampler_hot_count(int table, uint32_t address);
/* Entry index of a table: its address (0 = empty) and count. */
uint64_t phase_sampler_hot_entry(int table, uint32_t index, uint32_t *address);
/* The table index where an address's probing starts. */
uint32_t phase_sampler_hot_index(uint32_t address);
/* Everything back to zero (tests). */
void phase_sampler_reset(void);

#ifdef __cplusplus
}
#endif

#endif
