// The raw DEFLATE decoder of package archives (RFC 1951): stored, fixed and
// dynamic blocks, canonical Huffman codes with a one-step table for the
// short codes, and output bounded by the size the archive announces.
#include "modpkg/mod_inflate.h"

#include <cstring>

namespace TolvaneV4 {

namespace {

// Length symbols 257..285: base length and extra bits.
constexpr uint16_t s_length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                        31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t s_length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Distance symbols 0..29: base distance and extra bits.
constexpr uint16_t s_dist_base[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                      33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                      1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t s_dist_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                      6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block sends the code-length code's lengths.
constexpr uint8_t s_length_order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The canonical decode, one bit at a time: codes of one length are
// consecutive numbers, the first of each length following the last of the
// length before, shifted up by one.
bool s_decode_slow(DeflateBits &bits, const DeflateHuffman &code, unsigned &symbol) {
    int value = 0, first = 0, index = 0;
    for (unsigned len = 1; len <= 15; ++len) {
        uint32_t bit;
        if (!bits.read(1, bit)) return false;
        value |= static_cast<int>(bit);
        const int n = code.counts[len];
        if (value - first < n) {
            symbol = code.symbols[index + value - first];
            return true;
        }
        index += n;
        first = (first + n) << 1;
        value <<= 1;
    }
    return false;
}

const DeflateHuffman &s_fixed_literals() {
    static const DeflateHuffman code = [] {
        uint8_t lengths[288];
        for (int i = 0; i < 144; ++i) lengths[i] = 8;
        for (int i = 144; i < 256; ++i) lengths[i] = 9;
        for (int i = 256; i < 280; ++i) lengths[i] = 7;
        for (int i = 280; i < 288; ++i) lengths[i] = 8;
        DeflateHuffman c;
        build_huffman(lengths, 288, c);
        return c;
    }();
    return code;
}

const DeflateHuffman &s_fixed_distances() {
    static const DeflateHuffman code = [] {
        uint8_t lengths[32];
        for (uint8_t &l : lengths) l = 5;
        DeflateHuffman c;
        build_huffman(lengths, 32, c);
        return c;
    }();
    return code;
}

// The output: a buffer of the expected size filled from the front.
struct s_Output {
    uint8_t *data;
    size_t size;
    size_t pos = 0;
};

bool s_stored_block(DeflateBits &bits, s_Output &out) {
    bits.align();
    uint32_t len, nlen;
    if (!bits.read(16, len) || !bits.read(16, nlen)) return false;
    if ((len ^ 0xFFFF) != nlen) return false;
    if (len > out.size - out.pos) return false;
    // Whole bytes still in the bit buffer come first, then the input itself.
    while (len > 0 && bits.count >= 8) {
        out.data[out.pos++] = static_cast<uint8_t>(bits.buffer);
        bits.buffer >>= 8;
        bits.count -= 8;
        --len;
    }
    if (len == 0) return true;
    // The buffer is empty now, but may still hold bits of the next input
    // byte loaded ahead of time: they must not be merged into what follows
    // the copied bytes.
    bits.buffer = 0;
    if (len > bits.size - bits.pos) return false;
    std::memcpy(out.data + out.pos, bits.data + bits.pos, len);
    out.pos += len;
    bits.pos += len;
    return true;
}

bool s_copy_match(s_Output &out, size_t length, size_t distance) {
    if (distance > out.pos || length > out.size - out.pos) return false;
    uint8_t *dst = out.data + out.pos;
    const uint8_t *src = dst - distance;
    out.pos += length;
    if (distance >= length) {
        std::memcpy(dst, src, length);
    } else if (distance == 1) {
        std::memset(dst, *src, length);
    } else if (distance >= 8) {
        // Pieces of the period never overlap their source.
        while (length >= distance) {
            std::memcpy(dst, src, distance);
            dst += distance;
            src += distance;
            length -= distance;
        }
        std::memcpy(dst, src, length);
    } else {
        while (length-- > 0) *dst++ = *src++;
    }
    return true;
}

bool s_coded_block(DeflateBits &bits, s_Output &out, const DeflateHuffman &literals, const DeflateHuffman &distances) {
    for (;;) {
        unsigned symbol;
        if (!decode_symbol(bits, literals, symbol)) return false;
        if (symbol < 256) {
            if (out.pos == out.size) return false;
            out.data[out.pos++] = static_cast<uint8_t>(symbol);
            continue;
        }
        if (symbol == 256) return true;
        if (symbol > 285) return false;
        uint32_t extra = 0;
        if (!bits.read(s_length_extra[symbol - 257], extra)) return false;
        const size_t length = s_length_base[symbol - 257] + extra;
        unsigned dsym;
        if (!decode_symbol(bits, distances, dsym)) return false;
        if (dsym > 29) return false;
        if (!bits.read(s_dist_extra[dsym], extra)) return false;
        if (!s_copy_match(out, length, s_dist_base[dsym] + extra)) return false;
    }
}

bool s_dynamic_block(DeflateBits &bits, s_Output &out) {
    uint32_t hlit, hdist, hclen;
    if (!bits.read(5, hlit) || !bits.read(5, hdist) || !bits.read(4, hclen)) return false;
    const unsigned nlit = hlit + 257, ndist = hdist + 1, nclen = hclen + 4;
    uint8_t clen[19] = {};
    for (unsigned i = 0; i < nclen; ++i) {
        uint32_t v;
        if (!bits.read(3, v)) return false;
        clen[s_length_order[i]] = static_cast<uint8_t>(v);
    }
    DeflateHuffman lencode;
    if (!build_huffman(clen, 19, lencode)) return false;
    uint8_t lengths[288 + 32] = {};
    const unsigned total = nlit + ndist;
    for (unsigned i = 0; i < total;) {
        unsigned symbol;
        if (!decode_symbol(bits, lencode, symbol)) return false;
        if (symbol < 16) {
            lengths[i++] = static_cast<uint8_t>(symbol);
            continue;
        }
        uint8_t value = 0;
        uint32_t repeat;
        if (symbol == 16) {
            if (i == 0) return false;
            value = lengths[i - 1];
            if (!bits.read(2, repeat)) return false;
            repeat += 3;
        } else if (symbol == 17) {
            if (!bits.read(3, repeat)) return false;
            repeat += 3;
        } else {
            if (!bits.read(7, repeat)) return false;
            repeat += 11;
        }
        if (repeat > total - i) return false;
        while (repeat-- > 0) lengths[i++] = value;
    }
    DeflateHuffman literals, distances;
    if (!build_huffman(lengths, nlit, literals)) return false;
    // A block of literals only may send no distance code at all (every
    // length zero): it builds an empty code, under which any distance fails.
    bool any_distance = false;
    for (unsigned i = 0; i < ndist; ++i) any_distance |= lengths[nlit + i] != 0;
    if (any_distance && !build_huffman(lengths + nlit, ndist, distances)) return false;
    return s_coded_block(bits, out, literals, distances);
}

}  // namespace

bool build_huffman(const uint8_t *lengths, size_t n, DeflateHuffman &code) {
    code = DeflateHuffman{};
    if (n > 288) return false;
    for (size_t i = 0; i < n; ++i) {
        if (lengths[i] > 15) return false;
        ++code.counts[lengths[i]];
    }
    if (code.counts[0] == n) return false;
    int left = 1;
    for (int len = 1; len <= 15; ++len) {
        left = (left << 1) - code.counts[len];
        if (left < 0) return false;
    }
    uint16_t offsets[16] = {};
    for (int len = 1; len < 15; ++len) offsets[len + 1] = static_cast<uint16_t>(offsets[len] + code.counts[len]);
    for (size_t i = 0; i < n; ++i)
        if (lengths[i] != 0) code.symbols[offsets[lengths[i]]++] = static_cast<uint16_t>(i);
    // The short codes into the table: each code's bits reversed (codes are
    // sent from their top bit down), every table slot they begin.
    uint32_t next = 0;
    unsigned index = 0;
    for (unsigned len = 1; len <= 15; ++len) {
        for (unsigned k = 0; k < code.counts[len]; ++k, ++next, ++index) {
            if (len > kDeflateFastBits) continue;
            uint32_t reversed = 0;
            for (unsigned b = 0; b < len; ++b) reversed |= ((next >> b) & 1u) << (len - 1 - b);
            const uint16_t entry = static_cast<uint16_t>((code.symbols[index] << 4) | len);
            for (uint32_t slot = reversed; slot < (1u << kDeflateFastBits); slot += 1u << len) code.fast[slot] = entry;
        }
        next <<= 1;
    }
    return true;
}

bool decode_symbol(DeflateBits &bits, const DeflateHuffman &code, unsigned &symbol) {
    if (bits.count < kDeflateFastBits) bits.refill();
    const uint16_t entry = code.fast[bits.buffer & ((1u << kDeflateFastBits) - 1)];
    const unsigned len = entry & 15u;
    // Bits beyond count are zeros past the input's end or a byte loaded
    // ahead; an entry is good only when its whole code lies within count.
    if (entry != 0 && len <= bits.count) {
        bits.buffer >>= len;
        bits.count -= len;
        symbol = entry >> 4;
        return true;
    }
    return s_decode_slow(bits, code, symbol);
}

bool inflate_deflate(const uint8_t *data, size_t size, size_t expected, std::vector<uint8_t> &out) {
    out.clear();
    out.resize(expected);
    s_Output o{out.data(), expected};
    DeflateBits bits(data, size);
    for (;;) {
        uint32_t final_block, type;
        if (!bits.read(1, final_block) || !bits.read(2, type)) return false;
        bool ok = false;
        if (type == 0) ok = s_stored_block(bits, o);
        else if (type == 1) ok = s_coded_block(bits, o, s_fixed_literals(), s_fixed_distances());
        else if (type == 2) ok = s_dynamic_block(bits, o);
        if (!ok) return false;
        if (final_block != 0) return o.pos == expected;
    }
}

}  // namespace TolvaneV4
