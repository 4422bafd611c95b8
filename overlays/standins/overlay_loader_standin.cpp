// Stand-in for the shadow comparison, the first-pass log and the loader's
// diagnostics until they exist: nothing is compared, logged or counted.
#include "core/psx_neighbours.h"
#include "host/crash_report_sources.h"
#include "host/diagnostics_neighbours.h"
#include "host/render_pass_neighbours.h"

extern "C" {

// No shadow run is ever open: no guest thread switch to give up.
int overlay_loader_shadow_native_thread_switch_bail(void) { return 0; }

// The fingerprint log is off and no resident shard was checked.
int overlay_fp_enabled(void) { return 0; }
void overlay_regs_snap(OverlayRegsSnapshot *, const CPUState *) {}
void overlay_fp_log(uint32_t, const OverlayRegsSnapshot *, const CPUState *, int) {}
uint32_t psx_overlay_resident_crc_at(uint32_t, uint8_t *flag) {
    if (flag) *flag = 0;
    return 0;
}

// Nothing counted as hot, compared or timed.
void overlay_loader_take_hot_native(uint32_t *owner, uint64_t *activations) {
    if (owner) *owner = 0;
    if (activations) *activations = 0;
}
void overlay_loader_get_shadow_summary(uint64_t *shadow, uint64_t *divergences, uint32_t *first_div) {
    if (shadow) *shadow = 0;
    if (divergences) *divergences = 0;
    if (first_div) *first_div = 0;
}
void overlay_loader_get_load_timing(uint64_t *total_us, uint64_t *max_us, uint64_t *last_us) {
    if (total_us) *total_us = 0;
    if (max_us) *max_us = 0;
    if (last_us) *last_us = 0;
}

}
