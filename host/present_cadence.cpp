// The display cadence: the driver-vsync verdict, who paces presents, the
// swap interval, the display refresh probe and the guest's video standard.
#include "host/present_cadence.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <SDL3/SDL.h>

#include "core/psx_neighbours.h"
#include "core/psx_video_timing.h"
#include "host/present_neighbours.h"
#include "host/present_seams.h"
#include "host/startup_globals.h"

namespace {

// Decides whether driver vsync or the host's own timer paces presents and tells the renderers. The
// guest's video standard sets the nominal period, a probe of the window's display may replace it
// with the panel's own, and the result goes out as a swap interval. These steps share the g_
// globals for refresh rate and periods, so those must be stored before apply_present_cadence,
// which decides from them. Clock, display, buffer swap and kernel text are reached through
// g_present_seams.
constexpr double kPalPeriodMs = 20.0;
constexpr double kNtscPeriodMs = 1000.0 / 59.94;
// A panel within 2 % of the guest's rate is close enough for vsync to pace.
constexpr double kPanelMatch = 0.02;
// Rates closer than this are the same rate.
constexpr double kRateSame = 0.05;
constexpr uint64_t kReprobeMs = 1000;

int s_driver_vsync_verdict = -1;  // -1 unknown, 0 trusted, 1 unreliable

uint64_t real_ticks_ms() { return SDL_GetTicks(); }

// SDL reports failure as id 0, which becomes -1 here because real_display_refresh_hz reads display
// 0 as the primary display.
int real_window_display(SDL_Window *window) {
    const SDL_DisplayID id = SDL_GetDisplayForWindow(window);
    return id == 0 ? -1 : int(id);
}

float real_display_refresh_hz(int display) {
    const SDL_DisplayID id = display == 0 ? SDL_GetPrimaryDisplay() : SDL_DisplayID(display);
    const SDL_DisplayMode *mode = id ? SDL_GetCurrentDisplayMode(id) : nullptr;
    return mode ? mode->refresh_rate : 0.0f;
}

double real_render_present(SDL_Renderer *renderer) {
    const uint64_t start = SDL_GetPerformanceCounter();
    SDL_RenderPresent(renderer);
    const uint64_t end = SDL_GetPerformanceCounter();
    return double(end - start) * 1000.0 / double(SDL_GetPerformanceFrequency());
}

constexpr PresentSeams kRealSeams = {real_ticks_ms, real_window_display, real_display_refresh_hz,
                                     real_render_present, "/proc/version"};

// A variable that is set but empty still counts as set.
bool env_set(const char *name) { return std::getenv(name) != nullptr; }

// The override is tested first, so it wins even on a WSL host. Unset, empty or starting with "0",
// it decides nothing and the later tests run. A kernel text that cannot be opened counts as
// trustworthy.
int decide_driver_vsync() {
    const char *trust = std::getenv("PSX_TRUST_DRIVER_VSYNC");
    if (trust && trust[0] && trust[0] != '0') return 0;
    if (env_set("WSL_INTEROP") || env_set("WSL_DISTRO_NAME")) return 1;
    FILE *f = g_present_seams.proc_version ? std::fopen(g_present_seams.proc_version, "rb") : nullptr;
    if (!f) return 0;
    char text[511];
    // The view takes its length from fread, as the buffer is never zero-terminated.
    const std::string_view read(text, std::fread(text, 1, sizeof text, f));
    std::fclose(f);
    // How a Windows Subsystem for Linux kernel names itself.
    for (const char *word : {"Microsoft", "microsoft", "WSL", "wsl"})
        if (read.find(word) != std::string_view::npos) return 1;
    return 0;
}

// The display's rate is unknown: pace to the guest.
void reset_to_guest(int display) {
    // Storing the display together with a rate of 0 lets the next unforced probe that finds the
    // same unknown state return early, without printing or applying again. The zero rate also
    // makes present_vsync_owns_cadence answer 0.
    g_host_refresh_display_idx = display;
    g_host_refresh_hz = 0.0;
    g_frame_period_ms = g_guest_frame_period_ms;
    std::printf("tolvane: host refresh unknown; keeping %.2f Hz pacing\n",
                g_guest_frame_period_ms > 0 ? 1000.0 / g_guest_frame_period_ms : 0.0);
    apply_present_cadence();
}

bool near_zero(double hz) { return std::fabs(hz) <= kRateSame; }

}  // namespace

PresentSeams g_present_seams = kRealSeams;

// The verdict has to be dropped along with the seams, since it may have been reached from a
// replaced proc_version.
void present_seams_reset() {
    g_present_seams = kRealSeams;
    s_driver_vsync_verdict = -1;
}

int host_driver_vsync_unreliable() {
    // Cached because the question comes up with every cadence decision; later changes to the
    // environment go unnoticed.
    if (s_driver_vsync_verdict < 0) s_driver_vsync_verdict = decide_driver_vsync();
    return s_driver_vsync_verdict;
}

int present_vsync_owns_cadence() {
    if (g_video_vsync == 0 || g_present_vsync_disabled || host_driver_vsync_unreliable()) return 0;
    // Written as !(x > 0) so that a NaN is refused as well as zero and negative values; the tests
    // two lines down also keep the division below sound.
    if (!(g_frame_period_ms > 0) || g_frame_interpolation) return 0;
    if (g_netplay_vsync_forced_off || psx_netplay_active()) return 0;
    if (!(g_host_refresh_hz > 0) || !(g_guest_frame_period_ms > 0)) return 0;
    const double guest_hz = 1000.0 / g_guest_frame_period_ms;
    // With a 59.94 Hz guest the tolerance is about 1.2 Hz: a 60 Hz panel is 0.06 away and gives 1,
    // a 144 Hz panel gives 0. A 50 Hz guest on a 60 Hz panel is 10 away with 1 allowed, so the
    // timer paces.
    return std::fabs(g_host_refresh_hz - guest_hz) <= kPanelMatch * guest_hz ? 1 : 0;
}

extern "C" int psx_present_vsync_owns_cadence(void) { return present_vsync_owns_cadence(); }

int present_effective_swap_interval() {
    if (g_netplay_vsync_forced_off) return 0;
    if (!psx_netplay_active() && !g_frame_interpolation && g_frame_period_ms > 0 &&
        present_vsync_owns_cadence())
        return g_video_vsync;
    return 0;
}

void apply_present_cadence() {
    const int interval = present_effective_swap_interval();
    if (g_gl_active) gl_renderer_set_swap_interval(interval);
    if (g_vk_active) vk_renderer_set_present_mode(interval);
    // Unlike the other renderers, SDL's gets only on or off, whatever the configured interval is.
    if (sdl_renderer) SDL_SetRenderVSync(sdl_renderer, interval != 0 ? 1 : 0);
    latency_ring_set_present_mode(interval);
}

void refresh_host_display_cadence(int force, int immediate) {
    if (!sdl_window) return;
    const int display = g_present_seams.window_display(sdl_window);
    const uint64_t now = g_present_seams.ticks_ms();
    // A move to another display gets past this limit at once. The last <= now test keeps the
    // unsigned subtraction from wrapping to a huge age when the clock has stepped back.
    if (!immediate && display == g_host_refresh_display_idx && g_host_refresh_last_probe_ms != 0 &&
        g_host_refresh_last_probe_ms <= now && now - g_host_refresh_last_probe_ms < kReprobeMs)
        return;
    // Zero means no probe has happened yet, so a probe at tick 0 is recorded as 1.
    g_host_refresh_last_probe_ms = now ? now : 1;

    const bool same_display = display == g_host_refresh_display_idx;
    if (display < 0) {
        if (!force && same_display && near_zero(g_host_refresh_hz)) return;
        reset_to_guest(display);
        return;
    }
    const double rate = g_present_seams.display_refresh_hz(display);
    // A display without a readable mode reports 0 and is treated like an unknown display, but its
    // index is kept.
    if (!(rate > 0)) {
        if (!force && same_display && near_zero(g_host_refresh_hz)) return;
        reset_to_guest(display);
        return;
    }
    // Jitter of up to 0.05 Hz is ignored, yet a switch from 59.94 to 60 Hz differs by 0.06 and is
    // decided anew.
    if (!force && same_display && std::fabs(rate - g_host_refresh_hz) <= kRateSame) return;

    g_host_refresh_display_idx = display;
    g_host_refresh_hz = rate;
    // Start from the guest's period, so that a panel period left from an earlier match does not
    // survive a move to a panel that does not match.
    g_frame_period_ms = g_guest_frame_period_ms;
    const double guest_hz = g_guest_frame_period_ms > 0 ? 1000.0 / g_guest_frame_period_ms : 0.0;
    if (g_guest_frame_period_ms > 0 && std::fabs(rate - guest_hz) <= kPanelMatch * guest_hz) {
        // On a 60 Hz panel an NTSC guest goes from 16.6834 to 16.6667 ms per frame, so it runs
        // very slightly fast instead of drifting against the panel.
        g_frame_period_ms = 1000.0 / rate;
        std::printf("tolvane: sync-to-host-refresh: pacing to %.1f Hz panel (%.4f ms/frame)\n", rate,
                    g_frame_period_ms);
    } else {
        std::printf("tolvane: host panel %.1f Hz does not match guest cadence; keeping %.2f Hz pacing\n",
                    rate, guest_hz);
    }
    apply_present_cadence();
}

void sync_guest_cadence_to_video_standard() {
    const int generation = psx_video_timing_generation();
    if (generation == g_video_timing_generation_seen) return;
    // Recorded before the early returns below, so each generation is handled once, even when
    // g_mod_native_vblank_rate makes it change nothing.
    g_video_timing_generation_seen = generation;
    if (g_mod_native_vblank_rate) return;
    const bool pal = psx_video_timing_is_pal() != 0;
    const double period = pal ? kPalPeriodMs : kNtscPeriodMs;
    // Exact comparison works because a period stored here earlier came from the same two
    // constants.
    if (period == g_guest_frame_period_ms) return;
    g_guest_frame_period_ms = g_frame_period_ms = period;
    std::printf("tolvane: guest video standard %s: pacing %.2f Hz\n", pal ? "PAL" : "NTSC",
                pal ? 50.0 : 59.94);
    if (sdl_window) refresh_host_display_cadence(1, 0);
    // Comes after the refresh, because it hands on the host rate and frame period that the refresh
    // may just have changed.
    if (g_frame_interpolation && g_gl_active)
        gl_renderer_set_interpolation(g_frame_interpolation, g_frame_interpolation_blend, g_host_refresh_hz,
                                      g_frame_interpolation_fps, 1000.0 / g_frame_period_ms);
}

int psx_sdl_display_pixel_height(SDL_Window *window) {
    SDL_DisplayID id = window ? SDL_GetDisplayForWindow(window) : 0;
    if (id == 0) id = SDL_GetPrimaryDisplay();
    if (id == 0) return 0;
    const SDL_DisplayMode *mode = SDL_GetCurrentDisplayMode(id);
    if (!mode || mode->h <= 0) return 0;
    const double density = mode->pixel_density > 0 ? mode->pixel_density : 1.0;
    // The mode's height is in window units, so the density turns it into pixels, rounded to
    // nearest: 1067 at 1.5 is 1600.5 and gives 1601.
    return int(double(mode->h) * density + 0.5);
}
