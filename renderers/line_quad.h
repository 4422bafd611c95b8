// A line's two triangles, as both hardware renderers draw lines. Along the
// major axis the quad runs from the start pixel's near side to the end
// pixel's far side; across it the quad is one pixel wide. An axis-aligned
// line lies on its pixels' edges; a sloped one is a band of one pixel
// around the ideal line through the two end points, set against the point
// each pixel samples (1/64 of a pixel right of and below its top-left
// corner) so that every column (or row) lands on the row (or column) the
// console's line walk takes: the nearest one, and at an exact half the one
// toward the end point (a zero-length line is one pixel's square).
#pragma once

#include <cmath>
#include <cstdlib>
#include <numeric>

// The six corners in vertex order; corners 0, 2 and 4 take the first end
// point's colour, 1, 3 and 5 the second's.
struct LineQuad {
    float x[6], y[6];
};

// Where the renderers sample a pixel, in pixels from its top-left corner
// (both map positions with a shift of 0.5/scale - 1/64).
inline constexpr float kLineSampleOffset = 1.0f / 64.0f;

// How far the band of a line with steps at exact halves leans toward its
// end point across the major axis, so that those steps go that way. One
// 256th of a pixel: twice the GPU's worst snap of a corner (8 sub-pixel
// bits), and small against the 1/length by which its other steps miss a
// half. A line has such steps when its major length over the two lengths'
// common divisor is even; other lines do not lean.
inline constexpr float kLineTieLean = 1.0f / 256.0f;

inline bool line_has_halves(float da, float db) {
    const long a = std::labs(std::lround(da)), b = std::labs(std::lround(db));
    return b != 0 && (a / std::gcd(a, b)) % 2 == 0;
}

inline LineQuad line_quad_corners(float x0, float y0, float x1, float y1) {
    const float dx = x1 - x0, dy = y1 - y0;
    const bool x_major = std::fabs(dx) >= std::fabs(dy);
    // a: the major axis, b: the minor one.
    const float a0 = x_major ? x0 : y0, a1 = x_major ? x1 : y1;
    const float b0 = x_major ? y0 : x0, b1 = x_major ? y1 : x1;
    const float da = a1 - a0, db = b1 - b0;
    // The start pixel's near side and the end pixel's far side.
    const float as = da < 0.0f ? a0 + 1.0f : a0, ae = da < 0.0f ? a1 : a1 + 1.0f;
    // The band's middle across the major axis at both ends of the quad.
    float bs, be;
    if (db == 0.0f) {
        bs = b0 + 0.5f;
        be = b1 + 0.5f;
    } else {
        // The ideal line b0 + slope (a - a0), moved by the sample offset
        // along both axes and leaned toward the end point.
        const float lean = !line_has_halves(da, db) ? 0.0f : db < 0.0f ? -kLineTieLean : kLineTieLean;
        const float slope = db / da;
        const float shift = kLineSampleOffset + lean;
        bs = b0 + shift + slope * (as - a0 - kLineSampleOffset);
        be = b1 + shift + slope * (ae - a1 - kLineSampleOffset);
    }
    const float along[6] = {as, ae, as, ae, as, ae};
    const float across[6] = {bs - 0.5f, be - 0.5f, bs + 0.5f, be - 0.5f, bs + 0.5f, be + 0.5f};
    LineQuad q;
    for (int k = 0; k < 6; ++k) {
        q.x[k] = x_major ? along[k] : across[k];
        q.y[k] = x_major ? across[k] : along[k];
    }
    return q;
}
