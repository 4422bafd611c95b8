/* The widescreen machinery's own state, shared by its source files: the
 * configuration the setters write, the per-frame scene signals, the scene
 * latch and the retained-scene hold (gpu_ws_scene.cpp), the geometry
 * settings (gpu_ws_geometry.cpp), the backdrop sites, and what its later
 * parts answer (view anchors and background layers). The packet tag tables have their own header, gpu_ws_tags.h.
 * Booleans are 0/1 ints. All C linkage. */
#ifndef GPU_GPU_WS_STATE_H
#define GPU_GPU_WS_STATE_H

#include <stdint.h>

#include "gpu/gpu_ws.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- configuration --------------------------------------------------------------- */

extern int ws_mode;                /* 0 off, 1 squash, 2 native-wide */
extern int ws_cfg_num, ws_cfg_den; /* display aspect */
extern uint32_t ws_anchor_addr;    /* sprite anchor word, 0 = sprite tags off */
extern int ws_hud_sprt;
extern int ws_full_2d;
extern int ws_auto_ui_squash;
extern int ws_gte_game_mode_cfg;
extern uint32_t ws_gameplay_state_addr;
extern uint32_t ws_gameplay_state_values[16];
extern int ws_gameplay_state_value_count;
extern int ws_cull_guard_pixels, ws_activation_guard_pixels;
extern int ws_margin_override; /* >= 0 replaces every margin */
extern int ws_nw_hud_corners, ws_nw_hud_tag_rects;
extern uint32_t ws_nw_left_hud_packet_lo, ws_nw_left_hud_packet_hi;
extern int ws_nw_backdrop, ws_nw_flat_backdrop, ws_nw_phase_backdrop, ws_nw_textured_edges;
extern int g_ws_tex_edge_pct;
extern int ws_auto_cull_on_cfg, ws_auto_backdrop_on_cfg;
/* Backdrop preload: -2 adaptive, other negative the whole range, positive
 * fixed pixels, 0 off. */
extern int g_ws_bd_margin;
/* The netplay split viewport setting. */
extern int ws_local_viewport_cfg, ws_local_viewport_slot;

/* Cull sites beside the explicit lists (gpu_ws_cull.cpp): keep sites with
 * their expected word and forced result, signed x-bound sites, the screen
 * width and height immediates of the automatic hooks, and the width the
 * clip-edge loads compare with. Addresses are physical. */
typedef struct WsCullKeepSite {
    uint32_t address, expected, result;
} WsCullKeepSite;
extern WsCullKeepSite ws_cull_keep_sites[256];
extern int ws_cull_keep_n;
extern uint32_t ws_signed_bound_addr[64], ws_signed_bound_expected[64];
extern int ws_signed_bound_count;
extern int ws_cull_w_imms[8], ws_cull_w_n, ws_cull_h_imms[8], ws_cull_h_n;
extern int ws_clip_edge_width;
/* Angle and aspect-cone sites (gpu_ws_cone.cpp), physical addresses with
 * the instruction word expected there. */
#define WS_CONE_SITES_MAX 256
typedef struct WsAngleSite {
    uint32_t address, expected;
} WsAngleSite;
extern WsAngleSite ws_angle_sites[WS_CONE_SITES_MAX];
extern int ws_angle_n;
typedef struct WsAspectConeSite {
    uint32_t address, expected, cosine_threshold;
    uint8_t object_reg, x_reg, z_reg, y_reg, queue_guard;
    /* calls, identity_43, vanilla_keep, visible_keep, guard_keep,
     * hysteresis_keep, outside_reject, queue_reject */
    uint64_t counters[8];
} WsAspectConeSite;
extern WsAspectConeSite ws_aspect_cone_sites[WS_CONE_SITES_MAX];
extern int ws_aspect_cone_n;
/* The aspect-cone and angle members of the debug record. */
void ws_cone_debug(GpuWsDebugInfo *out);
/* Backdrop x sites (gpu_ws_backdrop.cpp), physical addresses. */
#define WS_BACKDROP_SITES_MAX 16
extern uint32_t ws_backdrop_sites[WS_BACKDROP_SITES_MAX];
extern int ws_backdrop_site_n;
/* Recomputes g_ws_interp_sites_armed after a site list, an automatic hook
 * or the backdrop preload changed. */
void ws_interp_sites_rearm(void);

/* ---- scene signals ------------------------------------------------------------ */

extern uint32_t ws_gte_frame, ws_gte_count, ws_gte_prev_verts;
extern uint32_t ws_last_gte_stamp, ws_last_world3d_stamp, ws_sust_world3d_stamp;
extern uint32_t ws_last_tag_stamp;
extern uint32_t ws_ovh_frame, ws_ovh_count, ws_ovh_prev, ws_last_ovh_stamp, ws_sust_ovh_stamp;
extern uint32_t ws_last_3d_stamp;
/* The frame's background phase: over once a shaded polygon was drawn. */
extern int64_t s_bg_phase_frame;
extern int s_bg_phase_over;

typedef struct WsSceneLatch {
    uint32_t last_frame, hold_frame, valid, latched;
} WsSceneLatch;
typedef struct WsSceneHold {
    uint32_t has_result, result, key_valid, key; /* key: display x | y << 10 */
} WsSceneHold;
extern WsSceneLatch ws_scene_latch;
extern WsSceneHold s_ws_scene_hold;
extern int64_t s_ws_fmv_frame_cache; /* -1: none */
extern int s_ws_fmv_cached;

/* The current frame stamp. */
uint32_t ws_frame(void);
/* An aspect wider than 4:3. */
int ws_aspect_wider(void);
/* E: the native-wide extra columns per side (0 unless native-wide at a
 * wide aspect), whether or not this frame is widened. */
int ws_nw_extra_per_side(void);
/* The squash of a 2D element around the anchor c: x' = c + (x - c) xnum /
 * xden rounded half away from zero, and w' = max(1, (w xnum + xden / 2) /
 * xden) (gpu_ws_hud.cpp). */
int ws_squeeze_x(int c, int x);
int ws_squeeze_w(int w);
/* Whether a command's source address (GP0_NO_SOURCE for none) lies in the
 * configured left-HUD packet range (gpu_ws_hud.cpp). */
int ws_nw_in_left_hud_range(uint32_t src);
/* A recent primitive role of the packet (a packet address) marked as a
 * backdrop (gpu_ws_tags.cpp). */
int ws_role_backdrop_recent(uint32_t packet);

/* ---- what the later parts answer ------------------------------------------------ */

/* View anchors and layer views (gpu_ws_bg2d.cpp). View anchors configured
 * (all four addresses). */
int ws_view_anchors_configured(void);
/* The view sampled from the anchors this frame or the previous one. */
int ws_view_anchor_view(WsView *out);
/* The view of the background layer the current packet belongs to. */
int ws_view_layer_view(WsView *out);

#ifdef __cplusplus
}
#endif

#endif
