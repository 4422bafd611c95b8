/* The display aspect and the widescreen projection. The window shows the
 * guest's picture at g_video_aspect_num : g_video_aspect_den (start-up's
 * 4:3, 16:9, 21:9, or the window's own shape in the adaptive view), and
 * the projection follows it once widescreen is engaged (the host frame
 * engages it when the game has started):
 *
 *   mode 0  plain 4:3;
 *   mode 1  the GTE draws a wider field of view into the 4:3 frame, which
 *           the present stretches (the GTE at the display aspect);
 *   mode 2  native-wide: the GTE stays 4:3 and the GPU draws extra columns.
 *
 * A netplay split screen in local-viewport mode widens only the local
 * half: native-wide while the guest's last frames were drawn as two
 * halves, else mode 1.
 *
 * An aspect that a mod or the debug server chooses must have both terms in
 * 1..99 and lie between 4:3 and 32:9. The mod, debug and native-wide
 * setters below are exported for mods and the debug server. Emulation
 * thread only. */
#ifndef PSX_HOST_DISPLAY_ASPECT_H
#define PSX_HOST_DISPLAY_ASPECT_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The last projection applied (mode, aspect); mode -1 makes the next
 * refresh apply whatever it finds. */
extern int g_ws_projection_mode, g_ws_projection_num, g_ws_projection_den;
/* The adaptive view follows the window's shape up to its widest aspect,
 * max_num : max_den (0:0 no limit; 16:9 at start). */
extern bool g_ws_adaptive_view;
extern int g_ws_adaptive_max_num, g_ws_adaptive_max_den;

/* 1 when num:den may be chosen: both terms 1..99, 4:3 <= num:den <= 32:9. */
int display_aspect_valid(uint32_t num, uint32_t den);

/* Applies the projection for the current aspect and native-wide setting
 * to the GTE and the GPU; nothing before widescreen is engaged or when
 * neither the mode nor the aspect changed since the last time. */
void refresh_widescreen_projection(void);

/* The adaptive view, once per host frame with a window: the window's shape
 * (as a reduced ratio, or the widest allowed aspect when the window is
 * wider, or 4:3 when it is not wider than 4:3), fitted to what OpenGL's
 * native-wide surface can fill; a change reaches both hardware renderers,
 * the SDL renderer's logical size and the projection. */
void refresh_adaptive_display_aspect(void);

/* A new session: no adaptive view, its limit back to 16:9. */
void display_aspect_reset_session(void);

/* The native-wide setting (0/1); setting it re-applies the projection. */
void psx_ws_set_native_wide(int on);
int psx_ws_get_native_wide(void);

/* Mods: a fixed aspect (the adaptive view off; the renderers pick it up at
 * start-up or at the next refresh), or the adaptive view up to max_num :
 * max_den (0, 0: no limit). 1 when accepted; a refusal is reported on
 * standard error and changes nothing. */
int psx_mod_set_fixed_display_aspect(uint32_t num, uint32_t den);
int psx_mod_set_adaptive_display_aspect(uint32_t max_num, uint32_t max_den);

/* The debug server: adaptive as the mod setter; a fixed aspect also
 * reaches both renderers, the SDL renderer's logical size and the
 * projection at once. 1 when accepted. */
int psx_debug_display_aspect(uint32_t num, int den, int adaptive);

/* A netplay split-screen session's start (on) or none: the GPU's local
 * viewport for the local slot, and the aspect preset of game.toml (1 16:9,
 * 2 21:9, 3 16:9 adapting up to 21:9); off, outside local-viewport mode or
 * without a preset the local viewport is switched off. */
void apply_netplay_local_viewport_aspect(int on);

#ifdef __cplusplus
}
#endif

#endif
