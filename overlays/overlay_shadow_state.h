/* What shadow comparisons leave behind (counters, divergence records, the
 * first divergence's detail) and the native half of a running one, as the
 * guest thread switches see it: kept apart from the comparison, so that
 * the diagnostics and the core's callers of the refusal need nothing else
 * of it. */
#ifndef PSX_OVERLAYS_OVERLAY_SHADOW_STATE_H
#define PSX_OVERLAYS_OVERLAY_SHADOW_STATE_H

#include "overlays/overlay_shadow.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OverlayShadowTally {
    int in_shadow;  /* a comparison runs */
    uint64_t epoch; /* the exception jump buffer's generation at its start */
    uint64_t calls, divergences, skipped_dev;
    uint32_t escapes, escapes_native;
    OverlayShadowDetail detail;
    OverlayShadowRecord records[OVERLAY_SHADOW_RECORDS];
    int record_count;
} OverlayShadowTally;
extern OverlayShadowTally g_overlay_shadow_tally;

/* The end of a running comparison, set by the comparison when it begins:
 * the escapes reach it through here, so that code which can only escape
 * does not bring the comparison along. */
extern void (*g_overlay_shadow_cleanup)(void);

/* The candidate whose native half runs now (-1: none), and whether a guest
 * thread switch was refused meanwhile. */
extern int g_overlay_shadow_cand;
extern int g_overlay_shadow_scheduler_bail;

#ifdef __cplusplus
}
#endif

#endif
