// The OpenGL renderer's native-wide surfaces: one colour surface per guest
// framebuffer base (at most four, never evicted), as tall as VRAM and wider
// than the framebuffer by a margin on each side; the backend's wide slots,
// the draw-target hooks of the batch flushes, the backdrop stretch, the
// centre copy of the fast path, the aspect fit and the backdrop statistics
// of every present.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "gpu/gpu_widescreen.h"
#include "gpu/gpu_ws.h"
#include "gpu/gpu_ws_state.h"
#include "renderers/gl_hires.h"
#include "renderers/gl_pass.h"
#include "renderers/gl_renderer.h"
#include "renderers/gl_wide.h"

extern "C" {
// Keeps a widened copy of a guest framebuffer, drawn beside the normal VRAM target.
// glb_wide_set_target picks the surface through wide_fbo_for, which creates it on first use.
// wide_target_begin and wide_target_end bracket a draw into it, changing the horizontal uniforms
// and then restoring them. On the fast path wide_blit_center fills the middle columns from scaled
// VRAM before readback, so draws that lie wholly there can be left out. Queued work has to be
// flushed before the target changes or pixels are read.
int g_bdg_applied = 0, g_bdg_prims = 0, g_bdg_cur = 0, g_bdg_base = 0, g_bdg_w = 0, g_bdg_off = 0;
}

namespace glr {

// Limits the refusal message to one for each width; glb_wide_configure clears it when the width
// changes.
int s_wide_refused_logged = 0;
// wide_bd_scale counts here, and gl_perf_present_enter publishes the count and resets it.
int s_bdg_applied = 0;

namespace {

// The framebuffer's own width without the margins: 426 - 2 * 53 = 320. It can be zero or negative
// when the margins use up the width, so wide_bd_scale tests it before dividing.
int inner_width() { return g_wide_w - 2 * g_wide_off; }

// Copes with a half-built slot, since each name is tested on its own; wide_fbo_for relies on that
// when an allocation fails.
void delete_slot(int i) {
    if (s_wide_fbo[i]) p_glDeleteFramebuffers(1, &s_wide_fbo[i]);
    if (s_wide_tex[i]) p_glDeleteTextures(1, &s_wide_tex[i]);
    if (s_wide_rb[i]) p_glDeleteRenderbuffers(1, &s_wide_rb[i]);
    s_wide_fbo[i] = s_wide_tex[i] = s_wide_rb[i] = 0;
    s_wide_base[i] = -1;
}

// Rows y .. y + h at scale n, inside the surface.
bool scaled_rows(int y, int h, int *y0, int *y1) {
    // The end row is exclusive. At scale 2, y = -8 and h = 16 give rows 0 to 16. A false result
    // means nothing is left to clear.
    const int n = s_out_scale;
    *y0 = std::max(y * n, 0);
    *y1 = std::min((y + h) * n, kVramH * n);
    return *y0 < *y1;
}

// Colour and stencil of a 15-bit colour (bit 15 the mask bit) into the
// scissored rectangles of a surface.
void clear_rects(GLuint fbo, uint16_t c, const int (*rects)[4], int count) {
    // The rectangles are x, y, width and height in already scaled pixels.
    const int n = s_out_scale;
    p_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    p_glViewport(0, 0, g_wide_w * n, kVramH * n);
    p_glClearColor(float(c & 31) / 31.0f, float((c >> 5) & 31) / 31.0f, float((c >> 10) & 31) / 31.0f,
                   (c & 0x8000) ? 1.0f : 0.0f);
    // The mask bit is held twice, in alpha and in the stencil, and both must agree for later draws
    // that test the stencil.
    p_glClearStencil((c & 0x8000) ? 1 : 0);
    // glClear obeys the stencil write mask, so a narrower mask left by an earlier pass would keep
    // old bits.
    p_glStencilMask(0xFF);
    p_glEnable(GL_SCISSOR_TEST);
    for (int i = 0; i < count; ++i) {
        // glClear ignores the viewport, so the scissor alone limits it.
        p_glScissor(rects[i][0], rects[i][1], rects[i][2], rects[i][3]);
        p_glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    p_glDisable(GL_SCISSOR_TEST);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Columns [c0, c1) of a source framebuffer whose column 0 is VRAM x src_x0
// at src_scale, into the surface at VRAM x offset dst_off.
void blit_span(GLuint src, int src_x0, int src_scale, GLuint dst, int c0, int c1, int dst_x) {
    // With c0 = 300, c1 = 400, src_x0 = 256 and src_scale = 2, the source columns are 88 to 288;
    // dst_x = 53 at output scale 2 puts them at 106 to 306. The scissor also clips blits, so the
    // caller must turn it off, and the caller unbinds both framebuffers afterwards.
    const int n = s_out_scale;
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, src);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dst);
    p_glBlitFramebuffer((c0 - src_x0) * src_scale, 0, (c1 - src_x0) * src_scale, kVramH * src_scale, dst_x * n, 0,
                        (dst_x + c1 - c0) * n, kVramH * n, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

}  // namespace

void wide_free_all(void) {
    for (int i = 0; i < 4; ++i) delete_slot(i);
    // The target's name has just been deleted, so drawing into it has to stop until a new target
    // is set.
    g_wide_cur = 0;
}

// Finds the surface of a base or creates it. A result of 0 covers every refusal: width off, too
// large for the GPU, no free slot or a failed allocation.
GLuint wide_fbo_for(int base) {
    if (g_wide_w <= 0) return 0;
    for (int i = 0; i < 4; ++i)
        if (s_wide_fbo[i] && s_wide_base[i] == base) return s_wide_fbo[i];
    const int n = s_out_scale;
    const int pw = g_wide_w * n, ph = kVramH * n;
    const int limit = s_gl_max_dim;
    if (limit > 0 && (limit < pw || limit < ph)) {
        if (!s_wide_refused_logged) {
            std::printf("tolvane: GL native-wide surface %dx%d at %dx exceeds the GPU limit %d; presenting 4:3\n", pw,
                        ph, n, limit);
            std::fflush(stdout);
            s_wide_refused_logged = 1;
        }
        return 0;
    }
    int slot = -1;
    for (int i = 0; i < 4 && slot < 0; ++i)
        if (!s_wide_fbo[i] && !s_wide_tex[i]) slot = i;
    if (slot < 0) return 0;  // never evicted: a fifth base presents 4:3
    // Clears older errors, so that the check below reports only this allocation.
    drain_errors();
    s_wide_tex[slot] = new_texture();
    p_glBindTexture(GL_TEXTURE_2D, s_wide_tex[slot]);
    p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pw, ph, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    p_glGenRenderbuffers(1, &s_wide_rb[slot]);
    p_glBindRenderbuffer(GL_RENDERBUFFER, s_wide_rb[slot]);
    p_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, pw, ph);
    p_glBindRenderbuffer(GL_RENDERBUFFER, 0);
    const bool raised = p_glGetError() != GL_NO_ERROR;
    // If the storage failed, make_fbo is not called and the framebuffer name stays 0, which
    // delete_slot accepts.
    if (raised || !make_fbo(&s_wide_fbo[slot], s_wide_tex[slot], s_wide_rb[slot])) {
        delete_slot(slot);
        p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return 0;
    }
    p_glBindFramebuffer(GL_FRAMEBUFFER, s_wide_fbo[slot]);
    // New storage has undefined contents. A leftover scissor or stencil mask would leave part of
    // it uncleared.
    p_glDisable(GL_SCISSOR_TEST);
    p_glStencilMask(0xFF);
    p_glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    p_glClearStencil(0);
    p_glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Recorded last, once the surface is complete and cleared.
    s_wide_base[slot] = base;
    return s_wide_fbo[slot];
}

// The matching program must already be in use, because the uniforms go to the current one.
// loc_xoff also tells which program that is, and so which shift uniform to set.
void wide_target_begin(float x_offset, int loc_xoff, int loc_xhalf) {
    const int n = s_out_scale;
    if (s_ws_ablate != 3) p_glBindFramebuffer(GL_FRAMEBUFFER, g_wide_cur);
    if (s_hiw) p_glUniform1f(loc_xoff == s_geo_uXoff ? s_geo_uShift : s_tex_uShift, s_shift_hi);
    p_glViewport(0, 0, g_wide_w * n, kVramH * n);
    // The drawing area's rows, the view's columns.
    int r0 = std::clamp(s_area_y1, 0, kVramH), r1 = std::clamp(s_area_y2 + 1, 0, kVramH);
    if (s_pass_active) {  // a render pass draws only its own rows
        r0 = std::max(r0, s_pass_y);
        r1 = std::min(r1, s_pass_y + s_pass_h);
    }
    const int c0 = view_pad_left, c1 = g_wide_w - view_pad_right;
    p_glEnable(GL_SCISSOR_TEST);
    // A negative size is a GL error that would leave the old scissor in force, so empty ranges
    // become 0.
    p_glScissor(c0 * n, r0 * n, std::max(0, c1 - c0) * n, std::max(0, r1 - r0) * n);
    p_glUniform1f(loc_xoff, x_offset);
    // Half the surface's width, 213 for 426, replaces the 512 that is half of VRAM's 1024 columns.
    p_glUniform1f(loc_xhalf, float(g_wide_w) / 2.0f);
}

// Takes the same locations as wide_target_begin, with the same program still in use, and hands the
// target back through hr_begin.
void wide_target_end(int loc_xoff, int loc_xhalf) {
    if (s_hiw) p_glUniform1f(loc_xoff == s_geo_uXoff ? s_geo_uShift : s_tex_uShift, s_shift_hr);
    p_glUniform1f(loc_xoff, 0.0f);
    p_glUniform1f(loc_xhalf, 512.0f);
    if (s_ws_ablate != 3) hr_begin(1);
}

// Gives the horizontal stretch and the VRAM column it is centred on; 1 and 0 mean no stretch.
void wide_bd_scale(int gate, float *scale, float *centre) {
    *scale = 1.0f;
    *centre = 0.0f;
    const int inner = inner_width();
    if (gate == 0 || !g_ws_bd_stretch_on || g_wide_w <= 0 || inner <= 0) return;
    // A percentage above 0 wins. Otherwise the factor spreads the inner width over the whole
    // surface: 426 / 320 = 1.33125.
    const float factor =
        g_ws_bd_stretch_pct > 0 ? float(g_ws_bd_stretch_pct) / 100.0f : float(g_wide_w) / float(inner);
    if (gate == 2)
        *scale = -(g_ws_tex_edge_pct > 0 ? float(g_ws_tex_edge_pct) / 100.0f : factor);
    else
        *scale = factor;
    *centre = float(g_wide_cur_base) + float(inner) / 2.0f;
    if (*scale != 1.0f) ++s_bdg_applied;
}

void wide_set_bd_scale(int loc_scale, int loc_centre) {
    // The neutral values are uploaded too, so a stretch from an earlier draw does not carry over.
    float scale = 1.0f, centre = 0.0f;
    wide_bd_scale(s_bd_gate, &scale, &centre);
    p_glUniform1f(loc_scale, scale);
    p_glUniform1f(loc_centre, centre);
}

// Returns 1 when the batch lies wholly in the columns that wide_blit_center overwrites. Only x is
// tested, taken as the first float of each vertex.
int wide_batch_in_centre(const float *vertices, int count, int floats_per_vertex) {
    if (!s_wide_fast || view_enabled || count <= 0) return 0;
    float lo = vertices[0], hi = vertices[0];
    for (int i = 1; i < count; ++i) {
        const float x = vertices[size_t(i) * size_t(floats_per_vertex)];
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    const int base = g_wide_cur_base, inner = inner_width();
    // Rounding outwards keeps partial pixels on the cautious side: with base 0 and inner width
    // 320, a left edge of -0.5 becomes -1 and the batch is not central.
    return std::floor(lo) >= float(base) && std::ceil(hi) <= float(base + inner) ? 1 : 0;
}

// The tests run in order of priority: flat backdrops, then phase mode, then the primitive's
// extent. n must be at least 1, since xs[0] is read without a check.
int bd_prim_gate(const int *xs, int n, int textured) {
    if (g_wide_w <= 0 || !g_ws_bd_stretch_on) return 0;
    if (!textured && gpu_ws_nw_flat_backdrop_enabled()) return 1;
    if (g_ws_bd_phase_mode) return psx_ws_prim_in_backdrop();
    const int inner = inner_width();
    if (inner <= 0 || psx_ws_prim_is_tagged()) return 0;
    int lo = xs[0], hi = xs[0];
    for (int i = 1; i < n; ++i) lo = std::min(lo, xs[i]), hi = std::max(hi, xs[i]);
    const int t = g_ws_bd_phase_thresh, base = g_wide_cur_base;
    // The threshold widens the framebuffer on both sides: base 0, inner width 320 and a threshold
    // of 8 accept x from -8 to 328.
    return lo >= base - t && hi <= base + inner + t ? 1 : 0;
}

void wide_blit_center(GLuint fbo, int base) {
    const int inner = inner_width();
    if (!s_wide_fast || view_enabled || g_wide_w <= 0 || inner <= 0 || !fbo) return;
    // Blits are clipped by the scissor, so one left on would cut the copy.
    p_glDisable(GL_SCISSOR_TEST);
    const int x0 = base, x1 = base + inner;
    // The framebuffer may reach past VRAM's edge; only columns that exist are copied.
    const int c0 = std::max(x0, 0), c1 = std::min(x1, kVramW);
    if (c0 < c1) {
        if (!s_hiw) {
            blit_span(s_hr_fbo, 0, s_hr_scale, fbo, c0, c1, g_wide_off + c0 - base);
        } else if (const GlHiresTile *t = hiw_ensure(c0, c1)) {
            // The tile may cover less than the requested columns, so the span is cut to what it
            // holds.
            const int a = std::max(c0, t->x0), b = std::min(c1, t->x1);
            if (a < b) blit_span(t->fbo, t->x0, s_out_scale, fbo, a, b, g_wide_off + a - base);
        } else {
            // With no single tile to use, the VRAM surface goes down first and the tiles that
            // overlap it are copied on top. The reverse order would overwrite the tiles' pixels.
            blit_span(s_hr_fbo, 0, s_hr_scale, fbo, c0, c1, g_wide_off + c0 - base);
            for (int i = 0; i < s_hiw_n; ++i) {
                const GlHiresTile &o = s_hiw_t[i];
                const int a = std::max(c0, o.x0), b = std::min(c1, o.x1);
                if (a < b) blit_span(o.fbo, o.x0, s_out_scale, fbo, a, b, g_wide_off + a - base);
            }
        }
    }
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

int wide_rect_is_backdrop(int x, int w) {
    const int inner = inner_width();
    // The rectangle must span the framebuffer from edge to edge: with base and inner width both
    // 320, x = 320 passes with w = 320 but not with w = 319.
    return g_wide_cur && inner >= 1 && g_wide_cur_base >= x && x + w - g_wide_cur_base >= inner ? 1 : 0;
}

// Fills rows y to y + h over the full surface, margins included. A negative semi draws opaque;
// other values go to apply_psx_blend.
void wide_backdrop_band(int y, int h, const GlGeoVertex &colour, int semi) {
    if (s_ws_ablate == 1 || !g_wide_cur) return;
    // Queued window draws come before this band in guest order, so they are drawn first.
    hiw_flush_queue();
    const int n = s_out_scale;
    p_glBindFramebuffer(GL_FRAMEBUFFER, g_wide_cur);
    p_glViewport(0, 0, g_wide_w * n, kVramH * n);
    p_glDisable(GL_SCISSOR_TEST);
    if (semi < 0)
        p_glDisable(GL_BLEND);
    else
        apply_psx_blend(semi);
    stencil_for(s_mask_set, s_mask_check);
    p_glUseProgram(s_geo_prog);
    // The corners are already surface columns, so no offset applies.
    p_glUniform1f(s_geo_uXoff, 0.0f);
    p_glUniform1f(s_geo_uXhalf, float(g_wide_w) / 2.0f);
    if (s_hiw) p_glUniform1f(s_geo_uShift, s_shift_hi);
    const float x1 = float(g_wide_w), y0 = float(y), y1 = float(y + h);
    GlGeoVertex quad[6] = {colour, colour, colour, colour, colour, colour};
    const float corners[6][2] = {{0, y0}, {x1, y0}, {0, y1}, {x1, y0}, {0, y1}, {x1, y1}};
    for (int i = 0; i < 6; ++i) quad[i].x = corners[i][0], quad[i].y = corners[i][1];
    p_glBindVertexArray(s_geo_vao);
    p_glBindBuffer(GL_ARRAY_BUFFER, s_geo_vbo);
    p_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof quad), quad, GL_STREAM_DRAW);
    p_glDrawArrays(GL_TRIANGLES, 0, 6);
    // Uniform values stay with the program, so the VRAM values go back for the next flat batch.
    p_glUniform1f(s_geo_uXoff, 0.0f);
    p_glUniform1f(s_geo_uXhalf, 512.0f);
    p_glUniform1f(s_geo_uShift, s_shift_hr);
    p_glDisable(GL_BLEND);
    p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    p_glDisable(GL_STENCIL_TEST);
    p_glBindVertexArray(0);
    p_glUseProgram(0);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Only looks up: a readback of an unknown base returns 0 instead of creating a black surface and
// using up a slot.
GLuint wide_fbo_existing(int base) {
    if (g_wide_w <= 0) return 0;
    for (int i = 0; i < 4; ++i)
        if (s_wide_fbo[i] && s_wide_base[i] == base) return s_wide_fbo[i];
    return 0;
}

}  // namespace glr

using namespace glr;

namespace {

void replay_window_queue() {
    if (s_hq_n > 0) hiw_flush_queue();
}

// Pixels of rows [y0, y0 + count) of a surface as 0xFFRRGGBB words.
int read_rows(GLuint fbo, uint32_t *out, int stride_bytes, int y0, int count) {
    const int w = g_wide_w * s_out_scale;
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    p_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Reading row by row lets the caller's stride exceed the row's size. It must be at least w * 4
    // bytes, and a multiple of 4 for the word access.
    for (int r = 0; r < count; ++r) {
        uint8_t *at = reinterpret_cast<uint8_t *>(out) + size_t(r) * size_t(stride_bytes);
        uint32_t *row = reinterpret_cast<uint32_t *>(at);
        p_glReadPixels(0, y0 + r, w, 1, GL_BGRA, GL_UNSIGNED_BYTE, row);
        // Alpha holds the mask bit, not opacity, so it is forced to opaque.
        for (int x = 0; x < w; ++x) row[x] |= 0xFF000000u;
    }
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return w * count;
}

}  // namespace

extern "C" {

void glb_wide_configure(int wide_w, int off) {
    if (!s_raster_ok) return;
    // Queued draws may still belong to the current surfaces, so they go out before anything is
    // freed or resized.
    if (s_fb_n > 0 && s_fb_mode == GL_LINES) flush_flat_batch();
    flush_tex_batch();
    hiw_flush_queue();
    if (wide_w < 1) {
        wide_free_all();
        g_wide_w = g_wide_off = 0;
        return;
    }
    // The surfaces are sized by width alone; a change of margin keeps them.
    if (wide_w != g_wide_w) {
        wide_free_all();
        s_wide_refused_logged = 0;
    }
    g_wide_w = wide_w;
    g_wide_off = off;
}

void glb_wide_set_target(int base) {
    if (!s_raster_ok) {
        g_wide_cur = 0;
        return;
    }
    // Batches queued so far belong to the old target and must be drawn before g_wide_cur changes.
    flush_batches();
    g_wide_cur = wide_fbo_for(base);
    g_wide_cur_base = base;
}

void glb_wide_disable_target(void) {
    if (!s_raster_ok) return;
    flush_batches();
    g_wide_cur = 0;
}

void glb_wide_set_view(int enabled, int shift, int pad_left, int pad_right) {
    // Switching off zeroes the other values, so two disabled calls compare equal whatever they
    // passed.
    if (!enabled) shift = pad_left = pad_right = 0;
    enabled = enabled ? 1 : 0;
    if (enabled == view_enabled && shift == view_shift && pad_left == view_pad_left && pad_right == view_pad_right)
        return;
    // The pads feed the scissor when a batch is drawn, so pending batches must be drawn with the
    // old ones.
    if (s_raster_ok) flush_batches();
    view_enabled = enabled;
    view_shift = shift;
    view_pad_left = pad_left;
    view_pad_right = pad_right;
}

int glb_wide_clear(int base, int y, int h, uint16_t colour) {
    if (!s_raster_ok || s_ws_ablate == 1) return 0;
    flush_tex_batch();
    replay_window_queue();
    const GLuint fbo = wide_fbo_for(base);
    if (!fbo) return 0;
    int y0 = 0, y1 = 0;
    if (!scaled_rows(y, h, &y0, &y1)) return 0;
    // The full width is cleared, margins and centre alike.
    const int rect[1][4] = {{0, y0, g_wide_w * s_out_scale, y1 - y0}};
    clear_rects(fbo, colour, rect, 1);
    return 1;
}

// Bit 0 of flags selects the left margin and bit 1 the right; with neither set the call still
// returns 1.
int glb_wide_clear_margins(int base, int y, int h, uint16_t colour, int flags) {
    if (!s_raster_ok || s_ws_ablate == 1 || g_wide_off <= 0) return 0;
    flush_batches();
    replay_window_queue();
    const GLuint fbo = wide_fbo_for(base);
    if (!fbo) return 0;
    int y0 = 0, y1 = 0;
    if (!scaled_rows(y, h, &y0, &y1)) return 0;
    const int n = s_out_scale, m = g_wide_off * n, w = g_wide_w * n;
    // Margins that meet or overlap leave no centre to keep. With width 426, margin 53 and scale 2,
    // the strips are columns 0 to 106 and 746 to 852.
    if (2 * m >= w) return 0;
    int rects[2][4];
    int count = 0;
    if (flags & 1) {
        rects[count][0] = 0, rects[count][1] = y0, rects[count][2] = m, rects[count][3] = y1 - y0;
        ++count;
    }
    if (flags & 2) {
        rects[count][0] = w - m, rects[count][1] = y0, rects[count][2] = m, rects[count][3] = y1 - y0;
        ++count;
    }
    if (count) clear_rects(fbo, colour, rects, count);
    return 1;
}

int glb_render_wide_display(uint32_t *argb_out, int stride_bytes, int base, int y, int h) {
    if (!s_raster_ok || !s_ctx || g_wide_w <= 0 || !argb_out) return 0;
    const GLuint fbo = wide_fbo_existing(base);
    if (!fbo) return 0;
    // Draws, uploads and window tiles have to land before the centre is copied, or the copy would
    // show older pixels.
    flush_batches();
    flush_uploads_if_queued();
    replay_window_queue();
    wide_blit_center(fbo, base);
    p_glFinish();
    const int n = s_out_scale;
    const int y0 = std::max(y * n, 0);
    // Cuts the band at the surface's last row; the return value is the number of pixels written.
    const int count = std::min(h * n, kVramH * n - y0);
    if (count <= 0) return 0;
    return read_rows(fbo, argb_out, stride_bytes, y0, count);
}

int glb_wide_dump_full(uint32_t *argb_out, int capacity, int *out_w, int *out_h, int base) {
    if (!s_raster_ok || !s_ctx || g_wide_w <= 0 || !argb_out) return 0;
    const GLuint fbo = wide_fbo_existing(base);
    if (!fbo) return 0;
    flush_tex_batch();
    flush_uploads_if_queued();
    replay_window_queue();
    wide_blit_center(fbo, base);
    p_glFinish();
    const int w = g_wide_w * s_out_scale;
    int h = kVramH * s_out_scale;
    // capacity counts pixels, and only whole rows are kept: 100000 at a width of 852 gives 117
    // rows. Zero or less means no limit, so the buffer must then hold the full surface. The 64-bit
    // product avoids overflow.
    if (capacity > 0 && int64_t(capacity) < int64_t(w) * h) h = capacity / w;
    if (h <= 0) return 0;
    const int pixels = read_rows(fbo, argb_out, w * 4, 0, h);
    if (out_w) *out_w = w;
    if (out_h) *out_h = h;
    return pixels;
}

int gl_renderer_fit_wide_aspect(int wide_w, int *num, int *den) {
    if (!s_raster_ok || s_gl_max_dim <= 0 || wide_w <= 0 || !num || !den) return 0;
    const int n = std::max(s_out_scale, 1);
    const int limit = s_gl_max_dim;
    // The widest surface that fits the GPU at this scale, or 1 when VRAM's height alone is too
    // much.
    const int widest = kVramH * n > limit ? 1 : limit / n;
    int need = wide_w;
    const int64_t a = *num, b = *den;
    // The extra width is split into two equal, rounded margins. For 16:9 at 320 that is (12 * 320
    // + 36) / 72 = 53 a side, so 426 columns.
    if (a > 0 && b > 0 && 3 * a > 4 * b) need = wide_w + 2 * int(((3 * a - 4 * b) * wide_w + 4 * b) / (8 * b));
    if (widest >= need) return 0;
    // One column is held back for that rounding. With limit 4096, scale 6 and width 640, widest is
    // 682 and the ratio becomes 227:160, which needs exactly 682 columns.
    const int m = widest - 1;
    if (wide_w >= m) {
        *num = 4;
        *den = 3;
    } else {
        const int64_t p = 4ll * m, q = 3ll * wide_w, g = std::gcd(p, q);
        *num = int(p / g);
        *den = int(q / g);
    }
    return 1;
}

void gl_renderer_set_wide_fast(int on) { s_wide_fast = on ? 1 : 0; }
int gl_renderer_get_wide_fast(void) { return s_wide_fast; }

// Copies the counts since the last call into the g_bdg_ globals and then resets them, so it has to
// run once a present for the numbers to describe one frame.
void gl_perf_present_enter(void) {
    g_bdg_applied = s_bdg_applied;
    g_bdg_prims = int(s_bdg_prims);
    s_bdg_applied = 0;
    s_bdg_prims = 0;
    g_bdg_cur = g_wide_cur ? 1 : 0;
    g_bdg_base = g_wide_cur_base;
    g_bdg_w = g_wide_w;
    g_bdg_off = g_wide_off;
    psx_ws_dbg_gate_frame_snapshot();
}

}  // extern "C"
