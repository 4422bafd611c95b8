// The FPS readout (host/runtime_diagnostics.h). It runs inside the host
// frame, which a guest longjmp may cross: no C++ object with a destructor
// lives on its frames.
#include <SDL3/SDL_video.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/psx_neighbours.h"
#include "core/psx_video_timing.h"
#include "host/diag_clock.h"
#include "host/diagnostics_neighbours.h"
#include "host/runtime_diagnostics.h"
#include "host/runtime_diagnostics_parts.h"
#include "host/startup_globals.h"

namespace {

// Counts host frames over windows of at least one second and publishes the rate and its ratio to
// the PAL or NTSC field rate. fps_readout_frame is the per-frame entry: it sets an anchor of
// counter time and frame number, waits until a second has passed, then hands the figures to show
// and report and anchors again. An anchor time of 0 means no window is open, which is how the
// toggle and the restart discard a measurement in progress.
constexpr int kToggleMessageMs = 1500;
constexpr double kPalHz = 50.0, kNtscHz = 59.94;

// PSX_FPS_TELEMETRY: -1 until read, then 0/1 (the toggle flips it).
int s_fps_telemetry_enabled = -1;
// The measurement's start (performance counter; 0: start again) and the
// host frame then.
uint64_t s_fps_last_time = 0;
uint64_t s_fps_last_frame = 0;

// Reads the environment only while the state is still -1, so a later toggle is not overridden.
// Unset, empty or starting with '0' means off.
bool readout_on() {
    if (s_fps_telemetry_enabled < 0) {
        const char *v = std::getenv("PSX_FPS_TELEMETRY");
        s_fps_telemetry_enabled = v && v[0] && v[0] != '0' ? 1 : 0;
    }
    return s_fps_telemetry_enabled == 1;
}

// The readout in the title and the status line.
void show(double fps, double speed, double display) {
    char status[96];
    if (display > 0)
        std::snprintf(status, sizeof status, "Game %.0f FPS  %.2fx | Display %.0f FPS", fps, speed, display);
    else
        std::snprintf(status, sizeof status, "Game %.0f FPS  %.2fx", fps, speed);
    if (sdl_window) {
        char title[512];
        if (display > 0)
            std::snprintf(title, sizeof title, "%s  [Game %.0f fps %.2fx | Display %.0f fps]",
                          s_fps_base_title.c_str(), fps, speed, display);
        else
            std::snprintf(title, sizeof title, "%s  [Game %.0f fps %.2fx]", s_fps_base_title.c_str(), fps, speed);
        SDL_SetWindowTitle(sdl_window, title);
    }
    host_osd_set_status(status);
}

// The [FPS] line; with the netplay barrier's timing, its figures too
// (which then start again).
void report(double fps, double speed, uint64_t freq) {
    static NetplayFrameTiming t;  // large: not on the frame's stack
    if (netplay_timing_take(&t)) {
        // Keeps the sort and the indexing below within the first NETPLAY_TIMING_GAPS entries.
        const uint32_t n = std::min<uint32_t>(t.gap_count, NETPLAY_TIMING_GAPS);
        std::sort(t.gaps_ms, t.gaps_ms + n);
        // Index (n - 1) * 95 / 100, rounded down, into the sorted gaps: n = 20 picks index 18, n =
        // 1 picks 0. The 64-bit product cannot overflow.
        const uint32_t p95 = n ? t.gaps_ms[(uint64_t(n) * 95 - 95) / 100] : 0;
        const uint32_t max = n ? t.gaps_ms[n - 1] : 0;
        // Turns a tick total into milliseconds per frame: at 1,000,000,000 ticks a second and 60
        // frames, 120,000,000 guest ticks print as 2.00 ms/f.
        const double per_frame_ms = 1000.0 / double(freq) / double(t.frames);
        std::fprintf(stderr,
                     "[FPS] game: %.1f fps (%.2fx) | frames: %llu | guest=%.2f ms/f admit=%.2f ms/f replay=%.0f%% "
                     "present_gap_p95=%u ms max=%u ms (n=%llu)\n",
                     fps, speed, (unsigned long long)s_frame_count, double(t.guest_ticks) * per_frame_ms,
                     double(t.admit_ticks) * per_frame_ms,
                     double(psx_netplay_rb_take_replay_ticks()) * 100.0 / double(t.frames), p95, max,
                     (unsigned long long)t.frames);
    } else {
        std::fprintf(stderr, "[FPS] game: %.1f fps (%.2fx) | frames: %llu\n", fps, speed,
                     (unsigned long long)s_frame_count);
    }
    std::fflush(stderr);
}

}  // namespace

void fps_readout_frame() {
    if (!readout_on() || psx_netplay_in_load_barrier()) return;
    const uint64_t now = g_diag_clock.counter();
    // A counter that went backwards would wrap the unsigned subtraction below into a huge span, so
    // it opens a new window instead.
    if (s_fps_last_time == 0 || now < s_fps_last_time) {
        // 0 is reserved for "no window", so a reading of 0 is stored as 1.
        s_fps_last_time = now ? now : 1;
        s_fps_last_frame = s_frame_count;
        // The title must be taken before show first appends its suffix; otherwise suffixes would
        // pile up.
        if (sdl_window && s_fps_base_title.empty()) {
            const char *title = SDL_GetWindowTitle(sdl_window);
            s_fps_base_title = title ? title : "";
        }
        return;
    }
    const uint64_t freq = diag_clock_frequency();
    if (now - s_fps_last_time < freq) return;
    const double seconds = double(now - s_fps_last_time) / double(freq);
    // 75 frames in 1.5 seconds give 50 fps, which is 1.00x on PAL and about 0.83x on NTSC.
    const double fps = double(s_frame_count - s_fps_last_frame) / seconds;
    const double speed = fps / (psx_video_timing_is_pal() ? kPalHz : kNtscHz);
    double display = 0;
    // Display stays 0, and is left out of the text, unless interpolation runs on the GL renderer.
    // A configured rate below 1 falls back to the host's refresh rate.
    if (g_frame_interpolation && g_gl_active)
        display = g_frame_interpolation_fps >= 1 ? double(g_frame_interpolation_fps) : g_host_refresh_hz;
    if (!g_headless) show(fps, speed, display);
    report(fps, speed, freq);
    s_fps_last_time = now;
    s_fps_last_frame = s_frame_count;
}

extern "C" {

void fps_readout_toggle(void) {
    // Going through readout_on resolves the -1 state first, so the first toggle inverts the
    // environment's setting.
    const bool on = !readout_on();
    s_fps_telemetry_enabled = on ? 1 : 0;
    if (!on) {
        // Has to come before the clear below, which discards the saved title.
        if (sdl_window && !s_fps_base_title.empty()) SDL_SetWindowTitle(sdl_window, s_fps_base_title.c_str());
        host_osd_set_status(nullptr);
    }
    s_fps_last_time = 0;
    s_fps_base_title.clear();
    host_osd_push(on ? "FPS readout on" : "FPS readout off", kToggleMessageMs);
}

// Keeps the base title, since the window may still be showing the readout's suffix.
void fps_readout_restart(void) {
    s_fps_last_time = 0;
    s_fps_last_frame = s_frame_count;
}

}
