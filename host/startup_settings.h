// The start-up's settings.toml: the player's file beside the executable
// (written by the launcher), then the settings that mods own on this
// console, then the display's environment overrides.
//
// Loading: executable folder / "settings.toml", its path kept in
// g_lnch_settings_path. A file that is not readable TOML (a syntax error,
// or an entry of that name that cannot be read) is renamed over
// "settings.toml.bad" (one rename, so a failed one leaves both files as
// they were) and "Settings file ignored" is shown (launcher_warning:
// stderr, and a box unless headless); the run goes on as without the file.
// A missing file says nothing; keys with invalid values were dropped by
// the reader and leave the game.toml value in force.
//
// Every key present then overrides, in this order: skip_launcher; the
// renderer (Vulkan only when game.toml offers it, else OpenGL with a
// line); player name and lobby address (when not empty); supersampling
// (clears the internal resolution), internal resolution; window width,
// antialiasing, texture and video filters, precise geometry, screen-colour
// model, scanlines, the automatic video skip; turbo_loads (deprecated: a
// line, no effect); fast boot, BIOS high-level emulation, fullscreen,
// aspect; audio rate and SPU quality; rewind; the four pad hotkeys
// (startup_hotkey_pad_code); the BIOS path (only when the command line
// named no BIOS); the disc path (only without --disc) and the disc of a
// multi-disc set (startup_settings_select_disc); memory-card folder, card
// paths and switches; multitap; language; player 1's device, mode and dead
// zones; g_offline_pad_count = 1; input latency, vsync, frame
// interpolation.
//
// Mod-owned (on stdout when a value is forced back): the pad mode goes
// back to game.toml's when it locks it (digital: digital pads forced,
// multitap analog off); Skip FMVs off; frame interpolation off; aspect 4:3.
//
// Environment, after those (each only when set; decimal, no number reads
// 0): PSX_LOW_LATENCY_INPUT, PSX_SMOOTH_60FPS and PSX_FRAME_INTERPOLATION
// on when not 0; PSX_VSYNC as given; PSX_FRAME_INTERPOLATION_FPS only when
// 0 or above 89. Main thread only.
#ifndef PSX_HOST_STARTUP_SETTINGS_H
#define PSX_HOST_STARTUP_SETTINGS_H

#include <filesystem>

#include "config/config_loader.h"
#include "host/startup_globals.h"

// settings.toml at path, a broken one moved aside with the warning (then
// the record is empty).
TolvaneV4::UserSettings startup_settings_load(const std::filesystem::path &path);

// Every override of the record, in the order above.
void startup_settings_apply(StartupValues &values, const TolvaneV4::UserSettings &settings);

// The disc of a multi-disc set (values.discs) for settings.toml's [disc]
// selected (has_selected, selected): values.disc_number, and the default
// disc path when the selection names another disc.
void startup_settings_select_disc(StartupValues &values, bool has_selected, int selected);

// The settings mods own, forced back; game_pad_mode is game.toml's.
void startup_settings_mod_owned(StartupValues &values, int game_pad_mode);

// The display's environment overrides.
void startup_settings_environment(void);

// A gamepad shortcut code as stored: 0 and the codes that name a shortcut
// (1..26, 100..111, above 1000) as given, anything else fallback.
int startup_hotkey_pad_code(int code, int fallback);

#endif
