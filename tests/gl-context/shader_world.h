// Drawing with the renderer's own programs on a real context, for the
// shader tests: VRAM words into the raw 16-bit texture, textured sprites
// into the 1x VRAM target, the target packed into 16-bit words by the pack
// program and read back.
#pragma once

#include <array>
#include <vector>

#include "gl_world.h"

namespace gl_test {

// The target's colour before each draw: magenta with the mask bit, which
// packs to 0xFC1F; a pixel still holding it was discarded.
constexpr uint16_t kUntouched = 0xFC1F;

// One sprite of the textured program, in VRAM pixels: the rectangle, the
// texture coordinates at its top-left corner and their span, the page and
// CLUT, the vertex colour (0.5 leaves texels as they are), and the rest of
// a GlTexVertex.
struct Sprite {
    float x = 0, y = 0, w = 1, h = 1;
    float u = 0, v = 0, uw = 1, vh = 1;
    int depth = 2;
    float tpage_x = 0, tpage_y = 0, clut_x = 0, clut_y = 0;
    float colour = 0.5f;
    int raw = 1;
    int semi = 0;
    std::array<float, 4> limits{0, 0, 255, 255};
};

// The textured program's uniforms for one draw.
struct TexUniforms {
    int semipass = 0, semimode = 0, maskset = 0, filter = 0;
    std::array<int, 4> twin{0, 0, 0, 0};
    GLuint vram = 0;  // 0: the raw VRAM texture; also the palette
};

inline std::vector<GlTexVertex> sprite_vertices(const Sprite &s) {
    auto vertex = [&s](float fx, float fy) {
        GlTexVertex t{};
        t.x = s.x + fx * s.w;
        t.y = s.y + fy * s.h;
        t.u = s.u + fx * s.uw;
        t.v = s.v + fy * s.vh;
        t.r = t.g = t.b = s.colour;
        t.a = 0;
        t.tpage_x = s.tpage_x;
        t.tpage_y = s.tpage_y;
        t.clut_x = s.clut_x;
        t.clut_y = s.clut_y;
        t.depth = float(s.depth);
        t.raw = float(s.raw);
        t.u_min = s.limits[0];
        t.v_min = s.limits[1];
        t.u_max = s.limits[2];
        t.v_max = s.limits[3];
        t.semi = float(s.semi);
        t.q = 0;
        return t;
    };
    return {vertex(0, 0), vertex(1, 0), vertex(0, 1), vertex(1, 0), vertex(1, 1), vertex(0, 1)};
}

class ShaderWorld : public GlWorld {
protected:
    void SetUp() override {
        GlWorld::SetUp();
        if (HasFatalFailure()) return;
        const Init r = init_context(window);
        ASSERT_EQ(r.result, 1) << r.out;
        gl = load_test_gl();
        pack_tex = new_texture();
        p_glTexImage2D(GL_TEXTURE_2D, 0, GL_R16UI, 1024, 512, 0, GL_RED_INTEGER, GL_UNSIGNED_SHORT, nullptr);
        ASSERT_EQ(make_fbo(&pack_fbo, pack_tex, 0), 1);
        vram.assign(1024 * 512, 0);
    }

    uint16_t &at(int x, int y) { return vram[size_t(y) * 1024 + size_t(x)]; }

    void upload_vram() {
        p_glBindTexture(GL_TEXTURE_2D, s_raw_tex);
        p_glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        p_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1024, 512, GL_RED_INTEGER, GL_UNSIGNED_SHORT, vram.data());
        p_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }

    void clear_target(float r = 1, float g = 0, float b = 1, float a = 1) {
        p_glBindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
        p_glDisable(GL_SCISSOR_TEST);
        p_glClearColor(r, g, b, a);
        p_glClear(GL_COLOR_BUFFER_BIT);
    }

    void draw(const std::vector<GlTexVertex> &v, const TexUniforms &u = {}) {
        p_glBindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
        p_glViewport(0, 0, 1024, 512);
        p_glUseProgram(s_tex_prog);
        p_glActiveTexture(GL_TEXTURE0);
        p_glBindTexture(GL_TEXTURE_2D, u.vram ? u.vram : s_raw_tex);
        p_glUniform1i(s_uVram, 0);
        p_glUniform1i(s_uPalette, 0);
        p_glUniform1i(s_uSemiPass, u.semipass);
        p_glUniform1i(s_uSemiMode, u.semimode);
        p_glUniform4i(s_uTwin, u.twin[0], u.twin[1], u.twin[2], u.twin[3]);
        p_glUniform1i(s_uMaskSet, u.maskset);
        p_glUniform1i(s_uFilter, u.filter);
        p_glBindVertexArray(s_tex_vao);
        p_glBindBuffer(GL_ARRAY_BUFFER, s_tex_vbo);
        p_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(GlTexVertex)), v.data(), GL_STREAM_DRAW);
        p_glDrawArrays(GL_TRIANGLES, 0, GLsizei(v.size()));
        p_glBindVertexArray(0);
        p_glUseProgram(0);
    }

    // The pack program over source (the VRAM target by default) at scale 1;
    // the words of the rectangle, rows top-down.
    std::vector<uint16_t> pack(int x, int y, int w, int h, GLuint source = 0) {
        p_glBindFramebuffer(GL_FRAMEBUFFER, pack_fbo);
        p_glViewport(0, 0, 1024, 512);
        p_glUseProgram(s_pack_prog);
        p_glActiveTexture(GL_TEXTURE0);
        p_glBindTexture(GL_TEXTURE_2D, source ? source : s_hr_tex);
        p_glUniform1i(s_uPackHr, 0);
        p_glUniform1i(s_uPackScale, 1);
        p_glBindVertexArray(s_empty_vao);
        p_glDrawArrays(GL_TRIANGLES, 0, 3);
        p_glBindVertexArray(0);
        p_glUseProgram(0);
        std::vector<uint16_t> words(size_t(w) * size_t(h));
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        p_glReadPixels(x, y, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, words.data());
        return words;
    }

    // RGBA bytes of a rectangle of the bound read framebuffer, rows as GL
    // keeps them (the first is y).
    std::vector<uint8_t> read_rgba(int x, int y, int w, int h) {
        std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        p_glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }

    // An RGBA8 texture of w x h from bytes.
    GLuint rgba_texture(int w, int h, const std::vector<uint8_t> &bytes) {
        const GLuint t = new_texture();
        p_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        p_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        return t;
    }

    TestGl gl;
    GLuint pack_tex = 0, pack_fbo = 0;
    std::vector<uint16_t> vram;
};

}  // namespace gl_test
