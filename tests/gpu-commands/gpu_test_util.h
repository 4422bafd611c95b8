// The GPU core on the software backend, reset before every test, and small
// helpers to feed GP0/GP1 words and look at VRAM.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/gpu_render.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_sw_renderer.h"
#include "gpu/gpu_vram_dirty.h"

namespace gpu_test {

inline uint16_t rgb15(int r, int g, int b) { return uint16_t(r | (g << 5) | (b << 10)); }
inline int red(uint16_t p) { return p & 0x1F; }
inline int green(uint16_t p) { return (p >> 5) & 0x1F; }
inline int blue(uint16_t p) { return (p >> 10) & 0x1F; }
// A 24-bit GP0 colour from 5-bit channels (the low three bits clear).
inline uint32_t rgb24_of5(int r, int g, int b) {
    return uint32_t(r << 3) | uint32_t(g << 3) << 8 | uint32_t(b << 3) << 16;
}
// A GP0 vertex word.
inline uint32_t xy(int x, int y) { return (uint32_t(y) & 0xFFFF) << 16 | (uint32_t(x) & 0xFFFF); }

inline void gp0(uint32_t w) {
    gpu_set_gp0_source(0xFFFFFFFFu);
    gpu_write_gp0(w);
}
inline void gp0(std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) gp0(w);
}
inline void gp1(uint32_t w) { gpu_write_gp1(w); }

inline uint16_t px(int x, int y) { return gpu_get_vram()[(y & 511) * 1024 + (x & 1023)]; }
inline void set_px(int x, int y, uint16_t v) {
    gpu_get_vram()[(y & 511) * 1024 + (x & 1023)] = v;
}

// Pixels of the rectangle (inclusive corners) that differ from value.
inline int count_not(int x0, int y0, int x1, int y1, uint16_t value) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) n += px(x, y) != value;
    return n;
}
// Pixels of the whole VRAM equal to value.
inline int count_eq_all(uint16_t value) {
    int n = 0;
    const uint16_t *v = gpu_get_vram();
    for (int i = 0; i < 1024 * 512; ++i) n += v[i] == value;
    return n;
}

// The environment most drawing tests want: the whole VRAM as draw area,
// no offset.
inline void open_draw_area() {
    gp0({0xE3000000u, 0xE4000000u | (511u << 10) | 1023u, 0xE5000000u});
}

// Uploads w x h pixels at (x, y) through GP0(A0h).
inline void upload(int x, int y, int w, int h, const std::vector<uint16_t> &pixels) {
    gp0({0xA0000000u, xy(x, y), xy(w, h)});
    const size_t n = size_t(w) * size_t(h);
    for (size_t i = 0; i < n; i += 2) {
        const uint32_t lo = pixels[i], hi = i + 1 < n ? pixels[i + 1] : 0;
        gp0(lo | hi << 16);
    }
}

class GpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        gr_set_backend(0);
        gr_set_scale(1);
        gpu_set_power_on_video_mode(0);
        gpu_init();
    }
};

}  // namespace gpu_test
