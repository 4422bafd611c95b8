// The command families with executors of their own: the monochrome quad,
// the textured quad, the shaded textured triangle (with the mod texture
// banks), the shaded textured quad and the free-size textured rectangle.
// A quad is the triangles (v0, v1, v2) and (v2, v1, v3); each is size-checked
// on its own and the quad is dropped only when both fail.
#include <algorithm>
#include <cstdlib>

#include "gpu/gpu_neighbours.h"
#include "gpu/gpu_prim.h"
#include "gpu/gpu_render.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_widescreen.h"

namespace {

// The page field of a textured polygon's second texture word sets the
// texture-page state (GPUSTAT bits 0-8).
void apply_page(uint16_t page) {
    GpuState &g = g_gpu;
    g.texpage_x = page & 0xF;
    g.texpage_y = (page >> 4) & 1;
    g.semi_transparency = (page >> 5) & 3;
    g.texpage_colors = (page >> 7) & 3;
}

// Squeezes x around a sprite tag's anchor (squash mode).
void squeeze_around(int *xs, int n, int a) {
    const int num = ws_xnum, den = ws_xden;
    for (int i = 0; i < n; ++i) {
        const int h = xs[i] < a ? -(den / 2) : den / 2;
        xs[i] = a + (num * (xs[i] - a) + h) / den;
    }
}

}  // namespace

extern "C" {

int ws_axis_aligned_quad(const int xs[4], const int ys[4]) {
    const int x0 = std::min({xs[0], xs[1], xs[2], xs[3]}), x1 = std::max({xs[0], xs[1], xs[2], xs[3]});
    const int y0 = std::min({ys[0], ys[1], ys[2], ys[3]}), y1 = std::max({ys[0], ys[1], ys[2], ys[3]});
    if (x0 == x1 || y0 == y1) return 0;
    // Each vertex on a corner, and each of the four corners taken once.
    unsigned seen = 0;
    for (int i = 0; i < 4; ++i) {
        const bool left = xs[i] == x0, right = xs[i] == x1, top = ys[i] == y0, bottom = ys[i] == y1;
        if (!(left || right) || !(top || bottom)) return 0;
        seen |= 1u << ((right ? 1 : 0) | (bottom ? 2 : 0));
    }
    return seen == 0xF;
}

void gp0_exec_mono_quad(void) {
    const uint32_t *w = cmd();
    const uint16_t c = gp0_color15(w[0]);
    int xs[4], ys[4];
    for (int k = 0; k < 4; ++k) parse_vertex(w[1 + k], &xs[k], &ys[k]);
    const bool first = triangle_fits(xs, ys), second = triangle_fits(xs + 1, ys + 1);
    if (!first && !second) return;

    if (ws_native_wide_active()) ws_nw_screen_mask_quad(xs, ys, c, semi_bit());

    // A quad over the whole picture is one rectangle.
    const int W = ws_disp_w(), H = ws_disp_h();
    if (xs[0] == xs[2] && xs[0] <= 0 && xs[1] == xs[3] && xs[1] > 0 && xs[1] >= W &&
        ys[0] == ys[1] && ys[0] <= 0 && ys[2] == ys[3] && ys[2] > 0 && ys[2] >= H) {
        int x = xs[0], width = xs[1] - xs[0];
        const int height = ys[2] - ys[0];
        ws_expand_fullscreen_rect(&x, ys[0], &width, height);
        set_semi();
        gr_draw_flat_rect(x + g_gpu.draw_offset_x, ys[0] + g_gpu.draw_offset_y, width, height, c);
        return;
    }

    ws_nw_backdrop_stretch_quad(xs, ys);
    ws_nw_hud_shift_vertices4(xs);
    add_offset(xs, ys, 4);
    if (!bounds_pass(xs, ys, 4)) return;
    set_semi();

    // Semi-transparent rectangles as one rectangle: the diagonal is not
    // blended twice.
    if (semi_bit() && ws_axis_aligned_quad(xs, ys)) {
        const int x0 = *std::min_element(xs, xs + 4), x1 = *std::max_element(xs, xs + 4);
        const int y0 = *std::min_element(ys, ys + 4), y1 = *std::max_element(ys, ys + 4);
        gr_draw_flat_rect(x0, y0, x1 - x0, y1 - y0, c);
        return;
    }
    if (first) {
        prepare_precise_triangle(1, 2, 3, xs, ys);
        gr_draw_flat_triangle(xs[0], ys[0], xs[1], ys[1], xs[2], ys[2], c);
    }
    if (second) {
        const int tx[3] = {xs[2], xs[1], xs[3]}, ty[3] = {ys[2], ys[1], ys[3]};
        prepare_precise_triangle(3, 2, 4, tx, ty);
        gr_draw_flat_triangle(tx[0], ty[0], tx[1], ty[1], tx[2], ty[2], c);
    }
}

void gp0_exec_textured_quad(void) {
    const uint32_t *w = cmd();
    // c, v0, t0+clut, v1, t1+page, v2, t2, v3, t3
    const uint32_t t[4] = {w[2], w[4], w[6], w[8]};
    const uint16_t page = page_of(w[4]);
    apply_page(page);
    int xs[4], ys[4];
    for (int k = 0; k < 4; ++k) parse_vertex(w[1 + 2 * k], &xs[k], &ys[k]);
    const bool first = triangle_fits(xs, ys), second = triangle_fits(xs + 1, ys + 1);
    if (!first && !second) return;
    int anchor;
    if (ws_tagged_anchor(&anchor)) squeeze_around(xs, 4, anchor);
    ws_auto_ui_transform_quad(xs, ys);
    ws_nw_backdrop_stretch_quad(xs, ys);
    ws_nw_hud_shift_vertices4(xs);
    add_offset(xs, ys, 4);
    if (!bounds_pass(xs, ys, 4)) return;
    set_modulation(w[0]);
    set_semi();

    const uint16_t cx = clut_x_of(w[2]), cy = clut_y_of(w[2]);
    int u[4], v[4];
    for (int k = 0; k < 4; ++k) u[k] = tex_u(t[k]), v[k] = tex_v(t[k]);

    // Top-left, top-right, bottom-left, bottom-right (possibly mirrored)
    // with the texture following the same edges: one textured rectangle.
    if (xs[0] == xs[2] && xs[1] == xs[3] && ys[0] == ys[1] && ys[2] == ys[3] && xs[0] != xs[1] &&
        ys[0] != ys[2] && u[0] == u[2] && u[1] == u[3] && v[0] == v[1] && v[2] == v[3]) {
        const bool flip_x = xs[0] > xs[1], flip_y = ys[0] > ys[2];
        const int x = flip_x ? xs[1] : xs[0], y = flip_y ? ys[2] : ys[0];
        const int width = std::abs(xs[1] - xs[0]), height = std::abs(ys[2] - ys[0]);
        // The spans in drawing order: left to right, top to bottom.
        const int ul = flip_x ? u[1] : u[0], ur = flip_x ? u[0] : u[1];
        const int vt = flip_y ? v[2] : v[0], vb = flip_y ? v[0] : v[2];
        if (ur - ul == width && vb - vt == height)
            gr_draw_textured_rect(x, y, width, height, ul, vt, cx, cy, page);
        else
            gr_draw_textured_rect_scaled(x, y, width, height, ul, vt, ur, vb, cx, cy, page);
        return;
    }
    if (first) {
        prepare_precise_triangle(1, 3, 5, xs, ys);
        prepare_texture_triangle(1, 3, 5);
        gr_draw_textured_triangle(xs[0], ys[0], u[0], v[0], xs[1], ys[1], u[1], v[1], xs[2],
                                  ys[2], u[2], v[2], cx, cy, page);
    }
    if (second) {
        const int tx[3] = {xs[2], xs[1], xs[3]}, ty[3] = {ys[2], ys[1], ys[3]};
        prepare_precise_triangle(5, 3, 7, tx, ty);
        prepare_texture_triangle(5, 3, 7);
        gr_draw_textured_triangle(tx[0], ty[0], u[2], v[2], tx[1], ty[1], u[1], v[1], tx[2],
                                  ty[2], u[3], v[3], cx, cy, page);
    }
}

void gp0_exec_shaded_textured_quad(void) {
    const uint32_t *w = cmd();
    // c0, v0, t0+clut, c1, v1, t1+page, c2, v2, t2, c3, v3, t3
    const uint16_t page = page_of(w[5]);
    apply_page(page);
    int xs[4], ys[4];
    for (int k = 0; k < 4; ++k) parse_vertex(w[1 + 3 * k], &xs[k], &ys[k]);
    const bool first = triangle_fits(xs, ys), second = triangle_fits(xs + 1, ys + 1);
    if (!first && !second) return;
    ws_auto_ui_transform_quad(xs, ys);
    ws_nw_hud_shift_vertices4(xs);
    add_offset(xs, ys, 4);
    if (!bounds_pass(xs, ys, 4)) return;
    set_semi();
    const uint16_t cx = clut_x_of(w[2]), cy = clut_y_of(w[2]);
    const int raw = raw_bit();
    uint32_t c[4];
    int u[4], v[4];
    for (int k = 0; k < 4; ++k) {
        c[k] = w[3 * k] & 0xFFFFFF;
        u[k] = tex_u(w[2 + 3 * k]);
        v[k] = tex_v(w[2 + 3 * k]);
    }
    if (first) {
        prepare_precise_triangle(1, 4, 7, xs, ys);
        prepare_texture_triangle(1, 4, 7);
        gr_draw_shaded_textured_triangle(xs[0], ys[0], u[0], v[0], c[0], xs[1], ys[1], u[1], v[1],
                                         c[1], xs[2], ys[2], u[2], v[2], c[2], cx, cy, page, raw);
    }
    if (second) {
        const int tx[3] = {xs[2], xs[1], xs[3]}, ty[3] = {ys[2], ys[1], ys[3]};
        prepare_precise_triangle(7, 4, 10, tx, ty);
        prepare_texture_triangle(7, 4, 10);
        gr_draw_shaded_textured_triangle(tx[0], ty[0], u[2], v[2], c[2], tx[1], ty[1], u[1], v[1],
                                         c[1], tx[2], ty[2], u[3], v[3], c[3], cx, cy, page, raw);
    }
}

void gp0_exec_shaded_textured_tri(void) {
    const uint32_t *w = cmd();
    // c0, v0, t0+clut, c1, v1, t1+page, c2, v2, t2
    const uint16_t page = page_of(w[5]);
    apply_page(page);
    int xs[3], ys[3];
    for (int k = 0; k < 3; ++k) parse_vertex(w[1 + 3 * k], &xs[k], &ys[k]);
    if (!triangle_fits(xs, ys)) return;
    ws_nw_hud_shift_vertices3(xs);
    add_offset(xs, ys, 3);
    if (!bounds_pass(xs, ys, 3)) return;

    // A packet a mod placed in guest memory may name a texture bank, which
    // only the OpenGL raster path can bind: elsewhere it is not drawn.
    const uint32_t src = g_gpu.gp0_cmd_source_addr;
    const uint32_t bank = mod_texture_packet_bank(src, w, 9) & 0xFFFF;
    if (bank && (gr_backend() != 1 || !gl_renderer_select_texture_bank(bank))) return;

    set_semi();
    prepare_precise_triangle(1, 4, 7, xs, ys);
    prepare_texture_triangle(1, 4, 7);
    if (bank) {
        float q[3], pos[6];
        if (mod_texture_packet_precision(src, q, pos)) {
            int32_t P[6];
            for (int k = 0; k < 3; ++k) {
                P[2 * k] = int32_t((pos[2 * k] + float(g_gpu.draw_offset_x)) * 65536.0f);
                P[2 * k + 1] = int32_t((pos[2 * k + 1] + float(g_gpu.draw_offset_y)) * 65536.0f);
            }
            gr_set_precise_triangle(1, P[0], P[1], P[2], P[3], P[4], P[5]);
            gr_set_perspective_triangle(1, q[0], q[1], q[2]);
        }
    }
    gr_draw_shaded_textured_triangle(xs[0], ys[0], tex_u(w[2]), tex_v(w[2]), w[0] & 0xFFFFFF, xs[1],
                                     ys[1], tex_u(w[5]), tex_v(w[5]), w[3] & 0xFFFFFF, xs[2], ys[2],
                                     tex_u(w[8]), tex_v(w[8]), w[6] & 0xFFFFFF, clut_x_of(w[2]),
                                     clut_y_of(w[2]), page, raw_bit());
    if (bank) gl_renderer_select_texture_bank(0);
}

void gp0_exec_textured_rect(void) {
    const uint32_t *w = cmd();
    // c, v, t+clut, size
    int x, y;
    parse_vertex(w[1], &x, &y);
    const int width = int(w[3] & 0x3FF), height = int((w[3] >> 16) & 0x1FF);
    const int u = tex_u(w[2]), v = tex_v(w[2]);
    const uint16_t cx = clut_x_of(w[2]), cy = clut_y_of(w[2]);
    const uint16_t page = gpu_current_texpage();  // rectangles never set the page

    if (ws_native_wide_active()) ws_reveal_clear_textured_rect(y + g_gpu.draw_offset_y, height);

    int new_width = width;
    if (width > 0 && ws_squash_active()) {
        const int t = ws_sprt_fixed_transform(&x, y, width);
        if (t > 0) new_width = t;
    }
    x += ws_nw_hud_shift(x, width) + g_gpu.draw_offset_x;
    y += g_gpu.draw_offset_y;
    if (new_width <= 0 || height == 0) return;
    int left, right;
    draw_area_host_x_bounds(&left, &right);
    if (left >= x + new_width || right < x || int(g_gpu.draw_area_top) >= y + height ||
        int(g_gpu.draw_area_bottom) < y)
        return;
    set_modulation(w[0]);
    set_semi();
    if (new_width != width)
        gr_draw_textured_rect_scaled(x, y, new_width, height, u, v, u + width, v + height, cx, cy,
                                     page);
    else
        gr_draw_textured_rect(x, y, width, height, u, v, cx, cy, page);
    ws_repeat_textured_rect_reveal(x, y, new_width, height, u, v, cx, cy, page);
}

}  // extern "C"
