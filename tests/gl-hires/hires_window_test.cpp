// The high-resolution window engaged cheaply with PSX_GL_MAX_DIM and
// PSX_GL_HIRES_WINDOW: tiles made for displayed ranges, merged when the
// union fits and added beside otherwise, the fifth range refused once, the
// replay of recorded draws into the tiles they meet, fills, uploads and
// copies inside tiles, the capture size limit, and blending from a tile.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/gl-hires/hires_world.h"

namespace {

using namespace gl_hires_test;

constexpr uint16_t kRed15 = 0x001F, kGreen15 = 0x03E0, kBlue15 = 0x7C00;

class GlHiresWindow : public HiresWorld {
protected:
    // A context at 4x on a 320 x 240 window with the given limit and the
    // window variable (null: unset).
    std::string engage(const char *max_dim, const char *hires) {
        setenv("PSX_GL_MAX_DIM", max_dim, 1);
        if (hires) setenv("PSX_GL_HIRES_WINDOW", hires, 1);
        open_at(4, 320, 240);
        EXPECT_EQ(s_hiw, 1);
        EXPECT_EQ(s_hr_scale, 1);
        EXPECT_EQ(s_out_scale, 4);
        return init_out;
    }
    std::string present(int x, int w) {
        return output_of([&] { gl_renderer_present_vram(x, 0, w, 240, 0, 1); });
    }
    // The tile's pixel at VRAM column c, row r (its top-left output pixel).
    static uint32_t tile_pixel(const GlHiresTile &t, int c, int r) {
        uint8_t px[4] = {};
        const int n = s_out_scale;
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, t.fbo);
        p_glReadPixels((c - t.x0) * n, r * n, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
    }
    // The 1x surface's pixel at VRAM column c, row r.
    static uint32_t surface_pixel(int c, int r) {
        uint8_t px[4] = {};
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
        p_glReadPixels(c, r, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
    }
    // The tile agrees with the 1x surface at (c, r), which is not the
    // background.
    static testing::AssertionResult agrees(const GlHiresTile &t, int c, int r, bool drawn = true) {
        const uint32_t a = tile_pixel(t, c, r), b = surface_pixel(c, r);
        if (a != b) return testing::AssertionFailure() << std::hex << "tile " << a << ", surface " << b;
        if (drawn && b == 0x404040u) return testing::AssertionFailure() << "nothing drawn at " << c << "," << r;
        return testing::AssertionSuccess();
    }
    // The tiles in use as "[x0,x1) ..." in slot order.
    static std::string tiles() {
        std::string out;
        for (int i = 0; i < s_hiw_n; ++i)
            out += (i ? " [" : "[") + std::to_string(s_hiw_t[i].x0) + "," + std::to_string(s_hiw_t[i].x1) + ")";
        return out;
    }
};

TEST_F(GlHiresWindow, ADisplayGetsItsTileAndAMoveASecondOne) {
    engage("2048", nullptr);
    EXPECT_EQ(present(0, 320),
              "tolvane: GL high-resolution window x=[0,320) at 4x: 1280x2048 (20 MiB; 1 tile)\n");
    EXPECT_EQ(tiles(), "[0,320)");
    // The union is 2560 pixels wide, past the limit: a tile beside.
    EXPECT_EQ(present(320, 320),
              "tolvane: GL high-resolution window x=[320,640) at 4x: 1280x2048 (20 MiB; 2 tiles)\n");
    EXPECT_EQ(tiles(), "[0,320) [320,640)");
    EXPECT_EQ(present(0, 320), "") << "an existing tile is reused";
    EXPECT_EQ(s_hiw_grows, 2);
}

TEST_F(GlHiresWindow, RangesMergeWhenTheUnionFits) {
    engage("4096", "1");
    present(0, 320);
    present(320, 320);
    EXPECT_EQ(tiles(), "[0,640)");
    gl_renderer_shutdown();
    engage("4096", "1");
    present(100, 200);
    EXPECT_EQ(tiles(), "[64,320)");
}

TEST_F(GlHiresWindow, TheFifthRangeIsRefusedOnceAndShownAt1x) {
    engage("2048", nullptr);
    for (int x : {0, 320, 640}) present(x, 320);
    present(960, 64);
    ASSERT_EQ(s_hiw_n, 4);
    const uint64_t swaps_before = swaps();
    const std::string out = present(300, 40);
    EXPECT_EQ(out,
              "tolvane: GL high-resolution window [256,384) at 4x does not fit beside 4 tiles (GPU limit 2048, "
              "2048 MiB budget); that display presents at 1x\n");
    EXPECT_EQ(swaps(), swaps_before + 1) << "presented from the 1x surface";
    EXPECT_EQ(s_hiw_n, 4);
    EXPECT_EQ(present(290, 60), "") << "logged once per context";
    EXPECT_EQ(s_hiw_n, 4);
}

TEST_F(GlHiresWindow, AFailedAllocationIsLoggedOnceAndShownAt1x) {
    engage("2048", nullptr);
    s_hiw_fail_next_alloc = 1;
    const uint64_t swapped = swaps();
    EXPECT_EQ(present(0, 320),
              "tolvane: GL high-resolution window 1280x2048 failed to allocate; that display presents at 1x\n");
    EXPECT_EQ(s_hiw_n, 0);
    EXPECT_EQ(swaps(), swapped + 1);
    rect(0, 0, 320, 240, kRed15);
    EXPECT_EQ(present(0, 320),
              "tolvane: GL high-resolution window x=[0,320) at 4x: 1280x2048 (20 MiB; 1 tile)\n")
        << "the next try allocates";
}

TEST_F(GlHiresWindow, DrawsAreRecordedForTheTilesTheyMeet) {
    engage("2048", nullptr);
    present(0, 320);
    present(320, 320);
    const GpuRenderBackend b = gl_test_table();
    // Outside every tile: drawn at 1x only.
    uint64_t cmds = s_hq_cmds;
    b.set_draw_area(700, 0, 800, 511);
    b.draw_flat_rect(700, 10, 50, 50, kRed15);
    flush_batches();
    EXPECT_EQ(s_hq_cmds, cmds);
    // Across both tiles: one record, replayed into each, clipped to the draw
    // area.
    cmds = s_hq_cmds;
    b.set_draw_area(0, 0, 1023, 100);
    b.draw_flat_rect(300, 50, 40, 100, kBlue15);
    flush_batches();
    EXPECT_EQ(s_hq_cmds, cmds + 1);
    hiw_flush_queue();
    EXPECT_EQ(s_hq_n, 0);
    EXPECT_EQ(surface_pixel(310, 60), 0x0000F8u);
    EXPECT_TRUE(agrees(s_hiw_t[0], 310, 60));
    EXPECT_TRUE(agrees(s_hiw_t[1], 330, 60));
    EXPECT_EQ(tile_pixel(s_hiw_t[1], 330, 120), 0x404040u) << "below the draw area";
    // A fill clears inside the tile, a copy repeats inside it.
    b.fill_rect(16, 200, 32, 16, kRed15);
    EXPECT_TRUE(agrees(s_hiw_t[0], 20, 205));
    b.copy_rect(16, 200, 100, 300, 32, 16);
    EXPECT_TRUE(agrees(s_hiw_t[0], 110, 305));
    // A CPU upload lands in the tile too.
    const std::vector<uint16_t> words(size_t(8) * 8, kGreen15);
    b.vram_transfer_in(400, 400, 8, 8, words.data());
    gl_renderer_flush_cpu_uploads();
    EXPECT_EQ(surface_pixel(404, 404), 0x00F800u);
    EXPECT_TRUE(agrees(s_hiw_t[1], 404, 404));
}

TEST_F(GlHiresWindow, CapturesAreLimitedToTheWindowsPicture) {
    engage("2048", nullptr);
    int w = 0, h = 0;
    hiw_capture_size(320 * 8, 240 * 8, 1, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    hiw_capture_size(100, 80, 1, &w, &h);
    EXPECT_EQ(w, 100) << "smaller than the picture: unchanged";
    EXPECT_EQ(h, 80);
    gl_renderer_shutdown();
    unsetenv("PSX_GL_MAX_DIM");
    open_at(4, 320, 240);
    ASSERT_EQ(s_hiw, 0);
    hiw_capture_size(320 * 8, 240 * 8, 1, &w, &h);
    EXPECT_EQ(w, 320 * 8) << "without the window: the full source size";
    EXPECT_EQ(h, 240 * 8);
}

TEST_F(GlHiresWindow, BlendingCapturesFromTheTileAndARefusedRangePresentsDirectly) {
    engage("2048", nullptr);
    output_of([] { gl_renderer_set_interpolation(1, 0, 120.0, 0.0, 60.0); });
    rect(0, 0, 320, 240, kRed15);
    present(0, 320);
    EXPECT_EQ(s_interp_captures, 1u);
    EXPECT_EQ(s_interp_src_w, 320 * 4);
    EXPECT_EQ(s_interp_w, 320) << "stored at the window's picture size";
    EXPECT_EQ(s_interp_source_path, 0);
    ASSERT_EQ(g_pictures.size(), 2u);
    EXPECT_EQ(g_pictures[1].red(160, 120), 248);
    // Fill the four tiles, then a range that is refused.
    for (int x : {320, 640}) present(x, 320);
    present(960, 64);
    const uint64_t captures = s_interp_captures, blended = s_interp_swaps, swapped = swaps();
    present(300, 40);
    EXPECT_EQ(s_interp_captures, captures) << "no capture without a tile";
    EXPECT_EQ(s_interp_swaps, blended);
    EXPECT_EQ(swaps(), swapped + 1);
}

TEST_F(GlHiresWindow, TheQueueGrowsByItsRules) {
    hiw_queue_free();
    const std::vector<float> v(size_t(160000), 0.5f);
    struct Case {
        int count, per_vertex;
        int want_cap;
        size_t want_pool;
    } cases[] = {
        {10, kGeoVertexFloats, 256, 65536},        // the first pool
        {11000, kGeoVertexFloats, 256, 131072},    // an existing pool doubles
        {3, kTexVertexFloats, 256, 131072},
    };
    for (const Case &c : cases) {
        ASSERT_NE(hiw_enqueue(kHiresKindFlat, v.data(), c.count, c.per_vertex), nullptr);
        EXPECT_EQ(s_hq_cap, c.want_cap);
        EXPECT_EQ(s_hq_vcap, c.want_pool);
    }
    while (s_hq_n < 256) hiw_enqueue(kHiresKindFlat, v.data(), 1, kGeoVertexFloats);
    EXPECT_EQ(s_hq_cap, 256);
    const GlHiresCommand *c = hiw_enqueue(kHiresKindTex, v.data(), 2, kTexVertexFloats);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(s_hq_cap, 512) << "the command array doubles";
    EXPECT_EQ(c->count, 2);
    EXPECT_EQ(s_hq_v[c->first + 39], 0.5f);
    // A first request past 65,536 floats: 131,072 doubled until it fits.
    hiw_queue_free();
    ASSERT_NE(hiw_enqueue(kHiresKindTex, v.data(), 4000, kTexVertexFloats), nullptr);
    EXPECT_EQ(s_hq_vcap, 131072u);
    hiw_queue_free();
    ASSERT_NE(hiw_enqueue(kHiresKindTex, v.data(), 4000, 40), nullptr);  // 160,000 floats
    EXPECT_EQ(s_hq_vcap, 262144u);
    hiw_queue_free();
}

}  // namespace
