/* What the GPU core asks of the widescreen machinery while it executes
 * commands: the mode queries, the per-command notes, and the transforms it
 * applies to vertices, rectangles and draw bounds. With widescreen off
 * every transform leaves its arguments unchanged and every note does
 * nothing, so the GPU behaves as a plain PS1 GPU. All C linkage; emulation
 * thread only. */
#ifndef GPU_GPU_WIDESCREEN_H
#define GPU_GPU_WIDESCREEN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- configuration and per-frame decisions ------------------------------- */

/* Squash ratio in lowest terms (1/1 unless squash mode at a wide aspect). */
extern int ws_xnum, ws_xden;
/* Clear the wide margins of known framebuffers when the display blanks. */
extern int ws_clear_reveal;
/* The precise (PGXP) NCLIP setting of [widescreen]. */
extern int ws_precise_nclip_cfg;

/* 1 when this frame is presented at native 4:3. */
int gpu_ws_present_native_43(void);
/* Native-wide mode and this frame widened. */
int ws_native_wide_active(void);
/* A squash ratio other than 1/1 and this frame not native 4:3. */
int ws_squash_active(void);
/* The displayed width W (320 when the display reports 0). */
int ws_disp_w(void);
/* The displayed height H (240 when the display reports 0). */
int ws_disp_h(void);
/* Native-wide extra columns per side this frame (0 when not widened). */
int ws_nw_offset(void);
/* The netplay split viewport: 1 when active, each out-parameter optional. */
int ws_local_viewport_layout(int *base_x, int *half, int *total, int *extra);

/* ---- resets ------------------------------------------------------------------ */

/* Scene detection: frame stamps, markers, counters, latch, FMV cache and
 * the retained-scene hold (GPU reset and snapshot restore). */
void ws_scene_reset(void);
/* The valid flags of the packet tag tables (HUD anchor, reveal clear,
 * screen mask, repeat rectangle). */
void ws_tags_clear(void);

/* ---- per command ------------------------------------------------------------- */

/* The background phase of the frame: reset on its first command; shaded
 * polygons (30h-3Fh) set it and stamp the frame as 3D. */
void ws_bg_phase_note(unsigned op);
/* The view and margin-clear prologue of a command (only with view anchors
 * or the 2D background host configured). */
void ws_gp0_prologue(unsigned op);
/* A drawing command 20h-7Fh in gp0_cmd_buf: census record and overhang
 * counting. */
void ws_note_draw_command(unsigned op);
/* Around the execution of one command (after the notes above): the frame's
 * native 4:3 decision is taken once in between. */
void ws_command_begin(void);
void ws_command_end(void);
/* 1 when the command now executing keeps 16-bit x in its vertices. */
int ws_vertex_wide_x(void);
/* The current packet: a backdrop (0 no, 1 yes, 2 a textured polygon drawn
 * with textured edges), and whether it is recently sprite-tagged. The
 * software renderer asks the first when it stretches backdrops. */
int psx_ws_prim_in_backdrop(void);
int psx_ws_prim_is_tagged(void);

/* ---- transforms ---------------------------------------------------------------- */

/* The native-wide delta of the command now executing by its HUD anchor
 * tag: 1 (and the delta) when it has one. */
int ws_nw_explicit_hud_delta(int *delta);
/* Native-wide x delta of a primitive spanning x .. x + w. */
int ws_nw_hud_shift(int x, int w);
/* The vertex forms: add the delta to every x and return it. */
int ws_nw_hud_shift_vertices2(int xs[2]);
int ws_nw_hud_shift_vertices3(int xs[3]);
int ws_nw_hud_shift_vertices4(int xs[4]);
/* Stretches a full-screen quad into the margins. */
void ws_nw_backdrop_stretch_quad(int xs[4], const int ys[4]);
/* Widens the horizontal draw bounds [left, right] while the draw area is a
 * wide target (called only while native-wide is active). */
void ws_widen_host_x_bounds(int *left, int *right);
/* Squash-mode sprite transform: the new width (x moved), 0 = unchanged. */
int ws_sprt_fixed_transform(int *x, int y, int w);
/* Widens a full-screen rectangle. */
void ws_expand_fullscreen_rect(int *x, int y, int *w, int h);
/* Automatic UI squash of a rectangle or an axis-aligned quad: 1 when it
 * moved it. */
int ws_auto_ui_transform_rect(int *x, int y, int *w, int h);
int ws_auto_ui_transform_quad(int xs[4], const int ys[4]);
/* 1 and the anchor x when the current packet is sprite-tagged. */
int ws_tagged_anchor(int *anchor);
/* 1 when the four vertices lie on the four distinct corners of their
 * bounding box (a box of zero width or height gives 0). Plain geometry,
 * defined with the quads (gpu_quads.cpp). */
int ws_axis_aligned_quad(const int xs[4], const int ys[4]);
/* Native-wide screen masks: margin fill before a tagged full-height strip
 * (called only while native-wide is active). */
void ws_nw_screen_mask_quad(const int xs[4], const int ys[4], uint16_t color, int semi);
/* Native-wide reveal clear of a tagged textured rectangle's rows. */
void ws_reveal_clear_textured_rect(int y, int h);
/* Repeated copies of a drawn textured rectangle into the margins. */
void ws_repeat_textured_rect_reveal(int x, int y, int w, int h, int u, int v, int clut_x,
                                    int clut_y, int texpage);
/* A 16x16 sprite packet of the 2D background host: 1 with its tag word and
 * texture bank. */
int ws_bg2d_host_sprite(uint32_t *tag, uint32_t *bank);

/* ---- draw targets ---------------------------------------------------------------- */

/* 1 and the target's VRAM x when the draw area is a wide target: the
 * local half of the split viewport, the displayed frame, or a recorded
 * frame buffer at its left edge. */
int ws_wide_draw_target(int *x);
/* Points the renderer's wide surface at the current draw area. */
void ws_nw_sync_target(void);
/* Notes which display half a new draw area covers (split-screen trace). */
void split_trace_note_draw_area(void);

#ifdef __cplusplus
}
#endif

#endif
