// Widescreen display geometry: the displayed width W, the split-screen
// viewport of netplay, the margins (E native-wide extra per side, M cull
// margin, A activation margin, O native-wide offset of this frame), the
// view records, the draw targets that get a wide surface, the split-screen
// detection at draw-area changes, and the renderer's wide render target.
//
// Everything is computed anew from the display registers on each query;
// only the split-screen ages (gpu_vblank.cpp) carry over between frames.
#include <algorithm>

#include "gpu/gpu.h"
#include "gpu/gpu_render.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/gpu_ws.h"
#include "gpu/gpu_ws_sites.h"
#include "gpu/gpu_ws_state.h"

extern "C" {
int ws_local_viewport_cfg = 0, ws_local_viewport_slot = 0;
}

namespace {

// The widened local half of a vertical split screen.
struct Layout {
    int base_x, half, total, extra;
};

bool split_seen_recently() { return split_recent_left_age <= 8 && split_recent_right_age <= 8; }

bool local_layout(Layout *out) {
    if (!ws_local_viewport_cfg || ws_mode != 2 || !ws_aspect_wider() || !split_seen_recently())
        return false;
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    const int w = int(info.width), h = int(info.height);
    if (info.disabled || info.depth24 || w <= 1 || (w & 1) || h == 0) return false;
    // The local view's width at the chosen aspect, from the full height.
    const int wide = int((int64_t(ws_cfg_num) * h + ws_cfg_den / 2) / ws_cfg_den);
    const int half = w / 2;
    const int extra_total = std::max(wide, half) - half;
    const int extra = extra_total / 2;
    const int total = half + 2 * extra;
    if (!(half < total && extra_total > 1)) return false;
    *out = Layout{int(info.display_x) + (ws_local_viewport_slot == 1 ? half : 0), half, total, extra};
    return true;
}

int display_width_or_320() {
    const int w = int(gpu_display_width_now());
    return w ? w : 320;
}

// The draw area (inclusive edges) meets [x0, x0 + w) x [y0, y0 + h).
bool draw_area_meets(int x0, int y0, int w, int h) {
    const GpuState &g = g_gpu;
    return int(g.draw_area_left) <= x0 + w - 1 && int(g.draw_area_right) >= x0 &&
           int(g.draw_area_top) <= y0 + h - 1 && int(g.draw_area_bottom) >= y0;
}

// Native-wide and this frame widened (the decision of gpu_ws_scene.cpp).
bool widened_nw() { return ws_mode == 2 && !gpu_ws_present_native_43(); }

}  // namespace

extern "C" {

int ws_local_viewport_layout(int *base_x, int *half, int *total, int *extra) {
    Layout l;
    if (!local_layout(&l)) return 0;
    if (base_x) *base_x = l.base_x;
    if (half) *half = l.half;
    if (total) *total = l.total;
    if (extra) *extra = l.extra;
    return 1;
}

int ws_disp_w(void) {
    Layout l;
    if (ws_local_viewport_cfg && local_layout(&l)) return l.half;
    return display_width_or_320();
}

int gpu_ws_display_width(void) { return ws_disp_w(); }

int gpu_ws_netplay_local_viewport_base_x(void) {
    Layout l;
    return local_layout(&l) ? l.base_x : 0;
}

int gpu_ws_netplay_local_viewport_width(void) {
    Layout l;
    return local_layout(&l) ? l.total : 0;
}

// ---- margins -------------------------------------------------------------------------

int ws_nw_extra_per_side(void) {
    if (ws_mode != 2 || !ws_aspect_wider()) return 0;
    Layout l;
    if (local_layout(&l)) return l.extra;
    // W (3 num - 4 den) / (8 den), rounded to nearest; the last answer is
    // kept, as the drawing path asks this several times a command.
    static int s_w = -1, s_num = 0, s_den = 0, s_extra = 0;
    const int w = display_width_or_320();
    if (w != s_w || ws_cfg_num != s_num || ws_cfg_den != s_den) {
        const int64_t num = ws_cfg_num, den = ws_cfg_den;
        s_extra = int((4 * den + (3 * num - 4 * den) * w) / (8 * den));
        s_w = w;
        s_num = ws_cfg_num;
        s_den = ws_cfg_den;
    }
    return s_extra;
}

int psx_ws_x_margin(void) {
    if (ws_margin_override >= 0) return ws_margin_override;
    if (ws_mode == 2 && ws_aspect_wider()) {
        // On every frame, also those presented at 4:3: the world is culled
        // for the wide picture whichever way it is shown.
        int m = ws_nw_extra_per_side();
        if (ws_view_anchors_configured()) m *= 2;
        return m + ws_cull_guard_pixels;
    }
    if (ws_xnum == ws_xden || gpu_ws_present_native_43()) return 0;
    // The 320-pixel picture squeezed to xnum/xden leaves this much a side.
    return ((ws_xden - ws_xnum) * 160 + ws_xnum / 2) / ws_xnum + ws_cull_guard_pixels;
}

int psx_ws_activation_margin(void) {
    const int m = psx_ws_x_margin();
    return m > 0 ? m + ws_activation_guard_pixels : 0;
}

int ws_nw_offset(void) {
    if (ws_mode != 2 || !ws_aspect_wider() || gpu_ws_present_native_43()) return 0;
    return ws_nw_extra_per_side();
}

int ws_nw_extra(void) { return 2 * ws_nw_offset(); }

int ws_nw_present_width(void) {
    Layout l;
    if (local_layout(&l)) return l.total;
    return display_width_or_320() + 2 * ws_nw_offset();
}

// ---- views and draw targets ------------------------------------------------------------

void ws_view_current(WsView *out) {
    if (!out) return;
    if (ws_view_anchor_view(out)) return;
    *out = WsView{};
    if (ws_mode == 2 && ws_aspect_wider() && !gpu_ws_present_native_43()) {
        const int e = ws_nw_extra_per_side();
        out->left = out->right = e;
    }
}

void ws_view_packet(WsView *out) {
    if (!out) return;
    if (ws_view_layer_view(out)) return;
    ws_view_current(out);
}

int ws_display_viewport_draw_target(int *x) {
    if (!widened_nw()) return 0;
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    if (info.disabled || info.depth24 || info.width == 0 || info.height == 0) return 0;
    if (!draw_area_meets(int(info.display_x), int(info.display_y), int(info.width), int(info.height)))
        return 0;
    if (x) *x = int(info.display_x);
    return 1;
}

int ws_local_viewport_draw_target(int *x) {
    Layout l;
    if (!local_layout(&l)) return 0;
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    if (!draw_area_meets(l.base_x, int(info.display_y), l.half, int(info.height))) return 0;
    if (x) *x = l.base_x;
    return 1;
}

void ws_nw_sync_target(void) {
    if (!widened_nw()) {
        gr_wide_set_view(0, 0, 0, 0);
        gr_wide_disable_target();
        return;
    }
    const int o = ws_nw_offset();
    Layout l;
    const int width = local_layout(&l) ? l.total : display_width_or_320() + 2 * o;
    gr_wide_configure(width, o);
    int x = 0;
    if (ws_local_viewport_draw_target(&x) ||
        (!ws_local_viewport_cfg && ws_display_viewport_draw_target(&x))) {
        gr_wide_set_target(x);
    } else if (gpu_fb_base_known(g_gpu.draw_area_left)) {
        gr_wide_set_target(int(g_gpu.draw_area_left));
    } else {
        gr_wide_disable_target();
    }
}

int ws_wide_draw_target(int *x) {
    if (ws_local_viewport_draw_target(x) || ws_display_viewport_draw_target(x)) return 1;
    if (!gpu_fb_base_known(g_gpu.draw_area_left)) return 0;
    if (x) *x = int(g_gpu.draw_area_left);
    return 1;
}

void ws_widen_host_x_bounds(int *left, int *right) {
    const int o = ws_nw_offset();
    if (o <= 0) return;
    const int dl = int(g_gpu.draw_area_left);
    if (!ws_wide_draw_target(nullptr)) return;
    WsView v;
    ws_view_current(&v);
    const int w = ws_disp_w();
    *left = std::min(*left, dl - o - std::max(v.shift, 0));
    *right = std::max(*right, dl + w + o - std::min(v.shift, 0) - 1);
}

void gpu_ws_set_netplay_local_viewport(int on, int slot) {
    ws_local_viewport_cfg = on ? 1 : 0;
    ws_local_viewport_slot = slot == 1 ? 1 : 0;
    ws_nw_sync_target();
}

// ---- split-screen detection ------------------------------------------------------------

void split_trace_note_draw_area(void) {
    const GpuState &g = g_gpu;
    static constexpr int kNominal[4] = {256, 320, 512, 640};
    static constexpr int kDivisor[4] = {10, 8, 5, 4};
    const int x1 = int(g.h_display_x1), x2 = int(g.h_display_x2);
    // Visible width a; b is the same before the 640 cap (368 with hres2).
    int b;
    if (g.hres2) {
        b = 368;
        if (x1 < x2) {
            b = ((x2 - x1) / 7 + 2) & ~3;
            if (b == 0) b = 4;
        }
    } else {
        b = kNominal[g.hres1 & 3];
        if (x1 < x2) {
            b = ((x2 - x1) / kDivisor[g.hres1 & 3] + 2) & ~3;
            if (b == 0) b = 4;
        }
    }
    const int a = std::min(b, 640);
    // Visible height.
    int height = 240;
    if (g.v_display_y1 < g.v_display_y2) {
        const bool pal = g.video_mode == 1;
        const int lo = pal ? 20 : 16, hi = pal ? 308 : 256;
        const int y1 = std::clamp(int(g.v_display_y1), lo, hi), y2 = std::clamp(int(g.v_display_y2), lo, hi);
        height = std::max(y2 - y1, 0);
    }
    if (g.vres) height *= 2;
    height = std::min(height, 512);

    const int dx = int(g.display_area_x), dy = int(g.display_area_y);
    const int left = int(g.draw_area_left), right = int(g.draw_area_right);
    if ((g.display_depth & 1) || b < 256 || height < 128 || g.display_disabled || (a & 1) ||
        dx + a > 1024 || dy + height > 512 || left >= right ||
        int(g.draw_area_top) >= int(g.draw_area_bottom))
        return;

    GpuSplitTrace &t = split_trace_this;
    if (t.width && (t.width != a || t.height != height)) t.left_seen = t.right_seen = 0;
    t.width = uint16_t(a);
    t.height = uint16_t(height);

    const int tol = b < 288 ? 8 : a / 32;
    const int mid = dx + a / 2;
    if (left <= dx + tol && right >= mid - 1 - tol && right <= mid - 1 + tol) t.left_seen = 1;
    if (left >= mid - tol && left <= mid + tol && right >= dx + a - 1 - tol) t.right_seen = 1;
}

int gpu_last_frame_vertical_split_screen(void) { return split_seen_recently() ? 1 : 0; }

void gpu_vertical_split_debug(uint32_t *active, uint32_t *left_age, uint32_t *right_age) {
    if (active) *active = uint32_t(gpu_last_frame_vertical_split_screen());
    if (left_age) *left_age = split_recent_left_age;
    if (right_age) *right_age = split_recent_right_age;
}

}  // extern "C"
