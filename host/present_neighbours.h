/* What the present paths use of other subsystems' modules (each implements
 * its part, a stand-in until the module exists): the OpenGL and Vulkan
 * renderers' present entry points, the on-screen overlays, the rewind
 * strip, the latency ring and the netplay slot. All C linkage; emulation
 * thread only. */
#ifndef PSX_HOST_PRESENT_NEIGHBOURS_H
#define PSX_HOST_PRESENT_NEIGHBOURS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SDL_Renderer SDL_Renderer;

/* ---- OpenGL renderer (present paths, coherence, cadence) ------------------ */

/* Flushes the pending batches and uploads before a present. */
void gl_renderer_flush_cpu_uploads(void);
/* Makes the CPU copy of VRAM current. */
void gl_renderer_sync_cpu(void);
/* Black (overlays still drawn). */
void gl_renderer_present_blank(void);
/* 1 when the held image was shown again. */
int gl_renderer_present_hold_last(void);
/* The displayed VRAM rectangle from the GPU copy. */
void gl_renderer_present_vram(int x, int y, int w, int h, int smooth, int fit_43);
/* 1 when a native-wide surface for base_x exists (presented or skipped). */
int gl_renderer_present_wide_fbo(int base_x, int y, int h, int smooth);
/* A CPU frame (ARGB8888, rows top-down); crop_w 0. */
void gl_renderer_present(const uint32_t *pixels, int w, int h, int smooth, int fit_43, int crop_w);
void gl_renderer_set_fmv_filter(unsigned cfg);
void gl_renderer_set_interpolation_suspended(int suspended);
void gl_renderer_set_interpolation(int enable, int mode, double host_hz, double target_fps,
                                   double source_hz);
int gl_renderer_set_swap_interval(int interval);

/* ---- Vulkan renderer --------------------------------------------------------- */

void vk_renderer_present_blank(void);
/* 0 only when the context is not up. */
int vk_renderer_present_vram(int x, int y, int w, int h, unsigned smooth, int fit43);
/* 0 when no native-wide surface has that base. */
int vk_renderer_present_wide(int base, int y, int h, unsigned smooth);
void vk_renderer_present_cpu(const uint32_t *pixels, int w, int h, int smooth, int fit43);
/* 0 IMMEDIATE, other values MAILBOX; read at the next swapchain. */
void vk_renderer_set_present_mode(int mode);

/* ---- on-screen overlays, rewind ------------------------------------------------ */

/* Draws the messages, volume bar, rewind strip and save-state menu. */
void host_osd_draw_sdl(SDL_Renderer *renderer);
/* After every present's overlay step; non-zero while an overlay is active. */
int host_osd_present_done(void);
void psx_rewind_present_tick(uint64_t now_ms);

/* ---- netplay ---------------------------------------------------------------------- */

/* The local player's slot; -1 offline. */
int psx_netplay_local_slot(void);

/* ---- diagnostics ---------------------------------------------------------------- */

/* Stamps the performance counter into point 1..3 of the newest latency
 * record: 2 the start, 3 the end of the buffer swap. */
long latency_ring_mark(unsigned point);
void latency_ring_set_present_mode(int swap_interval);

#ifdef __cplusplus
}
#endif

#endif
