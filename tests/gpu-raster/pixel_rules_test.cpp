// The per-pixel rules: semi-transparency, mask bits, transparent texels,
// texture addressing (4-bit, 8-bit and 15-bit pages, CLUTs, the texture
// window), modulation, display readout and the filtered fetch.
#include <random>

#include "raster_fixture.h"

namespace {

class PixelRules : public RasterTest {};

// ---- semi-transparency -----------------------------------------------------

struct BlendCase {
    int mode;
    int b[3], f[3], want[3];
};

class BlendTable : public RasterTest, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(BlendTable, FlatPixelsAndLinePoints) {
    const BlendCase &c = GetParam();
    const uint16_t b = rgb15(c.b[0], c.b[1], c.b[2]), f = rgb15(c.f[0], c.f[1], c.f[2]);
    const uint16_t want = rgb15(c.want[0], c.want[1], c.want[2]);
    fill_area(0, 0, 40, 3, [&](int, int) { return b; });
    sw_set_semi_transparency(1, c.mode);
    sw_draw_flat_rect(0, 0, 37, 1, f);  // full groups and a tail
    sw_draw_flat_rect(5, 1, 1, 1, f);   // a lone pixel
    sw_draw_line(7, 2, 9, 2, f);        // line points
    EXPECT_EQ(count_not(0, 0, 36, 0, want), 0);
    EXPECT_EQ(px(37, 0), b);
    EXPECT_EQ(px(5, 1), want);
    EXPECT_EQ(px(4, 1), b);
    EXPECT_EQ(px(7, 2), want);
    EXPECT_EQ(px(9, 2), want);
}

// Worked by hand, channel by channel (red, green, blue).
INSTANTIATE_TEST_SUITE_P(
    Modes, BlendTable,
    ::testing::Values(
        // 0: (B + F) / 2
        BlendCase{0, {10, 20, 31}, {3, 4, 31}, {6, 12, 31}},
        BlendCase{0, {1, 0, 31}, {0, 1, 30}, {0, 0, 30}},
        // 1: B + F, at most 31
        BlendCase{1, {20, 30, 1}, {15, 1, 1}, {31, 31, 2}},
        BlendCase{1, {31, 0, 16}, {31, 0, 15}, {31, 0, 31}},
        // 2: B - F, at least 0
        BlendCase{2, {10, 5, 31}, {3, 9, 0}, {7, 0, 31}},
        BlendCase{2, {0, 31, 16}, {31, 1, 16}, {0, 30, 0}},
        // 3: B + F / 4, at most 31 (destination 0, source 31 gives 7)
        BlendCase{3, {0, 31, 10}, {31, 31, 3}, {7, 31, 10}},
        BlendCase{3, {28, 1, 0}, {16, 3, 4}, {31, 1, 1}}));

// Every mode against a channel-by-channel reference over random pairs,
// through the vector path (a full row) and the per-pixel path (lines).
uint16_t reference_blend(int mode, uint16_t b, uint16_t f) {
    int out[3];
    for (int ch = 0; ch < 3; ++ch) {
        const int bc = (b >> (5 * ch)) & 31, fc = (f >> (5 * ch)) & 31;
        const int v[4] = {(bc + fc) / 2, std::min(bc + fc, 31), std::max(bc - fc, 0),
                          std::min(bc + fc / 4, 31)};
        out[ch] = v[mode];
    }
    return rgb15(out[0], out[1], out[2]);
}

// Every mode against a channel-by-channel reference over random pairs:
// rows of random destinations under one source (the vector path), and single
// line points (the per-pixel path).
TEST_F(PixelRules, BlendModesMatchChannelReference) {
    std::mt19937 rng(5);
    for (int mode = 0; mode < 4; ++mode) {
        sw_set_semi_transparency(1, mode);
        for (int row = 0; row < 32; ++row) {
            uint16_t b[61];
            for (uint16_t &v : b) v = uint16_t(rng() & 0x7FFF);
            const uint16_t f = uint16_t(rng() & 0x7FFF);
            for (int i = 0; i < 61; ++i) px(i, row) = b[i], px(i, 100 + row) = b[i];
            sw_draw_flat_rect(0, row, 61, 1, f);
            for (int i = 0; i < 61; ++i) sw_draw_line(i, 100 + row, i, 100 + row, f);
            for (int i = 0; i < 61; ++i) {
                const uint16_t w = reference_blend(mode, b[i], f);
                ASSERT_EQ(px(i, row), w) << "mode " << mode << " pixel " << i;
                ASSERT_EQ(px(i, 100 + row), w) << "mode " << mode << " line point " << i;
            }
        }
    }
}

TEST_F(PixelRules, BlendingAGroupOfDifferentDestinations) {
    // Eight different destinations under one flat source, mode 1.
    for (int i = 0; i < 8; ++i) px(i, 0) = rgb15(i * 4, 31 - i, i);
    sw_set_semi_transparency(1, 1);
    sw_draw_flat_rect(0, 0, 8, 1, rgb15(5, 5, 5));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(px(i, 0), rgb15(std::min(i * 4 + 5, 31), std::min(36 - i, 31), i + 5)) << i;
}

// ---- mask bits ---------------------------------------------------------------

TEST_F(PixelRules, CheckMaskKeepsProtectedPixelsUnderEveryPrimitive) {
    // Even columns protected (bit 15 set), odd ones free.
    fill_area(0, 0, 64, 64, [](int x, int) { return (x & 1) ? 0x0001 : 0x8001; });
    fill_area(0, 256, 64, 1, [](int, int) { return 0x7FFF; });  // 15-bit texels for the rect
    sw_set_mask_bits(0, 1);
    sw_draw_flat_rect(0, 0, 20, 4, 0x1234);
    sw_draw_flat_triangle(0, 10, 30, 10, 0, 40, 0x1234);
    sw_draw_gouraud_triangle(32, 10, 0x1F, 62, 10, 0x3E0, 32, 40, 0x7C00);
    sw_draw_textured_rect(0, 50, 20, 1, 0, 0, 0, 0, 0x110);
    sw_draw_line(0, 60, 20, 60, 0x1234);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; x += 2) ASSERT_EQ(px(x, y), 0x8001) << x << "," << y;
    EXPECT_EQ(px(1, 0), 0x1234);
    EXPECT_EQ(px(1, 50), 0x7FFF);
    EXPECT_EQ(px(1, 60), 0x1234);
}

TEST_F(PixelRules, SetMaskMarksWrittenPixelsOnly) {
    sw_set_mask_bits(1, 0);
    sw_draw_flat_rect(0, 0, 10, 1, 0x1234);
    EXPECT_EQ(count_not(0, 0, 9, 0, 0x9234), 0);
    EXPECT_EQ(px(10, 0), 0);
    // Blended pixels get the bit as well: (0 + 8) / 2 = 4 in red.
    sw_set_semi_transparency(1, 0);
    sw_draw_flat_rect(0, 1, 3, 1, rgb15(8, 0, 0));
    EXPECT_EQ(px(0, 1), 0x8000 | rgb15(4, 0, 0));
    // A source colour's own bit 15 is not what sets it.
    sw_set_semi_transparency(0, 0);
    sw_set_mask_bits(0, 0);
    sw_draw_flat_rect(0, 2, 3, 1, 0x8000 | 0x0011);
    EXPECT_EQ(px(0, 2), 0x0011);
}

TEST_F(PixelRules, CheckAndSetTogetherProtectWhatTheyWrite) {
    sw_set_mask_bits(1, 1);
    sw_draw_flat_rect(0, 0, 4, 1, 0x0011);
    sw_draw_flat_rect(0, 0, 4, 1, 0x0022);  // every pixel now protected
    EXPECT_EQ(count_not(0, 0, 3, 0, 0x8011), 0);
}

// ---- transparent texels --------------------------------------------------------

struct TexelCase {
    const char *name;
    uint16_t texel;
    int semi, mode;
    uint16_t want;  // destination starts as (10, 20, 30)
};

class TexelTable : public RasterTest, public ::testing::WithParamInterface<TexelCase> {};

TEST_P(TexelTable, OneTexelOverAKnownDestination) {
    const TexelCase &c = GetParam();
    const uint16_t dst = rgb15(10, 20, 30);
    fill_area(0, 0, 16, 1, [&](int, int) { return dst; });
    fill_area(0, 256, 16, 16, [&](int, int) { return c.texel; });  // 15-bit page at y 256
    sw_set_semi_transparency(c.semi, c.mode);
    sw_set_color_modulation(128, 128, 128, 0);
    sw_draw_textured_rect(0, 0, 16, 1, 0, 0, 0, 0, 0x110);
    EXPECT_EQ(count_not(0, 0, 15, 0, c.want), 0) << c.name;
    // The same through a triangle covering row 0.
    fill_area(0, 0, 16, 1, [&](int, int) { return dst; });
    sw_draw_textured_triangle(0, 0, 0, 0, 32, 0, 15, 0, 0, 32, 0, 15, 0, 0, 0x110);
    EXPECT_EQ(count_not(0, 0, 15, 0, c.want), 0) << c.name << " (triangle)";
}

INSTANTIATE_TEST_SUITE_P(
    Texels, TexelTable,
    ::testing::Values(
        TexelCase{"zero_is_transparent", 0x0000, 0, 0, rgb15(10, 20, 30)},
        TexelCase{"zero_is_transparent_when_blending", 0x0000, 1, 1, rgb15(10, 20, 30)},
        // A texel's bit 15 is written with its colour (the set-mask bit
        // only adds to it).
        TexelCase{"bit15_black_is_drawn", 0x8000, 0, 0, 0x8000},
        // Black with bit 15 blends: mode 0 halves the destination.
        TexelCase{"bit15_black_blends", 0x8000, 1, 0, uint16_t(0x8000 | rgb15(5, 10, 15))},
        // Red 31 with bit 15, mode 1: red saturates, the rest stays.
        TexelCase{"bit15_texel_blends", 0x801F, 1, 1, uint16_t(0x8000 | rgb15(31, 20, 30))},
        // Without bit 15 a texel is opaque even while blending is on.
        TexelCase{"opaque_texel_ignores_blending", 0x001F, 1, 1, 0x001F},
        TexelCase{"texel_bit15_copied", 0x801F, 0, 0, 0x801F}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- texture addressing ------------------------------------------------------------

class TextureAddressing : public RasterTest {
protected:
    void SetUp() override {
        RasterTest::SetUp();
        // CLUT at (32, 500): entry i holds 0x0400 + 3i + 1.
        for (int i = 0; i < 256; ++i) px(32 + i, 500) = uint16_t(0x0400 + 3 * i + 1);
    }
    static uint16_t clut_entry(int i) { return uint16_t(0x0400 + 3 * i + 1); }
};

TEST_F(TextureAddressing, FourBitReadsNibblesOfTheWordAtUOverFour) {
    // Page x base 2 (column 128), 4-bit: u = 4..7 read the word at column
    // 129, nibbles 0..3; 0xBA98 has nibbles 8, 9, A, B.
    px(129, 7) = 0xBA98;
    const int tpage = 2;
    EXPECT_EQ(texel_fetch(4, 7, tpage, 32, 500), clut_entry(0x8));
    EXPECT_EQ(texel_fetch(5, 7, tpage, 32, 500), clut_entry(0x9));
    EXPECT_EQ(texel_fetch(6, 7, tpage, 32, 500), clut_entry(0xA));
    EXPECT_EQ(texel_fetch(7, 7, tpage, 32, 500), clut_entry(0xB));
    // Drawn: a rectangle reading u = 4..7 on row v = 7.
    sw_draw_textured_rect(0, 0, 4, 1, 4, 7, 32, 500, uint16_t(tpage));
    EXPECT_EQ(px(0, 0), clut_entry(0x8));
    EXPECT_EQ(px(1, 0), clut_entry(0x9));
    EXPECT_EQ(px(2, 0), clut_entry(0xA));
    EXPECT_EQ(px(3, 0), clut_entry(0xB));
}

TEST_F(TextureAddressing, EightBitReadsBytesOfTheWordAtUOverTwo) {
    // 8-bit (depth 1): u = 4, 5 read the word at column 128 + 2, bytes 0, 1.
    px(130, 9) = 0xC3A5;
    const int tpage = 2 | (1 << 7);
    EXPECT_EQ(texel_fetch(4, 9, tpage, 32, 500), clut_entry(0xA5));
    EXPECT_EQ(texel_fetch(5, 9, tpage, 32, 500), clut_entry(0xC3));
}

TEST_F(TextureAddressing, EightBitClutWrapsAtTheRowEnd) {
    // CLUT at column 960: index 0x20 reads column 992; index 0xC3 = 195
    // lands on column 1155 & 1023 = 131.
    px(130, 9) = 0xC320;
    px(131, 400) = 0x2222;
    px(992, 400) = 0x3333;
    const int tpage = 2 | (1 << 7);
    EXPECT_EQ(texel_fetch(5, 9, tpage, 960, 400), 0x2222);
    EXPECT_EQ(texel_fetch(4, 9, tpage, 960, 400), 0x3333);
    sw_draw_textured_rect(0, 0, 2, 1, 4, 9, 960, 400, uint16_t(tpage));
    EXPECT_EQ(px(0, 0), 0x3333);
    EXPECT_EQ(px(1, 0), 0x2222);
}

TEST_F(TextureAddressing, FifteenBitPagesAndTheLowerHalf) {
    // 15-bit page x base 3 (column 192), y base 256 when bit 4 is set.
    px(192 + 17, 40) = 0x1111;
    px(192 + 17, 256 + 40) = 0x2222;
    EXPECT_EQ(texel_fetch(17, 40, 3 | (2 << 7), 0, 0), 0x1111);
    EXPECT_EQ(texel_fetch(17, 40, 3 | 0x10 | (2 << 7), 0, 0), 0x2222);
    // Depth 3 reads like depth 2.
    EXPECT_EQ(texel_fetch(17, 40, 3 | (3 << 7), 0, 0), 0x1111);
    // A page near the right edge wraps its columns: base 960 + u 100 = 1060 -> 36.
    px(36, 5) = 0x3333;
    EXPECT_EQ(texel_fetch(100, 5, 15 | (2 << 7), 0, 0), 0x3333);
}

struct WindowCase {
    int mask_x, mask_y, off_x, off_y;
    int u, v, want_u, want_v;
};

class WindowTable : public RasterTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(WindowTable, CoordinatesFollowTheWindowFormula) {
    const WindowCase &c = GetParam();
    // A 15-bit page at (0, 0) whose texels name their own coordinates (v
    // below 128 here).
    fill_area(0, 0, 256, 128, [](int x, int y) { return x | (y << 8); });
    sw_set_texture_window(uint32_t(c.mask_x | (c.mask_y << 5) | (c.off_x << 10) | (c.off_y << 15)));
    const uint16_t t = texel_fetch(c.u, c.v, 2 << 7, 0, 0);
    EXPECT_EQ(t & 0xFF, c.want_u);
    EXPECT_EQ(t >> 8, c.want_v);
    // Drawn through a rectangle at the same coordinates.
    sw_set_color_modulation(128, 128, 128, 1);
    sw_draw_textured_rect(300, 300, 1, 1, c.u, c.v, 0, 0, 2 << 7);
    EXPECT_EQ(px(300, 300), t);
}

// u' = (u & ~(mask * 8)) | ((offset & mask) * 8), worked by hand.
INSTANTIATE_TEST_SUITE_P(
    Windows, WindowTable,
    ::testing::Values(WindowCase{0, 0, 0, 0, 93, 55, 93, 55},
                      // mask 0x1F: u keeps its low 3 bits, offset 3 gives 0x18.
                      WindowCase{0x1F, 0, 0x03, 0, 0x5D, 20, 0x1D, 20},
                      // mask 2 selects bit 4 of u, offset 0x1F sets it.
                      WindowCase{0x02, 0, 0x1F, 0, 0x4A, 20, 0x5A, 20},
                      WindowCase{0x02, 0, 0x00, 0, 0x5A, 20, 0x4A, 20},
                      // v: mask 0x1C (0xE0), offset 0x04 (0x20): 0x57 -> 0x37.
                      WindowCase{0, 0x1C, 0, 0x04, 9, 0x57, 9, 0x37},
                      // both at once
                      WindowCase{0x03, 0x01, 0x01, 0x01, 0x7F, 0x70, 0x6F, 0x78}));

TEST_F(TextureAddressing, ModulationScalesEachChannelBySixteenths) {
    const uint16_t texel = rgb15(20, 10, 31);
    fill_area(0, 256, 16, 16, [&](int, int) { return texel; });
    struct {
        int r, g, b, raw;
        uint16_t want;
    } cases[] = {
        {128, 128, 128, 0, rgb15(20, 10, 31)},  // 16 / 16: unchanged
        {64, 255, 0, 0, rgb15(10, 19, 0)},      // (20*8)>>4, (10*31)>>4, 0
        {255, 255, 255, 0, rgb15(31, 19, 31)},  // 620>>4 = 38 -> 31
        {0, 0, 0, 1, rgb15(20, 10, 31)},        // raw texture ignores modulation
    };
    int row = 0;
    for (const auto &c : cases) {
        sw_set_color_modulation(c.r, c.g, c.b, c.raw);
        sw_draw_textured_rect(0, row, 12, 1, 0, 0, 0, 0, 0x110);
        EXPECT_EQ(count_not(0, row, 11, row, c.want), 0) << "row " << row;
        ++row;
    }
    // Shaded textured triangles modulate by their vertex colour instead:
    // 0x00FF40 is (8, 31, 0) in 5-bit channels.
    sw_draw_shaded_textured_triangle(0, 10, 0, 0, 0x00FF40, 40, 10, 15, 0, 0x00FF40, 0, 50, 0, 15,
                                     0x00FF40, 0, 0, 0x110, 0);
    EXPECT_EQ(px(3, 11), rgb15(10, 19, 0));
    sw_draw_shaded_textured_triangle(0, 20, 0, 0, 0x00FF40, 40, 20, 15, 0, 0x00FF40, 0, 60, 0, 15,
                                     0x00FF40, 0, 0, 0x110, 1);
    EXPECT_EQ(px(3, 21), texel);
}

// ---- rectangles --------------------------------------------------------------

TEST_F(TextureAddressing, TexturedRectWrapsUAndNeverMirrors) {
    fill_area(0, 256, 256, 4, [](int x, int) { return 0x4000 | x; });
    sw_set_color_modulation(128, 128, 128, 1);
    sw_draw_textured_rect(0, 0, 10, 1, 250, 0, 0, 0, 0x110);
    const int want[10] = {250, 251, 252, 253, 254, 255, 0, 1, 2, 3};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(px(i, 0), 0x4000 | want[i]) << i;
}

TEST_F(TextureAddressing, ScaledRectStretchesTheTextureSpan) {
    fill_area(0, 256, 256, 32, [](int x, int y) { return 0x4000 | x | ((y - 256) << 8); });
    sw_set_color_modulation(128, 128, 128, 1);
    // u 10..18 over 4 columns: 10 + 8 i / 4 = 10, 12, 14, 16; v 0..2 over 2 rows.
    sw_draw_textured_rect_scaled(0, 0, 4, 2, 10, 0, 18, 2, 0, 0, 0x110);
    const int us[4] = {10, 12, 14, 16};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(px(i, 0), 0x4000 | us[i]);
        EXPECT_EQ(px(i, 1), 0x4000 | us[i] | (1 << 8));
    }
    // Mirrored: from u + 15 down to u - 1 over 16 columns reads u + 15 .. u.
    sw_draw_textured_rect_scaled(0, 5, 16, 1, 20 + 15, 0, 20 - 1, 1, 0, 0, 0x110);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(px(i, 5), 0x4000 | (35 - i)) << i;
    // Nothing for an empty size.
    sw_draw_textured_rect_scaled(0, 8, 0, 4, 0, 0, 8, 8, 0, 0, 0x110);
    EXPECT_EQ(px(0, 8), 0);
}

TEST_F(TextureAddressing, RectOnAScaleTwoTargetRepeatsTexels) {
    fill_area(0, 256, 8, 8, [](int x, int y) { return 0x4000 | x | ((y - 256) << 8); });
    sw_set_color_modulation(128, 128, 128, 1);
    static uint16_t big[64 * 64];
    std::memset(big, 0, sizeof big);
    const SwRenderTarget t{big, 64, 64, 2, 0, 0, 63, 63};
    raster_textured_rect(&t, 0, 0, 8, 8, 0, 0, 0, 0, 0x110);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(big[y * 64 + x], 0x4000 | (x / 2) | ((y / 2) << 8)) << x << "," << y;
    EXPECT_EQ(big[8], 0);
}

// ---- readout, draw area and the filter ---------------------------------------

TEST_F(PixelRules, DisplayReadoutWidensChannels) {
    px(0, 0) = 0x7FFF;
    px(1, 0) = 0x001F;
    px(2, 0) = 0x03E0;
    px(3, 0) = 0x7C00;
    px(4, 0) = 0x8421;  // (1, 1, 1) and the mask bit: 8 | 0 per channel
    uint32_t out[5] = {};
    EXPECT_EQ(sw_render_display(out, 20, 0, 0, 5, 1), 5);
    EXPECT_EQ(out[0], 0xFFFFFFFFu);
    EXPECT_EQ(out[1], 0xFFFF0000u);
    EXPECT_EQ(out[2], 0xFF00FF00u);
    EXPECT_EQ(out[3], 0xFF0000FFu);
    EXPECT_EQ(out[4], 0xFF080808u);
}

TEST_F(PixelRules, DisplayReadoutWrapsAndHonoursThePitch) {
    px(1022, 511) = 0x001F;
    px(1023, 511) = 0x03E0;
    px(0, 511) = 0x7C00;
    px(1022, 0) = 0x7FFF;
    uint32_t out[2][8];
    std::memset(out, 0, sizeof out);
    EXPECT_EQ(sw_render_display(&out[0][0], 32, 1022, 511, 3, 2), 6);
    EXPECT_EQ(out[0][0], 0xFFFF0000u);
    EXPECT_EQ(out[0][1], 0xFF00FF00u);
    EXPECT_EQ(out[0][2], 0xFF0000FFu);
    EXPECT_EQ(out[1][0], 0xFFFFFFFFu);
    EXPECT_EQ(out[0][3], 0u);  // beyond the width: untouched
    EXPECT_EQ(sw_render_display(&out[0][0], 32, 0, 0, 3, 0), 0);
}

TEST_F(PixelRules, DrawAreaIsClampedIntoVram) {
    sw_set_draw_area(-5, 600, 2000, 10);
    int l, t, r, b;
    sw_get_draw_area(&l, &t, &r, &b);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(t, 511);
    EXPECT_EQ(r, 1023);
    EXPECT_EQ(b, 10);
}

TEST_F(PixelRules, BilinearAtATexelCentreIsThatTexel) {
    fill_area(0, 256, 64, 64, [](int x, int y) { return rgb15(x & 31, y & 31, 3); });
    sw_set_texture_filter(1);
    EXPECT_EQ(texel_fetch_bilinear(0x110, 0, 0, 10.5f, 20.5f), rgb15(10, 20, 3));
    // A quarter of the way to the right neighbour (fraction 0.75): weights
    // 192 x 256 and 64 x 256, so red = (3 * 10 + 11) / 4 = 10 (41 / 4).
    EXPECT_EQ(red(texel_fetch_bilinear(0x110, 0, 0, 10.75f, 20.5f)), 10);
    px(11, 256 + 20) = rgb15(30, 20, 3);
    EXPECT_EQ(red(texel_fetch_bilinear(0x110, 0, 0, 10.75f, 20.5f)), (3 * 10 + 30) / 4);
    // A transparent centre stays transparent.
    px(10, 256 + 20) = 0;
    EXPECT_EQ(texel_fetch_bilinear(0x110, 0, 0, 10.5f, 20.5f), 0);
}

}  // namespace
