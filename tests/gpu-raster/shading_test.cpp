// Lines (Bresenham, both ends drawn), shaded-line steps, and the attribute
// interpolation of Gouraud and textured triangles checked against a scalar
// reference written from the rules: edges rounded up from their exact
// position, t along edges and across spans in float, colours truncated.
#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "raster_fixture.h"

namespace {

using Points = std::set<std::pair<int, int>>;

class Lines : public RasterTest {
protected:
    // Collects the nonzero pixels, corners included. It relies on SetUp having zeroed VRAM and on
    // a line colour other than 0.
    static Points drawn(int x0, int y0, int x1, int y1) {
        Points p;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (px(x, y)) p.insert({x, y});
        return p;
    }
};

// The expected points are a set, so the order of the walk and a point drawn twice are not checked.
struct LineCase {
    int x0, y0, x1, y1;
    Points want;
};

class LineTable : public Lines, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineTable, PointsOfTheWalk) {
    const LineCase &c = GetParam();
    // The shift by 10 leaves empty pixels on every side of the line, so stray points left of or
    // above it are caught too.
    sw_draw_line(c.x0 + 10, c.y0 + 10, c.x1 + 10, c.y1 + 10, 0x7FFF);
    Points want;
    for (auto [x, y] : c.want) want.insert({x + 10, y + 10});
    EXPECT_EQ(drawn(0, 0, 40, 40), want);
}

// Worked by hand with dx = |x1 - x0|, dy = -|y1 - y0|, err = dx + dy.
INSTANTIATE_TEST_SUITE_P(
    Walks, LineTable,
    ::testing::Values(LineCase{0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
                      LineCase{3, 1, 0, 0, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
                      LineCase{5, 5, 5, 5, {{5, 5}}},
                      LineCase{0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
                      LineCase{0, 0, 4, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
                      LineCase{0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
                      // err 2: (4,0); e2 4 steps x and y (err 4): (3,1); e2 8 steps x
                      // (err 2): (2,1); e2 4: (1,2); e2 8: (0,2).
                      LineCase{4, 0, 0, 2, {{4, 0}, {3, 1}, {2, 1}, {1, 2}, {0, 2}}}));

TEST_F(Lines, PointsOutsideTheDrawAreaAreDropped) {
    sw_set_draw_area(10, 10, 20, 20);
    sw_draw_line(0, 15, 30, 15, 0x7FFF);
    EXPECT_EQ(count_not(10, 15, 20, 15, 0x7FFF), 0);
    EXPECT_EQ(px(9, 15), 0);
    EXPECT_EQ(px(21, 15), 0);
    // The narrow area above has to be opened to the whole VRAM first, or it would drop this line
    // before the edge of VRAM mattered.
    sw_set_draw_area(0, 0, 1023, 511);
    sw_draw_line(1020, 3, 1030, 3, 0x7FFF);  // past the right edge of VRAM
    EXPECT_EQ(count_not(1020, 3, 1023, 3, 0x7FFF), 0);
    // Column 1024 of row 3 is the same memory as column 0 of row 4, so an unclipped write would
    // land here. A column wrapped by 1023 would land on (0, 3), checked next.
    EXPECT_EQ(px(0, 4), 0);
    EXPECT_EQ(px(0, 3), 0);
}

TEST_F(Lines, ShadedLineRedRisesOnePerPoint) {
    // Red 0 to 31 over 31 steps: c0 + k * 31 / 31 = k.
    sw_draw_shaded_line(0, 0, rgb15(0, 0, 0), 31, 0, rgb15(31, 0, 0));
    for (int k = 0; k <= 31; ++k) EXPECT_EQ(px(k, 0), rgb15(k, 0, 0)) << k;
}

TEST_F(Lines, ShadedLineStepsTruncateTowardZero) {
    // Green 0 -> 10 over D = 4: k * 10 / 4 = 0, 2, 5, 7, 10.
    sw_draw_shaded_line(0, 1, rgb15(0, 0, 0), 4, 1, rgb15(0, 10, 0));
    const int g[5] = {0, 2, 5, 7, 10};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(px(k, 1), rgb15(0, g[k], 0)) << k;
    // Blue 20 -> 3 over D = 5 on a steep line: 20 + k * -17 / 5 = 20, 17,
    // 14, 10, 7, 3 (-3.4 -> -3, -6.8 -> -6, -10.2 -> -10, -13.6 -> -13).
    sw_draw_shaded_line(10, 0, rgb15(0, 0, 20), 12, 5, rgb15(0, 0, 3));
    const int b[6] = {20, 17, 14, 10, 7, 3};
    int k = 0;
    // The steep line has one point per row, so scanning row by row meets the points in walk order
    // and k counts along with them. No blue value is 0, so no point is missed, and the line drawn
    // before ends at column 4, outside the scan.
    for (int y = 0; y <= 5; ++y)
        for (int x = 10; x <= 12; ++x)
            if (px(x, y)) {
                EXPECT_EQ(px(x, y), rgb15(0, 0, b[k])) << "point " << k;
                ++k;
            }
    // The larger distance is 5, and both ends are drawn, which makes 6 points.
    EXPECT_EQ(k, 6);
}

TEST_F(Lines, ShadedLineReversedEndsSwapColours) {
    sw_draw_shaded_line(8, 2, rgb15(8, 0, 0), 0, 2, rgb15(0, 0, 0));
    // Drawn from right to left, point k lies at x = 8 - k and has red 8 - k, so red equals the
    // column again.
    for (int x = 0; x <= 8; ++x) EXPECT_EQ(px(x, 2), rgb15(x, 0, 0)) << x;
}

// ---- triangle interpolation --------------------------------------------------

struct Vert {
    // The tests here use at most the first three attributes.
    int x, y;
    float a[5];  // attributes: colour channels or u, v, q
};

// Rounds up for a positive b; division truncates toward zero, which is already upward for a
// negative a. So 7 / 3 gives (7 + 2) / 3 = 3, and -7 / 3 gives -(7 / 3) = -2.
int64_t ceil_div(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

// Walks a triangle the way the rules describe and calls pixel(x, y, left
// edge (start, end, t), right edge (start, end, t), span t).
template <class Pixel>
void reference_walk(const Vert (&in)[3], Pixel &&pixel) {
    Vert v[3] = {in[0], in[1], in[2]};
    // Stable, so vertices on the same row keep their input order and the choice of the long edge
    // is fixed.
    std::stable_sort(v, v + 3, [](const Vert &a, const Vert &b) { return a.y < b.y; });
    struct E {
        const Vert *s, *e;
    };
    const E lg{&v[0], &v[2]}, up{&v[0], &v[1]}, lo{&v[1], &v[2]};
    // The bottom row is left out, and a triangle without height gives no rows at all.
    for (int y = v[0].y; y < v[2].y; ++y) {
        // The upper edge is used only above the middle vertex and the lower one only from there
        // on, so a flat top or bottom never leads to a division by a zero height.
        const E &sh = y < v[1].y ? up : lo;
        auto xat = [&](const E &e) {
            // An edge from (0, 0) to (10, 3) starts row 1 at 10 / 3, rounded up to 4, and row 2 at
            // 20 / 3, rounded up to 7.
            return e.s->x + ceil_div(int64_t(e.e->x - e.s->x) * (y - e.s->y), e.e->y - e.s->y);
        };
        auto tat = [&](const E &e) { return float(y - e.s->y) / float(e.e->y - e.s->y); };
        int xa = int(xat(lg)), xb = int(xat(sh));
        float ta = tat(lg), tb = tat(sh);
        const E *el = &lg, *er = &sh;
        // The long edge may lie on either side. Position, t and edge must swap together, or a side
        // would be interpolated with the other side's attributes.
        if (xb < xa) std::swap(xa, xb), std::swap(ta, tb), std::swap(el, er);
        // The right end is excluded, so neighbouring spans do not overlap. When both edges round
        // to the same column the loop is empty and the division by xb - xa is not reached.
        for (int x = xa; x < xb; ++x) {
            const float ts = float(x - xa) / float(xb - xa);
            pixel(x, y, *el->s, *el->e, ta, *er->s, *er->e, tb, ts);
        }
    }
}

class Interpolation : public RasterTest {};

TEST_F(Interpolation, GouraudMatchesTheRules) {
    std::mt19937 rng(77);
    std::uniform_int_distribution<int> cx(0, 300), cy(0, 200), cc(0, 31);
    for (int n = 0; n < 60; ++n) {
        // Clears VRAM for each triangle, so the pixel count at the end sees this one alone.
        SetUp();
        Vert v[3];
        uint16_t c[3];
        for (int i = 0; i < 3; ++i) {
            v[i].x = cx(rng);
            v[i].y = cy(rng);
            const int r = cc(rng), g = cc(rng), b = cc(rng);
            v[i].a[0] = float(r), v[i].a[1] = float(g), v[i].a[2] = float(b);
            c[i] = rgb15(r, g, b);
        }
        sw_draw_gouraud_triangle(v[0].x, v[0].y, c[0], v[1].x, v[1].y, c[1], v[2].x, v[2].y, c[2]);
        int checked = 0;
        reference_walk(v, [&](int x, int y, const Vert &ls, const Vert &le, float tl,
                              const Vert &rs, const Vert &re, float tr, float ts) {
            int ch[3];
            for (int k = 0; k < 3; ++k) {
                // Edge colours: start + (int)((end - start) * t).
                const int l = int(ls.a[k]) + int(float(int(le.a[k]) - int(ls.a[k])) * tl);
                const int r = int(rs.a[k]) + int(float(int(re.a[k]) - int(rs.a[k])) * tr);
                // The difference is truncated, not the sum. From 20 to 3 at t = 0.2 the step is
                // -3.4, cut to -3, which gives 17; truncating the sum 16.6 would give 16.
                ch[k] = std::clamp(l + int(float(r - l) * ts), 0, 31);
            }
            ASSERT_EQ(px(x, y), rgb15(ch[0], ch[1], ch[2])) << "triangle " << n << " at " << x
                                                              << "," << y;
            ++checked;
        });
        // Limits what may be drawn beyond the walked pixels. It is not an equality, because a
        // walked pixel may be black and then does not count as drawn.
        EXPECT_EQ(count_not(0, 0, 1023, 511, 0) <= checked, true);
    }
}

// A 15-bit page at (0, 256) whose texels name their coordinates (v < 64).
uint16_t coord_texel(int u, int v) { return uint16_t(0x4000 | u | ((v & 0x3F) << 8)); }

TEST_F(Interpolation, TexturedAffineAndPerspectiveMatchTheRules) {
    fill_area(0, 256, 256, 64, [](int x, int y) { return coord_texel(x, y - 256); });
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> cx(0, 250), cy(0, 200), cu(0, 255), cv(0, 63);
    std::uniform_real_distribution<float> cq(0.2f, 1.0f);
    for (int n = 0; n < 80; ++n) {
        SetUp();
        // SetUp has just zeroed the page along with the rest of VRAM, so it is written again for
        // every triangle. The 0x4000 in each texel keeps the one at (0, 0) from being 0, which
        // would be transparent.
        fill_area(0, 256, 256, 64, [](int x, int y) { return coord_texel(x, y - 256); });
        // Raw texture, so the pixel in VRAM is the texel itself and names the coordinates that
        // were fetched.
        sw_set_color_modulation(128, 128, 128, 1);
        const bool persp = n % 2 == 1;
        Vert v[3];
        for (int i = 0; i < 3; ++i) {
            v[i].x = cx(rng);
            v[i].y = cy(rng);
            v[i].a[0] = float(cu(rng));
            v[i].a[1] = float(cv(rng));
            v[i].a[2] = persp ? cq(rng) : 1.0f;
        }
        // Set right before the draw, with the q values in vertex order. SetUp clears the valid
        // flag, so the affine triangles in between do not inherit them.
        if (persp) sw_set_perspective_triangle(1, v[0].a[2], v[1].a[2], v[2].a[2]);
        sw_draw_textured_triangle(v[0].x, v[0].y, int(v[0].a[0]), int(v[0].a[1]), v[1].x, v[1].y,
                                  int(v[1].a[0]), int(v[1].a[1]), v[2].x, v[2].y, int(v[2].a[0]),
                                  int(v[2].a[1]), 0, 0, 0x110);
        // Vertices on one line have a zero cross product, as (0, 0), (2, 2), (4, 4) with 2 * 4 ==
        // 4 * 2. Such a triangle has no area and is not compared.
        const bool degenerate = int64_t(v[1].x - v[0].x) * (v[2].y - v[0].y) ==
                                int64_t(v[2].x - v[0].x) * (v[1].y - v[0].y);
        if (degenerate) continue;
        reference_walk(v, [&](int x, int y, const Vert &ls, const Vert &le, float tl,
                              const Vert &rs, const Vert &re, float tr, float ts) {
            auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
            auto side = [&](const Vert &s, const Vert &e, float t, int k) {
                return lerp(s.a[k], e.a[k], t);
            };
            auto side_q = [&](const Vert &s, const Vert &e, float t, int k) {
                // Perspective interpolates u * q and v * q linearly and divides by the
                // interpolated q at the pixel. Halfway between u 0 with q 1 and u 100 with q 0.5
                // this gives 25 / 0.75 = 33.3, where the affine result is 50.
                return lerp(s.a[k] * s.a[2], e.a[k] * e.a[2], t);
            };
            // Along both edges first, then across the span. The result is truncated to a whole
            // texel, so a different order of float operations could pick a neighbour.
            float u = lerp(side(ls, le, tl, 0), side(rs, re, tr, 0), ts);
            float vv = lerp(side(ls, le, tl, 1), side(rs, re, tr, 1), ts);
            if (persp) {
                const float q = lerp(side(ls, le, tl, 2), side(rs, re, tr, 2), ts);
                const float uq = lerp(side_q(ls, le, tl, 0), side_q(rs, re, tr, 0), ts);
                const float vq = lerp(side_q(ls, le, tl, 1), side_q(rs, re, tr, 1), ts);
                // A q near 0 would keep the affine values; the q values here are at least 0.2, so
                // the division is made.
                if (q > 1e-12f) u = uq / q, vv = vq / q;
            }
            const uint16_t want = coord_texel(int(u) & 0xFF, int(vv) & 0xFF);
            ASSERT_EQ(px(x, y), want) << "triangle " << n << (persp ? " (perspective)" : "")
                                      << " at " << x << "," << y;
        });
    }
}

TEST_F(Interpolation, ShadedTexturedModulatesByInterpolatedColour) {
    const uint16_t texel = rgb15(31, 31, 31);
    fill_area(0, 256, 64, 64, [&](int, int) { return texel; });
    // Vertex colours 0x000000, 0x0000F8 (red 31), 0x00F800 (green 31).
    Vert v[3] = {{10, 10, {0, 0, 0}}, {100, 10, {31, 0, 0}}, {10, 100, {0, 31, 0}}};
    // Red is the low byte, and a channel keeps its top five bits: 0xF8 >> 3 = 31. That is why the
    // reference vertices hold 31.
    sw_draw_shaded_textured_triangle(10, 10, 0, 0, 0x000000, 100, 10, 40, 0, 0x0000F8, 10, 100, 0,
                                     40, 0x00F800, 0, 0, 0x110, 0);
    reference_walk(v, [&](int x, int y, const Vert &ls, const Vert &le, float tl, const Vert &rs,
                          const Vert &re, float tr, float ts) {
        int m[3];
        for (int k = 0; k < 3; ++k) {
            // The colour stays in float along the edge and is truncated once at the pixel, unlike
            // the Gouraud reference, which truncates at the edges too.
            const float l = ls.a[k] + (le.a[k] - ls.a[k]) * tl;
            const float r = rs.a[k] + (re.a[k] - rs.a[k]) * tr;
            m[k] = std::clamp(int(l + (r - l) * ts), 0, 31);
        }
        // Texel channel 31 times m, over 16, at most 31.
        auto mod = [](int factor) { return std::min((31 * factor) >> 4, 31); };
        // A factor of 8 gives 248 >> 4 = 15 and 16 gives 31. Larger factors saturate, as 31 does
        // with 961 >> 4 = 60, so only factors below 16 change this white texel.
        ASSERT_EQ(px(x, y), rgb15(mod(m[0]), mod(m[1]), mod(m[2]))) << x << "," << y;
    });
}

}  // namespace
