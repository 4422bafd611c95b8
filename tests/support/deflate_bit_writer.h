// Raw DEFLATE streams written bit by bit for the decoder tests: stored
// blocks, fixed blocks and dynamic blocks from given code lengths (the
// code-length code and the repeat symbols 16, 17 and 18 sent as asked),
// any literal/length or distance symbol with its extra bits, and the bytes
// the stream stands for, worked out alongside (a match copies from them).
//
//   DeflateBitWriter w;
//   w.fixed_block(true);
//   w.literal('a'); w.match(3, 1); w.end_of_block();
//   w.bytes();    // the stream
//   w.output();   // "aaaa"
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DeflateBitWriter {
public:
    // Length symbols 257..285 and distance symbols 0..29: base and extra bits.
    static constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static constexpr uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                               33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                               6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    static constexpr uint8_t kLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

    // One code-length code symbol of a dynamic header: 0..15 a length,
    // 16/17/18 a repeat of extra (the count minus 3, 3 or 11).
    struct LengthSymbol {
        unsigned symbol;
        unsigned extra = 0;
    };

    // count bits of value, lowest first.
    void bits(uint32_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            if (bit_ == 0) bytes_.push_back(0);
            if ((value >> i) & 1u) bytes_.back() |= static_cast<uint8_t>(1u << bit_);
            bit_ = (bit_ + 1) & 7;
        }
    }
    // A Huffman code of len bits, its top bit first.
    void code(uint32_t value, unsigned len) {
        for (unsigned i = len; i-- > 0;) bits((value >> i) & 1u, 1);
    }
    void align() { bit_ = 0; }
    void raw(const std::vector<uint8_t> &data) {
        align();
        bytes_.insert(bytes_.end(), data.begin(), data.end());
    }

    // A stored block with its LEN, NLEN (the complement unless given) and
    // the data; the data counts as output.
    void stored_block(bool final_block, const std::vector<uint8_t> &data, int nlen = -1) {
        bits(final_block ? 1 : 0, 1);
        bits(0, 2);
        align();
        const uint32_t len = static_cast<uint32_t>(data.size());
        bits(len, 16);
        bits(nlen < 0 ? (~len & 0xFFFF) : static_cast<uint32_t>(nlen), 16);
        raw(data);
        out_.insert(out_.end(), data.begin(), data.end());
    }
    // Block header only, for type 3 and other odd headers.
    void block_header(bool final_block, unsigned type) {
        bits(final_block ? 1 : 0, 1);
        bits(type, 2);
    }

    void fixed_block(bool final_block) {
        block_header(final_block, 1);
        std::vector<uint8_t> lit(288), dist(32, 5);
        for (int i = 0; i < 288; ++i) lit[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        set_codes(lit, dist);
    }

    // A dynamic block whose literal/length and distance code lengths are
    // given (their counts become HLIT and HDIST), each sent as a plain
    // length symbol, under a code-length code made from the lengths used.
    void dynamic_block(bool final_block, const std::vector<uint8_t> &lit, const std::vector<uint8_t> &dist) {
        std::vector<LengthSymbol> symbols;
        for (uint8_t l : lit) symbols.push_back({l});
        for (uint8_t l : dist) symbols.push_back({l});
        dynamic_block_raw(final_block, static_cast<unsigned>(lit.size()), static_cast<unsigned>(dist.size()), symbols);
        set_codes(lit, dist);
    }

    // The same with the code-length symbols given one by one (repeats
    // included); the codes taken for the data are lit and dist as given.
    void dynamic_block_symbols(bool final_block, const std::vector<uint8_t> &lit, const std::vector<uint8_t> &dist,
                               const std::vector<LengthSymbol> &symbols) {
        dynamic_block_raw(final_block, static_cast<unsigned>(lit.size()), static_cast<unsigned>(dist.size()), symbols);
        set_codes(lit, dist);
    }

    // The header alone: HLIT, HDIST, a complete code-length code (symbols
    // 0..12 at length 4, 13..18 at length 5, all 19 sent), and the symbols.
    void dynamic_block_raw(bool final_block, unsigned nlit, unsigned ndist, const std::vector<LengthSymbol> &symbols) {
        block_header(final_block, 2);
        bits(nlit - 257, 5);
        bits(ndist - 1, 5);
        bits(19 - 4, 4);
        std::vector<uint8_t> clen(19, 4);
        for (unsigned i = 13; i < 19; ++i) clen[i] = 5;
        for (unsigned i = 0; i < 19; ++i) bits(clen[kLengthOrder[i]], 3);
        const std::vector<uint32_t> codes = canonical(clen);
        for (const LengthSymbol &s : symbols) {
            code(codes[s.symbol], clen[s.symbol]);
            if (s.symbol == 16) bits(s.extra, 2);
            if (s.symbol == 17) bits(s.extra, 3);
            if (s.symbol == 18) bits(s.extra, 7);
        }
    }

    void literal(uint8_t value) {
        symbol(value);
        out_.push_back(value);
    }
    void end_of_block() { symbol(256); }

    // A literal/length symbol sent as it is (286 and 287 included).
    void symbol(unsigned value) { code(lit_codes_.at(value), lit_lengths_.at(value)); }
    void distance_symbol(unsigned value) { code(dist_codes_.at(value), dist_lengths_.at(value)); }

    // A copy of length (3..258) from distance (1..32768) back, with the
    // shortest symbol coding each; the copy counts as output when it reaches
    // inside it.
    void match(unsigned length, unsigned distance) {
        unsigned ls = 28;
        if (length != 258)
            for (ls = 27; kLengthBase[ls] > length; --ls) {
            }
        symbol(257 + ls);
        bits(length - kLengthBase[ls], kLengthExtra[ls]);
        unsigned ds = 29;
        while (kDistBase[ds] > distance) --ds;
        distance_symbol(ds);
        bits(distance - kDistBase[ds], kDistExtra[ds]);
        for (unsigned i = 0; i < length; ++i)
            out_.push_back(distance <= out_.size() ? out_[out_.size() - distance] : 0);
    }

    const std::vector<uint8_t> &bytes() const { return bytes_; }
    const std::vector<uint8_t> &output() const { return out_; }

    // Canonical codes (RFC 1951 3.2.2) of the lengths; 0 for an unused one.
    static std::vector<uint32_t> canonical(const std::vector<uint8_t> &lengths) {
        unsigned count[16] = {};
        for (uint8_t l : lengths) ++count[l];
        count[0] = 0;
        uint32_t next[16] = {}, c = 0;
        for (int len = 1; len < 16; ++len) {
            c = (c + count[len - 1]) << 1;
            next[len] = c;
        }
        std::vector<uint32_t> codes(lengths.size(), 0);
        for (size_t i = 0; i < lengths.size(); ++i)
            if (lengths[i] != 0) codes[i] = next[lengths[i]]++;
        return codes;
    }

private:
    void set_codes(const std::vector<uint8_t> &lit, const std::vector<uint8_t> &dist) {
        lit_lengths_.assign(lit.begin(), lit.end());
        dist_lengths_.assign(dist.begin(), dist.end());
        lit_codes_ = canonical(lit);
        dist_codes_ = canonical(dist);
    }

    std::vector<uint8_t> bytes_;
    unsigned bit_ = 0;
    std::vector<uint8_t> out_;
    std::vector<uint8_t> lit_lengths_, dist_lengths_;
    std::vector<uint32_t> lit_codes_, dist_codes_;
};
