// SHA-1 (FIPS 180-4) over a whole message: the 64-byte blocks of the
// message, then the tail with its padding (0x80, zeros, the bit length
// big-endian) in a local buffer of two blocks.
#include "launcher/vorlinui_digests.h"

#include <cstring>

namespace {

// Hashes a message held wholly in memory and turns a digest into text. The compute function owns
// the five-word state and passes it to the block function once per 64 bytes, which adds its result
// into that state, so blocks must go in message order. The tail block is hashed even when the
// length is a multiple of 64. Nothing is kept between calls.
constexpr size_t kBlock = 64;

// n must stay within 1 to 31, since a shift by 32 is undefined; the callers pass 1, 5 and 30.
uint32_t rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void sha1_block(uint32_t h[5], const uint8_t *block) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 | uint32_t(block[4 * i + 2]) << 8 |
               uint32_t(block[4 * i + 3]);
    for (int i = 16; i < 80; ++i) w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        const uint32_t t = rol(a, 5) + f + e + k + w[i];
        // The shift runs from e down to a, so each word is copied before it is overwritten; t
        // already holds the sum of the old values.
        e = d;
        d = c;
        c = rol(b, 30);
        b = a;
        a = t;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

}  // namespace

extern "C" void vorlinui_sha1_compute(const void *data, uint64_t length, uint8_t out[20]) {
    uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    // Null data hashes as the empty message, whatever length was given.
    if (!bytes) length = 0;
    const uint64_t whole = length / kBlock;
    for (uint64_t i = 0; i < whole; ++i) sha1_block(h, bytes + i * kBlock);

    uint8_t tail[2 * kBlock] = {};
    const size_t rest = size_t(length % kBlock);
    if (rest) std::memcpy(tail, bytes + whole * kBlock, rest);
    tail[rest] = 0x80;
    // The length needs 8 bytes after the marker: a tail of 56 bytes or more
    // spills into the second block.
    const size_t used = rest + 1 + 8 <= kBlock ? kBlock : 2 * kBlock;
    const uint64_t bits = length * 8;
    // Fills from the last byte backwards: a 3-byte message has 24 bits, so tail[63] is 24 and
    // tail[56] to tail[62] are 0.
    for (int i = 0; i < 8; ++i) tail[used - 1 - i] = uint8_t(bits >> (8 * i));
    sha1_block(h, tail);
    if (used == 2 * kBlock) sha1_block(h, tail + kBlock);

    for (int i = 0; i < 5; ++i) {
        out[4 * i] = uint8_t(h[i] >> 24);
        out[4 * i + 1] = uint8_t(h[i] >> 16);
        out[4 * i + 2] = uint8_t(h[i] >> 8);
        out[4 * i + 3] = uint8_t(h[i]);
    }
}

// Writes 40 lowercase digits, high half of each byte first (0xA9 gives "a9"), and a terminator.
extern "C" void vorlinui_sha1_hex(const uint8_t digest[20], char out[41]) {
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 20; ++i) {
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 15];
    }
    out[40] = 0;
}
