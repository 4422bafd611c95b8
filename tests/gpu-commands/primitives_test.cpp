// Every primitive family drawn by the GPU core through the software
// backend; the pixels expected are worked out from the commands (the
// rasteriser covers top <= y < bottom, left <= x < right).
#include <vector>

#include "gpu_test_util.h"

using namespace gpu_test;

namespace {

const uint16_t kRed = rgb15(31, 0, 0);
const uint16_t kGreen = rgb15(0, 31, 0);
const uint16_t kBlue = rgb15(0, 0, 31);

class Primitives : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        open_draw_area();
    }
};

TEST_F(Primitives, TriangleSpanLimit) {
    // x from -511 to 512 spans 1023 columns: drawn (columns 0-511 visible).
    gp0({0x200000FFu, xy(-511, 0), xy(512, 0), xy(-511, 8)});
    EXPECT_EQ(px(0, 0), kRed);
    EXPECT_EQ(px(100, 1), kRed);
    // -512 to 512 spans 1024: nothing.
    gp0({0x2000FF00u, xy(-512, 20), xy(512, 20), xy(-512, 28)});
    EXPECT_EQ(count_eq_all(kGreen), 0);
    // A y span of 512 rows is dropped as well, 511 is drawn.
    gp0({0x20FF0000u, xy(600, -255), xy(608, -255), xy(600, 257)});
    EXPECT_EQ(count_eq_all(kBlue), 0);
    gp0({0x20FF0000u, xy(600, -254), xy(608, -254), xy(600, 257)});
    EXPECT_EQ(px(600, 0), kBlue);
}

TEST_F(Primitives, FlatTriangleCoverage) {
    gp0(0xE5000000u | (2u << 11) | 3u);  // offset (3, 2)
    gp0({0x2000FF00u, xy(0, 0), xy(4, 0), xy(0, 4)});
    // (3,2), (7,2), (3,6): rows 2-5; row 2 columns 3-6, row 5 column 3.
    EXPECT_EQ(count_not(3, 2, 6, 2, kGreen), 0);
    EXPECT_EQ(px(7, 2), 0);
    EXPECT_EQ(px(3, 5), kGreen);
    EXPECT_EQ(px(4, 5), 0);
    EXPECT_EQ(px(3, 6), 0);
    EXPECT_EQ(count_eq_all(kGreen), 4 + 3 + 2 + 1);
}

TEST_F(Primitives, QuadDrawsTheTriangleThatFits) {
    // (v0, v1, v2) spans 1100 columns; (v1, v2, v3) is the lower right half
    // of the square (0,0)-(100,100).
    gp0({0x280000FFu, xy(-1000, 0), xy(100, 0), xy(0, 100), xy(100, 100)});
    EXPECT_EQ(px(95, 90), kRed);
    EXPECT_EQ(px(10, 10), 0);
    EXPECT_EQ(px(99, 1), kRed);  // the second triangle's top corner (100, 0)
}

TEST_F(Primitives, OpaqueAndSemiTransparentQuadsCoverTheSquare) {
    gp0({0x280000FFu, xy(0, 0), xy(10, 0), xy(0, 10), xy(10, 10)});
    EXPECT_EQ(count_not(0, 0, 9, 9, kRed), 0);
    EXPECT_EQ(count_eq_all(kRed), 100);
    // Semi-transparent, mode 1 (add): every pixel blended exactly once.
    gp0(0xE1000020u);
    for (int y = 20; y < 30; ++y)
        for (int x = 0; x < 10; ++x) set_px(x, y, rgb15(3, 3, 3));
    gp0({0x2A000000u | rgb24_of5(4, 5, 6), xy(0, 20), xy(10, 20), xy(0, 30), xy(10, 30)});
    EXPECT_EQ(count_not(0, 20, 9, 29, rgb15(7, 8, 9)), 0);
    EXPECT_EQ(px(10, 20), 0);
}

TEST_F(Primitives, FullScreenQuadIsOneRectangle) {
    gp1(0x08000001u);  // 320 x 240
    gp0({0x2800FF00u, xy(-5, -5), xy(330, -5), xy(-5, 250), xy(330, 250)});
    // The rectangle (-5, -5) 335 x 255.
    EXPECT_EQ(count_not(0, 0, 329, 249, kGreen), 0);
    EXPECT_EQ(px(330, 0), 0);
    EXPECT_EQ(px(0, 250), 0);
}

TEST_F(Primitives, ShadedPolygons) {
    // Equal vertex colours: a uniform triangle; a quad of four colours has
    // its corners' colours at its corners.
    const uint32_t c = rgb24_of5(10, 20, 30);
    gp0({0x30000000u | c, xy(0, 0), c, xy(8, 0), c, xy(0, 8)});
    EXPECT_EQ(count_not(0, 0, 3, 3, rgb15(10, 20, 30)), 0);
    gp0({0x38000000u | rgb24_of5(31, 0, 0), xy(100, 100), rgb24_of5(0, 31, 0), xy(132, 100),
         rgb24_of5(0, 0, 31), xy(100, 132), rgb24_of5(31, 31, 31), xy(132, 132)});
    EXPECT_EQ(px(100, 100), kRed);
    // One pixel short of the next corner: 31/32 of the way.
    EXPECT_EQ(red(px(131, 100)), 1);
    EXPECT_EQ(green(px(131, 100)), 30);
    EXPECT_EQ(red(px(100, 131)), 1);
    EXPECT_EQ(blue(px(100, 131)), 30);
}

TEST_F(Primitives, RectangleSizes) {
    gp0({0x600000FFu, xy(0, 0), 0x01000400u});  // 1023 x 256
    EXPECT_EQ(px(1022, 255), kRed);
    EXPECT_EQ(px(1023, 0), 0);
    EXPECT_EQ(px(0, 256), 0);
    EXPECT_EQ(count_eq_all(kRed), 1023 * 256);
    gp0({0x6000FF00u, xy(0, 0), 0x02000010u});  // 16 x 511
    EXPECT_EQ(px(15, 510), kGreen);
    EXPECT_EQ(px(16, 0), kRed);
    EXPECT_EQ(px(0, 511), 0);
    EXPECT_EQ(count_eq_all(kGreen), 16 * 511);
}

TEST_F(Primitives, RectanglesDotsAndSprites) {
    gp0(0xE5000000u | (10u << 11) | 20u);  // offset (20, 10)
    gp0({0x600000FFu, xy(0, 0), xy(3, 2)});
    EXPECT_EQ(count_not(20, 10, 22, 11, kRed), 0);
    EXPECT_EQ(count_eq_all(kRed), 6);
    gp0({0x6800FF00u, xy(5, 5)});  // dot at (25, 15)
    EXPECT_EQ(px(25, 15), kGreen);
    EXPECT_EQ(count_eq_all(kGreen), 1);
    gp0({0x70FF0000u, xy(30, 0)});  // 8x8 at (50, 10)
    EXPECT_EQ(count_not(50, 10, 57, 17, kBlue), 0);
    EXPECT_EQ(count_eq_all(kBlue), 64);
    gp0({0x78FFFFFFu, xy(100, 0)});  // 16x16 at (120, 10)
    EXPECT_EQ(count_not(120, 10, 135, 25, 0x7FFF), 0);
    EXPECT_EQ(count_eq_all(0x7FFF), 256);
}

TEST_F(Primitives, DrawAreaClipsAndCulls) {
    gp0({0xE3000000u | (10u << 10) | 10u, 0xE4000000u | (19u << 10) | 19u});
    gp0({0x600000FFu, xy(0, 0), xy(30, 30)});
    EXPECT_EQ(count_not(10, 10, 19, 19, kRed), 0);
    EXPECT_EQ(count_eq_all(kRed), 100);
    gp0({0x6800FF00u, xy(9, 15)});  // a dot outside the area
    gp0({0x6800FF00u, xy(15, 15)});
    EXPECT_EQ(count_eq_all(kGreen), 1);
}

TEST_F(Primitives, LinesWithTheOffset) {
    gp0(0xE5000000u | (5u << 11) | 5u);
    gp0({0x400000FFu, xy(0, 0), xy(3, 1)});
    EXPECT_EQ(px(5, 5), kRed);
    EXPECT_EQ(px(6, 5), kRed);
    EXPECT_EQ(px(7, 6), kRed);
    EXPECT_EQ(px(8, 6), kRed);
    EXPECT_EQ(count_eq_all(kRed), 4);
    // A shaded line: red 0 to 31 over 31 steps.
    gp0({0x50000000u, xy(0, 10), 0x000000F8u, xy(31, 10)});
    for (int x = 0; x <= 31; ++x) EXPECT_EQ(px(5 + x, 15), rgb15(x, 0, 0));
    // Too long lines are dropped.
    gp0({0x40FF0000u, xy(-600, 20), xy(500, 20)});
    EXPECT_EQ(count_eq_all(kBlue), 0);
}

TEST_F(Primitives, FillRoundsAndIgnoresOffsetAndMask) {
    gp0(0xE5000000u | (100u << 11) | 100u);
    gp0(0xE6000003u);
    set_px(16, 0, 0x8000);
    gp0({0x020000FFu, xy(0x13, 0), xy(1, 1)});  // x 0x13 -> 0x10, width 1 -> 16
    EXPECT_EQ(count_not(16, 0, 31, 0, kRed), 0);
    EXPECT_EQ(count_eq_all(kRed), 16);
    gp0({0x0200FF00u, xy(0, 2), xy(0x3F1, 1)});  // 1024 wide
    EXPECT_EQ(count_not(0, 2, 1023, 2, kGreen), 0);
    gp0({0x02FF0000u, xy(1000, 4), xy(48, 2)});  // from 992, wrapping to 15
    EXPECT_EQ(count_not(992, 4, 1023, 5, kBlue), 0);
    EXPECT_EQ(count_not(0, 4, 15, 5, kBlue), 0);
    EXPECT_EQ(px(16, 4), 0);
    EXPECT_EQ(px(991, 4), 0);
}

TEST_F(Primitives, CopyOfSizeZeroIsTheWholeVram) {
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 1024; ++x) set_px(x, y, uint16_t((x * 7 + y * 3) & 0x7FFF));
    gp0({0x80000000u, xy(1, 0), xy(0, 0), xy(0, 0)});
    // Every row moves one column left, the first column wrapping round.
    for (int y : {0, 100, 511})
        for (int x : {0, 500, 1022, 1023})
            EXPECT_EQ(px(x, y), uint16_t((((x + 1) & 1023) * 7 + y * 3) & 0x7FFF)) << x << "," << y;
}

TEST_F(Primitives, CopyHonoursTheMaskBits) {
    set_px(0, 0, 0x0011);
    set_px(1, 0, 0x0022);
    set_px(11, 0, 0x8000);
    gp0(0xE6000003u);
    gp0({0x80000000u, xy(0, 0), xy(10, 0), xy(2, 1)});
    EXPECT_EQ(px(10, 0), 0x8011);
    EXPECT_EQ(px(11, 0), 0x8000);  // protected
}

// A 4-bit texture at page x 10 (column 640): row 0 holds the indices
// 0, 1, 2, ..., 15 for u 0-15; a CLUT at (0, 256) maps index i to red i
// (index 0 transparent).
class Textured : public Primitives {
protected:
    void SetUp() override {
        Primitives::SetUp();
        upload(640, 0, 4, 1, {0x3210, 0x7654, 0xBA98, 0xFEDC});
        std::vector<uint16_t> clut(16);
        for (int i = 0; i < 16; ++i) clut[size_t(i)] = uint16_t(i ? rgb15(i, 0, 0) : 0);
        upload(0, 256, 16, 1, clut);
        gp0(0xE100000Au);  // page x 10, 4-bit
    }
    static constexpr uint32_t kClut = (256u << 6 | 0u) << 16;  // (0, 256)
};

TEST_F(Textured, SpritesAndRectangles) {
    gp0({0x75000000u, xy(0, 0), kClut | 0u});  // raw 8x8 at (0, 0), u 0
    for (int x = 1; x < 8; ++x) EXPECT_EQ(px(x, 0), rgb15(x, 0, 0)) << x;
    EXPECT_EQ(px(0, 0), 0);  // index 0: transparent
    // Rows 1-7 read texture rows 1-7, which hold nothing: transparent.
    EXPECT_EQ(count_not(0, 1, 7, 7, 0), 0);
    gp0({0x7D000000u, xy(0, 10), kClut | 4u});  // raw 16x16 from u 4
    for (int x = 0; x < 12; ++x) EXPECT_EQ(px(x, 10), rgb15(4 + x, 0, 0)) << x;
    gp0({0x6D000000u, xy(30, 30), kClut | 9u});  // raw dot, u 9
    EXPECT_EQ(px(30, 30), rgb15(9, 0, 0));
    gp0({0x65000000u, xy(40, 40), kClut | 2u, xy(5, 1)});  // raw 5x1 from u 2
    for (int x = 0; x < 5; ++x) EXPECT_EQ(px(40 + x, 40), rgb15(2 + x, 0, 0)) << x;
    EXPECT_EQ(px(45, 40), 0);
}

TEST_F(Textured, ModulationHalvesWithColour40) {
    gp0({0x64404040u, xy(0, 50), kClut | 8u, xy(4, 1)});  // modulated by 8/16
    for (int x = 0; x < 4; ++x) EXPECT_EQ(px(x, 50), rgb15((8 + x) / 2, 0, 0)) << x;
    gp0({0x64808080u, xy(0, 51), kClut | 8u, xy(4, 1)});  // 0x80: unchanged
    for (int x = 0; x < 4; ++x) EXPECT_EQ(px(x, 51), rgb15(8 + x, 0, 0)) << x;
}

TEST_F(Textured, EmptyRectanglesDrawNothing) {
    gp0({0x65000000u, xy(0, 60), kClut | 1u, xy(0, 8)});
    gp0({0x65000000u, xy(0, 60), kClut | 1u, xy(8, 0)});
    EXPECT_EQ(count_not(0, 60, 20, 70, 0), 0);
}

TEST_F(Textured, TrianglesAndQuads) {
    // A raw textured quad 8x2 at (0, 80) over u 0-8: row 80 shows the CLUT
    // colours of u 0-7 (u 0 transparent).
    gp0({0x2D000000u, xy(0, 80), kClut | 0u, xy(8, 80), (0x000Au << 16) | 8u, xy(0, 82),
         0x0100u, xy(8, 82), 0x0108u});
    for (int x = 1; x < 8; ++x) EXPECT_EQ(px(x, 80), rgb15(x, 0, 0)) << x;
    // A raw textured triangle.
    gp0({0x25000000u, xy(0, 90), kClut | 0u, xy(16, 90), (0x000Au << 16) | 16u, xy(0, 106),
         0x1000u});
    for (int x = 1; x < 15; ++x) EXPECT_EQ(px(x, 90), rgb15(x, 0, 0)) << x;
    // Shaded textured: white vertex colours (0x80 = unchanged).
    gp0({0x34808080u, xy(100, 0), kClut | 0u, 0x808080u, xy(116, 0), (0x000Au << 16) | 16u,
         0x808080u, xy(100, 16), 0x1000u});
    for (int x = 1; x < 15; ++x) EXPECT_EQ(px(100 + x, 0), rgb15(x, 0, 0)) << x;
    // Shaded textured quad.
    gp0({0x3C808080u, xy(200, 0), kClut | 0u, 0x808080u, xy(216, 0), (0x000Au << 16) | 16u,
         0x808080u, xy(200, 2), 0x0200u, 0x808080u, xy(216, 2), 0x0210u});
    for (int x = 1; x < 15; ++x) EXPECT_EQ(px(200 + x, 0), rgb15(x, 0, 0)) << x;
}

}  // namespace
