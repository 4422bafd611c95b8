// What shadow comparisons leave behind, the native half's candidate and
// the refusal of guest thread switches inside it (the interrupt check,
// SYSCALL and the fiber switch ask first).
#include "core/psx_bios_backend.h"
#include "overlays/overlay_shadow.h"
#include "overlays/overlay_shadow_state.h"

extern "C" {

OverlayShadowTally g_overlay_shadow_tally{};
void (*g_overlay_shadow_cleanup)(void) = nullptr;
int g_overlay_shadow_cand = -1;
int g_overlay_shadow_scheduler_bail = 0;

int overlay_loader_shadow_native_thread_switch_bail(void) {
    if (g_overlay_shadow_cand < 0) return 0;
    g_overlay_shadow_scheduler_bail = 1;
    g_psx_call_bail = 1;  // the caller unwinds instead of switching
    return 1;
}

int overlay_shadow_native_candidate(void) { return g_overlay_shadow_cand; }

int overlay_shadow_running(void) { return g_overlay_shadow_tally.in_shadow; }
uint64_t overlay_shadow_epoch(void) { return g_overlay_shadow_tally.epoch; }

void overlay_shadow_get_stats(OverlayShadowStats *out) {
    if (!out) return;
    const OverlayShadowTally &t = g_overlay_shadow_tally;
    out->calls = t.calls;
    out->divergences = t.divergences;
    out->skipped_dev = t.skipped_dev;
    out->escapes = t.escapes;
    out->escapes_native = t.escapes_native;
    out->in_shadow = t.in_shadow;
}

const OverlayShadowRecord *overlay_shadow_records(int *count) {
    if (count) *count = g_overlay_shadow_tally.record_count;
    return g_overlay_shadow_tally.records;
}

const OverlayShadowDetail *overlay_shadow_detail(void) { return &g_overlay_shadow_tally.detail; }

}  // extern "C"
