// The mod setters of presentation and loading (host/host_services.h).
// They run while mods load, before the window and the renderers are up;
// start-up, the cadence and the OpenGL renderer read what they store.
#include "host/host_services.h"

#include <cstdio>

#include "host/host_services_neighbours.h"
#include "host/startup_globals.h"

namespace {

// Each limit is inclusive. The setters that can refuse compare the unsigned arguments with these
// limits before storing anything, so a refused call returns 0 with the globals as they were, and
// an accepted value fits an int.
constexpr uint32_t kMaxLoadMultiplier = 1024;
constexpr uint32_t kMaxReleaseFrames = 60;
constexpr uint32_t kMaxDiscDivisor = 1024;
constexpr uint32_t kMaxInstantBudget = 256;
// A fixed guest rate or an interpolated present rate: 0 (uncapped or the
// display's rate), else 60..1000 per second.
constexpr uint32_t kMinRate = 60, kMaxRate = 1000;

// 59 and 1001 fail, 60 and 1000 pass, and 0 passes as a choice of its own. Callers have to handle
// that 0 before they divide by the rate.
bool rate_valid(uint32_t fps) { return fps == 0 || (fps >= kMinRate && fps <= kMaxRate); }
bool pad_mode_valid(uint32_t mode) { return mode == 1 || mode == 2; }

// Indexed directly by the blend kind. A new kind needs an entry here and a higher bound in
// psx_mod_set_frame_interpolation_blend, or the lookup reads past the end.
const char *const kBlendNames[] = {"linear crossfade", "motion-adaptive clarity",
                                   "hold (render passes supply in-between frames)"};
// Indexed by the source in the same way, behind the source > 1 check.
const char *const kSourceNames[] = {"every guest VBlank", "guest frame flips"};

}  // namespace

extern "C" {

int psx_mod_set_bezel_artwork(const char *path) {
    if (!path || !*path) {
        std::fprintf(stderr, "tolvane: mod rejected empty bezel artwork path\n");
        return 0;
    }
    g_bezel_path = path;
    // Accepting artwork also switches the renderer to OpenGL, replacing whatever was chosen
    // before.
    g_video_renderer = STARTUP_RENDERER_OPENGL;
    std::printf("tolvane: mod selected bezel artwork %s\n", path);
    return 1;
}

int psx_mod_set_load_acceleration(uint32_t multiplier, uint32_t release_frames) {
    // Only upper bounds are checked, so 0 is accepted for either argument and stored as it is.
    if (multiplier > kMaxLoadMultiplier || release_frames > kMaxReleaseFrames) {
        std::fprintf(stderr, "tolvane: mod rejected load acceleration (multiplier %u, release frames %u)\n",
                     multiplier, release_frames);
        return 0;
    }
    g_mod_load_wall_multiplier = int(multiplier);
    g_mod_load_release_frames = int(release_frames);
    return 1;
}

// Two exclusive forms. A divisor of 1 to 1024 sets a speed and the budget is ignored, so (4, 999)
// is accepted. A divisor of 0 needs a budget of 1 to 256, so (0, 999) is refused.
int psx_mod_set_disc_speed(uint32_t divisor, uint32_t instant_budget) {
    if (divisor >= 1 && divisor <= kMaxDiscDivisor) {
        g_mod_disc_speed_divisor = int(divisor);
        // -1 erases the budget of an earlier call, so only the form chosen last is in effect.
        g_mod_disc_instant_rate = -1;
        return 1;
    }
    if (divisor == 0 && instant_budget >= 1 && instant_budget <= kMaxInstantBudget) {
        // A stored divisor of 0 marks the instant form, so code that divides by it has to test it
        // first.
        g_mod_disc_speed_divisor = 0;
        g_mod_disc_instant_rate = int(instant_budget);
        return 1;
    }
    std::fprintf(stderr, "tolvane: mod rejected disc speed (divisor %u, instant budget %u)\n", divisor,
                 instant_budget);
    return 0;
}

int psx_mod_set_native_vblank_rate(uint32_t fps) {
    if (!rate_valid(fps)) {
        std::fprintf(stderr, "tolvane: mod rejected invalid native VBlank rate %u FPS\n", fps);
        return 0;
    }
    g_mod_native_vblank_rate = true;
    // Uncapped has to return before the division below, which would give an infinite period. Vsync
    // goes off as well, since waiting for the display would itself cap the rate.
    if (fps == 0) {
        g_guest_frame_period_ms = g_frame_period_ms = 0.0;
        g_video_vsync = 0;
        std::printf("tolvane: mod selected uncapped native guest VBlank pacing\n");
        return 1;
    }
    // The floating constant keeps the fraction: 144 gives 6.9444 ms, not 6. The guest's period and
    // the host's get the same value.
    const double period = 1000.0 / fps;
    g_guest_frame_period_ms = g_frame_period_ms = period;
    // At 60 the display's own vsync can still carry the cadence.
    if (fps != 60) g_video_vsync = 0;
    std::printf("tolvane: mod selected native guest VBlank pacing at %u FPS (%.4f ms/frame)\n", fps, period);
    return 1;
}

int psx_mod_set_frame_interpolation(uint32_t fps) {
    if (!rate_valid(fps)) {
        std::fprintf(stderr, "tolvane: mod rejected invalid interpolated frame rate %u FPS\n", fps);
        return 0;
    }
    // The 0 for the display's rate is stored as it is. Unlike the VBlank setter, this one leaves
    // both frame periods alone, which keeps the guest's timing unchanged.
    g_frame_interpolation_fps = int(fps);
    g_video_renderer = STARTUP_RENDERER_OPENGL;
    g_video_vsync = 0;
    g_frame_interpolation = 1;
    if (fps == 0)
        std::printf("tolvane: mod selected display-refresh presentation-only temporal blending; guest timing "
                    "remains stock (no motion vectors)\n");
    else
        std::printf("tolvane: mod selected presentation-only temporal blending at %u presents/s; guest timing "
                    "remains stock (no motion vectors)\n",
                    fps);
    return 1;
}

int psx_mod_set_frame_interpolation_blend(uint32_t kind) {
    if (kind > 2) {
        std::fprintf(stderr, "tolvane: mod rejected invalid frame-interpolation blend %u\n", kind);
        return 0;
    }
    g_frame_interpolation_blend = int(kind);
    // The renderer is told at once besides the global being set, so the two hold the same kind.
    gl_renderer_set_interpolation_blend(int(kind));
    std::printf("tolvane: frame-interpolation blend = %s\n", kBlendNames[kind]);
    return 1;
}

int psx_mod_set_frame_interpolation_source(uint32_t source) {
    if (source > 1) {
        std::fprintf(stderr, "tolvane: mod rejected invalid frame-interpolation source %u\n", source);
        return 0;
    }
    g_frame_interpolation_source = int(source);
    std::printf("tolvane: frame-interpolation source = %s\n", kSourceNames[source]);
    return 1;
}

int psx_mod_set_auto_skip_fmv(int on) {
    if (on != 0 && on != 1) {
        std::fprintf(stderr, "tolvane: mod rejected invalid auto-skip-FMV value %d\n", on);
        return 0;
    }
    g_auto_skip_fmv = on;
    std::printf("tolvane: mod %s automatic FMV skipping\n", on ? "enabled" : "disabled");
    return 1;
}

int psx_mod_set_controller_mode_override(uint32_t player, uint32_t mode) {
    if (player != 0 || !pad_mode_valid(mode)) {
        std::fprintf(stderr, "tolvane: mod rejected controller-mode override (player %u, mode %u)\n", player, mode);
        return 0;
    }
    g_mod_controller_mode_override = int32_t(mode);
    return 1;
}

int psx_mod_set_controller_presentation_policy(uint32_t player, ControllerPolicyCallback callback,
                                               uint32_t initial_mode, int config_capable) {
    if (player != 0 || !callback || !pad_mode_valid(initial_mode)) {
        std::fprintf(stderr, "tolvane: mod rejected controller-presentation policy (player %u, initial mode %u)\n",
                     player, initial_mode);
        return 0;
    }
    // The policy is replaced as a whole, so a callback never pairs with the mode of an earlier
    // call. The pointer is kept, so the callback must outlive its use. Any nonzero config_capable
    // becomes 1.
    g_mod_controller_policy = {callback, int32_t(initial_mode), config_capable ? 1 : 0};
    return 1;
}

// Nothing is refused here: the result is the state now stored, so 0 means off and not an error. A
// 7 is stored and returned as 1.
int psx_smooth_60fps_set(int on) {
    g_smooth_60fps = on ? 1 : 0;
    return g_smooth_60fps;
}

}  // extern "C"
