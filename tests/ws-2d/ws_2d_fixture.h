// The widescreen 2D picture over the GPU core on the software backend: the
// widescreen frame fixture (a 320x240 display at (0,0), every setting at
// its default) with empty tag tables, the two widened frames the tests
// need (16:9 squash, 3/4, and 16:9 native-wide, O = 53, both with every
// frame gameplay), frames of each test's own, the command now executing set
// by hand, and guest RAM.
#pragma once

#include <cstring>
#include <initializer_list>

#include "core/memory.h"
#include "core/psx_runtime.h"
#include "gpu/gpu_ws_tags.h"
#include "tests/ws-frame/ws_fixture.h"

namespace ws_2d_test {

inline void clear_tags() {
    std::memset(ws_tags, 0, sizeof ws_tags);
    std::memset(ws_primitive_roles, 0, sizeof ws_primitive_roles);
    ws_tags_clear();
}

// A guest word in RAM (any segment).
inline void put(uint32_t addr, uint32_t word) { std::memcpy(memory_get_ram_ptr() + (addr & 0x1FFFFFu), &word, 4); }

class Ws2dTest : public ws_test::WsTest {
protected:
    void SetUp() override {
        WsTest::SetUp();
        // Frames of its own for every test: per-frame state (the phase
        // gate, the debug gate's source range) starts afresh.
        static uint64_t s_test = 0;
        s_frame_count = 100000 + 1000 * ++s_test;
        clear_tags();
    }
    void TearDown() override {
        clear_tags();
        WsTest::TearDown();
    }
    static void squash(uint32_t anchor = 0, int hud_sprt = 0) {
        gpu_ws_set_full_2d(1);
        gpu_ws_configure(16, 9, anchor, hud_sprt, 1);
    }
    static void native_wide(uint32_t anchor = 0) {
        gpu_ws_set_full_2d(1);
        gpu_ws_configure(16, 9, anchor, 0, 2);
    }
    // The command now executing: its words and the address of its first.
    static void current(uint32_t source, std::initializer_list<uint32_t> words) {
        int n = 0;
        for (uint32_t w : words) g_gpu.gp0_cmd_buf[n++] = w;
        g_gpu.gp0_words_needed = g_gpu.gp0_words_collected = n;
        g_gpu.gp0_cmd_source_addr = source;
    }
    // A command sent to GP0 as DMA sends it from guest address source.
    static void send(uint32_t source, std::initializer_list<uint32_t> words) {
        uint32_t a = source;
        for (uint32_t w : words) {
            gpu_set_gp0_source(a);
            gpu_write_gp0(w);
            a += 4;
        }
    }
};

}  // namespace ws_2d_test
