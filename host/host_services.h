/* The host's services to its outside callers, each exported under its
 * plain name:
 *
 *  - the savestate and rollback code tells the presentation that the
 *    machine jumped (host/state_load_notify.cpp);
 *  - mods choose presentation and loading features before the window and
 *    renderers are brought up, so that start-up picks them up
 *    (host/mod_setters.cpp; the display aspect's in host/display_aspect.h):
 *    each answers 1 when accepted, with a "tolvane: mod selected" line on
 *    standard output for most, and 0 with a "tolvane: mod rejected" line
 *    on standard error, changing nothing, when refused;
 *  - the debug server reads and changes video settings
 *    (host/debug_video.cpp).
 *
 * C linkage for all; emulation thread only. */
#ifndef PSX_HOST_HOST_SERVICES_H
#define PSX_HOST_HOST_SERVICES_H

#include <cstdint>

#include "input/controller_policy.h"

extern "C" {

/* ---- savestates and rollback ------------------------------------------------------- */

/* A finished save (is_load 0) or load of slot 0..11: "Saved slot %d",
 * "Save failed slot %d", "Loaded slot %d" or "Load failed slot %d" (slot +
 * 1) on screen for 2000 ms. A good load also withholds input still held
 * from the menu (the save-state input guard); a good save has the
 * save-state menu re-read its slots. */
void psx_frontend_on_savestate_notify(int is_load, int slot, int ok);
/* After a state load or a rewind: the mod runtime re-applies its writes;
 * the next present happens even with the display off; smoothing, the frame
 * pacer and the FPS readout start afresh; the audio pump resynchronises;
 * the 24-bit hold and cut-over restart; both hardware renderers restage
 * VRAM and redraw; the post-load probe is armed when asked for. */
void psx_frontend_on_savestate_loaded(void);
/* After a rollback snapshot load: the audio resync, the 24-bit hold and
 * cut-over (the present forced while a video shows), the renderers'
 * restage and redraw, then the netplay core's own step. */
void psx_frontend_on_rb_snap_loaded(void);

/* ---- mod setters ------------------------------------------------------------------------- */

/* Bezel artwork (a PNG path, not empty); selects OpenGL. */
int psx_mod_set_bezel_artwork(const char *path);
/* Load acceleration: the host speed multiplier (0 uncapped, at most 1024)
 * and the frames it stays on after a load (at most 60); silent. */
int psx_mod_set_load_acceleration(uint32_t multiplier, uint32_t release_frames);
/* Disc speed: a divisor 1..1024 (the budget ignored), or divisor 0 with an
 * instant-read budget of 1..256 sectors per frame; silent. */
int psx_mod_set_disc_speed(uint32_t divisor, uint32_t instant_budget);
/* The guest's frame rate fixed at fps (60..1000; vsync off unless 60), or
 * uncapped (0). */
int psx_mod_set_native_vblank_rate(uint32_t fps);
/* Presentation-only frame interpolation at fps presents per second
 * (60..1000, 0 the display's rate); selects OpenGL, vsync off. */
int psx_mod_set_frame_interpolation(uint32_t fps);
/* Its blend: 0 linear crossfade, 1 motion-adaptive, 2 hold. */
int psx_mod_set_frame_interpolation_blend(uint32_t kind);
/* Its source: 0 every guest vblank, 1 guest frame flips. */
int psx_mod_set_frame_interpolation_source(uint32_t source);
/* Automatic FMV skipping, 0 or 1. */
int psx_mod_set_auto_skip_fmv(int on);
/* Player 1's pad forced to mode 1 (analog) or 2 (digital); player 0 only. */
int psx_mod_set_controller_mode_override(uint32_t player, uint32_t mode);
/* A controller presentation policy for player 0: the callback, the mode
 * shown before it first answers (1 or 2) and whether the pad takes the
 * guest's configuration commands. */
int psx_mod_set_controller_presentation_policy(uint32_t player, ControllerPolicyCallback callback,
                                               uint32_t initial_mode, int config_capable);
/* The 60 FPS smoothing on (non-zero) or off; answers the new setting. */
int psx_smooth_60fps_set(int on);

/* ---- video settings for the debug server ------------------------------------------------ */

/* Scanlines on or off; the strength (0..1) only when within range; both
 * reach the OpenGL renderer. */
void psx_video_set_scanlines(int on, float strength);
/* The switch; the strength through the optional pointer. */
int psx_video_get_scanlines(float *out_strength);
/* Each pointer optional: the internal resolution (PSX_INTERNAL_RESOLUTION's
 * when that was given), the reference lines, the requested scale, the
 * high-DPI window flag, and the window's size in points and in pixels (0
 * without a window). */
void psx_video_resolution_info(int *internal_res, int *ref_lines, int *requested_scale, int *hidpi_window,
                               int *window_w, int *window_h, int *pixel_w, int *pixel_h);
/* Each pointer optional: automatic FMV skipping, the guest addresses of
 * the movie-length table and of the movie number, the no-XA hold frames,
 * and the game.toml in use ("(null)" for none). */
void debug_get_fmv_config(uint32_t *auto_skip_fmv, uint32_t *total_table, uint32_t *movie_id, uint32_t *no_xa_hold,
                          const char **config_path);

}

#endif
