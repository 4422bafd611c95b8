// The game's 2D elements in a widened frame. In squash mode the present
// stretches the whole frame, so sprites and rectangles are squeezed back
// towards an anchor beforehand: the x the game's sprite code tagged the
// packet with, the automatic UI squash's group anchor, or (hud_sprt_squash)
// the screen edge or centre of the third they lie in. In native-wide mode
// the frame gains O columns a side, so HUD primitives move out by O: those
// a mod plugin tagged as HUD, those with a HUD anchor tag, and, with the
// left-HUD packet range or nw_hud_corners, those in the outer thirds.
//
// Every transform leaves its primitive alone unless its mode is on and the
// frame is widened.
#include <algorithm>
#include <cstdint>

#include "core/psx_ram_geometry.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/gpu_ws.h"
#include "gpu/gpu_ws_state.h"
#include "gpu/gpu_ws_tags.h"

namespace {

// The height of the rectangle command now executing: a free-size textured
// rectangle carries it; sprites and dots are square.
int current_rect_height(int w) {
    const uint32_t *c = g_gpu.gp0_cmd_buf;
    return ((c[0] >> 24) & 0xFCu) == 0x64u ? int((c[3] >> 16) & 0x1FFu) : w;
}

// The native-wide delta of the vertex forms, added to every vertex.
int shift_vertices(int *xs, int n) {
    if (ws_mode != 2) return 0;
    int d = 0;
    if (!ws_nw_explicit_hud_delta(&d)) {
        // The game places tagged sprites itself.
        if (ws_anchor_addr) return 0;
        const auto [lo, hi] = std::minmax_element(xs, xs + n);
        d = ws_nw_hud_shift(*lo, *hi - *lo);
    }
    if (d)
        for (int i = 0; i < n; ++i) xs[i] += d;
    return d;
}

}  // namespace

extern "C" {

int ws_nw_in_left_hud_range(uint32_t src) {
    if (src == GP0_NO_SOURCE || ws_nw_left_hud_packet_lo >= ws_nw_left_hud_packet_hi) return 0;
    const uint32_t p = src & 0x1FFFFFFFu;
    return p >= ws_nw_left_hud_packet_lo && p < ws_nw_left_hud_packet_hi;
}

int ws_squeeze_x(int c, int x) {
    const int64_t d = int64_t(x) - c, half = ws_xden / 2;
    return c + int((d * ws_xnum + (d < 0 ? -half : half)) / ws_xden);
}

int ws_squeeze_w(int w) { return int(std::max<int64_t>(1, (int64_t(w) * ws_xnum + ws_xden / 2) / ws_xden)); }

int ws_sprt_fixed_transform(int *x, int y, int w) {
    if (ws_xnum == ws_xden || gpu_ws_present_native_43()) return 0;
    int c;
    int32_t tag;
    if (ws_current_sprite_tag(&tag)) {
        c = tag;
    } else {
        int ax = *x, aw = w;
        if (ws_auto_ui_transform_rect(&ax, y, &aw, current_rect_height(w))) {
            *x = ax;
            return aw;
        }
        if (!ws_hud_sprt) return 0;
        // Anchored at the left edge, the centre or the right edge, by the
        // third the sprite's centre lies in (s is six times the centre).
        const int W = ws_disp_w();
        c = gpu_ws_netplay_local_viewport_base_x();
        const int64_t s = 6 * int64_t(*x - c) + 3 * int64_t(w);
        if (s > 4 * int64_t(W))
            c += W;
        else if (s >= 2 * int64_t(W))
            c += W / 2;
    }
    *x = ws_squeeze_x(c, *x);
    return ws_squeeze_w(w);
}

int ws_nw_explicit_hud_delta(int *delta) {
    if (delta) *delta = 0;
    if (ws_mode != 2) return 0;
    const uint32_t src = g_gpu.gp0_cmd_source_addr;
    if (src == GP0_NO_SOURCE || (src & 3u) || (src & 0x1FFFFFFFu) >= g_psx_ram_size) return 0;
    const WsCommandTag *t = ws_current_command_tag(WS_HUD_ANCHOR_TAGS);
    if (!t || gpu_ws_present_native_43()) return 0;
    const int o = ws_nw_offset();
    if (delta && o > 0) *delta = t->side == WS_SIDE_LEFT ? -o : t->side == WS_SIDE_RIGHT ? o : 0;
    return 1;
}

int ws_nw_hud_shift(int x, int w) {
    if (ws_mode != 2) return 0;
    const int o = ws_nw_offset();
    if (o <= 0) return 0;
    switch (ws_current_role_hud_side()) {
    case WS_SIDE_RIGHT: return o;
    case WS_SIDE_LEFT: return -o;
    default: break;
    }
    int d;
    if (ws_nw_explicit_hud_delta(&d)) return d;
    if (!ws_nw_hud_corners && !ws_nw_in_left_hud_range(g_gpu.gp0_cmd_source_addr)) return 0;
    if (ws_anchor_addr && !ws_nw_hud_tag_rects && ws_current_sprite_tag(nullptr)) return 0;
    // The left and right thirds move out; s is six times the centre.
    const int64_t W = ws_disp_w();
    const int64_t s = 6 * int64_t(x) + 3 * int64_t(w) - 6 * int64_t(gpu_ws_netplay_local_viewport_base_x());
    return s < 2 * W ? -o : s > 4 * W ? o : 0;
}

int ws_nw_hud_shift_vertices2(int xs[2]) { return shift_vertices(xs, 2); }
int ws_nw_hud_shift_vertices3(int xs[3]) { return shift_vertices(xs, 3); }
int ws_nw_hud_shift_vertices4(int xs[4]) { return shift_vertices(xs, 4); }

}  // extern "C"
