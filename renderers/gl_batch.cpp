// The OpenGL renderer's two batches drawn into the VRAM target: the flat
// batch (flat and Gouraud triangles, line quads, flat rectangles) through
// the geometry program and the textured batch through the textured
// program, with the console's semi-transparency as GL blending and the
// mask bit kept in stencil bit 0.
#include <SDL3/SDL_timer.h>

#include <algorithm>

#include "renderers/gl_hires.h"
#include "renderers/gl_renderer.h"

namespace glr {

uint64_t s_cw_batches = 0;
int s_cw_flush_depth = 0;
double s_cw_flush_ms = 0.0;
uint64_t s_scene_prims = 0, s_scene_prims_tex = 0, s_bdg_prims = 0;
int s_ptrace_n = 0;

namespace {

// The outermost flush is timed; a flush inside another counts with it.
struct FlushTimer {
    uint64_t start = 0;
    FlushTimer() {
        if (s_cw_flush_depth++ == 0) start = SDL_GetPerformanceCounter();
    }
    ~FlushTimer() {
        if (--s_cw_flush_depth != 0) return;
        ++s_cw_batches;
        const uint64_t f = SDL_GetPerformanceFrequency();
        if (f) s_cw_flush_ms += double(SDL_GetPerformanceCounter() - start) * 1000.0 / double(f);
    }
};

void blend_off() {
    p_glDisable(GL_BLEND);
    p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
}

// What every flush leaves: no blending (additive equations), no stencil
// or scissor, nothing bound.
void restore_state() {
    blend_off();
    p_glDisable(GL_STENCIL_TEST);
    p_glDisable(GL_SCISSOR_TEST);
    p_glBindVertexArray(0);
    p_glUseProgram(0);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace

// Stencil bit 0 is the mask bit. With the mask check a pixel is written
// only where it is clear, and then set when set is on; without, every
// written pixel takes the set bit.
void stencil_for(int mask_set, int mask_check) {
    p_glEnable(GL_STENCIL_TEST);
    p_glStencilMask(1);
    if (mask_check) {
        p_glStencilFunc(GL_EQUAL, 0, 1);
        p_glStencilOp(GL_KEEP, GL_KEEP, mask_set ? GL_INVERT : GL_KEEP);
    } else {
        p_glStencilFunc(GL_ALWAYS, mask_set ? 1 : 0, 1);
        p_glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    }
}

// The texels with bit 15 of a semi-transparent pass: written where the
// stencil allows, and marked.
void stencil_mark(int mask_check) {
    p_glEnable(GL_STENCIL_TEST);
    p_glStencilMask(1);
    if (mask_check) {
        p_glStencilFunc(GL_EQUAL, 0, 1);
        p_glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
    } else {
        p_glStencilFunc(GL_ALWAYS, 1, 1);
        p_glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    }
}

void hr_begin(int clip) {
    const int s = s_hr_scale;
    p_glBindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
    p_glViewport(0, 0, kVramW * s, kVramH * s);
    if (!clip) {
        p_glDisable(GL_SCISSOR_TEST);
        return;
    }
    // The drawing area, inclusive, limited to VRAM; an inverted area draws
    // nothing.
    const int x1 = std::clamp(s_area_x1, 0, kVramW - 1), y1 = std::clamp(s_area_y1, 0, kVramH - 1);
    const int x2 = std::clamp(s_area_x2, 0, kVramW - 1), y2 = std::clamp(s_area_y2, 0, kVramH - 1);
    p_glEnable(GL_SCISSOR_TEST);
    p_glScissor(x1 * s, y1 * s, std::max(0, x2 - x1 + 1) * s, std::max(0, y2 - y1 + 1) * s);
}

// B the target, F the primitive; alpha always takes the new mask bit.
void apply_psx_blend(int mode) {
    p_glEnable(GL_BLEND);
    switch (mode & 3) {
    case 0:  // 0.5·B + 0.5·F
        p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
        p_glBlendColor(0.5f, 0.5f, 0.5f, 0.5f);
        p_glBlendFuncSeparate(GL_CONSTANT_ALPHA, GL_CONSTANT_ALPHA, GL_ONE, GL_ZERO);
        break;
    case 1:  // B + F
        p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
        p_glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ZERO);
        break;
    case 2:  // B − F
        p_glBlendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_ADD);
        p_glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ZERO);
        break;
    default:  // B + 0.25·F
        p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
        p_glBlendColor(0.25f, 0.25f, 0.25f, 0.25f);
        p_glBlendFuncSeparate(GL_CONSTANT_ALPHA, GL_ONE, GL_ONE, GL_ZERO);
        break;
    }
}

void tex_draw_passes_ex(int n, int key, int mask_set, int mask_check, int track) {
    p_glUniform1i(s_uSemiMode, std::max(key, 0));
    auto draw = [n](int semipass) {
        p_glUniform1i(s_uSemiPass, semipass);
        p_glDrawArrays(GL_TRIANGLES, 0, n);
    };
    if (key < 0) {
        blend_off();
        stencil_for(mask_set, mask_check);
        draw(0);
        if (!mask_check) {
            // Texels with bit 15 wrote alpha 1 while the stencil got 0.
            if (!mask_set && track) s_stencil_valid = 0;
            return;
        }
        // The stencil alone marks the texels whose bit 15 is set.
        p_glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        stencil_mark(1);
        draw(2);
        p_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        return;
    }
    if (key == 4) {
        // One draw: source·1 + target·(the second output's alpha).
        p_glEnable(GL_BLEND);
        p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
        p_glBlendFuncSeparate(GL_ONE, GL_SRC1_ALPHA, GL_ONE, GL_ZERO);
        if (mask_set) {
            stencil_for(1, 0);
        } else {
            p_glDisable(GL_STENCIL_TEST);
            if (track) s_stencil_valid = 0;
        }
        draw(0);
        return;
    }
    // Opaque texels, then the semi-transparent ones blended.
    blend_off();
    stencil_for(mask_set, mask_check);
    draw(1);
    apply_psx_blend(key);
    stencil_mark(mask_check);
    draw(2);
}

void flush_flat_batch(void) {
    const int n = s_fb_n;
    if (n == 0) return;
    s_fb_n = 0;
    s_fbl_n = 0;
    FlushTimer timer;
    hr_begin(1);
    if (s_fb_semi < 0)
        blend_off();
    else
        apply_psx_blend(s_fb_semi);
    stencil_for(s_fb_mask, s_mask_check);
    p_glUseProgram(s_geo_prog);
    p_glBindVertexArray(s_geo_vao);
    p_glBindBuffer(GL_ARRAY_BUFFER, s_geo_vbo);
    p_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(n) * sizeof(GlGeoVertex)), s_fb, GL_STREAM_DRAW);
    p_glDrawArrays(GLenum(s_fb_mode), 0, n);
    restore_state();
    // The window's tiles (and the current wide target) replay it later.
    if (s_hiw_n > 0 || g_wide_cur)
        hiw_enqueue_geo(reinterpret_cast<const float *>(s_fb), n, s_fb_semi < 0 ? kHiresOpaque : s_fb_semi,
                        s_fb_mask, g_wide_cur ? 1 : 0, 0);
}

void flush_tex_batch(void) {
    const int n = s_tb_n;
    if (n == 0) return;
    s_tb_n = 0;
    ++s_batch_total;
    FlushTimer timer;
    hr_begin(1);
    p_glUseProgram(s_tex_prog);
    const uint32_t vram_tex = s_tb_bank_tex ? s_tb_bank_tex : s_raw_tex;
    const uint32_t palette_tex = (s_tb_bank_tex && !s_tb_bank_live_clut) ? s_tb_bank_tex : s_raw_tex;
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, vram_tex);
    p_glActiveTexture(GL_TEXTURE1);
    p_glBindTexture(GL_TEXTURE_2D, palette_tex);
    p_glActiveTexture(GL_TEXTURE0);
    p_glUniform1i(s_uVram, 0);
    p_glUniform1i(s_uPalette, 1);
    p_glUniform4i(s_uTwin, s_tb_twin[0], s_tb_twin[1], s_tb_twin[2], s_tb_twin[3]);
    p_glUniform1i(s_uMaskSet, s_tb_mask);
    p_glUniform1i(s_uFilter, s_tb_filter);
    p_glBindVertexArray(s_tex_vao);
    p_glBindBuffer(GL_ARRAY_BUFFER, s_tex_vbo);
    p_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(n) * sizeof(GlTexVertex)), s_tb, GL_STREAM_DRAW);
    tex_draw_passes_ex(n, s_tb_semi, s_tb_mask, s_mask_check, 1);
    p_glActiveTexture(GL_TEXTURE1);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    restore_state();
    if (s_hiw_n > 0)
        hiw_enqueue_tex(s_tb, n, s_tb_semi, s_tb_mask, s_tb_filter, vram_tex, palette_tex, s_tb_twin);
}

void flush_batches(void) {
    flush_flat_batch();
    flush_tex_batch();
}

// No wide target is current before the native-wide surfaces exist.
int bd_prim_gate(const int *, int, int) { return 0; }

}  // namespace glr
