// The OpenGL renderer's frame blending presents: the displayed area
// captured into the newer of two frames (plain, or following the guest's
// flips), the presents of one source interval at their deadlines, and one
// blended frame drawn with the blend program, composited and swapped.
#include <SDL3/SDL_timer.h>

#include <algorithm>
#include <cstdio>

#include "host/host_time.h"
#include "renderers/gl_blend.h"
#include "renderers/gl_hires.h"
#include "renderers/gl_pass.h"
#include "renderers/gl_renderer.h"
#include "renderers/renderer_neighbours.h"

namespace glr {

// Turns guest frames into a steadier stream of presents. Each capture blits the displayed area
// into one of two textures, replacing the older frame, and sets the phase of the interval; the
// interval step then asks the schedule for deadlines, waits for each, and shows either a
// render-pass frame or a blend of the two captures. A capture therefore has to come before the
// interval that shows it. Both steps share the slot indices, the count of filled slots and the
// geometry, and the waits and presents add their ticks to separate totals.
void (*s_before_swap_hook)(int win_w, int win_h) = nullptr;
float s_interp_last_alpha = 0.0f;

namespace {

constexpr double kCadencePeriodSeconds = 5.0;
constexpr double kCostKeep = 0.75;  // the render pass's moving average: 0.75 old + 0.25 new

// The time and counter values at the last report; rates come from the differences.
struct CadenceReport {
    bool started = false;
    uint64_t at = 0, captures = 0, swaps = 0;
};
CadenceReport s_cadence;

// Gives both textures new storage with undefined contents, so the caller must also mark the slots
// empty.
void realloc_captures(int cw, int ch) {
    for (int i = 0; i < 2; ++i) {
        if (!s_interp_tex[i]) s_interp_tex[i] = new_texture();
        p_glBindTexture(GL_TEXTURE_2D, s_interp_tex[i]);
        p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, cw, ch, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    p_glBindTexture(GL_TEXTURE_2D, 0);
}

// Until the counter reaches the deadline: sleeps of whole milliseconds
// less one, then a spin. The ticks waited go to the idle total.
void wait_until(uint64_t deadline) {
    const uint64_t freq = SDL_GetPerformanceFrequency();
    const uint64_t start = SDL_GetPerformanceCounter();
    for (uint64_t now = start; now < deadline; now = SDL_GetPerformanceCounter()) {
        const double ms = double(deadline - now) * 1000.0 / double(freq ? freq : 1);
        // With 5.4 ms left this sleeps 4 and spins the rest, leaving room for a late wake-up. The
        // test for more than 1 ms keeps the unsigned subtraction from wrapping.
        if (ms > 1.0) psx_host_sleep_ms(uint32_t(ms) - 1);
    }
    const uint64_t end = SDL_GetPerformanceCounter();
    if (end > start) s_idle_ticks_accum += end - start;
}

void cadence_report() {
    const uint64_t now = SDL_GetPerformanceCounter();
    // The first call only sets the baseline, even with diagnostics off, so a first report enabled
    // later averages over the whole time since then.
    if (!s_cadence.started) {
        s_cadence = CadenceReport{true, now, s_interp_captures, s_interp_swaps};
        return;
    }
    if (!s_interp_diag) return;
    const uint64_t freq = SDL_GetPerformanceFrequency();
    const double seconds = double(now - s_cadence.at) / double(freq ? freq : 1);
    if (seconds < kCadencePeriodSeconds) return;
    std::printf("tolvane: GL temporal-blend cadence: %.2f captures/s, %.2f presents/s (single context)\n",
                double(s_interp_captures - s_cadence.captures) / seconds,
                double(s_interp_swaps - s_cadence.swaps) / seconds);
    std::fflush(stdout);
    s_cadence = CadenceReport{true, now, s_interp_captures, s_interp_swaps};
}

}  // namespace

// Fills slot 0 first, then slot 1, then whichever holds the older frame. Returns 1 for a skipped
// repeat as well as for a new capture.
int interp_capture(GLuint src_fbo, int x, int y, int w, int h, int smooth, int fit_43, int source_path,
                   int origin_x, int origin_y, int dirty) {
    // 1.
    const int n = std::max(s_out_scale, 1);
    const int sw = w * n, sh = h * n;
    int cw = sw, ch = sh;
    hiw_capture_size(sw, sh, fit_43, &cw, &ch);
    // 2.
    const bool changed = cw != s_interp_w || ch != s_interp_h || sw != s_interp_src_w || sh != s_interp_src_h ||
                         source_path != s_interp_source_path || fit_43 != s_interp_force_4_3;
    // Emptying the slots along with the resize keeps a frame of the old size from being paired
    // with one of the new.
    const auto take_geometry = [&] {
        s_interp_w = cw;
        s_interp_h = ch;
        s_interp_src_w = sw;
        s_interp_src_h = sh;
        s_interp_valid = 0;
        s_interp_cur = s_interp_prev = 0;
        realloc_captures(cw, ch);
    };
    if (s_interp_source != 1) {
        // 3.
        s_interp_phase_lo = 0.0;
        s_interp_phase_hi = 1.0;
        if (changed) take_geometry();
    } else {
        // 4. A repeated guest frame is not captured again.
        const int fresh = frame_flip_is_new_frame(changed, s_interp_valid == 0, dirty, origin_x, origin_y,
                                                  s_interp_origin_x, s_interp_origin_y);
        // The origin and the tracker advance on repeats too, so the next comparison is against the
        // last call and the tracker counts the vblanks a frame stays up.
        s_interp_origin_x = origin_x;
        s_interp_origin_y = origin_y;
        frame_flip_tracker_vblank(&s_interp_flip, fresh, &s_interp_phase_lo, &s_interp_phase_hi);
        if (!fresh) {
            ++s_interp_duplicates;
            return 1;
        }
        pass_gen_match(origin_x, origin_y, source_path, cw, ch);
        if (changed) take_geometry();
    }
    // 5.
    const int slot = s_interp_valid == 0 ? 0 : s_interp_valid == 1 ? 1 - s_interp_cur : s_interp_prev;
    if (!s_interp_fbo) p_glGenFramebuffers(1, &s_interp_fbo);
    // A scissor left enabled would clip the blit.
    p_glDisable(GL_SCISSOR_TEST);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_interp_fbo);
    p_glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_interp_tex[slot], 0);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, src_fbo);
    // Equal sizes copy texel for texel, so linear filtering applies only to a smooth capture that
    // is really resized.
    const GLenum filter = (cw == sw && ch == sh) || !smooth ? GL_NEAREST : GL_LINEAR;
    p_glBlitFramebuffer(x * n, y * n, x * n + sw, y * n + sh, 0, 0, cw, ch, GL_COLOR_BUFFER_BIT, filter);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // For frames A, B, C: A goes to slot 0 and B to slot 1, then C overwrites A in slot 0, leaving
    // cur 0 and prev 1.
    if (s_interp_valid > 0) {
        s_interp_prev = s_interp_cur;
        s_interp_valid = 2;
    } else {
        s_interp_valid = 1;
    }
    s_interp_cur = slot;
    // With a single frame both indices name it, so a present blends it with itself instead of
    // reading an unfilled slot.
    if (s_interp_valid == 1) s_interp_prev = slot;
    ++s_interp_captures;
    s_interp_force_4_3 = fit_43;
    s_interp_linear = smooth;
    s_interp_source_path = source_path;
    return 1;
}

// Blocks for one source interval: it presents at each scheduled deadline, then waits for the
// interval's end so the caller keeps the guest's pace. When the schedule does not begin, it
// returns at once without presenting.
void interp_present_source_interval(void) {
    // 1.
    const uint64_t freq = SDL_GetPerformanceFrequency();
    if (!frame_interpolation_schedule_begin_phase(&s_interp_schedule, SDL_GetPerformanceCounter(), freq,
                                                  s_interp_source_hz, s_interp_target_hz, s_interp_phase_lo,
                                                  s_interp_phase_hi))
        return;
    // 2.
    ++s_intervals_since_plan;
    // Promotion comes before the loop, because each deadline first asks for a promoted generation.
    pass_gen_promote(s_interp_schedule.interval_start,
                     s_interp_schedule.interval_end - s_interp_schedule.interval_start);
    // 3.
    uint64_t at = 0;
    float alpha = 0.0f;
    // The counter is read again on each round, so the schedule sees how long the previous present
    // took. In hold mode its alpha is replaced by 1, the newest frame alone.
    while (frame_interpolation_schedule_next(&s_interp_schedule, SDL_GetPerformanceCounter(), &at, &alpha)) {
        wait_until(at);
        latency_ring_mark(2);
        // A promoted render-pass generation covering the deadline is shown
        // instead of the blend.
        if (!pass_gen_present(at) && s_ctx && s_interp_enabled && !s_interp_suspended && s_interp_valid > 0)
            interp_present_pair(s_interp_tex[s_interp_prev], s_interp_tex[s_interp_cur], s_interp_blend_mode,
                                s_interp_hold ? 1.0f : alpha);
        latency_ring_mark(3);
    }
    // 4.
    wait_until(frame_interpolation_schedule_end(&s_interp_schedule));
    // 5.
    cadence_report();
}

// Draws prev and curr mixed by alpha, the weight of curr, into the letterboxed rectangle, then
// swaps. It relies on the geometry, fit and filter stored by the last capture.
void interp_present_pair(GLuint prev, GLuint curr, int blend_mode, float alpha) {
    const uint64_t start = SDL_GetPerformanceCounter();
    int win_w = 0, win_h = 0;
    present_window_size(&win_w, &win_h);
    const GlRect r = s_interp_force_4_3 ? present_letterbox(win_w, win_h, 4, 3)
                                        : present_letterbox(win_w, win_h, s_aspect_num, s_aspect_den);
    // True when the picture leaves part of the window uncovered; the bezel is drawn only then, and
    // before the picture.
    const bool bars = r.x != 0 || r.y != 0 || r.w != win_w || r.h != win_h;
    present_prepare_window(win_w, win_h, bars);
    if (s_bezel_tex && win_w > 0 && win_h > 0 && bars) present_bezel(win_w, win_h);
    p_glViewport(r.x, r.y, r.w, r.h);
    const GLint filter = s_interp_linear ? GL_LINEAR : GL_NEAREST;
    const GLuint units[2] = {prev, curr};
    // Counting down leaves texture unit 0 active. The filter is set on every present because a
    // capture can change it without new textures.
    for (int u = 1; u >= 0; --u) {
        p_glActiveTexture(GLenum(GL_TEXTURE0 + u));
        p_glBindTexture(GL_TEXTURE_2D, units[u]);
        p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    }
    p_glUseProgram(s_interp_prog);
    p_glUniform1i(s_interp_uPrev, 0);
    p_glUniform1i(s_interp_uCurr, 1);
    p_glUniform1f(s_interp_uAlpha, alpha);
    s_interp_last_alpha = alpha;
    p_glUniform1i(s_interp_uBlendMode, blend_mode);
    p_glUniform1f(s_interp_uGamma, s_present_gamma);
    // The capture is the source area exactly, its first row at the top:
    // the rectangle maps it whole, as the present maps its source.
    p_glUniform4f(s_interp_uUvRect, 0.0f, 0.0f, 1.0f, 1.0f);
    // Scanlines follow the source height, not the capture height, which fitting may have changed.
    present_set_scanline(s_interp_uScanline, s_interp_uScanlineStrength, s_interp_uScanlineLines,
                         s_interp_uScanlineScale, s_interp_src_h, s_interp_src_h, r.h);
    p_glBindVertexArray(s_present_vao);
    p_glDrawArrays(GL_TRIANGLES, 0, 3);
    p_glBindVertexArray(0);
    p_glUseProgram(0);
    p_glActiveTexture(GL_TEXTURE1);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    pres_record(kPresBlended, 0, 0, s_interp_w, s_interp_h, r.x, r.y, r.w, r.h);
    gl_swap_with_osd();
    ++s_interp_swaps;
    ++s_probe_swap;
    // Measured after the swap, so time blocked in it counts as present cost. An average of 4000
    // ticks followed by a present of 2000 becomes 3500.
    const uint64_t ticks = SDL_GetPerformanceCounter() - start;
    s_present_ticks_accum += ticks;
    // The first present seeds the average.
    s_present_cost_ema = s_present_cost_ema <= 0.0
                             ? double(ticks)
                             : kCostKeep * s_present_cost_ema + (1.0 - kCostKeep) * double(ticks);
}

}  // namespace glr
