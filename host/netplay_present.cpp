// A netplay session's presentation (host/netplay_frame.h): the held
// re-present, present-gap timing, the resimulation's presents, the 24-bit
// present divider and the switch to a CPU-authoritative renderer.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/psx_neighbours.h"
#include "devices/mdec.h"
#include "gpu/gpu.h"
#include "gpu/gpu_render.h"
#include "host/bringup_neighbours.h"
#include "host/host_neighbours.h"
#include "host/netplay_frame.h"
#include "host/netplay_frame_neighbours.h"
#include "host/netplay_frame_seams.h"
#include "host/present.h"
#include "host/present_neighbours.h"
#include "host/startup_globals.h"
#include "state/netplay.h"

namespace {

// Decides, frame by frame, whether a netplay session shows a new picture or the remembered one,
// and moves presentation to a renderer that leaves VRAM with the CPU. During resimulation
// netplay_resim_present_hold compares the simulation tick with a watermark and, when the new
// picture must not appear, calls netplay_hold_last_present_tick, which limits its own rate. The
// 24-bit divider runs on a separate countdown that clears as soon as its conditions lapse. The
// forced switch can be asked for repeatedly: its lock flags turn later calls into a short
// reassertion of the settings.
constexpr int kHoldMinMs = 8, kHoldMaxMs = 33;
constexpr int kFmvDivDefault = 2, kFmvDivMax = 8;
// MDEC counts as playing a video when it decoded within this many frames.
constexpr uint32_t kMdecRecentFrames = 8;
// A replayed frame is shown live only this far from the confirmed
// frontier, and at most this often.
constexpr uint32_t kCatchupLiveMinRemaining = 25;
constexpr uint64_t kCatchupLiveGapMs = 150;
// Treated like tick 0: such a tick never raises the watermark. If it did, every later tick would
// count as replayed.
constexpr uint32_t kSimInvalid = 0xFFFFFFFFu;
constexpr int kScaleMax = 32;

// Zero means no hold has been presented yet, so the first one is not rate-limited.
// s_catchup_present_ms uses zero the same way.
uint64_t s_hold_last_ms = 0;
uint64_t s_catchup_present_ms = 0;
// Signed and 64 bits wide, so -1 differs from every 32-bit tick and the first catch-up line
// prints.
int64_t s_log_sim = -1;
int s_fmv_present_div = -1;
int s_netplay_depth24_present_skip = 0;

// The parser returns 1 to 8, so after the first call the cached value is no longer negative and
// the environment is not read again.
int fmv_present_div() {
    if (s_fmv_present_div < 0) s_fmv_present_div = netplay_fmv_present_div_from(std::getenv("PSX_NET_FMV_PRESENT_DIV"));
    return s_fmv_present_div;
}

int clamp_scale(int scale) { return std::clamp(scale, 1, kScaleMax); }

// The remembered picture on SDL's renderer, when there is one to show.
bool sdl_hold_present() {
    if (!sdl_renderer || !sdl_texture || !s_sw_hold_valid) return false;
    sdl_present_hold_last();
    return true;
}

// The first switch of the presentation, or a switch again.
void force_sw_gpu_switch() {
    // The CPU's VRAM becomes the authority below, so the GL renderer's state is synced into it
    // first, unless dual raster is already on.
    if (g_gl_active && gr_backend() == 1 && !gl_renderer_cpu_auth_dual()) gl_renderer_sync_cpu();
    if (g_vk_active) {
        // The sync has to precede the shutdown, because afterwards there is no renderer left to
        // sync from.
        vk_renderer_sync_cpu();
        vk_renderer_shutdown();
        g_vk_active = false;
    }
    if (g_gl_active) {
        const int scale = clamp_scale(g_video_scale);
        gr_set_backend(1);
        gl_renderer_set_cpu_auth_dual(1);
        gr_set_scale(scale);
        g_gl_fbo_present = 1;
        // This flag and the next also make present_scale() in host/present.cpp return 1, whatever
        // g_video_scale says.
        s_netplay_gl_present = 1;
        s_netplay_sim_native_scale = 1;
        gl_renderer_restage_vram_after_savestate();
        gl_renderer_invalidate_present();
        s_netplay_sw_gpu_locked = 1;
        latency_ring_set_backend("opengl");
        std::fprintf(stderr, "tolvane: netplay dual-raster (SW@1x CPU-auth + OpenGL@%dx present; no FBO readback)\n",
                     scale);
        return;
    }
    g_gl_fbo_present = 0;
    gl_renderer_set_cpu_auth_dual(0);
    gr_set_backend(0);
    gr_set_scale(1);
    // Set before ensure_sw_sdl_present, which sizes its texture and logical area through
    // present_scale(). Set later, they could be created at the player's video scale.
    s_netplay_sim_native_scale = 1;
    s_netplay_gl_present = 0;
    if (ensure_sw_sdl_present() == 0) {
        s_netplay_sw_gpu_locked = 1;
        latency_ring_set_backend("software");
        std::fprintf(stderr, "tolvane: netplay software GPU (CPU-authoritative VRAM; sim scale 1)\n");
    } else {
        // With the lock left off, the next psx_frontend_netplay_force_sw_gpu call runs the whole
        // switch again.
        s_netplay_sw_gpu_locked = 0;
        std::fprintf(stderr, "tolvane: netplay SW GPU forced but present path failed (expect black/empty window "
                             "\xE2\x80\x94 will retry)\n");
    }
}

}  // namespace

extern "C" {

uint32_t s_netplay_present_sim_watermark = 0;
const char *g_netplay_exit_reason_text = nullptr;

// Rounds to whole milliseconds, then clamps: 16.68 gives 17, 5 gives 8 and 40 gives 33. A NaN or
// infinite period counts as 0 and so gives 8.
int netplay_hold_interval_ms(double frame_period_ms) {
    const double ms = std::isfinite(frame_period_ms) ? std::round(frame_period_ms) : 0.0;
    return int(std::clamp(ms, double(kHoldMinMs), double(kHoldMaxMs)));
}

void netplay_hold_last_present_tick(void) {
    const int interval = netplay_hold_interval_ms(g_frame_period_ms);
    // Done ahead of the rate check, so interpolation is suspended even on calls that present
    // nothing.
    if (g_gl_active) gl_renderer_set_interpolation_suspended(1);
    const uint64_t now = g_netplay_frame_seams.ticks_ms();
    // With an interval of 17 and a last hold at 1000, a call at 1016 returns and one at 1017
    // presents. A clock that ran backwards does not block the hold.
    if (s_hold_last_ms != 0 && now >= s_hold_last_ms && now - s_hold_last_ms < uint64_t(interval)) return;
    bool presented = false;
    if (g_gl_active)
        presented = gl_renderer_present_hold_last() != 0;
    else if (!g_vk_active)
        presented = sdl_hold_present();
    // The timestamp moves only after a real present, so a failed one is tried again on the next
    // call. With Vulkan active neither branch presents and every call ends here.
    if (!presented) return;
    netplay_note_present();
    s_hold_last_ms = now;
}

int netplay_fmv_present_div_from(const char *value) {
    if (!value || !*value) return kFmvDivDefault;
    unsigned long n = 0;
    for (const char *p = value; *p; ++p) {
        // Checking n before it is multiplied keeps long digit strings from overflowing. "123"
        // stops at the 3, where n is already 12; "12" leaves the loop and fails the final range
        // test. Both give the default of 2, as do "0" and " 4".
        if (*p < '0' || *p > '9' || n > unsigned(kFmvDivMax)) return kFmvDivDefault;
        n = n * 10 + unsigned(*p - '0');
    }
    return n >= 1 && n <= unsigned(kFmvDivMax) ? int(n) : kFmvDivDefault;
}

int netplay_depth24_present_skip(void) {
    if (!psx_netplay_active() || !gpu_display_is_depth24() || !mdec_recently_active(kMdecRecentFrames)) {
        s_netplay_depth24_present_skip = 0;
        return 0;
    }
    const int div = fmv_present_div();
    if (div <= 1) {
        s_netplay_depth24_present_skip = 0;
        return 0;
    }
    // Returns 1 for a frame to skip. With a divider of 3 successive calls give 0, 1, 1, 0: the
    // present loads the countdown with 2 and the two skips use it up.
    if (s_netplay_depth24_present_skip > 0) {
        --s_netplay_depth24_present_skip;
        return 1;
    }
    s_netplay_depth24_present_skip = div - 1;
    return 0;
}

// Returns 1 when the remembered picture stands in for this frame, 0 when the frame should be
// presented normally. A tick above the watermark is new and passes unless video media is active,
// which holds every resimulated frame.
int netplay_resim_present_hold(void) {
    if (!psx_netplay_is_resimulating()) return 0;
    const uint32_t rem = psx_netplay_rb_confirmed_remaining();
    const uint32_t sim = psx_netplay_sim_tick();
    const bool fmv = psx_netplay_rb_fmv_media_active() != 0;
    const bool valid = sim != 0 && sim != kSimInvalid;
    bool hold = fmv;
    if (!valid || sim <= s_netplay_present_sim_watermark) {
        // A replayed frame: shown live now and then while far from the
        // confirmed frontier, so a long catch-up does not freeze the window.
        const uint64_t now = g_netplay_frame_seams.ticks_ms();
        const bool recent = s_catchup_present_ms != 0 && now >= s_catchup_present_ms &&
                            now - s_catchup_present_ms < kCatchupLiveGapMs;
        if (!hold && (rem < kCatchupLiveMinRemaining || recent)) hold = true;
        if (!hold) {
            s_catchup_present_ms = now;
            // Repeated live presents of the same tick are logged once.
            if (int64_t(sim) != s_log_sim) {
                s_log_sim = int64_t(sim);
                std::fprintf(stderr, "tolvane: rb catchup frontier_rem=%u sim=%u target=%u present=live\n", rem, sim,
                             psx_netplay_rb_episode_target());
            }
        }
    }
    // Raised for held frames too, so a new tick held back during a video counts as replayed if it
    // comes round again.
    if (valid && sim > s_netplay_present_sim_watermark) s_netplay_present_sim_watermark = sim;
    if (hold) netplay_hold_last_present_tick();
    return hold ? 1 : 0;
}

void psx_frontend_netplay_force_sw_gpu(void) {
    // Already switched: the software path only needs its scale kept at 1, while the GL path gets
    // backend, dual raster and scale set again.
    if (s_netplay_sw_gpu_locked) {
        if (!s_netplay_gl_present) {
            gr_set_scale(1);
            return;
        }
        if (gl_renderer_cpu_auth_dual()) {
            gr_set_backend(1);
            gl_renderer_set_cpu_auth_dual(1);
            gr_set_scale(clamp_scale(g_video_scale));
            return;
        }
        // The renderer dropped dual raster: switch again.
    }
    force_sw_gpu_switch();
}

// Clears the countdown, so the next 24-bit video frame is presented and not skipped on account of
// the previous session.
void netplay_frame_reset_session(void) { s_netplay_depth24_present_skip = 0; }

}
