/* The launcher model's operations for the accessories and data of the
 * cartridge console profiles: Transfer Pak ports, the battery save, the
 * MSU-1 audio pack, the solar sensor, integer scaling, the high-definition
 * pack, password saves, the light gun, the virtual stylus, and the ROM
 * patch with its preparation before play.
 *
 * Every operation takes the model first, does nothing (answering 0) for a
 * null model, and does nothing when its configuration flag is off; texts
 * are copied cut to their fields. The PlayStation profile offers none of
 * them. UI thread only.
 *
 * The configuration's patch fields as the model keeps them:
 * rom_patch_pointers[0] is the patched-ROM cache folder (a text),
 * rom_patch_pointers[1] the patch's description text, rom_patch_release
 * the expected SHA-1 of the patched ROM (40 hex digits; null or empty:
 * any).
 *
 * Ports, pads and saves are in launcher_ops_accessories.cpp, the light
 * gun in launcher_ops_light_gun.cpp, passwords in
 * launcher_ops_passwords.cpp, the ROM patch and the audio-pack patch in
 * launcher_ops_rom_patch.cpp. */
#ifndef PSX_LAUNCHER_LAUNCHER_OPS_PROFILES_H
#define PSX_LAUNCHER_LAUNCHER_OPS_PROFILES_H

#include "launcher/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Transfer Pak ports (0-based; port < launcher_model_pak_ports) ----------------------- */

/* The visible player count, limited by the configuration's pak_ports
 * unless the profile puts a pak on every port; at most 4. */
int launcher_model_pak_ports(const LauncherModel *model);
/* A non-empty ROM switches the pak on (state 1); the port is inspected again. */
void launcher_model_set_tpak_rom(LauncherModel *model, int port, const char *path);
void launcher_model_set_tpak_save(LauncherModel *model, int port, const char *path);
/* ROM and save emptied, state 0, inspected again. */
void launcher_model_clear_tpak(LauncherModel *model, int port);
/* State 1 on, -1 off, 0 on exactly when a ROM is set. */
int launcher_model_tpak_enabled(const LauncherModel *model, int port);
void launcher_model_toggle_tpak(LauncherModel *model, int port);

/* ---- battery save (the configuration's save_path) ----------------------------------------- */

/* The save is first copied to "<save>.bak", then replaced by the file at
 * path (through the shared writer); 1 when replaced. Nothing is replaced
 * when the existing save could not be copied. */
int launcher_model_import_sram(LauncherModel *model, const char *path);
/* The save copied to "<save>.bak", then deleted; 1 when no save is left.
 * A save that could not be copied is kept. */
int launcher_model_clear_sram(LauncherModel *model);

/* ---- MSU-1 audio pack ------------------------------------------------------------------------- */

void launcher_model_toggle_msu1(LauncherModel *model);
void launcher_model_set_msu1_dir(LauncherModel *model, const char *dir);
/* The configuration's IPS patch over the selected ROM, written beside it
 * as "<folder><stem>.msu1<ext>", which becomes the selected ROM. Messages
 * on the error stream. */
void launcher_model_apply_msu1_patch(LauncherModel *model);
void launcher_model_skip_msu1_patch(LauncherModel *model);

/* ---- solar sensor ------------------------------------------------------------------------------- */

/* Stored without leading or trailing spaces and tabs, cut to 15 and 7
 * characters; null empties. */
void launcher_model_set_solar_zip(LauncherModel *model, const char *text);
void launcher_model_set_solar_country(LauncherModel *model, const char *text);
void launcher_model_set_solar_source(LauncherModel *model, int live);
void launcher_model_set_solar_manual_step(LauncherModel *model, int step); /* 0..8 */
void launcher_model_set_solar_full_sun(LauncherModel *model, int level);   /* 300..1200 */

/* ---- scaling and the high-definition pack ------------------------------------------------- */

void launcher_model_toggle_integer_scale(LauncherModel *model);
void launcher_model_toggle_hdpack(LauncherModel *model);
void launcher_model_set_hdpack_dir(LauncherModel *model, const char *dir);

/* ---- passwords (launcher_model_password_reload is in launcher_model.h) --------------------- */

/* Without a binary save path the text (and a newline) becomes the text
 * file; with one, twelve digits 1..8 (spaces, tabs, CR, LF and "-"
 * between them) are stored as the save's record, anything else leaving
 * the file as it was. Then the text is reloaded. */
void launcher_model_password_commit(LauncherModel *model, const char *text);

/* ---- light gun and virtual stylus ------------------------------------------------------------ */

/* Each flips its flag and hands both flags to the bindings store. */
void launcher_model_toggle_zapper_mouse(LauncherModel *model);
void launcher_model_toggle_zapper_crosshair(LauncherModel *model);
int launcher_model_virtual_stylus_available(const LauncherModel *model);
int launcher_model_virtual_stylus_enabled(const LauncherModel *model); /* stylus >= 0 */
void launcher_model_toggle_virtual_stylus(LauncherModel *model);       /* negative: 1, else -1 */

/* ---- ROM patch ------------------------------------------------------------------------------- */

/* A non-empty path switches the patch on; what was prepared is forgotten. */
void launcher_model_set_rom_patch(LauncherModel *model, const char *path);
void launcher_model_clear_rom_patch(LauncherModel *model);
/* Without a patch path: off, and the status "Select a patch file first.". */
void launcher_model_toggle_rom_patch(LauncherModel *model);
/* Before play: 1 when the ROM can be played (patched, or patching off), 0
 * with the reason in the ROM status line. A patched image is verified,
 * cached as "<folder>/<ROM SHA-1>-<patch SHA-1><ext>" and becomes the
 * effective ROM path. */
int launcher_model_prepare_rom_patch(LauncherModel *model);

#ifdef __cplusplus
}
#endif

#endif
