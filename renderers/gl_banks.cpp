// The OpenGL renderer's mod texture banks: a bank's 16-bit words held
// unchanged in an R16UI texture made on first use, and the selection the
// textured batches draw from (the bank as texture and palette, or the
// bank's texels as CLUT indices into the live CLUT in VRAM). The software
// rasteriser has no banks, so dual raster refuses them.
#include "modrt/mod_texture_banks.h"
#include "renderers/gl_renderer.h"

namespace glr {

namespace {

// The bank's texture, made when missing: 0 when the bank has no pixels or
// the driver refuses it (the slot stays empty, so the next selection
// tries again).
uint32_t bank_texture(uint32_t index) {
    if (s_bank_tex[index]) return s_bank_tex[index];
    uint32_t w = 0, h = 0;
    const uint16_t *pixels = mod_texture_bank_pixels(index, &w, &h);
    if (!pixels || w == 0 || h == 0) return 0;
    drain_errors();
    GLuint t = new_texture();
    GLint alignment = 4, row_length = 0;
    p_glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    p_glGetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
    p_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    p_glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    p_glTexImage2D(GL_TEXTURE_2D, 0, GL_R16UI, GLsizei(w), GLsizei(h), 0, GL_RED_INTEGER, GL_UNSIGNED_SHORT,
                   pixels);
    p_glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    p_glPixelStorei(GL_UNPACK_ROW_LENGTH, row_length);
    const GLenum error = p_glGetError();
    p_glBindTexture(GL_TEXTURE_2D, 0);
    if (error != GL_NO_ERROR) {
        p_glDeleteTextures(1, &t);
        drain_errors();
        return 0;
    }
    s_bank_tex[index] = t;
    return t;
}

int select_bank(uint32_t bank, int live_clut) {
    s_selected_bank_live_clut = 0;
    const uint32_t index = bank & 0xFFFFu;
    if (index == 0) {
        s_selected_bank_tex = 0;
        return 1;
    }
    if (!s_raster_ok || s_cpu_auth_dual) return 0;
    const uint32_t t = bank_texture(index);
    if (!t) return 0;
    s_selected_bank_tex = t;
    s_selected_bank_live_clut = live_clut;
    return 1;
}

}  // namespace

void banks_release(void) {
    for (uint32_t &t : s_bank_tex)
        if (t) {
            p_glDeleteTextures(1, &t);
            t = 0;
        }
    s_selected_bank_tex = 0;
    s_selected_bank_live_clut = 0;
}

}  // namespace glr

using namespace glr;

extern "C" {

int gl_renderer_texture_banks_supported(void) { return s_raster_ok && !s_cpu_auth_dual ? 1 : 0; }

int gl_renderer_select_texture_bank(uint32_t bank) { return select_bank(bank, 0); }

int gl_renderer_select_texture_bank_live_clut(uint32_t bank) { return select_bank(bank, 1); }

}  // extern "C"
