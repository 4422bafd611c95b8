// The display rectangle of GpuDisplayInfo for NTSC, PAL, interlaced and
// 24-bit displays, the display pixel readers (15- and 24-bit), the RGB888
// readout and the support for 24-bit displays under upload.
#include <cstdlib>
#include <vector>

#include "gpu_test_util.h"

using namespace gpu_test;

namespace {

// Each test sets up the display with GP1 writes, takes a GpuDisplayInfo snapshot through info_now,
// then checks its fields or hands it to the pixel readers and row functions. The snapshot is a
// plain copy, so a test that moves the display or changes its mode takes a new one before reading
// again. Pixels go straight into VRAM, except where upload tracking is tested, which needs real
// GP0 transfers. The fixture resets the GPU between tests, but the cases of one table run on the
// same GPU, so each case sets both mode and ranges.
struct Mode {
    int hres1, hres2, vres, pal, depth24;
};
// Builds a GP1(08h) word. Fields are not masked, so each must fit its bits: hres1 0-3, the others
// 0 or 1. {1, 0, 1, 0, 1} gives 0x08000000 | 1 | 4 | 16 = 0x08000015.
inline uint32_t gp1_mode(const Mode &m) {
    return 0x08000000u | uint32_t(m.hres1) | uint32_t(m.vres) << 2 | uint32_t(m.pal) << 3 |
           uint32_t(m.depth24) << 4 | uint32_t(m.hres2) << 6;
}

GpuDisplayInfo info_now() {
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    return info;
}

class Display : public GpuTest {
protected:
    // Horizontal bounds are 12-bit dot clock values and vertical ones 10-bit lines. Nothing is
    // masked, so a larger first bound would spill into the second.
    void set_ranges(uint32_t x1, uint32_t x2, uint32_t y1, uint32_t y2) {
        gp1(0x06000000u | x1 | x2 << 12);
        gp1(0x07000000u | y1 | y2 << 10);
    }
};

struct WidthCase {
    int hres1, hres2;
    uint32_t x1, x2;
    uint32_t width;
};

// The expected width is (x2 - x1) / divider + 2, rounded down to a multiple of 4 and kept between
// 4 and the nominal width. With x1 >= x2 the nominal width is used instead. The divider follows
// the mode: 2560 / 7 + 2 = 367 becomes 364.
TEST_F(Display, WidthFromTheDotClock) {
    const WidthCase cases[] = {
        {1, 0, 0x260, 0xC60, 320},  // 2560 / 8 + 2 = 322 -> 320
        {1, 0, 0x260, 0x260, 320},  // empty range: the nominal width
        {0, 0, 0x260, 0xC60, 256},  // 2560 / 10 + 2 = 258 -> 256
        {2, 0, 0x260, 0xC60, 512},  // 2560 / 5 + 2 = 514 -> 512
        {3, 0, 0x260, 0xC60, 640},  // 642 -> 640
        {3, 0, 0x000, 0xFFF, 640},  // 1025 -> 1024, at most 640
        {0, 0, 0x900, 0x100, 256},  // reversed: nominal
        {2, 0, 0x900, 0x100, 512},
        {3, 0, 0x900, 0x100, 640},
        {1, 0, 0x260, 0x262, 4},    // 2 / 8 + 2 = 2 -> 0 -> 4
        {1, 1, 0x260, 0x200, 368},  // hres2 with x1 >= x2
        {0, 1, 0x260, 0xC60, 364},  // 2560 / 7 + 2 = 367 -> 364
    };
    for (const WidthCase &c : cases) {
        gp1(gp1_mode({c.hres1, c.hres2, 0, 0, 0}));
        set_ranges(c.x1, c.x2, 0x10, 0x100);
        EXPECT_EQ(info_now().width, c.width) << c.hres1 << "/" << c.hres2 << " " << c.x1 << ".." << c.x2;
    }
}

struct HeightCase {
    Mode mode;
    uint32_t y1, y2;
    uint32_t height, frame_height, frame_top, crop_top;
    int offset;
};

// The offset compares the range's centre with the standard one: (y1 + y2 - 272) / 2 for NTSC, 326
// for PAL, on clamped lines and doubled when interlaced. The y1 >= y2 test precedes clamping:
// 256..256 gives the nominal 240, while 300..400 collapses to height 0. In 24-bit modes the frame
// keeps its full height and frame_top counts the missing lines above: PAL 40 - 20 = 20.
TEST_F(Display, VerticalRanges) {
    const HeightCase cases[] = {
        // 15-bit NTSC
        {{1, 0, 0, 0, 0}, 0x10, 0x100, 240, 240, 0, 0, 0},
        {{1, 0, 0, 0, 0}, 0x20, 0x100, 224, 224, 0, 0, 8},     // (32 + 256 - 272) / 2
        {{1, 0, 0, 0, 0}, 16, 201, 185, 185, 0, 0, -27},       // -55 / 2 toward zero
        {{1, 0, 0, 0, 0}, 0x100, 0x100, 240, 240, 0, 0, 0},    // y1 >= y2
        {{1, 0, 0, 0, 0}, 300, 400, 0, 0, 0, 0, 0},            // both clamped to 256
        {{1, 0, 0, 0, 0}, 0, 300, 240, 240, 0, 0, 0},          // clamped to 16..256
        // 15-bit PAL
        {{1, 0, 0, 1, 0}, 20, 308, 288, 288, 0, 0, 1},         // (20 + 308 - 326) / 2
        {{1, 0, 0, 1, 0}, 20, 400, 288, 288, 0, 0, 1},         // bottom clamped to 308
        {{1, 0, 0, 1, 0}, 0x23, 0x123, 256, 256, 0, 0, 0},     // (35 + 291 - 326) / 2
        // 15-bit interlaced: doubled, at most 512
        {{1, 0, 1, 0, 0}, 0x10, 0x100, 480, 480, 0, 0, 0},
        {{1, 0, 1, 0, 0}, 0x20, 0x100, 448, 448, 0, 0, 16},
        {{1, 0, 1, 1, 0}, 20, 308, 512, 512, 0, 0, 2},         // 576 -> 512
        // 24-bit: frame lines, frame top, crop
        {{1, 0, 0, 0, 1}, 0x10, 0x100, 240, 240, 0, 0, 0},
        {{1, 0, 0, 0, 1}, 8, 0x100, 240, 240, 0, 8, 0},        // 8 rows above line 16 cropped
        {{1, 0, 0, 0, 1}, 0x20, 0x100, 224, 240, 16, 0, 8},
        {{1, 0, 0, 1, 1}, 40, 308, 268, 288, 20, 0, 11},       // (40 + 308 - 326) / 2
        {{1, 0, 1, 0, 1}, 0x20, 0x100, 448, 480, 32, 0, 16},
        {{1, 0, 1, 0, 1}, 0x100, 0x10, 480, 480, 0, 0, 0},     // reversed
    };
    for (const HeightCase &c : cases) {
        gp1(gp1_mode(c.mode));
        set_ranges(0x260, 0xC60, c.y1, c.y2);
        const GpuDisplayInfo info = info_now();
        SCOPED_TRACE(testing::Message() << "pal " << c.mode.pal << " vres " << c.mode.vres
                                        << " 24 " << c.mode.depth24 << " y " << c.y1 << ".." << c.y2);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.frame_height, c.frame_height);
        EXPECT_EQ(info.frame_top, c.frame_top);
        EXPECT_EQ(info.crop_top, c.crop_top);
        // Compared as signed because a range above the centre gives a negative offset, such as
        // -27.
        EXPECT_EQ(int32_t(info.screen_offset_y), c.offset);
        EXPECT_EQ(info.depth24, uint32_t(c.mode.depth24));
    }
}

TEST_F(Display, AreaAndFlags) {
    GpuDisplayInfo info = info_now();
    // The display is off after a reset until GP1(03h) with bit 0 clear turns it on.
    EXPECT_EQ(info.disabled, 1u);
    gp1(0x03000000u);
    gp1(0x05000000u | 1000u | 300u << 10);
    info = info_now();
    EXPECT_EQ(info.disabled, 0u);
    EXPECT_EQ(info.display_x, 1000u);
    EXPECT_EQ(info.display_y, 300u);
}

// ---- pixel readers -------------------------------------------------------------

TEST_F(Display, FifteenBitPixelsWithoutATable) {
    gpu_set_screen_kind(0);
    gp1(0x05000000u | 1020u | 10u << 10);
    set_px(1020, 10, 0x7FFF);
    // Bit 15 is set as well, to show that it does not reach the colour.
    set_px(1, 11, 0x8000 | rgb15(1, 2, 31));  // (x 5, y 1) wraps to column 1
    const GpuDisplayInfo info = info_now();
    // Channels are widened by a shift of 3, so full white is 31 * 8 = 248 (F8h), not 255.
    EXPECT_EQ(gpu_display_pixel_argb(&info, 0, 0), 0xFFF8F8F8u);
    uint8_t r, g, b;
    gpu_display_pixel_rgb(&info, 5, 1, &r, &g, &b);
    EXPECT_EQ(r, 8);
    EXPECT_EQ(g, 16);
    EXPECT_EQ(b, 248);
}

TEST_F(Display, TwentyFourBitPixelsReadByteTriples) {
    gp1(gp1_mode({1, 0, 0, 0, 1}));
    gp1(0x05000000u | 0u | 20u << 10);
    set_px(0, 20, 0x2211);
    set_px(1, 20, 0x4433);
    set_px(2, 20, 0x6655);
    GpuDisplayInfo info = info_now();
    // VRAM halfwords are little-endian, so the row's bytes run 11 22 33 44 55 66, red first. Pixel
    // n starts at byte 3n, which puts pixel 1 in the middle of a halfword.
    EXPECT_EQ(gpu_display_pixel_argb(&info, 0, 0), 0xFF112233u);
    EXPECT_EQ(gpu_display_pixel_argb(&info, 1, 0), 0xFF445566u);
    // Starting one VRAM column on: the bytes from 2.
    gp1(0x05000000u | 1u | 20u << 10);
    info = info_now();
    EXPECT_EQ(gpu_display_pixel_argb(&info, 0, 0), 0xFF334455u);
    // Beyond the row: black, no wrap.
    gp1(0x05000000u | 1023u | 20u << 10);
    info = info_now();
    // Column 1023 starts at byte 2046, leaving two bytes; a pixel without all three is black as a
    // whole.
    EXPECT_EQ(gpu_display_pixel_argb(&info, 0, 0), 0xFF000000u);
    // The last whole pixel of a row: bytes 2043-2045 (high byte of pixel
    // 1021, both bytes of pixel 1022).
    gp1(0x05000000u | 0u | 20u << 10);
    set_px(1021, 20, 0xAB00);
    set_px(1022, 20, 0xCDEF);
    info = info_now();
    EXPECT_EQ(gpu_display_pixel_argb(&info, 681, 0), 0xFFABEFCDu);
    EXPECT_EQ(gpu_display_pixel_argb(&info, 682, 0), 0xFF000000u);  // byte 2048 does not exist
}

TEST_F(Display, ReadoutAsRgb888) {
    gpu_set_screen_kind(0);
    gp1(gp1_mode({1, 0, 0, 0, 0}));  // 320 x 240 at (64, 8)
    gp1(0x05000000u | 64u | 8u << 10);
    set_px(64, 8, rgb15(31, 0, 0));
    set_px(64 + 319, 8 + 239, rgb15(0, 0, 16));
    set_px(64 + 320, 8, 0x7FFF);  // right of the display
    GpuDisplayInfo info = info_now();
    // The buffer below is sized for exactly 320 x 240, so a different size must stop the test
    // before the readout writes to it.
    ASSERT_EQ(info.width, 320u);
    ASSERT_EQ(info.height, 240u);
    // Filled with AAh so that a byte the readout skips cannot pass for black.
    std::vector<uint8_t> rgb(320 * 3 * 240, 0xAA);
    EXPECT_EQ(gpu_display_read_rgb888(&info, rgb.data(), 320 * 3), 320 * 240);
    EXPECT_EQ(rgb[0], 248);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[2], 0);
    const size_t last = (239 * 320 + 319) * 3;
    EXPECT_EQ(rgb[last + 2], 128);
    // The last pixel of row 0 stays black; an off-by-one column would bring in the white pixel at
    // 64 + 320.
    EXPECT_EQ(rgb[3 * 319], 0);
    EXPECT_EQ(gpu_display_read_rgb888(&info, nullptr, 0), 0);
}

TEST_F(Display, ReadoutOfA24BitDisplay) {
    gp1(gp1_mode({1, 0, 0, 0, 1}));
    gp1(0x05000000u);
    set_px(0, 0, 0x2211);
    set_px(1, 0, 0x4433);
    GpuDisplayInfo info = info_now();
    std::vector<uint8_t> rgb(info.width * 3 * info.height);
    gpu_display_read_rgb888(&info, rgb.data(), int(info.width * 3));
    EXPECT_EQ(rgb[0], 0x11);
    EXPECT_EQ(rgb[1], 0x22);
    EXPECT_EQ(rgb[2], 0x33);
    EXPECT_EQ(rgb[3], 0x44);
}

TEST_F(Display, ScreenKindsAndThePsxScreenSwitch) {
    // One snapshot serves the whole test: the readers fetch VRAM and apply the screen kind at the
    // time of the call.
    const GpuDisplayInfo info = info_now();  // (0, 0), 15-bit
    set_px(0, 0, 0x0000);
    gpu_set_screen_kind(1);  // crt: black lifted to 13
    EXPECT_EQ(gpu_display_pixel_argb(&info, 0, 0), 0xFF0D0D0Du);
    gpu_set_screen_kind(9);  // raw
    EXPECT_EQ(gpu_display_pixel_argb(&info, 0, 0), 0xFF000000u);
    setenv("PSX_SCREEN", "trinitron", 1);
    gpu_set_screen_kind(2);  // a change rebuilds; the switch names trinitron
    EXPECT_EQ(gpu_display_pixel_argb(&info, 0, 0), 0xFF070707u);
    setenv("PSX_SCREEN", "Trinitron", 1);  // not a kind: the configured one
    // Kind 2 is already set, so going through 0 makes the next call a change, which reads
    // PSX_SCREEN again.
    gpu_set_screen_kind(0);
    gpu_set_screen_kind(2);
    EXPECT_EQ(gpu_display_pixel_argb(&info, 0, 0), 0xFF1D1D1Du);  // composite
    // The environment and the screen kind outlive this test, and the fixture's SetUp sets neither,
    // so both are restored here.
    unsetenv("PSX_SCREEN");
    gpu_set_screen_kind(0);
    EXPECT_EQ(gpu_display_pixel_argb(&info, 0, 0), 0xFF000000u);
}

// ---- 24-bit presentation support ---------------------------------------------------------

TEST_F(Display, PresentRowOf24BitPixels) {
    gp1(gp1_mode({1, 0, 0, 0, 1}));
    gp1(0x05000000u | 0u | 5u << 10);
    set_px(0, 7, 0x2211);
    set_px(1, 7, 0x4433);
    std::vector<uint32_t> row(700, 0);
    GpuDisplayInfo info = info_now();
    // Row 2 counts from the top of the display: 5 + 2 = VRAM row 7.
    gpu_depth24_present_row(&info, 2, row.data(), 700);
    EXPECT_EQ(row[0], 0xFF112233u);
    // Pixel 681 is the last whole one. Its VRAM is black, so only the alpha shows that it was
    // written.
    EXPECT_NE(row[681] & 0xFF000000u, 0u);
    for (int i = 682; i < 700; ++i) EXPECT_EQ(row[i], 0xFF000000u) << i;  // (2045 / 3) + 1 = 682
    gp1(0x05000000u | 1023u | 5u << 10);
    info = info_now();
    // Prefilled with 1 to prove that even a row without a whole pixel is overwritten with opaque
    // black.
    row.assign(8, 1);
    gpu_depth24_present_row(&info, 2, row.data(), 8);
    for (uint32_t v : row) EXPECT_EQ(v, 0xFF000000u);
}

TEST_F(Display, UploadedSpanOfA24BitDisplay) {
    EXPECT_EQ(gpu_depth24_rgb_limit(0, 320), 320u);  // 15-bit: everything
    gp1(gp1_mode({1, 0, 0, 0, 1}));
    EXPECT_EQ(gpu_depth24_rgb_limit(0, 320), 0u);
    // An upload 480 pixels wide at x = 0 covers columns 0-479: 960 bytes,
    // 320 24-bit pixels.
    gp0({0xA0000000u, xy(0, 0), xy(480, 1)});
    // Two pixels per word: 480 pixels need exactly 240 words, or later words would be taken as
    // image data.
    for (int i = 0; i < 240; ++i) gp0(0);
    EXPECT_EQ(gpu_depth24_rgb_limit(0, 400), 320u);
    EXPECT_EQ(gpu_depth24_rgb_limit(0, 100), 100u);
    // 1124 & 1023 = 100, and (480 - 100) * 2 = 760 bytes hold 253 whole pixels.
    EXPECT_EQ(gpu_depth24_rgb_limit(1024 + 100, 400), 253u);  // x masked: (760 bytes) / 3
    EXPECT_EQ(gpu_depth24_rgb_limit(479, 10), 0u);             // 2 bytes left
    EXPECT_EQ(gpu_depth24_rgb_limit(480, 10), 0u);
    EXPECT_EQ(gpu_depth24_rgb_limit(0, 0), 0u);
    // Narrow uploads do not count.
    gpu_depth24_upload_span_reset();
    gp0({0xA0000000u, xy(0, 0), xy(200, 1)});
    for (int i = 0; i < 100; ++i) gp0(0);
    EXPECT_EQ(gpu_depth24_rgb_limit(0, 10), 0u);
}

TEST_F(Display, HeightChangeOfA24BitDisplayHoldsThePresent) {
    gp1(gp1_mode({1, 0, 0, 0, 1}));
    gp1(0x07000000u | 0x10u | 0x100u << 10);  // first height: remembered
    EXPECT_EQ(gpu_depth24_present_hold_tick(), 0);
    gp1(0x07000000u | 0x10u | 0x100u << 10);  // same height
    EXPECT_EQ(gpu_depth24_present_hold_tick(), 0);
    gp1(0x07000000u | 0x10u | 0x0F0u << 10);  // another height
    // The change from 240 to 224 lines holds the present for three ticks, and each call uses one
    // up.
    EXPECT_EQ(gpu_depth24_present_hold_tick(), 1);
    EXPECT_EQ(gpu_depth24_present_hold_tick(), 1);
    EXPECT_EQ(gpu_depth24_present_hold_tick(), 1);
    EXPECT_EQ(gpu_depth24_present_hold_tick(), 0);
    gp1(0x07000000u | 0x100u | 0x10u << 10);  // empty range
    EXPECT_EQ(gpu_depth24_present_hold_tick(), 1);
    // Loading a savestate drops the hold at once; one as long as the last would have two ticks
    // left.
    gpu_depth24_on_savestate_loaded();
    EXPECT_EQ(gpu_depth24_present_hold_tick(), 0);
}

}  // namespace
