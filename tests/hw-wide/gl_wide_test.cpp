// The OpenGL renderer's native-wide surfaces on a real llvmpipe context:
// which batches the fast path keeps out of a surface and where the others
// land, the backdrop stretch factors, the margin clears, the four slots
// without eviction, and the aspect fit against the texture limit.
#include <gtest/gtest.h>

#include <vector>

#include "gpu/gpu_ws.h"
#include "gpu/gpu_ws_state.h"
#include "renderers/gl_wide.h"
#include "tests/gl-draw/draw_world.h"

namespace {

using namespace gl_draw_test;

constexpr uint16_t kTexel = 0x7C1F;  // magenta, mask bit clear
// A 5-bit 31 comes back as 0xFF when it was sampled from the texture or cleared, but as 0xF8 when
// a flat triangle drew it, so the flat tests below compare with 0xF80000 instead.
constexpr uint32_t kTexelRgb = 0xFF00FF;
// A 15-bit page at VRAM x 512.
constexpr uint16_t kPage = (2 << 7) | 8;

// Fixture at output scale 1. The wide size, the view and the fast-path switch are renderer state
// that outlives a test, so TearDown puts them back before the base class closes down.
class GlWide : public DrawWorld {
protected:
    void SetUp() override {
        DrawWorld::SetUp();
        // A fatal assertion in a called function returns only from that function, so SetUp has to
        // ask before it goes on with a context that may not exist.
        if (HasFatalFailure()) return;
        start(1);
        if (HasFatalFailure()) return;
        b = gl_table();
        reset_state(b);
        // A texture of opaque texels for the raw-textured cases.
        for (int y = 0; y < 256; ++y)
            for (int x = 512; x < 576; ++x) vram[size_t(y) * kW + x] = kTexel;
        // The texels were written straight into the vram array and not through the table, so they
        // are staged and flushed here, before a test samples the page.
        gl_renderer_restage_vram_after_savestate();
        gl_renderer_flush_cpu_uploads();
        gl_renderer_set_wide_fast(1);
        b.set_color_modulation(128, 128, 128, 1);
    }
    void TearDown() override {
        b.wide_configure(0, 0);
        glb_wide_set_view(0, 0, 0, 0);
        gl_renderer_set_wide_fast(1);
        DrawWorld::TearDown();
    }

    // A right triangle with its square corner at (x0, 20): the top row spans nearly x0 to x1 and
    // the span shrinks to nothing at row 60. u stays at or below 60, inside the 64 columns SetUp
    // filled, so every sample is kTexel.
    void textured(int x0, int x1) {
        b.draw_textured_triangle(x0, 20, 0, 0, x1, 20, 60, 0, x0, 60, 0, 40, 0, 0, kPage);
    }

    // The surface of a base as 0xAARRGGBB words, row y at index y, read
    // without the centre copy.
    std::vector<uint32_t> surface(int base) {
        // Queued batches reach the surface only at a flush. The framebuffer is then read directly,
        // because render_wide_display would first copy the centre in and hide what the fast path
        // left out.
        flush_batches();
        const GLuint fbo = wide_fbo_existing(base);
        EXPECT_NE(fbo, 0u);
        const int w = glr::g_wide_w * s_out_scale, h = kH * s_out_scale;
        std::vector<uint32_t> px(size_t(w) * h, 0);
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        p_glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // BGRA bytes read into a little-endian word give 0xAARRGGBB.
        p_glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return px;
    }
    // Indexes by the unscaled width, so it fits only the scale of 1 that SetUp starts with.
    static uint32_t at(const std::vector<uint32_t> &px, int x, int y) { return px[size_t(y) * glr::g_wide_w + x]; }

    GpuRenderBackend b{};
};

TEST_F(GlWide, TheTablesSlotsAreAllThereAndWideIsSupported) {
    EXPECT_NE(b.wide_configure, nullptr);
    EXPECT_NE(b.wide_set_view, nullptr);
    EXPECT_NE(b.wide_set_target, nullptr);
    EXPECT_NE(b.wide_disable_target, nullptr);
    EXPECT_NE(b.wide_clear, nullptr);
    EXPECT_NE(b.wide_clear_margins, nullptr);
    EXPECT_NE(b.render_wide_display, nullptr);
    EXPECT_NE(b.wide_dump_full, nullptr);
}

// Width 427, offset 53 (inner 321), base 0.
TEST_F(GlWide, TheFastPathKeepsCentreBatchesOutAndShiftsTheOthersByTheMargin) {
    b.wide_configure(427, 53);
    b.wide_set_target(0);
    ASSERT_NE(glr::g_wide_cur, 0u);
    // x 10 to 300 lies inside the 320 centre columns. At row 30 the triangle still reaches x 227,
    // so column 53 + 100 would be lit had it been drawn.
    textured(10, 300);
    std::vector<uint32_t> px = surface(0);
    EXPECT_EQ(at(px, 53 + 100, 30) & 0xFFFFFF, 0u) << "a centre batch reached the surface";
    // One vertex left of the centre is enough for the batch to be drawn into the surface: -40 + 53
    // = 13, and column 12 has to stay empty.
    textured(-40, 100);
    px = surface(0);
    EXPECT_EQ(at(px, 13, 21) & 0xFFFFFF, kTexelRgb) << "x -40 lands at column 13";
    EXPECT_EQ(at(px, 12, 21) & 0xFFFFFF, 0u);
    // The read-out runs the centre copy: the first triangle is there now.
    std::vector<uint32_t> out(size_t(427) * 512, 0);
    // The return value is the number of pixels written, 427 * 512.
    ASSERT_EQ(b.render_wide_display(out.data(), 427 * 4, 0, 0, 512), 427 * 512);
    EXPECT_EQ(out[size_t(30) * 427 + 53 + 100], 0xFF000000u | kTexelRgb);
}

// Same place as the textured centre batch above, but flat: it may be part of a backdrop to be
// stretched, so the fast path skips it only while the stretch is off.
TEST_F(GlWide, AFlatCentreBatchIsDrawnIntoTheSurfaceWhileTheStretchIsOn) {
    ASSERT_EQ(g_ws_bd_stretch_on, 1);
    b.wide_configure(427, 53);
    b.wide_set_target(0);
    b.draw_flat_triangle(10, 20, 300, 20, 10, 60, 0x001F);
    std::vector<uint32_t> px = surface(0);
    EXPECT_EQ(at(px, 53 + 20, 22) & 0xFFFFFF, 0xF80000u);
    g_ws_bd_stretch_on = 0;
    b.draw_flat_triangle(10, 100, 300, 100, 10, 140, 0x001F);
    // The triangle is still queued, so it is flushed before the switch goes back on; otherwise it
    // could be handled with the stretch enabled.
    flush_batches();
    g_ws_bd_stretch_on = 1;
    px = surface(0);
    EXPECT_EQ(at(px, 53 + 20, 102) & 0xFFFFFF, 0u) << "without the stretch the fast path skips it";
}

TEST_F(GlWide, TheStretchFactorIsTheWidthOverTheInnerWidthAndTheEdgeFormIsNegative) {
    b.wide_configure(427, 53);
    b.wide_set_target(0);
    const int saved_edge = g_ws_tex_edge_pct, saved_pct = g_ws_bd_stretch_pct;
    // With both percentages at 0 the factor comes from the widths: the inner width is 427 - 2 * 53
    // = 321, the factor 427 / 321 or about 1.33, and the centre 321 / 2 = 160.5. A percentage
    // above 0 replaces the factor, so 150 gives 1.5 and 120 gives 1.2.
    g_ws_tex_edge_pct = 0;
    g_ws_bd_stretch_pct = 0;
    float scale = 0, centre = 0;
    wide_bd_scale(0, &scale, &centre);
    EXPECT_EQ(scale, 1.0f);
    EXPECT_EQ(centre, 0.0f);
    wide_bd_scale(1, &scale, &centre);
    EXPECT_FLOAT_EQ(scale, 427.0f / 321.0f);
    EXPECT_FLOAT_EQ(centre, 160.5f);
    wide_bd_scale(2, &scale, &centre);
    EXPECT_FLOAT_EQ(scale, -427.0f / 321.0f);
    g_ws_tex_edge_pct = 150;
    wide_bd_scale(2, &scale, &centre);
    EXPECT_FLOAT_EQ(scale, -1.5f);
    g_ws_bd_stretch_pct = 120;
    wide_bd_scale(1, &scale, &centre);
    EXPECT_FLOAT_EQ(scale, 1.2f);
    // The checks above are all EXPECTs, which do not leave the test, so the restore is reached
    // even when one fails.
    g_ws_tex_edge_pct = saved_edge;
    g_ws_bd_stretch_pct = saved_pct;
}

TEST_F(GlWide, MarginClearsNeedAnOffsetAndLeaveTheCentreAlone) {
    // Without an offset there are no margins, so the call returns 0 and draws nothing.
    b.wide_configure(400, 0);
    b.wide_set_target(0);
    EXPECT_EQ(b.wide_clear_margins(0, 0, 512, 0x03E0, 3), 0);
    std::vector<uint32_t> px = surface(0);
    EXPECT_EQ(at(px, 0, 10), 0u);
    b.wide_configure(400, 40);
    EXPECT_EQ(b.wide_clear(0, 0, 512, 0x001F), 1);
    // Rows 8 to 23 in columns 0 to 39 and 360 to 399. The mask bit of 0x83E0 shows up as alpha
    // 0xFF, while the full clear's 0x001F has it clear and reads back with alpha 0.
    EXPECT_EQ(b.wide_clear_margins(0, 8, 16, 0x83E0, 3), 1);
    px = surface(0);
    EXPECT_EQ(at(px, 0, 10), 0xFF00FF00u);
    EXPECT_EQ(at(px, 39, 23), 0xFF00FF00u);
    EXPECT_EQ(at(px, 360, 10), 0xFF00FF00u);
    EXPECT_EQ(at(px, 399, 23), 0xFF00FF00u);
    EXPECT_EQ(at(px, 40, 10), 0x00FF0000u) << "the centre keeps the full clear";
    EXPECT_EQ(at(px, 359, 10), 0x00FF0000u);
    EXPECT_EQ(at(px, 0, 7), 0x00FF0000u) << "rows outside the clear";
    EXPECT_EQ(at(px, 0, 24), 0x00FF0000u);
}

TEST_F(GlWide, AFifthBaseGetsNoSurfaceAndPresentsFourThree) {
    b.wide_configure(424, 52);
    // Three distinct bases take three slots; coming back to 0 and 320 finds their surfaces again.
    // Base 256 then takes the fourth.
    for (int base : {0, 320, 640, 0, 320}) {
        b.wide_set_target(base);
        EXPECT_NE(glr::g_wide_cur, 0u) << base;
    }
    b.wide_set_target(0);
    b.wide_set_target(256);
    EXPECT_NE(glr::g_wide_cur, 0u);
    b.wide_set_target(700);
    EXPECT_EQ(glr::g_wide_cur, 0u) << "a fifth base";
    // Both calls return 0 for a base without a surface. The caller sees from this that it has to
    // present the 4:3 picture.
    EXPECT_EQ(gl_renderer_present_wide_fbo(700, 0, 240, 0), 0);
    EXPECT_EQ(b.render_wide_display(nullptr, 0, 700, 0, 240), 0);
    // A new width frees all four.
    b.wide_configure(428, 54);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s_wide_fbo[i], 0u);
    b.wide_set_target(700);
    EXPECT_NE(glr::g_wide_cur, 0u);
}

// limit and scale go into the renderer's globals, num and den are the aspect asked for; result is
// 1 when the aspect had to be reduced, and the last two are what num and den hold afterwards.
struct FitCase {
    int num, den, limit, scale;
    int result, want_num, want_den;
};

TEST_F(GlWide, TheAspectFitsTheTextureLimit) {
    const int saved_limit = s_gl_max_dim, saved_scale = s_out_scale;
    // 16:9 needs 426 columns, and 8192 / 8 = 1024 are there. 21:9 needs 560, but 6400 / 12 allows
    // 533; 133:60 is the aspect of 532 columns (532 / 320 * 4 / 3). 4096 / 16 = 256 does not even
    // hold the 320 columns, so the aspect falls back to 4:3.
    const FitCase cases[] = {
        {16, 9, 8192, 8, 0, 16, 9},
        {21, 9, 6400, 12, 1, 133, 60},
        {16, 9, 4096, 16, 1, 4, 3},
    };
    for (const FitCase &c : cases) {
        s_gl_max_dim = c.limit;
        s_out_scale = c.scale;
        int num = c.num, den = c.den;
        EXPECT_EQ(gl_renderer_fit_wide_aspect(320, &num, &den), c.result) << c.limit;
        EXPECT_EQ(num, c.want_num) << c.limit;
        EXPECT_EQ(den, c.want_den) << c.limit;
    }
    s_gl_max_dim = saved_limit;
    s_out_scale = saved_scale;
    int num = 16, den = 9;
    // A null pointer or a framebuffer width of 0 is answered with 0.
    EXPECT_EQ(gl_renderer_fit_wide_aspect(320, nullptr, &den), 0);
    EXPECT_EQ(gl_renderer_fit_wide_aspect(0, &num, &den), 0);
}

// Without the fast path the centre is the surface's own drawing: the
// rectangle's triangles stay out of it, so the centre blends once as the
// margins do.
TEST_F(GlWide, ASemiTransparentFullWidthBackdropBlendsOnceAcrossTheSurface) {
    gl_renderer_set_wide_fast(0);
    b.wide_configure(424, 52);
    b.wide_set_target(0);
    b.wide_clear(0, 0, 512, 0x0000);
    b.fill_rect(0, 0, 320, 240, 0x0000);
    b.set_semi_transparency(1, 0);
    // Half of 248 over black is 124. A second blend on the same pixel would give 124 / 2 + 124 =
    // 186, well outside the tolerance of 1.
    b.draw_flat_rect(0, 10, 320, 20, 0x7C00);  // blue at one half
    b.set_semi_transparency(0, 0);
    std::vector<uint32_t> out(size_t(424) * 512, 0);
    ASSERT_GT(b.render_wide_display(out.data(), 424 * 4, 0, 0, 512), 0);
    // Both margins with their outer columns, and the centre's first and last columns, 52 and 371,
    // where a seam would show.
    for (int x : {0, 10, 51, 52, 200, 371, 423}) {
        const uint32_t blue = out[size_t(15) * 424 + x] & 0xFF;
        EXPECT_NEAR(int(blue), 124, 1) << "column " << x;
    }
    EXPECT_EQ(out[size_t(9) * 424 + 10] & 0xFFFFFF, 0u) << "rows outside the rectangle";
    int w = 0, h = 0;
    // The capacity is passed in pixels, and the size of the dump comes back through w and h.
    EXPECT_EQ(b.wide_dump_full(out.data(), int(out.size()), &w, &h, 0), 424 * 512);
    EXPECT_EQ(w, 424);
    EXPECT_EQ(h, 512);
}

TEST_F(GlWide, TheBackdropStatisticsMoveToTheDebugGlobalsAtEveryPresent) {
    b.wide_configure(424, 52);
    b.wide_set_target(320);
    s_bdg_prims = 7;
    s_bdg_applied = 2;
    // Entering a present copies the counters and the target's base, width and offset to the
    // globals, then sets the counters to zero so that the next frame counts afresh.
    gl_perf_present_enter();
    EXPECT_EQ(g_bdg_prims, 7);
    EXPECT_EQ(g_bdg_applied, 2);
    EXPECT_EQ(g_bdg_cur, 1);
    EXPECT_EQ(g_bdg_base, 320);
    EXPECT_EQ(g_bdg_w, 424);
    EXPECT_EQ(g_bdg_off, 52);
    EXPECT_EQ(s_bdg_prims, 0u);
    EXPECT_EQ(s_bdg_applied, 0);
}

}  // namespace
