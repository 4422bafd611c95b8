// A line's two triangles, as both hardware renderers draw lines: the end
// points moved onto pixel centres (half a pixel along the major axis, and
// across it by half a pixel or half the slope), then half a pixel past
// each end along the major axis and half a pixel either side across it, so
// that the quad covers the pixels the console's line walk visits (a
// zero-length line is one pixel's square).
#pragma once

#include <cmath>

// The six corners in vertex order; corners 0, 2 and 4 take the first end
// point's colour, 1, 3 and 5 the second's.
struct LineQuad {
    float x[6], y[6];
};

inline LineQuad line_quad_corners(float x0, float y0, float x1, float y1) {
    const float ldx = x1 - x0, ldy = y1 - y0;
    float ox = 0.5f, oy = 0.5f;
    if (std::fabs(ldx) >= std::fabs(ldy)) {
        if (ldy != 0.0f) oy = 0.5f * ldy / ldx;
    } else if (ldx != 0.0f) {
        ox = 0.5f * ldx / ldy;
    }
    const float ax = x0 + ox, ay = y0 + oy, bx = x1 + ox, by = y1 + oy;
    const float dx = bx - ax, dy = by - ay;
    float sx, sy, px, py;  // half a pixel along, half a pixel across
    if (std::fabs(dx) >= std::fabs(dy)) {
        sx = dx < 0.0f ? -0.5f : 0.5f;
        sy = dx != 0.0f ? dy * sx / dx : 0.0f;
        px = 0.0f;
        py = 0.5f;
    } else {
        sy = dy < 0.0f ? -0.5f : 0.5f;
        sx = dx * sy / dy;
        px = 0.5f;
        py = 0.0f;
    }
    const float sx0 = ax - sx, sy0 = ay - sy, ex = bx + sx, ey = by + sy;
    return {{sx0 - px, ex - px, sx0 + px, ex - px, sx0 + px, ex + px},
            {sy0 - py, ey - py, sy0 + py, ey - py, sy0 + py, ey + py}};
}
