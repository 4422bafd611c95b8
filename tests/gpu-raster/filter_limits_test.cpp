// The clamp range of the bilinear filter that each textured primitive sets
// before it draws: plain rectangles, scaled rectangles and triangles, and a
// filtered rectangle's last column.
#include "raster_fixture.h"

namespace {

class FilterLimits : public RasterTest {
protected:
    void SetUp() override {
        RasterTest::SetUp();
        sw_set_texture_filter(1);
    }

    // u minimum, v minimum, u maximum, v maximum.
    static void expect_limits(int umin, int vmin, int umax, int vmax) {
        EXPECT_EQ(g_uv_lim[0], umin);
        EXPECT_EQ(g_uv_lim[1], vmin);
        EXPECT_EQ(g_uv_lim[2], umax);
        EXPECT_EQ(g_uv_lim[3], vmax);
    }
};

constexpr uint16_t kPage15 = 0x100 | 4;  // 15-bit texels, page at x 256, y 0

// ---- plain rectangles: every texel from u to u + w - 1 -----------------------

TEST_F(FilterLimits, RectangleReachesItsLastTexel) {
    sw_draw_textured_rect(0, 300, 16, 8, 0, 0, 0, 0, kPage15);
    expect_limits(0, 0, 15, 7);
    sw_draw_textured_rect(0, 300, 16, 8, 40, 100, 0, 0, kPage15);
    expect_limits(40, 100, 55, 107);
}

TEST_F(FilterLimits, RectangleOfOneTexel) {
    sw_draw_textured_rect(0, 300, 1, 1, 9, 12, 0, 0, kPage15);
    expect_limits(9, 12, 9, 12);
}

TEST_F(FilterLimits, RectangleEndingOnTheLastTexelOfThePage) {
    sw_draw_textured_rect(0, 300, 16, 16, 240, 240, 0, 0, kPage15);
    expect_limits(240, 240, 255, 255);
}

TEST_F(FilterLimits, RectanglePastThePageEdgeIsNotClamped) {
    // 250 to 265 runs into the next 256: the whole page.
    sw_draw_textured_rect(0, 300, 16, 4, 250, 20, 0, 0, kPage15);
    expect_limits(0, 20, 255, 23);
}

TEST_F(FilterLimits, LimitsAreLeftAloneWithoutTheFilter) {
    sw_set_texture_filter(0);
    g_uv_lim[0] = 1, g_uv_lim[1] = 2, g_uv_lim[2] = 3, g_uv_lim[3] = 4;
    sw_draw_textured_rect(0, 300, 16, 8, 0, 0, 0, 0, kPage15);
    const int tri_x[3] = {0, 16, 0}, tri_y[3] = {300, 300, 316};
    sw_draw_textured_triangle(tri_x[0], tri_y[0], 0, 0, tri_x[1], tri_y[1], 16, 0, tri_x[2],
                              tri_y[2], 0, 16, 0, 0, kPage15);
    expect_limits(1, 2, 3, 4);
}

TEST_F(FilterLimits, FilteredRectangleShowsItsLastColumn) {
    // Texel u of every row has red 2u (u = 0..15) and green 1, so no texel is
    // transparent and rows are alike.
    fill_area(256, 0, 16, 16, [](int x, int) { return rgb15(2 * (x - 256), 1, 0); });
    sw_draw_textured_rect(0, 300, 16, 16, 0, 0, 0, 0, kPage15);
    // Column 15 samples u = 15 + 0.484375: the centre texel 15 and its left
    // neighbour 14 at weight 128 - 124 = 4; vertically the same split
    // between two equal rows. Red = (252 * 256 * 30 + 4 * 256 * 28) / 65536.
    EXPECT_EQ(red(px(15, 308)), (252 * 256 * 30 + 4 * 256 * 28) / 65536);
    EXPECT_EQ(red(px(15, 308)), 29);  // not 28, texel 14 alone
    EXPECT_EQ(green(px(15, 308)), 1);
    // Column 0's left neighbour (u 255) is clamped back onto texel 0.
    EXPECT_EQ(px(0, 308), rgb15(0, 1, 0));
}

// ---- scaled rectangles: a rising coordinate stops one short of its end ------

TEST_F(FilterLimits, ScaledRectangleRising) {
    sw_draw_textured_rect_scaled(0, 300, 32, 32, 10, 40, 20, 60, 0, 0, kPage15);
    expect_limits(10, 40, 19, 59);
}

TEST_F(FilterLimits, ScaledRectangleFalling) {
    // Mirrored: the start is the larger coordinate, the minimum moves up.
    sw_draw_textured_rect_scaled(0, 300, 32, 32, 20, 60, 10, 40, 0, 0, kPage15);
    expect_limits(11, 41, 20, 60);
}

TEST_F(FilterLimits, ScaledRectangleOfOneTexel) {
    sw_draw_textured_rect_scaled(0, 300, 8, 8, 5, 7, 5, 7, 0, 0, kPage15);
    expect_limits(5, 7, 5, 7);
}

TEST_F(FilterLimits, ScaledRectangleAcrossThePageEdge) {
    // u: 250 to 261 less one is 250 to 260, across 256: the whole page.
    // v: 266 to 276 less one is 266 to 275, inside one 256: 10 to 19.
    sw_draw_textured_rect_scaled(0, 300, 32, 32, 250, 266, 261, 276, 0, 0, kPage15);
    expect_limits(0, 10, 255, 19);
}

TEST_F(FilterLimits, ScaledRectangleOfNoSizeSetsNothing) {
    g_uv_lim[0] = 1, g_uv_lim[1] = 2, g_uv_lim[2] = 3, g_uv_lim[3] = 4;
    sw_draw_textured_rect_scaled(0, 300, 0, 32, 10, 40, 20, 60, 0, 0, kPage15);
    expect_limits(1, 2, 3, 4);
}

// ---- triangles: the sign of the coordinate's gradient -----------------------

// A right triangle with corners (0, 300), (16, 300), (0, 316) in the given
// vertex order; u and v per vertex.
struct Corner {
    int x, y, u, v;
};

void draw_triangle(const Corner &a, const Corner &b, const Corner &c) {
    sw_draw_textured_triangle(a.x, a.y, a.u, a.v, b.x, b.y, b.u, b.v, c.x, c.y, c.u, c.v, 0, 0,
                              kPage15);
}

TEST_F(FilterLimits, TriangleRisingAlongBothAxes) {
    // u = x, v = y - 300. For u: A = 0(0 - 16) + 16(16 - 0) + 0(0 - 0) = 256,
    // B = 0, so the sign is A's: rising, maximum less one. For v: A = 0,
    // B = 16(16 - 0) = 256: rising.
    draw_triangle({0, 300, 0, 0}, {16, 300, 16, 0}, {0, 316, 0, 16});
    expect_limits(0, 0, 15, 15);
}

TEST_F(FilterLimits, TriangleOfTheOtherWindingGivesTheSameLimits) {
    // The same triangle listed the other way round: A = -256 for u, but
    // (y2 - y0)(x1 - x0) = 0 < (x2 - x0)(y1 - y0) = 256 turns the sign back.
    draw_triangle({0, 300, 0, 0}, {0, 316, 0, 16}, {16, 300, 16, 0});
    expect_limits(0, 0, 15, 15);
}

TEST_F(FilterLimits, TriangleFallingAlongX) {
    // u mirrored (16 on the left, 0 on the right): A = -256, B = 0, so the
    // minimum moves up; v still rises.
    draw_triangle({0, 300, 16, 0}, {16, 300, 0, 0}, {0, 316, 16, 16});
    expect_limits(1, 0, 16, 15);
}

TEST_F(FilterLimits, TriangleWithADiagonalGradientIsNotAdjusted) {
    // u = x + (y - 300): A = 256 and B = 256, both non-zero, so no step.
    draw_triangle({0, 300, 0, 0}, {16, 300, 16, 0}, {0, 316, 16, 16});
    expect_limits(0, 0, 16, 15);
}

TEST_F(FilterLimits, TriangleWithOneTexelAlongAnAxis) {
    // v is 7 at every corner: A = B = 0, and min = max leaves it as it is.
    draw_triangle({0, 300, 0, 7}, {16, 300, 16, 7}, {0, 316, 0, 7});
    expect_limits(0, 7, 15, 7);
}

TEST_F(FilterLimits, ShadedTexturedTriangleUsesTheSameRule) {
    sw_draw_shaded_textured_triangle(0, 300, 16, 0, 0x808080, 16, 300, 0, 0, 0x808080, 0, 316, 16,
                                     16, 0x808080, 0, 0, kPage15, 0);
    expect_limits(1, 0, 16, 15);
}

}  // namespace
