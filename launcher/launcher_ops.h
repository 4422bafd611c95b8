/* The launcher model's row operations: what the settings, controller and
 * dashboard pages call to change the model's settings copy or its capture
 * state, one operation per row action, and the texts those rows show.
 *
 * Every operation takes the model first and keeps each value inside its
 * limits. A row the host does not offer (its offers flag in the model) is
 * left alone by its operation. A null model changes nothing; labels then
 * answer their stated default text, or "" when none is stated. Labels
 * that format a number answer a static buffer of their own operation,
 * overwritten by its next call. UI thread only.
 *
 * Display and renderer rows are in launcher_ops_display.cpp, audio,
 * system and page rows in launcher_ops_system.cpp, players, pads and
 * memory-card slots in launcher_ops_controls.cpp, binding captures in
 * launcher_ops_capture.cpp. */
#ifndef PSX_LAUNCHER_LAUNCHER_OPS_H
#define PSX_LAUNCHER_LAUNCHER_OPS_H

#include "launcher/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- window, scaling and view mode ------------------------------------------------- */

void launcher_model_cycle_scale(LauncherModel *model);           /* 1..6, then 1 */
void launcher_model_set_scale(LauncherModel *model, int scale);  /* limited to 1..6 */
const char *launcher_model_scale_label(const LauncherModel *model); /* "3x" */
void launcher_model_toggle_filter(LauncherModel *model);
/* Nearest, Linear, Sharp fractional (alt_filter), then Nearest. */
void launcher_model_cycle_scaling_filter(LauncherModel *model);
const char *launcher_model_scaling_filter_label(const LauncherModel *model);
void launcher_model_toggle_affine_filter(LauncherModel *model);
void launcher_model_toggle_frame_blend(LauncherModel *model);
void launcher_model_set_run_ahead(LauncherModel *model, int frames); /* limited to 0..4 */
void launcher_model_toggle_widescreen(LauncherModel *model);
void launcher_model_toggle_adaptive_view(LauncherModel *model);
/* The view-mode row: the host's aspect names (then "Adaptive" when
 * offered), or the built-in aspects under the aspect mask, or Native,
 * "16:9 fixed" and "Adaptive". */
void launcher_model_cycle_view_mode(LauncherModel *model);
const char *launcher_model_view_mode_label(const LauncherModel *model);
void launcher_model_cycle_display_layout(LauncherModel *model);
const char *launcher_model_display_layout_label(const LauncherModel *model);
void launcher_model_ws_cells_delta(LauncherModel *model, int delta); /* 1..16, 0 counting as 8 */
const char *launcher_model_ws_cells_label(const LauncherModel *model); /* "8 cells" */
/* Aspect choice 0 (4:3) always, 1 (16:9) and 2 (21:9) under the mask. */
int launcher_model_aspect_offered(const LauncherModel *model, int choice);
/* Still while the adaptive view runs fullscreen. */
void launcher_model_cycle_aspect(LauncherModel *model);
const char *launcher_model_aspect_label(const LauncherModel *model);
void launcher_model_cycle_window_size(LauncherModel *model); /* 960, 1280, 1600, 1920 */
const char *launcher_model_window_size_label(const LauncherModel *model); /* "1280 × 960" */

/* ---- renderer -------------------------------------------------------------------------- */

int launcher_model_renderer_offered(const LauncherModel *model);
int launcher_model_renderer_count(const LauncherModel *model);
const char *launcher_model_renderer_id(const LauncherModel *model);
const char *launcher_model_renderer_note(const LauncherModel *model); /* may be null */
const char *launcher_model_renderer_label_at(const LauncherModel *model, int index);
const char *launcher_model_renderer_label(const LauncherModel *model);
void launcher_model_set_renderer(LauncherModel *model, int index);
void launcher_model_toggle_renderer(LauncherModel *model);
/* Selects the listed identifier equal to id; an unlisted one changes nothing. */
void launcher_model_set_renderer_id(LauncherModel *model, const char *id);
void launcher_model_set_vsync(LauncherModel *model, int mode); /* 1 on, 2 off, 3 adaptive */

/* ---- resolution, filtering and shaders ---------------------------------------------------- */

void launcher_model_cycle_supersampling(LauncherModel *model); /* 1..4 */
const char *launcher_model_supersampling_label(const LauncherModel *model);
/* The host's internal-resolution list (labels with their values in lines). */
int launcher_model_internal_resolution_offered(const LauncherModel *model);
int launcher_model_internal_resolution_count(const LauncherModel *model);
const char *launcher_model_internal_resolution_note(const LauncherModel *model); /* may be null */
const char *launcher_model_internal_resolution_label_at(const LauncherModel *model, int index);
int launcher_model_internal_resolution_index(const LauncherModel *model); /* -1: not listed */
const char *launcher_model_internal_resolution_label(const LauncherModel *model);
void launcher_model_set_internal_resolution(LauncherModel *model, int index);
void launcher_model_cycle_aa(LauncherModel *model); /* off, 2x, 4x, 8x */
const char *launcher_model_aa_label(const LauncherModel *model);
void launcher_model_toggle_texture_filter(LauncherModel *model);
const char *launcher_model_texture_filter_label(const LauncherModel *model);
void launcher_model_cycle_fmv_filter(LauncherModel *model); /* nearest, bilinear, sharp, bicubic */
const char *launcher_model_fmv_filter_label(const LauncherModel *model);
/* A non-empty preset path also switches the output to the renderer that
 * runs shaders; clearing keeps the renderer. */
void launcher_model_set_shader_path(LauncherModel *model, const char *path);
void launcher_model_clear_shader_path(LauncherModel *model);
void launcher_model_toggle_geometry_correction(LauncherModel *model);
void launcher_model_toggle_perspective_texturing(LauncherModel *model);
/* Geometry correction is on but does nothing at native resolution. */
int launcher_model_geometry_correction_inert(const LauncherModel *model);
void launcher_model_cycle_screen_kind(LauncherModel *model);
const char *launcher_model_screen_kind_label(const LauncherModel *model);
void launcher_model_toggle_scanlines(LauncherModel *model);
void launcher_model_set_scanline_strength_pct(LauncherModel *model, int pct); /* limited to 1..100 */
int launcher_model_scanline_strength_pct(const LauncherModel *model);         /* 50 when unset */
void launcher_model_toggle_frame_interp(LauncherModel *model);
void launcher_model_cycle_interp_fps(LauncherModel *model); /* display, 90, 120, 144, 165, 240 */
const char *launcher_model_interp_fps_label(const LauncherModel *model);

/* ---- pages, defaults, audio and system rows ---------------------------------------------- */

/* Pages 0..9 (above: ignored); entering and leaving the netplay pages
 * tells the host's netplay_activated. */
void launcher_model_set_view(LauncherModel *model, unsigned page);
void launcher_model_open_config(LauncherModel *model, int player); /* the Controller page */
const char *launcher_view_name(unsigned page);                    /* "?" above 7 */
int launcher_model_can_restore_defaults(const LauncherModel *model);
void launcher_model_request_restore_defaults(LauncherModel *model);
/* The host's defaults over the whole settings copy, then rewind and
 * run-ahead kept in their sets. */
void launcher_model_restore_defaults(LauncherModel *model);
void launcher_model_cancel_restore_defaults(LauncherModel *model);
void launcher_model_cycle_freq(LauncherModel *model); /* 32000, 44100, 48000, 32040 Hz */
const char *launcher_model_freq_label(const LauncherModel *model);
void launcher_model_volume_delta(LauncherModel *model, int delta); /* 0..100 */
void launcher_model_set_audio_device(LauncherModel *model, const char *name); /* null or "": the default */
const char *launcher_model_audio_device_label(const LauncherModel *model);
void launcher_model_toggle_spu_hq(LauncherModel *model);
void launcher_model_toggle_skip_fmv(LauncherModel *model);
void launcher_model_toggle_turbo_loads(LauncherModel *model);
void launcher_model_cycle_fullscreen(LauncherModel *model); /* off, borderless, exclusive */
const char *launcher_model_fullscreen_label(const LauncherModel *model);
void launcher_model_set_fullscreen(LauncherModel *model, int mode);
void launcher_model_toggle_fullscreen(LauncherModel *model);
void launcher_model_cycle_language(LauncherModel *model);
const char *launcher_model_language_label(const LauncherModel *model);
/* Skipping the launcher: switched off at once, switched on after the
 * confirmation (skip_confirm raised). */
void launcher_model_request_skip_toggle(LauncherModel *model);
void launcher_model_skip_confirm(LauncherModel *model);
void launcher_model_skip_cancel(LauncherModel *model);
void launcher_model_toggle_rewind_enabled(LauncherModel *model);
void launcher_model_cycle_rewind_depth(LauncherModel *model); /* 50, 100, 150, 200 */
const char *launcher_model_rewind_depth_label(const LauncherModel *model);
void launcher_model_cycle_rewind_interval(LauncherModel *model); /* 1, 4, 8, 12, 15, 30 frames */
const char *launcher_model_rewind_interval_label(const LauncherModel *model);
void launcher_model_cycle_vsync(LauncherModel *model); /* on, off, adaptive */
const char *launcher_model_vsync_label(const LauncherModel *model);
void launcher_model_toggle_vsync(LauncherModel *model);

/* ---- memory-card slots (0 and 1; others ignored) ------------------------------------------ */

/* The slot's path (null: empty), inspected through the host's inspector. */
void launcher_model_set_memcard_path(LauncherModel *model, int slot, const char *path);
/* A freshly formatted card written at path and chosen for the slot: 1, or
 * 0 when it could not be written (the slot keeps its path and marks). */
int launcher_model_new_memcard(LauncherModel *model, int slot, const char *path);
void launcher_model_toggle_memcard(LauncherModel *model, int slot);

/* ---- players and pads (players 0..7) ----------------------------------------------------- */

/* The player columns shown: two unless the multitap is on. */
int launcher_model_visible_player_count(const LauncherModel *model);
int launcher_model_multitap_available(const LauncherModel *model);
int launcher_model_multitap_enabled(const LauncherModel *model);
void launcher_model_toggle_multitap(LauncherModel *model);
int launcher_model_multitap_analog_available(const LauncherModel *model);
int launcher_model_multitap_analog_enabled(const LauncherModel *model);
void launcher_model_toggle_multitap_analog(LauncherModel *model);
int launcher_model_netplay_room_max_players(const LauncherModel *model, int room_kind);
/* None, keyboard, gamepad; the pad type follows the source. */
void launcher_model_cycle_player_src(LauncherModel *model, int player);
/* Source 2 binds the gamepad (its SDL instance, name and GUID; null name:
 * "Gamepad"); other sources unbind it. */
void launcher_model_set_source(LauncherModel *model, int player, int source, int instance, const char *name,
                               const char *guid);
const char *launcher_model_player_src_label(const LauncherModel *model, int player);
void launcher_model_set_pad_mode(LauncherModel *model, int player, int mode);
int launcher_model_active_button_count(const LauncherModel *model, int player);
void launcher_model_deadzone_delta(LauncherModel *model, int player, int delta); /* 0..100 */
void launcher_model_set_deadzone(LauncherModel *model, int player, int pct);
/* Players 1 and 2 together: 0, 5, ... 50, then 0. */
void launcher_model_cycle_deadzone_pct(LauncherModel *model);
const char *launcher_model_deadzone_pct_label(const LauncherModel *model);
void launcher_model_set_mouse_source(LauncherModel *model, int on);
void launcher_model_set_mouse_sensitivity(LauncherModel *model, float sensitivity); /* 0.01..0.5 */
void launcher_model_toggle_mouse_invert_x(LauncherModel *model);
void launcher_model_toggle_mouse_invert_y(LauncherModel *model);
void launcher_model_set_mouse_bind(LauncherModel *model, int button, int action); /* button 0..2 */
void launcher_model_set_gyro_sensitivity(LauncherModel *model, float scale);       /* 0.25..4.0 */
const char *launcher_button_name(int index); /* the twelve-button pad's names, "?" past them */
const char *launcher_hotkey_name(int index); /* the 18 hotkeys, "?" past them */

/* ---- binding captures --------------------------------------------------------------------- */

/* Arms a capture of one pad action of the selected player (key, alternate
 * key slot 1, or gamepad input). */
void launcher_model_begin_capture(LauncherModel *model, int action);
void launcher_model_begin_capture_slot(LauncherModel *model, int action, int slot);
void launcher_model_begin_pad_capture(LauncherModel *model, int action);
/* All 24 PlayStation actions in turn; the shell advances after each
 * delivered binding. */
void launcher_model_begin_map_all(LauncherModel *model);
void launcher_model_map_all_advance(LauncherModel *model);
/* A host shortcut row's key (pad 0) or gamepad input (pad 1). */
void launcher_model_begin_assist_capture(LauncherModel *model, int shortcut, int pad);
void launcher_model_set_captured_key(LauncherModel *model, int key);
void launcher_model_set_captured_pad(LauncherModel *model, int code);
void launcher_model_cancel_capture(LauncherModel *model);
void launcher_model_reset_player_bindings(LauncherModel *model, int player);
void launcher_model_reset_assist_bindings(LauncherModel *model);
void launcher_model_begin_hk_capture(LauncherModel *model, int hotkey); /* 0..17 */
void launcher_model_cancel_hk_capture(LauncherModel *model);
void launcher_model_begin_camera_capture(LauncherModel *model, int binding); /* 0..11 */
void launcher_model_cancel_camera_capture(LauncherModel *model);

#ifdef __cplusplus
}
#endif

#endif
