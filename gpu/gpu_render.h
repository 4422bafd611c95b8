/* The renderer backend table and its forwarding functions.
 *
 * Every drawing operation, every VRAM access that must see the renderer's
 * copy of VRAM and every present goes through one table of 39 operations.
 * main selects a table with gr_set_backend before gpu_init; everything else
 * calls the gr_ forwarders, which tail-call the selected table's slot.
 *
 * Conventions of every slot: coordinates are signed VRAM pixels with the
 * draw offset already applied; 15-bit colours are u16 (bits 0-4 red, 5-9
 * green, 10-14 blue, 15 the mask bit); 24-bit colours are 0xBBGGRR; texpage
 * is the texture-page field of a GP0 packet (bits 0-3 x base / 64, bit 4 y
 * base / 256, bits 5-6 semi-transparency, bits 7-8 colour depth); clut_x is a
 * VRAM column (a multiple of 16), clut_y a VRAM row. */
#ifndef GPU_RENDER_H
#define GPU_RENDER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct GpuRenderBackend {
    const char *name;
    /* 1 */ void (*init)(uint16_t *vram);
    /* 2 */ void (*set_scale)(int scale);
    /* 3 */ int (*scale)(void);
    /* 4 */ void (*set_texture_filter)(int on);
    /* 5 */ int (*texture_filter)(void);
    /* 6 */ void (*set_semi_transparency)(int enabled, int mode);
    /* 7 */ void (*set_mask_bits)(int set_mask, int check_mask);
    /* 8 */ void (*set_texture_window)(uint32_t raw);
    /* 9 */ void (*set_color_modulation)(int r, int g, int b, int raw_texture);
    /* 10, optional: 16.16 sub-pixel vertices of the next triangle */
    void (*set_precise_triangle)(int valid, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                 int32_t x2, int32_t y2);
    /* 11, optional: perspective weights of the next textured triangle */
    void (*set_perspective_triangle)(int valid, float q0, float q1, float q2);
    /* 12: GP0(02h) fill, no draw-area clip, no mask */
    void (*fill_rect)(int x, int y, int w, int h, uint16_t color);
    /* 13 */ void (*copy_rect)(int src_x, int src_y, int dst_x, int dst_y, int w, int h);
    /* 14 */
    void (*draw_flat_triangle)(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t color);
    /* 15 */
    void (*draw_gouraud_triangle)(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1,
                                  int x2, int y2, uint16_t c2);
    /* 16 */
    void (*draw_textured_triangle)(int x0, int y0, int u0, int v0, int x1, int y1, int u1,
                                   int v1, int x2, int y2, int u2, int v2, uint16_t clut_x,
                                   uint16_t clut_y, uint16_t texpage);
    /* 17: c0-c2 are 24-bit colours */
    void (*draw_shaded_textured_triangle)(int x0, int y0, int u0, int v0, uint32_t c0, int x1,
                                          int y1, int u1, int v1, uint32_t c1, int x2, int y2,
                                          int u2, int v2, uint32_t c2, uint16_t clut_x,
                                          uint16_t clut_y, uint16_t texpage, int raw_texture);
    /* 18 */ void (*draw_flat_rect)(int x, int y, int w, int h, uint16_t color);
    /* 19 */
    void (*draw_textured_rect)(int x, int y, int w, int h, int u, int v, uint16_t clut_x,
                               uint16_t clut_y, uint16_t texpage);
    /* 20: texture span u0..u1, v0..v1 stretched over w x h */
    void (*draw_textured_rect_scaled)(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                      uint16_t clut_x, uint16_t clut_y, uint16_t texpage);
    /* 21 */ void (*draw_line)(int x0, int y0, int x1, int y1, uint16_t color);
    /* 22 */
    void (*draw_shaded_line)(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1);
    /* 23: a VRAM rectangle as ARGB8888; returns the pixels written */
    int (*render_display)(uint32_t *argb_out, int stride_bytes, int x, int y, int w, int h);
    /* 24: the same at the internal scale */
    int (*render_display_hires)(uint32_t *argb_out, int stride_bytes, int x, int y, int w, int h);
    /* 25 */ void (*vram_write)(int x, int y, uint16_t pixel);
    /* 26 */ uint16_t (*vram_read)(int x, int y);
    /* 27: w x h pixels, row-major, into VRAM */
    void (*vram_transfer_in)(int x, int y, int w, int h, const uint16_t *src);
    /* 28 */ void (*vram_transfer_out)(int x, int y, int w, int h, uint16_t *dst);
    /* 29: inclusive edges */
    void (*set_draw_area)(int left, int top, int right, int bottom);
    /* 30 */ void (*get_draw_area)(int *left, int *top, int *right, int *bottom);
    /* 31 */ void (*set_draw_offset)(int x, int y);
    /* 32-39, optional: native-wide surfaces */
    void (*wide_configure)(int wide_w, int wide_off);
    void (*wide_set_view)(int enabled, int shift, int pad_left, int pad_right);
    void (*wide_set_target)(int fb_x_base);
    void (*wide_disable_target)(void);
    int (*wide_clear)(int x, int y, int h, uint16_t color);
    /* flags bit 0 the left margin, bit 1 the right margin */
    int (*wide_clear_margins)(int x, int y, int h, uint16_t color, int flags);
    int (*render_wide_display)(uint32_t *argb_out, int stride_bytes, int base_x, int y, int h);
    int (*wide_dump_full)(uint32_t *argb_out, int capacity, int *w, int *h, int base_x);
} GpuRenderBackend;

/* The software table (gpu_sw_renderer.cpp). */
extern const GpuRenderBackend SW_BACKEND;

/* 0 software, 1 OpenGL, 2 Vulkan; an unavailable hardware renderer and any
 * other value select software. Does not call init. */
void gr_set_backend(int id);
/* The backend in effect: 0 software, 1 OpenGL, 2 Vulkan. */
int gr_backend(void);
/* 1 when the current table can present a native-wide frame. */
int gr_wide_supported(void);

void gr_init(uint16_t *vram);
void gr_set_scale(int scale);
int gr_scale(void);
void gr_set_texture_filter(int on);
int gr_texture_filter(void);
void gr_set_semi_transparency(int enabled, int mode);
void gr_set_mask_bits(int set_mask, int check_mask);
void gr_set_texture_window(uint32_t raw);
void gr_set_color_modulation(int r, int g, int b, int raw_texture);
void gr_set_precise_triangle(int valid, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                             int32_t x2, int32_t y2);
void gr_set_perspective_triangle(int valid, float q0, float q1, float q2);
void gr_fill_rect(int x, int y, int w, int h, uint16_t color);
void gr_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h);
void gr_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t color);
void gr_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2,
                              int y2, uint16_t c2);
void gr_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                               int x2, int y2, int u2, int v2, uint16_t clut_x, uint16_t clut_y,
                               uint16_t texpage);
void gr_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1,
                                      int u1, int v1, uint32_t c1, int x2, int y2, int u2, int v2,
                                      uint32_t c2, uint16_t clut_x, uint16_t clut_y,
                                      uint16_t texpage, int raw_texture);
void gr_draw_flat_rect(int x, int y, int w, int h, uint16_t color);
void gr_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint16_t clut_x,
                           uint16_t clut_y, uint16_t texpage);
void gr_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                  uint16_t clut_x, uint16_t clut_y, uint16_t texpage);
void gr_draw_line(int x0, int y0, int x1, int y1, uint16_t color);
void gr_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1);
int gr_render_display(uint32_t *argb_out, int stride_bytes, int x, int y, int w, int h);
int gr_render_display_hires(uint32_t *argb_out, int stride_bytes, int x, int y, int w, int h);
void gr_vram_write(int x, int y, uint16_t pixel);
uint16_t gr_vram_read(int x, int y);
void gr_vram_transfer_in(int x, int y, int w, int h, const uint16_t *src);
void gr_vram_transfer_out(int x, int y, int w, int h, uint16_t *dst);
void gr_set_draw_area(int left, int top, int right, int bottom);
void gr_get_draw_area(int *left, int *top, int *right, int *bottom);
void gr_set_draw_offset(int x, int y);
/* The optional wide slots: a null slot makes the forwarder a no-op (0). */
void gr_wide_configure(int wide_w, int wide_off);
void gr_wide_set_view(int enabled, int shift, int pad_left, int pad_right);
void gr_wide_set_target(int fb_x_base);
void gr_wide_disable_target(void);
int gr_wide_clear(int x, int y, int h, uint16_t color);
int gr_wide_clear_margins(int x, int y, int h, uint16_t color, int flags);
int gr_render_wide_display(uint32_t *argb_out, int stride_bytes, int base_x, int y, int h);
int gr_wide_dump_full(uint32_t *argb_out, int capacity, int *w, int *h, int base_x);

/* The hardware renderers' tables (renderers/); null when not built in. */
const GpuRenderBackend *gl_backend_get(void);
const GpuRenderBackend *vk_backend_get(void);

#ifdef __cplusplus
}
#endif

#endif
