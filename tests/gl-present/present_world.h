// The OpenGL present tests' world: the drawing tests' world (a real
// context of Mesa's llvmpipe through SDL's offscreen driver, the CPU copy
// of VRAM, the renderer's table) in a window of a chosen size, screenshots
// taken through the present mailbox and decoded, and the present globals
// put back after each test.
#pragma once

#include <stb_image.h>

#include <functional>
#include <string>
#include <vector>

#include "host/present_neighbours.h"
#include "host/present_seams.h"
#include "host/present_shot.h"
#include "host/startup_globals.h"
#include "state/osd.h"
#include "tests/gl-draw/draw_world.h"
#include "tests/support/scratch_dir.h"

namespace gl_present_test {

using namespace glr;

// A decoded screenshot, rows top-down.
struct Shot {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    bool ok() const { return w > 0 && h > 0; }
    const uint8_t *at(int x, int y) const { return &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3]; }
    uint32_t word(int x, int y) const {
        const uint8_t *p = at(x, y);
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

// A window-relative rectangle from the top-left.
struct Box {
    int x, y, w, h;
    bool has(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

class PresentWorld : public gl_draw_test::DrawWorld {
protected:
    // A context at the scale on a window of w x h.
    void open(int scale, int w, int h) {
        if (window) SDL_DestroyWindow(window);
        window = gl_test::make_window(w, h);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        start(scale);
        gl_renderer_present_probe_reset();
    }
    void TearDown() override {
        s_window_size_seam = nullptr;
        gl_renderer_set_interpolation(0, 0, 0.0, 0.0, 0.0);
        gl_renderer_set_interpolation_suspended(0);
        gl_renderer_set_display_aspect(4, 3);
        gl_renderer_set_scanlines(0, 0.5f);
        gl_renderer_set_post_gamma(1.0f);
        gl_renderer_set_fmv_filter(0);
        host_osd_reset_for_tests();
        present_seams_reset();
        g_video_vsync = 0;
        g_host_refresh_hz = 0.0;
        DrawWorld::TearDown();
    }

    // A flat rectangle drawn through the table (15-bit colour).
    void rect(int x, int y, int w, int h, uint16_t colour) {
        const GpuRenderBackend b = gl_test_table();
        b.set_draw_area(0, 0, 1023, 511);
        b.draw_flat_rect(x, y, w, h, colour);
    }
    static GpuRenderBackend gl_test_table() { return gl_draw_test::gl_table(); }

    // The screenshot the next present writes (through the mailbox).
    Shot shoot(const std::function<void()> &present) {
        const std::string path = dir.file("shot" + std::to_string(++shots) + ".png");
        const uint32_t seq = present_shot_seq();
        EXPECT_EQ(present_shot_request(path.c_str()), 1);
        present();
        Shot s;
        EXPECT_EQ(present_shot_seq(), seq + 1);
        if (!present_shot_ok()) return s;
        int n = 0;
        unsigned char *p = stbi_load(path.c_str(), &s.w, &s.h, &n, 3);
        if (!p) return Shot{};
        s.rgb.assign(p, p + size_t(s.w) * size_t(s.h) * 3);
        stbi_image_free(p);
        return s;
    }

    uint64_t swaps() const { return s_probe_swap; }
    uint64_t skips() const { return s_probe_skip; }

    ScratchDir dir{"gl_present"};
    int shots = 0;
};

// Every pixel inside the box has the colour, every one outside is black.
inline testing::AssertionResult picture_in(const Shot &s, Box b, uint32_t inside) {
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            const uint32_t want = b.has(x, y) ? inside : 0;
            if (s.word(x, y) != want)
                return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex
                                                   << s.word(x, y) << ", not " << want;
        }
    return testing::AssertionSuccess();
}

}  // namespace gl_present_test
