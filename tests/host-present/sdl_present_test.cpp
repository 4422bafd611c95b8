// The SDL present of one host frame on a real window: the picture read back
// through the screenshot mailbox (4:3, pillarboxed at 16:9, short pictures
// centred at two lines per guest line, 24-bit frames sampled nearest), one
// black frame per display-off period, the native-wide frame and its
// fallback in the present ring, the texture and buffer growth, the modal
// views' re-show.
#include "present_world.h"

#include <cmath>
#include <filesystem>

#include "gpu/gpu_render.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/gpu_ws.h"

using namespace present_test;

namespace {

constexpr uint32_t kRed = 0x0000FF;  // GP0 colour 0xBBGGRR: 15-bit 0x001F

// The present ring's newest entry.
PresentRingEntry newest() {
    // Zeroed first, so a failed read leaves defined fields. The newest entry sits at total - 1, so
    // call this only after something has been recorded.
    PresentRingEntry e{};
    EXPECT_EQ(present_ring_get(present_ring_total() - 1, &e), 1);
    return e;
}

// 248 is the 5-bit maximum 31 shifted left by three with the low bits left at zero; an exact match
// therefore also rejects any blended pixel.
bool is_red(const uint8_t *p) { return p[0] == 248 && p[1] == 0 && p[2] == 0; }
// Red as the 1x scan-out (raw model) or the scaled copy (5 bits widened to
// 8 by repeating the top bits: 255) gives it.
bool is_any_red(const uint8_t *p) { return p[0] >= 248 && p[1] == 0 && p[2] == 0; }

// Columns of row y, from the left or the right edge, before the first
// pixel that is more red than black.
int black_run(const Rgb &img, int y, bool from_left) {
    // A row without any red returns the full width, so the left and right runs then add up to
    // twice the width.
    int n = 0;
    for (int i = 0; i < img.width; ++i) {
        const int x = from_left ? i : img.width - 1 - i;
        // 124 is half of 248, so a blended edge pixel counts as black only while its red is below
        // half.
        if (img.at(x, y)[0] >= 124) break;
        ++n;
    }
    return n;
}

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class SdlPresent : public SdlPresentWorld {};

TEST_F(SdlPresent, ARedDisplayFillsThe43Window) {
    open_window(640, 480);
    show_display();
    fill(0, 0, 320, 240, kRed);
    const Rgb img = present_and_shoot("red.png");
    ASSERT_EQ(img.width, 640);
    ASSERT_EQ(img.height, 480);
    // Mismatches are counted and judged once after the loop, so a broken picture gives one failure
    // instead of up to 307200.
    int wrong = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) wrong += !is_red(img.at(x, y));
    EXPECT_EQ(wrong, 0) << "every pixel is 0x001F as the raw screen-colour model expands it";
    EXPECT_EQ(g_logical_w, 640);
    EXPECT_EQ(g_presents, 1);
    const PresentRingEntry e = newest();
    EXPECT_EQ(e.kind, PRESENT_KIND_FIT43);
    EXPECT_EQ(e.display_w, 320);
    // The ring holds the size of the guest picture, not of the window: 320 x 240 here, although
    // the screenshot is 640 x 480.
    EXPECT_EQ(e.out_w, 320);
    EXPECT_EQ(e.out_h, 240);
    EXPECT_EQ(e.fallback, 0);
}

TEST_F(SdlPresent, AScreenshotThatCannotBeWrittenLeavesNothing) {
    open_window(640, 480);
    show_display();
    fill(0, 0, 320, 240, kRed);
    // The subdirectory is never created by the test, so the mailbox accepts the request and the
    // failure comes later, when the file is written.
    const std::string path = scratch.file("missing/shot.png");
    const uint32_t before = present_shot_seq();
    ASSERT_EQ(present_shot_request(path.c_str()), 1);
    present_host_frame();
    // The sequence counts finished attempts, not successes; a waiting client sees it move and then
    // learns the failure from present_shot_ok.
    EXPECT_EQ(present_shot_seq(), before + 1);
    EXPECT_EQ(present_shot_ok(), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    // The temporary name is checked as well, because a partly written file could be left there
    // even when the final name never appears.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    EXPECT_EQ(g_presents, 1) << "the frame is shown all the same";
    present_host_frame();
    EXPECT_EQ(present_shot_seq(), before + 1) << "one request, one attempt";
}

TEST_F(SdlPresent, A43PictureOnA169WindowIsPillarboxed) {
    g_video_aspect_num = 16;
    g_video_aspect_den = 9;
    open_window(1280, 720);
    show_display();
    fill(0, 0, 320, 240, kRed);
    const Rgb img = present_and_shoot("wide.png");
    // 16 x 480 / 9 is 853.33, and the integer logical width drops the fraction.
    EXPECT_EQ(g_logical_w, 853);  // 16 x 480 / 9
    // Centred in the logical area.
    EXPECT_FLOAT_EQ(s_sw_hold_dst[0], 106.5f);
    // Index 0 of the destination rectangle is its left edge and index 2 its width: (853 - 640) / 2
    // = 106.5, with the picture still 640 wide.
    EXPECT_FLOAT_EQ(s_sw_hold_dst[2], 640.0f);
    ASSERT_GT(img.width, 0);
    // On the window each black column is (853 - 640) / 2 / 853 of the
    // width; SDL's software renderer truncates the picture's scaled left
    // edge and width to whole pixels, which may move its right edge by one
    // pixel more.
    const double column = (853.0 - 640.0) / 2.0 / 853.0 * img.width;
    // On a window 1280 pixels wide each column comes to about 159.8 pixels and the picture to
    // about 960.4. The second, the middle and the last but one row are sampled, which also shows
    // that the bars run the full height.
    for (int y : {1, img.height / 2, img.height - 2}) {
        EXPECT_NEAR(black_run(img, y, true), column, 1.0) << "row " << y;
        EXPECT_NEAR(black_run(img, y, false), column, 1.5) << "row " << y;
        // The picture's width gets its own tighter check, since the tolerances of the two sides
        // alone would let it be 2.5 pixels off.
        EXPECT_NEAR(img.width - black_run(img, y, true) - black_run(img, y, false), 640.0 / 853.0 * img.width, 1.0);
        EXPECT_TRUE(is_red(img.at(img.width / 2, y)));
    }
}

// 224 lines shown 448 of 480 logical lines tall: 16 / 480 black above and
// below, at scale 1 and 2. The rows next to the edges may hold a blend.
TEST_F(SdlPresent, AShortPictureIsCentredAtTwoLinesPerGuestLine) {
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        // The GPU and the present each hold a scale, and both are set before this pass opens its
        // window.
        start_gpu(scale);
        g_video_scale = scale;
        open_window(640, 480);
        show_display(224);
        fill(0, 0, 320, 224, kRed);
        const Rgb img = present_and_shoot("short" + std::to_string(scale) + ".png");
        ASSERT_EQ(img.height, 480);
        // 224 lines at two logical lines each make 448; the remaining 32 of 480 are split evenly.
        const int band = 16;
        int wrong = 0;
        for (int y = 0; y < img.height; ++y) {
            // Rows 15 to 17 and 463 to 465 are left out; rows 0 to 14 and 466 to 479 must be
            // black, and 18 to 462 red.
            if (std::abs(y - band) <= 1 || std::abs(y - (img.height - band)) <= 1) continue;
            const bool picture = y > band && y < img.height - band;
            // The looser red test is needed because the loop covers both scales: full red reads
            // 248 from the raw scan-out and 255 from the scaled copy.
            for (int x = 0; x < img.width; ++x) wrong += picture ? !is_any_red(img.at(x, y)) : !is_black(img.at(x, y));
        }
        EXPECT_EQ(wrong, 0);
        // Closed inside the loop, so the next scale starts with a new window.
        close_window();
    }
}

// Stripes one pixel wide, shown at twice their size: nearest sampling
// keeps every output pixel at one of the two values, linear sampling
// blends neighbours.
TEST_F(SdlPresent, A24BitDisplayIsSampledNearest) {
    open_window(640, 480);
    show_display(240, true);
    std::vector<uint16_t> row(480);  // 320 pixels of 3 bytes
    std::vector<uint8_t> bytes(960);
    // Even pixels are white and odd ones black. The three channels are equal, so the checks below
    // need to read only one of them.
    for (int i = 0; i < 320; ++i) bytes[3 * i] = bytes[3 * i + 1] = bytes[3 * i + 2] = i % 2 ? 0 : 255;
    // Bytes are packed low byte first, and pixels straddle halfwords: halfword 0 is 0xFFFF,
    // halfword 1 is 0x00FF (the last byte of pixel 0 and the first of pixel 1), halfword 2 is 0.
    for (int k = 0; k < 480; ++k) row[k] = uint16_t(bytes[2 * k] | bytes[2 * k + 1] << 8);
    std::vector<uint16_t> all;
    for (int y = 0; y < 240; ++y) all.insert(all.end(), row.begin(), row.end());
    // The upload is 480 wide, not 320, because VRAM is addressed in 16-bit units.
    gpu_test::upload(0, 0, 480, 240, all);

    const Rgb img = present_and_shoot("d24.png");
    int blended = 0, white = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const uint8_t v = img.at(x, y)[0];
            // A 24-bit display carries full 8-bit channels, so white is 255 here and not the 248
            // of a 15-bit one.
            blended += v != 0 && v != 255;
            white += v == 255;
        }
    EXPECT_EQ(blended, 0);
    // An all-black picture would pass the blend count too; this rules it out.
    EXPECT_GT(white, 0);
    SDL_ScaleMode mode;
    ASSERT_TRUE(SDL_GetTextureScaleMode(sdl_texture, &mode));
    EXPECT_EQ(mode, SDL_SCALEMODE_NEAREST);

    // The same stripes in a 15-bit display are filtered linearly.
    show_display(240, false);
    std::vector<uint16_t> stripes(320 * 240);
    // The row length of 320 is even, so the parity of the running index equals that of the column
    // and the stripes stay vertical from row to row.
    for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = i % 2 ? 0 : 0x7FFF;
    gpu_test::upload(0, 0, 320, 240, stripes);
    const Rgb soft = present_and_shoot("d15.png");
    blended = 0;
    // One row in the middle is enough, since all rows are alike. Unblended values are 0 and 248,
    // the raw expansion of a 5-bit 31.
    for (int x = 0; x < soft.width; ++x) blended += soft.at(x, 240)[0] != 0 && soft.at(x, 240)[0] != 248;
    EXPECT_GT(blended, 0);
    ASSERT_TRUE(SDL_GetTextureScaleMode(sdl_texture, &mode));
    EXPECT_EQ(mode, SDL_SCALEMODE_LINEAR);
}

// A plain red picture looks the same under either filter, so the texture's scale mode is what is
// checked. The display is 15-bit, which would be sampled linearly with antialiasing on.
TEST_F(SdlPresent, WithoutAntialiasingEveryFrameIsSampledNearest) {
    g_video_aa = 0;
    open_window(640, 480);
    show_display();
    fill(0, 0, 320, 240, kRed);
    present_host_frame();
    SDL_ScaleMode mode;
    ASSERT_TRUE(SDL_GetTextureScaleMode(sdl_texture, &mode));
    EXPECT_EQ(mode, SDL_SCALEMODE_NEAREST);
}

TEST_F(SdlPresent, TheDisplayOffShowsOneBlackFrameForTheWholePeriod) {
    open_window(640, 480);
    show_display();
    fill(0, 0, 320, 240, kRed);
    present_host_frame();
    ASSERT_EQ(g_presents, 1);

    display_off();
    // The total doubles as the number of the next entry, so the five off frames below are first to
    // first + 4.
    const uint64_t first = present_ring_total();
    for (int i = 0; i < 5; ++i) present_host_frame();
    // The count includes the red frame shown before, so 2 means a single present for five host
    // frames.
    EXPECT_EQ(g_presents, 2) << "one black frame";
    ASSERT_EQ(present_ring_total(), first + 5) << "every host frame is recorded";
    for (uint64_t s = first; s < first + 5; ++s) {
        PresentRingEntry e{};
        ASSERT_EQ(present_ring_get(s, &e), 1);
        EXPECT_EQ(e.kind, PRESENT_KIND_OFF);
        EXPECT_EQ(e.display_w, 320);
        EXPECT_EQ(e.out_h, 240);
        // An off entry keeps the width of the display and the output height, but its output width
        // is 0 because no picture was produced.
        EXPECT_EQ(e.out_w, 0);
    }

    // The flag forces one more present although this off period has already shown its black frame.
    // The present clears it, so the frame after that is silent again.
    s_force_present_after_load = true;  // a state was loaded
    present_host_frame();
    EXPECT_EQ(g_presents, 3);
    EXPECT_FALSE(s_force_present_after_load);
    present_host_frame();
    EXPECT_EQ(g_presents, 3);

    show_display();
    present_host_frame();
    EXPECT_EQ(g_presents, 4);
    // Showing a picture clears this flag, which is what lets the next off period present its own
    // black frame.
    EXPECT_FALSE(s_disabled_frame_presented);
    display_off();
    present_host_frame();
    present_host_frame();
    EXPECT_EQ(g_presents, 5) << "a new off period shows its own black frame";
}

// A 0x0 display counts as off.
TEST_F(SdlPresent, ADisplayWithoutLinesIsOff) {
    open_window(640, 480);
    gp1(0x08000001u);
    gp1(0x07000000u | 300u | 310u << 10);  // below the last visible line
    // The display is switched on, so the off result can come only from the vertical range set
    // above.
    gp1(0x03000000u);
    present_host_frame();
    EXPECT_EQ(newest().kind, PRESENT_KIND_OFF);
    EXPECT_EQ(g_presents, 1);
}

class SdlNativeWide : public SdlPresentWorld {
protected:
    // The widescreen settings live outside the fixture object and would carry over into later
    // tests, so they are put back to 4:3 before the base fixture is torn down.
    void TearDown() override {
        gpu_ws_configure(4, 3, 0, 0, 0);
        gpu_ws_set_full_2d(0);
        SdlPresentWorld::TearDown();
    }
};

// Widescreen engaged in native-wide mode with every frame counted as
// gameplay: the frame whose framebuffer has a wide surface is shown 426
// columns wide; a display moved to a framebuffer without one falls back to
// the 4:3 width and says so in the ring.
TEST_F(SdlNativeWide, AWideFrameAndAFailedOne) {
    g_video_aspect_num = 16;
    g_video_aspect_den = 9;
    g_ws_engaged = true;
    open_window(1280, 720);
    show_display();
    // The draw area is set to columns 0 to 319 and rows 0 to 239, with y in the bits from 10
    // upwards, so it matches the displayed framebuffer.
    gp0({0xE3000000u, 0xE4000000u | (239u << 10) | 319u});
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(16, 9, 0, 0, 2);
    // These two are asserted as preconditions: without an active native-wide mode the frame would
    // be fitted in another way and the checks below would fail for an unrelated reason.
    ASSERT_EQ(ws_native_wide_active(), 1);
    ASSERT_EQ(gr_wide_supported(), 1);
    fill(0, 0, 320, 240, kRed);

    present_host_frame();
    PresentRingEntry e = newest();
    EXPECT_EQ(e.kind, PRESENT_KIND_WIDE);
    EXPECT_EQ(e.out_w, 426);  // 320 + 2 x 53
    // The extra columns of both sides together: 426 - 320 = 106.
    EXPECT_EQ(e.nw_extra, 106);
    EXPECT_EQ(e.fallback, 0);
    EXPECT_EQ(g_presents, 1);

    // The display start moves to x = 512, where this test has drawn nothing and no wide surface
    // belongs to the framebuffer.
    show_display(240, false, 512, 0);
    present_host_frame();
    e = newest();
    EXPECT_EQ(e.kind, PRESENT_KIND_OTHER);
    EXPECT_EQ(e.fallback, 1);
    EXPECT_EQ(e.out_w, 320);
    EXPECT_EQ(e.display_w, 320);
    EXPECT_EQ(g_presents, 2) << "the fallback frame is still shown";
}

TEST_F(SdlPresent, TheTextureAndTheBufferOnlyGrow) {
    open_window(640, 480);
    ASSERT_EQ(ensure_sw_sdl_present(), 0);
    EXPECT_EQ(sdl_texture_width, 640);
    // 576 lines are reserved from the start although the window has only 480.
    EXPECT_EQ(sdl_texture_height, 576);
    EXPECT_EQ(sdl_pixel_buf_capacity, 640u * 576u);
    // Each dimension grows on its own: asking for 700 x 100 widens the texture and keeps its 576
    // lines.
    EXPECT_EQ(ensure_sdl_present_texture(700, 100), 0);
    EXPECT_EQ(sdl_texture_width, 700);
    EXPECT_EQ(sdl_texture_height, 576);
    EXPECT_EQ(ensure_sdl_present_texture(10, 10), 0);
    EXPECT_EQ(sdl_texture_width, 700);
    // Here 1 means success and 0 failure, the reverse of the texture function, which returns 0 on
    // success.
    EXPECT_EQ(ensure_sdl_pixel_buf_capacity(1000000), 1);
    EXPECT_EQ(sdl_pixel_buf_capacity, 1000000u);
    EXPECT_EQ(ensure_sdl_pixel_buf_capacity(10), 1);
    EXPECT_EQ(sdl_pixel_buf_capacity, 1000000u);
    EXPECT_EQ(ensure_sdl_pixel_buf_capacity(UINT64_MAX / 2), 0) << "more than memory holds";
    // A failed growth leaves the recorded capacity as it was.
    EXPECT_EQ(sdl_pixel_buf_capacity, 1000000u);
}

TEST_F(SdlPresent, AtScaleTwoTheLogicalAreaAndTheBuffersAreTwiceAsLarge) {
    start_gpu(2);
    g_video_scale = 2;
    open_window(640, 480);
    ASSERT_EQ(ensure_sw_sdl_present(), 0);
    EXPECT_EQ(g_logical_w, 1280);
    int w = 0, h = 0;
    SDL_RendererLogicalPresentation mode;
    ASSERT_TRUE(SDL_GetRenderLogicalPresentation(sdl_renderer, &w, &h, &mode));
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 960);
    EXPECT_EQ(mode, SDL_LOGICAL_PRESENTATION_LETTERBOX);
    EXPECT_EQ(sdl_texture_width, 1280);
    EXPECT_EQ(sdl_texture_height, 1152);
    // Both dimensions double, so the pixel count is four times 368640, which is 1474560.
    EXPECT_EQ(sdl_pixel_buf_capacity, 4u * 640u * 576u);
}

TEST_F(SdlPresent, WithoutAWindowThereIsNoSoftwarePresent) {
    EXPECT_EQ(ensure_sw_sdl_present(), -1);
    show_display();
    // Presenting without a window must neither fail nor create a renderer; only the picture is
    // missing.
    present_host_frame();
    EXPECT_EQ(sdl_renderer, nullptr);
    EXPECT_EQ(newest().kind, PRESENT_KIND_FIT43) << "the ring still records the frame";
}

TEST_F(SdlPresent, TheModalViewsShowTheLastImageAgain) {
    open_window(640, 480);
    // Before the first host frame there is neither a renderer nor a held image, so the call has
    // nothing to show and must not count as a present.
    rewind_pause_present();
    EXPECT_EQ(g_presents, 0) << "no renderer yet";
    show_display();
    fill(0, 0, 320, 240, kRed);
    present_host_frame();
    // A normal present records the held image: the source rectangle in guest pixels, 320 wide, and
    // the destination in logical units, 640 x 480. The modal views draw from it.
    ASSERT_EQ(s_sw_hold_valid, 1);
    EXPECT_FLOAT_EQ(s_sw_hold_dst[2], 640.0f);
    EXPECT_FLOAT_EQ(s_sw_hold_dst[3], 480.0f);
    EXPECT_FLOAT_EQ(s_sw_hold_src[2], 320.0f);
    rewind_pause_present();
    rewind_pause_present();
    // One host frame and two re-shows; each re-show is counted as a present of its own.
    EXPECT_EQ(g_presents, 3);
}

// ---- the SDL present's cadence ------------------------------------------------------------

uint64_t s_now_ms = 0;
// The fakes below return these variables, so a test moves the clock, the display or the panel's
// rate by plain assignment.
int s_display = 1;
float s_rate = 60.0f;
int s_rate_reads = 0;
uint64_t fake_ticks() { return s_now_ms; }
int fake_display(SDL_Window *) { return s_display; }
float fake_rate(int) {
    // Counting the reads lets a test tell a real probe from one held back by the one-second wait.
    ++s_rate_reads;
    return s_rate;
}

class SdlCadence : public SdlPresentWorld {
protected:
    void SetUp() override {
        SdlPresentWorld::SetUp();
        open_window(640, 480);
        // These variables outlive a test, so every one of them is reset here; otherwise results
        // would depend on the order of the tests.
        s_now_ms = 5000;
        s_display = 1;
        s_rate = 60.0f;
        s_rate_reads = 0;
        g_present_seams.ticks_ms = fake_ticks;
        g_present_seams.window_display = fake_display;
        g_present_seams.display_refresh_hz = fake_rate;
        setenv("PSX_TRUST_DRIVER_VSYNC", "1", 1);
    }
    void TearDown() override {
        // The environment belongs to the whole process, so the variable is removed again for the
        // suites that follow.
        unsetenv("PSX_TRUST_DRIVER_VSYNC");
        SdlPresentWorld::TearDown();
    }
};

constexpr double kNtsc = 1000.0 / 59.94;

TEST_F(SdlCadence, APanelWithinTwoPercentOfTheGuestPacesItsOwnPeriod) {
    // Each row gives the panel's rate, the guest's period, whether vsync takes over the pacing,
    // and the frame period that results. The limit is 2 % of the guest's rate: 58.8 Hz is 1.14 Hz
    // away and matches, 61.2 Hz is 1.26 Hz away and does not.
    struct Case {
        float panel;
        double guest;
        int owns;
        double period;
    } const cases[] = {
        {59.0f, kNtsc, 1, 1000.0 / 59.0},  // 0.94 Hz off; the limit is 1.1988
        {60.0f, kNtsc, 1, 1000.0 / 60.0},
        {58.8f, kNtsc, 1, 1000.0 / double(58.8f)},
        {61.2f, kNtsc, 0, kNtsc},            // 1.26 Hz off
        {60.0f, 20.0, 0, 20.0},             // a PAL guest keeps 50 Hz
        {50.0f, 20.0, 1, 20.0},
        {144.0f, kNtsc, 0, kNtsc},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.panel);
        // Both periods start from the guest's value, so no case can inherit the panel period that
        // the previous one adopted.
        g_guest_frame_period_ms = g_frame_period_ms = c.guest;
        s_rate = c.panel;
        // The clock stands still across the cases, so the last argument asks for a probe at once;
        // otherwise the one-second wait would skip it.
        refresh_host_display_cadence(1, 1);
        EXPECT_DOUBLE_EQ(g_host_refresh_hz, double(c.panel));
        EXPECT_DOUBLE_EQ(g_frame_period_ms, c.period);
        EXPECT_EQ(present_vsync_owns_cadence(), c.owns);
        EXPECT_EQ(psx_present_vsync_owns_cadence(), c.owns);
        // The swap interval follows ownership: 1 when the panel paces the frames, 0 when the host
        // timer does.
        EXPECT_EQ(present_effective_swap_interval(), c.owns ? 1 : 0);
    }
}

TEST_F(SdlCadence, AnUnknownRateKeepsTheGuestsPacing) {
    s_rate = 60.0f;
    refresh_host_display_cadence(1, 1);
    // The panel's period is adopted first, so the later return to the guest's 16.683 ms is a
    // visible change.
    ASSERT_DOUBLE_EQ(g_frame_period_ms, 1000.0 / 60.0);
    s_rate = 0.0f;
    testing::internal::CaptureStdout();
    refresh_host_display_cadence(1, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "tolvane: host refresh unknown; keeping 59.94 Hz pacing\n");
    EXPECT_EQ(g_host_refresh_hz, 0.0);
    EXPECT_DOUBLE_EQ(g_frame_period_ms, kNtsc);
    EXPECT_EQ(present_vsync_owns_cadence(), 0);

    // The rate is still unknown, but the display changes from 1 to -1, so the message is printed
    // again.
    s_display = -1;  // the window's display cannot be told
    testing::internal::CaptureStdout();
    refresh_host_display_cadence(0, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "tolvane: host refresh unknown; keeping 59.94 Hz pacing\n");
    testing::internal::CaptureStdout();
    refresh_host_display_cadence(0, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "nothing changed";
}

TEST_F(SdlCadence, TheProbeRunsAtMostOnceASecondOnOneDisplayAndAtOnceOnAnother) {
    struct Step {
        uint64_t now;
        int display;
        int immediate;
        int reads;  // rate reads so far
    } const steps[] = {
        {5000, 1, 0, 1}, {5010, 1, 0, 1}, {5999, 1, 0, 1}, {6000, 1, 0, 2},
        {6100, 2, 0, 3},  // moved to another display
        {6500, 2, 0, 3}, {6600, 2, 1, 4}, {7600, 2, 0, 5},
        {100, 2, 0, 6},  // a clock behind the last probe
    };
    for (const Step &s : steps) {
        s_now_ms = s.now;
        s_display = s.display;
        refresh_host_display_cadence(0, s.immediate);
        EXPECT_EQ(s_rate_reads, s.reads) << "at " << s.now;
    }
    EXPECT_EQ(g_host_refresh_display_idx, 2);
    EXPECT_EQ(g_host_refresh_last_probe_ms, 100u);
    s_now_ms = 0;
    refresh_host_display_cadence(0, 1);
    EXPECT_EQ(g_host_refresh_last_probe_ms, 1u) << "a probe at tick 0 is remembered as 1";
}

TEST_F(SdlCadence, TheSameRateOnTheSameDisplayChangesNothing) {
    refresh_host_display_cadence(0, 1);
    testing::internal::CaptureStdout();
    // 0.04 Hz away from the rate in use counts as the same rate, whereas the drop to 59.0 Hz below
    // is reported.
    s_rate = 60.04f;
    refresh_host_display_cadence(0, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    s_rate = 59.0f;
    testing::internal::CaptureStdout();
    refresh_host_display_cadence(0, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "tolvane: sync-to-host-refresh: pacing to 59.0 Hz panel (16.9492 ms/frame)\n");
    // 75 Hz is 15.06 Hz from the guest's rate, far outside the limit of 1.1988 Hz, so the pacing
    // returns to the guest's period.
    s_rate = 75.0f;
    testing::internal::CaptureStdout();
    refresh_host_display_cadence(0, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "tolvane: host panel 75.0 Hz does not match guest cadence; keeping 59.94 Hz pacing\n");
}

TEST_F(SdlCadence, APalSwitchPacesAt50Hz) {
    refresh_host_display_cadence(1, 1);
    ASSERT_DOUBLE_EQ(g_frame_period_ms, 1000.0 / 60.0);
    gp1(0x08000009u);  // 320 dots, PAL
    testing::internal::CaptureStdout();
    sync_guest_cadence_to_video_standard();
    const std::string out = testing::internal::GetCapturedStdout();
    // The output is searched rather than compared whole, since a cadence message may stand next to
    // this line.
    EXPECT_NE(out.find("tolvane: guest video standard PAL: pacing 50.00 Hz\n"), std::string::npos) << out;
    EXPECT_EQ(g_guest_frame_period_ms, 20.0);
    EXPECT_EQ(g_frame_period_ms, 20.0) << "a 60 Hz panel does not match 50 Hz";
    EXPECT_EQ(present_vsync_owns_cadence(), 0);

    testing::internal::CaptureStdout();
    sync_guest_cadence_to_video_standard();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "nothing new";

    gp1(0x08000001u);
    s_now_ms += 1000;  // the re-probe waits a second on the same display
    testing::internal::CaptureStdout();
    sync_guest_cadence_to_video_standard();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("tolvane: guest video standard NTSC: pacing 59.94 Hz\n"),
              std::string::npos);
    EXPECT_DOUBLE_EQ(g_guest_frame_period_ms, kNtsc);
    EXPECT_DOUBLE_EQ(g_frame_period_ms, 1000.0 / 60.0) << "re-probed: the panel matches again";

    g_mod_native_vblank_rate = true;  // a mod fixed the rate
    // The video mode says PAL again, but with the rate fixed the guest's period must stay at the
    // NTSC value.
    gp1(0x08000009u);
    sync_guest_cadence_to_video_standard();
    EXPECT_DOUBLE_EQ(g_guest_frame_period_ms, kNtsc);
}

TEST_F(SdlCadence, ThreeSlowPresentsSwitchVsyncOffForGood) {
    refresh_host_display_cadence(1, 1);
    ASSERT_EQ(present_vsync_owns_cadence(), 1);
    show_display();
    fill(0, 0, 320, 240, kRed);
    // This first present also brings up the renderer, which is asserted below so that the slow
    // frames really go through it. 250 ms is not counted and 300 ms is.
    g_present_ms = 250.0;  // not slow yet
    present_host_frame();
    ASSERT_NE(sdl_renderer, nullptr);
    EXPECT_EQ(g_present_slow_count, 0);

    g_present_ms = 300.0;
    for (int i = 1; i <= 3; ++i) {
        // Ownership is read before each present, so it still holds on entering the third slow one,
        // and that present ends it.
        EXPECT_EQ(present_vsync_owns_cadence(), 1) << i;
        present_host_frame();
        EXPECT_EQ(g_present_slow_count, i);
        EXPECT_EQ(g_present_vsync_disabled, i < 3 ? 0 : 1) << i;
    }
    EXPECT_EQ(present_vsync_owns_cadence(), 0);
    EXPECT_EQ(present_effective_swap_interval(), 0);
    present_host_frame();
    EXPECT_EQ(g_present_slow_count, 3) << "no longer counted";
    // Even an immediate probe that finds a matching panel does not bring vsync pacing back.
    refresh_host_display_cadence(1, 1);
    EXPECT_EQ(present_vsync_owns_cadence(), 0) << "for good";
    EXPECT_DOUBLE_EQ(g_frame_period_ms, 1000.0 / 60.0) << "the host timer paces at the panel's period";
}

TEST_F(SdlCadence, TheDisplaysPixelHeight) {
#ifdef PSX_XVFB_DIR
    // The expected height depends on which kind of screen the build runs the tests on.
    const int expected = 1080;  // the fixture's screen
#else
    const int expected = 768;   // SDL's offscreen display
#endif
    EXPECT_EQ(psx_sdl_display_pixel_height(sdl_window), expected);
    EXPECT_EQ(psx_sdl_display_pixel_height(nullptr), expected) << "the primary display";
}

}  // namespace
