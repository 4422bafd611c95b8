// The automatic UI squash over the DMA tests' world (a booted bus, the GPU
// on the software backend, the DMA controller) with a 320x240 display at
// (0,0), and widescreen at 16:9 squash (3/4) with automatic UI squash
// and every frame gameplay. Ordering tables are laid out in guest RAM node
// by node, in walk order, and sent by linked-list DMA through the bus.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gpu/gpu_ws_autoui.h"
#include "tests/dma/dma_test_util.h"
#include "tests/ws-frame/ws_fixture.h"

namespace prepass_test {

using ws_test::xy;

constexpr uint32_t kMadr2 = DMA_REG_BASE + 0x20u, kBcr2 = kMadr2 + 4u, kChcr2 = kMadr2 + 8u;
constexpr uint32_t kChcrBusy = 1u << 24;
constexpr uint32_t kEnd = 0x00FFFFFFu;

// A node: its payload words; none for an ordering-table slot.
using Node = std::vector<uint32_t>;
inline Node slot() { return {}; }

// Commands of the UI: an 8x8 textured sprite with its CLUT, a flat
// rectangle of any size, an 8x8 flat sprite.
inline std::vector<uint32_t> icon8(int x, int y, uint32_t clut) {
    return {0x74808080u, xy(x, y), clut << 16};
}
inline std::vector<uint32_t> rect(int x, int y, int w, int h, uint32_t colour = 0x0000FF) {
    return {0x60000000u | colour, xy(x, y), xy(w, h)};
}
// A textured quad with the corners in the order top-left, top-right,
// bottom-left, bottom-right.
inline std::vector<uint32_t> tquad(int x, int y, int w, int h) {
    return {0x2C808080u, xy(x, y), 0, xy(x + w, y), 0, xy(x, y + h), 0, xy(x + w, y + h), 0};
}
inline Node join(std::initializer_list<std::vector<uint32_t>> commands) {
    Node n;
    for (const auto &c : commands) n.insert(n.end(), c.begin(), c.end());
    return n;
}

// A command given to GP0 as DMA gives it, its first word from source.
inline void gp0_from(uint32_t source, const std::vector<uint32_t> &words) {
    for (size_t k = 0; k < words.size(); ++k) {
        gpu_set_gp0_source(source + 4u * uint32_t(k));
        gpu_write_gp0(words[k]);
    }
}

inline void put(uint32_t phys, uint32_t word) { psx_write_word(0x80000000u | phys, word); }
inline uint32_t get(uint32_t phys) { return psx_read_word(0x80000000u | phys); }

class PrepassWorld : public dma_test::DmaWorld {
protected:
    void SetUp() override {
        DmaWorld::SetUp();
        s_frame_count = 7000;
        g_gpu.ws_fb_n = 0;
        ws_test::ws_defaults();
        ws_test::display(320);
        ws_test::draw_area(0, 0, 1023, 511);
        squash();
        psx_write_word(DMA_REG_DPCR, 0x800u);  // channel 2 enabled
    }
    void TearDown() override {
        ws_test::ws_defaults();
        gr_wide_configure(0, 0);
    }
    static void squash() {
        gpu_ws_set_full_2d(1);
        gpu_ws_set_auto_ui_squash(1);
        gpu_ws_configure(16, 9, 0, 0, 1);
    }

    // Lays the nodes out from base, 256 bytes apart (a node's own words
    // follow its header), linked in order; the start address.
    std::vector<uint32_t> node_at;
    uint32_t lay_out(const std::vector<Node> &nodes, uint32_t base = 0x40000u, uint32_t stride = 0x100u) {
        node_at.clear();
        for (size_t i = 0; i < nodes.size(); ++i) node_at.push_back(base + uint32_t(i) * stride);
        for (size_t i = 0; i < nodes.size(); ++i) {
            const uint32_t next = i + 1 < nodes.size() ? node_at[i + 1] : kEnd;
            put(node_at[i], uint32_t(nodes[i].size()) << 24 | next);
            for (size_t k = 0; k < nodes[i].size(); ++k) put(node_at[i] + 4u + 4u * uint32_t(k), nodes[i][k]);
        }
        return base;
    }
    // The address of word k of node i's payload.
    uint32_t word_at(size_t i, uint32_t k) const { return node_at[i] + 4u + 4u * k; }

    // Starts the list transfer (the prepass runs now).
    static void start(uint32_t address) {
        psx_write_word(kMadr2, address);
        psx_write_word(kBcr2, 0);
        psx_write_word(kChcr2, 0x01000401u);  // from RAM, linked list, start
    }
    static bool busy() { return psx_read_word(kChcr2) & kChcrBusy; }
    static void run() {
        for (int i = 0; i < 2000000 && busy(); ++i) psx_advance_cycles(64);
        EXPECT_FALSE(busy());
    }
    void send(const std::vector<Node> &nodes) {
        start(lay_out(nodes));
        run();
    }

    static std::vector<WsUiPrepassEntry> entries() {
        return std::vector<WsUiPrepassEntry>(ws_ui_prepass, ws_ui_prepass + ws_ui_prepass_count);
    }
    static uint16_t pixel(int x, int y) { return gpu_get_vram()[y * 1024 + x]; }
    // The columns of row y drawn (nonzero) between x0 and x1.
    static std::vector<int> drawn_columns(int y, int x0 = 0, int x1 = 400) {
        std::vector<int> cols;
        for (int x = x0; x < x1; ++x)
            if (pixel(x, y)) cols.push_back(x);
        return cols;
    }
};

}  // namespace prepass_test
