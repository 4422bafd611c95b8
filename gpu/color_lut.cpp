// Screen colour tables: a tube response (exponent and gain), the source
// phosphors converted to the monitor's primaries, the tube's black lift,
// then the sRGB transfer curve.
#include "gpu/color_lut.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Chromaticities of red, green, blue and white (D65 throughout, so no
// chromatic adaptation is needed).
constexpr ColorPrimaries kSourceCrt = {{{0.63, 0.34}, {0.31, 0.595}, {0.155, 0.07}, {0.3127, 0.329}}};
constexpr ColorPrimaries kSourceTrinitron = {
    {{0.625, 0.34}, {0.28, 0.595}, {0.155, 0.07}, {0.3127, 0.329}}};
constexpr ColorPrimaries kSrgb = {{{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, {0.3127, 0.329}}};
constexpr ColorPrimaries kDisplayP3 = {{{0.68, 0.32}, {0.265, 0.69}, {0.15, 0.06}, {0.3127, 0.329}}};

// The response of one tube: a channel level is raised to exponent, then multiplied by gain;
// black_lift is the share of full light that black starts from.
struct Tube {
    double exponent, black_lift, gain;
};
// Indexed by the SCREEN_* kind, so the rows must keep the order of that enum; row 0 holds the
// place of the raw kind.
constexpr Tube kTubes[4] = {
    {1.0, 0.0, 1.0},      // raw (unused)
    {2.4, 0.004, 0.92},   // crt
    {2.5, 0.012, 0.9},    // composite
    {2.35, 0.002, 0.95},  // trinitron
};

// Repeats the top three bits below the five, so both ends are exact: 0 gives 0, 31 gives 248 | 7 =
// 255, and 16 gives 128 | 4 = 132.
inline uint8_t expand5(unsigned v) { return uint8_t((v << 3) | (v >> 2)); }

// Row-major product a * b. out must be a separate array, since a and b are still being read while
// it fills.
void mat_mul(const double a[9], const double b[9], double out[9]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
}

// Squeezes 0..1 into black_lift..1 before the sRGB curve, so black is lifted in linear light. With
// the Trinitron's 0.002, black takes the linear branch: 12.92 * 0.002 * 255 + 0.5 = 7.09, stored
// as 7.
uint8_t encode_srgb(double clamped, double black_lift) {
    const double l = black_lift + (1.0 - black_lift) * clamped;
    const double e = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
    if (e < 0.0) return 0;
    if (e > 1.0) return 255;
    return uint8_t(int(e * 255.0 + 0.5));
}

// Red sits in the low five bits and blue in the high five, so index 0x7C00 is full blue.
void build_passthrough(ColorLut *lut) {
    for (unsigned i = 0; i < 32768; ++i) {
        lut->rgb[i * 3] = expand5(i & 31);
        lut->rgb[i * 3 + 1] = expand5((i >> 5) & 31);
        lut->rgb[i * 3 + 2] = expand5((i >> 10) & 31);
    }
    lut->passthrough = 1;
}

// Needs a kind from 1 to 3. It leaves the pass-through flag alone, so the flag must already be 0.
void build_tube(ColorLut *lut, int kind, double gamma, int target) {
    Tube tube = kTubes[kind];
    // A gamma of 0 to 1 slides the exponent from 2.4 to 2.8 (0.5 gives 2.6) and larger values stay
    // at 2.8. A negative one keeps the table's exponent, and the Trinitron ignores gamma.
    if (gamma >= 0.0 && kind != SCREEN_TRINITRON)
        tube.exponent = gamma > 1.0 ? 2.8 : 2.4 + 0.4 * gamma;
    double s[9], t[9], t_inv[9], m[9];
    // The matrices apply from right to left: source RGB to XYZ by s, then XYZ to monitor RGB by
    // the inverse of t.
    rgb_to_xyz(kind == SCREEN_TRINITRON ? &kSourceTrinitron : &kSourceCrt, s);
    rgb_to_xyz(target == 1 ? &kDisplayP3 : &kSrgb, t);
    mat_inverse(t, t_inv);
    mat_mul(t_inv, s, m);
    // The tube response of the 32 levels of one channel.
    double level[32];
    for (int v = 0; v < 32; ++v)
        level[v] = std::fmin(1.0, std::pow(v / 31.0, tube.exponent) * tube.gain);
    for (unsigned i = 0; i < 32768; ++i) {
        const double tr = level[i & 31], tg = level[(i >> 5) & 31], tb = level[i >> 10];
        for (int ch = 0; ch < 3; ++ch) {
            const double c = m[ch * 3] * tr + m[ch * 3 + 1] * tg + m[ch * 3 + 2] * tb;
            // A source colour outside the monitor's range gives channels below 0 or above 1; they
            // are clipped here because encode_srgb expects 0..1.
            lut->rgb[i * 3 + ch] = encode_srgb(std::fmin(1.0, std::fmax(0.0, c)), tube.black_lift);
        }
    }
}

}  // namespace

extern "C" {

// The position in kNames is the kind returned, so the names must follow the enum's order. A null
// kind only tests the name.
bool screen_kind_from_name(const char *name, int *kind) {
    if (!name) return false;
    static const char *const kNames[4] = {"raw", "crt", "composite", "trinitron"};
    for (int k = 0; k < 4; ++k) {
        if (std::strcmp(name, kNames[k]) == 0) {
            if (kind) *kind = k;
            return true;
        }
    }
    return false;
}

void rgb_to_xyz(const ColorPrimaries *p, double m[9]) {
    // Columns (x / y, 1, (1 - x - y) / y) per primary, scaled so that
    // RGB (1, 1, 1) lands on the white point.
    double prim[9];
    // Dividing by y gives each primary a luminance of 1, so no y may be 0.
    for (int c = 0; c < 3; ++c) {
        const double x = p->xy[c][0], y = p->xy[c][1];
        prim[c] = x / y;
        prim[3 + c] = 1.0;
        prim[6 + c] = (1.0 - x - y) / y;
    }
    const double xw = p->xy[3][0], yw = p->xy[3][1];
    const double white[3] = {xw / yw, 1.0, (1.0 - xw - yw) / yw};
    double inv[9];
    // Solves prim * scale = white: the scales are how much of each primary adds up to the white
    // point.
    mat_inverse(prim, inv);
    double scale[3];
    for (int r = 0; r < 3; ++r)
        scale[r] = inv[r * 3] * white[0] + inv[r * 3 + 1] * white[1] + inv[r * 3 + 2] * white[2];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r * 3 + c] = prim[r * 3 + c] * scale[c];
}

// Cofactors over the determinant, so the matrix must be invertible. All nine inputs are copied
// first, which lets out be the same array as m.
void mat_inverse(const double m[9], double out[9]) {
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7],
                 i = m[8];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    out[0] = (e * i - f * h) / det;
    out[1] = (c * h - b * i) / det;
    out[2] = (b * f - c * e) / det;
    out[3] = (f * g - d * i) / det;
    out[4] = (a * i - c * g) / det;
    out[5] = (c * d - a * f) / det;
    out[6] = (d * h - e * g) / det;
    out[7] = (b * g - a * h) / det;
    out[8] = (a * e - b * d) / det;
}

// The zeroed allocation is what leaves the pass-through flag at 0 for a tube table. A kind outside
// the enum also gets the pass-through table. The caller owns the result and releases it with
// color_lut_destroy.
ColorLut *color_lut_create(const ColorLutParams *params) {
    auto *lut = static_cast<ColorLut *>(std::calloc(1, sizeof(ColorLut)));
    if (!lut) return nullptr;
    const int kind = params ? params->kind : SCREEN_RAW;
    if (kind >= SCREEN_CRT && kind <= SCREEN_TRINITRON)
        build_tube(lut, kind, params->gamma, params->target);
    else
        build_passthrough(lut);
    return lut;
}

void color_lut_destroy(ColorLut *lut) { std::free(lut); }

// A null table answers false, not pass-through.
bool color_lut_is_passthrough(const ColorLut *lut) { return lut && lut->passthrough; }

// Bit 15, the PS1 mask bit, is dropped before indexing. No pointer may be null.
void color_lut_map555(const ColorLut *lut, uint16_t colour, uint8_t *r, uint8_t *g, uint8_t *b) {
    const uint8_t *e = lut->rgb + (colour & 0x7FFFu) * 3u;
    *r = e[0];
    *g = e[1];
    *b = e[2];
}

}  // extern "C"

static_assert(sizeof(ColorLut) == 98305, "32,768 triples and the flag byte");
