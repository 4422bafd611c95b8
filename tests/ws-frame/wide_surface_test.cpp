// The software renderer's wide surfaces: one per frame-buffer base, at most
// four; the mapping of the draw operations onto the current surface,
// s (x + shift + offset - base) with the view's margins left alone; the
// backdrop stretch about the picture's centre, rounded half away from zero;
// flat rectangles across the whole 4:3 width filling the surface's width.
#include <string>
#include <vector>

#include "doubles.h"
#include "ws_fixture.h"

namespace {

class WideSurface : public ws_test::WsTest {
protected:
    void SetUp() override {
        WsTest::SetUp();
        sw_wide_configure(0, 0);
        sw_wide_set_view(0, 0, 0, 0);
        sw_set_draw_area(0, 0, 319, 239);
        sw_set_semi_transparency(0, 0);
        sw_set_mask_bits(0, 0);
    }
    void TearDown() override {
        ws_test::g_in_backdrop_override = -1;
        g_ws_bd_stretch_pct = 0;
        gr_set_scale(1);
        WsTest::TearDown();
    }
    // Pixel (x, y) of the current surface.
    static uint16_t at(int x, int y) {
        return g_wide_cur[size_t(y) * size_t(g_wide_w * g_scale) + size_t(x)];
    }
    // Columns of row y of the current surface holding colour c: first and
    // last (-1 when none), and whether they are one run.
    static void run_of(int y, uint16_t c, int *first, int *last, bool *one_run) {
        *first = *last = -1;
        int runs = 0;
        for (int x = 0; x < g_wide_w * g_scale; ++x) {
            if (at(x, y) != c) continue;
            if (*last != x - 1 || *first < 0) ++runs;
            if (*first < 0) *first = x;
            *last = x;
        }
        *one_run = runs == 1;
    }
};

TEST_F(WideSurface, AnotherWidthFreesTheSurfacesAnotherOffsetKeepsThem) {
    sw_wide_configure(424, 40);
    sw_wide_set_target(0);
    uint16_t *const surface = g_wide_cur;
    ASSERT_NE(surface, nullptr);
    sw_wide_configure(424, 52);
    EXPECT_EQ(g_wide_surf[0], surface);
    EXPECT_EQ(g_wide_cur, surface);
    EXPECT_EQ(g_wide_off, 52);
    sw_wide_configure(432, 52);
    EXPECT_EQ(g_wide_surf[0], nullptr);
    EXPECT_EQ(g_wide_base[0], -1);
    EXPECT_EQ(g_wide_cur, nullptr);
    EXPECT_EQ(g_wide_w, 432);
    sw_wide_set_target(0);
    ASSERT_NE(g_wide_cur, nullptr);
    sw_wide_configure(-1, 52);
    EXPECT_EQ(g_wide_surf[0], nullptr);
    EXPECT_EQ(g_wide_w, 0);
    EXPECT_EQ(g_wide_off, 0);
    sw_wide_set_target(0);
    EXPECT_EQ(g_wide_cur, nullptr) << "no surfaces while the width is 0";
}

TEST_F(WideSurface, FourBasesHaveSurfacesAFifthNone) {
    sw_wide_configure(424, 52);
    const int bases[5] = {0, 320, 640, 128, 512};
    uint16_t *surfaces[5];
    for (int i = 0; i < 5; ++i) {
        sw_wide_set_target(bases[i]);
        surfaces[i] = g_wide_cur;
        EXPECT_EQ(g_wide_cur_base, bases[i]);
    }
    EXPECT_EQ(surfaces[4], nullptr);
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(surfaces[i], nullptr);
        EXPECT_EQ(g_wide_surf[i], surfaces[i]);
        EXPECT_EQ(g_wide_base[i], bases[i]);
    }
    EXPECT_EQ(sw_wide_clear(512, 0, 1, 0x7FFF), 0) << "the fifth base has nothing to clear";
    sw_wide_set_target(320);
    EXPECT_EQ(g_wide_cur, surfaces[1]) << "a base finds its own surface again";
}

TEST_F(WideSurface, ADisabledViewHasNoShiftAndNoMargins) {
    sw_wide_set_view(1, 5, 6, 7);
    EXPECT_EQ(view_shift, 5);
    EXPECT_EQ(view_pad_left, 6);
    EXPECT_EQ(view_pad_right, 7);
    sw_wide_set_view(0, 5, 6, 7);
    EXPECT_EQ(view_enabled, 0);
    EXPECT_EQ(view_shift, 0);
    EXPECT_EQ(view_pad_left, 0);
    EXPECT_EQ(view_pad_right, 0);
}

TEST_F(WideSurface, ClearsAndMargins) {
    sw_wide_configure(10, 0);
    EXPECT_EQ(sw_wide_clear(0, 2, 3, 0x0011), 30);
    sw_wide_set_target(0);
    EXPECT_EQ(at(9, 4), 0x0011);
    EXPECT_EQ(at(9, 5), 0);
    EXPECT_EQ(sw_wide_clear_margins(0, 0, 512, 0x7FFF, 3), 0) << "offset 0: no margins";
    EXPECT_EQ(at(0, 2), 0x0011);

    sw_wide_configure(10, 3);
    sw_wide_clear(0, 0, 512, 0x0011);
    EXPECT_EQ(sw_wide_clear_margins(0, 1, 2, 0x7FFF, 1), 6);
    EXPECT_EQ(at(2, 1), 0x7FFF);
    EXPECT_EQ(at(3, 1), 0x0011);
    EXPECT_EQ(at(9, 1), 0x0011) << "bit 0 is the left margin only";
    EXPECT_EQ(sw_wide_clear_margins(0, 1, 2, 0x1234, 2), 6);
    EXPECT_EQ(at(7, 2), 0x1234);
    EXPECT_EQ(at(6, 2), 0x0011);
    EXPECT_EQ(sw_wide_clear(0, 510, 10, 0x0022), 20) << "rows past 511 are not there";
    sw_wide_configure(10, 5);
    EXPECT_EQ(sw_wide_clear_margins(0, 0, 1, 0, 3), 0) << "margins that meet are no margins";
}

TEST_F(WideSurface, ADumpOnePixelShortWritesNothing) {
    sw_wide_configure(8, 2);
    sw_wide_clear(0, 0, 512, 0x001F);
    std::vector<uint32_t> out(8 * 512, 0x12345678u);
    int w = -1, h = -1;
    EXPECT_EQ(sw_wide_dump_full(out.data(), 8 * 512 - 1, &w, &h, 0), 0);
    EXPECT_EQ(out[0], 0x12345678u);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(sw_wide_dump_full(out.data(), 8 * 512, &w, &h, 0), 8 * 512);
    EXPECT_EQ(out[0], 0xFFFF0000u) << "red 31 widens to 0xFF";
    EXPECT_EQ(out[8 * 512 - 1], 0xFFFF0000u);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 512);
    EXPECT_EQ(sw_wide_dump_full(out.data(), 8 * 512, nullptr, nullptr, 320), 0) << "no surface";
}

TEST_F(WideSurface, WideDisplayRowsAreClampedIntoTheSurface) {
    sw_wide_configure(4, 1);
    sw_wide_clear(0, 0, 1, 0x7C00);    // row 0 blue
    sw_wide_clear(0, 511, 1, 0x03E0);  // row 511 green
    uint32_t out[3][4] = {};
    EXPECT_EQ(sw_render_wide_display(&out[0][0], 16, 0, -1, 3), 12);
    EXPECT_EQ(out[0][0], 0xFF0000FFu) << "row -1 reads row 0";
    EXPECT_EQ(out[1][3], 0xFF0000FFu);
    EXPECT_EQ(out[2][0], 0xFF000000u);
    EXPECT_EQ(sw_render_wide_display(&out[0][0], 16, 0, 511, 2), 8);
    EXPECT_EQ(out[1][0], 0xFF00FF00u) << "row 512 reads row 511";
    EXPECT_EQ(sw_render_wide_display(&out[0][0], 16, 64, 0, 1), 0) << "no surface for base 64";
}

TEST_F(WideSurface, AFlatRectangleAcrossThe43WidthFillsTheSurface) {
    sw_wide_configure(426, 53);
    sw_wide_set_target(0);
    sw_draw_flat_rect(0, 10, 320, 2, 0x03E0);
    int first, last;
    bool one;
    run_of(10, 0x03E0, &first, &last, &one);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 425);
    run_of(12, 0x03E0, &first, &last, &one);
    EXPECT_EQ(first, -1);
    sw_draw_flat_rect(-8, 20, 330, 1, 0x001F);  // starting left of the frame buffer
    run_of(20, 0x001F, &first, &last, &one);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 425);
    sw_draw_flat_rect(1, 30, 320, 1, 0x7C00);  // starting inside it: mapped
    run_of(30, 0x7C00, &first, &last, &one);
    EXPECT_EQ(first, 54);
    EXPECT_EQ(last, 373);
    sw_draw_flat_rect(0, 40, 319, 1, 0x7C00);  // one short of the 4:3 width
    run_of(40, 0x7C00, &first, &last, &one);
    EXPECT_EQ(first, 53);
    EXPECT_EQ(last, 371);
}

struct StretchCase {
    const char *name;
    int pct;       // 0: the surface width over the picture width (426 / 320)
    int backdrop;  // what psx_ws_prim_in_backdrop answers
    int x, w;
    int first, last;  // the columns filled on the surface
};

// Base 0, offset 53, picture 320 wide, centre m = 160; a VRAM x becomes
// x' = (x - m) r + m, half away from zero, and column x' + 53.
const StretchCase kStretchCases[] = {
    // left: (0 - 160) 426 / 320 + 160 = -53; right: (80 - 160) 1.33125 + 160 = 53.5 -> 54
    {"factor_surface_over_picture", 0, 1, 0, 80, 0, 106},
    // r = 1.5: (53 - 160) 1.5 + 160 = -0.5 -> -1; (273 - 160) 1.5 + 160 = 329.5 -> 330
    {"factor_in_percent_halves_away_from_zero", 150, 1, 53, 220, 52, 382},
    {"textured_edges_answer_counts", 0, 2, 0, 80, 0, 106},
    {"not_a_backdrop", 0, 0, 0, 80, 53, 132},
};

class Stretch : public WideSurface, public ::testing::WithParamInterface<StretchCase> {};

TEST_P(Stretch, MovesBothEdgesAboutTheCentre) {
    const StretchCase &c = GetParam();
    sw_wide_configure(426, 53);
    sw_wide_set_target(0);
    g_ws_bd_stretch_pct = c.pct;
    ws_test::g_in_backdrop_override = c.backdrop;
    sw_draw_flat_rect(c.x, 5, c.w, 1, 0x7FFF);
    int first, last;
    bool one;
    run_of(5, 0x7FFF, &first, &last, &one);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
    EXPECT_TRUE(one);
    // The VRAM pass is never stretched.
    EXPECT_EQ(g_vram[5 * 1024 + c.x + c.w - 1], 0x7FFF);
    EXPECT_EQ(g_vram[5 * 1024 + c.x + c.w], 0);
}

INSTANTIATE_TEST_SUITE_P(Table, Stretch, ::testing::ValuesIn(kStretchCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(WideSurface, AStretchedTexturedRectangleSpreadsItsTexels) {
    sw_wide_configure(426, 53);
    sw_wide_set_target(0);
    ws_test::g_in_backdrop_override = 1;
    // A 15-bit texture at (512, 0): texel u is u + 1 in red.
    for (int u = 0; u < 80; ++u) g_vram[512 + u] = uint16_t(u % 31 + 1);
    sw_set_color_modulation(128, 128, 128, 1);
    sw_draw_textured_rect(0, 0, 80, 1, 0, 0, 0, 0, 8 | (2 << 7));
    // Columns 0..106 (as the flat case) show texels 0..79 spread over 107.
    EXPECT_EQ(at(0, 0), 1);
    EXPECT_NE(at(106, 0), 0);
    EXPECT_EQ(at(107, 0), 0);
    EXPECT_EQ(at(106, 0), uint16_t(int64_t(106) * 80 / 107 % 31 + 1));
}

TEST_F(WideSurface, SubPixelTrianglesAreNeverStretched) {
    sw_wide_configure(426, 53);
    sw_wide_set_target(0);
    ws_test::g_in_backdrop_override = 1;
    // (0,0) (8,0) (0,8) with sub-pixel positions equal to the integer ones.
    sw_set_precise_triangle(1, 0, 0, 8 << 16, 0, 0, 8 << 16);
    sw_draw_flat_triangle(0, 0, 8, 0, 0, 8, 0x7FFF);
    int first, last;
    bool one;
    run_of(0, 0x7FFF, &first, &last, &one);
    EXPECT_EQ(first, 53);
    EXPECT_EQ(last, 60);
    // Integer vertices are stretched: 0 -> -53 and 8 -> (8 - 160) 1.33125 +
    // 160 = -42.35 -> -42, so the top row spans columns 0 .. 10.
    sw_draw_flat_triangle(0, 20, 8, 20, 0, 28, 0x7FFF);
    run_of(20, 0x7FFF, &first, &last, &one);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 10);
}

// The mapping at internal scales 2 and 3: s (x + shift + 53 - base), rows
// s y, an s x s block per line point, sub-pixel vertices at s times their
// 16.16 value (halves away from zero) plus s (shift + 53 - base).
class Scaled : public WideSurface, public ::testing::WithParamInterface<int> {};

TEST_P(Scaled, MapsEveryOperationOntoTheSurface) {
    const int s = GetParam();
    sw_wide_configure(426, 53);
    sw_wide_set_target(0);
    uint16_t *before = g_wide_cur;
    ASSERT_NE(before, nullptr);
    gr_set_scale(s);
    EXPECT_EQ(g_wide_surf[0], nullptr) << "a scale change frees the surfaces";
    EXPECT_EQ(g_wide_cur, nullptr);
    sw_set_draw_area(320, 0, 639, 239);
    sw_wide_set_view(1, 4, 0, 0);
    sw_wide_set_target(320);
    ASSERT_NE(g_wide_cur, nullptr);
    const int l = 4 + 53 - 320;  // shift + offset - base

    sw_draw_flat_rect(330, 5, 4, 2, 0x001F);
    int first, last;
    bool one;
    for (int row = 5 * s; row < 7 * s; ++row) {
        run_of(row, 0x001F, &first, &last, &one);
        EXPECT_EQ(first, s * (330 + l)) << "row " << row;
        EXPECT_EQ(last, s * (334 + l) - 1);
    }
    run_of(7 * s, 0x001F, &first, &last, &one);
    EXPECT_EQ(first, -1);

    sw_draw_line(340, 20, 340, 20, 0x03E0);
    for (int row = 20 * s; row < 21 * s; ++row) {
        run_of(row, 0x03E0, &first, &last, &one);
        EXPECT_EQ(first, s * (340 + l));
        EXPECT_EQ(last, s * (341 + l) - 1);
    }

    // A sub-pixel vertex at x 350.5: s x 350.5 to the nearest, halves away.
    const int32_t x16 = 350 << 16 | 0x8000;
    sw_set_precise_triangle(1, x16, 30 << 16, (360 << 16) | 0x8000, 30 << 16, x16, 40 << 16);
    sw_draw_flat_triangle(350, 30, 360, 30, 350, 40, 0x7C00);
    run_of(30 * s, 0x7C00, &first, &last, &one);
    const int left = (s * 701 + 1) / 2 + s * l;  // s x 350.5 rounded up when it is a half
    EXPECT_EQ(first, left);

    // The view's margins: nothing left of s x pad_left.
    sw_wide_set_view(1, 0, 60, 0);
    sw_draw_flat_rect(320, 50, 20, 1, 0x7FFF);
    run_of(50 * s, 0x7FFF, &first, &last, &one);
    EXPECT_EQ(first, s * 60);
    EXPECT_EQ(last, s * (340 + 53 - 320) - 1);
}

INSTANTIATE_TEST_SUITE_P(Scales, Scaled, ::testing::Values(2, 3));

}  // namespace
