// The screen colour tables: kind names, the pass-through table, the tube
// tables' black and white levels (worked out by hand from the tube
// parameters and the sRGB curve), and the primaries-to-XYZ matrix against
// the published sRGB matrix.
#include <gtest/gtest.h>

#include <cmath>

#include "gpu/color_lut.h"

namespace {

struct Rgb {
    uint8_t r, g, b;
};
Rgb map(const ColorLut *lut, uint16_t c) {
    Rgb o{};
    color_lut_map555(lut, c, &o.r, &o.g, &o.b);
    return o;
}

TEST(ScreenKind, Names) {
    const struct {
        const char *name;
        int kind;
    } cases[] = {{"raw", 0}, {"crt", 1}, {"composite", 2}, {"trinitron", 3}};
    for (const auto &c : cases) {
        int kind = -1;
        EXPECT_TRUE(screen_kind_from_name(c.name, &kind)) << c.name;
        EXPECT_EQ(kind, c.kind);
    }
    int kind = 7;
    for (const char *bad : {"CRT", "Raw", "crt ", "", "lcd"}) {
        EXPECT_FALSE(screen_kind_from_name(bad, &kind)) << bad;
        EXPECT_EQ(kind, 7);
    }
    EXPECT_FALSE(screen_kind_from_name(nullptr, &kind));
}

TEST(ColorLut, PassThroughExpandsFiveToEightBits) {
    ColorLut *lut = color_lut_create(nullptr);
    ASSERT_NE(lut, nullptr);
    EXPECT_TRUE(color_lut_is_passthrough(lut));
    const Rgb white = map(lut, 0x7FFF), red1 = map(lut, 0x0001), mid = map(lut, 0x4210);
    EXPECT_EQ(white.r, 255);
    EXPECT_EQ(white.b, 255);
    EXPECT_EQ(red1.r, 8);  // (1 << 3) | (1 >> 2)
    EXPECT_EQ(red1.g, 0);
    EXPECT_EQ(mid.r, 132);  // 16: (16 << 3) | 4
    EXPECT_EQ(mid.g, 132);
    EXPECT_EQ(mid.b, 132);
    color_lut_destroy(lut);
    const ColorLutParams raw = {0, -1.0, 0};
    lut = color_lut_create(&raw);
    EXPECT_TRUE(color_lut_is_passthrough(lut));
    color_lut_destroy(lut);
    EXPECT_FALSE(color_lut_is_passthrough(nullptr));
}

struct TubeCase {
    int kind;
    uint8_t black;  // the sRGB encoding of the black lift
    uint8_t white;  // of a + (1 - a) x gain
};

TEST(ColorLut, TubeBlackAndWhite) {
    // black: crt 1.055 x 0.004^(1/2.4) - 0.055 = 0.0507 -> 13; composite
    // 0.012 -> 0.1130 -> 29; trinitron 0.002 on the linear segment:
    // 12.92 x 0.002 = 0.0258 -> 7.
    // white: the white point maps to itself, so each channel is the gain:
    // crt L = 0.004 + 0.996 x 0.92 = 0.92032 -> 0.96413 -> 246; composite
    // 0.012 + 0.988 x 0.9 = 0.9012 -> 0.95525 -> 244; trinitron
    // 0.002 + 0.998 x 0.95 = 0.9501 -> 0.97774 -> 249.
    const TubeCase cases[] = {{1, 13, 246}, {2, 29, 244}, {3, 7, 249}};
    for (const TubeCase &c : cases) {
        const ColorLutParams p = {c.kind, -1.0, 0};
        ColorLut *lut = color_lut_create(&p);
        ASSERT_NE(lut, nullptr);
        EXPECT_FALSE(color_lut_is_passthrough(lut));
        const Rgb black = map(lut, 0x0000), white = map(lut, 0x7FFF);
        EXPECT_EQ(black.r, c.black) << c.kind;
        EXPECT_EQ(black.g, c.black);
        EXPECT_EQ(black.b, c.black);
        EXPECT_EQ(white.r, c.white) << c.kind;
        EXPECT_EQ(white.g, c.white);
        EXPECT_EQ(white.b, c.white);
        // The index is taken modulo 32,768.
        const Rgb masked = map(lut, 0x8000), odd = map(lut, 0x8123), plain = map(lut, 0x0123);
        EXPECT_EQ(masked.r, black.r);
        EXPECT_EQ(odd.r, plain.r);
        EXPECT_EQ(odd.g, plain.g);
        EXPECT_EQ(odd.b, plain.b);
        color_lut_destroy(lut);
    }
}

TEST(ColorLut, GammaSettingChangesTheTube) {
    // gamma 1.5 (> 1): exponent 2.8. Mid grey 16/31 on crt:
    // t = (16/31)^2.8 x 0.92 = 0.15694 x 0.92 = 0.14438 (grey stays grey);
    // L = 0.004 + 0.996 x 0.14438 = 0.14780; sRGB 1.055 x 0.14780^(1/2.4) -
    // 0.055 = 0.42065 -> 107.27 -> 107.
    const ColorLutParams p = {1, 1.5, 0};
    ColorLut *lut = color_lut_create(&p);
    ASSERT_NE(lut, nullptr);
    const Rgb grey = map(lut, 16 | 16 << 5 | 16 << 10);
    EXPECT_EQ(grey.r, 107);
    EXPECT_EQ(grey.g, 107);
    EXPECT_EQ(grey.b, 107);
    color_lut_destroy(lut);
    // Trinitron ignores the setting: its grey stays the default one.
    const ColorLutParams t1 = {3, 1.5, 0}, t0 = {3, -1.0, 0};
    ColorLut *a = color_lut_create(&t1);
    ColorLut *b = color_lut_create(&t0);
    EXPECT_EQ(map(a, 0x4210).g, map(b, 0x4210).g);
    color_lut_destroy(a);
    color_lut_destroy(b);
}

TEST(ColorLut, SrgbPrimariesGiveThePublishedMatrix) {
    const ColorPrimaries srgb = {{{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, {0.3127, 0.329}}};
    double m[9];
    rgb_to_xyz(&srgb, m);
    const double published[9] = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152,
                                 0.0722, 0.0193, 0.1192, 0.9505};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], published[i], 6e-4) << i;
    double inv[9], id[9];
    mat_inverse(m, inv);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            id[r * 3 + c] = m[r * 3] * inv[c] + m[r * 3 + 1] * inv[3 + c] + m[r * 3 + 2] * inv[6 + c];
            EXPECT_NEAR(id[r * 3 + c], r == c ? 1.0 : 0.0, 1e-12);
        }
}

}  // namespace
