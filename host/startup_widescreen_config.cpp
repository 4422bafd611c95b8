// game.toml's widescreen tables handed to the widescreen machinery, the
// GTE's dome sites and the OpenGL renderer's wide fast path.
#include <cstdint>
#include <vector>

#include "devices/gte.h"
#include "gpu/gpu_ws.h"
#include "gpu/gpu_ws_sites.h"
#include "host/host_neighbours.h"
#include "host/startup_game_config.h"

using TolvaneV4::GameConfig;

namespace {

// The game's screen width when game.toml names none.
constexpr int kNativeScreenWidth = 320;

// Narrows the size to the int that most setters below take next to a bare pointer. An empty
// vector's data() may be null, so this count is what tells a setter that the table is empty.
template <class T> int count(const std::vector<T> &list) { return int(list.size()); }

// One member of each record, as a parallel array.
template <class Out, class Record, class Member>
std::vector<Out> column(const std::vector<Record> &records, Member member) {
    // Element i of the result comes from record i, so columns taken from the same list line up by
    // index. The explicit Out(...) conversion lets a member of another integer type through.
    std::vector<Out> out;
    out.reserve(records.size());
    for (const Record &r : records) out.push_back(Out(r.*member));
    return out;
}

// The range constructor converts element by element, in order. A value above 0x7FFFFFFF comes out
// negative.
std::vector<int> as_ints(const std::vector<uint32_t> &values) { return std::vector<int>(values.begin(), values.end()); }

// A site's own register, or the cone's where the site gives -1.
uint8_t cone_reg(int32_t site_reg, int32_t table_reg) { return uint8_t(site_reg == -1 ? table_reg : site_reg); }

// Turns the cone's list of sites into eight parallel arrays, one entry per site, and passes them
// on with the table-wide settings. With no sites the call is still made, with a count of 0.
void apply_aspect_cone(const TolvaneV4::WidescreenAspectCone &cone) {
    using Site = TolvaneV4::WidescreenAspectConeSite;
    const std::vector<Site> &sites = cone.sites;
    std::vector<uint8_t> object_regs, x_regs, z_regs, y_regs;
    // Registers can't go through column() because each may fall back to the cone's own. With a
    // site register of -1 and a table register of 4 the entry is 4; if both are -1, the narrowing
    // to a byte gives 255.
    for (const Site &s : sites) {
        object_regs.push_back(cone_reg(s.object_reg, cone.object_reg));
        x_regs.push_back(cone_reg(s.x_reg, cone.x_reg));
        z_regs.push_back(cone_reg(s.z_reg, cone.z_reg));
        y_regs.push_back(cone_reg(s.y_reg, cone.y_reg));
    }
    const std::vector<uint32_t> addresses = column<uint32_t>(sites, &Site::address);
    const std::vector<uint32_t> expected = column<uint32_t>(sites, &Site::expected);
    const std::vector<uint32_t> thresholds = column<uint32_t>(sites, &Site::cosine_threshold);
    const std::vector<uint32_t> guards = column<uint32_t>(sites, &Site::queue_guard);
    uint32_t capacities[3];
    for (int i = 0; i < 3; i++) capacities[i] = uint32_t(cone.queue_capacities[i]);
    // The site arrays and capacities are locals that end with this function, so their pointers are
    // good only during the call.
    gpu_ws_set_aspect_cone(addresses.data(), expected.data(), thresholds.data(), object_regs.data(), x_regs.data(),
                           z_regs.data(), y_regs.data(), guards.data(), count(sites), cone.forward_addr,
                           uint32_t(cone.object_type_offset), cone.hysteresis_pixels, cone.queue_reserve,
                           cone.queue_count_addrs.data(), capacities, cone.queue_type_masks.data());
}

}  // namespace

// Only 0 counts as unset. With clip_edge_width 0 and screen_w_imms {368, 384} the answer is 368,
// the first entry and not the largest; with both unset it is 320.
int startup_clip_edge_width(const GameConfig &cfg) {
    if (cfg.clip_edge_width != 0) return cfg.clip_edge_width;
    return cfg.screen_w_imms.empty() ? kNativeScreenWidth : int(cfg.screen_w_imms.front());
}

// Most settings are passed on even when they are zero or empty, so applying a second config
// replaces what the first one handed over. The last two steps are the exception: they are skipped
// for empty lists.
void startup_apply_widescreen_config(const GameConfig &cfg) {
    g_ws_anchor_addr = cfg.sprite_anchor_addr;
    g_ws_hud_sprt = cfg.hud_sprt_squash ? 1 : 0;
    gpu_ws_set_auto_ui_squash(cfg.auto_ui_squash);
    gpu_ws_set_full_2d(cfg.full_2d);
    // The casts keep the 32 bits: an address such as 0x80010000 arrives as a negative int32_t.
    gpu_ws_bg2d_configure(int32_t(cfg.layer_base), int32_t(cfg.ring_base), int32_t(cfg.map_size_addr),
                          int32_t(cfg.layer_stride_addr), int32_t(cfg.ring_cols), int32_t(cfg.layer_count),
                          int32_t(cfg.layer_struct_stride), int32_t(cfg.packet_cap));
    gpu_ws_set_gte_game_mode(cfg.gte_game_mode);
    gpu_ws_set_precise_nclip(cfg.precise_nclip);
    gpu_ws_set_gameplay_state_gate(cfg.gameplay_state_addr, cfg.gameplay_state_values.data(),
                                   count(cfg.gameplay_state_values));
    g_ws_native_wide = cfg.native_wide ? 1 : 0;
    gpu_ws_set_nw_hud_corners(cfg.nw_hud_corners);
    gpu_ws_set_nw_left_hud_packet_range(cfg.nw_left_hud_packet_lo, cfg.nw_left_hud_packet_hi);
    gpu_ws_set_nw_backdrop(cfg.nw_backdrop);
    gpu_ws_set_nw_flat_backdrop(cfg.nw_flat_backdrop);
    gpu_ws_set_nw_phase_backdrop(cfg.nw_phase_backdrop);
    gpu_ws_set_nw_textured_edges(cfg.nw_textured_edges, cfg.nw_textured_edge_scale);
    // The sense is inverted: asking for the full mirror turns the renderer's wide fast path off.
    gl_renderer_set_wide_fast(cfg.nw_full_mirror ? 0 : 1);

    using Bound = TolvaneV4::WidescreenSignedBoundSite;
    // The vectors made by column() are temporaries that live until the end of this statement, so
    // the pointers hold for the whole call but not beyond it.
    gpu_ws_set_signed_x_bound_sites(column<uint32_t>(cfg.signed_x_bound, &Bound::address).data(),
                                    column<uint32_t>(cfg.signed_x_bound, &Bound::expected).data(),
                                    count(cfg.signed_x_bound));
    gpu_ws_set_clear_reveal(cfg.clear_reveal);
    gpu_ws_set_cull_guard_pixels(cfg.guard_pixels);
    gpu_ws_set_activation_guard_pixels(cfg.activation_guard_pixels);
    gpu_ws_set_explicit_cull_sites(cfg.bias_sites.data(), count(cfg.bias_sites), cfg.slti_sites.data(),
                                   count(cfg.slti_sites), cfg.range_sites.data(), count(cfg.range_sites));
    gpu_ws_set_slti_lower_cull_sites(cfg.slti_lower_sites.data(), count(cfg.slti_lower_sites));
    gpu_ws_set_bias_lower_cull_sites(cfg.bias_lower_sites.data(), count(cfg.bias_lower_sites));
    gpu_ws_set_negsub_cull_sites(cfg.negsub_sites.data(), count(cfg.negsub_sites));
    gpu_ws_set_vxrange_cull_sites(cfg.vxrange_sites.data(), count(cfg.vxrange_sites));
    gpu_ws_set_depth_cull_sites(cfg.depth_sites.data(), count(cfg.depth_sites));
    gpu_ws_set_plane_nx_sites(cfg.plane_nx_sites.data(), count(cfg.plane_nx_sites));
    gpu_ws_set_xclip_load_sites(cfg.xclip_load_sites.data(), count(cfg.xclip_load_sites));
    gpu_ws_set_branch_cull_sites(cfg.bltz_sites.data(), count(cfg.bltz_sites), cfg.bgez_sites.data(),
                                 count(cfg.bgez_sites), cfg.branch_keep_sites.data(), count(cfg.branch_keep_sites));
    gpu_ws_set_clip_edge_x_load_sites(cfg.clip_edge_x_load_sites.data(), count(cfg.clip_edge_x_load_sites),
                                      startup_clip_edge_width(cfg));

    using Keep = TolvaneV4::WidescreenCullKeepSite;
    gpu_ws_set_cull_keep_sites(column<uint32_t>(cfg.cull_keep, &Keep::address).data(),
                               column<uint32_t>(cfg.cull_keep, &Keep::expected).data(),
                               column<uint32_t>(cfg.cull_keep, &Keep::result).data(), count(cfg.cull_keep));
    using Angle = TolvaneV4::WidescreenAngleSite;
    gpu_ws_set_angle_sites(column<uint32_t>(cfg.cull_angle, &Angle::address).data(),
                           column<uint32_t>(cfg.cull_angle, &Angle::expected).data(), count(cfg.cull_angle));
    apply_aspect_cone(cfg.aspect_cone);
    gte_ws_configure_dome_sites(cfg.dome_call_sites.data(), count(cfg.dome_call_sites));
    gpu_ws_set_auto_hooks(cfg.auto_screen_x, cfg.auto_backdrop);
    // One non-empty list is enough, and the other then goes along with a count of 0: widths {320}
    // without heights gives counts 1 and 0. With both empty no call is made and the earlier
    // immediates are left alone.
    if (!cfg.screen_w_imms.empty() || !cfg.screen_h_imms.empty()) {
        const std::vector<int> w = as_ints(cfg.screen_w_imms), h = as_ints(cfg.screen_h_imms);
        gpu_ws_set_cull_imms(w.data(), count(w), h.data(), count(h));
    }
    if (!cfg.backdrop_x_sites.empty())
        psx_ws_set_backdrop_sites(cfg.backdrop_x_sites.data(), unsigned(cfg.backdrop_x_sites.size()));
}
