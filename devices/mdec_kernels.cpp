// The MDEC's inverse DCT and 24-bit row conversion: the SSE2 paths the
// decoder runs and the plain rules they must equal (mdec_kernels.h states
// the rules).
//
// Both IDCT passes have the same shape, out[q][m] = sum_i X[q][i] * T[m][i]
// over the rows q of their input X: pass 1 over the coefficient rows,
// giving tmp transposed, pass 2 over the rows of tmp. A row is four
// 16 x 16 -> 32-bit multiply-add pairs for each half of the output:
// pmaddwd of the input pair (X[q][2j], X[q][2j+1]) broadcast against the
// matrix pairs (T[m][2j], T[m][2j+1]) of four rows m. A pair sum is exact
// modulo 2^32, so the lanes wrap exactly as 32-bit sums do.
#include "devices/mdec_kernels.h"

#include <cstring>

namespace Tolvane::MDEC {

namespace {

inline __m128i load8(const int16_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline void store8(int16_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

inline bool all_zero(__m128i v) { return _mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_setzero_si128())) == 0xFFFF; }

// The 32-bit elements of four rows, transposed: out[j] holds element j of
// a, b, c and d.
inline void transpose_dwords(__m128i a, __m128i b, __m128i c, __m128i d, __m128i out[4]) {
    const __m128i ab_lo = _mm_unpacklo_epi32(a, b), cd_lo = _mm_unpacklo_epi32(c, d);
    const __m128i ab_hi = _mm_unpackhi_epi32(a, b), cd_hi = _mm_unpackhi_epi32(c, d);
    out[0] = _mm_unpacklo_epi64(ab_lo, cd_lo);
    out[1] = _mm_unpackhi_epi64(ab_lo, cd_lo);
    out[2] = _mm_unpacklo_epi64(ab_hi, cd_hi);
    out[3] = _mm_unpackhi_epi64(ab_hi, cd_hi);
}

// 8 x 8 halfwords: r[i] becomes column i.
inline void transpose8(__m128i r[8]) {
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4);
    r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5);
    r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6);
    r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7);
    r[7] = _mm_unpackhi_epi64(b3, b7);
}

// sum_i x[i] * T[m][i] for m = 0..3 (lo) and 4..7 (hi).
inline void row_sums(__m128i x, const IdctMatrix &t, __m128i &lo, __m128i &hi) {
    const __m128i x0 = _mm_shuffle_epi32(x, 0x00), x1 = _mm_shuffle_epi32(x, 0x55);
    const __m128i x2 = _mm_shuffle_epi32(x, 0xAA), x3 = _mm_shuffle_epi32(x, 0xFF);
    lo = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(x0, t.pair_lo[0]), _mm_madd_epi16(x1, t.pair_lo[1])),
                       _mm_add_epi32(_mm_madd_epi16(x2, t.pair_lo[2]), _mm_madd_epi16(x3, t.pair_lo[3])));
    hi = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(x0, t.pair_hi[0]), _mm_madd_epi16(x1, t.pair_hi[1])),
                       _mm_add_epi32(_mm_madd_epi16(x2, t.pair_hi[2]), _mm_madd_epi16(x3, t.pair_hi[3])));
}

// Pass 1's rounding: bits 16-31 of 2t + 0x8000 (in 16-bit range, so the
// pack does not saturate).
inline __m128i round_pass1(__m128i lo, __m128i hi) {
    const __m128i half = _mm_set1_epi32(0x8000);
    lo = _mm_srai_epi32(_mm_add_epi32(_mm_slli_epi32(lo, 1), half), 16);
    hi = _mm_srai_epi32(_mm_add_epi32(_mm_slli_epi32(hi, 1), half), 16);
    return _mm_packs_epi32(lo, hi);
}

// Pass 2's: (t + 0x4000) >> 15 cut to a signed 9-bit value, clamped to a
// sample.
inline __m128i round_pass2(__m128i lo, __m128i hi) {
    const __m128i half = _mm_set1_epi32(0x4000);
    lo = _mm_srai_epi32(_mm_add_epi32(lo, half), 15);
    hi = _mm_srai_epi32(_mm_add_epi32(hi, half), 15);
    lo = _mm_srai_epi32(_mm_slli_epi32(lo, 23), 23);
    hi = _mm_srai_epi32(_mm_slli_epi32(hi, 23), 23);
    const __m128i v = _mm_packs_epi32(lo, hi);
    return _mm_min_epi16(_mm_max_epi16(v, _mm_set1_epi16(-128)), _mm_set1_epi16(127));
}

// Full 32-bit products of two halfword vectors: lanes 0-3 and 4-7.
inline void products(__m128i a, __m128i b, __m128i &lo, __m128i &hi) {
    const __m128i l = _mm_mullo_epi16(a, b), h = _mm_mulhi_epi16(a, b);
    lo = _mm_unpacklo_epi16(l, h);
    hi = _mm_unpackhi_epi16(l, h);
}

}  // namespace

// ---- inverse DCT --------------------------------------------------------------------

void idct_prepare(const int16_t matrix[64], IdctMatrix *prepared) {
    __m128i r[8];
    for (int n = 0; n < 8; ++n) r[n] = load8(matrix + 8 * n);
    transpose_dwords(r[0], r[1], r[2], r[3], prepared->pair_lo);
    transpose_dwords(r[4], r[5], r[6], r[7], prepared->pair_hi);
    prepared->column0 = _mm_setr_epi16(matrix[0], matrix[8], matrix[16], matrix[24], matrix[32], matrix[40],
                                       matrix[48], matrix[56]);
}

void idct_sse2(const int16_t coeff[64], const IdctMatrix &matrix, int16_t out[64]) {
    __m128i rows[8];
    for (int k = 0; k < 8; ++k) {
        const __m128i x = load8(coeff + 8 * k);
        if (all_zero(x)) {
            rows[k] = x;
            continue;
        }
        __m128i lo, hi;
        row_sums(x, matrix, lo, hi);
        rows[k] = round_pass1(lo, hi);
    }
    transpose8(rows);  // now tmp, row by row
    for (int q = 0; q < 8; ++q) {
        if (all_zero(rows[q])) {
            store8(out + 8 * q, rows[q]);
            continue;
        }
        __m128i lo, hi;
        row_sums(rows[q], matrix, lo, hi);
        store8(out + 8 * q, round_pass2(lo, hi));
    }
}

// tmp is zero outside column 0, where tmp[q][0] = round1(T[q][0] * dc);
// then out[q][m] = round2(T[m][0] * tmp[q][0]).
void idct_dc_sse2(int16_t dc, const IdctMatrix &matrix, int16_t out[64]) {
    if (dc == 0) {
        std::memset(out, 0, 64 * sizeof *out);
        return;
    }
    __m128i lo, hi;
    products(matrix.column0, _mm_set1_epi16(dc), lo, hi);
    alignas(16) int16_t tmp0[8];
    _mm_store_si128(reinterpret_cast<__m128i *>(tmp0), round_pass1(lo, hi));
    for (int q = 0; q < 8; ++q) {
        if (tmp0[q] == 0) {
            store8(out + 8 * q, _mm_setzero_si128());
            continue;
        }
        products(matrix.column0, _mm_set1_epi16(tmp0[q]), lo, hi);
        store8(out + 8 * q, round_pass2(lo, hi));
    }
}

void idct_plain(const int16_t coeff[64], const int16_t matrix[64], int16_t out[64]) {
    int16_t tmp[64];
    for (int k = 0; k < 8; ++k)
        for (int n = 0; n < 8; ++n) {
            uint32_t t = 0;
            for (int i = 0; i < 8; ++i) t += uint32_t(int32_t(matrix[n * 8 + i]) * coeff[k * 8 + i]);
            tmp[n * 8 + k] = int16_t((2u * t + 0x8000u) >> 16);
        }
    for (int q = 0; q < 8; ++q)
        for (int m = 0; m < 8; ++m) {
            uint32_t t = 0;
            for (int i = 0; i < 8; ++i) t += uint32_t(int32_t(matrix[m * 8 + i]) * tmp[q * 8 + i]);
            const int r = sign9(int32_t(t + 0x4000u) >> 15);
            out[q * 8 + m] = int16_t(clamp_sample(r));
        }
}

// ---- 24-bit rows ---------------------------------------------------------------------

// The chroma terms are computed once per chroma sample in 32-bit lanes
// (Cr * 359 does not fit 16 bits: pmaddwd of (Cr, 1) and (359, 128) gives
// Cr * 359 + 128), then doubled out to the two pixels each covers; the
// sums with Y keep their low 9 bits in 16-bit lanes as sign9 does.
void rgb24_row_sse2(const int16_t y[8], const int16_t cr[4], const int16_t cb[4], bool is_signed,
                    uint8_t out[24]) {
    const __m128i one = _mm_set1_epi16(1);
    const __m128i crv = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(cr));
    const __m128i cbv = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(cb));

    const __m128i r32 = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(crv, one), _mm_set1_epi32(128 << 16 | 359)), 8);
    const __m128i b32 = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(cbv, one), _mm_set1_epi32(128 << 16 | 454)), 8);
    const __m128i g_cb = _mm_and_si128(_mm_mullo_epi16(cbv, _mm_set1_epi16(-88)), _mm_set1_epi16(~0x1F));
    const __m128i g_cr = _mm_and_si128(_mm_mullo_epi16(crv, _mm_set1_epi16(-183)), _mm_set1_epi16(~7));
    const __m128i g32 = _mm_srai_epi32(
        _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(g_cb, g_cr), one), _mm_set1_epi32(128)), 8);

    auto per_pixel = [](__m128i c32) {
        const __m128i c16 = _mm_packs_epi32(c32, c32);
        return _mm_unpacklo_epi16(c16, c16);
    };
    const __m128i yv = load8(y);
    auto component = [&](__m128i chroma) {
        const __m128i s = _mm_add_epi16(yv, per_pixel(chroma));
        const __m128i v = _mm_srai_epi16(_mm_slli_epi16(s, 7), 7);
        return _mm_min_epi16(_mm_max_epi16(v, _mm_set1_epi16(-128)), _mm_set1_epi16(127));
    };
    const __m128i flip = _mm_set1_epi8(is_signed ? 0 : char(0x80));
    const __m128i r8 = _mm_xor_si128(_mm_packs_epi16(component(r32), _mm_setzero_si128()), flip);
    const __m128i g8 = _mm_xor_si128(_mm_packs_epi16(component(g32), _mm_setzero_si128()), flip);
    const __m128i b8 = _mm_xor_si128(_mm_packs_epi16(component(b32), _mm_setzero_si128()), flip);

    // Pixels as R, G, B, 0 words (bytes 0-7 of each vector hold the eight
    // pixels), then packed to three bytes each.
    const __m128i rg = _mm_unpacklo_epi8(r8, g8);
    const __m128i b0 = _mm_unpacklo_epi8(b8, _mm_setzero_si128());
    const __m128i p03 = _mm_unpacklo_epi16(rg, b0), p47 = _mm_unpackhi_epi16(rg, b0);
    const uint64_t q0 = uint64_t(_mm_cvtsi128_si64(p03)), q1 = uint64_t(_mm_cvtsi128_si64(_mm_srli_si128(p03, 8)));
    const uint64_t q2 = uint64_t(_mm_cvtsi128_si64(p47)), q3 = uint64_t(_mm_cvtsi128_si64(_mm_srli_si128(p47, 8)));
    const uint64_t p0 = q0 & 0xFFFFFFu, p1 = q0 >> 32, p2 = q1 & 0xFFFFFFu, p3 = q1 >> 32;
    const uint64_t p4 = q2 & 0xFFFFFFu, p5 = q2 >> 32, p6 = q3 & 0xFFFFFFu, p7 = q3 >> 32;
    const uint64_t w[3] = {p0 | p1 << 24 | p2 << 48, p2 >> 16 | p3 << 8 | p4 << 32 | p5 << 56,
                           p5 >> 8 | p6 << 16 | p7 << 40};
    std::memcpy(out, w, 24);
}

void rgb24_row_plain(const int16_t y[8], const int16_t cr[4], const int16_t cb[4], bool is_signed,
                     uint8_t out[24]) {
    for (int x = 0; x < 8; ++x) {
        const int c_r = cr[x >> 1], c_b = cb[x >> 1];
        out[3 * x + 0] = byte24(colour_component(y[x], chroma_r(c_r)), is_signed);
        out[3 * x + 1] = byte24(colour_component(y[x], chroma_g(c_r, c_b)), is_signed);
        out[3 * x + 2] = byte24(colour_component(y[x], chroma_b(c_b)), is_signed);
    }
}

const FastPaths kFastPaths = {idct_prepare, idct_sse2, idct_dc_sse2, rgb24_row_sse2};

}  // namespace Tolvane::MDEC
