// The render-pass tests' world: the high-resolution window tests' world
// (llvmpipe through SDL's offscreen driver) with frame blending on, the
// flip-aware source and one captured frame, so that a pass may begin; the
// whole state a pass must leave as it found it, read back for comparison;
// and a generation image's pixels.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "host/render_pass_neighbours.h"
#include "renderers/gl_pass.h"
#include "renderers/gl_renderer_debug.h"
#include "tests/gl-hires/hires_world.h"

namespace gl_diag_test {

using namespace gl_hires_test;

// Everything a pass must restore.
struct PassState {
    std::vector<uint8_t> rgba, stencil;  // the VRAM surface at scale
    std::vector<uint16_t> raw;           // the raw texture
    std::vector<uint16_t> cpu;           // the CPU copy
    std::vector<uint64_t> present_dirty;
    int force_remaining = 0, last_path = 0, last_x = 0, last_y = 0, last_w = 0, last_h = 0;
    std::vector<GlDirtyBox> up_rects;
    int up_n = 0, gpu_dirty = 0, stencil_valid = 0;
    GlDirtyBox cpu_dirty{}, pack_dirty{};
};

inline bool same_box(const GlDirtyBox &a, const GlDirtyBox &b) {
    return a.valid == b.valid && (!a.valid || (a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1));
}

inline PassState read_state(const std::vector<uint16_t> &cpu) {
    PassState p;
    const int s = s_hr_scale, w = kVramW * s, h = kVramH * s;
    p.rgba.resize(size_t(w) * h * 4);
    p.stencil.resize(size_t(w) * h);
    p.raw.resize(size_t(kVramW) * kVramH);
    p_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
    p_glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
    p_glReadPixels(0, 0, w, h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, p.stencil.data());
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_raw_fbo);
    p_glReadPixels(0, 0, kVramW, kVramH, GL_RED_INTEGER, GL_UNSIGNED_SHORT, p.raw.data());
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    p_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    p.cpu = cpu;
    p.present_dirty.assign(s_present_dirty, s_present_dirty + kPresentTiles / 64);
    p.force_remaining = s_force_present_remaining;
    p.last_path = s_last_present_path;
    p.last_x = s_last_dx;
    p.last_y = s_last_dy;
    p.last_w = s_last_dw;
    p.last_h = s_last_dh;
    p.up_rects.assign(s_up_rects, s_up_rects + s_up_nrects);
    p.up_n = s_up_nrects;
    p.gpu_dirty = s_gpu_dirty;
    p.stencil_valid = s_stencil_valid;
    p.cpu_dirty = s_cpu_dirty;
    p.pack_dirty = s_pack_dirty;
    return p;
}

// The parts that differ, by name; empty when none.
inline std::string state_diff(const PassState &a, const PassState &b) {
    std::string out;
    const auto note = [&](bool same, const char *what) {
        if (!same) out += std::string(out.empty() ? "" : ", ") + what;
    };
    note(a.rgba == b.rgba, "VRAM surface colour");
    note(a.stencil == b.stencil, "VRAM surface stencil");
    note(a.raw == b.raw, "raw texture");
    note(a.cpu == b.cpu, "CPU VRAM");
    note(a.present_dirty == b.present_dirty, "present-dirty map");
    note(a.force_remaining == b.force_remaining, "force counter");
    note(a.last_path == b.last_path && a.last_x == b.last_x && a.last_y == b.last_y && a.last_w == b.last_w &&
             a.last_h == b.last_h,
         "last path");
    bool ups = a.up_n == b.up_n;
    for (int i = 0; ups && i < a.up_n; ++i) ups = same_box(a.up_rects[i], b.up_rects[i]);
    note(ups, "upload queue");
    note(a.gpu_dirty == b.gpu_dirty && a.stencil_valid == b.stencil_valid && same_box(a.cpu_dirty, b.cpu_dirty) &&
             same_box(a.pack_dirty, b.pack_dirty),
         "coherence state");
    return out;
}

// An image texture's pixels as RGB rows (first row the rectangle's top).
inline std::vector<uint8_t> image_rgb(uint32_t texture, int w, int h) {
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, pass_image_fbo(texture));
    p_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    p_glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    p_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return rgb;
}

class PassWorld : public HiresWorld {
protected:
    // A context at the scale on a 320 x 240 window, blending on with the
    // flip-aware source, and one frame of colour captured.
    void ready(int scale, uint16_t colour = 0x7C00) {
        open_at(scale, 320, 240);
        if (testing::Test::HasFatalFailure()) return;
        output_of([] {
            gl_renderer_set_interpolation(1, 0, 120.0, 0.0, 60.0);
            gl_renderer_set_interpolation_source(1);
        });
        rect(0, 0, 320, 240, colour);
        output_of([] { gl_renderer_present_vram(0, 0, 320, 240, 0, 1); });
        ASSERT_GT(s_interp_valid, 0);
        ASSERT_EQ(gl_renderer_pass_unavailable(), 0);
    }
    void TearDown() override {
        gl_renderer_pass_force_refuse(0);
        HiresWorld::TearDown();
    }
    const GpuRenderBackend table() const { return gl_draw_test::gl_table(); }
};

}  // namespace gl_diag_test
