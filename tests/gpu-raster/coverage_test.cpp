// Triangle coverage and the fill rule: rows top .. bottom - 1, and on each
// row the pixels from the left edge (inclusive) to the right edge
// (exclusive), where an edge's column is the exact position rounded up.
#include <algorithm>
#include <random>
#include <vector>

#include "raster_fixture.h"

namespace {

struct Tri {
    int x[3], y[3];
};

int64_t ceil_div(int64_t a, int64_t b) {  // b > 0
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

// Reference coverage in exact integer arithmetic: the edge from (xs, ys) to
// (xe, ye) sits at xs + dx (y - ys) / h on row y, and its first pixel is the
// ceiling of that.
std::vector<uint8_t> reference_cover(const Tri &t) {
    std::vector<uint8_t> cover(1024 * 512, 0);
    int o[3] = {0, 1, 2};
    std::stable_sort(o, o + 3, [&](int a, int b) { return t.y[a] < t.y[b]; });
    const int xt = t.x[o[0]], yt = t.y[o[0]], xm = t.x[o[1]], ym = t.y[o[1]],
              xb = t.x[o[2]], yb = t.y[o[2]];
    auto at = [](int xs, int ys, int xe, int ye, int y) {
        return xs + ceil_div(int64_t(xe - xs) * (y - ys), ye - ys);
    };
    for (int y = yt; y < yb; ++y) {
        const int64_t a = at(xt, yt, xb, yb, y);
        const int64_t b = y < ym ? at(xt, yt, xm, ym, y) : at(xm, ym, xb, yb, y);
        for (int64_t x = std::min(a, b); x < std::max(a, b); ++x)
            if (x >= 0 && x < 1024 && y >= 0 && y < 512) cover[size_t(y) * 1024 + size_t(x)] = 1;
    }
    return cover;
}

class CoverageTest : public RasterTest {};

TEST_F(CoverageTest, MatchesExactEdgeRuleForRandomTriangles) {
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> cx(-40, 400), cy(-40, 300);
    for (int n = 0; n < 300; ++n) {
        SetUp();
        Tri t;
        for (int i = 0; i < 3; ++i) t.x[i] = cx(rng), t.y[i] = cy(rng);
        sw_draw_flat_triangle(t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2], 0x7FFF);
        const auto ref = reference_cover(t);
        int wrong = 0;
        for (int i = 0; i < 1024 * 512; ++i) wrong += (vram[i] != 0) != (ref[size_t(i)] != 0);
        ASSERT_EQ(wrong, 0) << "triangle " << n << ": (" << t.x[0] << "," << t.y[0] << ") ("
                            << t.x[1] << "," << t.y[1] << ") (" << t.x[2] << "," << t.y[2] << ")";
    }
}

TEST_F(CoverageTest, SmallRightTriangle) {
    // (0,0), (4,0), (0,4): rows 0-3; row 0 has columns 0-3, row 3 column 0.
    sw_draw_flat_triangle(0, 0, 4, 0, 0, 4, 0x7FFF);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool inside = y < 4 && x < 4 - y;
            EXPECT_EQ(px(x, y) != 0, inside) << x << "," << y;
        }
}

// Adjacent triangles sharing an edge, drawn with additive blending of red 1:
// any pixel reached twice would read 2.
struct SharedEdgeCase {
    Tri a, b;
};

class SharedEdgeTest : public RasterTest, public ::testing::WithParamInterface<SharedEdgeCase> {};

TEST_P(SharedEdgeTest, UnionCoveredExactlyOnce) {
    const SharedEdgeCase &c = GetParam();
    sw_set_semi_transparency(1, 1);
    sw_draw_flat_triangle(c.a.x[0], c.a.y[0], c.a.x[1], c.a.y[1], c.a.x[2], c.a.y[2], rgb15(1, 0, 0));
    sw_draw_flat_triangle(c.b.x[0], c.b.y[0], c.b.x[1], c.b.y[1], c.b.x[2], c.b.y[2], rgb15(1, 0, 0));
    const auto ra = reference_cover(c.a), rb = reference_cover(c.b);
    int covered = 0;
    for (int i = 0; i < 1024 * 512; ++i) {
        ASSERT_LE(vram[i], 1) << "pixel " << i % 1024 << "," << i / 1024 << " drawn twice";
        const bool in_union = ra[size_t(i)] || rb[size_t(i)];
        ASSERT_EQ(vram[i] == 1, in_union) << "pixel " << i % 1024 << "," << i / 1024;
        ASSERT_FALSE(ra[size_t(i)] && rb[size_t(i)]);
        covered += vram[i];
    }
    EXPECT_GT(covered, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Quads, SharedEdgeTest,
    ::testing::Values(
        // A square split along its diagonal.
        SharedEdgeCase{{{0, 10, 0}, {0, 0, 10}}, {{10, 0, 10}, {0, 10, 10}}},
        // The other diagonal.
        SharedEdgeCase{{{0, 10, 10}, {0, 0, 10}}, {{0, 10, 0}, {0, 10, 10}}},
        // A skewed quad with a long shallow shared edge.
        SharedEdgeCase{{{3, 200, 17}, {5, 40, 90}}, {{200, 17, 230}, {40, 90, 120}}},
        // A steep shared edge with fractional crossings on every row.
        SharedEdgeCase{{{50, 57, 10}, {0, 300, 150}}, {{50, 57, 120}, {0, 300, 170}}},
        // A fan around a shared vertex, and a triangle that shares a
        // horizontal edge with its neighbour below.
        SharedEdgeCase{{{100, 140, 130}, {100, 101, 160}}, {{100, 130, 60}, {100, 160, 140}}},
        SharedEdgeCase{{{20, 80, 50}, {20, 20, 60}}, {{20, 80, 50}, {20, 20, -10}}}));

struct DegenerateCase {
    const char *name;
    Tri t;
};

class DegenerateTest : public RasterTest, public ::testing::WithParamInterface<DegenerateCase> {};

TEST_P(DegenerateTest, DrawsNothing) {
    const Tri &t = GetParam().t;
    sw_draw_flat_triangle(t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2], 0x7FFF);
    sw_draw_gouraud_triangle(t.x[0], t.y[0], 0x7FFF, t.x[1], t.y[1], 0x1F, t.x[2], t.y[2], 0x3E0);
    fill_area(0, 256, 64, 64, [](int, int) { return 0x7FFF; });  // opaque 15-bit page at y 256
    sw_draw_textured_triangle(t.x[0], t.y[0], 0, 0, t.x[1], t.y[1], 40, 0, t.x[2], t.y[2], 0, 40, 0,
                              0, 0x110);
    EXPECT_EQ(count_not(0, 0, 1023, 255, 0), 0) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Triangles, DegenerateTest,
    ::testing::Values(DegenerateCase{"one row", {{0, 50, 100}, {20, 20, 20}}},
                      DegenerateCase{"one point", {{30, 30, 30}, {30, 30, 30}}},
                      DegenerateCase{"diagonal line", {{0, 5, 10}, {0, 5, 10}}},
                      DegenerateCase{"steep line", {{7, 8, 9}, {0, 60, 120}}},
                      DegenerateCase{"vertical line", {{40, 40, 40}, {0, 30, 90}}}),
    [](const auto &info) {
        std::string n = info.param.name;
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    });

TEST_F(CoverageTest, ClipsToDrawAreaAndNeverLeavesVram) {
    sw_set_draw_area(10, 20, 30, 40);
    sw_draw_flat_triangle(-500, -500, 1500, 0, 0, 900, 0x7FFF);
    EXPECT_EQ(count_not(10, 20, 30, 40, 0x7FFF), 0);
    int outside = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 1024; ++x)
            if (!(x >= 10 && x <= 30 && y >= 20 && y <= 40)) outside += px(x, y) != 0;
    EXPECT_EQ(outside, 0);
}

TEST_F(CoverageTest, RectanglesCoverTheirCellsInsideTheClip) {
    sw_set_draw_area(5, 5, 100, 100);
    sw_draw_flat_rect(0, 0, 8, 9, 0x1234);  // columns 5-7, rows 5-8 survive the clip
    EXPECT_EQ(count_not(5, 5, 7, 8, 0x1234), 0);
    EXPECT_EQ(px(8, 5), 0);
    EXPECT_EQ(px(5, 9), 0);
    EXPECT_EQ(px(4, 5), 0);
    sw_draw_flat_rect(50, 50, 0, 10, 0x7FFF);
    sw_draw_flat_rect(50, 50, 10, -1, 0x7FFF);
    EXPECT_EQ(px(50, 50), 0);
}

}  // namespace
