// The Vulkan backend's state slots: the CPU VRAM (shared with the software
// rasteriser, which makes every CPU-side write), the internal scale, the
// drawing state of GP0 E1h to E6h, the sub-pixel positions and perspective
// weights of the next triangle, and the drawing area.
#include "gpu/gpu_sw_renderer.h"
#include "renderers/vk_renderer_internal.h"

using namespace vkr;

extern "C" {

void vkb_init(uint16_t *vram) {
    s_vram = vram;
    sw_renderer_init(vram);
}

// The images are sized with the scale at init, so it is set before.
void vkb_set_scale(int scale) {
    if (scale >= 1 && scale <= kMaxScale) s_scale = scale;
}

int vkb_scale(void) { return s_scale; }

void vkb_set_texture_filter(int on) { s_texfilter = on != 0; }

int vkb_texture_filter(void) { return s_texfilter; }

void vkb_set_semi_transparency(int enabled, int mode) {
    s_semi_en = enabled != 0;
    s_semi_mode = mode & 3;
}

void vkb_set_mask_bits(int set_mask, int check_mask) {
    s_mask_set = set_mask != 0;
    s_mask_check = check_mask != 0;
}

// GP0 E2h: mask x in bits 0-4, mask y 5-9, offset x 10-14, offset y 15-19.
void vkb_set_texture_window(uint32_t raw) {
    s_tw_mask_x = int(raw & 31);
    s_tw_mask_y = int((raw >> 5) & 31);
    s_tw_off_x = int((raw >> 10) & 31);
    s_tw_off_y = int((raw >> 15) & 31);
}

void vkb_set_color_modulation(int r, int g, int b, int raw_texture) {
    s_mod_r = r;
    s_mod_g = g;
    s_mod_b = b;
    s_mod_raw = raw_texture != 0;
}

// Signed 16.16 positions; without valid ones the old values stay.
void vkb_set_precise_triangle(int valid, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    s_pc_valid = valid != 0;
    if (!s_pc_valid) return;
    const int32_t xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    for (int i = 0; i < 3; i++) {
        s_pc_x[i] = float(xs[i]) * (1.0f / 65536.0f);
        s_pc_y[i] = float(ys[i]) * (1.0f / 65536.0f);
    }
}

void vkb_set_perspective_triangle(int valid, float q0, float q1, float q2) {
    s_pq[0] = q0;
    s_pq[1] = q1;
    s_pq[2] = q2;
    s_pq_valid = valid != 0 && q0 > 0.0f && q1 > 0.0f && q2 > 0.0f;
    sw_set_perspective_triangle(valid, q0, q1, q2);
}

// A batch is drawn with the area it was gathered under: another area
// flushes it first (the textured batch before the geometry batch).
void vkb_set_draw_area(int x1, int y1, int x2, int y2) {
    if (x1 == s_da_x1 && y1 == s_da_y1 && x2 == s_da_x2 && y2 == s_da_y2) return;
    flush_tex_batch();
    flush_geometry();
    s_da_x1 = x1;
    s_da_y1 = y1;
    s_da_x2 = x2;
    s_da_y2 = y2;
}

void vkb_get_draw_area(int *x1, int *y1, int *x2, int *y2) {
    if (x1) *x1 = s_da_x1;
    if (y1) *y1 = s_da_y1;
    if (x2) *x2 = s_da_x2;
    if (y2) *y2 = s_da_y2;
}

// The GPU core adds the offset before the drawing slots see a vertex.
void vkb_set_draw_offset(int, int) {}

}  // extern "C"
