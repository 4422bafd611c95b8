// Stand-in for the widescreen machinery until it exists: no widescreen
// setting is configured, so the mode is off, every frame is the plain 4:3
// picture, every transform leaves its arguments as they are and every note
// records nothing.
#include <cstdint>

#include "gpu/gpu.h"
#include "gpu/gpu_widescreen.h"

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

}
