// The launcher's binding model: the one layer through which the launcher's
// controller pages show and edit, for up to eight players, the primary and
// alternate key and the gamepad source of each pad input, and the host
// hotkeys. It opens the binding stores of the console profile the launcher
// model chose, keeps the display rows inside LauncherModel (key_labels,
// alt_key_labels, pad_labels of 32 bytes, hotkey_labels), passes every edit
// to its store (which writes its file at once), keeps each gamepad
// player's pad in step with the pads connected and the pads input.ini
// remembers, and before play gives every chosen pad its own
// [mapping.<guid>] section in input.ini, where the runtime's controller
// maps (input/controller_map.h) find it.
//
// Profile "psx": keybinds.ini through the launcher's PSX keyboard store
// (input/psx_binds.h; players 1 to 5 kept, 6 to 8 read unbound), input.ini
// beside it through the PSX pad layout (input/psx_pad_binds.h), 24 inputs in
// the stores' order. "n64", "nes", "genesis", "gb" and "gbc" have stores
// of their own and "snes" its pad tokens in config.ini (below). Any other
// profile, or none, and "snes" for its keys: the generic keyboard store
// (input/keybinds.h), players 1 and 2, 12 inputs (up, down, left, right,
// A, B, X, Y, L, R, Start, Select; "gba" 10, without X and Y).
//
// Players are numbered 1 to 8 unless stated. Nothing is returned unless
// stated; a missing model, a player, input or slot out of range, and a psx
// operation under another profile change nothing. Binding codes: 0
// unbound, an SDL scancode below 512, 513 to 517 mouse buttons 1 to 5
// (shown "(unbound)", SDL's scancode name, "Mouse1" to "Mouse5").
// Launcher main thread only; C linkage.
#ifndef PSX_INPUT_LAUNCHER_BINDS_H
#define PSX_INPUT_LAUNCHER_BINDS_H

#include <cstddef>
#include <cstdint>

#include "launcher/launcher_model.h"

extern "C" {

// The host's config.ini (hotkeys) and key-bindings file, as the last
// launcher_binds_load was given them (the caller keeps the texts alive);
// null or empty means "config.ini" and "keybinds.ini" in the current
// folder. input.ini is always the key-bindings file's sibling.
extern const char *g_launcher_config_path;
extern const char *g_launcher_keybinds_path;

// Keeps the paths, opens the profile's stores (psx: keybinds.ini, written
// with its defaults when missing, and input.ini, created when missing;
// then the pad names are hydrated), fills the rows of players 1 to 8 and
// the hotkey labels (launcher_hotkeys.h).
void launcher_binds_load(LauncherModel *model, const char *config_path, const char *keybinds_path);
// Rebuilds the rows of players 1 to 8 from the stores.
void launcher_binds_refresh(LauncherModel *model);

// psx: the key of that slot (0 primary, 1 alternate) of input 0..23; a
// non-zero code held by the input's other slot leaves it there. Then both
// key rows of the player are relabelled. Codes outside the three ranges
// above are refused.
void launcher_binds_set_button_slot(LauncherModel *model, int player, int input, int slot, int32_t code);
// psx: slot 0 of the same; other profiles: the generic store's key of
// players 1 and 2, saved at once.
void launcher_binds_set_button(LauncherModel *model, int player, int input, int32_t code);
// psx, a player with a pad GUID: kind 0 clears the input's source, 1 sets
// SDL gamepad button number, 2 SDL gamepad axis number in direction's sign
// (-1 or +1); the pad is remembered under the player's pad name and that
// input's label rebuilt.
void launcher_binds_set_pad_button(LauncherModel *model, int player, int input, int kind, int number, int direction);
// psx: a player with a pad GUID gets that pad's mapping reset, any other
// its keyboard defaults; other profiles: the generic defaults, saved. The
// player's rows are rebuilt.
void launcher_binds_reset_player(LauncherModel *model, int player);
// psx: keybinds.ini rewritten from the store, the player's rows rebuilt.
void launcher_binds_save_psx_keyboard(LauncherModel *model, int player);

// ---- the players' pads (launcher_binds_pads.cpp), psx only ----------------------------------

// A pad name "counts" when it is neither empty nor "Gamepad".

// Gamepad players with a GUID whose name does not count take the name
// input.ini remembers, else the fallback label.
void launcher_binds_hydrate_psx_pad_names(LauncherModel *model);
// Player index 0..7 (clamped into that range), a gamepad player with a
// GUID: the remembered name when it counts, and the remembered dead zone;
// then the player's rows.
void launcher_binds_apply_psx_pad_profile(LauncherModel *model, int index);
// A gamepad player's pad stored as a remembered profile under its name
// (the fallback label when it does not count) and dead zone.
void launcher_binds_save_psx_gamepad(LauncherModel *model, int player);
// A player with a GUID (any source): the pad's name, chosen by the player;
// a null or empty name changes nothing.
void launcher_binds_rename_psx_gamepad(LauncherModel *model, int player, const char *name);
// The player's pad forgotten; every gamepad player holding it becomes a
// keyboard player; all rows rebuilt.
void launcher_binds_delete_psx_gamepad(LauncherModel *model, int player);

// "Controller" for a missing or empty GUID, "Controller <guid>" for one
// shorter than 8 characters, else "Controller …" and its last 8; cut to cap.
void launcher_binds_psx_fallback_pad_label(const char *guid, char *out, size_t cap);

// The pads input.ini remembers, in its order.
int launcher_binds_psx_known_count(void);
// Pad index's GUID and label (its name, or the fallback form); 1 when index
// names a pad, else 0.
int launcher_binds_psx_known_at(int index, char *guid_out, size_t guid_cap, char *label_out, size_t label_cap);
// 1 when the player chose the remembered pad's name; 0 for a missing or
// empty GUID.
int launcher_binds_psx_name_is_custom(const char *guid);

// Every frame, with the connected pads: gamepad players among the visible
// ones without a GUID take the first free connected pad (else the first),
// or with none connected the first remembered pad no other player holds;
// a player whose pad is connected takes its instance and name, one whose
// pad is not keeps its GUID with instance 0 and the remembered or fallback
// name. Keyboard and none players are not touched.
void launcher_binds_sync_psx_pad_sources(LauncherModel *model, const LauncherPadInfo *pads, int count);
// Once, as play starts: every gamepad player of the eight settles its pad
// and stores it as a remembered profile with a mapping of its own.
void launcher_binds_prepare_psx_launch(LauncherModel *model, const LauncherPadInfo *pads, int count);

// ---- the other console profiles (launcher_binds_other.cpp, launcher_binds_snes.cpp) -------------

// Their stores (input/nes_binds.h, n64_binds.h, genesis_binds.h,
// gb_binds.h, snes_gamepad_tokens.h) live in the key-bindings file, or
// under their own default names in the current folder without one
// (input.cfg, keybinds.ini, settings.ini, runtime_prefs.ini); the SNES
// pad tokens in config.ini. Every NES operation does nothing while the
// host keeps its own NES bindings (nes_own_binds).

// n64, player 1..8, input 0..17, slot 0 or 1: kind 1 sets the keyboard
// device's slot, any other kind the pad device's for a gamepad player and
// the keyboard device's otherwise; then all rows.
void launcher_binds_set_field(LauncherModel *model, int player, int input, int slot, int kind, int value);
// The light gun's switches, written into the key-bindings file's [zapper].
void launcher_binds_set_zapper(int mouse_aiming, int crosshair);
// nes: camera key 0..11 := code (0..511), the camera labels rebuilt.
void launcher_binds_set_camera(LauncherModel *model, int key, int32_t code);
void launcher_binds_reset_camera(LauncherModel *model);
void launcher_binds_refresh_camera(LauncherModel *model);

// snes, players 1 and 2 with a pad GUID: whether config.ini remembers the
// pad's controls; store, name, forget and apply the remembered pad.
int launcher_binds_snes_profile_exists(const LauncherModel *model, int player);
void launcher_binds_save_snes_gamepad(LauncherModel *model, int player);
void launcher_binds_rename_snes_gamepad(LauncherModel *model, int player, const char *name);
void launcher_binds_delete_snes_gamepad(LauncherModel *model, int player);
void launcher_binds_apply_snes_pad_profile(LauncherModel *model, int player);
// snes, every frame: a gamepad player 1 or 2 without a GUID takes the first
// connected pad the other does not hold, and both take their pads' names.
void launcher_binds_hydrate_snes_pad_names(LauncherModel *model, const LauncherPadInfo *pads, int count);

// n64, players 1..8: the psx twins over the N64 pad layout, then all rows.
void launcher_binds_save_n64_gamepad(LauncherModel *model, int player);
void launcher_binds_rename_n64_gamepad(LauncherModel *model, int player, const char *name);
void launcher_binds_delete_n64_gamepad(LauncherModel *model, int player);

}  // extern "C"

#endif
