// The OpenGL renderer's frame blending settings: the configuration with
// its target and source rates, the blend mode, suspension, the flip-aware
// source, whether blending owns the present cadence, the blending reset
// and the two debug read-outs.
#include <cstdio>
#include <cstdlib>

#include "renderers/gl_blend.h"
#include "renderers/gl_pass.h"
#include "renderers/gl_renderer.h"

namespace glr {

// Keeps the frame blending state shared with the capture and present code, and the host calls that
// change it. A configuration is reduced to an on flag, a target rate and a source rate. The
// setters compare new values with the stored ones and run the blending reset when the on state, a
// rate, suspension or the flip-aware choice changes, so repeating a call keeps the captured
// frames. The read-outs copy settings and counters without altering them.
int s_interp_blend_mode = 0, s_interp_hold = 0, s_interp_source = 0, s_interp_diag = 0;
double s_interp_host_hz = 0.0, s_interp_target_hz = 0.0, s_interp_source_hz = 0.0;
// cur and prev are slots, 0 or 1, of the two capture textures; valid counts the filled ones, and
// at 0 there is nothing to blend.
int s_interp_cur = 0, s_interp_prev = 0, s_interp_valid = 0;
int s_interp_w = 0, s_interp_h = 0, s_interp_src_w = 0, s_interp_src_h = 0, s_interp_source_path = -1;
int s_interp_force_4_3 = 0, s_interp_linear = 0;
int s_interp_origin_x = -1, s_interp_origin_y = -1;
// The part of a source interval that the next presents cover, as fractions. Plain capture uses the
// whole interval; flip-aware capture takes it from the flip tracker.
double s_interp_phase_lo = 0.0, s_interp_phase_hi = 1.0;
FrameInterpolationSchedule s_interp_schedule = {};
FrameFlipTracker s_interp_flip = {0, 1, 0};
uint64_t s_interp_captures = 0, s_interp_duplicates = 0, s_interp_swaps = 0;
uint64_t s_present_ticks_accum = 0, s_idle_ticks_accum = 0;
double s_present_cost_ema = 0.0;
uint64_t s_intervals_since_plan = 0;

namespace {

constexpr double kMinSourceHz = 1.0, kMaxRateHz = 1000.0;

// Set, non-empty and not starting with '0'.
int diag_from_env() {
    const char *v = std::getenv("PSX_GL_INTERP_DIAG");
    return v && v[0] && v[0] != '0' ? 1 : 0;
}

// Values other than 1 and 2 read as linear, the same fallback the setters apply.
const char *mode_text(int mode) {
    return mode == 2 ? "hold, in-between frames from render passes"
                     : mode == 1 ? "change-adaptive blend" : "linear blend";
}

}  // namespace

// Render-pass generations are disarmed and a pending promotion dropped.
void interp_reset(void) {
    pass_gen_reset();
    s_interp_valid = 0;
    // Zero sizes differ from a real capture's, so the next capture counts as changed, gives the
    // textures new storage and starts again at slot 0. The textures and the running counters
    // survive a reset.
    s_interp_w = s_interp_h = 0;
    s_interp_src_w = s_interp_src_h = 0;
    s_interp_source_path = -1;
    frame_interpolation_schedule_reset(&s_interp_schedule);
    frame_flip_tracker_reset(&s_interp_flip);
    s_interp_origin_x = s_interp_origin_y = -1;
    s_interp_phase_lo = 0.0;
    s_interp_phase_hi = 1.0;
}

}  // namespace glr

using namespace glr;

extern "C" {

// The target is target_fps, or the host rate when that is not positive, raised to the source rate
// if lower: 0 with a 144 Hz host and a 60 Hz source gives 144, while 30 with the same source gives
// 60. A source below 1 Hz, or either rate above 1000 Hz, turns blending off.
void gl_renderer_set_interpolation(int enable, int mode, double host_hz, double target_fps, double source_hz) {
    double target = target_fps > 0.0 ? target_fps : host_hz;
    if (source_hz > target) target = source_hz;
    const int on = enable && source_hz >= kMinSourceHz && source_hz <= kMaxRateHz && source_hz <= target &&
                   target <= kMaxRateHz;
    s_interp_diag = diag_from_env();
    const double want_target = on ? target : 0.0, want_source = on ? source_hz : 0.0;
    // This must run before the fields below are overwritten. Off asks for rates of 0, which is
    // what disabling stores, so disabling twice resets once. A new mode or host rate alone keeps
    // the captures.
    if (on != s_interp_enabled || want_source != s_interp_source_hz || want_target != s_interp_target_hz)
        interp_reset();
    s_interp_enabled = on;
    s_interp_host_hz = host_hz;
    s_interp_blend_mode = mode == 1 ? 1 : 0;
    // Hold leaves the blend mode at 0; the present then gives the newest capture full weight.
    s_interp_hold = mode == 2 ? 1 : 0;
    if (on) {
        s_interp_target_hz = target;
        s_interp_source_hz = source_hz;
        std::printf("tolvane: GL temporal frame blending enabled: %.1f presents/s from %.3f guest frames/s on "
                    "the render thread (%s; no motion vectors)\n",
                    target, source_hz, mode_text(mode));
    } else {
        s_interp_target_hz = s_interp_source_hz = 0.0;
        std::printf("tolvane: GL temporal frame blending disabled (host %.1f Hz)\n", host_hz);
    }
    std::fflush(stdout);
}

void gl_renderer_set_interpolation_blend(int mode) {
    s_interp_blend_mode = mode == 1 ? 1 : 0;
    s_interp_hold = mode == 2 ? 1 : 0;
}

void gl_renderer_set_interpolation_suspended(int suspended) {
    const int on = suspended != 0;
    // Both suspending and resuming reset, so a frame captured before the pause is not blended with
    // one from after it.
    if (on != s_interp_suspended) interp_reset();
    s_interp_suspended = on;
}

void gl_renderer_set_interpolation_source(int source) {
    const int flips = source == 1;
    // What counts is whether the source is 1: going from 0 to 2 keeps the captures, going from 0
    // to 1 drops them.
    if (flips != (s_interp_source == 1)) interp_reset();
    s_interp_source = source;
    if (s_interp_enabled && flips) {
        std::printf("tolvane: GL temporal blending follows guest frame flips (flip-aware source)\n");
        std::fflush(stdout);
    }
}

int gl_renderer_interpolation_owns_cadence(void) {
    // Also requires a GL context, which interp_active does not check.
    return s_ctx && s_interp_enabled && !s_interp_suspended ? 1 : 0;
}

void gl_renderer_interpolation_source_diag(int *source, uint32_t *vblanks_per_flip, uint64_t *captures,
                                           uint64_t *duplicates) {
    if (source) *source = s_interp_source;
    if (vblanks_per_flip) *vblanks_per_flip = s_interp_flip.vblanks_per_flip;
    if (captures) *captures = s_interp_captures;
    if (duplicates) *duplicates = s_interp_duplicates;
}

void gl_renderer_interpolation_diag(uint32_t *enabled, uint32_t *suspended, uint32_t *valid, double *host_hz,
                                    double *target_hz, uint64_t *swaps) {
    if (enabled) *enabled = uint32_t(s_interp_enabled);
    if (suspended) *suspended = uint32_t(s_interp_suspended);
    if (valid) *valid = uint32_t(s_interp_valid);
    if (host_hz) *host_hz = s_interp_host_hz;
    if (target_hz) *target_hz = s_interp_target_hz;
    if (swaps) *swaps = s_interp_swaps;
}

}  // extern "C"
