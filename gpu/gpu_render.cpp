// Backend selection and the gr_ forwarders: each reads the current table and
// tail-calls its slot with the arguments unchanged (u16 parameters truncate
// on the way). Optional slots that are null make their forwarder a no-op.
#include "gpu/gpu_render.h"

#include <cstdio>

namespace {

// Both variables describe one choice and have to change together: the forwarders follow this
// pointer, while callers such as gp0_exec_shaded_textured_tri branch on g_effective through
// gr_backend. Starting at the software table means the pointer is never null, so a forwarder
// reached before gr_set_backend still has a table to call.
const GpuRenderBackend *s_current = &SW_BACKEND;
int g_effective = 0;  // 0 software, 1 OpenGL, 2 Vulkan

}  // namespace

extern "C" {

// Asks the chosen hardware renderer for its table and commits to it only when one is returned.
// Otherwise control falls through to the software assignments, which also replace a hardware table
// selected earlier. With id 2 and a null Vulkan table the message is printed and gr_backend then
// gives 0; with id 7 the result is the same but silent. State already set on the previous table is
// not carried over.
void gr_set_backend(int id) {
    if (id == 1 || id == 2) {
        const GpuRenderBackend *table = id == 1 ? gl_backend_get() : vk_backend_get();
        const char *which = id == 1 ? "opengl" : "vulkan";
        if (table) {
            s_current = table;
            g_effective = id;
            std::printf("tolvane: renderer = %s (%s)\n", which, table->name);
            // Flushed at once because stdout may be buffered when redirected, and the line should
            // survive a later crash.
            std::fflush(stdout);
            return;
        }
        // The escapes are the UTF-8 bytes of a dash. A hex escape takes in every hex digit that
        // follows, so the space after \x94 has to stay.
        std::printf("tolvane: renderer = %s requested but unavailable \xE2\x80\x94 falling back to software\n",
                    which);
        std::fflush(stdout);
    }
    s_current = &SW_BACKEND;
    g_effective = 0;
}

int gr_backend(void) { return g_effective; }

// Only the presenting slot is tested. The other wide slots may still be null on their own, which
// is why each wide forwarder checks its own slot.
int gr_wide_supported(void) { return s_current->render_wide_display != nullptr; }

// From here on, slots not marked optional are called without a null check, so every table has to
// fill them.
void gr_init(uint16_t *vram) { s_current->init(vram); }
void gr_set_scale(int scale) { s_current->set_scale(scale); }
int gr_scale(void) { return s_current->scale(); }
void gr_set_texture_filter(int on) { s_current->set_texture_filter(on); }
int gr_texture_filter(void) { return s_current->texture_filter(); }
void gr_set_semi_transparency(int enabled, int mode) {
    s_current->set_semi_transparency(enabled, mode);
}
void gr_set_mask_bits(int set_mask, int check_mask) {
    s_current->set_mask_bits(set_mask, check_mask);
}
void gr_set_texture_window(uint32_t raw) { s_current->set_texture_window(raw); }
// The components arrive separately, red from the low byte: set_modulation turns 0x01804020 into r
// 0x20, g 0x40, b 0x80 and raw_texture 1.
void gr_set_color_modulation(int r, int g, int b, int raw_texture) {
    s_current->set_color_modulation(r, g, b, raw_texture);
}

// Has to come before the draw it refines. For a mod packet, gp0_exec_shaded_textured_tri calls
// this after prepare_precise_triangle, so the mod's positions are the last ones set. In 16.16 form
// 10.5 is 688128.
void gr_set_precise_triangle(int valid, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                             int32_t x2, int32_t y2) {
    if (auto fn = s_current->set_precise_triangle) fn(valid, x0, y0, x1, y1, x2, y2);
}
void gr_set_perspective_triangle(int valid, float q0, float q1, float q2) {
    if (auto fn = s_current->set_perspective_triangle) fn(valid, q0, q1, q2);
}

void gr_fill_rect(int x, int y, int w, int h, uint16_t color) {
    s_current->fill_rect(x, y, w, h, color);
}
void gr_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h) {
    s_current->copy_rect(src_x, src_y, dst_x, dst_y, w, h);
}
void gr_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t color) {
    s_current->draw_flat_triangle(x0, y0, x1, y1, x2, y2, color);
}
void gr_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2,
                              int y2, uint16_t c2) {
    s_current->draw_gouraud_triangle(x0, y0, c0, x1, y1, c1, x2, y2, c2);
}
void gr_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                               int x2, int y2, int u2, int v2, uint16_t clut_x, uint16_t clut_y,
                               uint16_t texpage) {
    s_current->draw_textured_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, clut_x,
                                      clut_y, texpage);
}
// Colours and the raw flag travel with the call, so the shaded textured executors do not use
// gr_set_color_modulation.
void gr_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1,
                                      int u1, int v1, uint32_t c1, int x2, int y2, int u2, int v2,
                                      uint32_t c2, uint16_t clut_x, uint16_t clut_y,
                                      uint16_t texpage, int raw_texture) {
    s_current->draw_shaded_textured_triangle(x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2,
                                             v2, c2, clut_x, clut_y, texpage, raw_texture);
}
void gr_draw_flat_rect(int x, int y, int w, int h, uint16_t color) {
    s_current->draw_flat_rect(x, y, w, h, color);
}
void gr_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint16_t clut_x,
                           uint16_t clut_y, uint16_t texpage) {
    s_current->draw_textured_rect(x, y, w, h, u, v, clut_x, clut_y, texpage);
}
// u1 and v1 are the far ends of the span, not sizes, and may pass 255: u 240 with width 32 gives
// u1 272. A mirrored quad passes u0 greater than u1.
void gr_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                  uint16_t clut_x, uint16_t clut_y, uint16_t texpage) {
    s_current->draw_textured_rect_scaled(x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, texpage);
}
void gr_draw_line(int x0, int y0, int x1, int y1, uint16_t color) {
    s_current->draw_line(x0, y0, x1, y1, color);
}
void gr_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
    s_current->draw_shaded_line(x0, y0, c0, x1, y1, c1);
}
// The stride counts bytes although the buffer holds 32-bit pixels: a tightly packed row of 320
// pixels needs 1280.
int gr_render_display(uint32_t *argb_out, int stride_bytes, int x, int y, int w, int h) {
    return s_current->render_display(argb_out, stride_bytes, x, y, w, h);
}
int gr_render_display_hires(uint32_t *argb_out, int stride_bytes, int x, int y, int w, int h) {
    return s_current->render_display_hires(argb_out, stride_bytes, x, y, w, h);
}
void gr_vram_write(int x, int y, uint16_t pixel) { s_current->vram_write(x, y, pixel); }
uint16_t gr_vram_read(int x, int y) { return s_current->vram_read(x, y); }
void gr_vram_transfer_in(int x, int y, int w, int h, const uint16_t *src) {
    s_current->vram_transfer_in(x, y, w, h, src);
}
void gr_vram_transfer_out(int x, int y, int w, int h, uint16_t *dst) {
    s_current->vram_transfer_out(x, y, w, h, dst);
}
// With inclusive edges, left 0 and right 319 cover 320 columns.
void gr_set_draw_area(int left, int top, int right, int bottom) {
    s_current->set_draw_area(left, top, right, bottom);
}
void gr_get_draw_area(int *left, int *top, int *right, int *bottom) {
    s_current->get_draw_area(left, top, right, bottom);
}
void gr_set_draw_offset(int x, int y) { s_current->set_draw_offset(x, y); }

void gr_wide_configure(int wide_w, int wide_off) {
    if (auto fn = s_current->wide_configure) fn(wide_w, wide_off);
}
void gr_wide_set_view(int enabled, int shift, int pad_left, int pad_right) {
    if (auto fn = s_current->wide_set_view) fn(enabled, shift, pad_left, pad_right);
}
void gr_wide_set_target(int fb_x_base) {
    if (auto fn = s_current->wide_set_target) fn(fb_x_base);
}
void gr_wide_disable_target(void) {
    if (auto fn = s_current->wide_disable_target) fn();
}
int gr_wide_clear(int x, int y, int h, uint16_t color) {
    auto fn = s_current->wide_clear;
    // A missing slot and a backend that returns 0 look the same to the caller.
    return fn ? fn(x, y, h, color) : 0;
}
int gr_wide_clear_margins(int x, int y, int h, uint16_t color, int flags) {
    auto fn = s_current->wide_clear_margins;
    return fn ? fn(x, y, h, color, flags) : 0;
}
int gr_render_wide_display(uint32_t *argb_out, int stride_bytes, int base_x, int y, int h) {
    auto fn = s_current->render_wide_display;
    return fn ? fn(argb_out, stride_bytes, base_x, y, h) : 0;
}
// Without the slot, w, h and the buffer are left untouched, so check for a non-zero result before
// reading them.
int gr_wide_dump_full(uint32_t *argb_out, int capacity, int *w, int *h, int base_x) {
    auto fn = s_current->wide_dump_full;
    return fn ? fn(argb_out, capacity, w, h, base_x) : 0;
}

}  // extern "C"
