// The start-up's game.toml: found, loaded through the configuration reader
// and spread into the start-up values, the start-up's globals and the
// setters of the subsystems that keep their settings themselves. The
// GameConfig record lives only while it is spread.
//
// Finding it: --game P is used as given when absolute, else as runtime file
// lookup finds it (host/runtime_files.h: as given, beside the executable,
// above it), else as given. Without --game only the build's own file is
// taken: "game.toml" beside the executable or above it within the
// project (project_folder_holding), never one in the working folder, since
// game.toml names shell commands that the overlay compiler runs.
//
// Spreading, in this order (each line on stdout):
//   the [game] values, the BIOS boot switches and offer_vulkan;
//   g_offline_pad_count = 1; the netplay disc requirements and the local
//   viewport; the disc maps and the default disc; window title, memory-card
//   folder, text_xlate_init, language, disc speed and warm routes;
//   "... is DEPRECATED and ignored ..." for [runtime] turbo_loads or
//   offer_turbo_loads; "tolvane: turbo_audio_sink enabled (opt-in)";
//   idle skip (PSX_IDLE_SKIP, set even empty, wins: on when it starts with
//   "1") with "tolvane: idle_skip enabled|disabled[ (environment override)]";
//   the precise-slice switches; both event-horizon site lists; the video
//   and video-skip globals; the widescreen hand-off (below); SPU quality,
//   the automatic video skip and player 1's controller values; the
//   multitap port and multitap analog (each only when given), the legacy
//   pad configuration; PSX_GL_FORCE_CPU_PRESENT (non-empty, not starting
//   with "0": g_gl_fbo_present = 0); the mod pages' hidden features;
//   s_openbios_allowed; the thread scheduler's default; the overlay region
//   with "tolvane: overlay_region_floor = 0x%05X (game text end),
//   text_image_lo = 0x%05X"; the overlay start-up inputs (only with
//   [runtime] overlay_cache); "tolvane: loaded game config PATH (NAME, ID)";
//   the picker's game name.
//
// Without a game.toml nothing of this runs: no setter is called, no line
// is written, and PSX_IDLE_SKIP, PSX_GL_FORCE_CPU_PRESENT and
// PSX_OVERLAY_REGION_FLOOR are not read here. Main thread only.
#ifndef PSX_HOST_STARTUP_GAME_CONFIG_H
#define PSX_HOST_STARTUP_GAME_CONFIG_H

#include <filesystem>

#include "config/config_loader.h"
#include "host/startup_globals.h"

// The game.toml to use for --game cli_game_path (null when not given) and
// the executable named by argv0; empty for none.
std::filesystem::path startup_game_config_find(const char *cli_game_path, const char *argv0);

// Everything above but finding and loading: cfg into values, the globals
// and the setters.
void startup_game_config_spread(StartupValues &values, const TolvaneV4::GameConfig &cfg);

// The widescreen hand-off: the sprite anchor and HUD squash kept for the
// projection, then game.toml's widescreen, cull, background, dome and
// backdrop tables handed to their setters, in the order the widescreen
// machinery expects (g_ws_native_wide between the gameplay gate and the
// native-wide HUD corners, OpenGL's wide fast path on unless
// nw_full_mirror). The cull immediates and backdrop sites go over only
// when given. Also what the headless runner applies for --game-config.
void startup_apply_widescreen_config(const TolvaneV4::GameConfig &cfg);

// The width handed with the clip-edge x load sites: [widescreen.cull]
// clip_edge_width, or when that is 0 the first screen width immediate, or
// 320 when there is none.
int startup_clip_edge_width(const TolvaneV4::GameConfig &cfg);

#endif
