// The decode command (opcode 1): run-length coded blocks into coefficients,
// the inverse DCT, and the output as monochrome blocks or as colour
// macroblocks of 16 x 16 pixels.
//
// A block is a first halfword (bits 10-15 the quantisation scale, bits 0-9
// the DC value) and then coefficients (bits 10-15 the zeros skipped before
// it in zigzag order, bits 0-9 its value) up to the end code 0xFE00. A
// colour macroblock is six blocks: Cr, Cb (4:2:0, one sample per 2 x 2
// pixels), then the four 8 x 8 quarters of Y, top left to bottom right.
#include <cstring>

#include "core/psx_runtime.h"
#include "devices/mdec_kernels.h"
#include "devices/mdec_state.h"

using namespace Tolvane::MDEC;

namespace {

constexpr uint16_t kEndCode = 0xFE00;

// Storage index of the coefficient with zigzag number k: the JPEG zigzag
// order transposed (column * 8 + row of the JPEG position), the layout the
// first IDCT pass reads.
constexpr uint8_t zigzag_to_linear[64] = {
    0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40, 33, 26, 19, 12, 5,  6,
    13, 20, 27, 34, 41, 48, 56, 49, 42, 35, 28, 21, 14, 7,  15, 22, 29, 36, 43, 50, 57, 58,
    51, 44, 37, 30, 23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63,
};

// End reasons.
constexpr uint32_t kEndComplete = 1;
constexpr uint32_t kEndMissingBlock = 2;  // + the block's place in the macroblock (Cr 0 ... Y4 5)

// Output bytes of a monochrome block and of a colour macroblock.
constexpr uint32_t kMonoBytes = 64;
constexpr uint32_t kBytes15 = 16 * 16 * 2;
constexpr uint32_t kBytes24 = 16 * 16 * 3;

inline int sext10(uint32_t h) { return int32_t(h << 22) >> 22; }
inline int16_t clamp_coeff(int v) { return int16_t(v < -0x4000 ? -0x4000 : v > 0x3FFF ? 0x3FFF : v); }
// Scaled values move half a unit (8 of 16) towards zero.
inline int toward_zero(int scaled, int v) { return v > 0 ? scaled - 8 : v < 0 ? scaled + 8 : scaled; }

struct Input {
    const uint16_t *h;
    uint32_t n;
    uint32_t pos = 0;
    bool more() const { return pos < n; }
};

// One block's coefficients from the input (which has a halfword left);
// returns whether a coefficient other than the DC is non-zero.
bool read_block(Input &in, const uint8_t q[64], int16_t s[64]) {
    std::memset(s, 0, 64 * sizeof *s);
    ++g_mdec.blocks;
    // Padding before the block; when it runs to the end of the input, the
    // last end code is the block's first halfword.
    while (in.more() && in.h[in.pos] == kEndCode) ++in.pos;
    const uint32_t first = in.more() ? in.h[in.pos++] : in.h[in.n - 1];
    const int q_scale = int(first >> 10);
    const int dc = sext10(first);
    s[0] = clamp_coeff(q[0] == 0 ? dc * 32 : toward_zero(q[0] * dc * 16, dc));

    int ac = 0;
    for (int k = 0; in.more() && k != 63;) {
        const uint32_t h = in.h[in.pos++];
        if (h == kEndCode) break;
        k += int(h >> 10) + 1;
        if (k > 63) break;
        const int v = sext10(h);
        const int m = q[k] * q_scale;
        const int16_t c = clamp_coeff(m == 0 ? v * 32 : toward_zero(((v * m) >> 3) * 16, v));
        s[zigzag_to_linear[k]] = c;
        ac |= c;
    }
    return ac != 0;
}

void decode_block(Input &in, const uint8_t q[64], const IdctMatrix &t, int16_t samples[64]) {
    alignas(16) int16_t s[64];
    if (read_block(in, q, s))
        idct_sse2(s, t, samples);
    else
        idct_dc_sse2(s[0], t, samples);
}

// ---- output ---------------------------------------------------------------------------

// A 15-bit component straight from bits 0-8 of Y plus its chroma term
// (all that sign9 keeps).
struct Five {
    uint8_t v[512];
    constexpr Five() : v() {
        for (int i = 0; i < 512; ++i) v[i] = five_bits(clamp_sample(sign9(i)));
    }
};
constexpr Five kFive;

enum Block { Cr = 0, Cb = 1, Y1 = 2 };

// The Y sample of pixel (y, x): Y1 top left, Y2 top right, Y3 bottom left,
// Y4 bottom right.
inline const int16_t *y_row(const int16_t (*b)[64], int y, int half) {
    return b[Y1 + (y >= 8 ? 2 : 0) + half] + (y & 7) * 8;
}

void emit15(const int16_t (*b)[64], uint8_t *dst, bool bit15, bool is_signed) {
    const uint16_t flip = uint16_t((bit15 ? 0x8000u : 0u) ^ (is_signed ? 0x4210u : 0u));
    int r_term[64], g_term[64], b_term[64];
    for (int i = 0; i < 64; ++i) {
        r_term[i] = chroma_r(b[Cr][i]);
        g_term[i] = chroma_g(b[Cr][i], b[Cb][i]);
        b_term[i] = chroma_b(b[Cb][i]);
    }
    uint16_t px[256];
    for (int y = 0; y < 16; ++y)
        for (int half = 0; half < 2; ++half) {
            const int16_t *ys = y_row(b, y, half);
            const int c0 = (y >> 1) * 8 + half * 4;
            uint16_t *row = px + y * 16 + half * 8;
            for (int x = 0; x < 8; ++x) {
                const int c = c0 + (x >> 1), l = ys[x];
                row[x] = uint16_t((kFive.v[(l + r_term[c]) & 0x1FF] | kFive.v[(l + g_term[c]) & 0x1FF] << 5 |
                                   kFive.v[(l + b_term[c]) & 0x1FF] << 10) ^
                                  flip);
            }
        }
    std::memcpy(dst, px, sizeof px);
}

void emit24(const int16_t (*b)[64], uint8_t *dst, bool is_signed) {
    for (int y = 0; y < 16; ++y)
        for (int half = 0; half < 2; ++half) {
            const int c0 = (y >> 1) * 8 + half * 4;
            rgb24_row_sse2(y_row(b, y, half), b[Cr] + c0, b[Cb] + c0, is_signed, dst + (y * 16 + half * 8) * 3);
        }
}

void decode_monochrome(Input &in, const IdctMatrix &t) {
    MdecState &m = g_mdec;
    const uint8_t flip = m.is_signed ? 0 : 0x80;
    while (in.more()) {
        alignas(16) int16_t samples[64];
        decode_block(in, m.luma_quant, t, samples);
        if (!mdec_grow_out(uint64_t(m.out_len) + kMonoBytes)) continue;
        uint8_t *dst = m.out + m.out_len;
        for (int i = 0; i < 64; ++i) dst[i] = uint8_t(samples[i] ^ flip);
        m.out_len += kMonoBytes;
        ++m.macroblocks;
    }
    m.end_reason = kEndComplete;
}

void decode_colour(Input &in, const IdctMatrix &t) {
    MdecState &m = g_mdec;
    const bool is15 = m.depth == 3;
    const uint32_t bytes = is15 ? kBytes15 : kBytes24;
    while (in.more()) {
        alignas(16) int16_t b[6][64];
        for (int i = 0; i < 6; ++i) {
            if (!in.more()) {
                m.end_reason = kEndMissingBlock + uint32_t(i);
                return;
            }
            decode_block(in, i < Y1 ? m.chroma_quant : m.luma_quant, t, b[i]);
        }
        if (!mdec_grow_out(uint64_t(m.out_len) + bytes)) continue;
        if (is15)
            emit15(b, m.out + m.out_len, m.bit15, m.is_signed);
        else
            emit24(b, m.out + m.out_len, m.is_signed);
        m.out_len += bytes;
        ++m.macroblocks;
    }
    m.end_reason = kEndComplete;
}

}  // namespace

void mdec_decode(void) {
    MdecState &m = g_mdec;
    m.out_len = m.out_pos = 0;
    m.input_halfwords = m.received;
    m.out_words_read = m.out_underruns = 0;
    m.macroblocks = m.blocks = m.end_reason = m.end_position = 0;
    ++g_mdec_decode_count;

    IdctMatrix t;
    idct_prepare(m.scale, &t);
    Input in{reinterpret_cast<const uint16_t *>(m.params), m.received};
    if (m.depth <= 1) {
        decode_monochrome(in, t);  // depth 0 gives the same 8-bit samples as depth 1
        m.end_position = in.pos;
        return;
    }
    decode_colour(in, t);
    m.end_position = in.pos;
    mdec_last_color_decode_cycle = int64_t(psx_cycle_count);
}
