/* On-screen messages and the volume: a toast (one line that goes away after
 * a time), a status line that stays until cleared, a vertical volume bar,
 * and the master volume (0 to 100) the audio output applies. The software
 * present path draws every overlay (these two, the rewind strip and the
 * save-state menu) over the game picture through SDL's 2D renderer with
 * host_osd_draw_sdl; the OpenGL and Vulkan paths take the same images
 * (state/overlay_font.h's image contract) and composite them themselves.
 *
 * Times are SDL's millisecond tick taken in 32 bits; an overlay lasts while
 * the tick minus its end, as a signed 32-bit number, is negative. Main
 * thread only (host frame, present paths, audio pump). All C linkage. */
#ifndef PSX_STATE_OSD_H
#define PSX_STATE_OSD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SDL_Renderer SDL_Renderer;

#define HOST_OSD_TEXT_MAX 63
#define HOST_OSD_DEFAULT_MS 2000
#define HOST_OSD_BAR_W 32
#define HOST_OSD_BAR_H 240

/* A toast of text (cut to 63 characters) for ms milliseconds (2000 for 0 or
 * less), replacing any current one; null or empty text is ignored. */
void host_osd_push(const char *text, int ms);
/* Non-empty text becomes the status line (cut to 63 characters): its
 * length. Null or empty removes it: whether one was shown. */
int host_osd_set_status(const char *text);
/* The bar at pct (0..100) for ms milliseconds (2000 for 0 or less). */
void host_osd_show_volume(int pct, int ms);

int host_volume_get(void);
/* Clamped to 0..100; the bar is not shown. */
void host_volume_set(int volume);
/* Moved by delta, clamped to 0..100, the bar shown at it for 2000 ms: the
 * new volume. */
int host_volume_adjust(int delta);

/* Whether the presenters must draw overlays this frame: the rewind strip or
 * the menu, a toast, the status line or the bar shown, or one just gone
 * (the pending clear: one more present removes it). */
int host_osd_needs_present(void);
/* The toast, else the status line: 16 n + 8 by 24 pixels for n characters. */
int host_osd_image(const uint32_t **pixels, int *width, int *height);
/* The bar: 32 x 240 pixels. */
int host_osd_volume_image(const uint32_t **pixels, int *width, int *height);
/* A presenter has drawn: whether the toast, the status line or the bar is
 * still shown; when none is, the pending clear is dropped. */
int host_osd_present_done(void);
/* Every overlay drawn with the renderer, scaled to its target; nothing for
 * a null renderer. */
void host_osd_draw_sdl(SDL_Renderer *renderer);

/* For tests: the tick in milliseconds (null: SDL_GetTicks); everything
 * forgotten (the textures too, not destroyed); and the textures made. */
void host_osd_set_clock_for_tests(uint64_t (*now_ms)(void));
void host_osd_reset_for_tests(void);
int host_osd_textures_made_for_tests(void);

#ifdef __cplusplus
}
#endif

#endif
