// The Vulkan VRAM tests' world: the drawing world of tests/vk-draw
// (lavapipe under the tests' X server, validation errors fail a test) with
// the renderer's whole backend table, the textured batch, upload queue and
// 24-bit state back at their start between tests, scenes played on the
// software backend and on the renderer from the same starting VRAM, and a
// 24-bit display set straight into the GPU core's state.
#pragma once

#include <random>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/gpu_state.h"
#include "tests/vk-draw/vk_draw_world.h"

namespace vk_vram_test {

using namespace vk_draw_test;
namespace vc = vram_compare;

// What one textured vertex holds (76 bytes of f32).
struct Vertex {
    float x, y, u, v, r, g, b, a, page_x, page_y, clut_x, clut_y, depth, raw, u_min, v_min, u_max, v_max, weight;
};

inline void reset_vram_state() {
    s_tb_semi = -2;
    s_tb_mask = s_tb_check = s_tb_filter = 0;
    for (int &t : s_tb_twin) t = 0;
    s_up_nrects = 0;
    s_depth24_skip_up = 0;
    s_d24_skip_box = {};
    s_fail_staging = 0;
    s_tw_mask_x = s_tw_mask_y = s_tw_off_x = s_tw_off_y = 0;
    s_mod_r = s_mod_g = s_mod_b = 128;
    s_mod_raw = 0;
}

// Random VRAM words (every bit, the mask bit too).
inline std::vector<uint16_t> random_words(unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint16_t> w(size_t(kW) * kH);
    for (uint16_t &x : w) x = uint16_t(rng());
    return w;
}

class VramWorld : public DrawWorld {
protected:
    void SetUp() override {
        DrawWorld::SetUp();
        reset_vram_state();
        saved_gpu_ = g_gpu;
    }
    void TearDown() override {
        g_gpu = saved_gpu_;
        reset_vram_state();
        DrawWorld::TearDown();
    }

    static const GpuRenderBackend &table() { return *vk_backend_get(); }

    // The gathered textured vertex i (from the batch's first).
    static Vertex vertex(uint32_t i) {
        Vertex v{};
        std::memcpy(&v, s_tmap + size_t(s_tbase + i) * kTexVertexBytes, sizeof v);
        return v;
    }

    // The scene on the software backend and on the renderer, both from the
    // same starting VRAM (written by a transfer on each); the renderer's
    // CPU copy is read back afterwards.
    std::vector<uint16_t> play_both(const std::vector<uint16_t> &start, const Scene &scene,
                                    std::vector<uint16_t> *soft_out) {
        std::vector<uint16_t> soft(size_t(kW) * kH, 0);
        sw_renderer_init(soft.data());
        sw_renderer_set_scale(1);
        reset_state(SW_BACKEND);
        sw_set_mask_bits(0, 0);
        SW_BACKEND.vram_transfer_in(0, 0, kW, kH, start.data());
        scene(SW_BACKEND);
        sw_renderer_init(nullptr);
        *soft_out = soft;

        clear_gpu_vram();
        vram.assign(size_t(kW) * kH, 0);
        vkb_init(vram.data());
        reset_drawing_state();
        reset_vram_state();
        const GpuRenderBackend &b = table();
        reset_state(b);
        b.vram_transfer_in(0, 0, kW, kH, start.data());
        scene(b);
        s_gpu_dirty = 1;
        vk_renderer_sync_cpu();
        return vram;
    }

    // A 320x240 display at (0, 0), 24-bit or 15-bit.
    static void display(bool depth24, int y = 0) {
        g_gpu.display_area_x = 0;
        g_gpu.display_area_y = uint32_t(y);
        g_gpu.hres1 = 1;
        g_gpu.hres2 = 0;
        g_gpu.h_display_x1 = g_gpu.h_display_x2 = 0;
        g_gpu.v_display_y1 = g_gpu.v_display_y2 = 0;
        g_gpu.vres = 0;
        g_gpu.video_mode = 0;
        g_gpu.display_depth = depth24 ? 1 : 0;
    }

    // The raw mirror as words.
    static std::vector<uint16_t> raw_mirror() {
        const std::vector<uint8_t> bytes = read_image(s_raw_img, &s_raw_layout, kW, kH, 2);
        std::vector<uint16_t> w(bytes.size() / 2);
        std::memcpy(w.data(), bytes.data(), w.size() * 2);
        return w;
    }

    GpuState saved_gpu_{};
};

}  // namespace vk_vram_test
