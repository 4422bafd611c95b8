/* The OpenGL renderer's native-wide surfaces (gl_wide.cpp): the backend's
 * wide slots, the draw-target hooks the batch flushes call, the backdrop
 * stretch and gate, the centre copy of the fast path, the aspect fit and
 * the backdrop statistics read by the debug server. Render thread only. */
#ifndef RENDERERS_GL_WIDE_H
#define RENDERERS_GL_WIDE_H

#include <stdint.h>

#include "renderers/gl_renderer.h"

extern "C" {
/* The backend's native-wide slots. */
void glb_wide_configure(int wide_w, int off);
void glb_wide_set_view(int enabled, int shift, int pad_left, int pad_right);
void glb_wide_set_target(int base);
void glb_wide_disable_target(void);
int glb_wide_clear(int base, int y, int h, uint16_t colour);
/* flags bit 0 the left margin, bit 1 the right one */
int glb_wide_clear_margins(int base, int y, int h, uint16_t colour, int flags);
int glb_render_wide_display(uint32_t *argb_out, int stride_bytes, int base, int y, int h);
int glb_wide_dump_full(uint32_t *argb_out, int capacity, int *out_w, int *out_h, int base);

/* The display aspect num:den narrowed so that a surface of wide_w columns
 * fits the texture limit at the output scale: 1 when it changed. */
int gl_renderer_fit_wide_aspect(int wide_w, int *num, int *den);
/* The fast path: batches inside the 4:3 centre stay out of the surface,
 * whose centre is copied from VRAM before use. */
void gl_renderer_set_wide_fast(int on);
int gl_renderer_get_wide_fast(void);
/* At the start of every VRAM and native-wide present, skipped ones too:
 * the backdrop statistics handed to the debug server. */
void gl_perf_present_enter(void);
extern int g_bdg_applied, g_bdg_prims, g_bdg_cur, g_bdg_base, g_bdg_w, g_bdg_off;
}

namespace glr {

/* The refusal line for the texture limit was printed (once per width). */
extern int s_wide_refused_logged;
/* Batches drawn with a stretch other than 1 since the last present. */
extern int s_bdg_applied;

/* The surface of a framebuffer base, made in a free slot when needed; 0
 * when the width is 0, the limit refuses it or all four slots are used. */
GLuint wide_fbo_for(int base);
/* The surface of a base without making one (0 none). */
GLuint wide_fbo_existing(int base);
/* Every slot's objects deleted, bases -1, no current target. */
void wide_free_all(void);
/* Around a batch's second draw into the current surface: the surface
 * bound with the draw area's rows and the view's columns, the program's
 * x offset and half-extent (its locations given), and back. */
void wide_target_begin(float x_offset, int loc_xoff, int loc_xhalf);
void wide_target_end(int loc_xoff, int loc_xhalf);
/* The backdrop stretch of a gate (0 none, 1 uniform, 2 edges): scale
 * (negative for the edge form) and centre in VRAM x. */
void wide_bd_scale(int gate, float *scale, float *centre);
/* The stretch of s_bd_gate into the bound program's uniforms. */
void wide_set_bd_scale(int loc_scale, int loc_centre);
/* 1 when the fast path keeps a batch (x the first float of each vertex)
 * out of the surface: all of it lies in the framebuffer's own columns. */
int wide_batch_in_centre(const float *vertices, int count, int floats_per_vertex);
/* 1 when a flat rectangle at x of width w covers the current target's
 * whole framebuffer width (a backdrop). */
int wide_rect_is_backdrop(int x, int w);
/* Rows y .. y + h of the current surface filled across its whole width
 * with the vertex's colour and mask alpha, blended by semi (-1 opaque)
 * under the mask stencil. */
void wide_backdrop_band(int y, int h, const GlGeoVertex &colour, int semi);
/* The framebuffer's own columns copied into the surface's centre. */
void wide_blit_center(GLuint fbo, int base);

}  // namespace glr

#endif
