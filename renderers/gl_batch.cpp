// The OpenGL renderer's two batches drawn into the VRAM target: the flat
// batch (flat and Gouraud triangles, line quads, flat rectangles) through
// the geometry program and the textured batch through the textured
// program, with the console's semi-transparency as GL blending and the
// mask bit kept in stencil bit 0.
#include <SDL3/SDL_timer.h>

#include <algorithm>

#include "gpu/gpu_ws.h"
#include "renderers/gl_hires.h"
#include "renderers/gl_pass.h"
#include "renderers/gl_renderer.h"
#include "renderers/gl_wide.h"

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

float wide_x_offset() { return float(view_shift + g_wide_off - g_wide_cur_base); }

// The batch just drawn into VRAM drawn again into the current native-wide
// surface, its program, vertices and blend state still bound.
template <typename Draw>
void draw_into_wide(int loc_xoff, int loc_xhalf, int loc_scale, int loc_centre, Draw draw) {
    wide_target_begin(wide_x_offset(), loc_xoff, loc_xhalf);
    wide_set_bd_scale(loc_scale, loc_centre);
    if (s_ws_ablate != 2) draw();
    p_glUniform1f(loc_scale, 1.0f);
    p_glUniform1f(loc_centre, 0.0f);
    wide_target_end(loc_xoff, loc_xhalf);
}

// The textured batch recorded for the window's replay with the current
// surface, its x offset and its stretch; 0 when refused.
int enqueue_tex_wide(int n, uint32_t vram_tex, uint32_t palette_tex) {
    GlHiresCommand *c = hiw_enqueue(kHiresKindTex, reinterpret_cast<const float *>(s_tb), n, kTexVertexFloats);
    if (!c) return 0;
    c->blend = s_tb_semi < 0 ? uint8_t(kHiresOpaque) : uint8_t(s_tb_semi);
    c->mask_set = uint8_t(s_tb_mask);
    c->bilinear = uint8_t(s_tb_filter);
    c->tex = vram_tex;
    c->palette = palette_tex;
    std::copy(s_tb_twin, s_tb_twin + 4, c->twin);
    c->wide_fbo = g_wide_cur;
    c->wide_xoff = view_shift + g_wide_off - g_wide_cur_base;
    wide_bd_scale(s_tb_gate, &c->stretch_scale, &c->stretch_center);
    return 1;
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
    int sx = x1 * s, sy = y1 * s, sw = std::max(0, x2 - x1 + 1) * s, sh = std::max(0, y2 - y1 + 1) * s;
    pass_clip_scissor(s, &sx, &sy, &sw, &sh);
    p_glEnable(GL_SCISSOR_TEST);
    p_glScissor(sx, sy, sw, sh);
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
    // The window's tiles and the current native-wide surface.
    const float *verts = reinterpret_cast<const float *>(s_fb);
    const int blend = s_fb_semi < 0 ? kHiresOpaque : s_fb_semi;
    // The tiles get their own command; the surface's command (recorded
    // with it, or drawn now) is replayed into the surface only.
    if (s_hiw_n > 0) hiw_enqueue_geo(verts, n, blend, s_fb_mask, 0, 0);
    // Without the stretch the fast path leaves the centre to the centre copy.
    const bool to_wide = g_wide_cur && !s_wide_suppress && s_ws_ablate != 1 &&
                         !(!g_ws_bd_stretch_on && wide_batch_in_centre(verts, n, kGeoVertexFloats));
    if (to_wide && !(s_hiw_n > 0 && hiw_enqueue_geo(verts, n, blend, s_fb_mask, 1, 0))) {
        s_bd_gate = 0;
        draw_into_wide(s_geo_uXoff, s_geo_uXhalf, s_geo_uXscale, s_geo_uXcenter,
                       [n] { p_glDrawArrays(GLenum(s_fb_mode), 0, n); });
    }
    restore_state();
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
    // The window's tiles and the current native-wide surface.
    bool window_only = !g_wide_cur || s_ws_ablate == 1;
    if (!window_only && s_tb_gate == 0 &&
        wide_batch_in_centre(reinterpret_cast<const float *>(s_tb), n, kTexVertexFloats))
        window_only = true;  // the centre copy supplies these pixels
    if (s_hiw_n > 0)
        hiw_enqueue_tex(s_tb, n, s_tb_semi, s_tb_mask, s_tb_filter, vram_tex, palette_tex, s_tb_twin);
    if (!window_only && !(s_hiw_n > 0 && s_ws_ablate == 0 && enqueue_tex_wide(n, vram_tex, palette_tex))) {
        s_bd_gate = s_tb_gate;
        draw_into_wide(s_tex_uXoff, s_tex_uXhalf, s_tex_uXscale, s_tex_uXcenter,
                       [n] { tex_draw_passes_ex(n, s_tb_semi, s_tb_mask, s_mask_check, 0); });
        s_bd_gate = 0;
    }
    p_glActiveTexture(GL_TEXTURE1);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    restore_state();
}

void flush_batches(void) {
    flush_flat_batch();
    flush_tex_batch();
}

}  // namespace glr
