// The tests' MDEC encoder: pictures into the streams the decoder reads
// (colour conversion, 4:2:0 chroma, forward DCT in floating point,
// quantisation, zigzag, run-length with 0xFE00 ends), the IDCT matrix a
// guest sends, and the pictures of the tests. Test equipment only: it
// aims at pictures the decoder reproduces closely, not at small streams.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mdec_enc {

// The matrix a guest sends with opcode 3, row k (frequency) by column n
// (position): 65536 * c(k) * cos((2n + 1) k pi / 16), c(0) = 1/sqrt(8) and
// c(k) = 1/2 otherwise (the orthonormal DCT). The decoder keeps it divided
// by 8 and its passes scale by 2^-30, so coefficients go in 16 times their
// orthonormal value, as the decoder's dequantisation makes them.
std::array<int16_t, 64> idct_matrix();
// MPEG-1's default intra quantiser matrix, in zigzag order.
std::array<uint8_t, 64> intra_quant();

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // row-major, three bytes a pixel
    const uint8_t *at(int x, int y) const { return &rgb[(std::size_t(y) * width + x) * 3]; }
    uint8_t *at(int x, int y) { return &rgb[(std::size_t(y) * width + x) * 3]; }
};

struct Quant {
    const uint8_t *luma;
    const uint8_t *chroma;
    int q_scale;  // 1..62
};

// A block of 64 signed samples (row-major, -128..127) as halfwords: its
// first halfword, the non-zero coefficients run-length coded, and 0xFE00.
void encode_block(const double samples[64], const uint8_t q[64], int q_scale, std::vector<uint16_t> &out);
// The 16 x 16 macroblock at (x0, y0) of a picture: Cr, Cb, Y1, Y2, Y3, Y4.
void encode_macroblock(const Picture &picture, int x0, int y0, const Quant &quant, std::vector<uint16_t> &out);

// A smooth random picture: per channel a level and three low waves.
Picture random_picture(uint32_t seed, int width, int height);
// The end-to-end frame: 320 x 240, gradients, discs and stripes.
Picture test_frame();

}  // namespace mdec_enc
