// Widescreen configuration, the scene signals and the per-frame scene
// classification: whether this frame is presented at native 4:3 (menus,
// movies, 2D screens) or widened (gameplay).
//
// The classification asks, in order: the mode; the native-scene predicate;
// the gameplay gate (a guest word, a world predicate, a forced or purely 2D
// game, GTE projection activity or recent sprite tags); then whether the
// frame is 3D. A frame counts as 3D through a latch that a run of
// overhanging polygons (geometry reaching past the 4:3 edges) sets and that
// holds for 6 frames after the last overhang or world signal, so short 2D
// interludes inside gameplay (pause overlays, dialogue over the world) stay
// widened. Movies (a 24-bit display, or MDEC colour output within 305 ms)
// are always 4:3. In native-wide mode a retained-scene predicate can hold
// the previous decision.
#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "core/memory.h"
#include "core/psx_runtime.h"
#include "core/psx_neighbours.h"
#include "devices/mdec.h"
#include "gpu/gpu.h"
#include "gpu/gpu_prim.h"
#include "gpu/gpu_render.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_vram_dirty.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/gpu_ws.h"
#include "gpu/gpu_ws_autoui.h"
#include "gpu/gpu_ws_bg2d.h"
#include "gpu/gpu_ws_census.h"
#include "gpu/gpu_ws_sites.h"
#include "gpu/gpu_ws_state.h"

extern "C" {

// ---- configuration ---------------------------------------------------------------

int ws_mode = 0;
int ws_cfg_num = 4, ws_cfg_den = 3;
int ws_xnum = 1, ws_xden = 1;
uint32_t ws_anchor_addr = 0;
int ws_hud_sprt = 0;
int ws_full_2d = 0;
int ws_auto_ui_squash = 0;
int ws_clear_reveal = 0;
int ws_gte_game_mode_cfg = 0;
int ws_precise_nclip_cfg = 0;
uint32_t ws_gameplay_state_addr = 0;
uint32_t ws_gameplay_state_values[16] = {};
int ws_gameplay_state_value_count = 0;
int ws_cull_guard_pixels = 0, ws_activation_guard_pixels = 0;
int ws_margin_override = -1;
int ws_nw_hud_corners = 0, ws_nw_hud_tag_rects = 0;
uint32_t ws_nw_left_hud_packet_lo = 0, ws_nw_left_hud_packet_hi = 0;
int ws_nw_backdrop = 0, ws_nw_flat_backdrop = 0, ws_nw_phase_backdrop = 0, ws_nw_textured_edges = 0;
int g_ws_tex_edge_pct = 0;
int ws_auto_cull_on_cfg = 0, ws_auto_backdrop_on_cfg = 0;
int g_ws_bd_margin = 0;
int g_ws_bd_stretch_on = 1, g_ws_bd_stretch_pct = 0;

// ---- scene signals, as the GPU reset leaves them at frame 0 -----------------------

constexpr uint32_t kLongAgo = 0u - 1000u;
uint32_t ws_gte_frame = 0xFFFFFFFFu, ws_gte_count = 0, ws_gte_prev_verts = 0;
uint32_t ws_last_gte_stamp = kLongAgo, ws_last_world3d_stamp = kLongAgo,
         ws_sust_world3d_stamp = kLongAgo;
uint32_t ws_last_tag_stamp = kLongAgo;
uint32_t ws_ovh_frame = 0xFFFFFFFFu, ws_ovh_count = 0, ws_ovh_prev = 0;
uint32_t ws_last_ovh_stamp = kLongAgo, ws_sust_ovh_stamp = kLongAgo;
uint32_t ws_last_3d_stamp = kLongAgo;
int64_t s_bg_phase_frame = -1;
int s_bg_phase_over = 0;

WsSceneLatch ws_scene_latch = {};
WsSceneHold s_ws_scene_hold = {0, 1, 0, 0};
int64_t s_ws_fmv_frame_cache = -1;
int s_ws_fmv_cached = 0;

}  // extern "C"

namespace {

PsxWsScenePredicate s_ws_world_scene_predicate = nullptr;
PsxWsScenePredicate s_ws_retained_scene_predicate = nullptr;
PsxWsScenePredicate s_ws_native_scene_predicate = nullptr;

int s_force_2d = -1;  // PSX_WS_FORCE_2D, -1 = not read

// PSX_WS_FORCE_2D=1: every gameplay frame is widened without 3D detection.
bool force_2d() {
    if (s_force_2d < 0) {
        const char *v = std::getenv("PSX_WS_FORCE_2D");
        s_force_2d = (v && v[0] == '1') ? 1 : 0;
    }
    return s_force_2d != 0;
}

inline int flag(int on) { return on ? 1 : 0; }
inline int clamp_pixels(int v) { return v < 0 ? 0 : (v > 256 ? 256 : v); }

bool world_scene() { return ws_mode == 2 && s_ws_world_scene_predicate && s_ws_world_scene_predicate(); }

// A movie plays: a 24-bit display, or MDEC colour output within the last
// 305 ms. Computed once per frame.
int fmv_playing() {
    const uint32_t f = ws_frame();
    if (s_ws_fmv_frame_cache == int64_t(f)) return s_ws_fmv_cached;
    s_ws_fmv_cached = (gpu_display_is_depth24() || mdec_recently_active(30)) ? 1 : 0;
    s_ws_fmv_frame_cache = int64_t(f);
    return s_ws_fmv_cached;
}

int held_result(int d) {
    WsSceneHold &h = s_ws_scene_hold;
    if (h.has_result) return int(h.result);
    h.has_result = 1;
    h.result = uint32_t(d);
    return d;
}

// The retained-scene hold with default decision d.
int retained_hold(int d) {
    WsSceneHold &h = s_ws_scene_hold;
    const int f = fmv_playing();
    const int r = s_ws_retained_scene_predicate();
    const uint32_t key = g_gpu.display_area_x | g_gpu.display_area_y << 10;
    if (f) {
        h.key_valid = 0;
        h.has_result = 1;
        h.result = 1;
        return 1;
    }
    if (r == 1) {
        h.key_valid = 1;
        h.key = key;
        return held_result(d);
    }
    if (r == 2 && h.key_valid && h.key == key) return held_result(d);
    h.key_valid = 0;
    h.has_result = 1;
    h.result = uint32_t(d);
    return d;
}

// The 3D latch: true while this gameplay frame counts as 3D.
bool latched_3d() {
    WsSceneLatch &l = ws_scene_latch;
    const uint32_t f = ws_frame();
    if (l.valid && int32_t(f - l.last_frame) < 0) l.latched = 0;  // a load moved time back
    l.valid = 1;
    l.last_frame = f;
    if (f - ws_sust_ovh_stamp < 7) {
        l.latched = 1;
        l.hold_frame = f;
        return true;
    }
    if (f - ws_last_world3d_stamp < 3) {
        if (l.latched) {
            l.hold_frame = f;
            return true;
        }
    } else if (l.latched) {
        if (f - l.hold_frame < 7) return true;
        l.latched = 0;
    }
    return false;
}

// While one GP0 command executes no guest code runs and nothing the
// decision reads changes, so it is taken once per command: -1 outside a
// command, 2 inside before the first ask, else the decision.
int s_command_decision = -1;

// 1 when this frame is presented at native 4:3.
int decide_native_43() {
    const bool native_wide = ws_mode == 2;
    if (native_wide && s_ws_native_scene_predicate && s_ws_native_scene_predicate()) return 1;
    const bool retained = native_wide && s_ws_retained_scene_predicate;
    if (!ws_game_mode()) {
        ws_scene_latch.latched = 0;
        return retained ? retained_hold(1) : 1;
    }
    const bool widen = world_scene() || ws_gte_game_mode_cfg || ws_full_2d || force_2d() ||
                       latched_3d();
    if (!widen) return retained ? retained_hold(1) : 1;
    return retained ? retained_hold(0) : fmv_playing();
}

int present_native_43() {
    if (ws_mode == 0) return 0;
    if (s_command_decision < 0) return decide_native_43();
    if (s_command_decision == 2) s_command_decision = decide_native_43();
    return s_command_decision;
}

}  // namespace

extern "C" {

uint32_t ws_frame(void) { return uint32_t(s_frame_count); }

int ws_aspect_wider(void) { return int64_t(ws_cfg_den) * 4 < int64_t(ws_cfg_num) * 3; }

// ---- configuration ---------------------------------------------------------------

void gpu_ws_configure(int num, int den, uint32_t anchor, int hud_sprt, int mode) {
    ws_mode = mode;
    ws_cfg_num = num > 0 ? num : 4;
    ws_cfg_den = den > 0 ? den : 3;
    if (mode == 1) {
        const int64_t a = 4 * int64_t(ws_cfg_den), b = 3 * int64_t(ws_cfg_num);
        const int64_t g = std::gcd(a, b);
        ws_xnum = int(a / g);
        ws_xden = int(b / g);
    } else {
        ws_xnum = ws_xden = 1;
    }
    ws_anchor_addr = anchor;
    ws_hud_sprt = hud_sprt;
    ws_nw_sync_target();
}

void gpu_ws_set_auto_ui_squash(int on) {
    ws_auto_ui_squash = flag(on);
    ws_auto_ui_reset();
}

void gpu_ws_set_full_2d(int on) { ws_full_2d = flag(on); }
void gpu_ws_set_gte_game_mode(int on) { ws_gte_game_mode_cfg = flag(on); }

void gpu_ws_set_precise_nclip(int on) {
    ws_precise_nclip_cfg = flag(on);
    gpu_pgxp_rederive_enable();
}

void gpu_ws_set_gameplay_state_gate(uint32_t addr, const uint32_t *values, int count) {
    ws_gameplay_state_addr = addr;
    if (!values || count < 0) count = 0;
    if (count > 16) count = 16;
    for (int i = 0; i < count; ++i) ws_gameplay_state_values[i] = values[i];
    ws_gameplay_state_value_count = count;
}

void gpu_ws_set_nw_hud_corners(int on) { ws_nw_hud_corners = flag(on); }

void gpu_ws_set_nw_left_hud_packet_range(uint32_t lo, uint32_t hi) {
    ws_nw_left_hud_packet_lo = lo & 0x1FFFFFFFu;
    ws_nw_left_hud_packet_hi = hi & 0x1FFFFFFFu;
}

void gpu_ws_set_nw_backdrop(int on) { ws_nw_backdrop = flag(on); }
void gpu_ws_set_nw_flat_backdrop(int on) { ws_nw_flat_backdrop = flag(on); }
void gpu_ws_set_nw_phase_backdrop(int on) { ws_nw_phase_backdrop = flag(on); }

void gpu_ws_set_nw_textured_edges(int on, int pct) {
    ws_nw_textured_edges = flag(on);
    g_ws_tex_edge_pct = pct;
}

void gpu_ws_set_clear_reveal(int on) { ws_clear_reveal = flag(on); }
void gpu_ws_set_cull_guard_pixels(int pixels) { ws_cull_guard_pixels = clamp_pixels(pixels); }
void gpu_ws_set_activation_guard_pixels(int pixels) {
    ws_activation_guard_pixels = clamp_pixels(pixels);
}

void gpu_ws_set_auto_hooks(int cull, int backdrop) {
    ws_auto_cull_on_cfg = flag(cull);
    ws_auto_backdrop_on_cfg = flag(backdrop);
    ws_interp_sites_rearm();
}

// ---- mod interface and debug server ----------------------------------------------

void psx_mod_set_world_scene_predicate(PsxWsScenePredicate p) { s_ws_world_scene_predicate = p; }

void psx_mod_set_retained_scene_predicate(PsxWsScenePredicate p) {
    s_ws_retained_scene_predicate = p;
    s_ws_scene_hold = WsSceneHold{0, 1, 0, 0};
}

void gpu_ws_set_native_scene_predicate(PsxWsScenePredicate p) { s_ws_native_scene_predicate = p; }

void gpu_ws_set_adaptive_backdrop_preload(int on) {
    g_ws_bd_margin = on ? -2 : 0;
    ws_interp_sites_rearm();
}
void gpu_ws_set_margin_override(int pixels) { ws_margin_override = pixels; }
void gpu_ws_set_nw_hud_tag_rects(int on) { ws_nw_hud_tag_rects = flag(on); }

// ---- scene signals ------------------------------------------------------------------

void psx_ws_note_gte_project(unsigned n) {
    const uint32_t f = ws_frame();
    uint32_t count;
    if (ws_gte_frame == f) {
        count = ws_gte_count + n;
    } else {
        ws_gte_prev_verts = ws_gte_frame + 1 == f ? ws_gte_count : 0;
        ws_gte_frame = f;
        count = n;
    }
    ws_gte_count = count;
    if (ws_gte_game_mode_cfg && count >= 3) ws_last_gte_stamp = f;
    // A world frame projects at least 48 vertices.
    if (count >= 48 && ws_last_world3d_stamp != f) {
        if (ws_last_world3d_stamp == f - 1) ws_sust_world3d_stamp = f;
        ws_last_world3d_stamp = f;
    }
}

void ws_bg_phase_note(unsigned op) {
    const uint32_t f = ws_frame();
    if (s_bg_phase_frame != int64_t(f)) {
        s_bg_phase_frame = int64_t(f);
        s_bg_phase_over = 0;
    }
    if (op >= 0x30 && op <= 0x3F) {  // shaded polygons: the 3D world is being drawn
        s_bg_phase_over = 1;
        ws_last_3d_stamp = f;
    }
}

void ws_note_draw_command(unsigned op) {
    if (op < 0x20 || op >= 0x80) return;
    const bool polygon = op < 0x40;
    if (!polygon && !ws_census_on) return;
    const int tagged = psx_ws_prim_is_tagged();
    // The first vertex, and the x extent over a polygon's vertices.
    int x0, y0;
    parse_vertex(g_gpu.gp0_cmd_buf[1], &x0, &y0);
    int min_x = x0, max_x = x0;
    if (polygon) {
        const int textured = (op >> 2) & 1, quad = (op >> 3) & 1, shaded = (op >> 4) & 1;
        const int stride = 1 + textured + shaded, n = 3 + quad;
        for (int k = 1; k < n; ++k) {
            int x, y;
            parse_vertex(g_gpu.gp0_cmd_buf[1 + k * stride], &x, &y);
            min_x = std::min(min_x, x);
            max_x = std::max(max_x, x);
        }
    }
    if (ws_census_on) ws_census_append(op, x0, y0, min_x, max_x, tagged);
    // Overhang counting: untagged polygons reaching more than 24 pixels
    // beyond either edge of the 4:3 picture.
    if (!polygon || tagged) return;
    if (!(min_x < -24 || max_x > ws_disp_w() + 24)) return;
    const uint32_t f = ws_frame();
    if (ws_ovh_frame == f) {
        ++ws_ovh_count;
        if (ws_ovh_count > 3 && ws_last_ovh_stamp != f) {
            if (ws_last_ovh_stamp == f - 1) ws_sust_ovh_stamp = f;
            ws_last_ovh_stamp = f;
        }
    } else {
        ws_ovh_prev = ws_ovh_frame == f - 1 ? ws_ovh_count : 0;
        ws_ovh_frame = f;
        ws_ovh_count = 1;
    }
}

int ws_vertex_wide_x(void) {
    // A packet of the 2D background host, or a backdrop packet of a widened
    // frame, carries its x in 16 bits so that it can reach into the margins.
    uint32_t tag, bank;
    if (ws_bg2d_host_sprite(&tag, &bank)) return 1;
    const uint32_t src = g_gpu.gp0_cmd_source_addr;
    if (src == GP0_NO_SOURCE || !ws_native_wide_active()) return 0;
    const uint32_t packet = (src - 4u) & g_psx_ram_mask & 0x7FFFFCu;
    return packet && ws_role_backdrop_recent(packet) ? 1 : 0;
}

void ws_scene_reset(void) {
    const uint32_t old = ws_frame() - 1000u;
    ws_last_gte_stamp = ws_last_world3d_stamp = ws_sust_world3d_stamp = old;
    ws_last_tag_stamp = ws_last_ovh_stamp = ws_sust_ovh_stamp = ws_last_3d_stamp = old;
    ws_gte_frame = ws_ovh_frame = 0xFFFFFFFFu;
    ws_gte_count = ws_gte_prev_verts = ws_ovh_count = ws_ovh_prev = 0;
    ws_scene_latch = WsSceneLatch{};
    s_ws_fmv_frame_cache = -1;
    s_ws_fmv_cached = 0;
    s_ws_scene_hold = WsSceneHold{0, 1, 0, 0};
}

// ---- decisions ------------------------------------------------------------------------

int ws_game_mode(void) {
    if (world_scene()) return 1;
    if (ws_gameplay_state_addr && ws_gameplay_state_value_count > 0) {
        const uint32_t word = psx_read_word(ws_gameplay_state_addr);
        for (int i = 0; i < ws_gameplay_state_value_count; ++i)
            if (word == ws_gameplay_state_values[i]) return 1;
        return 0;
    }
    if (force_2d() || ws_full_2d) return 1;
    const uint32_t f = ws_frame();
    if (ws_gte_game_mode_cfg && f - ws_last_gte_stamp <= 45) return 1;
    return f - ws_last_tag_stamp <= 2 ? 1 : 0;
}

void ws_command_begin(void) { s_command_decision = 2; }
void ws_command_end(void) { s_command_decision = -1; }

int gpu_ws_present_native_43(void) { return present_native_43(); }

int ws_native_wide_active(void) { return ws_mode == 2 && !present_native_43() ? 1 : 0; }

int gpu_ws_precise_nclip_enabled(void) {
    if (!ws_precise_nclip_cfg || ws_xnum == ws_xden) return 0;
    return present_native_43() ? 0 : 1;
}

int ws_squash_active(void) { return ws_xnum != ws_xden && !present_native_43() ? 1 : 0; }

void gpu_ws_get_debug(GpuWsDebugInfo *out) {
    if (!out) return;
    *out = GpuWsDebugInfo{};
    out->configured = ws_xnum != ws_xden;
    out->present_native_43 = present_native_43();
    out->active = out->configured && !out->present_native_43;
    out->game_mode = ws_game_mode();
    out->x_margin = psx_ws_x_margin();
    out->activation_margin = out->x_margin > 0 ? out->x_margin + ws_activation_guard_pixels : 0;
    out->squash[0] = ws_xnum;
    out->squash[1] = ws_xden;
    out->mode = ws_mode;
    out->nw_extra = ws_nw_extra();
    out->view_anchor = ws_view_anchors_active();
    WsView v;
    ws_view_current(&v);
    out->view_left = v.left;
    out->view_right = v.right;
    out->view_shift = v.shift;
    out->view_padding[0] = v.padding0;
    out->view_padding[1] = v.padding1;
    out->bg2d_generations = g_bg2d_host_generation;
    out->cur_frame = ws_frame();
    out->last_tag_frame = ws_last_tag_stamp;
    out->last_3d_frame = ws_last_3d_stamp;
    out->gte_verts = ws_gte_prev_verts;
    out->last_world3d_frame = ws_sust_world3d_stamp;
    out->ovh_prims = ws_ovh_prev;
    out->last_ovh_frame = ws_sust_ovh_stamp;
    out->auto_ui.configured = ws_auto_ui_squash;
    out->auto_ui.dense = ws_auto_ui_dense;
    out->auto_ui.ot_rank = ws_ui_prepass_rank == 0xFFFF ? -1 : int32_t(ws_ui_prepass_rank);
    out->auto_ui.candidates = ws_auto_ui_candidate_count;
    out->auto_ui.transforms = ws_auto_ui_transform_count;
    ws_cone_debug(out);
}

}  // extern "C"
