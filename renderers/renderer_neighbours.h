/* What the renderers' present compositors use of other subsystems' modules
 * beyond their own headers: the on-screen overlay images (messages and
 * status line, volume bar, rewind strip, save-state menu) with the overlay
 * service's present bookkeeping, and the latency ring's swap stamps. Each
 * module implements its part. Images are module-owned ARGB8888 pixels,
 * rows top-down. C linkage; main thread only. */
#ifndef RENDERERS_RENDERER_NEIGHBOURS_H
#define RENDERERS_RENDERER_NEIGHBOURS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- on-screen overlays -------------------------------------------------------- */

/* Non-zero when an overlay must be drawn this frame (or one just went and
 * one more present removes it). */
int host_osd_needs_present(void);
/* The toast or status line; 0 when none is shown. */
int host_osd_image(const uint32_t **pixels, int *width, int *height);
/* The volume bar; 0 when it is not shown. */
int host_osd_volume_image(const uint32_t **pixels, int *width, int *height);
/* Called after every present's overlay step, also when nothing was drawn. */
int host_osd_present_done(void);

/* ---- rewind strip and save-state menu ---------------------------------------------- */

/* The strip image; 0 while it is slid out. */
int psx_rewind_overlay_image(const uint32_t **pixels, int *width, int *height);
/* How far the strip is slid in, 0.0 to 1.0. */
float psx_rewind_slide(void);
/* The menu image; 0 while the menu is closed. */
int psx_savestate_menu_overlay_image(const uint32_t **pixels, int *width, int *height);

/* ---- latency ring ---------------------------------------------------------------- */

/* Stamps point 2 (the swap begins) or 3 (it ended) of the newest record. */
long latency_ring_mark(unsigned point);

#ifdef __cplusplus
}
#endif

#endif
