// A deliberately plain model of the MDEC's decoding for the tests, written
// from the decoder's rules one step at a time: run-length blocks, the
// inverse DCT, the colour conversion and the output of a decode command. It
// shares no code with devices/mdec*.cpp, so the two agreeing byte for byte
// means something.
#pragma once

#include <cstdint>
#include <vector>

namespace mdec_ref {

// The tables a decode uses: quantisation in zigzag order, and the IDCT
// matrix T as the decoder keeps it (T[n*8 + i]).
struct Tables {
    uint8_t luma[64];
    uint8_t chroma[64];
    int16_t t[64];
};

// As after start-up: both quantisation tables 1, the matrix zero.
Tables start_tables();
// Opcode 2's parameters as bytes (64, or 128 with chroma after luma).
void load_quant(Tables &tables, const uint8_t *bytes, bool with_chroma);
// Opcode 3's 64 halfwords as the guest sends them.
void load_matrix(Tables &tables, const int16_t params[64]);

// One block's coefficients from the halfwords at *pos; advances *pos.
void read_block(const std::vector<uint16_t> &in, uint32_t *pos, const uint8_t q[64], int16_t s[64]);
// The two IDCT passes.
void idct(const int16_t s[64], const int16_t t[64], int16_t out[64]);

// One pixel's components, each -128..127.
struct Rgb {
    int r, g, b;
};
Rgb colour(int y, int cr, int cb);
uint16_t pixel15(const Rgb &c, bool bit15, bool is_signed);
// Its three 24-bit bytes.
void pixel24(const Rgb &c, bool is_signed, uint8_t out[3]);

// What a decode command leaves.
struct Decode {
    std::vector<uint8_t> out;
    uint32_t macroblocks = 0, blocks = 0, end_reason = 0, end_position = 0;
};
// The decode of the halfwords with the command word's depth, signed and
// bit15 fields.
Decode decode(const Tables &tables, uint32_t command, const std::vector<uint16_t> &in);

}  // namespace mdec_ref
