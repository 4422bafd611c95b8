/* Background layers of a side-scrolling streamer and the view anchors.
 *
 * Such a game streams its background into VRAM tile rings one 16-pixel
 * column at a time, as many columns as a 320-pixel view needs. Its
 * translated code calls the hooks below at the sites of its streaming
 * routine ([widescreen.bg2d]); in a widened native-wide frame they stream
 * the extra columns the wider view needs on both sides. The hooks come in
 * a generic form (psx_ws_bg2d_) and a form specialised to one streamer
 * (psx_ws_vesk_). The view anchors split the extra width between left and
 * right from the game's camera and the level's bounds, so that the view
 * never scrolls past the level's ends.
 *
 * Every hook returns its input unchanged unless the host arena is off, the
 * mode is native-wide, this frame is widened and W <= 384. L and R below
 * are the left and right extra of the current layer's view (the current
 * view outside a layer routine).
 *
 * Guest memory is read without the bus hooks (the hooks run inside
 * translated code) and written as host stores. All C linkage;
 * emulation thread only. */
#ifndef GPU_GPU_WS_BG2D_H
#define GPU_GPU_WS_BG2D_H

#include <stdint.h>

#include "gpu/gpu_ws.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- the streamer's layout (gpu_ws_bg2d_configure, gpu_ws.h) --------------------
 * Guest addresses of the layer structures (g_bg2d_layer_struct_stride bytes
 * each: s16 scroll x at +10, s16 scroll y at +14, u8 first and last map
 * column (256 pixels each) at +77 and +78, u8 parent layer at +82 with bit
 * 7 meaning none/independent), of the tile rings (g_bg2d_ring_cols u16
 * entries a row, 32 rows, one ring per layer), of the map-size byte (the
 * block map's width in blocks) and of the u16 layer stride (bytes between
 * the layers' block maps). */
extern uint32_t g_bg2d_layer_base, g_bg2d_ring_base, g_bg2d_map_size_addr, g_bg2d_layer_stride_addr;
extern uint32_t g_bg2d_ring_cols, g_bg2d_layer_count, g_bg2d_layer_struct_stride, g_bg2d_packet_cap;
/* The streamer's own column count (the last the column-count hook saw). */
extern int g_bg2d_native_cols;
/* A layer with a parent scrolls by its own and its parent's scroll. */
extern int g_bg2d_parent_links;
/* The host arena: a region of guest packets the 2D background host draws
 * (size 0: off), and its generation (bumped by every arena change). */
extern uint32_t g_bg2d_host_base, g_bg2d_host_size, g_bg2d_host_generation;

/* ---- the second streamer ----------------------------------------------------------- */

/* The refill fix (re-reading the extra columns from the level map), the
 * columns the last refill visited, the frame of the last per-frame refill
 * (-1 none), and the generation of the margin clears of its stage start. */
extern int g_vesk_freshfix;
extern uint32_t g_vesk_refill_cols;
extern int64_t g_vesk_refill_frame;
extern uint32_t g_vesk_void_generation;

/* ---- view anchors ------------------------------------------------------------------ */

/* The guest addresses of the camera x, the camera's minimum and maximum
 * (s16 each) and the active byte; all four set: configured. The bounds
 * override replaces the minimum and maximum. The sampled view and its
 * frame (-1: none). */
extern uint32_t ws_view_camera_addr, ws_view_min_addr, ws_view_max_addr, ws_view_active_addr;
extern int ws_view_bounds_override, ws_view_bounds_min, ws_view_bounds_max;
extern WsView ws_view;
extern int64_t ws_view_frame;

/* The packet ranges that layer routines emitted, with the frame they were
 * marked in and the layer's view; the layer whose routine runs (-1 none)
 * and the layers that keep to their own map. */
#define WS_VIEW_LAYERS 8
typedef struct WsViewLayer {
    uint32_t start, end; /* physical, [start, end) */
    uint32_t frame;
    WsView view;
} WsViewLayer;
extern WsViewLayer ws_view_layers[WS_VIEW_LAYERS];
extern int ws_view_layer;
extern uint32_t ws_view_independent_mask;

/* Base masked to 29 bits; the size is kept only when it is >= 32 and the
 * base 32-byte aligned, else the arena is off. */
void gpu_ws_bg2d_set_host_arena(uint32_t base, uint32_t size);
void gpu_ws_bg2d_set_parent_links(int on);
/* Stores the four addresses, clears the bounds override and the sampled
 * view, and switches the renderer's view off. */
void gpu_ws_set_view_anchor(uint32_t camera, uint32_t min, uint32_t max, uint32_t active);
/* The override holds while on and max >= min. */
void gpu_ws_set_view_bounds_override(int on, int min, int max);
/* View anchors configured, mode 2, this frame widened and W <= 384. */
int ws_view_anchors_active(void);

/* A layer routine (layers 0..7) emits its packets from start to end; its
 * view is computed at the start. Packets inside a range marked this frame
 * or the previous one get that layer's view (ws_view_packet). */
void gpu_ws_bg2d_begin_view_layer(unsigned layer, uint32_t start, uint32_t independent_mask);
void gpu_ws_bg2d_end_view_layer(unsigned layer, uint32_t end);
/* The layer's view; answers W, or 0 when the hooks do not apply. */
int gpu_ws_bg2d_get_view(int layer, WsView *out);

/* ---- hooks ------------------------------------------------------------------------- */

/* x + R rounded up to whole columns. */
int psx_ws_bg2d_stream_right(int x);
int psx_ws_vesk_bg_stream_right(int x);
/* x - L rounded up to whole columns (x when L is 0). */
int psx_ws_bg2d_stream_left(int x);
int psx_ws_bg2d_startx(int x);
int psx_ws_vesk_bg_stream_left(int x);
int psx_ws_vesk_bg_startx(int x);
/* (col - ceil(L / 16)) & mask; the vesk form masks with 0x3F. */
int psx_ws_bg2d_startcol(int col, int mask);
int psx_ws_vesk_bg_startcol(int col);
/* Remembers n as the native column count: n + ceil(L / 16) + ceil(R / 16). */
int psx_ws_bg2d_cols(int n);
int psx_ws_vesk_bg_cols(int n);
/* 1 while count is below the cap: the packet cap when the view adds
 * columns, else cap (1000 in the vesk form). */
int psx_ws_bg2d_undercap(int count, int cap);
int psx_ws_vesk_bg_undercap(int count);
int psx_ws_vesk_bg_bufbase(int x);
/* With the refill fix on: re-reads every layer's extra columns from the
 * level map into its ring. */
void psx_ws_vesk_bg_refill_all(void);
/* Once a frame with clear_reveal in mode 2: bumps the void generation and,
 * without a host arena, clears both margins of every known frame buffer. */
void psx_ws_vesk_bg_stage_init(void);

/* ---- debug server ("vesk_freshfix") -------------------------------------------------- */

void gpu_ws_vesk_set_freshfix(int on);
int gpu_ws_vesk_freshfix_get(void);
uint32_t gpu_ws_vesk_refill_cols(void);
/* The refill's walk without writing: answers the ring entries compared and
 * stores how many differ from the level map (mismatches optional). */
uint32_t gpu_ws_vesk_validate(uint32_t *mismatches);

#ifdef __cplusplus
}
#endif

#endif
