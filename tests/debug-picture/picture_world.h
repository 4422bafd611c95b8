// The debug-picture tests' world: the device world with its frame stores,
// a 320 x 240 15-bit display at (64, 32), VRAM filled with a pattern the
// test knows, replies run through the server's dispatch and parsed, and
// the expected pictures worked out from VRAM.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug/debug_server_start.h"
#include "debug/frame_history.h"
#include "gpu/gpu.h"
#include "tests/debug-frames/frames_world.h"
#include "tests/support/device_world.h"

namespace picture_world {

using frames_world::ask;
using frames_world::dispatch;

// A pattern with every channel and bit 15 in use.
inline uint16_t pattern(int x, int y) { return uint16_t((x * 5 + y * 3) ^ (y << 7) ^ (x << 11)); }

class World : public ::testing::Test {
protected:
    void SetUp() override {
        device_world_init(&cpu_, 0);
        frames_world::reset_all();
        ASSERT_TRUE(debug_stores_allocate_traces());
        debug_stores_seed_reads_and_slots();
        debug_server_set_cpu(&cpu_);
        debug_server_set_fmv_quiet(0);
        gpu_set_screen_kind(0);
        gpu_write_gp1(0x08000001u);                      // 320 wide, 15-bit, 240 rows
        gpu_write_gp1(0x05000000u | 64u | (32u << 10));  // display start (64, 32)
        gpu_write_gp1(0x03000000u);                      // display on
        uint16_t *vram = gpu_get_vram();
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 1024; ++x) vram[y * 1024 + x] = pattern(x, y);
    }
    void TearDown() override {
        debug_server_set_cpu(nullptr);
        frames_world::reset_all();
    }
    void record_at(uint64_t frame) {
        s_frame_count = frame;
        debug_server_record_frame();
    }
    CPUState cpu_{};
};

// The RGB rows gpu_display_pixel_rgb gives for a display description.
inline std::vector<uint8_t> display_rgb(const GpuDisplayInfo &d, int w, int h) {
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = &rgb[(size_t(y) * w + x) * 3];
            gpu_display_pixel_rgb(&d, x, y, &p[0], &p[1], &p[2]);
        }
    return rgb;
}

// A VRAM pixel by the display ring's rule: 5-bit channels shifted up by 3.
inline void ring_rgb(uint16_t p, uint8_t *out) {
    out[0] = uint8_t((p & 31) << 3);
    out[1] = uint8_t(((p >> 5) & 31) << 3);
    out[2] = uint8_t(((p >> 10) & 31) << 3);
}

inline std::string req(const std::string &cmd, const std::string &keys = "") {
    return "{\"cmd\":\"" + cmd + "\",\"id\":7" + (keys.empty() ? "" : "," + keys) + "}";
}

}  // namespace picture_world
