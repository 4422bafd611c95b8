// The geometry of the widened angular visibility tests, in double
// precision: whether a point lies inside the camera's view cone once its
// horizontal half-width is widened for the margin, and a Q12 angular limit
// widened the same way. Only the horizontal extent grows, by
// (160 + m) / 160: half of the 320-pixel picture plus the margin.
#include <cmath>
#include <cstdint>

#include "gpu/gpu_ws_sites.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kQ12Turn = 4096.0;  // Q12 angle units per turn

double widening(int margin) { return (double(margin) + 160.0) / 160.0; }

}  // namespace

extern "C" {

int psx_ws_aspect_cone_contains(int x, int z, int y, int f0, int f1, int f2, int cos_q10, int margin) {
    if (cos_q10 < 1 || cos_q10 > 1023 || margin < 0) return 0;
    // F0 and F1 are the horizontal components of the forward vector (4096
    // long when it is a unit vector), F2 the vertical one.
    const double o = std::hypot(double(f0), double(f1));
    if (o < 1.0) return 0;
    const double depth = (double(f0) * x + double(f1) * z + double(f2) * y) / 4096.0;
    if (depth <= 0.0) return 0;  // behind the camera
    const double c = double(cos_q10) / 1024.0;
    const double tan_half = std::sqrt((1.0 - c * c) / (c * c));
    const double vertical = (double(f0) * f2 * x - double(y) * o * o + double(f2) * f1 * z) / (4096.0 * o);
    if (std::fabs(vertical) > tan_half * depth) return 0;  // above or below the cone
    const double lateral = (double(f1) * x - double(f0) * z) / o;
    return std::fabs(lateral) <= widening(margin) * tan_half * depth ? 1 : 0;
}

int psx_ws_widen_angle_q12(uint32_t angle, int margin) {
    if (margin <= 0 || angle == 0) return int(angle);
    if (angle >= 1024u) return 1023;  // a quarter turn or more: the widest limit
    const double widened = std::atan(widening(margin) * std::tan(double(angle) * kTwoPi / kQ12Turn));
    const long w = std::lround(widened * kQ12Turn / kTwoPi);
    return int(w < 1 ? 1 : w > 1023 ? 1023 : w);
}

}  // extern "C"
