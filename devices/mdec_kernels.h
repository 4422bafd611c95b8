// The MDEC's arithmetic: the two-pass inverse DCT and the YUV to RGB
// conversion, each as the plain rule and as the SSE2 path the decoder uses,
// and the start-up self-check that holds the two to each other.
//
// Inverse DCT of a coefficient block S with the matrix T (both 64 signed
// halfwords, S[k*8 + i], T[n*8 + i]), all sums in wrapping 32-bit
// arithmetic:
//   pass 1: tmp[n*8 + k] = bits 16-31 of (2 * sum_i T[n*8 + i] * S[k*8 + i] + 0x8000)
//   pass 2: out[q*8 + m] = clamp(sign9((sum_i T[m*8 + i] * tmp[q*8 + i] + 0x4000) >> 15), -128, 127)
// out[y*8 + x] is the sample at row y, column x.
//
// Colour of one pixel (samples -128..127, shifts arithmetic):
//   R = clamp(sign9(Y + ((Cr * 359 + 128) >> 8)))
//   G = clamp(sign9(Y + ((((Cb * -88) & ~0x1F) + ((Cr * -183) & ~7) + 128) >> 8)))
//   B = clamp(sign9(Y + ((Cb * 454 + 128) >> 8)))
// each clamped to -128..127.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace Tolvane::MDEC {

// ---- inverse DCT ----------------------------------------------------------------

// The matrix in the vector paths' form, made once per decode: for each
// column pair j the 32-bit elements j of rows 0-3 (lo) and 4-7 (hi).
struct IdctMatrix {
    __m128i pair_lo[4], pair_hi[4];
    __m128i column0;  // T[n*8 + 0] for n = 0..7
};

void idct_prepare(const int16_t matrix[64], IdctMatrix *prepared);
// Any block; rows of zeros give zeros without multiplying.
void idct_sse2(const int16_t coeff[64], const IdctMatrix &matrix, int16_t out[64]);
// A block whose coefficients 1-63 are zero: only the DC and column 0 of T.
void idct_dc_sse2(int16_t dc, const IdctMatrix &matrix, int16_t out[64]);

// The same rule, sum by sum.
void idct_plain(const int16_t coeff[64], const int16_t matrix[64], int16_t out[64]);

// ---- colour -----------------------------------------------------------------------

// Bits 0-8 of v as a signed 9-bit number.
constexpr int sign9(int v) { return int32_t(uint32_t(v) << 23) >> 23; }
constexpr int clamp_sample(int v) { return v < -128 ? -128 : v > 127 ? 127 : v; }

// The chroma terms added to Y for R, G and B.
inline int chroma_r(int cr) { return (cr * 359 + 128) >> 8; }
inline int chroma_g(int cr, int cb) { return (((cb * -88) & ~0x1F) + ((cr * -183) & ~7) + 128) >> 8; }
inline int chroma_b(int cb) { return (cb * 454 + 128) >> 8; }

// One component: Y plus its chroma term, as a signed sample.
inline int colour_component(int y, int chroma) { return clamp_sample(sign9(y + chroma)); }

// 24-bit pixel bytes: the signed value, or with bit 7 flipped (unsigned).
inline uint8_t byte24(int component, bool is_signed) { return uint8_t(component ^ (is_signed ? 0 : 0x80)); }

// A signed component as the 5 bits of a 15-bit pixel: its unsigned byte,
// rounded (32 is 31). The pixel is R | G << 5 | B << 10, then XOR 0x8000
// with bit15 and XOR 0x4210 when signed.
constexpr uint8_t five_bits(int component) {
    const int v = (uint8_t(component ^ 0x80) + 4) >> 3;
    return uint8_t(v > 31 ? 31 : v);
}

// Eight pixels of a 24-bit row: Y samples 0-7, Cr and Cb samples 0-3 (one
// per two pixels); 24 bytes R, G, B.
void rgb24_row_sse2(const int16_t y[8], const int16_t cr[4], const int16_t cb[4], bool is_signed, uint8_t out[24]);
void rgb24_row_plain(const int16_t y[8], const int16_t cr[4], const int16_t cb[4], bool is_signed, uint8_t out[24]);

// ---- the self-check ----------------------------------------------------------------

// The paths the decoder runs, as the self-check sees them.
struct FastPaths {
    void (*idct_prepare)(const int16_t matrix[64], IdctMatrix *prepared);
    void (*idct)(const int16_t coeff[64], const IdctMatrix &matrix, int16_t out[64]);
    void (*idct_dc)(int16_t dc, const IdctMatrix &matrix, int16_t out[64]);
    void (*rgb24_row)(const int16_t y[8], const int16_t cr[4], const int16_t cb[4], bool is_signed,
                      uint8_t out[24]);
};

extern const FastPaths kFastPaths;

// Runs the fast paths against the plain rules on seeded test data; null
// when they agree, else "MDEC self-check failed: IDCT" or "MDEC
// self-check failed: colour conversion".
const char *self_check(const FastPaths &fast);
// The same, ending the run through psx_fatal_halt on a mismatch.
void self_check_or_halt(const FastPaths &fast);

}  // namespace Tolvane::MDEC
