// Keyboard bindings: keys and mouse buttons that press the pad's 24
// inputs, for five players, each input with a primary and an alternate
// binding, read from keybinds.ini beside the executable.
//
// A binding is 0 (unbound), an SDL scancode 1..511, or 513..517 for mouse
// buttons 1..5 (left, middle, right, first and second extra). Rows are the
// inputs in the order of the controller maps (up, down, left, right,
// cross, circle, square, triangle, l1, r1, l2, r2, l3, r3, start, select,
// then the stick directions ls_up .. rs_right); players are 1..5.
//
// keybinds.ini: "[player<n>]" sections of "<input> = <key>[, <key>]"
// lines, keys by SDL's scancode names or the aliases (enter, tab, space,
// lshift/rshift, lctrl/rctrl, lalt/ralt, backslash, escape/esc, backspace,
// none, mouse1..mouse5, lmb/mmb/rmb, mouse left/middle/right, mouse
// x1/x2), any case; "#" and ";" lines are comments; lines are read in
// pieces of at most 255 characters. A player left without any primary
// binding gets the defaults back. Main thread only.
#ifndef PSX_INPUT_PSX_KEYBINDS_H
#define PSX_INPUT_PSX_KEYBINDS_H

#include <cstdint>
#include <string>

#include "input/pad_word.h"

inline constexpr int PSX_KEYBINDS_PLAYERS = 5;
inline constexpr int32_t PSX_KEYBIND_MOUSE1 = 513;  // .. 517 for mouse button 5

typedef int32_t PsxKeybindRow[PSX_PAD_INPUTS];

// Start-up, once: the file is found from the program's path
// (derive_ini_path); a missing one is written with the current bindings
// ("[Keybinds] Wrote <path>"), an existing one is read over them
// ("[Keybinds] Loaded <path>"), and one that exists but cannot be read is
// left alone while the current bindings stand.
void psx_keybinds_init(const char *program_path);

// keybinds.ini beside the program: the folder part of program_path (up to
// its last "/" or "\"; program_path itself when it ends in one; the
// current folder when it has none, is null or is empty) + "keybinds.ini".
std::string derive_ini_path(const char *program_path);

// keys is SDL's keyboard state (SDL_SCANCODE_COUNT entries). The button
// word of the player's held inputs, in the low 16 bits of an int whose
// upper bits are all ones; all ones for no array or a player outside 1..5.
int psx_keybinds_pad_word(const bool *keys, int player);
// The stick bytes (left X, left Y, right X, right Y; 0 left/up, 255
// right/down) of the player's held stick directions; a byte whose keys are
// not held keeps its value, and with both keys of an axis held right or
// down wins.
void psx_keybinds_sticks(const bool *keys, int player, uint8_t sticks[4]);
// Whether the player holds up, down, left or right.
bool psx_keybinds_dpad_active(const bool *keys, int player);

// The primary bindings, player 1 first.
const PsxKeybindRow *psx_keybinds_get(void);
int psx_keybinds_button_count(void);                // 24
const char *psx_keybinds_button_name(int row);      // "up" ... "rs_right"; "?" outside 0..23
const char *psx_keybinds_button_label(int row);     // "Up" ... "R-Stick Right"; "?" likewise
// 0 for a player or row out of range.
int32_t psx_keybinds_get_button(int player, int row);
// 0 for a row out of range; a player outside 1..5 reads player 1.
int32_t psx_keybinds_get_button_alt(int player, int row);
// A non-zero value is first taken from the player's other primaries and
// from all the player's alternates. Out of range: nothing happens.
void psx_keybinds_set_button(int player, int row, int32_t value);
// A non-zero value is first taken from all the player's primaries and the
// player's other alternates. A row out of range: nothing happens; a player
// outside 1..5 sets player 1's alternate and takes it from nothing.
void psx_keybinds_set_button_alt(int player, int row, int32_t value);
// The player's primaries become the defaults, the alternates unbound.
void psx_keybinds_reset_player(int player);
// Writes every player's bindings (to "keybinds.ini" in the current folder
// when no path was derived yet).
void psx_keybinds_save(void);

// Test seam: the mouse button mask (bit n: button n + 1) read in place of
// SDL_GetMouseState; null restores SDL's.
typedef uint32_t (*PsxKeybindsMouseButtons)(void);
void psx_keybinds_set_mouse_buttons(PsxKeybindsMouseButtons source);

#endif
