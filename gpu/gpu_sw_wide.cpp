// The software renderer's wide surfaces: in native-wide widescreen the 4:3
// frame buffer is drawn a second time into a wider image off VRAM, so that
// geometry beyond the 4:3 edges survives and the present can show it.
//
// Up to four surfaces, one per frame-buffer x base (double-buffered games
// alternate between two), each (g_wide_w x scale) by (512 x scale); the
// 4:3 frame buffer's left edge lies g_wide_off columns in. The draw
// operations (gpu_sw_renderer.cpp) map VRAM x onto the current surface as
// s (x + view_shift + g_wide_off - g_wide_cur_base), and stretch backdrop
// primitives about the picture's centre to the surface's width.
#include <algorithm>
#include <cstdlib>

#include "gpu/gpu_render.h"
#include "gpu/gpu_sw_renderer.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/gpu_ws_state.h"

int32_t g_wide_w = 0, g_wide_off = 0;
uint16_t *g_wide_surf[4] = {};
int32_t g_wide_base[4] = {-1, -1, -1, -1};
uint16_t *g_wide_cur = nullptr;
int32_t g_wide_cur_base = 0;
int view_enabled = 0;
int32_t view_shift = 0, view_pad_left = 0, view_pad_right = 0;

namespace {

constexpr int kVramH = 512;

size_t surface_pixels() {
    return size_t(g_wide_w) * size_t(g_scale) * size_t(kVramH) * size_t(g_scale);
}

// The surface of a frame-buffer base; with create, a new zero-filled one in
// the first free slot when it has none. Null when wide surfaces are off,
// all four slots hold other bases, or the allocation fails.
uint16_t *wide_surf_for(int32_t base, bool create) {
    if (g_wide_w <= 0) return nullptr;
    for (int i = 0; i < 4; ++i)
        if (g_wide_surf[i] && g_wide_base[i] == base) return g_wide_surf[i];
    if (!create) return nullptr;
    for (int i = 0; i < 4; ++i) {
        if (g_wide_surf[i]) continue;
        g_wide_surf[i] = static_cast<uint16_t *>(std::calloc(surface_pixels(), 2));
        if (!g_wide_surf[i]) return nullptr;
        g_wide_base[i] = base;
        return g_wide_surf[i];
    }
    return nullptr;
}

// Rows [s y, s (y + h)) limited to the surface.
void surface_rows(int32_t y, int32_t h, int *first, int *end) {
    const int s = g_scale;
    *first = std::max(0, s * y);
    *end = std::min(s * (y + h), kVramH * s);
}

inline uint32_t argb_of(uint32_t p) {
    const uint32_t r = p & 0x1F, g = (p >> 5) & 0x1F, b = (p >> 10) & 0x1F;
    return 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) |
           ((b << 3) | (b >> 2));
}

// A VRAM x after the backdrop stretch: (x - m) r + m to the nearest
// integer, halves away from zero, with m the picture's centre and r the
// stretch factor, in exact rational arithmetic (an exact half stays one).
int stretched(int x) {
    const int64_t w4 = g_wide_w - 2 * int64_t(g_wide_off);
    int64_t p = g_wide_w, q = w4;  // r = p / q
    if (g_ws_bd_stretch_pct > 0) p = g_ws_bd_stretch_pct, q = 100;
    // 2 x' = (2 base + w4) + (2 (x - base) - w4) r
    const int64_t num = (2 * int64_t(g_wide_cur_base) + w4) * q + (2 * (int64_t(x) - g_wide_cur_base) - w4) * p;
    const int64_t den = 2 * q;
    return int(num >= 0 ? (num + q) / den : -((-num + q) / den));
}

inline int32_t wide_shift() { return view_shift + g_wide_off - g_wide_cur_base; }

// A 16.16 coordinate times s to the nearest integer, halves away from zero.
inline int scale_precise(int32_t v16, int s) {
    const int64_t v = int64_t(v16) * s;
    return v >= 0 ? int((v + 0x8000) >> 16) : -int((0x8000 - v) >> 16);
}

}  // namespace

extern "C" {

void sw_wide_free_surfaces(void) {
    for (int i = 0; i < 4; ++i) {
        std::free(g_wide_surf[i]);
        g_wide_surf[i] = nullptr;
        g_wide_base[i] = -1;
    }
    g_wide_cur = nullptr;
}

void sw_wide_configure(int32_t width, int32_t offset) {
    if (width <= 0) {
        sw_wide_free_surfaces();
        g_wide_w = g_wide_off = 0;
        return;
    }
    if (width != g_wide_w) sw_wide_free_surfaces();
    g_wide_w = width;
    g_wide_off = offset;
}

void sw_wide_set_view(int enabled, int32_t shift, int32_t pad_left, int32_t pad_right) {
    view_enabled = enabled ? 1 : 0;
    view_shift = enabled ? shift : 0;
    view_pad_left = enabled ? pad_left : 0;
    view_pad_right = enabled ? pad_right : 0;
}

void sw_wide_set_target(int32_t base) {
    g_wide_cur_base = base;
    g_wide_cur = wide_surf_for(base, true);
}

void sw_wide_disable_target(void) { g_wide_cur = nullptr; }

int sw_wide_clear(int32_t base, int32_t y, int32_t h, uint16_t colour) {
    uint16_t *surf = wide_surf_for(base, true);
    if (!surf) return 0;
    const size_t w = size_t(g_wide_w) * size_t(g_scale);
    int first, end;
    surface_rows(y, h, &first, &end);
    for (int row = first; row < end; ++row) std::fill_n(surf + size_t(row) * w, w, colour);
    return end > first ? int(size_t(end - first) * w) : 0;
}

int sw_wide_clear_margins(int32_t base, int32_t y, int32_t h, uint16_t colour, int flags) {
    const int s = g_scale;
    const int e = s * g_wide_off, w = s * g_wide_w;
    if (e <= 0 || 2 * e >= w) return 0;
    uint16_t *surf = wide_surf_for(base, true);
    if (!surf) return 0;
    int first, end, count = 0;
    surface_rows(y, h, &first, &end);
    for (int row = first; row < end; ++row) {
        uint16_t *line = surf + size_t(row) * size_t(w);
        if (flags & 1) std::fill_n(line, e, colour), count += e;
        if (flags & 2) std::fill_n(line + w - e, e, colour), count += e;
    }
    return count;
}

int sw_render_wide_display(uint32_t *dst, int pitch_bytes, int32_t base, int32_t y, int32_t h) {
    const uint16_t *surf = wide_surf_for(base, false);
    if (!surf || !dst || h <= 0) return 0;
    const int s = g_scale, w = g_wide_w * s, rows = kVramH * s;
    for (int j = 0; j < s * h; ++j) {
        const int row = std::clamp(s * y + j, 0, rows - 1);
        const uint16_t *in = surf + size_t(row) * size_t(w);
        uint32_t *out = reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(dst) +
                                                     size_t(j) * size_t(pitch_bytes));
        for (int i = 0; i < w; ++i) out[i] = argb_of(in[i]);
    }
    return s * h * w;
}

int sw_wide_dump_full(uint32_t *dst, int capacity, int *width, int *height, int32_t base) {
    const uint16_t *surf = wide_surf_for(base, false);
    if (!surf || !dst) return 0;
    const size_t n = surface_pixels();
    if (capacity < 0 || size_t(capacity) < n) return 0;
    for (size_t i = 0; i < n; ++i) dst[i] = argb_of(surf[i]);
    if (width) *width = g_wide_w * g_scale;
    if (height) *height = kVramH * g_scale;
    return int(n);
}

int32_t sw_wide_width(void) { return g_wide_w; }

void sw_wide_emit_tile(int top, int x, int y, int u, int v, int clut_x, int clut_y, int tpage,
                       uint32_t colour, int semi, int semi_mode, int raw) {
    if (!g_wide_cur) return;
    const int s = g_scale;
    const SwRenderTarget t = {g_wide_cur, g_wide_w * s, kVramH * s, s,
                              0,          s * top,     g_wide_w * s - 1, s * (top + 240) - 1};
    g_mod_r = int((colour >> 3) & 0x1F);
    g_mod_g = int((colour >> 11) & 0x1F);
    g_mod_b = int((colour >> 19) & 0x1F);
    g_raw_texture = raw ? 1 : 0;
    g_semi_trans_enabled = semi ? 1 : 0;
    g_semi_trans_mode = semi_mode & 3;
    raster_textured_rect(&t, s * (view_shift + g_wide_off + x - g_wide_cur_base), s * y, 16 * s,
                         16 * s, u, v, clut_x, clut_y, tpage);
}

// ---- the wide pass of the draw operations ---------------------------------------------

int sw_wide_pass_target(SwRenderTarget *t) {
    if (!g_wide_cur) return 0;
    const int s = g_scale;
    // The draw area's rows limit the pass; its columns do not: the margins
    // lie outside them.
    *t = SwRenderTarget{g_wide_cur,        g_wide_w * s,
                        kVramH * s,        s,
                        s * view_pad_left, s * g_clip_y1,
                        s * (g_wide_w - view_pad_right) - 1,
                        s * (g_clip_y2 + 1) - 1};
    return 1;
}

int sw_wide_backdrop_stretch(void) {
    return g_ws_bd_stretch_on && g_wide_w > 0 && g_wide_w - 2 * g_wide_off > 0 &&
                   psx_ws_prim_in_backdrop()
               ? 1
               : 0;
}

int sw_wide_map_x(int x, int stretch) {
    return g_scale * ((stretch ? stretched(x) : x) + wide_shift());
}

void sw_wide_triangle(const int xs[3], const int ys[3], int wx[3], int wy[3]) {
    const int s = g_scale;
    if (g_precise_valid) {
        const int l = s * wide_shift();
        for (int i = 0; i < 3; ++i) {
            wx[i] = scale_precise(g_precise_x16[i], s) + l;
            wy[i] = scale_precise(g_precise_y16[i], s);
        }
        return;
    }
    const int stretch = sw_wide_backdrop_stretch();
    for (int i = 0; i < 3; ++i) {
        wx[i] = sw_wide_map_x(xs[i], stretch);
        wy[i] = s * ys[i];
    }
}

int sw_wide_full_width_rect(int x, int w) {
    const int w4 = g_wide_w - 2 * g_wide_off;
    return w4 > 0 && x <= g_wide_cur_base && x + w - g_wide_cur_base >= w4 ? 1 : 0;
}

}  // extern "C"
