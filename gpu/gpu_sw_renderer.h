/* The software renderer: the rasteriser (triangles, rectangles, texel
 * fetching) and the software backend behind SW_BACKEND (drawing state, the
 * VRAM, scaled-copy and wide passes, fills, copies, transfers, display
 * readout, the native-wide surfaces).
 *
 * Every primitive is drawn into the 1024x512 VRAM, which is the authority
 * the guest reads back, at an internal scale of 2 to 4 once more into a
 * scaled copy of VRAM that the present path shows, and in native-wide
 * widescreen once more into the current wide surface. The OpenGL and
 * Vulkan renderers call the sw_ operations directly for their CPU-side VRAM.
 *
 * Pixel rules common to every primitive: a pixel whose destination has bit
 * 15 set is left alone while the check-mask bit is on; semi-transparency
 * blends the 5-bit channels of the source F with the destination B (flat
 * and shaded primitives whenever it is on, textured ones only for texels
 * with bit 15): mode 0 (B+F)/2, 1 B+F, 2 B-F, 3 B+F/4, clamped to 0..31;
 * the written word gets bit 15 only from the set-mask bit. A texel of
 * 0x0000 is transparent. There is no dithering. */
#ifndef GPU_SW_RENDERER_H
#define GPU_SW_RENDERER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One render target: VRAM itself (scale 1) or the scaled copy. */
typedef struct SwRenderTarget {
    uint16_t *pixels; /* row-major, width pixels a row */
    int32_t width;
    int32_t height;
    int32_t scale;
    int32_t clip_left; /* inclusive clip rectangle in target pixels */
    int32_t clip_top;
    int32_t clip_right;
    int32_t clip_bottom;
} SwRenderTarget;

/* Renderer state (main thread only). */
extern uint16_t *g_vram; /* the VRAM handed to sw_renderer_init */
extern uint16_t *g_hr;   /* scaled copy, null at scale 1 */
extern int32_t g_hr_w, g_hr_h, g_scale;
extern int32_t g_clip_x1, g_clip_y1, g_clip_x2, g_clip_y2; /* draw area, inclusive */
extern int g_semi_trans_enabled, g_semi_trans_mode;
extern int g_mask_set_bit, g_mask_check_bit;
extern int g_tw_mask_x, g_tw_mask_y, g_tw_off_x, g_tw_off_y; /* units of 8 texels */
extern int g_mod_r, g_mod_g, g_mod_b;                        /* 5-bit, 16 = unchanged */
extern int g_raw_texture, g_texture_filter;
extern int32_t g_uv_lim[4]; /* bilinear clamp: u min, v min, u max, v max */
extern int32_t g_precise_x16[3], g_precise_y16[3];
extern int g_precise_valid;
extern float g_perspective_q[3];
extern int g_perspective_valid;
extern int g_perspective_triangles;

/* The rasteriser. Coordinates are target pixels; texture coordinates 0-255;
 * tpage bits 0-3 x base / 64, bit 4 y base 256, bits 7-8 depth. */
void raster_flat_triangle(const SwRenderTarget *t, int x0, int y0, int x1, int y1, int x2, int y2,
                          uint16_t colour);
void raster_gouraud_triangle(const SwRenderTarget *t, int x0, int y0, uint16_t c0, int x1, int y1,
                             uint16_t c1, int x2, int y2, uint16_t c2);
void raster_textured_triangle(const SwRenderTarget *t, int x0, int y0, int u0, int v0, int x1,
                              int y1, int u1, int v1, int x2, int y2, int u2, int v2, int clut_x,
                              int clut_y, int tpage, int perspective, float q0, float q1,
                              float q2);
/* rgb: three 5-bit channels per vertex, red first. */
void raster_shaded_textured_triangle(const SwRenderTarget *t, int x0, int y0, int u0, int v0,
                                     const uint8_t rgb0[3], int x1, int y1, int u1, int v1,
                                     const uint8_t rgb1[3], int x2, int y2, int u2, int v2,
                                     const uint8_t rgb2[3], int clut_x, int clut_y, int tpage,
                                     int raw_texture, int perspective, float q0, float q1,
                                     float q2);
void raster_flat_rect(const SwRenderTarget *t, int x, int y, int w, int h, uint16_t colour);
void raster_textured_rect(const SwRenderTarget *t, int x, int y, int w, int h, int u, int v,
                          int clut_x, int clut_y, int tpage);
void raster_textured_rect_scaled(const SwRenderTarget *t, int x, int y, int w, int h, int u0,
                                 int v0, int u1, int v1, int clut_x, int clut_y, int tpage);
uint16_t texel_fetch(int u, int v, int tpage, int clut_x, int clut_y);
uint16_t texel_fetch_bilinear(int tpage, int clut_x, int clut_y, float u, float v);

/* The software backend, in SW_BACKEND slot order. */
void sw_renderer_init(uint16_t *vram);
void sw_renderer_set_scale(int32_t scale);
int32_t sw_renderer_scale(void);
void sw_set_texture_filter(int on);
int sw_texture_filter(void);
void sw_set_semi_transparency(int enabled, int mode);
void sw_set_mask_bits(int set_mask, int check_mask);
void sw_set_texture_window(uint32_t raw);
void sw_set_color_modulation(int r, int g, int b, int raw_texture);
void sw_set_precise_triangle(int valid, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                             int32_t x2, int32_t y2);
void sw_set_perspective_triangle(int valid, float q0, float q1, float q2);
void sw_fill_rect(int x, int y, int w, int h, uint16_t colour);
void sw_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h);
void sw_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour);
void sw_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2,
                              int y2, uint16_t c2);
void sw_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                               int x2, int y2, int u2, int v2, uint16_t clut_x, uint16_t clut_y,
                               uint16_t tpage);
void sw_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1,
                                      int u1, int v1, uint32_t c1, int x2, int y2, int u2, int v2,
                                      uint32_t c2, uint16_t clut_x, uint16_t clut_y,
                                      uint16_t tpage, int raw_texture);
void sw_draw_flat_rect(int x, int y, int w, int h, uint16_t colour);
void sw_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint16_t clut_x,
                           uint16_t clut_y, uint16_t tpage);
void sw_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                  uint16_t clut_x, uint16_t clut_y, uint16_t tpage);
void sw_draw_line(int x0, int y0, int x1, int y1, uint16_t colour);
void sw_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1);
int sw_render_display(uint32_t *dst, int pitch_bytes, int x, int y, int w, int h);
int sw_render_display_hires(uint32_t *dst, int pitch_bytes, int x, int y, int w, int h);
void sw_vram_write(int x, int y, uint16_t value);
uint16_t sw_vram_read(int x, int y);
void sw_vram_transfer_in(int x, int y, int w, int h, const uint16_t *src);
void sw_vram_transfer_out(int x, int y, int w, int h, uint16_t *dst);
void sw_set_draw_area(int x1, int y1, int x2, int y2);
void sw_get_draw_area(int *x1, int *y1, int *x2, int *y2);
void sw_set_draw_offset(int x, int y);

/* Triangles given valid perspective data so far (GPU diagnostics). */
int32_t sw_perspective_triangle_count(void);

/* ---- wide surfaces (gpu_sw_wide.cpp) ------------------------------------------- */

/* Width of every wide surface in VRAM pixels (0: off) and the x of the 4:3
 * frame buffer's left edge inside one; up to four surfaces and the frame-
 * buffer base each belongs to (a free slot: null, base -1); the surface
 * drawn into (null: none) and its base; the view: a shift of every mapped
 * x and the columns at either edge that drawing leaves alone. */
extern int32_t g_wide_w, g_wide_off;
extern uint16_t *g_wide_surf[4];
extern int32_t g_wide_base[4];
extern uint16_t *g_wide_cur;
extern int32_t g_wide_cur_base;
extern int view_enabled;
extern int32_t view_shift, view_pad_left, view_pad_right;

/* Width <= 0 frees every surface (width and offset 0); another width than
 * the current one frees them too. */
void sw_wide_configure(int32_t width, int32_t offset);
/* Disabled: shift and margins 0. */
void sw_wide_set_view(int enabled, int32_t shift, int32_t pad_left, int32_t pad_right);
/* Draws go to the base's surface, created zero-filled when missing (none
 * when four other bases hold the slots). */
void sw_wide_set_target(int32_t base);
void sw_wide_disable_target(void);
/* Rows y .. y + h - 1 of the base's surface (created when missing) filled
 * with the colour; the left (flags bit 0) and right (bit 1) margins only.
 * Answer the pixels filled. */
int sw_wide_clear(int32_t base, int32_t y, int32_t h, uint16_t colour);
int sw_wide_clear_margins(int32_t base, int32_t y, int32_t h, uint16_t colour, int flags);
/* Rows of the base's surface as ARGB8888, pitch bytes apart; the whole
 * surface when capacity holds it (with its size). Answer the pixels written,
 * 0 without a surface. */
int sw_render_wide_display(uint32_t *dst, int pitch_bytes, int32_t base, int32_t y, int32_t h);
int sw_wide_dump_full(uint32_t *dst, int capacity, int *width, int *height, int32_t base);
int32_t sw_wide_width(void);
/* One 16x16 textured tile into the current surface, rows top .. top + 239;
 * sets the modulation (24-bit colour), raw and semi-transparency state. */
void sw_wide_emit_tile(int top, int x, int y, int u, int v, int clut_x, int clut_y, int tpage,
                       uint32_t colour, int semi, int semi_mode, int raw);
/* Every surface freed, none current (a scale change). */
void sw_wide_free_surfaces(void);

/* The wide pass of the draw operations: the current surface as a target
 * (0 without one), whether this primitive's x are stretched as a backdrop,
 * the target column of a VRAM x, a triangle's target vertices (sub-pixel
 * when given, else integer with the stretch), and whether a flat rectangle
 * spans the whole 4:3 width (it then fills the surface's width). */
int sw_wide_pass_target(SwRenderTarget *t);
int sw_wide_backdrop_stretch(void);
int sw_wide_map_x(int x, int stretch);
void sw_wide_triangle(const int xs[3], const int ys[3], int wx[3], int wy[3]);
int sw_wide_full_width_rect(int x, int w);

#ifdef __cplusplus
}
#endif

#endif
