// Margin reveals of native-wide frames, for packets the command taggers
// named (gpu_ws_tags.cpp; nothing calls those taggers in this build, so
// these paths stay quiet): a full-height mask strip at a picture edge is
// continued to the surface's edge, a textured rectangle clears both
// margins of its rows first, and a repeating textured rectangle (a tiled
// floor or sky band) is repeated into the margins.
#include <algorithm>
#include <cstdint>

#include "gpu/gpu.h"
#include "gpu/gpu_render.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/gpu_ws_state.h"
#include "gpu/gpu_ws_tags.h"

namespace {

constexpr int kMaxPiecesPerSide = 128;

// Copies of [x, x + w) at x + k p (k from k0 on, step +1 or -1) clipped to
// the margin [a, b), each drawn as a textured rectangle with its texture
// shifted by the clip; at most 128 pieces.
void repeat_into(int a, int b, int x, int w, int p, int k0, int step, int y, int h, int u, int v, int clut_x,
                 int clut_y, int texpage) {
    int pieces = 0;
    for (int64_t k = k0;; k += step) {
        const int64_t cx = int64_t(x) + k * p;
        if (step < 0 ? cx + w <= a : cx >= b) return;
        const int64_t lo = std::max<int64_t>(cx, a), hi = std::min<int64_t>(cx + w, b);
        if (lo >= hi) continue;
        gr_draw_textured_rect(int(lo), y, int(hi - lo), h, u + int(lo - cx), v, uint16_t(clut_x), uint16_t(clut_y),
                              uint16_t(texpage));
        if (++pieces == kMaxPiecesPerSide) return;
    }
}

}  // namespace

extern "C" {

void ws_nw_screen_mask_quad(const int xs[4], const int ys[4], uint16_t color, int semi) {
    if (ws_mode != 2 || !ws_current_command_tag(WS_SCREEN_MASK_TAGS)) return;
    const int o = ws_nw_offset();
    if (o <= 0) return;
    const int h = ws_disp_h();
    if (ys[0] != 0 || ys[1] != 0 || ys[2] != h || ys[3] != h) return;
    const int W = ws_disp_w(), ox = g_gpu.draw_offset_x, oy = g_gpu.draw_offset_y;
    // A strip at the left edge fills the left margin up to it; one at the
    // right edge fills the right margin from it.
    if (xs[0] == xs[2] && xs[0] <= 0 && xs[0] < xs[1] && xs[0] < xs[3] && xs[0] > -o) {
        gr_set_semi_transparency(semi, int(g_gpu.semi_transparency));
        gr_draw_flat_rect(-o + ox, oy, o + xs[0], h, color);
    } else if (xs[1] == xs[3] && xs[0] < xs[1] && xs[1] >= W && xs[1] < W + o) {
        gr_set_semi_transparency(semi, int(g_gpu.semi_transparency));
        gr_draw_flat_rect(xs[1] + ox, oy, W + o - xs[1], h, color);
    }
}

void ws_reveal_clear_textured_rect(int y, int h) {
    if (ws_mode != 2 || !ws_current_command_tag(WS_REVEAL_CLEAR_TAGS)) return;
    int base;
    if (!ws_wide_draw_target(&base)) return;
    const int first = std::max(y, int(g_gpu.draw_area_top));
    const int end = std::min(y + h, int(g_gpu.draw_area_bottom) + 1);
    if (first < end) gr_wide_clear_margins(base, first, end - first, 0, 3);
}

void ws_repeat_textured_rect_reveal(int x, int y, int w, int h, int u, int v, int clut_x, int clut_y,
                                    int texpage) {
    if (ws_mode != 2) return;
    const WsCommandTag *t = ws_current_command_tag(WS_REPEAT_RECT_TAGS);
    if (!t || !ws_native_wide_active() || !ws_wide_draw_target(nullptr)) return;
    const int W = ws_disp_w(), o = ws_nw_offset(), left = int(g_gpu.draw_area_left);
    if (int(g_gpu.draw_area_right) - left + 1 != W) return;
    if (w < 1 || w > 256 || u + w > 256 || x < -8192 || x > 8192 || o <= 0 || o > 2048) return;
    const int p = int(t->repeat_width);
    // The left margin [left - O, left) from the first copy left of it that
    // reaches it; the right margin [left + W, left + W + O) likewise.
    const int a = left - o, b = left + W;
    const int k_left = x - left >= 0 ? -((x - left) / p + 1) : -1;
    const int k_right = b - w - x >= 0 ? (b - w - x) / p + 1 : 1;
    repeat_into(a, left, x, w, p, k_left, -1, y, h, u, v, clut_x, clut_y, texpage);
    repeat_into(b, b + o, x, w, p, k_right, +1, y, h, u, v, clut_x, clut_y, texpage);
}

}  // extern "C"
