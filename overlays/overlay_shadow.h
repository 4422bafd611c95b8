/* Shadow comparison of native overlay code against the interpreter.
 *
 * For a selected exact candidate the guest function runs once for real in
 * the interpreter while its loads, stores and instruction fetches are
 * recorded; then the candidate's native function runs on a scratch copy of
 * the starting state with them replayed (and the cycle counter and the GTE
 * side effects sandboxed), and the two end states are compared field by
 * field. The guest always continues from the interpreted run; a candidate
 * that diverges never runs natively again. Main thread only. */
#ifndef PSX_OVERLAYS_OVERLAY_SHADOW_H
#define PSX_OVERLAYS_OVERLAY_SHADOW_H

#include <stdint.h>

#include "core/psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What differed first, in the order the fields are compared. */
enum {
    OVERLAY_DIV_PC = 1,
    OVERLAY_DIV_GPR = 2,
    OVERLAY_DIV_HI = 3,
    OVERLAY_DIV_LO = 4,
    OVERLAY_DIV_COP0 = 5,
    OVERLAY_DIV_GTE_DATA = 6,
    OVERLAY_DIV_GTE_CTRL = 7,
    OVERLAY_DIV_MULDIV_READY = 8,
    OVERLAY_DIV_GTE_READY = 9,
    OVERLAY_DIV_LOAD_DELAY = 10,
    OVERLAY_DIV_LOAD_ABSORB = 11,
    OVERLAY_DIV_LOAD_PREV = 12,
    OVERLAY_DIV_LOAD_PENDING = 13,
    OVERLAY_DIV_LOAD_LATENCY = 14,
    OVERLAY_DIV_CYCLES = 15,
    OVERLAY_DIV_REPLAY = 16,      /* the replay failed or could not start */
    OVERLAY_DIV_THREAD_SWITCH = 18 /* the native half wanted a guest thread switch */
};

#define OVERLAY_SHADOW_RECORDS 512
#define OVERLAY_SHADOW_RECORDS_PER_ENTRY 16
#define OVERLAY_SHADOW_PASSES 32 /* clean comparisons before a candidate runs unchecked */

typedef struct OverlayShadowRecord {
    uint64_t seq;  /* comparisons started at the time */
    uint32_t addr; /* the candidate's physical entry */
    int32_t kind;
    int32_t index; /* register or byte index, -1 when the kind has none */
    uint64_t cycle_native, cycle_interp;
    int32_t trace_ops;  /* loads and stores the interpreted half recorded */
    int32_t replay_ops; /* of those, consumed by the native half */
    uint32_t trace_kind, trace_pc, trace_addr, trace_expected, trace_actual;
    int32_t reg; /* the general register of kind 2, else -1 */
    uint32_t reg_native, reg_interp;
    int32_t hi, lo;
    int64_t ram_off; /* always -1 */
    uint32_t ram_native, ram_interp;
} OverlayShadowRecord;

/* The first divergence since start-up: registers r0-r31, HI, LO. */
typedef struct OverlayShadowDetail {
    int captured;
    uint32_t addr;
    uint32_t native[34];
    uint32_t interp[34];
} OverlayShadowDetail;

typedef struct OverlayShadowStats {
    uint64_t calls;       /* comparisons started */
    uint64_t divergences;
    uint64_t skipped_dev; /* abandoned: the interpreted run could not be replayed */
    uint32_t escapes;     /* ended by a long jump */
    uint32_t escapes_native; /* of those, while the native half ran */
    int in_shadow;
} OverlayShadowStats;

/* Shadow comparison on (non-zero) or off. */
void overlay_loader_set_diff_mode(int flag);

/* One comparison of candidate index for target (the dispatch then reports
 * the target handled, cpu->pc where the guest continues). */
void run_shadow_diff(CPUState *cpu, int index, uint32_t target);
/* 1 when no address restriction is set, or the candidate is selected by
 * it (its entry, a pc in its ranges, or a candidate of that entry whose
 * ranges overlap its own). */
int cand_selected_for_diff(int index);
/* Ends a comparison that a long jump leaves. */
void shadow_escape_cleanup(void);

/* A comparison runs; its jump-buffer generation; the candidate whose
 * native half runs now (-1: none). */
int overlay_shadow_running(void);
uint64_t overlay_shadow_epoch(void);
int overlay_shadow_native_candidate(void);

/* What the diagnostics read. */
void overlay_shadow_get_stats(OverlayShadowStats *out);
const OverlayShadowRecord *overlay_shadow_records(int *count);
const OverlayShadowDetail *overlay_shadow_detail(void);

/* Guest thread switches asked for inside the native half: refused (1, the
 * call bail set), else 0. */
int overlay_loader_shadow_native_thread_switch_bail(void);

/* The state of a fresh process (tests). */
void overlay_shadow_reset(void);

#ifdef __cplusplus
}
#endif

#endif
