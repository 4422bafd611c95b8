// The OpenGL renderer's native-wide presents on a real llvmpipe context:
// frame blending's pair starts again when the presents change between the
// VRAM surface and a wide surface (no blend mixes the two), and with the
// high-resolution window engaged a wide batch is recorded with its surface
// and drawn into it by the window's replay.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "renderers/gl_wide.h"
#include "tests/gl-hires/hires_world.h"

namespace {

using namespace gl_hires_test;

constexpr uint16_t kWhite15 = 0x7FFF, kRed15 = 0x001F;
constexpr int kWideW = 426, kOff = 53;  // 16:9 over 320 columns

class GlWidePresent : public HiresWorld {
protected:
    void TearDown() override {
        unsetenv("PSX_GL_MAX_DIM");
        if (s_raster_ok) glb_wide_configure(0, 0);
        HiresWorld::TearDown();
    }
};

// The state says the pair holds one frame; the pictures of the interval
// show it unmixed at every weight. A blend below weight 1 is what would
// show a mix; an interval begun late (a loaded machine) keeps only its
// last slot, so the switch is tried again until one was shown.
TEST_F(GlWidePresent, AWidePresentAfterAVramPresentStartsTheBlendingPairAgain) {
    open_at(1, kWideW, 240);
    gl_renderer_set_display_aspect(16, 9);
    output_of([] { gl_renderer_set_interpolation(1, 0, 120.0, 0.0, 60.0); });
    glb_wide_configure(kWideW, kOff);
    bool partial_wide = false, partial_vram = false;
    for (int attempt = 0; attempt < 5 && !(partial_wide && partial_vram); ++attempt) {
        // Two white frames from VRAM: the pair holds both.
        glb_wide_disable_target();
        for (int i = 0; i < 2; ++i) {
            rect(0, 0, 320, 240, kWhite15);
            gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
        }
        ASSERT_EQ(s_interp_source_path, 0);
        ASSERT_EQ(s_interp_valid, 2);
        // A black frame drawn into the wide surface (a full-width backdrop).
        glb_wide_set_target(0);
        ASSERT_NE(glr::g_wide_cur, 0u);
        rect(0, 0, 320, 240, 0);
        g_pictures.clear();
        ASSERT_EQ(gl_renderer_present_wide_fbo(0, 0, 240, 0), 1);
        EXPECT_EQ(s_interp_source_path, 1);
        ASSERT_EQ(s_interp_valid, 1) << "the pair holds the wide frame alone";
        for (const Picture &p : g_pictures) {
            partial_wide = partial_wide || p.alpha < 1.0f;
            for (int x : {5, kWideW / 2, kWideW - 5})
                EXPECT_EQ(p.red(x, 120), 0) << "a blend with the white VRAM frame at weight " << p.alpha;
        }
        // And back: a white VRAM frame after the wide one is not mixed either.
        glb_wide_disable_target();
        rect(0, 0, 320, 240, kWhite15);
        g_pictures.clear();
        gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
        EXPECT_EQ(s_interp_source_path, 0);
        ASSERT_EQ(s_interp_valid, 1);
        for (const Picture &p : g_pictures) {
            partial_vram = partial_vram || p.alpha < 1.0f;
            EXPECT_EQ(p.red(kWideW / 2, 120), 248) << "weight " << p.alpha;
        }
    }
}

TEST_F(GlWidePresent, WithTheWindowEngagedWideBatchesAreRecordedWithTheSurfaceAndReplayed) {
    constexpr int n = 4;
    setenv("PSX_GL_MAX_DIM", "2048", 1);
    open_at(n, 2 * kWideW, 480);
    ASSERT_EQ(s_hiw, 1);
    ASSERT_EQ(s_hr_scale, 1);
    // The displayed framebuffer's tile.
    output_of([] { gl_renderer_present_vram(0, 0, 320, 240, 0, 1); });
    ASSERT_EQ(s_hiw_n, 1);
    glb_wide_configure(kWideW, kOff);
    glb_wide_set_target(0);
    ASSERT_NE(glr::g_wide_cur, 0u);
    const GpuRenderBackend b = gl_test_table();
    b.set_draw_area(0, 0, 1023, 511);
    // Past the left edge: x -40 lands at surface column 13.
    b.draw_flat_triangle(-40, 20, 100, 20, -40, 60, kRed15);
    flush_batches();
    int with_surface = 0;
    for (int i = 0; i < s_hq_n; ++i)
        with_surface += s_hq[i].wide_fbo == glr::g_wide_cur && s_hq[i].wide_xoff == kOff;
    EXPECT_EQ(with_surface, 1) << s_hq_n << " commands recorded";
    const int w = kWideW * n;
    std::vector<uint32_t> px(size_t(w) * 240 * n, 0);
    ASSERT_EQ(glb_render_wide_display(px.data(), w * 4, 0, 0, 240), w * 240 * n);
    EXPECT_EQ(s_hq_n, 0) << "the read-back replays the queue";
    auto at = [&](int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFFu; };
    EXPECT_EQ(at(13 * n + 1, 30 * n), 0xF80000u) << "drawn into the surface by the replay";
    EXPECT_EQ(at((kOff + 90) * n + 1, 21 * n + 1), 0xF80000u);
    EXPECT_NE(at(13 * n - 1, 30 * n), 0xF80000u);
    // The tile holds the framebuffer's own columns of the triangle.
    EXPECT_EQ(at(kOff * n + 2, 21 * n + 2), 0xF80000u);
}

}  // namespace
