// What the presentation does when the machine jumps: savestate saves and
// loads, rewinds and rollback snapshot loads (host/host_services.h).
#include <cstdio>

#include "cdrom/cdrom.h"
#include "devices/mdec.h"
#include "gpu/gpu.h"
#include "host/cpu_frame.h"
#include "host/host_services.h"
#include "host/host_services_neighbours.h"
#include "host/post_load_probe.h"
#include "host/runtime_diagnostics.h"
#include "host/startup_globals.h"

namespace {

constexpr int kNotifyMs = 2000;
// Frames within which an MDEC decode means a video is showing.
constexpr uint32_t kVideoRecentFrames = 8;

// The hardware renderers' GPU copies of VRAM made equal to the restored
// CPU copy, and OpenGL's present caches dropped.
void restage_renderers() {
    gl_renderer_restage_vram_after_savestate();
    vk_renderer_restage_vram_after_savestate();
    gl_renderer_invalidate_present();
}

void force_next_present() {
    s_disabled_frame_presented = false;
    s_force_present_after_load = true;
}

}  // namespace

extern "C" {

void psx_frontend_on_savestate_notify(int is_load, int slot, int ok) {
    const char *format = is_load ? (ok ? "Loaded slot %d" : "Load failed slot %d")
                                 : (ok ? "Saved slot %d" : "Save failed slot %d");
    char text[32];
    std::snprintf(text, sizeof text, format, slot + 1);
    host_osd_push(text, kNotifyMs);
    if (!ok) return;
    if (is_load)
        host_frame_set_input_guard(host_frame_now_ms());
    else
        psx_savestate_menu_note_slots_changed();
}

void psx_frontend_on_savestate_loaded(void) {
    mod_runtime_on_savestate_loaded();
    force_next_present();
    smooth_60_reset();
    host_frame_pacer_restart();
    fps_readout_restart();
    g_audio_cycle_resync = 1;
    gpu_depth24_on_savestate_loaded();
    s_d24_cutover_blank = 0;
    s_d24_saw_gap = 0;
    s_d24_prev_mdec = gpu_display_is_depth24() ? 1 : 0;
    restage_renderers();
    post_load_probe_arm();
}

void psx_frontend_on_rb_snap_loaded(void) {
    g_audio_cycle_resync = 1;
    gpu_depth24_on_savestate_loaded();
    s_d24_cutover_blank = 0;
    const bool depth24 = gpu_display_is_depth24() != 0;
    const bool mdec_recent = mdec_recently_active(kVideoRecentFrames) != 0;
    if (depth24 || mdec_recent || cdrom_fmv_stream_pending() || cdrom_xa_stream_active()) {
        s_d24_saw_gap = 0;
        s_d24_prev_mdec = depth24 || mdec_recent ? 1 : 0;
        force_next_present();
    }
    restage_renderers();
    psx_netplay_on_rb_snap_loaded();
}

}  // extern "C"
