// The widescreen machinery over the GPU core on the software backend: a
// 320x240 display at (0,0), every widescreen setting at its default before
// and after each test, the host frame counter under the test's control,
// and small helpers to feed GP0/GP1 words.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/memory.h"
#include "core/psx_neighbours.h"
#include "gpu/gpu.h"
#include "gpu/gpu_render.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_sw_renderer.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/gpu_ws.h"
#include "gpu/gpu_ws_sites.h"
#include "gpu/gpu_ws_state.h"

namespace ws_test {

inline uint32_t xy(int x, int y) { return (uint32_t(y) & 0xFFFF) << 16 | (uint32_t(x) & 0xFFFF); }
inline void gp0(uint32_t w) {
    gpu_set_gp0_source(0xFFFFFFFFu);
    gpu_write_gp0(w);
}
inline void gp1(uint32_t w) { gpu_write_gp1(w); }

// Display modes: 256, 320 or 640 wide (GP1 08h and a horizontal range of
// that width: (x2 - x1) / 10, / 8 or / 4, plus 2), 240 rows from line 16,
// 15-bit, at (x, y), switched on.
inline void display(int width, int x = 0, int y = 0) {
    gp1(width == 640 ? 0x08000003u : width == 256 ? 0x08000000u : 0x08000001u);
    gp1(width == 640 ? 0x06C58260u : width == 256 ? 0x06C4C260u : 0x06C60260u);
    gp1(0x07040010u);
    gp1(0x05000000u | uint32_t(y) << 10 | uint32_t(x));
    gp1(0x03000000u);
}

inline void draw_area(int left, int top, int right, int bottom) {
    gp0(0xE3000000u | uint32_t(top) << 10 | uint32_t(left));
    gp0(0xE4000000u | uint32_t(bottom) << 10 | uint32_t(right));
}

// Every widescreen setting as start-up leaves it without a [widescreen]
// table.
inline void ws_defaults() {
    gpu_ws_set_margin_override(-1);
    gpu_ws_set_cull_guard_pixels(0);
    gpu_ws_set_activation_guard_pixels(0);
    gpu_ws_set_gameplay_state_gate(0, nullptr, 0);
    gpu_ws_set_full_2d(0);
    gpu_ws_set_gte_game_mode(0);
    gpu_ws_set_precise_nclip(0);
    gpu_ws_set_auto_ui_squash(0);
    gpu_ws_set_clear_reveal(0);
    gpu_ws_set_nw_hud_corners(0);
    gpu_ws_set_nw_hud_tag_rects(0);
    gpu_ws_set_nw_left_hud_packet_range(0, 0);
    gpu_ws_set_nw_backdrop(0);
    gpu_ws_set_nw_flat_backdrop(0);
    gpu_ws_set_nw_phase_backdrop(0);
    gpu_ws_set_nw_textured_edges(0, 0);
    gpu_ws_set_auto_hooks(0, 0);
    gpu_ws_set_adaptive_backdrop_preload(0);
    psx_mod_set_world_scene_predicate(nullptr);
    psx_mod_set_retained_scene_predicate(nullptr);
    gpu_ws_set_native_scene_predicate(nullptr);
    gpu_ws_set_netplay_local_viewport(0, 0);
    psx_ws_set_backdrop_sites(nullptr, 0);
    g_dbg_mode = 0;
    g_ws_bd_stretch_on = 1;
    g_ws_bd_stretch_pct = 0;
    gpu_ws_configure(4, 3, 0, 0, 0);
}

class WsTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_frame_count = 5000;
        gr_set_backend(0);
        gr_set_scale(1);
        gpu_init();
        g_gpu.ws_fb_n = 0;  // the frame-buffer list outlives resets
        ws_defaults();
        display(320);
        draw_area(0, 0, 319, 239);
    }
    void TearDown() override {
        ws_defaults();
        gr_wide_configure(0, 0);
    }
    static uint32_t frame() { return uint32_t(s_frame_count); }
    static void next_frame(int n = 1) { s_frame_count += uint64_t(int64_t(n)); }
};

}  // namespace ws_test
