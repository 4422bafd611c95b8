// Fast forward and the presenting branch's speed-ups (host/host_speedups.h):
// the multiplier, the latch, and per frame with a window the waits and the
// present dividers of fast forward, turbo loads and FMV skipping.
#include <SDL3/SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host_frame.h"
#include "host/host_frame_neighbours.h"
#include "host/host_speedups.h"
#include "host/host_speedups_seams.h"
#include "host/startup_globals.h"
#include "input/host_pad.h"

namespace {

constexpr int kUnlimited = -1;
constexpr int kNotRead = -2;
constexpr int kDefaultMultiplier = 4;
constexpr int kMinMultiplier = 2, kMaxMultiplier = 16;
constexpr int kMessageMs = 900;
// Turbo loads and FMV skipping present one frame in this many.
constexpr int kSpeedupPresentDivider = 30;

int s_multiplier = kNotRead;

bool sdl_window_focused() {
    return sdl_window && (SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}
constexpr SpeedupSeams kRealSeams = {sdl_window_focused};

void show(const char *text) { host_osd_push(text, kMessageMs); }

// "Fast forward: 4x" or "Fast forward: max", with a suffix.
void show_speed(int multiplier, const char *suffix) {
    char text[64];
    if (multiplier == kUnlimited)
        std::snprintf(text, sizeof text, "Fast forward: max%s", suffix);
    else
        std::snprintf(text, sizeof text, "Fast forward: %dx%s", multiplier, suffix);
    show(text);
}

// The Turbo key counts only while the window has input focus (or without
// a window); the latch and the gamepad chord always.
bool fast_forward_active() {
    if (g_manual_turbo_latched) return true;
    if (hotkey_pad_binding_down(g_hotkey_pad_fast_forward)) return true;
    if (sdl_window && !g_speedup_seams.window_focused()) return false;
    return host_keymap_down(HOST_ACTION_TURBO, SDL_GetKeyboardState(nullptr), uint32_t(SDL_GetModState())) != 0;
}

// Fast forward's wait and present divider; 1 when the frame is dropped.
int fast_forward_frame(int *paced) {
    FastForwardState &f = s_fast_forward;
    if (!fast_forward_active()) {
        f.turbo_skip = 0;
        f.turbo_was_down = 0;
        return 0;
    }
    s_presentation_fast_forward = 1;
    const int m = manual_fast_forward_multiplier();
    const int divider = m != kUnlimited && m <= 4 ? 2 : 4;
    if (!f.turbo_was_down && !g_manual_turbo_latched) show_speed(m, "");
    if (m != kUnlimited && g_frame_period_ms > 0) {
        host_frame_pace(g_frame_period_ms / m);
        latency_ring_mark(1);
    }
    f.turbo_was_down = 1;
    f.turbo_skip = (f.turbo_skip + 1) % divider;
    if (f.turbo_skip != 0) return 1;
    *paced = 1;
    return 0;
}

// Turbo's wait (by the wall multiplier) and present divider; 1 when the
// frame is dropped. Turbo frames are never paced to the full period.
int turbo_frame(int *paced) {
    ++g_turbo_loads_frames;
    if (g_turbo_load_wall_multiplier > 1 && g_frame_period_ms > 0) {
        host_frame_pace(g_frame_period_ms / g_turbo_load_wall_multiplier);
        latency_ring_mark(1);
    }
    *paced = 1;
    s_turbo_present_skip = (s_turbo_present_skip + 1) % kSpeedupPresentDivider;
    return s_turbo_present_skip != 0;
}

}  // namespace

SpeedupSeams g_speedup_seams = kRealSeams;

void speedup_seams_reset() {
    g_speedup_seams = kRealSeams;
    s_multiplier = kNotRead;
}

extern "C" {

int fast_forward_speed_parse(const char *text) {
    if (!text || text[0] == '\0') return kDefaultMultiplier;
    if (std::strcmp(text, "max") == 0 || std::strcmp(text, "MAX") == 0 || std::strcmp(text, "0") == 0)
        return kUnlimited;
    char *end = nullptr;
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0') return kDefaultMultiplier;
    return n >= kMinMultiplier && n <= kMaxMultiplier ? int(n) : kDefaultMultiplier;
}

int manual_fast_forward_multiplier(void) {
    if (s_multiplier == kNotRead) s_multiplier = fast_forward_speed_parse(std::getenv("PSX_FAST_FORWARD_SPEED"));
    return s_multiplier;
}

void fast_forward_toggle_flip(void) {
    if (g_manual_turbo_latched) {
        g_manual_turbo_latched = 0;
        show("Fast forward: off");
        return;
    }
    g_manual_turbo_latched = 1;
    show_speed(manual_fast_forward_multiplier(), " (locked)");
}

int speedups_skip_present(int turbo, int fmv_skip, int *paced) {
    if (fast_forward_frame(paced)) return 1;
    if (turbo && turbo_frame(paced)) return 1;
    if (fmv_skip) {
        s_fmv_skip_present_skip = (s_fmv_skip_present_skip + 1) % kSpeedupPresentDivider;
        if (s_fmv_skip_present_skip != 0) return 1;
    }
    return 0;
}

}
