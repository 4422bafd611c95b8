// Stand-in for the widescreen machinery until it exists: no widescreen
// setting is configured, so the mode is off, every frame is the plain 4:3
// picture, every transform leaves its arguments as they are and every note
// records nothing.
#include <cstdint>

#include "devices/dma_neighbours.h"
#include "gpu/gpu.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/gpu_ws_sites.h"

extern "C" {

int ws_precise_nclip_cfg = 0;
int ws_xnum = 1, ws_xden = 1;
int ws_clear_reveal = 0;

// The GTE's count of vertices projected per frame (a scene signal) is not
// kept.
void psx_ws_note_gte_project(unsigned) {}

int gpu_ws_present_native_43(void) { return 0; }  // mode off: nothing is widened
int ws_native_wide_active(void) { return 0; }
int ws_squash_active(void) { return 0; }
int ws_nw_offset(void) { return 0; }
int ws_local_viewport_layout(int *, int *, int *, int *) { return 0; }

// Without a split viewport the displayed width is the display's own.
int ws_disp_w(void) {
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    return info.width ? int(info.width) : 320;
}

void ws_scene_reset(void) {}
void ws_tags_clear(void) {}
void ws_bg_phase_note(unsigned) {}
void ws_gp0_prologue(unsigned) {}
void ws_note_draw_command(unsigned) {}
int ws_vertex_wide_x(void) { return 0; }

int ws_nw_hud_shift(int, int) { return 0; }
int ws_nw_hud_shift_vertices2(int *) { return 0; }
int ws_nw_hud_shift_vertices3(int *) { return 0; }
int ws_nw_hud_shift_vertices4(int *) { return 0; }
void ws_nw_backdrop_stretch_quad(int *, const int *) {}
void ws_widen_host_x_bounds(int *, int *) {}
int ws_sprt_fixed_transform(int *, int, int) { return 0; }
void ws_expand_fullscreen_rect(int *, int, int *, int) {}
int ws_auto_ui_transform_rect(int *, int, int *, int) { return 0; }
int ws_auto_ui_transform_quad(int *, const int *) { return 0; }
int ws_tagged_anchor(int *) { return 0; }
void ws_nw_screen_mask_quad(const int *, const int *, uint16_t, int) {}
void ws_reveal_clear_textured_rect(int, int) {}
void ws_repeat_textured_rect_reveal(int, int, int, int, int, int, int, int, int) {}
int ws_bg2d_host_sprite(uint32_t *, uint32_t *) { return 0; }

void ws_nw_sync_target(void) {}
void split_trace_note_draw_area(void) {}

// Automatic UI squash is not configured: no linked list is walked ahead of
// its execution, so there is nothing to validate, and the ordering-table
// rank is left to the GPU's node hook.
void gpu_ws_begin_linked_list(void) {}
void gpu_ws_end_linked_list(void) {}
void gpu_ws_restore_linked_list_rank(int) {}
void gpu_ws_prepass_linked_list(uint32_t) {}
void gpu_ws_validate_linked_list_header(uint32_t, uint32_t) {}
void gpu_ws_validate_linked_list_node(uint32_t, uint32_t) {}

// The interpreter's site queries: no site is configured, the margins are
// 0, so every value is the plain one.
int g_ws_interp_sites_armed = 0;
int psx_ws_x_margin(void) { return 0; }
int psx_ws_activation_margin(void) { return 0; }
int psx_ws_is_cull_bias_site(uint32_t) { return 0; }
int psx_ws_is_cull_bias_lower_site(uint32_t) { return 0; }
int psx_ws_is_cull_slti_site(uint32_t) { return 0; }
int psx_ws_is_cull_slti_lower_site(uint32_t) { return 0; }
int psx_ws_is_cull_range_site(uint32_t) { return 0; }
int psx_ws_is_cull_negsub_site(uint32_t) { return 0; }
int psx_ws_is_cull_vxrange_site(uint32_t) { return 0; }
int psx_ws_is_cull_depth_site(uint32_t) { return 0; }
int psx_ws_is_cull_plane_nx_site(uint32_t) { return 0; }
int psx_ws_is_cull_xclip_load_site(uint32_t) { return 0; }
int psx_ws_is_cull_bltz_site(uint32_t) { return 0; }
int psx_ws_is_cull_bgez_site(uint32_t) { return 0; }
int psx_ws_is_cull_branch_keep_site(uint32_t) { return 0; }
int psx_ws_is_cull_clip_edge_x_load_site(uint32_t) { return 0; }
int psx_ws_clip_edge_width(void) { return 320; }
int psx_ws_cull_keep_site(uint32_t, uint32_t, int, int *) { return 0; }
int psx_ws_is_signed_x_bound_site(uint32_t, uint32_t) { return 0; }
int psx_ws_auto_cull_on(void) { return 0; }
int psx_ws_is_cull_w_imm(int) { return 0; }
int psx_ws_func_has_screen_cull(const uint32_t *, int) { return 0; }
int psx_ws_cull_bltz_at(const uint32_t *, int, int) { return 0; }
int psx_ws_cull_slti(int v, int imm) { return v < imm; }
int psx_ws_cull_slti_lower(int v, int imm) { return v < int(int16_t(imm)); }
int psx_ws_cull_sltiu(int v, int imm) { return uint32_t(int16_t(v)) < uint32_t(imm); }
int psx_ws_cull_vxrange(int v, int imm) { return (uint32_t(v) & 0xFFFFu) < uint32_t(int16_t(imm)); }
int psx_ws_cull_bltz(int v) { return v < 0; }
int psx_ws_cull_bgez(int v) { return v >= 0; }
int psx_ws_xclip_bound(int v) { return v; }
int psx_ws_screen_x_bound(int v) { return v; }
int psx_ws_player_x_bound(int v) { return v; }
int psx_ws_clip_edge_x(int v, int) { return v; }
int psx_ws_depth_bound(int v) { return v; }
int psx_ws_plane_nx(int v) { return v; }
int psx_ws_angle_site(uint32_t, uint32_t, int *) { return 0; }
int psx_ws_aspect_cone_site(const uint32_t *, uint32_t, uint32_t, int, int *) { return 0; }
int psx_ws_is_backdrop_site(uint32_t) { return 0; }
int psx_ws_backdrop_x(int v) { return v; }
int psx_ws_backdrop_preload(void) { return 0; }

}
