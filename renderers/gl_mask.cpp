// The OpenGL renderer's mask slot and the stencil copy of the mask bit.
//
// Bit 15 of a VRAM word is the target's alpha (1.0 set) and, for fast
// testing, stencil bit 0. Textured draws without the mask check may write
// alpha the stencil does not follow; the stencil is then rebuilt from the
// alpha, but only when the check is switched on: over the whole target at
// output scales below 2, above that only over the box drawn since the last
// rebuild.
#include <algorithm>

#include "gpu/gpu_sw_renderer.h"
#include "renderers/gl_hires.h"
#include "renderers/gl_renderer.h"

namespace glr {

uint64_t s_stencil_rebuilds = 0, s_stencil_rebuild_passes = 0;

namespace {

constexpr int kStencilTile = 2048;

// The stencil program over the bound target: pixels whose scratch texel
// (at the target position minus off) holds the mask bit get stencil 1.
void stencil_pass(int off_x, int off_y) {
    p_glUseProgram(s_stencil_prog);
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, s_scratch_tex);
    p_glUniform1i(s_uStencilSrc, 0);
    p_glUniform2i(s_uStencilOff, off_x, off_y);
    p_glStencilFunc(GL_ALWAYS, 1, 1);
    p_glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    p_glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    p_glBindVertexArray(s_empty_vao);
    p_glDrawArrays(GL_TRIANGLES, 0, 3);
    p_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    ++s_stencil_rebuild_passes;
}

void stencil_restore() {
    p_glUniform2i(s_uStencilOff, 0, 0);
    p_glDisable(GL_STENCIL_TEST);
    p_glDisable(GL_SCISSOR_TEST);
    p_glBindVertexArray(0);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    p_glUseProgram(0);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace

void rebuild_target_stencil(GLuint fbo, int w, int h) {
    if (!fbo || w < 1 || h < 1) return;
    // The scratch takes the whole target; its storage grows without the
    // size-limit test (the target itself was allowed).
    if (s_scratch_w < w || s_scratch_h < h) {
        const int nw = std::max(s_scratch_w, w), nh = std::max(s_scratch_h, h);
        drain_errors();
        p_glActiveTexture(GL_TEXTURE0);
        p_glBindTexture(GL_TEXTURE_2D, s_scratch_tex);
        p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        p_glBindTexture(GL_TEXTURE_2D, 0);
        if (p_glGetError() != GL_NO_ERROR) return;
        s_scratch_w = nw;
        s_scratch_h = nh;
    }
    p_glDisable(GL_SCISSOR_TEST);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_scratch_fbo);
    p_glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    p_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    p_glViewport(0, 0, w, h);
    p_glDisable(GL_BLEND);
    p_glEnable(GL_STENCIL_TEST);
    p_glStencilMask(1);
    p_glClearStencil(0);
    p_glClear(GL_STENCIL_BUFFER_BIT);
    stencil_pass(0, 0);
    stencil_restore();
}

void rebuild_target_stencil_tiled(GLuint fbo, int tw, int th, int x, int y, int w, int h) {
    if (!fbo) return;
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w, tw), y1 = std::min(y + h, th);
    if (x0 >= x1 || y0 >= y1) return;
    const int tile_w = std::min(x1 - x0, kStencilTile), tile_h = std::min(y1 - y0, kStencilTile);
    if (!stage_tex_grow(s_scratch_tex, &s_scratch_w, &s_scratch_h, tile_w, tile_h, "copy/stencil scratch",
                        &s_scratch_refused_logged))
        return;
    p_glDisable(GL_BLEND);
    for (int ty = y0; ty < y1; ty += kStencilTile) {
        for (int tx = x0; tx < x1; tx += kStencilTile) {
            const int cw = std::min(kStencilTile, x1 - tx), ch = std::min(kStencilTile, y1 - ty);
            p_glDisable(GL_SCISSOR_TEST);
            p_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
            p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_scratch_fbo);
            p_glBlitFramebuffer(tx, ty, tx + cw, ty + ch, 0, 0, cw, ch, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            p_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            p_glViewport(0, 0, tw, th);
            p_glEnable(GL_SCISSOR_TEST);
            p_glScissor(tx, ty, cw, ch);
            p_glEnable(GL_STENCIL_TEST);
            p_glStencilMask(1);
            p_glClearStencil(0);
            p_glClear(GL_STENCIL_BUFFER_BIT);
            stencil_pass(tx, ty);
        }
    }
    stencil_restore();
}

}  // namespace glr

using namespace glr;

extern "C" {

void glb_set_mask_bits(int set, int check) {
    const int on = check != 0;
    if (on != s_mask_check) {
        flush_flat_batch();
        flush_tex_batch();
    }
    if (on && !s_mask_check && s_raster_ok) {
        flush_uploads_if_queued();
        if (!s_stencil_valid) {
            hiw_flush_queue();
            const int s = s_out_scale, hs = s_hr_scale;
            if (s < 2) {
                rebuild_target_stencil(s_hr_fbo, kVramW * hs, kVramH * hs);
                for (int i = 0; i < 4; ++i)
                    if (s_wide_fbo[i]) rebuild_target_stencil(s_wide_fbo[i], glr::g_wide_w * s, kVramH * s);
            } else {
                const GlDirtyBox &b = s_stencil_stale;
                if (b.valid)
                    rebuild_target_stencil_tiled(s_hr_fbo, kVramW * hs, kVramH * hs, b.x0 * hs, b.y0 * hs,
                                                 (b.x1 - b.x0 + 1) * hs, (b.y1 - b.y0 + 1) * hs);
                hiw_rebuild_stencils();
                for (int i = 0; i < 4; ++i)
                    if (s_wide_fbo[i])
                        rebuild_target_stencil_tiled(s_wide_fbo[i], glr::g_wide_w * s, kVramH * s, 0, 0, glr::g_wide_w * s,
                                                     kVramH * s);
            }
            ++s_stencil_rebuilds;
            s_stencil_stale.valid = 0;
            s_stencil_valid = 1;
        }
    }
    s_mask_check = on;
    s_mask_set = set != 0;
    sw_set_mask_bits(set, check);
}

}  // extern "C"
