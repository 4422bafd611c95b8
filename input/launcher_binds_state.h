// What the binding model's units share: the profile test, the stores'
// paths, the player fields it reads and fills, and the row rebuild.
#ifndef PSX_INPUT_LAUNCHER_BINDS_STATE_H
#define PSX_INPUT_LAUNCHER_BINDS_STATE_H

#include <cstddef>
#include <cstdint>

#include "launcher/launcher_model.h"

inline constexpr int LAUNCHER_BINDS_PSX_INPUTS = 24;
inline constexpr int LAUNCHER_BINDS_KEYBOARD = 1, LAUNCHER_BINDS_GAMEPAD = 2;  // player_source

// The selected profile is "psx".
bool launcher_binds_is_psx(const LauncherModel *model);
// The key-bindings file ("keybinds.ini" when none was given).
const char *launcher_binds_keybinds_file(void);
// input.ini beside it, rebuilt at every call in one shared buffer.
const char *launcher_binds_input_ini(void);

// Player index 0..7: its pad GUID, name and dead zone in the model.
char *launcher_binds_pad_guid(LauncherModel *model, int index);
int &launcher_binds_pad_deadzone(LauncherModel *model, int index);
// Neither empty nor "Gamepad".
bool launcher_binds_name_counts(const char *name);
// The player's pad name := text, cut to 63 characters.
void launcher_binds_put_pad_name(LauncherModel *model, int index, const char *text);

// The rows of player 1..8 rebuilt from the stores (nothing outside).
void launcher_binds_reload_player(LauncherModel *model, int player);

// A keyboard store's code as the rows show it, into a label field.
void launcher_binds_code_label(int32_t code, char *field);
// The generic keyboard store's rows of player 1 or 2.
void launcher_binds_reload_generic(LauncherModel *model, int player);
// config.ini ("config.ini" when none was given).
const char *launcher_binds_config_file(void);

// The profiles with stores of their own (launcher_binds_other.cpp): true
// when the model's profile is one of them and the call was theirs.
bool launcher_binds_other_load(LauncherModel *model);
bool launcher_binds_other_reload(LauncherModel *model, int player);
bool launcher_binds_other_set_key(LauncherModel *model, int player, int input, int slot, int32_t code);
bool launcher_binds_other_set_pad(LauncherModel *model, int player, int input, int kind, int number, int direction);
bool launcher_binds_other_reset(LauncherModel *model, int player);

#endif
