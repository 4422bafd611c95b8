// The MDEC's state and the steps shared by its source files (registers and
// DMA ports in mdec.cpp, the decode command in mdec_decode.cpp, the
// snapshot in mdec_snapshot.cpp). Not for other modules: they use
// devices/mdec.h.
#pragma once

#include <bit>
#include <cstdint>

#include "devices/mdec.h"

// Guest words and halfwords are little-endian, and so are the host's: the
// ports copy them as they are.
static_assert(std::endian::native == std::endian::little, "the MDEC's ports copy little-endian data");

struct MdecState {
    uint32_t command;         // last command word
    uint32_t expected;        // parameter halfwords the current command needs
    uint32_t received;        // parameter halfwords received
    int16_t *params;          // heap, grows, kept across resets
    uint32_t params_capacity; // halfwords
    uint8_t *out;             // heap, grows, kept across resets
    uint32_t out_len;         // bytes produced
    uint32_t out_pos;         // bytes already read
    uint32_t out_capacity;    // bytes
    uint8_t luma_quant[64];   // Y blocks, zigzag order
    uint8_t chroma_quant[64]; // Cr and Cb blocks
    int16_t scale[64];        // IDCT matrix: scale[n*8 + i] is T[n][i]
    uint8_t bit15;            // command bit 25: set bit 15 of 15-bit pixels
    uint8_t is_signed;        // command bit 26
    uint8_t depth;            // command bits 27-28: 0, 1 monochrome, 2 24-bit, 3 15-bit
    uint8_t current_block;    // status bits 16-18
    uint8_t busy;             // a command is collecting parameters
    uint8_t reserved;         // always 0
    uint8_t dma_in_enable;    // control bit 30
    uint8_t dma_out_enable;   // control bit 29
    uint32_t last_status;
    uint32_t macroblocks;     // emitted by the last decode (monochrome: blocks)
    uint32_t blocks;          // decoded by the last decode
    uint32_t end_reason;      // 1 complete, 2 + the block that found no input
    uint32_t end_position;    // input halfword where the last decode ended
    uint32_t input_halfwords; // handed to the last decode
    uint32_t dma_in_words;    // delivered by DMA channel 0
    uint32_t out_words_read;
    uint32_t out_underruns;   // reads with no output pending
};

extern MdecState g_mdec;

// Command word fields.
inline uint32_t mdec_opcode(uint32_t command) { return command >> 29; }

// Parameter halfwords a command word asks for (0: it runs nothing).
inline uint32_t mdec_command_halfwords(uint32_t command) {
    switch (mdec_opcode(command)) {
    case 1: return 2u * (command & 0xFFFFu);
    case 2: return (command & 1u) ? 64u : 32u;
    case 3: return 64u;
    default: return 0;
    }
}

inline bool mdec_output_pending() { return g_mdec.out_pos < g_mdec.out_len; }

// The buffers grow by doubling from their first size (256 halfwords, 4,096
// bytes) until they hold the need; false when the allocation fails (the
// buffer is then as it was).
bool mdec_grow_params(uint32_t halfwords);
bool mdec_grow_out(uint64_t bytes);

// Runs the collected command (opcode 1: mdec_decode) and returns to idle.
void mdec_execute(void);
// Opcode 1 over the received parameters (mdec_decode.cpp).
void mdec_decode(void);
