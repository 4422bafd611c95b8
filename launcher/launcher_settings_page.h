/* The Settings page: its one- or two-column layout of the profile's
 * settings panels, the DISPLAY panel with its rows, the AUDIO and SYSTEM
 * panels, and the choice tables the rows list. Every row reads the model
 * each frame and writes through a launcher_model_ operation in the frame
 * of the click. UI thread, inside a frame. */
#ifndef PSX_LAUNCHER_LAUNCHER_SETTINGS_PAGE_H
#define PSX_LAUNCHER_LAUNCHER_SETTINGS_PAGE_H

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"

/* 1 while the Settings page uses two columns (initially 1); stored by
 * draw_settings before it draws any panel, read by the panels to choose
 * their frame. */
extern unsigned char g_settings_two_col;

/* One row of a choice table: the stored value and its label. */
struct SettingsChoice {
    int value;
    const char *label;
};
extern const SettingsChoice kScaleChoices[6];
extern const SettingsChoice kFullscreenChoices[3];
extern const SettingsChoice kRunAheadChoices[5];
extern const SettingsChoice kVsync[3]; /* Off (2), On (1), Adaptive (3) */

/* The width of a combo and of a row's button, and a row button's height. */
constexpr float kSettingsControlW = 150.0f;
constexpr float kSettingsButtonH = 30.0f;

/* The display panel has a row beyond the fixed ones (its frame then fits
 * its content); the compact layout is the one without any of the main
 * display offers. */
bool settings_display_tall(const LauncherModel *model);
bool settings_display_compact(const LauncherModel *model);
/* The audio panel has the high-quality SPU, language or device rows. */
bool settings_audio_tall(const LauncherModel *model);
/* The host's output devices before the list's first null (0 without a
 * list). */
int settings_audio_device_count(const LauncherModel *model);

/* Begins a panel's bordered child `id`: fitted to its content when fit,
 * else filling its column without scrolling. The caller draws when it
 * answers true and ends the child either way. */
bool settings_panel_begin(const char *id, bool fit);

/* A tooltip of text (untranslated) for the last item: after the normal
 * hover delay, or at once; both also while the item is disabled. */
void settings_tooltip(const char *text);
void settings_tooltip_now(const char *text);

/* The DISPLAY rows and their single rows. */
void draw_display_controls(LauncherModel *model, const LauncherTheme *theme);
void row_window_scale(LauncherModel *model, const LauncherTheme *theme);
void row_fullscreen(LauncherModel *model, const LauncherTheme *theme);
void row_run_ahead(LauncherModel *model, const LauncherTheme *theme);
void draw_aspect_row(LauncherModel *model, const LauncherTheme *theme);
/* The shader preset row (hosts offering shaders). */
void draw_shader_row(LauncherModel *model, const LauncherTheme *theme);

/* The AUDIO and SYSTEM rows. */
void draw_audio_controls(LauncherModel *model, const LauncherTheme *theme);
void draw_system_controls(LauncherModel *model, const LauncherTheme *theme);
/* The SOLAR SENSOR panel's rows (hosts declaring the sensor). */
void draw_solar_controls(LauncherModel *model, const LauncherTheme *theme);

#endif
