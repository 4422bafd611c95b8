// A VRAM of our own with the software renderer reset on it, and small
// helpers to read and build 15-bit pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "gpu/gpu_sw_renderer.h"
#include "gpu/gpu_vram_dirty.h"

inline uint16_t rgb15(int r, int g, int b) { return uint16_t(r | (g << 5) | (b << 10)); }
inline int red(uint16_t p) { return p & 0x1F; }
inline int green(uint16_t p) { return (p >> 5) & 0x1F; }
inline int blue(uint16_t p) { return (p >> 10) & 0x1F; }

class RasterTest : public ::testing::Test {
protected:
    static inline uint16_t vram[1024 * 512];

    void SetUp() override {
        std::memset(vram, 0, sizeof vram);
        sw_renderer_set_scale(1);
        sw_renderer_init(vram);
        g_precise_valid = 0;
        g_perspective_valid = 0;
        g_uv_lim[0] = g_uv_lim[1] = 0;
        g_uv_lim[2] = g_uv_lim[3] = 255;
        gpu_vram_dirty_set_tracking(0);
    }
    void TearDown() override {
        sw_renderer_set_scale(1);
        gpu_vram_dirty_set_tracking(0);
    }

    static uint16_t &px(int x, int y) { return vram[y * 1024 + x]; }

    // Number of pixels in the rectangle that differ from `value`.
    static int count_not(int x0, int y0, int x1, int y1, uint16_t value) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) n += px(x, y) != value;
        return n;
    }

    // Writes a 15-bit texture page at page x base (in 64-pixel units) where
    // every texel holds the given function of its VRAM column and row.
    template <class F>
    static void fill_area(int x0, int y0, int w, int h, F &&f) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) px(x & 1023, y & 511) = uint16_t(f(x, y));
    }
};
