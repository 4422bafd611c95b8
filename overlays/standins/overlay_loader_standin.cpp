// Stand-in for the overlay loader until it exists: inactive, nothing loaded,
// nothing counted, no shard running, no page watched.
#include "core/psx_neighbours.h"
#include "host/crash_report_sources.h"
#include "host/diagnostics_neighbours.h"
#include "host/render_pass_neighbours.h"

extern "C" {

void overlay_loader_get_status(uint32_t *active, int *registered, int *regions_checked, char *cache_dir,
                               int cache_dir_size, char *game_id, int game_id_size, uint32_t *, int,
                               int *checked_n, uint32_t *last_crc, uint32_t *file_found) {
    if (active) *active = 0;
    if (registered) *registered = 0;
    if (regions_checked) *regions_checked = 0;
    if (cache_dir && cache_dir_size > 0) cache_dir[0] = 0;
    if (game_id && game_id_size > 0) game_id[0] = 0;
    if (checked_n) *checked_n = 0;
    if (last_crc) *last_crc = 0;
    if (file_found) *file_found = 0;
}

void overlay_loader_get_counters(int *loads, int *invalidations, int *unregistered, uint64_t *dispatch_native,
                                 uint64_t *dispatch_interp, uint64_t *stale_blocked, uint32_t *last_write_pc,
                                 uint32_t *last_write_addr, uint32_t *last_write_size, int *regions,
                                 int *revalidations) {
    if (loads) *loads = 0;
    if (invalidations) *invalidations = 0;
    if (unregistered) *unregistered = 0;
    if (dispatch_native) *dispatch_native = 0;
    if (dispatch_interp) *dispatch_interp = 0;
    if (stale_blocked) *stale_blocked = 0;
    if (last_write_pc) *last_write_pc = 0;
    if (last_write_addr) *last_write_addr = 0;
    if (last_write_size) *last_write_size = 0;
    if (regions) *regions = 0;
    if (revalidations) *revalidations = 0;
}

int overlay_loader_load_frozen(void) { return 0; }

void (*g_overlay_flush_pending_cycles)(void) = nullptr;
void overlay_loader_note_code_write(void) {}
void overlay_loader_active_write_check(uint32_t, uint32_t) {}
void overlay_loader_resync_validation_after_restore(void) {}
int overlay_loader_registered_count(void) { return 0; }
uint32_t overlay_loader_get_inprogress(void) { return 0; }

// No shadow run is ever open: nothing to repair around long jumps, no
// switch to give up, no native call unit running.
void overlay_loader_shadow_escape_fixup(uint64_t) {}
void overlay_loader_shadow_scheduler_escape_fixup(void) {}
int overlay_loader_shadow_native_thread_switch_bail(void) { return 0; }
int g_call_unit_depth = 0;

// No native overlay code is nested: the pair reads 0, 0 and a restore has
// nothing to put back.
void overlay_loader_native_nesting(int *active_depth, int *native_in_progress) {
    if (active_depth) *active_depth = 0;
    if (native_in_progress) *native_in_progress = 0;
}
void overlay_loader_set_native_nesting(uint32_t, int) {}

// No shard is loaded: nothing runs natively, no address is a shard entry,
// the fingerprint log is off and no resident shard was checked.
int g_overlay_loader_active = 0;
int overlay_loader_dispatch(CPUState *, uint32_t) { return 0; }
int overlay_loader_call_native(CPUState *, uint32_t) { return 0; }
int overlay_loader_is_candidate(uint32_t) { return 0; }
int overlay_fp_enabled(void) { return 0; }
void overlay_regs_snap(OverlayRegsSnapshot *, const CPUState *) {}
void overlay_fp_log(uint32_t, const OverlayRegsSnapshot *, const CPUState *, int) {}
uint32_t psx_overlay_resident_crc_at(uint32_t, uint8_t *flag) {
    if (flag) *flag = 0;
    return 0;
}

// Nothing ran natively, compared or loaded.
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
int overlay_loader_call_unit_depth(void) { return g_call_unit_depth; }

}
