// The launcher's generic keyboard store: two players of 16 buttons in a
// keybinds.ini of its own ("[player1]" and "[player2]" sections of
// "<button> = <SDL key name>" lines), for the console profiles that have no
// store of their own. Buttons, in order, with both players' default keys:
// a X, b Z, x S, y A, l C, r V, start Return, select Right Shift, up, down,
// left, right the arrow keys, l2 Q, r2 E, l3 and r3 unbound. A binding is
// 0 (unbound) or an SDL scancode. Player 2 is 2; any other number means
// player 1. Launcher main thread only.
#ifndef PSX_INPUT_KEYBINDS_H
#define PSX_INPUT_KEYBINDS_H

#include <cstdint>

inline constexpr int VORLINUI_KEYBINDS_PLAYERS = 2;
inline constexpr int VORLINUI_KEYBINDS_BUTTONS = 16;

typedef int32_t VorlinuiKeybindRow[VORLINUI_KEYBINDS_BUTTONS];

// The file is keybinds.ini in path's folder (up to its last "/" or "\"),
// or in the current folder when path is null, has no separator, or its
// folder is too long for the store (511 characters with the name). Starts
// from the defaults; a missing file is written with them ("[Keybinds] Wrote
// <path>" on standard output), an existing one is read ("[Keybinds] Loaded
// <path>"), and one that exists but cannot be read is left alone while the
// defaults stand. Key names: SDL's (any case), or enter, return, tab,
// space, lshift, rshift, lctrl, rctrl, backslash, escape, esc, backspace;
// anything else is unbound. Only the headers [player1] and [player2] select
// a player.
void vorlinui_keybinds_init(const char *path);

const VorlinuiKeybindRow *vorlinui_keybinds_get(void);
int vorlinui_keybinds_button_count(void);           // 16
const char *vorlinui_keybinds_button_name(int row);  // "a" ... "r3"; "?" outside 0..15
int32_t vorlinui_keybinds_get_button(int player, int row);  // 0 for a row outside 0..15
// In memory only; a row outside 0..15 changes nothing.
void vorlinui_keybinds_set_button(int player, int row, int32_t value);
void vorlinui_keybinds_reset_player(int player);
// Writes both players (to "keybinds.ini" in the current folder before any
// init), then "[Keybinds] Wrote <path>"; a failed write leaves the file as
// it was.
void vorlinui_keybinds_save(void);

// keys is SDL's keyboard state (SDL_SCANCODE_COUNT entries). The player's
// held buttons, active high: bit 0 r, 1 l, 2 x, 3 a, 4 right, 5 left,
// 6 down, 7 up, 8 start, 9 select, 10 y, 11 b (l2, r2, l3, r3 have none).
uint16_t vorlinui_keybinds_read_player(const bool *keys, int player);

#endif
