// The MDEC tests' helpers: command words, feeding parameters through the
// register or the DMA port, draining the output, the debug record, and a
// fixture that starts every test from a freshly initialised decoder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/psx_runtime.h"
#include "devices/mdec.h"
#include "mdec_reference.h"

namespace mdec_test {

constexpr uint32_t kSetQuantLuma = 0x40000000u;
constexpr uint32_t kSetQuantBoth = 0x40000001u;
constexpr uint32_t kSetMatrix = 0x60000000u;
constexpr uint32_t kReset = 0x80000000u;
constexpr uint32_t kDmaIn = 0x40000000u;
constexpr uint32_t kDmaOut = 0x20000000u;

// Opcode 1: depth in bits 27-28, signed 26, bit15 25, the word count 0-15.
constexpr uint32_t decode_command(uint32_t depth, bool is_signed, bool bit15, uint32_t words) {
    return 1u << 29 | depth << 27 | (is_signed ? 1u << 26 : 0u) | (bit15 ? 1u << 25 : 0u) | words;
}

inline uint32_t status() { return mdec_read(MDEC_REG_STATUS); }
inline void control(uint32_t value) { mdec_write(MDEC_REG_STATUS, value); }
inline void put(uint32_t word) { mdec_write(MDEC_REG_DATA, word); }

// Halfwords in words, low first; an odd count leaves the last high half 0.
inline std::vector<uint32_t> words_of(const std::vector<uint16_t> &h) {
    std::vector<uint32_t> w((h.size() + 1) / 2, 0);
    for (size_t i = 0; i < h.size(); ++i) w[i / 2] |= uint32_t(h[i]) << (16 * (i % 2));
    return w;
}
inline uint32_t word_count(const std::vector<uint16_t> &h) { return uint32_t((h.size() + 1) / 2); }

// A command and its parameter words through the register.
inline void send(uint32_t command, const std::vector<uint32_t> &words) {
    put(command);
    for (uint32_t w : words) put(w);
}
inline void send_halfwords(uint32_t command, const std::vector<uint16_t> &h) { send(command, words_of(h)); }

// Every pending output byte, word by word through the data register.
inline std::vector<uint8_t> drain() {
    std::vector<uint8_t> bytes;
    while (mdec_dma_read_ready()) {
        const uint32_t w = mdec_read(MDEC_REG_DATA);
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(w >> (8 * i)));
    }
    return bytes;
}

inline MdecDebugState state() {
    MdecDebugState s;
    mdec_debug_get_state(&s);
    return s;
}

inline std::vector<uint8_t> snapshot() {
    std::vector<uint8_t> b(mdec_snapshot_bytes());
    mdec_snapshot_write(b.data());
    return b;
}

// Loads the tables into the decoder and into a model's tables.
inline void load_tables(mdec_ref::Tables &model, const uint8_t *quant, bool with_chroma, const int16_t *matrix) {
    std::vector<uint16_t> q;
    for (int i = 0; i < (with_chroma ? 128 : 64); i += 2) q.push_back(uint16_t(quant[i] | quant[i + 1] << 8));
    send_halfwords(with_chroma ? kSetQuantBoth : kSetQuantLuma, q);
    send_halfwords(kSetMatrix, std::vector<uint16_t>(matrix, matrix + 64));
    mdec_ref::load_quant(model, quant, with_chroma);
    mdec_ref::load_matrix(model, matrix);
}

class MdecTest : public ::testing::Test {
protected:
    void SetUp() override {
        psx_cycle_count = 0;
        mdec_init();
        decodes_before = g_mdec_decode_count;
    }
    // Decode commands run since SetUp (the count lives as long as the
    // program).
    uint32_t decodes() const { return g_mdec_decode_count - decodes_before; }

    uint32_t decodes_before = 0;
};

}  // namespace mdec_test
