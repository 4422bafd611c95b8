// Every overlay drawn through SDL's 2D renderer: a window of SDL's offscreen
// driver with its software renderer, cleared to black, the overlays drawn,
// the frame read back with SDL_RenderReadPixels. The scale and margin of
// the target's height, the toast at the margin, the bar against the right
// edge and centred, the rewind strip rising from the bottom by its slide,
// the save-state menu over the whole target; the textures kept while sizes
// stay.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cmath>
#include <cstdlib>

#include "state/osd.h"
#include "state/rewind.h"
#include "state/savestate_menu_overlay.h"

namespace {

uint64_t s_now = 0;
uint64_t fake_now() { return s_now; }

class SdlDraw : public ::testing::Test {
protected:
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    SDL_Surface *frame = nullptr;

    static void SetUpTestSuite() {
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override {
        host_osd_reset_for_tests();
        host_osd_set_clock_for_tests(fake_now);
        s_now = 5000;
        psx_rewind_reset_for_tests();
        psx_savestate_menu_reset_for_tests();
    }
    void TearDown() override {
        close();
        host_osd_reset_for_tests();
        host_osd_set_clock_for_tests(nullptr);
        psx_rewind_reset_for_tests();
        psx_savestate_menu_reset_for_tests();
    }

    void open(int w, int h) {
        close();
        window = SDL_CreateWindow("osd", w, h, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        renderer = SDL_CreateRenderer(window, "software");
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        int ow = 0, oh = 0;
        ASSERT_TRUE(SDL_GetRenderOutputSize(renderer, &ow, &oh));
        ASSERT_EQ(ow, w);
        ASSERT_EQ(oh, h);
    }

    void close() {
        if (frame) SDL_DestroySurface(frame);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        frame = nullptr;
        renderer = nullptr;
        window = nullptr;
    }

    // One frame: black, the overlays, read back.
    void draw() {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        host_osd_draw_sdl(renderer);
        if (frame) SDL_DestroySurface(frame);
        frame = SDL_RenderReadPixels(renderer, nullptr);
        ASSERT_NE(frame, nullptr) << SDL_GetError();
    }

    // The frame's pixel as 0xRRGGBB.
    uint32_t rgb(int x, int y) const {
        Uint8 r = 0, g = 0, b = 0, a = 0;
        EXPECT_TRUE(SDL_ReadSurfacePixel(frame, x, y, &r, &g, &b, &a)) << x << "," << y;
        return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    }

    // The first and last rows (or columns) of a run of colour through a
    // line of the frame: along x at row y, or along y at column x.
    std::pair<int, int> run_x(int y, uint32_t colour) const {
        int first = -1, last = -1;
        for (int x = 0; x < frame->w; ++x)
            if (rgb(x, y) == colour) {
                if (first < 0) first = x;
                last = x;
            }
        return {first, last};
    }
    std::pair<int, int> run_y(int x, uint32_t colour) const {
        int first = -1, last = -1;
        for (int y = 0; y < frame->h; ++y)
            if (rgb(x, y) == colour) {
                if (first < 0) first = y;
                last = y;
            }
        return {first, last};
    }
};

constexpr uint32_t kDark = 0x202020u, kWhite = 0xFFFFFFu, kBarFrame = 0xE0E0E0u;

// "|" is one column of set font pixels in the middle of its glyph: the
// toast's image is 24 x 24 with a white bar of 2 x 14 image pixels.
TEST_F(SdlDraw, At1080LinesEverythingAtScaleTwo) {
    open(1920, 1080);
    host_osd_push("|", 1000);
    host_volume_set(50);
    host_volume_adjust(0);  // the bar at 50: 116 rows lit
    draw();

    // The toast at (16, 16), 48 x 48.
    EXPECT_EQ(run_x(20, kDark), (std::pair{16, 63}));
    EXPECT_EQ(run_y(20, kDark), (std::pair{16, 63}));
    EXPECT_EQ(rgb(15, 20), 0u);
    EXPECT_NE(run_x(40, kWhite).first, -1) << "the glyph's pixels";

    // The bar 64 x 480 at (1840, 300), 232 lit rows of its 480: 116 x 2.
    EXPECT_EQ(run_x(310, kBarFrame), (std::pair{1840, 1903}));
    EXPECT_EQ(run_y(1845, kBarFrame), (std::pair{300, 779}));
    const auto lit = run_y(1872, kWhite);
    EXPECT_EQ(lit.second, 771);
    EXPECT_EQ(lit.second - lit.first + 1, 232);

    // With the toast and the bar gone, nothing is drawn.
    s_now += 2000;
    draw();
    EXPECT_EQ(run_x(20, kDark).first, -1);
    EXPECT_EQ(run_y(1845, kBarFrame).first, -1);
}

TEST_F(SdlDraw, At360LinesScaleOneAndAnEightPixelMargin) {
    open(640, 360);
    host_osd_push("|", 1000);
    host_volume_adjust(0);
    draw();
    EXPECT_EQ(run_x(10, kDark), (std::pair{8, 31}));
    EXPECT_EQ(run_y(10, kDark), (std::pair{8, 31}));
    EXPECT_EQ(run_x(62, kBarFrame), (std::pair{600, 631}));  // 640 - 32 - 8
    EXPECT_EQ(run_y(602, kBarFrame), (std::pair{60, 299}));  // (360 - 240) / 2
}

// The strip's direction-pad glyph: a bar of strip columns 19..23 by rows
// 156..170 in 0xD7DCE6, stretched 3 x across and 396 / 176 down.
TEST_F(SdlDraw, TheRewindStripRisesFromTheBottomBy396Lines) {
    open(1920, 1080);
    psx_rewind_set_enabled(1);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(psx_rewind_configure(1, 0x80010000u), 1);
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(psx_rewind_toggle(), 1);
    psx_rewind_present_tick(1000);
    psx_rewind_present_tick(1200);
    ASSERT_FLOAT_EQ(psx_rewind_slide(), 1.0f);
    draw();
    const uint32_t pad = 0xD7DCE6u;
    // Fully risen: the strip's rows 0..175 at 684..1079.
    const int top = 1080 - 396;
    EXPECT_EQ(run_y(64, pad), (std::pair{top + int(std::ceil(156 * 2.25)), top + int(std::ceil(171 * 2.25)) - 1}));
    EXPECT_EQ(run_x(top + 357, pad), (std::pair{57, 71})) << "strip row 158: the vertical bar alone";
    EXPECT_EQ(run_x(top + 367, pad), (std::pair{42, 86})) << "strip row 163: the horizontal bar";
    EXPECT_EQ(rgb(960, top - 1), 0u) << "nothing above the strip";
    EXPECT_NE(rgb(960, top), 0u) << "the strip's background";

    // About half risen: the strip moved down by what it has not risen.
    ASSERT_EQ(psx_rewind_toggle(), 1);
    psx_rewind_present_tick(2000);
    psx_rewind_present_tick(2090);
    const float slide = psx_rewind_slide();
    ASSERT_FLOAT_EQ(slide, 0.25f);
    draw();
    const int half_top = 1080 - int(396 * slide + 0.5f);
    EXPECT_EQ(rgb(960, half_top - 1), 0u);
    EXPECT_NE(rgb(960, half_top), 0u);
    EXPECT_EQ(run_y(64, pad).first, -1) << "the glyph is below the bottom edge";
}

TEST_F(SdlDraw, TheMenuCoversTheWholeTarget) {
    open(1920, 1080);
    host_osd_push("|", 1000);
    ASSERT_EQ(psx_savestate_menu_set_state(1, 0), 1);
    draw();
    EXPECT_EQ(rgb(0, 0), 0x171B25u) << "the header band";
    EXPECT_EQ(rgb(1919, 0), 0x171B25u);
    EXPECT_EQ(rgb(20, 20), 0x171B25u) << "over the toast";
    EXPECT_EQ(rgb(1919, 1079), 0x171B25u) << "the footer band";
    EXPECT_EQ(rgb(1891, 676), 0x0F1118u) << "the panel right of the cards";
    EXPECT_EQ(run_y(5, 0x171B25u).first, 0);
}

TEST_F(SdlDraw, TexturesAreKeptWhileSizesStay) {
    open(1920, 1080);
    host_osd_draw_sdl(nullptr);
    EXPECT_EQ(host_osd_textures_made_for_tests(), 0);
    host_osd_push("ab", 5000);
    host_volume_adjust(0);
    draw();
    EXPECT_EQ(host_osd_textures_made_for_tests(), 2);
    draw();
    EXPECT_EQ(host_osd_textures_made_for_tests(), 2) << "a second frame makes none";
    host_osd_push("abc", 5000);  // a wider image
    draw();
    EXPECT_EQ(host_osd_textures_made_for_tests(), 3);
    EXPECT_EQ(run_x(20, kDark), (std::pair{16, 16 + 2 * 56 - 1}));
    host_osd_draw_sdl(nullptr);
    EXPECT_EQ(host_osd_textures_made_for_tests(), 3);
    // Another renderer: textures of its own.
    open(640, 480);
    draw();
    EXPECT_EQ(host_osd_textures_made_for_tests(), 5);
    EXPECT_EQ(run_x(10, kDark), (std::pair{8, 8 + 56 - 1}));
}

}  // namespace
