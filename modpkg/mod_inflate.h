// Inside the mod package manager: the raw DEFLATE decoder (RFC 1951) that
// unpacks the deflated entries of package archives. Its parts are here so
// that the tests reach them; not for use outside modpkg/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace TolvaneV4 {

// Bit reader over the input bytes, least significant bit first. read fails
// when the input runs out before count bits were taken (count 0 to 32).
struct DeflateBits {
    const uint8_t *data = nullptr;
    size_t size = 0;
    size_t pos = 0;       // next byte to load into buffer
    uint64_t buffer = 0;  // loaded bits not yet taken, lowest first
    unsigned count = 0;   // how many bits buffer holds

    DeflateBits(const uint8_t *bytes, size_t length) : data(bytes), size(length) {}

    // Loads whole bytes until buffer holds at least 56 bits or the input
    // ends.
    void refill() {
        if (size - pos >= 8) {
            uint64_t word = 0;
            for (int i = 7; i >= 0; --i) word = (word << 8) | data[pos + i];
            buffer |= word << count;
            pos += (63 - count) >> 3;
            count |= 56;
            return;
        }
        while (count <= 56 && pos < size) {
            buffer |= static_cast<uint64_t>(data[pos++]) << count;
            count += 8;
        }
    }

    bool read(unsigned bits, uint32_t &value) {
        if (count < bits) {
            refill();
            if (count < bits) return false;
        }
        value = static_cast<uint32_t>(buffer & ((uint64_t{1} << bits) - 1));
        buffer >>= bits;
        count -= bits;
        return true;
    }

    // Drops the bits up to the next byte boundary of the input.
    void align() {
        buffer >>= count & 7;
        count -= count & 7;
    }
};

// Short codes are looked up in one step: fast holds, for every value of the
// next kFastBits input bits, the symbol (above bit 4) and the code length
// (low 4 bits) of the code they begin with, or 0 when that code is longer.
inline constexpr unsigned kDeflateFastBits = 10;

// One canonical Huffman code: how many codes each length 0 to 15 has, and
// the symbols ordered by code (shorter codes first, then by symbol).
struct DeflateHuffman {
    uint16_t counts[16] = {};
    uint16_t symbols[288] = {};
    uint16_t fast[1u << kDeflateFastBits] = {};
};

// Builds the code of lengths[0..n) (n at most 288, each length at most 15).
// False for a length above 15, an over-subscribed code, or one whose
// lengths are all zero; an incomplete code is accepted.
bool build_huffman(const uint8_t *lengths, size_t n, DeflateHuffman &code);

// The next symbol under code; false when the input runs out first or the
// bits begin no code (an incomplete or empty code).
bool decode_symbol(DeflateBits &bits, const DeflateHuffman &code, unsigned &symbol);

// Decodes the raw DEFLATE stream data[0..size) into out, which ends up
// exactly expected bytes long; false for a malformed stream, one that would
// pass expected bytes, or one whose final block ends short of it. Bytes
// after the final block are ignored. out's content is not to be used after
// false.
bool inflate_deflate(const uint8_t *data, size_t size, size_t expected, std::vector<uint8_t> &out);

}  // namespace TolvaneV4
