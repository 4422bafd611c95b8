// The high-resolution window's share of VRAM transfers: fills cleared in
// the tiles, CPU uploads blitted into them with their mask bits, copies
// repeated inside them, and their stencils rebuilt from the mask bits.
#include <algorithm>

#include "renderers/gl_hires.h"
#include "renderers/gl_renderer.h"

namespace glr {

namespace {

// Carries VRAM changes other than drawing into the window's tiles. Each operation cuts its
// rectangle to every tile it meets, shifts it by the tile's first column and multiplies by
// s_out_scale. Fills and copies flush the queue first, so batches recorded earlier land before
// them. The mask bit is held both in a tile's alpha and in its stencil: fills clear both, uploads
// write the stencil as they draw, and copies move colour and alpha, then have the stencil rebuilt.
constexpr int kScratchSide = 64;  // the window's copy scratch, output pixels

// The tile holding the columns [c0, c1), or null.
const GlHiresTile *tile_holding(int c0, int c1) {
    // A range split between two tiles gives null even if together they cover it; hiw_copy_rect
    // then falls back to the 1x surface.
    for (int i = 0; i < s_hiw_n; ++i)
        if (s_hiw_t[i].x0 <= c0 && c1 <= s_hiw_t[i].x1) return &s_hiw_t[i];
    return nullptr;
}

}  // namespace

void hiw_clear_rect(int x, int y, int w, int h, float r, float g, float b) {
    if (!s_hiw || s_hiw_n == 0 || w <= 0 || h <= 0) return;
    if (s_hq_n > 0) hiw_flush_queue();
    if (s_hiw_n == 0) return;
    const int n = s_out_scale;
    for (int i = 0; i < s_hiw_n; ++i) {
        const GlHiresTile &t = s_hiw_t[i];
        const int c0 = std::max(t.x0, x), c1 = std::min(t.x1, x + w);
        if (c0 >= c1) continue;
        p_glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
        p_glViewport(0, 0, (t.x1 - t.x0) * n, kVramH * n);
        p_glEnable(GL_SCISSOR_TEST);
        p_glScissor((c0 - t.x0) * n, y * n, (c1 - c0) * n, h * n);
        p_glClearColor(r, g, b, 0.0f);
        p_glClearStencil(0);
        // glClear obeys the stencil write mask, which hiw_blit_uploads leaves at bit 0, so it is
        // opened fully before the clear.
        p_glStencilMask(0xFF);
        p_glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    p_glDisable(GL_SCISSOR_TEST);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Prepares blits into one tile, but leaves the scissor box, s_uBhPass and the stencil state to the
// caller, who must also undo the bindings and the scissor test when done.
void hiw_blit_begin(const GlHiresTile &t, GLuint texture, int src_div, int src_off_x, int src_off_y,
                    int mask_set) {
    const int n = s_out_scale;
    p_glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    p_glViewport(0, 0, (t.x1 - t.x0) * n, kVramH * n);
    p_glEnable(GL_SCISSOR_TEST);
    p_glDisable(GL_BLEND);
    p_glUseProgram(s_blit_hi_prog);
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, texture);
    p_glUniform1i(s_uBhSrc, 0);
    p_glUniform1i(s_uBhMaskSet, mask_set);
    p_glUniform1i(s_uBhDiv, src_div);
    p_glUniform2i(s_uBhOff, src_off_x, src_off_y);
    p_glUniform1f(s_uBhShift, s_shift_hi);
    p_glUniform1f(s_uBhXoff, float(-t.x0));
    p_glUniform1f(s_uBhXhalf, float(t.x1 - t.x0) / 2.0f);
    p_glBindVertexArray(s_blit_vao);
    p_glBindBuffer(GL_ARRAY_BUFFER, s_blit_vbo);
}

void hiw_blit_uploads(const GlDirtyBox *rects, int n_rects) {
    if (!s_hiw || s_hiw_n == 0 || n_rects <= 0) return;
    const int n = s_out_scale;
    for (int i = 0; i < s_hiw_n; ++i) {
        const GlHiresTile &t = s_hiw_t[i];
        bool begun = false;
        for (int k = 0; k < n_rects; ++k) {
            const GlDirtyBox &r = rects[k];
            const int c0 = std::max(t.x0, r.x0), c1 = std::min(t.x1, r.x1 + 1);
            if (c0 >= c1) continue;
            // The divisor n and offset t.x0 lead from a tile pixel back to its 1x column: at scale
            // 4, pixel 40 of a tile starting at 64 is column 40 / 4 + 64 = 74.
            if (!begun) {
                // The staging texture holds the rectangles at 1x in VRAM
                // positions.
                hiw_blit_begin(t, s_up_tex, n, t.x0, 0, 0);
                p_glEnable(GL_STENCIL_TEST);
                p_glStencilMask(1);
                p_glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
                begun = true;
            }
            p_glScissor((c0 - t.x0) * n, r.y0 * n, (c1 - c0) * n, (r.y1 - r.y0 + 1) * n);
            // Each rectangle is drawn twice. GL_REPLACE stores the reference value, so pixels that
            // survive pass 1 get stencil 0 and those that survive pass 2 get 1.
            p_glStencilFunc(GL_ALWAYS, 0, 1);
            p_glUniform1i(s_uBhPass, 1);
            blit_quad(r);
            p_glStencilFunc(GL_ALWAYS, 1, 1);
            p_glUniform1i(s_uBhPass, 2);
            blit_quad(r);
        }
    }
    p_glDisable(GL_STENCIL_TEST);
    p_glDisable(GL_SCISSOR_TEST);
    p_glBindVertexArray(0);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    p_glUseProgram(0);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void hiw_rebuild_stencils(void) {
    const int n = s_out_scale;
    for (int i = 0; i < s_hiw_n; ++i) {
        const GlHiresTile &t = s_hiw_t[i];
        rebuild_target_stencil_tiled(t.fbo, (t.x1 - t.x0) * n, kVramH * n, 0, 0, (t.x1 - t.x0) * n, kVramH * n);
        ++s_hiw_stencil_rebuilds;
    }
}

void hiw_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h) {
    if (!s_hiw || s_hiw_n == 0 || w <= 0 || h <= 0) return;
    if (s_hq_n > 0) hiw_flush_queue();
    const int n = s_out_scale;
    // glBlitFramebuffer is cut by the scissor, so a test left on could lose part of the copy.
    p_glDisable(GL_SCISSOR_TEST);
    for (int i = 0; i < s_hiw_n; ++i) {
        const GlHiresTile &t = s_hiw_t[i];
        const int c0 = std::max(t.x0, dst_x), c1 = std::min(t.x1, dst_x + w);
        if (c0 >= c1) continue;
        // The tile's share is traced back to its source: copying 128 columns from 0 to 320, a tile
        // over [384,704) gets c0 = 384 and c1 = 448, so sc0 = 64 and sc1 = 128.
        const int sc0 = src_x + (c0 - dst_x), sc1 = sc0 + (c1 - c0);
        // A framebuffer blit skips the stencil test and copies alpha unchanged, so copying the
        // detail could neither honour the mask test nor set the mask bit.
        const GlHiresTile *s = tile_holding(sc0, sc1);
        // With the mask test or the mask-set bit the 1x result (already
        // right) is taken instead of the detail.
        if (s && !s_mask_check && !s_mask_set && s_hiw_scratch_fbo) {
            // Through the scratch in pieces, so an overlapping copy inside
            // one tile reads its source as it was piece by piece.
            const int pw = (c1 - c0) * n, ph = h * n;
            const int sx = (sc0 - s->x0) * n, sy = src_y * n, dx = (c0 - t.x0) * n, dy = dst_y * n;
            // For a move straight right or straight down inside one tile, the pieces run from the
            // far end, so none is overwritten before it is read.
            const bool backwards = s == &t && (dy > sy || (dy == sy && dx > sx));
            // Rounded up, so a remainder gets its own piece: 200 pixels make 4 pieces, the last
            // 200 - 192 = 8 wide.
            const int steps_y = (ph + kScratchSide - 1) / kScratchSide;
            const int steps_x = (pw + kScratchSide - 1) / kScratchSide;
            for (int jy = 0; jy < steps_y; ++jy)
                for (int jx = 0; jx < steps_x; ++jx) {
                    const int by = backwards ? steps_y - 1 - jy : jy, bx = backwards ? steps_x - 1 - jx : jx;
                    const int ox = bx * kScratchSide, oy = by * kScratchSide;
                    const int cw = std::min(kScratchSide, pw - ox), ch = std::min(kScratchSide, ph - oy);
                    // Two hops are used because OpenGL leaves a blit undefined when source and
                    // destination overlap in one surface.
                    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s->fbo);
                    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_hiw_scratch_fbo);
                    p_glBlitFramebuffer(sx + ox, sy + oy, sx + ox + cw, sy + oy + ch, 0, 0, cw, ch,
                                        GL_COLOR_BUFFER_BIT, GL_NEAREST);
                    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hiw_scratch_fbo);
                    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.fbo);
                    p_glBlitFramebuffer(0, 0, cw, ch, dx + ox, dy + oy, dx + ox + cw, dy + oy + ch,
                                        GL_COLOR_BUFFER_BIT, GL_NEAREST);
                }
        } else {
            const int s1 = s_hr_scale;
            p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
            p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.fbo);
            // Source and target are the same destination columns, since the 1x surface already
            // holds the copy's result. Nearest filtering keeps the alpha unblended, and the mask
            // bit with it.
            p_glBlitFramebuffer(c0 * s1, dst_y * s1, c1 * s1, (dst_y + h) * s1, (c0 - t.x0) * n, dst_y * n,
                                (c1 - t.x0) * n, (dst_y + h) * n, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // The blits carried no stencil, so it is remade from the new alpha, for the copied box
        // only, before later batches test it.
        rebuild_target_stencil_tiled(t.fbo, (t.x1 - t.x0) * n, kVramH * n, (c0 - t.x0) * n, dst_y * n,
                                     (c1 - c0) * n, h * n);
    }
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace glr
