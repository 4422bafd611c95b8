/* What the start-up uses of the launcher and code-generation host, of the
 * mod runtime and text translation, of the hardware renderers and of the
 * runtime-compiled overlays (each module implements its part, a stand-in
 * until the module exists). C linkage but for the C++ section at the end;
 * main thread only, but for the start-up worker's body. */
#ifndef PSX_HOST_HOST_NEIGHBOURS_H
#define PSX_HOST_HOST_NEIGHBOURS_H

#include "launcher/launcher_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The code-generation host's look at the arguments, first thing in the
 * start-up: with "--setup-selfcheck" among them it prints its self-check
 * report and ends the process; otherwise it returns without effect. */
void psx_game_codegen_forward_if_built(int argc, char **argv);

/* The code-generation host's slots of the launcher's configuration record
 * (generate, rebuild and their texts), filled when this build can
 * regenerate itself; left empty otherwise. */
void psx_game_codegen_setup_apply(VorlinLauncherCConfig *config);

/* Hands the process over to the rebuilt program (started with
 * "--launcher"), which is told the disc path; ends the process with exit
 * code 1 when no rebuilt program is known or it cannot be started. Does
 * not return. */
void psx_game_codegen_relaunch_or_exit(const char *disc_path);

/* The launcher window. With preserve set, SDL stays initialised when the
 * window closes. run_window shows the launcher for the two records (the
 * settings record is edited in place) and answers 0 play (out holds the
 * disc path chosen, or is empty), 1 quit, 2 no window (or its self-test
 * ran; nothing was taken), 3 relaunch after generate or rebuild. */
void vorlin_launcher_set_preserve_sdl(int preserve);
int vorlin_launcher_run_window(const char *title, VorlinLauncherCSettings *settings,
                               const VorlinLauncherCConfig *config, const char *exe_dir, const char *disc_path,
                               char *out, size_t out_size);

/* The mod runtime's table of operations for the launcher's mod pages;
 * null when it offers none. */
VorlinLauncherCModProvider *mod_runtime_launcher_provider(void);

/* A boot-timing mark: with PSX_LAUNCHER_BOOT_TIMING (else LNG_BOOT_TIMING)
 * set and not starting with "0", one line with the milliseconds since the
 * previous mark and since the first; otherwise nothing. */
void launcher_boot_timing_mark(const char *label);

/* Live text translation: the language (PSX_LANG, when set and non-empty,
 * wins; an empty code keeps the current one, initially "en") and the
 * tables of folder's "translations" folder. */
void text_xlate_init(const char *folder, const char *language);

/* The OpenGL renderer's native-wide fast path: when on, primitives wholly
 * inside the 4:3 centre are not drawn a second time into the wide target. */
void gl_renderer_set_wide_fast(int on);

/* The OpenGL renderer's scanline overlay (strength 0..1), its display
 * aspect, and dual raster: the software rasteriser stays the authority on
 * VRAM at 1x while OpenGL presents (netplay); _cpu_auth_dual answers
 * whether dual raster is on. */
void gl_renderer_set_scanlines(int on, float strength);
void gl_renderer_set_display_aspect(int num, int den);
void gl_renderer_set_cpu_auth_dual(int on);
int gl_renderer_cpu_auth_dual(void);

/* The Vulkan renderer's display aspect. */
void vk_renderer_set_display_aspect(int num, int den);

#ifdef __cplusplus
}

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace TolvaneV4 {
/* Whether the launcher's mod pages hide the hidden features. */
void mod_runtime_set_hide_hidden_features(bool hide);

/* Resets the mod runtime and opens the catalog under mods_root (its
 * packages and state file) for the game: its id, entry PC (masked to
 * physical) and boot executable (hashed to match mod targets). False, with
 * the reason in *error (when given), when the catalog cannot be scanned or
 * its state cannot be loaded. */
bool mod_runtime_initialize(const std::filesystem::path &mods_root, const std::string &game_id, uint32_t entry_pc,
                            const std::filesystem::path &boot_exe, std::string *error);
}

/* The start-up worker's body: prepares overlay capture, the overlay loader
 * and the background compiler from game.toml's inputs (the program's
 * arguments name its folder); a failure leaves it as a standard exception.
 * Everything it is given stays unchanged until it is joined. */
void overlay_worker_main(char **const &argv, const std::filesystem::path &project_root, const std::string &game_id,
                         const bool &capture_history, const std::string &capture_persist_dir,
                         const uint32_t &config_hash, const std::vector<uint32_t> &native_block,
                         const std::string &backend, const std::string &game_toml_path,
                         const std::string &autocompile_cmd, const bool &has_autocompile_cmd,
                         const std::string &autocompile_cmd_tcc, const bool &has_autocompile_cmd_tcc);
#endif

#endif
