/* The OpenGL renderer's frame blending (gl_blend.cpp, gl_blend_present.cpp):
 * its entry points (the host declares them in its neighbour headers), the
 * debug read-outs, and the private state and steps the present paths call
 * and the tests read. Render thread only. */
#ifndef RENDERERS_GL_BLEND_H
#define RENDERERS_GL_BLEND_H

#include <stdint.h>

#include "host/frame_interpolation.h"
#include "renderers/gl_renderer.h"

extern "C" {
/* Frame blending's settings (the host calls them through its neighbour
 * headers). */
void gl_renderer_set_interpolation(int enable, int mode, double host_hz, double target_fps, double source_hz);
void gl_renderer_set_interpolation_blend(int mode);
void gl_renderer_set_interpolation_suspended(int suspended);
void gl_renderer_set_interpolation_source(int source);
int gl_renderer_interpolation_owns_cadence(void);
/* Debug read-outs of frame blending; each output may be null. */
void gl_renderer_interpolation_source_diag(int *source, uint32_t *vblanks_per_flip, uint64_t *captures,
                                           uint64_t *duplicates);
void gl_renderer_interpolation_diag(uint32_t *enabled, uint32_t *suspended, uint32_t *valid, double *host_hz,
                                    double *target_hz, uint64_t *swaps);
}

namespace glr {

extern int s_interp_blend_mode, s_interp_hold, s_interp_source, s_interp_diag;
extern double s_interp_host_hz, s_interp_target_hz, s_interp_source_hz;
extern int s_interp_cur, s_interp_prev, s_interp_valid;
extern int s_interp_w, s_interp_h, s_interp_src_w, s_interp_src_h, s_interp_source_path;
extern int s_interp_force_4_3, s_interp_linear;
extern int s_interp_origin_x, s_interp_origin_y;
extern double s_interp_phase_lo, s_interp_phase_hi;
extern FrameInterpolationSchedule s_interp_schedule;
extern FrameFlipTracker s_interp_flip;
extern uint64_t s_interp_captures, s_interp_duplicates, s_interp_swaps;
/* Read and reset by the render-pass planner. */
extern uint64_t s_present_ticks_accum, s_idle_ticks_accum;
extern double s_present_cost_ema;
extern uint64_t s_intervals_since_plan;

/* The weight of the newest blended present. */
extern float s_interp_last_alpha;
/* Called at every buffer swap before the swap, with the window size (tests
 * read each blended picture here). */
extern void (*s_before_swap_hook)(int win_w, int win_h);

/* The blending reset: nothing captured, geometry and origin forgotten,
 * schedule and flip tracker reset, phase [0, 1]. */
void interp_reset(void);
/* 1 when blending is on and not suspended. */
inline bool interp_active(void) { return s_interp_enabled && !s_interp_suspended; }
int interp_capture(GLuint src_fbo, int x, int y, int w, int h, int smooth, int fit_43, int source_path,
                   int origin_x, int origin_y, int dirty);
void interp_present_source_interval(void);
void interp_present_pair(GLuint prev, GLuint curr, int blend_mode, float alpha);
/* The hold image (kind 2): the native source area at the capture size. */
void hold_copy_source(GLuint src_fbo, int x, int y, int w, int h, int smooth, int fit_43);

}  // namespace glr

#endif
