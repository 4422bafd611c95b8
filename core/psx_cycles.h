/* The master clock and device scheduling.
 *
 * One guest clock, psx_cycle_count (core/psx_runtime.h), in CPU cycles at
 * 33.8688 MHz. Charges are batched by the inline helpers; devices are caught
 * up lazily: when the clock reaches psx_next_service_cycle, before an MMIO
 * access, or on demand. A service steps the serial port, CD-ROM, DMA, root
 * counters, interrupt controller and SPU sample clock, in that order, in
 * event-sized steps, so every device sees its events at their exact cycle,
 * and places the next service point on the nearest next event (never more
 * than 16,384 cycles ahead). Also here: the slow charging path and its modes
 * (conservative stepping, lockstep cycle replay, the render-pass freeze),
 * the idle-loop skipper, and reset and resynchronisation. */
#ifndef PSX_CORE_PSX_CYCLES_H
#define PSX_CORE_PSX_CYCLES_H

#include <stdint.h>

#include "core/psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The service point is never further ahead than this. */
#define PSX_SERVICE_HORIZON 0x4000u
/* No idle skip is larger than this. */
#define PSX_IDLE_SKIP_MAX 1200000u

/* A render pass runs: devices are not serviced (the clock still runs). */
extern int g_psx_render_pass_active;
/* Cleared at every service; read by the slow loads and the interpreter. */
extern uint64_t g_psx_cycle_fast_limit;

/* Idle skipping: -1 undecided, 0 off, 1 on; a non-zero suppress suspends
 * the detector (the overlay loader sets it around its calls). */
extern int g_idle_skip_enabled;
extern int g_idle_note_suppress;
extern uint64_t g_idle_skip_count;
extern uint64_t g_idle_skip_cycles;
extern uint32_t g_idle_skip_last_pc;
extern uint32_t g_idle_skip_last_quantum;

/* Post-load probe: while the flag is set every device service is counted,
 * and every charge through the slow path (calls, cycles, the largest). */
extern int g_plp_cycle_diag;
extern uint64_t g_plp_svc_calls;
extern uint64_t g_plp_adv_calls;
extern uint64_t g_plp_adv_sum;
extern uint32_t g_plp_adv_max_chunk;

void psx_devices_service_to_now(void);
void psx_advance_cycles_slow(uint32_t n);
/* Flush everything charged and make the devices exact before an MMIO access. */
void psx_devices_mmio_sync(void);
/* After an I/O write: a register write can arm a device event sooner than
 * the service point (a serial byte, a timer target, a DMA start), so the
 * point is pulled in to that event. */
void psx_devices_mmio_written(void);
/* The cycle up to which every device has been advanced: the devices'
 * distances to their next events count from there. */
uint64_t psx_devices_synced_cycle(void);

/* Cycle replay for the overlay shadow runner: begin answers 1 when it took
 * over the clock (only during a lockstep replay), end returns the replayed
 * clock and puts the live one back. */
int psx_cycle_replay_begin(uint64_t count);
uint64_t psx_cycle_replay_end(void);
/* n cycles on the replayed clock while a cycle replay runs; nothing else. */
void psx_cycle_replay_charge(uint32_t n);

/* PSX_EVENT_STEP_CONSERVATIVE starting with '1' turns conservative
 * stepping on (called by main). */
void psx_event_step_conservative_env_init(void);

int psx_idle_skip_is_enabled(void);
/* Called by the interrupt check when nothing is deliverable, with the guest
 * address at which execution resumes. May advance the clock. */
void psx_idle_note_check(CPUState *cpu, uint32_t pc);
/* The same where the caller has just found idle skipping on
 * (psx_idle_skip_is_enabled) and no exception handler running. */
void psx_idle_note_check_outside_handler(CPUState *cpu, uint32_t pc);
/* The idle skipper's event distance (cycles to the next interrupt that
 * I_MASK lets through). */
uint32_t psx_idle_cycles_to_next_observable_event(void);

/* Snapshot section 6: the clock as a little-endian u64, taken after the
 * open batch is committed. read refuses any other length (1 success,
 * 0 refused); the container then calls psx_cycles_resync_after_restore. */
#define PSX_CYCLES_SNAPSHOT_BYTES 8u
uint32_t psx_cycles_snapshot_bytes(void);
int psx_cycles_snapshot_write(uint8_t *out, uint32_t size);
int psx_cycles_snapshot_read(const uint8_t *data, uint32_t size);

/* After a snapshot restore (cpu may be null) and at boot. */
void psx_cycles_resync_after_restore(CPUState *cpu);
void psx_cycles_reset_for_boot(void);

void psx_cycles_watchdog_fire(void);
void psx_cycles_pc_sample_fire(void);

/* Render-pass freeze: what psx_cycle_freeze_begin saves. */
typedef struct PsxCycleFreezeState {
    uint64_t clock;
    uint64_t next_service_cycle;
    uint64_t fast_limit;
    uint32_t batch;
    uint32_t batch_limit;
    uint32_t *local_acc;
    uint32_t local_acc_value;
    int in_device_service;
    int bb_defer;
} PsxCycleFreezeState;

/* Called once when a pass runs more than its limit past the start, with the
 * cycles it has run. */
typedef void (*PsxCycleFreezeOverrun)(uint64_t cycles_run);

/* 0 without effect when state is null or a pass is already active. */
int psx_cycle_freeze_begin(PsxCycleFreezeState *state, uint64_t limit, PsxCycleFreezeOverrun overrun);
/* Ends the pass; with a state, restores everything saved, the clock too. */
void psx_cycle_freeze_end(const PsxCycleFreezeState *state);

#ifdef __cplusplus
}
#endif

#endif
