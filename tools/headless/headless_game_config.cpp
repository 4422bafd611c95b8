// game.toml's [widescreen] values into the widescreen machinery and the GTE.
#include "tools/headless/headless_game_config.h"

#include <exception>
#include <vector>

#include "devices/gte_ws.h"
#include "gpu/gpu_ws.h"

namespace {

int count(const std::vector<uint32_t> &v) { return int(v.size()); }

}  // namespace

bool headless_read_game_config(const std::string &path, TolvaneV4::GameConfig &out, std::string &error) {
    try {
        out = TolvaneV4::load_game_config(path);
        return true;
    } catch (const std::exception &e) {
        error = e.what();
        return false;
    }
}

void headless_apply_game_config(const TolvaneV4::GameConfig &c, HeadlessOptions &options) {
    options.ws_anchor = c.sprite_anchor_addr;
    options.ws_hud_sprt = c.hud_sprt_squash ? 1 : 0;
    gpu_ws_set_auto_ui_squash(c.auto_ui_squash);
    gpu_ws_set_full_2d(c.full_2d);
    gpu_ws_set_gte_game_mode(c.gte_game_mode);
    gpu_ws_set_precise_nclip(c.precise_nclip);
    gpu_ws_set_gameplay_state_gate(c.gameplay_state_addr, c.gameplay_state_values.data(),
                                   count(c.gameplay_state_values));
    gpu_ws_set_nw_hud_corners(c.nw_hud_corners);
    gpu_ws_set_nw_left_hud_packet_range(c.nw_left_hud_packet_lo, c.nw_left_hud_packet_hi);
    gpu_ws_set_nw_backdrop(c.nw_backdrop);
    gpu_ws_set_nw_flat_backdrop(c.nw_flat_backdrop);
    gpu_ws_set_nw_phase_backdrop(c.nw_phase_backdrop);
    gpu_ws_set_nw_textured_edges(c.nw_textured_edges, c.nw_textured_edge_scale);

    std::vector<uint32_t> addresses, expected, results;
    for (const TolvaneV4::WidescreenSignedBoundSite &s : c.signed_x_bound) {
        addresses.push_back(s.address);
        expected.push_back(s.expected);
    }
    gpu_ws_set_signed_x_bound_sites(addresses.data(), expected.data(), count(addresses));

    gpu_ws_set_clear_reveal(c.clear_reveal);
    gpu_ws_set_cull_guard_pixels(c.guard_pixels);
    gpu_ws_set_activation_guard_pixels(c.activation_guard_pixels);
    gpu_ws_set_explicit_cull_sites(c.bias_sites.data(), count(c.bias_sites), c.slti_sites.data(),
                                   count(c.slti_sites), c.range_sites.data(), count(c.range_sites));
    gpu_ws_set_slti_lower_cull_sites(c.slti_lower_sites.data(), count(c.slti_lower_sites));
    gpu_ws_set_bias_lower_cull_sites(c.bias_lower_sites.data(), count(c.bias_lower_sites));
    gpu_ws_set_negsub_cull_sites(c.negsub_sites.data(), count(c.negsub_sites));
    gpu_ws_set_vxrange_cull_sites(c.vxrange_sites.data(), count(c.vxrange_sites));
    gpu_ws_set_depth_cull_sites(c.depth_sites.data(), count(c.depth_sites));
    gpu_ws_set_plane_nx_sites(c.plane_nx_sites.data(), count(c.plane_nx_sites));
    gpu_ws_set_xclip_load_sites(c.xclip_load_sites.data(), count(c.xclip_load_sites));
    gpu_ws_set_branch_cull_sites(c.bltz_sites.data(), count(c.bltz_sites), c.bgez_sites.data(),
                                 count(c.bgez_sites), c.branch_keep_sites.data(), count(c.branch_keep_sites));
    int width = c.clip_edge_width;
    if (width == 0) width = c.screen_w_imms.empty() ? 320 : int(c.screen_w_imms.front());
    gpu_ws_set_clip_edge_x_load_sites(c.clip_edge_x_load_sites.data(), count(c.clip_edge_x_load_sites), width);

    addresses.clear();
    expected.clear();
    for (const TolvaneV4::WidescreenCullKeepSite &s : c.cull_keep) {
        addresses.push_back(s.address);
        expected.push_back(s.expected);
        results.push_back(uint32_t(s.result));
    }
    gpu_ws_set_cull_keep_sites(addresses.data(), expected.data(), results.data(), count(addresses));

    gte_ws_configure_dome_sites(c.dome_call_sites.data(), count(c.dome_call_sites));
    gpu_ws_set_auto_hooks(c.auto_screen_x, c.auto_backdrop);
    if (!c.screen_w_imms.empty() || !c.screen_h_imms.empty()) {
        const std::vector<int> w(c.screen_w_imms.begin(), c.screen_w_imms.end());
        const std::vector<int> h(c.screen_h_imms.begin(), c.screen_h_imms.end());
        gpu_ws_set_cull_imms(w.data(), count(c.screen_w_imms), h.data(), count(c.screen_h_imms));
    }
}
