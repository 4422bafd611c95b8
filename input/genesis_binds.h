// The launcher's Genesis bindings in settings.ini: sections [input.p1] to
// [input.p4], each with "key.<input> = <scancode>" and "pad.<input> =
// button:<n>", "axis:<n>:<+|->" or "none" for the inputs Up, Down, Left,
// Right, A, B, C, Start, X, Y, Z, Mode. Defaults: player 1 keys Up, Down,
// Left, Right, Z, X, C, Return, A, S, D, Backspace; player 2 I, K, J, L,
// N, M, Comma, Right Shift, U, O, P, Slash; players 3 and 4 no keys;
// every player's pad the SDL gamepad buttons 11, 12, 13, 14 (the d-pad),
// 1, 0, 2, 6, 3, 9, 10, 4.
//
// Every operation names the file ("settings.ini" in the current folder
// for a null or empty path) and loads it on first use (and again when
// handed another file); lines are read up to 511 characters. A change
// rewrites the player's section in place: its 24 lines over their first
// lines in the section (keys compared with case) or after its last line
// holding text, the section appended when missing; every other line of
// the file stays. A file that exists but cannot be read is not written; a
// failed write leaves it as it was. Players 0..3, inputs 0..11, codes
// 0..511; anything out of range: no effect, reads give 0. Launcher main
// thread only.
#ifndef PSX_INPUT_GENESIS_BINDS_H
#define PSX_INPUT_GENESIS_BINDS_H

#include <cstddef>
#include <cstdint>

inline constexpr int VUI_GENESIS_PLAYERS = 4;
inline constexpr int VUI_GENESIS_INPUTS = 12;

// Pad binding kinds.
enum GenesisPadKind : int { GENESIS_PAD_NONE = 0, GENESIS_PAD_BUTTON = 1, GENESIS_PAD_AXIS = 2 };

extern const char *const kGenKeyName[VUI_GENESIS_INPUTS];

void vui_genesis_binds_init(const char *path);
int32_t vui_genesis_binds_get_key(const char *path, int player, int input);
// Direction -1 or +1 (+1 for what is not an axis).
void vui_genesis_binds_get_pad(const char *path, int player, int input, int *kind, int *number, int *direction);
void vui_genesis_binds_set_key(const char *path, int player, int input, int32_t code);
// Kind 1 button, 2 axis in the direction's sign (negative: minus), any
// other none.
void vui_genesis_binds_set_pad(const char *path, int player, int input, int kind, int number, int direction);
void vui_genesis_binds_reset(const char *path, int player);

// SDL's name of the button, or of the axis with "+" or "-" ("axis" when
// SDL has none); "(unbound)" for none or a button SDL does not name.
void genesis_pad_label(int kind, int number, int direction, char *out, size_t cap);

#endif
