/* Steps shared by the GP0 primitive executors (gpu_gp0.cpp, gpu_quads.cpp):
 * the fields of the command in gp0_cmd_buf, the size check, the draw
 * offset, the cull against the draw area and the per-primitive backend
 * state. */
#ifndef GPU_GPU_PRIM_H
#define GPU_GPU_PRIM_H

#include <algorithm>

#include "gpu/gpu_render.h"
#include "gpu/gpu_state.h"

static inline const uint32_t *cmd() { return g_gpu.gp0_cmd_buf; }
/* Bit 25 of the command word: semi-transparent; bit 24: raw texture. */
static inline int semi_bit() { return int((g_gpu.gp0_cmd_buf[0] >> 25) & 1); }
static inline int raw_bit() { return int((g_gpu.gp0_cmd_buf[0] >> 24) & 1); }

static inline void set_semi() { gr_set_semi_transparency(semi_bit(), int(g_gpu.semi_transparency)); }

/* Colour modulation from a command word's colour and its raw-texture bit. */
static inline void set_modulation(uint32_t word) {
    gr_set_color_modulation(int(word & 0xFF), int((word >> 8) & 0xFF), int((word >> 16) & 0xFF),
                            int((word >> 24) & 1));
}

/* Texture word fields: u, v, and the CLUT (first texture word) or the
 * texture page (second) in the high half. */
static inline int tex_u(uint32_t w) { return int(w & 0xFF); }
static inline int tex_v(uint32_t w) { return int((w >> 8) & 0xFF); }
static inline uint16_t clut_x_of(uint32_t w) { return uint16_t(((w >> 16) & 0x3F) * 16); }
static inline uint16_t clut_y_of(uint32_t w) { return uint16_t((w >> 22) & 0x1FF); }
static inline uint16_t page_of(uint32_t w) { return uint16_t((w >> 16) & 0x1FF); }

/* A triangle spanning more than 1023 columns or 511 rows is not drawn. */
static inline bool triangle_fits(const int *xs, const int *ys) {
    const int x_span = std::max({xs[0], xs[1], xs[2]}) - std::min({xs[0], xs[1], xs[2]});
    const int y_span = std::max({ys[0], ys[1], ys[2]}) - std::min({ys[0], ys[1], ys[2]});
    return x_span <= 1023 && y_span <= 511;
}

static inline void add_offset(int *xs, int *ys, int n) {
    for (int i = 0; i < n; ++i) {
        xs[i] += g_gpu.draw_offset_x;
        ys[i] += g_gpu.draw_offset_y;
    }
}

/* Bounding-box cull of n offset vertices against the horizontal host
 * bounds and the draw area's rows: true when the primitive may be drawn. */
static inline bool bounds_pass(const int *xs, const int *ys, int n) {
    int left, right;
    draw_area_host_x_bounds(&left, &right);
    const auto [min_x, max_x] = std::minmax_element(xs, xs + n);
    const auto [min_y, max_y] = std::minmax_element(ys, ys + n);
    return !(*max_x < left || *min_x > right || *max_y < int(g_gpu.draw_area_top) ||
             *min_y > int(g_gpu.draw_area_bottom));
}

/* The same for a rectangle at (x, y), offset applied. */
static inline bool rect_pass(int x, int y, int w, int h) {
    int left, right;
    draw_area_host_x_bounds(&left, &right);
    return !(left >= x + w || right < x || int(g_gpu.draw_area_top) >= y + h ||
             int(g_gpu.draw_area_bottom) < y);
}

#endif
