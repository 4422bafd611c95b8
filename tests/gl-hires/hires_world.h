// The high-resolution window and frame blending tests' world: the present
// tests' world (llvmpipe through SDL's offscreen driver) with contexts
// whose VRAM surface may stay at 1x under the window, the window's
// pictures read at every buffer swap before it happens (a source interval
// swaps several times), and each picture's blend weight.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "renderers/gl_blend.h"
#include "renderers/gl_hires.h"
#include "tests/gl-present/present_world.h"

namespace gl_hires_test {

using namespace glr;
using gl_present_test::PresentWorld;

// One picture of the window at a swap, rows bottom-up as GL reads them.
struct Picture {
    int w = 0, h = 0;
    float alpha = 0.0f;
    uint64_t blended = 0;   // blended presents before this one
    uint64_t interval = 0;  // source intervals begun, this one's included
    std::vector<uint8_t> rgba;
    // Red of the pixel (x, y) from the top-left.
    int red(int x, int y) const { return rgba[(size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4]; }
};

inline std::vector<Picture> g_pictures;

inline void read_picture(int win_w, int win_h) {
    Picture p;
    p.w = win_w;
    p.h = win_h;
    p.alpha = s_interp_last_alpha;
    p.blended = s_interp_swaps;
    p.interval = s_intervals_since_plan;
    p.rgba.resize(size_t(win_w) * size_t(win_h) * 4);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    p_glReadPixels(0, 0, win_w, win_h, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
    g_pictures.push_back(std::move(p));
}

class HiresWorld : public PresentWorld {
protected:
    // A context at the requested scale on a w x h window; the VRAM surface
    // is at 1x when the window engages.
    void open_at(int scale, int w, int h) {
        if (window) SDL_DestroyWindow(window);
        window = gl_test::make_window(w, h);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        glb_set_scale(scale);
        gl_renderer_set_cpu_auth_dual(0);
        vram.assign(size_t(gl_draw_test::kW) * gl_draw_test::kH, gl_draw_test::kBackground);
        glb_init(vram.data());
        const gl_test::Init r = gl_test::init_context(window);
        ASSERT_EQ(r.result, 1) << r.out;
        init_out = r.out;
        gl = gl_test::load_test_gl();
        gl_renderer_flush_cpu_uploads();
        gl_renderer_present_probe_reset();
        g_pictures.clear();
        s_before_swap_hook = read_picture;
    }
    void TearDown() override {
        s_before_swap_hook = nullptr;
        g_pictures.clear();
        gl_renderer_set_interpolation_source(0);
        unsetenv("PSX_GL_INTERP_DIAG");
        PresentWorld::TearDown();
    }

    // Standard output of f.
    template <class F>
    static std::string output_of(F &&f) {
        testing::internal::CaptureStdout();
        f();
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }

    std::string init_out;
};

}  // namespace gl_hires_test
