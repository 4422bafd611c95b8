// The OpenGL present paths: the letterbox rule and its black bars, CPU
// frames (short frames, the texture kept or reallocated, a 24-bit frame
// shown pixel for pixel), the skip test with its exceptions, the force
// counter, the present-dirty map and the held image.
#include <gtest/gtest.h>

#include <cstring>

#include "renderers/gl_renderer.h"
#include "tests/gl-present/present_world.h"

namespace {

using namespace gl_present_test;

// Presents VRAM pictures, CPU frames, blank frames and held images, then checks the pixels that
// reached the window and the counters that tell a swap from a skip. open() zeroes the swap and
// skip counters, so absolute counts run from the latest open(); the reallocation count and the
// record sequence are instead compared with a value read beforehand. The letterbox table is plain
// arithmetic and needs no context.
constexpr uint16_t kWhite15 = 0x7FFF;
constexpr uint32_t kWhiteDrawn = 0xF8F8F8;  // c << 3 per channel

TEST(GlPresentLetterbox, TheRuleTable) {
    // The picture takes the largest size of its aspect that fits and is centred: 16:9 in 640 x 480
    // is 640 * 9 / 16 = 360 high, leaving 120 / 2 = 60 on either side. For 640 x 481, 1 / 2 rounds
    // down to y = 0.
    struct Case {
        int win_w, win_h, num, den;
        GlRect want;
    } cases[] = {
        {640, 480, 16, 9, {0, 60, 640, 360}},
        {640, 480, 4, 3, {0, 0, 640, 480}},
        {1000, 480, 4, 3, {180, 0, 640, 480}},
        {640, 481, 4, 3, {0, 0, 640, 480}},  // the odd row goes to the top bar
        {640, 480, 0, 3, {0, 0, 640, 480}},  // no aspect: 4:3
    };
    for (const Case &c : cases) {
        const GlRect r = present_letterbox(c.win_w, c.win_h, c.num, c.den);
        EXPECT_EQ(r.x, c.want.x) << c.win_w << "x" << c.win_h;
        EXPECT_EQ(r.y, c.want.y) << c.win_w << "x" << c.win_h;
        EXPECT_EQ(r.w, c.want.w) << c.win_w << "x" << c.win_h;
        EXPECT_EQ(r.h, c.want.h) << c.win_w << "x" << c.win_h;
    }
}

class GlPresent : public PresentWorld {};

TEST_F(GlPresent, VramPicturesHaveExactBlackBars) {
    struct Case {
        // With fit43 set, the 16:9 display aspect is passed over and the picture is fitted as 4:3.
        int win_w, win_h, num, den, fit43;
        Box picture;  // from the top-left
    } cases[] = {
        {640, 480, 16, 9, 0, {0, 60, 640, 360}},
        {640, 480, 16, 9, 1, {0, 0, 640, 480}},
        {1000, 480, 4, 3, 0, {180, 0, 640, 480}},
    };
    for (const Case &c : cases) {
        open(1, c.win_w, c.win_h);
        gl_renderer_set_display_aspect(c.num, c.den);
        rect(0, 0, 320, 240, kWhite15);
        const Shot s = shoot([&] { gl_renderer_present_vram(0, 0, 320, 240, 0, c.fit43); });
        ASSERT_TRUE(s.ok());
        ASSERT_EQ(s.w, c.win_w);
        EXPECT_TRUE(picture_in(s, c.picture, kWhiteDrawn)) << c.win_w << "x" << c.win_h << " fit " << c.fit43;
        EXPECT_EQ(s_last_present_path, 0);
        gl_renderer_shutdown();
    }
}

TEST_F(GlPresent, CpuFramesKeepTheLineHeightAndReuseTheirTexture) {
    open(1, 640, 480);
    // At 240 lines a line is 2 window rows high. 128 lines keep that, 128 * 2 = 256 rows from (480
    // - 256) / 2 = 112, while 192 lines are stretched to the full 480.
    struct Case {
        int rows;
        Box picture;
    } cases[] = {
        {128, {0, 112, 640, 256}},
        {192, {0, 0, 640, 480}},
        {240, {0, 0, 640, 480}},
    };
    for (const Case &c : cases) {
        const std::vector<uint32_t> frame(size_t(320) * c.rows, 0xFFFFFFFFu);
        const uint64_t reallocs = s_present_reallocs;
        const Shot s = shoot([&] { gl_renderer_present(frame.data(), 320, c.rows, 0, 1, 0); });
        ASSERT_TRUE(s.ok());
        EXPECT_TRUE(picture_in(s, c.picture, 0xFFFFFF)) << c.rows << " rows";
        EXPECT_EQ(s_present_reallocs, reallocs + 1) << "a new size reallocates";
        gl_renderer_present(frame.data(), 320, c.rows, 0, 1, 0);
        EXPECT_EQ(s_present_reallocs, reallocs + 1) << "the same size reuses";
        EXPECT_EQ(s_last_present_path, 2);
    }
}

TEST_F(GlPresent, ACpuFrameInAWindowOfItsSizeIsShownPixelForPixel) {
    open(1, 320, 240);
    std::vector<uint32_t> frame(size_t(320) * 240);
    uint32_t seed = 12345;
    for (uint32_t &p : frame) {
        // The fixed seed makes failures repeat, and the unsigned arithmetic wraps by definition.
        // The shift drops the low bits, the least random in such a generator, and leaves 24 bits
        // of colour under a full top byte.
        seed = seed * 1664525u + 1013904223u;
        p = 0xFF000000u | (seed >> 8);
    }
    const Shot s = shoot([&] { gl_renderer_present(frame.data(), 320, 240, 0, 1, 0); });
    ASSERT_TRUE(s.ok());
    int differ = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) differ += s.word(x, y) != (frame[size_t(y) * 320 + x] & 0xFFFFFFu);
    EXPECT_EQ(differ, 0);
}

TEST_F(GlPresent, AnUnchangedPictureIsSkippedUnlessSomethingMustShow) {
    struct Case {
        const char *what;
        std::function<void()> on;
    } cases[] = {
        {"nothing", [] {}},
        {"an overlay pending", [] { host_osd_push("present", 5000); }},
        {"vsync owning the cadence",
         [] {
             unsetenv("PSX_TRUST_DRIVER_VSYNC");
             // The reset comes before the assignments so that it can't undo proc_version. Where
             // vsync sets the pace, skipping a swap would also skip its wait, so an unchanged
             // picture must still be swapped.
             present_seams_reset();
             g_present_seams.proc_version = nullptr;
             g_video_vsync = 1;
             g_present_vsync_disabled = 0;
             g_frame_interpolation = 0;
             g_netplay_vsync_forced_off = 0;
             g_guest_frame_period_ms = 1000.0 / 59.94;
             g_frame_period_ms = 1000.0 / 60.0;
             g_host_refresh_hz = 60.0;
         }},
        // One source interval of 60 Hz at 120 presents/s: two blended swaps.
        {"blending on", [] { gl_renderer_set_interpolation(1, 0, 120.0, 0.0, 60.0); }},
    };
    for (const Case &c : cases) {
        open(1, 320, 240);
        rect(0, 0, 320, 240, kWhite15);
        gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
        ASSERT_EQ(swaps(), 1u) << c.what;
        c.on();
        gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
        // Expectations hang on the label text, so renaming a case changes what is expected. After
        // the first swap, blending adds two and the other exceptions one.
        const bool skip = std::strcmp(c.what, "nothing") == 0;
        const bool blending = std::strcmp(c.what, "blending on") == 0;
        EXPECT_EQ(skips(), skip ? 1u : 0u) << c.what;
        EXPECT_EQ(swaps(), skip ? 1u : blending ? 3u : 2u) << c.what;
        // Undoes the case's settings before the next one; the framework calls it again after the
        // test, so it must stand being run twice in a row.
        TearDown();
    }
}

TEST_F(GlPresent, AfterInvalidationEightPresentsSwap) {
    open(1, 320, 240);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    ASSERT_EQ(skips(), 1u);
    gl_renderer_invalidate_present();
    uint32_t force = 0;
    gl_renderer_present_probe_take(nullptr, nullptr, nullptr, &force);
    EXPECT_EQ(force, 8u);
    for (int i = 0; i < 8; ++i) gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    EXPECT_EQ(swaps(), 9u);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    EXPECT_EQ(swaps(), 9u);
    uint64_t skipped = 0, swapped = 0;
    gl_renderer_present_probe_take(&skipped, &swapped, nullptr, &force);
    // One skip before the invalidation and one after the eight forced swaps: the earlier take
    // passed null for this counter and left it standing.
    EXPECT_EQ(skipped, 2u);
    EXPECT_EQ(swapped, 9u);
    EXPECT_EQ(force, 0u);
    EXPECT_EQ(s_probe_skip, 0u) << "taken counters are zeroed";
}

TEST_F(GlPresent, OnlyDrawsInsideTheDisplayedRectangleMakeAPresent) {
    open(1, 320, 240);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    // Columns 0 to 319 and rows 0 to 239 are shown, so x = 320 and y = 240 are the first outside
    // and (319, 239) is the last pixel inside.
    struct Case {
        const char *what;
        Box draw;
        bool presents;
    } cases[] = {
        {"right of it", {320, 0, 64, 240}, false},
        {"below it", {0, 240, 320, 16}, false},
        {"one pixel inside", {319, 239, 1, 1}, true},
    };
    for (const Case &c : cases) {
        const uint64_t before = swaps();
        rect(c.draw.x, c.draw.y, c.draw.w, c.draw.h, 0x001F);
        gl_renderer_flush_cpu_uploads();
        // Asking does not clear the mark: the present below must still see it and swap.
        EXPECT_EQ(gl_renderer_present_rect_dirty(0, 0, 320, 240), c.presents ? 1 : 0) << c.what;
        gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
        EXPECT_EQ(swaps(), before + (c.presents ? 1 : 0)) << c.what;
    }
    EXPECT_EQ(gl_renderer_present_rect_dirty(0, 0, 0, 240), 0);
}

TEST_F(GlPresent, HoldLastShowsTheLastImageAtItsOwnAspect) {
    open(1, 640, 480);
    // Nothing has been presented in this context, so there is no image to hold: the call returns 0
    // and does not swap.
    EXPECT_EQ(gl_renderer_present_hold_last(), 0);
    EXPECT_EQ(swaps(), 0u);
    rect(0, 0, 320, 240, kWhite15);
    rect(0, 0, 160, 120, 0x001F);
    const Shot first = shoot([] { gl_renderer_present_vram(0, 0, 320, 240, 0, 1); });
    int result = 0;
    const Shot again = shoot([&] { result = gl_renderer_present_hold_last(); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(swaps(), 2u);
    ASSERT_TRUE(first.ok() && again.ok());
    EXPECT_EQ(first.rgb, again.rgb);
    // A window half as wide: the 4:3 image 320 x 240, centred vertically.
    s_window_size_seam = [](int *w, int *h) { *w = 320, *h = 480; };
    const Shot narrow = shoot([&] { result = gl_renderer_present_hold_last(); });
    EXPECT_EQ(result, 1);
    ASSERT_TRUE(narrow.ok());
    ASSERT_EQ(narrow.w, 320);
    // The picture fills rows 120 to 359, from (480 - 240) / 2, so 119 and 360 are the bars'
    // innermost rows.
    for (int y : {0, 119, 360, 479}) EXPECT_EQ(narrow.word(160, y), 0u) << y;
    EXPECT_EQ(narrow.word(40, 150), 0xF80000u) << "red top-left quarter";
    EXPECT_EQ(narrow.word(280, 330), kWhiteDrawn);
}

TEST_F(GlPresent, ABlankPresentIsRecorded) {
    open(1, 320, 240);
    const uint64_t seq = s_pres_seq;
    const Shot s = shoot([] { gl_renderer_present_blank(); });
    ASSERT_TRUE(s.ok());
    EXPECT_TRUE(picture_in(s, Box{0, 0, 0, 0}, 0));
    ASSERT_EQ(s_pres_seq, seq + 1);
    // seq was read before the present, so it is the number of the new record; the modulo finds its
    // slot even after the ring has wrapped.
    const GlPresentProbeEntry &e = s_pres_ring[seq % kPresentRing];
    EXPECT_EQ(e.kind, kPresBlank);
    EXPECT_EQ(e.sw, 0);
    EXPECT_EQ(e.tw, 320);
    EXPECT_EQ(e.th, 240);
    EXPECT_EQ(s_last_present_path, 3);
}

}  // namespace
