/* The interrupt checks of native overlay code at its block ends (slots 1
 * and 2 of the overlay callback table), their suppression state and their
 * outcome counters (overlay_loader_get_ci_skip_diag, host/diagnostics_neighbours.h,
 * reads the counters). Main thread, inside guest execution. */
#ifndef PSX_OVERLAYS_OVERLAY_CI_H
#define PSX_OVERLAYS_OVERLAY_CI_H

#include <stdint.h>

#include "core/psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The check with the guest address at which execution resumes. The first
 * rule that applies decides: inside a native call made as one unit, no
 * check; suppressed (suppression on, with every rate_limit-th check let
 * through, or none at 0; only the CD-ROM line pending and enabled under
 * cdrom_only; an earlier check passed fewer than budget_cycles ago); nothing
 * pending and enabled; SR without IEc or IM2; no delivery needed; else the
 * delivery through psx_check_interrupts_at. When the resume pc is r31 (or
 * lies in the native function running) the idle detector is held off around
 * the delivery; under defer_cdrom the CD-ROM line is hidden from it and
 * stays pending. */
void overlay_ci_at_wrapper(CPUState *cpu, uint32_t resume_pc);
/* The same without a resume address: delivers through psx_check_interrupts,
 * with the CD-ROM deferral and no idle hold. */
void overlay_ci_wrapper(CPUState *cpu);

/* The suppression state; all off at start. */
typedef struct OverlayCiSuppression {
    int suppress_irq;       /* checks of native code suppressed */
    uint32_t rate_limit;    /* with suppress_irq: every N-th check goes through (0: none) */
    int cdrom_only;         /* suppress checks whose only pending, enabled line is the CD-ROM one */
    uint32_t budget_cycles; /* guest cycles at least between two checks that go through (0: no budget) */
    int defer_cdrom;        /* the CD-ROM line hidden from deliveries made inside native code */
} OverlayCiSuppression;

/* Replaces the suppression state (the loader's environment settings, the
 * debug server); the rate limit's count and the budget start afresh. */
void overlay_ci_set_suppression(const OverlayCiSuppression *s);
void overlay_ci_get_suppression(OverlayCiSuppression *out);

/* The budget rule on its own, for checks made elsewhere in native-code
 * dispatch: 1 (and the cycle noted) when no budget is set or the last
 * check that passed it is at least budget_cycles ago (or none passed yet),
 * else 0. */
int overlay_ci_budget_pass(void);

/* What a shadow comparison keeps across its run: the suppression flag,
 * the rate limit's count and the suppressed count. */
typedef struct OverlayCiSaved {
    int suppress_irq;
    uint32_t callcount;
    uint64_t suppressed;
} OverlayCiSaved;
void overlay_ci_save(OverlayCiSaved *out);
void overlay_ci_restore(const OverlayCiSaved *saved);
/* The suppression flag alone (the rest of the state kept). */
void overlay_ci_set_suppress_flag(int flag);

/* A check suppressed by a rule applied elsewhere (the dispatch's pump). */
void overlay_ci_note_suppressed(void);
/* The suppressed count (irq_suppressed below) back to 0 (the debug server). */
void overlay_ci_clear_suppressed(void);

/* Every outcome so far. */
typedef struct OverlayCiCounters {
    uint64_t irq_suppressed; /* suppressed by any rule */
    uint64_t skip_unit;      /* inside a native call unit */
    uint64_t skip_supp;      /* suppressed */
    uint64_t skip_none;      /* nothing pending and enabled */
    uint64_t skip_sr;        /* SR without IEc or IM2 */
    uint64_t skip_deliv;     /* no delivery needed */
    uint64_t enter;          /* delivered */
} OverlayCiCounters;
void overlay_ci_get_counters(OverlayCiCounters *out);

#ifdef __cplusplus
}
#endif

#endif
