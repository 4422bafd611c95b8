// The OpenGL present compositor: the area filter's decision and its 2 x 2
// means, scanlines at three picture heights, the settings' clamps, the
// overlays' scale, margin and placement with real messages and volume bar,
// and a screenshot asked for while the window has no area.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "renderers/gl_renderer.h"
#include "renderers/renderer_neighbours.h"
#include "tests/gl-present/present_world.h"

namespace {

using namespace gl_present_test;

// Draws a known picture into VRAM, presents it through the compositor and compares the screenshot
// with values worked out on the CPU. Tests on this fixture call open() before drawing and shut the
// renderer down before opening another size. shoot() returns decoded pixels, so a picture outlives
// the context it came from. The settings test uses neither fixture nor context and puts shared
// settings back itself.
class GlCompositor : public PresentWorld {
protected:
    // A white triangle with slanted edges over black: at scale 4 its edges
    // fall inside VRAM pixels.
    void slanted_picture() {
        const GpuRenderBackend b = gl_test_table();
        b.set_draw_area(0, 0, 1023, 511);
        b.draw_flat_rect(0, 0, 320, 240, 0);
        b.draw_flat_triangle(10, 7, 300, 40, 60, 230, 0x7FFF);
    }
};

TEST_F(GlCompositor, TheAreaFilterAveragesWhenTheWindowIsSmallerThanTheSurface) {
    open(4, 1280, 960);
    slanted_picture();
    // 320 x 240 at scale 4 is a 1280 x 960 surface, the window's own size, so pixels match one to
    // one. White 0x7FFF shows as 31 << 3 = 248 per channel.
    const Shot big = shoot([] { gl_renderer_present_vram(0, 0, 320, 240, 0, 1); });
    ASSERT_TRUE(big.ok());
    // At the surface's own size: plain nearest, no averaged edge.
    for (int y = 0; y < big.h; ++y)
        for (int x = 0; x < big.w; ++x) ASSERT_TRUE(big.word(x, y) == 0 || big.word(x, y) == 0xF8F8F8u) << x << "," << y;
    gl_renderer_shutdown();
    open(4, 640, 480);
    slanted_picture();
    const Shot small = shoot([] { gl_renderer_present_vram(0, 0, 320, 240, 0, 1); });
    ASSERT_TRUE(small.ok());
    int worst = 0, blended = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            for (int c = 0; c < 3; ++c) {
                const int sum = big.at(2 * x, 2 * y)[c] + big.at(2 * x + 1, 2 * y)[c] + big.at(2 * x, 2 * y + 1)[c] +
                                big.at(2 * x + 1, 2 * y + 1)[c];
                const int v = small.at(x, y)[c];
                // Comparing 4 * v with the sum avoids a rounded division: two white samples of
                // four give 496, so v should be 124. The sums are multiples of 248, so the
                // difference moves in steps of 4, and the limit of 6 lets v be off by 1 but not by
                // 2.
                worst = std::max(worst, std::abs(4 * v - sum));
                blended += v != 0 && v != 248;
            }
    EXPECT_LE(worst, 4 + 2) << "within one level of the 2 x 2 mean";
    EXPECT_GT(blended, 0) << "the edges are averaged";
}

TEST_F(GlCompositor, ScaleOneNeverAverages) {
    // The surface is 320 x 240, again twice the window each way, so it is the scale and not the
    // size ratio that turns averaging off.
    open(1, 160, 120);
    slanted_picture();
    const Shot s = shoot([] { gl_renderer_present_vram(0, 0, 320, 240, 0, 1); });
    ASSERT_TRUE(s.ok());
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            const uint32_t v = s.word(x, y);
            ASSERT_TRUE(v == 0 || v == 0xF8F8F8u) << x << "," << y << " " << std::hex << v;
        }
}

TEST_F(GlCompositor, ScanlinesFollowThePictureHeight) {
    struct Case {
        int rows;
        // Share of the scanline strength expected at this height; the three values lie on (rows -
        // 240) / 240.
        float gate;
    } cases[] = {{480, 1.0f}, {360, 0.5f}, {240, 0.0f}};
    for (const Case &c : cases) {
        // A 4:3 window leaves no bars, so the picture is exactly c.rows high.
        open(1, c.rows * 4 / 3, c.rows);
        gl_renderer_set_scanlines(1, 0.5f);
        rect(0, 0, 320, 240, 0x7FFF);
        const Shot s = shoot([] { gl_renderer_present_vram(0, 0, 320, 240, 0, 1); });
        ASSERT_TRUE(s.ok());
        int worst = 0;
        for (int row = 0; row < c.rows; ++row) {
            // The beam over the texture's 512 lines, at the row's centre.
            const double v = (row + 0.5) / c.rows;
            const double p = v * 512.0 - std::floor(v * 512.0);
            const double beam = std::sin(3.14159265 * p);
            // White dims most where a line begins: row 7 of 480 gives 7.5 / 480 * 512 = 8, so p
            // and beam are 0 and want is 248 * 0.5 = 124. With 360 rows the darkest value is 186;
            // with 240 it stays 248.
            const double want = 248.0 * (1.0 - 0.5 * c.gate * (1.0 - beam));
            worst = std::max(worst, int(std::fabs(s.at(s.w / 2, row)[1] - want) + 0.5));
        }
        EXPECT_LE(worst, 3) << c.rows << " rows";
        gl_renderer_shutdown();
    }
}

TEST(GlCompositorSettings, SettersClampAndIgnore) {
    struct Gamma {
        float in, stored;
    } gammas[] = {{1.004f, 1.0f}, {0.2f, 0.5f}, {5.0f, 3.0f}, {NAN, 1.0f}, {2.2f, 2.2f}};
    for (const Gamma &g : gammas) {
        gl_renderer_set_post_gamma(g.in);
        EXPECT_FLOAT_EQ(gl_renderer_get_post_gamma(), g.stored) << g.in;
    }
    // A change invalidates the present state; 1.004 over 1.0 changes nothing.
    gl_renderer_set_post_gamma(1.0f);
    // Set after the call above, which changes 2.2 to 1.0 and would itself overwrite these two.
    // Path 0 is a value that an invalidation visibly replaces with -1.
    glr::s_force_present_remaining = 0;
    glr::s_last_present_path = 0;
    gl_renderer_set_post_gamma(1.004f);
    EXPECT_EQ(glr::s_last_present_path, 0);
    gl_renderer_set_post_gamma(1.5f);
    EXPECT_EQ(glr::s_last_present_path, -1);
    EXPECT_EQ(glr::s_force_present_remaining, 2);
    gl_renderer_set_post_gamma(1.0f);
    glr::s_force_present_remaining = 0;

    // The list ends in 2, 4: finding 2 afterwards shows that 4 did not replace it.
    for (unsigned f : {3u, 7u, 0u, 2u, 4u}) gl_renderer_set_fmv_filter(f);
    EXPECT_EQ(glr::s_fmv_filter_cfg, 2u);
    gl_renderer_set_fmv_filter(0);

    float strength = 0;
    gl_renderer_set_scanlines(1, 2.0f);
    EXPECT_EQ(gl_renderer_get_scanlines(&strength), 1);
    EXPECT_FLOAT_EQ(strength, 1.0f);
    gl_renderer_set_scanlines(0, -1.0f);
    EXPECT_EQ(gl_renderer_get_scanlines(&strength), 0);
    EXPECT_FLOAT_EQ(strength, 0.0f);
    gl_renderer_set_scanlines(0, 0.5f);
    // No context: no bezel.
    EXPECT_EQ(gl_renderer_set_bezel(nullptr, 0, 0), 0);
    EXPECT_EQ(gl_renderer_has_bezel(), 0);
}

// Each overlay pixel (i, j) of an image at scale s sits at (x + s i, y + s j).
testing::AssertionResult overlay_at(const Shot &s, const uint32_t *px, int w, int h, int scale, int x, int y) {
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            // Samples inside the block that a pixel is blown up to: with scale 2, x 16 and i 3 the
            // block is columns 22 and 23, and 23 is read.
            const int sx = x + scale * i + scale / 2, sy = y + scale * j + scale / 2;
            if (sx >= s.w || sy >= s.h) continue;
            if (s.word(sx, sy) != (px[size_t(j) * w + i] & 0xFFFFFFu))
                return testing::AssertionFailure() << "image pixel (" << i << ", " << j << ") at (" << sx << ", "
                                                   << sy << ")";
        }
    return testing::AssertionSuccess();
}

TEST_F(GlCompositor, OverlaysScaleWithTheWindowHeight) {
    struct Case {
        int win_w, win_h, scale, margin;
        int volume_x;  // -1: the right edge
    } cases[] = {
        {640, 400, 1, 8, -1},
        {40, 400, 1, 8, 8},  // too wide for the right edge: at the margin
        {240, 1080, 2, 16, -1},
        {600, 4320, 8, 64, -1},
    };
    for (const Case &c : cases) {
        int s = 0, m = 0;
        present_osd_scale(c.win_h, &s, &m);
        EXPECT_EQ(s, c.scale) << c.win_h;
        EXPECT_EQ(m, c.margin) << c.win_h;
        open(1, c.win_w, c.win_h);
        host_osd_push("HI", 5000);
        host_osd_show_volume(50, 5000);
        const uint32_t *msg = nullptr, *bar = nullptr;
        int mw = 0, mh = 0, bw = 0, bh = 0;
        ASSERT_EQ(host_osd_image(&msg, &mw, &mh), 1);
        ASSERT_EQ(host_osd_volume_image(&bar, &bw, &bh), 1);
        const Shot shot = shoot([] { gl_renderer_present_vram(0, 0, 320, 240, 0, 1); });
        ASSERT_TRUE(shot.ok());
        // For a bar 32 pixels wide, the 640 window gives 640 - 32 - 8 = 600. The 40 window would
        // give 0, inside the margin, so the table fixes it at 8.
        const int vx = c.volume_x >= 0 ? c.volume_x : c.win_w - s * bw - m;
        const int vy = (c.win_h - s * bh) / 2;
        EXPECT_TRUE(overlay_at(shot, bar, bw, bh, s, vx, vy)) << c.win_w << "x" << c.win_h;
        if (c.win_w > 200) {
            EXPECT_TRUE(overlay_at(shot, msg, mw, mh, s, m, m)) << c.win_w << "x" << c.win_h;
        }
        // Reset after the last reads through msg and bar, and before the next case, so that its
        // window starts without these overlays.
        host_osd_reset_for_tests();
        gl_renderer_shutdown();
    }
}

TEST_F(GlCompositor, AShotWithoutAWindowAreaFailsAndStillSwaps) {
    open(1, 320, 240);
    s_window_size_seam = [](int *w, int *h) { *w = 0, *h = 0; };
    const uint32_t seq = present_shot_seq();
    ASSERT_EQ(present_shot_request(dir.file("none.png").c_str()), 1);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    // The sequence advances on failure as well, so a caller waiting on it is released and then
    // asks present_shot_ok() for the outcome.
    EXPECT_EQ(present_shot_seq(), seq + 1);
    EXPECT_EQ(present_shot_ok(), 0);
    EXPECT_EQ(swaps(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.png")));
}

}  // namespace
