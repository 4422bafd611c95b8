/*
 * Decodes a halfword stream to pixel bytes in plain 64-bit arithmetic, imitating the narrower
 * registers by explicit wrapping and clamping. decode() walks the stream, and for each block
 * read_block() dequantises the coefficients and idct() makes samples of them; in colour, six
 * blocks are then combined pixel by pixel. The read position is the one thing carried from block
 * to block. Tables must be filled before decoding: with the zero matrix of start_tables() all
 * samples come out as 0.
 */
#include "mdec_reference.h"

#include <cstring>

namespace mdec_ref {

namespace {

// Storage index of zigzag number k: the JPEG zigzag transposed.
const int kZigzag[64] = {0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40,
                         33, 26, 19, 12, 5,  6,  13, 20, 27, 34, 41, 48, 56, 49, 42, 35,
                         28, 21, 14, 7,  15, 22, 29, 36, 43, 50, 57, 58, 51, 44, 37, 30,
                         23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63};

int64_t signed10(uint32_t h) {
    int64_t v = h & 0x3FF;
    return v >= 512 ? v - 1024 : v;
}
int64_t clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }
// The value of a scaled coefficient: half a unit towards zero.
int64_t nudge(int64_t scaled, int64_t v) {
    // Scaled values are in sixteenths, so 8 is the half unit: 12800 from a positive v becomes
    // 12792.
    if (v > 0) return scaled - 8;
    if (v < 0) return scaled + 8;
    return scaled;
}
// Keeps bits 0-8 as a signed 9-bit number.
int64_t sign9(int64_t v) {
    // Overflow wraps instead of saturating: 300 becomes -212.
    int64_t low = v & 0x1FF;
    return low >= 256 ? low - 512 : low;
}
// A 32-bit wrapping sum, as a signed value.
int64_t wrap32(int64_t v) {
    uint32_t u = uint32_t(uint64_t(v));
    return u >= 0x80000000u ? int64_t(u) - 0x100000000ll : int64_t(u);
}
// Floor division by a power of two (an arithmetic right shift).
int64_t shift_right(int64_t v, int bits) {
    int64_t d = int64_t(1) << bits;
    // Division truncates towards zero, so a negative value with a remainder needs one less: -5 by
    // 2 gives -2, corrected to -3.
    int64_t q = v / d;
    if (v % d != 0 && v < 0) q -= 1;
    return q;
}

}  // namespace

Tables start_tables() {
    Tables t;
    std::memset(t.luma, 1, 64);
    std::memset(t.chroma, 1, 64);
    std::memset(t.t, 0, sizeof t.t);
    return t;
}

void load_quant(Tables &tables, const uint8_t *bytes, bool with_chroma) {
    for (int i = 0; i < 64; ++i) tables.luma[i] = bytes[i];
    // Without chroma bytes the luma table serves both; with them, bytes must hold 128 entries.
    for (int i = 0; i < 64; ++i) tables.chroma[i] = with_chroma ? bytes[64 + i] : tables.luma[i];
}

void load_matrix(Tables &tables, const int16_t params[64]) {
    // Divides by 8, rounding down, and transposes: the guest's row k, column n lands at t[n * 8 +
    // k], so a pass reads one position's weights in a row. An entry of 23170 is kept as 2896.
    for (int i = 0; i < 64; ++i) tables.t[(i % 8) * 8 + i / 8] = int16_t(shift_right(params[i], 3));
}

// The stream must not be empty, as the fallback below reads its last halfword.
void read_block(const std::vector<uint16_t> &in, uint32_t *pos, const uint8_t q[64], int16_t s[64]) {
    for (int i = 0; i < 64; ++i) s[i] = 0;
    uint32_t p = *pos;
    const uint32_t n = uint32_t(in.size());
    while (p < n && in[p] == 0xFE00) p++;
    uint32_t h;
    if (p < n) {
        h = in[p];
        p++;
    } else {
        // Nothing but padding was left: the last halfword is used again as the DC, and the
        // position stays at the end.
        h = in[n - 1];
    }
    const int64_t q_scale = h >> 10;
    int64_t v = signed10(h);
    int64_t dc;
    if (q[0] == 0)
        dc = v * 32;
    else
        dc = nudge(int64_t(q[0]) * v * 16, v);
    // With q[0] = 8 and v = 100 this stores 8 * 100 * 16 - 8 = 12792.
    s[0] = int16_t(clamp(dc, -0x4000, 0x3FFF));
    int k = 0;
    // Reaching coefficient 63 ends the block without reading an end mark; a mark that follows is
    // skipped by the next call.
    while (p < n && k != 63) {
        h = in[p];
        p++;
        if (h == 0xFE00) break;
        k += int(h >> 10) + 1;
        // A run beyond the block ends it; the halfword is consumed but its value is dropped.
        if (k > 63) break;
        v = signed10(h);
        const int64_t m = int64_t(q[k]) * q_scale;
        int64_t value;
        if (m == 0)
            value = v * 32;
        else
            value = nudge(shift_right(v * m, 3) * 16, v);
        // The transposed zigzag puts horizontal frequency in the row, so the first pass works down
        // the columns of the picture.
        s[kZigzag[k]] = int16_t(clamp(value, -0x4000, 0x3FFF));
    }
    *pos = p;
}

void idct(const int16_t s[64], const int16_t t[64], int16_t out[64]) {
    int64_t tmp[64];
    for (int k = 0; k < 8; k++)
        for (int n = 0; n < 8; n++) {
            int64_t sum = 0;
            for (int i = 0; i < 8; i++) sum = wrap32(sum + int64_t(t[n * 8 + i]) * s[k * 8 + i]);
            // Doubling and keeping the upper halfword is a rounded division by 2^15. A lone DC of
            // 12792 with a matrix entry of 2896 gives 1131 here and 100 after the second pass.
            const int64_t r = wrap32(2 * sum + 0x8000);
            int64_t bits = (uint32_t(uint64_t(r)) >> 16) & 0xFFFF;  // bits 16-31
            tmp[n * 8 + k] = bits >= 0x8000 ? bits - 0x10000 : bits;
        }
    for (int q = 0; q < 8; q++)
        for (int m = 0; m < 8; m++) {
            int64_t sum = 0;
            for (int i = 0; i < 8; i++) sum = wrap32(sum + int64_t(t[m * 8 + i]) * tmp[q * 8 + i]);
            // The sum is cut to nine bits before the clamp, so 300 ends as -128 and not 127.
            const int64_t r = sign9(shift_right(wrap32(sum + 0x4000), 15));
            out[q * 8 + m] = int16_t(clamp(r, -128, 127));
        }
}

Rgb colour(int y, int cr, int cb) {
    const int64_t r = shift_right(int64_t(cr) * 359 + 128, 8);
    // The masks round each product down, to a multiple of 32 for Cb and of 8 for Cr: with both at
    // 1, -88 becomes -96 and -183 becomes -184.
    const int64_t g = shift_right((int64_t(cb) * -88 & ~int64_t(0x1F)) + (int64_t(cr) * -183 & ~int64_t(7)) + 128, 8);
    const int64_t b = shift_right(int64_t(cb) * 454 + 128, 8);
    return {int(clamp(sign9(y + r), -128, 127)), int(clamp(sign9(y + g), -128, 127)),
            int(clamp(sign9(y + b), -128, 127))};
}

uint16_t pixel15(const Rgb &c, bool bit15, bool is_signed) {
    auto five = [](int component) {
        int byte = (component ^ 0x80) & 0xFF;
        // Rounds to the nearest five-bit level; bytes from 252 up would give 32, which needs a
        // sixth bit, so they are held at 31.
        int v = (byte + 4) >> 3;
        return v == 32 ? 31 : v;
    };
    uint32_t p = uint32_t(five(c.r) | five(c.g) << 5 | five(c.b) << 10);
    if (bit15) p ^= 0x8000;
    // Flips the top bit of each five-bit field, turning unsigned components into signed ones.
    if (is_signed) p ^= 0x4210;
    return uint16_t(p);
}

void pixel24(const Rgb &c, bool is_signed, uint8_t out[3]) {
    const int flip = is_signed ? 0 : 0x80;
    out[0] = uint8_t((c.r ^ flip) & 0xFF);
    out[1] = uint8_t((c.g ^ flip) & 0xFF);
    out[2] = uint8_t((c.b ^ flip) & 0xFF);
}

Decode decode(const Tables &tables, uint32_t command, const std::vector<uint16_t> &in) {
    Decode d;
    // Depth 3 gives 15-bit pixels, 2 gives 24-bit, and 0 and 1 both give one byte per luma sample.
    // Command 0x38000000 selects 3.
    const int depth = int((command >> 27) & 3);
    const bool is_signed = (command >> 26) & 1, bit15 = (command >> 25) & 1;
    uint32_t pos = 0;
    const uint32_t n = uint32_t(in.size());
    auto block = [&](const uint8_t *q, int16_t out[64]) {
        int16_t s[64];
        read_block(in, &pos, q, s);
        d.blocks++;
        idct(s, tables.t, out);
    };
    if (depth <= 1) {
        while (pos < n) {
            int16_t samples[64];
            block(tables.luma, samples);
            for (int i = 0; i < 64; i++) {
                int v = samples[i];
                d.out.push_back(uint8_t((is_signed ? v : v ^ 0x80) & 0xFF));
            }
            // Without colour each block counts as a macroblock, so none can be left partial.
            d.macroblocks++;
        }
        d.end_reason = 1;
        d.end_position = pos;
        return d;
    }
    d.end_reason = 1;
    while (pos < n) {
        int16_t b[6][64];
        bool whole = true;
        for (int i = 0; i < 6; i++) {
            if (pos >= n) {
                // The reason is 2 plus the number of blocks read before the stream ran out.
                // Trailing padding is read as one block, so a padded stream normally ends with 3.
                // A partial macroblock adds to blocks but gives no pixels.
                d.end_reason = 2 + uint32_t(i);
                whole = false;
                break;
            }
            block(i < 2 ? tables.chroma : tables.luma, b[i]);
        }
        if (!whole) break;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                // One chroma sample covers 2 x 2 pixels: pixel x = 5, y = 9 uses chroma 34 and
                // sample 13 of luma block 4.
                const int c = (y / 2) * 8 + x / 2;
                int which = 2;
                if (y < 8 && x >= 8) which = 3;
                if (y >= 8 && x < 8) which = 4;
                if (y >= 8 && x >= 8) which = 5;
                const Rgb rgb = colour(b[which][(y % 8) * 8 + x % 8], b[0][c], b[1][c]);
                if (depth == 3) {
                    const uint16_t p = pixel15(rgb, bit15, is_signed);
                    // Low byte first, 512 bytes a macroblock.
                    d.out.push_back(uint8_t(p));
                    d.out.push_back(uint8_t(p >> 8));
                } else {
                    uint8_t bytes[3];
                    pixel24(rgb, is_signed, bytes);
                    d.out.insert(d.out.end(), bytes, bytes + 3);
                }
            }
        d.macroblocks++;
    }
    d.end_position = pos;
    return d;
}

}  // namespace mdec_ref
