// The vertical-blank tick: the line flag, the per-frame statistics and the
// split-screen ageing, the mod runtime's hook, interrupt 0, and the host
// frame callback, which runs at once or, under netplay, from the next safe
// interrupt check (the deferred present).
#include "core/interrupts.h"
#include "core/psx_neighbours.h"
#include "gpu/gpu.h"
#include "gpu/gpu_neighbours.h"
#include "gpu/gpu_state.h"

namespace {

void (*vblank_callback)(void) = nullptr;
int s_present_pending = 0;
int s_flushing_present = 0;

}  // namespace

extern "C" {

void gpu_set_vblank_callback(void (*callback)(void)) { vblank_callback = callback; }

void gpu_vblank_tick(void) {
    GpuState &g = g_gpu;
    const uint32_t old_lcf = g.lcf;
    g.lcf ^= 1;
    if (g.vertical_interlace) g.interlace_field = old_lcf;

    if (g_doff_cnt_this) {
        g_doff_cnt_last = g_doff_cnt_this;
        g_doff_min_last = g_doff_min_this;
        g_doff_max_last = g_doff_max_this;
    }
    g_doff_min_this = 0x7FFFFFFF;
    g_doff_max_this = -0x7FFFFFFF;  // the smallest i32 plus one
    g_doff_cnt_this = 0;

    // Split-screen ageing: a size change forgets both halves.
    split_trace_last = split_trace_this;
    if (split_trace_this.width &&
        (split_trace_this.width != split_recent_display_w ||
         split_trace_this.height != split_recent_display_h)) {
        split_recent_left_age = split_recent_right_age = 255;
        split_recent_display_w = split_trace_this.width;
        split_recent_display_h = split_trace_this.height;
    }
    if (split_trace_this.left_seen)
        split_recent_left_age = 0;
    else if (split_recent_left_age != 255)
        ++split_recent_left_age;
    if (split_trace_this.right_seen)
        split_recent_right_age = 0;
    else if (split_recent_right_age != 255)
        ++split_recent_right_age;
    split_trace_this = GpuSplitTrace{};

    gpustat_poll_count = 0;
    mod_runtime_on_vblank();
    psx_irq_raise(0, 0);
    if (!vblank_callback) return;
    if (!psx_netplay_active()) {
        vblank_callback();
        return;
    }
    if (s_present_pending <= 0) s_present_pending = 1;
}

void gpu_vblank_flush_present(void) {
    if (s_flushing_present || s_present_pending <= 0 || psx_get_in_exception()) return;
    const int netplay = psx_netplay_active();
    if (netplay && sio_hold_present_for_card()) return;
    if (netplay) {
        uint32_t pc = psx_compiled_irq_resume_pc();
        if (!pc) pc = psx_last_irq_check_pc();
        if (!pc) pc = psx_netplay_rb_sticky_bb_pc();
        // Two guest sites of this game where presenting would tear a frame.
        if (pc == 0x8006CD54u || pc == 0x800768C8u) return;
    }
    s_flushing_present = 1;
    while (vblank_callback && s_present_pending > 0) {
        --s_present_pending;
        vblank_callback();
    }
    if (!vblank_callback && s_present_pending > 0) s_present_pending = 0;
    s_flushing_present = 0;
}

void gpu_vblank_clear_deferred_present(void) {
    s_present_pending = 0;
    s_flushing_present = 0;
}

void gpu_vblank_release_present_flush_guard(void) { s_flushing_present = 0; }

int gpu_vblank_arm_deferred_present(void) {
    const int old = s_present_pending;
    if (s_present_pending <= 0) s_present_pending = 1;
    return old;
}

int gpu_vblank_present_pending(void) { return s_present_pending > 0 ? 1 : 0; }

}  // extern "C"
