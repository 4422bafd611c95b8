/*
 * Turns RGB pictures into the halfword streams the decoder reads, by running its arithmetic
 * backwards in floating point. A macroblock is converted to luma and colour differences centred on
 * zero, its chroma is averaged down, and six blocks go through the forward DCT and run-length
 * coding. Blocks are appended to the caller's vector, so the order of calls is the order of the
 * stream. The quantiser tables must be in zigzag order and match those loaded for decoding, or the
 * coefficients come back at the wrong size.
 */
#include "mdec_encoder.h"

#include <cmath>
#include <random>

namespace mdec_enc {

namespace {

const double kPi = 3.14159265358979323846;

// Zigzag number k's place: the JPEG zigzag, row * 8 + column.
const int kJpegZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The orthonormal DCT basis: a[k][n].
double basis(int k, int n) {
    const double c = k == 0 ? std::sqrt(0.125) : 0.5;
    return c * std::cos((2 * n + 1) * k * kPi / 16.0);
}

// Takes the long that lround returns, so the limit is applied before the value is narrowed.
int clamp_int(long v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : int(v); }

// Two's complement in ten bits: -1 becomes 0x3FF and -512 becomes 0x200.
uint16_t value10(int v) { return uint16_t(v & 0x3FF); }

}  // namespace

std::array<int16_t, 64> idct_matrix() {
    std::array<int16_t, 64> m{};
    // The largest entry is 65536 * 0.5 * cos(pi/16), about 32138, so all of them fit a signed
    // halfword.
    for (int k = 0; k < 8; ++k)
        for (int n = 0; n < 8; ++n) m[k * 8 + n] = int16_t(std::lround(65536.0 * basis(k, n)));
    return m;
}

std::array<uint8_t, 64> intra_quant() {
    // Row-major, then read out in zigzag order.
    static const uint8_t kRows[64] = {8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37,
                                      19, 22, 26, 27, 29, 34, 34, 38, 22, 22, 26, 27, 29, 34, 37, 40,
                                      22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32, 35, 40, 48, 58,
                                      26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};
    std::array<uint8_t, 64> q{};
    for (int k = 0; k < 64; ++k) q[k] = kRows[kJpegZigzag[k]];
    return q;
}

void encode_block(const double samples[64], const uint8_t q[64], int q_scale, std::vector<uint16_t> &out) {
    // coeff[v][u]: vertical frequency v, horizontal u.
    double coeff[8][8];
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            // With an orthonormal basis a flat block of value s gives a DC of 8 * s: samples of
            // 100 give 800, stored as 100 when q[0] is 8.
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) sum += basis(v, y) * basis(u, x) * samples[y * 8 + x];
            coeff[v][u] = sum;
        }
    // The decoder takes the DC as q[0] * v and a coefficient as
    // (v * q[k] * scale) / 8, or 2v when that product is 0.
    const int dc = clamp_int(std::lround(coeff[0][0] / (q[0] ? q[0] : 2)), -511, 511);
    // The scale travels in the top six bits of the DC halfword and applies to the whole block. A
    // scale of 62 or less keeps this halfword from equalling 0xFE00, which the decoder would skip
    // as padding.
    out.push_back(uint16_t(q_scale << 10 | value10(dc)));
    int last = 0;
    for (int k = 1; k < 64; ++k) {
        const int place = kJpegZigzag[k];
        const double c = coeff[place / 8][place % 8];
        const int m = q[k] * q_scale;
        // With q[k] = 16 and scale 2, m is 32 and c = 100 is stored as 25, which decodes to 25 *
        // 32 / 8 = 100.
        const int v = clamp_int(std::lround(m ? c * 8.0 / m : c / 2.0), -512, 511);
        if (v == 0) continue;
        // The run counts the zeros skipped since the last stored coefficient: values at k = 1 and
        // k = 4 get runs 0 and 2. It is at most 62, so no coefficient can look like the end mark.
        out.push_back(uint16_t((k - last - 1) << 10 | value10(v)));
        last = k;
    }
    // Written even after a coefficient at k = 63, where the decoder has already stopped; it then
    // skips the mark as padding before the next block.
    out.push_back(0xFE00);
}

void encode_macroblock(const Picture &picture, int x0, int y0, const Quant &quant, std::vector<uint16_t> &out) {
    double y[16][16], cr[16][16], cb[16][16];
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i) {
            // The whole 16 x 16 area must lie inside the picture, since at() indexes the pixels
            // directly.
            const uint8_t *p = picture.at(x0 + i, y0 + j);
            // The luma weights sum to 1, so this shift centres luma on zero; the chroma weights
            // sum to 0 and are unaffected.
            const double r = p[0] - 128.0, g = p[1] - 128.0, b = p[2] - 128.0;
            y[j][i] = 0.299 * r + 0.587 * g + 0.114 * b;
            cb[j][i] = -0.168736 * r - 0.331264 * g + 0.5 * b;
            cr[j][i] = 0.5 * r - 0.418688 * g - 0.081312 * b;
        }
    double block[64];
    auto chroma = [&](double (&c)[16][16]) {
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i)
                block[j * 8 + i] = (c[2 * j][2 * i] + c[2 * j][2 * i + 1] + c[2 * j + 1][2 * i] + c[2 * j + 1][2 * i + 1]) / 4;
        encode_block(block, quant.chroma, quant.q_scale, out);
    };
    // Cr must come before Cb, because the decoder tells the blocks apart by position alone.
    chroma(cr);
    chroma(cb);
    for (int quarter = 0; quarter < 4; ++quarter) {
        // Bit 0 picks the right half and bit 1 the lower half, so quarter 2 starts at (0, 8).
        const int bx = (quarter & 1) * 8, by = (quarter >> 1) * 8;
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i) block[j * 8 + i] = y[by + j][bx + i];
        encode_block(block, quant.luma, quant.q_scale, out);
    }
}

Picture random_picture(uint32_t seed, int width, int height) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Picture p{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
    for (int ch = 0; ch < 3; ++ch) {
        // The draws come from one generator in a fixed order; adding or moving one changes the
        // picture a seed gives.
        const double level = 60 + 136 * unit(gen);
        struct Wave {
            double amp, fx, fy, phase;
        } waves[3];
        // Each axis frequency is at most pi/24 in size, a period of 48 pixels or more along x or
        // y.
        for (Wave &w : waves)  // periods of 24 pixels and more
            w = {8 + 22 * unit(gen), (unit(gen) - 0.5) * 2 * kPi / 24, (unit(gen) - 0.5) * 2 * kPi / 24,
                 2 * kPi * unit(gen)};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                double v = level;
                for (const Wave &w : waves) v += w.amp * std::cos(w.fx * x + w.fy * y + w.phase);
                // Level and waves together can reach about -30 or 286, hence the clamp before
                // narrowing to a byte.
                p.at(x, y)[ch] = uint8_t(clamp_int(std::lround(v), 0, 255));
            }
    }
    return p;
}

// Painted in layers, later ones covering earlier: gradients, discs, then a checker of 4-pixel
// squares in the corner.
Picture test_frame() {
    Picture p{320, 240, std::vector<uint8_t>(320 * 240 * 3)};
    struct Disc {
        double x, y, r;
        uint8_t c[3];
    };
    const Disc discs[] = {
        {80, 70, 46, {230, 40, 40}}, {200, 120, 60, {40, 200, 60}}, {260, 60, 30, {250, 230, 60}},
        {120, 180, 40, {60, 80, 240}},
    };
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            uint8_t *px = p.at(x, y);
            px[0] = uint8_t(x * 255 / 319);
            px[1] = uint8_t(y * 255 / 239);
            px[2] = uint8_t(128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.04));
            for (const Disc &d : discs)
                if ((x - d.x) * (x - d.x) + (y - d.y) * (y - d.y) < d.r * d.r)
                    for (int c = 0; c < 3; ++c) px[c] = d.c[c];
            // Stripes along the bottom right: fine detail for the quantiser.
            if (y >= 200 && x >= 200 && ((x / 4 + y / 4) & 1))
                for (int c = 0; c < 3; ++c) px[c] = 240;
        }
    return p;
}

}  // namespace mdec_enc
