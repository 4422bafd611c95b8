// The widescreen cull machinery over the GPU core on the software backend:
// every widescreen, site-list and GTE enhancement setting at its start-up
// value before and after each test, and the frames the tests need: 16:9
// squash with every frame widened (M = 53), and the same squash presented
// at native 4:3 (no gameplay signal).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "devices/gte.h"
#include "devices/gte_ws.h"
#include "gpu/gpu.h"
#include "gpu/gpu_render.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/gpu_ws.h"
#include "gpu/gpu_ws_sites.h"
#include "gpu/gpu_ws_state.h"

namespace ws_cull_test {

inline void clear_site_lists() {
    gpu_ws_set_explicit_cull_sites(nullptr, 0, nullptr, 0, nullptr, 0);
    gpu_ws_set_bias_lower_cull_sites(nullptr, 0);
    gpu_ws_set_slti_lower_cull_sites(nullptr, 0);
    gpu_ws_set_negsub_cull_sites(nullptr, 0);
    gpu_ws_set_vxrange_cull_sites(nullptr, 0);
    gpu_ws_set_depth_cull_sites(nullptr, 0);
    gpu_ws_set_plane_nx_sites(nullptr, 0);
    gpu_ws_set_xclip_load_sites(nullptr, 0);
    gpu_ws_set_branch_cull_sites(nullptr, 0, nullptr, 0, nullptr, 0);
    gpu_ws_set_clip_edge_x_load_sites(nullptr, 0, 0);
    gpu_ws_set_cull_keep_sites(nullptr, nullptr, nullptr, 0);
    gpu_ws_set_signed_x_bound_sites(nullptr, nullptr, 0);
    const int w[2] = {320, 321}, h[2] = {224, 241};
    gpu_ws_set_cull_imms(w, 2, h, 2);
}

inline void defaults() {
    // Closing at depth 0 does nothing, so this leaves no region open.
    for (int i = 0; i < 16; ++i) gte_precision_speculative_end();
    gte_replay_side_effects_end();
    gpu_ws_set_margin_override(-1);
    gpu_ws_set_cull_guard_pixels(0);
    gpu_ws_set_activation_guard_pixels(0);
    gpu_ws_set_gameplay_state_gate(0, nullptr, 0);
    gpu_ws_set_full_2d(0);
    gpu_ws_set_gte_game_mode(0);
    gpu_ws_set_precise_nclip(0);
    gpu_ws_set_auto_hooks(0, 0);
    gpu_ws_set_adaptive_backdrop_preload(0);
    gpu_ws_configure(4, 3, 0, 0, 0);
    clear_site_lists();
    gte_set_display_aspect(4, 3);
    gte_ws_configure_dome_sites(nullptr, 0);
    gte_ws_set_dome_expand(0, 1, 1);
    gte_ws_set_far_threshold(900);
    gte_ws_set_suppress(0);
    gte_dome_probe(0, 4000);
    gte_ws_get_sz_stats(nullptr, nullptr, nullptr, nullptr);
}

// 16:9 squash as the host frame sets it up; widened: every frame gameplay.
inline void squash_16_9(bool widened) {
    gpu_ws_set_full_2d(widened);
    gpu_ws_configure(16, 9, 0, 0, 1);
    gte_set_display_aspect(16, 9);
}

class WsCullTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_frame_count = 7000;
        gr_set_backend(0);
        gr_set_scale(1);
        gpu_init();
        defaults();
    }
    void TearDown() override { defaults(); }
};

}  // namespace ws_cull_test
