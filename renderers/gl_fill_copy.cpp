// The OpenGL renderer's rectangle slots: the GP0(02h) fill and the
// VRAM-to-VRAM copy on the GPU copy of VRAM.
//
// Both wrap as the console does: past column 1023 and row 511 a rectangle
// continues at column 0 and row 0. A fill clears colour and mask bit (alpha
// 0, stencil 0). A copy takes its whole source into the copy scratch first
// (one blit per wrapped piece, so the pieces together copy the source as it
// was), then draws each destination piece with the blit program fetching
// exactly the corresponding scratch texel, in two stencil passes that keep
// the mask bit in stencil bit 0.
//
// Each slot begins like the drawing slots: with dual raster on or the
// pipeline down the software rasteriser writes the CPU copy first; with the
// pipeline down that is all.
#include <algorithm>

#include "gpu/gpu_sw_renderer.h"
#include "renderers/gl_hires.h"
#include "renderers/gl_pass.h"
#include "renderers/gl_renderer.h"

namespace glr {

namespace {

// The offsets along one axis of a copy of n at which its source (from s)
// or its destination (from d) wraps at `size`: 0, the cuts, n.
int wrap_cuts(int s, int d, int n, int size, int out[4]) {
    int k = 0;
    out[k++] = 0;
    const int a = size - s, b = size - d;
    const int lo = std::min(a, b), hi = std::max(a, b);
    if (lo > 0 && lo < n) out[k++] = lo;
    if (hi > 0 && hi < n && hi != lo) out[k++] = hi;
    out[k++] = n;
    return k;
}

// One piece of a copy: its offset in the copy (and in the scratch), its
// size, and where it lies in the source and the destination.
struct CopyPiece {
    int i, j, w, h;
    int sx, sy, dx, dy;
};

void grow_boxes(int x, int y, int w, int h) {
    box_grow(&s_pack_dirty, x, y, x + w - 1, y + h - 1);
    if (!s_cpu_auth_dual) box_grow(&s_cpu_dirty, x, y, x + w - 1, y + h - 1);
}

}  // namespace

void fill_segment(int x, int y, int w, int h, float r, float g, float b) {
    if (w < 1 || h < 1) return;
    const int s = s_hr_scale;
    p_glScissor(x * s, y * s, w * s, h * s);
    p_glClearColor(r, g, b, 0.0f);
    p_glStencilMask(0xFF);
    p_glClearStencil(0);
    p_glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    grow_boxes(x, y, w, h);
}

}  // namespace glr

using namespace glr;

extern "C" {

void glb_fill_rect(int x, int y, int w, int h, uint16_t colour) {
    if (s_pass_active && !pass_guard_write("fill", x & (kVramW - 1), y & (kVramH - 1), w, h)) return;
    if (s_cpu_auth_dual || !s_raster_ok) sw_fill_rect(x, y, w, h, colour);
    if (!s_raster_ok || w < 1 || h < 1) return;
    flush_flat_batch();
    flush_tex_batch();
    flush_uploads_if_queued();
    x &= kVramW - 1;
    y &= kVramH - 1;
    w = std::min(w, kVramW);
    h = std::min(h, kVramH);
    const float r = float(colour & 31) / 31.0f, g = float((colour >> 5) & 31) / 31.0f,
                b = float((colour >> 10) & 31) / 31.0f;
    hr_begin(0);
    p_glEnable(GL_SCISSOR_TEST);
    // The main part, the column-wrapped part, the row-wrapped part and the
    // corner.
    const int w0 = std::min(w, kVramW - x), h0 = std::min(h, kVramH - y);
    fill_segment(x, y, w0, h0, r, g, b);
    fill_segment(0, y, w - w0, h0, r, g, b);
    fill_segment(x, 0, w0, h - h0, r, g, b);
    fill_segment(0, 0, w - w0, h - h0, r, g, b);
    p_glStencilMask(1);
    // The window's tiles take the same clears.
    if (s_hiw_n > 0) {
        hiw_clear_rect(x, y, w0, h0, r, g, b);
        hiw_clear_rect(0, y, w - w0, h0, r, g, b);
        hiw_clear_rect(x, 0, w0, h - h0, r, g, b);
        hiw_clear_rect(0, 0, w - w0, h - h0, r, g, b);
        p_glStencilMask(1);
    }
    p_glDisable(GL_SCISSOR_TEST);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!s_cpu_auth_dual) s_gpu_dirty = 1;
    coh_record(kCohFill, x, y, x + w - 1, y + h - 1);
}

void glb_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h) {
    if (s_pass_active && !pass_guard_write("copy", dst_x & (kVramW - 1), dst_y & (kVramH - 1), w, h)) return;
    if (s_cpu_auth_dual || !s_raster_ok) sw_copy_rect(src_x, src_y, dst_x, dst_y, w, h);
    if (!s_raster_ok || w < 1 || h < 1) return;
    flush_flat_batch();
    flush_tex_batch();
    flush_uploads_if_queued();
    src_x &= kVramW - 1;
    src_y &= kVramH - 1;
    dst_x &= kVramW - 1;
    dst_y &= kVramH - 1;
    w = std::min(w, kVramW);
    h = std::min(h, kVramH);
    // The pieces between the source's and the destination's wrap points.
    int cx[4], cy[4];
    const int nx = wrap_cuts(src_x, dst_x, w, kVramW, cx), ny = wrap_cuts(src_y, dst_y, h, kVramH, cy);
    CopyPiece pieces[9];
    int n = 0;
    for (int b = 0; b + 1 < ny; ++b)
        for (int a = 0; a + 1 < nx; ++a)
            pieces[n++] = CopyPiece{cx[a],
                                    cy[b],
                                    cx[a + 1] - cx[a],
                                    cy[b + 1] - cy[b],
                                    (src_x + cx[a]) & (kVramW - 1),
                                    (src_y + cy[b]) & (kVramH - 1),
                                    (dst_x + cx[a]) & (kVramW - 1),
                                    (dst_y + cy[b]) & (kVramH - 1)};
    const int s = s_hr_scale;
    if (stage_tex_grow(s_scratch_tex, &s_scratch_w, &s_scratch_h, w * s, h * s, "copy/stencil scratch",
                       &s_scratch_refused_logged)) {
        // Every piece of the source into the scratch, at its place in the copy.
        p_glDisable(GL_SCISSOR_TEST);
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
        p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_scratch_fbo);
        for (int k = 0; k < n; ++k) {
            const CopyPiece &p = pieces[k];
            p_glBlitFramebuffer(p.sx * s, p.sy * s, (p.sx + p.w) * s, (p.sy + p.h) * s, p.i * s, p.j * s,
                                (p.i + p.w) * s, (p.j + p.h) * s, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Each destination pixel takes exactly its scratch texel: first the
        // texels with bit 15 clear, then those with it set.
        hr_begin(0);
        p_glEnable(GL_SCISSOR_TEST);
        p_glDisable(GL_BLEND);
        p_glUseProgram(s_blit_prog);
        p_glActiveTexture(GL_TEXTURE0);
        p_glBindTexture(GL_TEXTURE_2D, s_scratch_tex);
        p_glUniform1i(s_uBlitSrc, 0);
        p_glUniform1i(s_uBlitMaskSet, s_mask_set);
        p_glUniform1i(s_uBlitDiv, 1);
        p_glBindVertexArray(s_blit_vao);
        p_glBindBuffer(GL_ARRAY_BUFFER, s_blit_vbo);
        for (int k = 0; k < n; ++k) {
            const CopyPiece &p = pieces[k];
            const GlDirtyBox dst{p.dx, p.dy, p.dx + p.w - 1, p.dy + p.h - 1, 1};
            p_glScissor(p.dx * s, p.dy * s, p.w * s, p.h * s);
            p_glUniform2i(s_uBlitOff, (p.i - p.dx) * s, (p.j - p.dy) * s);
            stencil_for(s_mask_set, s_mask_check);
            p_glUniform1i(s_uBlitPass, 1);
            blit_quad(dst);
            stencil_mark(s_mask_check);
            p_glUniform1i(s_uBlitPass, 2);
            blit_quad(dst);
        }
        p_glDisable(GL_BLEND);
        p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
        p_glDisable(GL_STENCIL_TEST);
        p_glDisable(GL_SCISSOR_TEST);
        p_glBindVertexArray(0);
        p_glBindTexture(GL_TEXTURE_2D, 0);
        p_glUseProgram(0);
        p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // The window's tiles take the same copy, piece by piece.
        for (int k = 0; k < n; ++k) {
            const CopyPiece &p = pieces[k];
            hiw_copy_rect(p.sx, p.sy, p.dx, p.dy, p.w, p.h);
        }
    }
    for (int k = 0; k < n; ++k) grow_boxes(pieces[k].dx, pieces[k].dy, pieces[k].w, pieces[k].h);
    if (!s_cpu_auth_dual) s_gpu_dirty = 1;
    coh_record(kCohCopySource, src_x, src_y, src_x + w - 1, src_y + h - 1);
    coh_record(kCohCopyDest, dst_x, dst_y, dst_x + w - 1, dst_y + h - 1);
}

}  // extern "C"
