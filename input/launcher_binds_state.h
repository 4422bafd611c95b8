// What the binding model's units share: the profile test, the stores'
// paths, the player fields it reads and fills, and the row rebuild.
#ifndef PSX_INPUT_LAUNCHER_BINDS_STATE_H
#define PSX_INPUT_LAUNCHER_BINDS_STATE_H

#include <cstddef>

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

#endif
