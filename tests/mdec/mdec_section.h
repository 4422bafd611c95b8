// Snapshot sections built field by field for the MDEC tests, from the
// section's layout (not from the decoder's writer): a version-1 section of
// an idle decoder at rest unless the fields are changed.
#pragma once

#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

namespace mdec_test {

struct Section {
    uint32_t version = 1;
    uint32_t command = 0, expected = 0, last_status = 0, macroblocks = 0, blocks = 0, end_reason = 0,
             end_position = 0, input_halfwords = 0, dma_in_words = 0, out_words_read = 0, out_underruns = 0,
             out_pos = 0;
    // bit15, signed, depth, current block, busy, reserved, DMA in, DMA out.
    uint8_t flags[8] = {0, 0, 3, 4, 0, 0, 0, 0};
    uint8_t luma[64], chroma[64];
    int16_t scale[64] = {};
    uint64_t age = 1000;
    std::vector<uint16_t> params;
    std::vector<uint8_t> out;
    // Counts written in place of the vectors' sizes.
    std::optional<uint32_t> received_field, out_len_field;

    Section() {
        for (int i = 0; i < 64; ++i) luma[i] = chroma[i] = 1;
    }

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> b(340, 0);
        auto put32 = [&b](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
        };
        put32(0, version);
        const uint32_t words[] = {command,      expected,        last_status,  macroblocks,    blocks,       end_reason,
                                  end_position, input_halfwords, dma_in_words, out_words_read, out_underruns};
        for (size_t i = 0; i < std::size(words); ++i) put32(4 + 4 * i, words[i]);
        put32(48, out_pos);
        for (int i = 0; i < 8; ++i) b[60 + i] = flags[i];
        for (int i = 0; i < 64; ++i) b[68 + i] = luma[i];
        for (int i = 0; i < 64; ++i) b[132 + i] = chroma[i];
        for (int i = 0; i < 64; ++i) {
            b[196 + 2 * i] = uint8_t(scale[i]);
            b[197 + 2 * i] = uint8_t(uint16_t(scale[i]) >> 8);
        }
        put32(324, received_field.value_or(uint32_t(params.size())));
        put32(328, out_len_field.value_or(uint32_t(out.size())));
        put32(332, uint32_t(age));
        put32(336, uint32_t(age >> 32));
        for (uint16_t h : params) {
            b.push_back(uint8_t(h));
            b.push_back(uint8_t(h >> 8));
        }
        b.insert(b.end(), out.begin(), out.end());
        return b;
    }
};

}  // namespace mdec_test
