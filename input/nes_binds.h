// The launcher's NES keyboard store in the key-bindings file ("keybinds.ini"
// in the current folder for a null or empty path): sections [player1] to
// [player4] with "<input> = <SDL key name or None>", [zapper] with the
// light gun's "mouse" and "crosshair" switches, [camera] with 12 camera
// keys. Inputs, in order: up, down, left, right, a, b, start, select.
// Defaults: player 1 Up, Down, Left, Right, Z, X, Return, Backslash;
// player 2 W, S, A, D, K, L, Backslash, Right Shift; players 3 and 4
// unbound; both switches on; camera keys on the keypad (8, 2, 4, 6, 7, 9,
// +, -, 1, 3, 5, 0).
//
// Every operation loads the store on first use (and again when handed
// another file). A missing file is created with both players, the
// switches, the camera keys and two gamepad sections; in an existing file
// every camera key it does not mention is added. A file that exists but
// cannot be read is left alone and the defaults stand. Every change is
// written at once, one key in place (input/launcher_ini.h); a failed write
// leaves the file as it was while the memory keeps the change. Players,
// inputs and keys out of range: no effect, reads give 0. Launcher main
// thread only.
#ifndef PSX_INPUT_NES_BINDS_H
#define PSX_INPUT_NES_BINDS_H

#include <cstdint>

inline constexpr int VUI_NES_PLAYERS = 4;
inline constexpr int VUI_NES_INPUTS = 8;
inline constexpr int VUI_NES_CAMERA_KEYS = 12;

extern const char *const kNesInputName[VUI_NES_INPUTS];
extern const char *const kNesCameraKeyName[VUI_NES_CAMERA_KEYS];

// (Re)loads the store from the file, or creates it.
void vui_nes_binds_init(const char *path);
// Player 0..3, input 0..7.
int32_t vui_nes_binds_get(const char *path, int player, int input);
// A code 0..511; written as "[player<n>]" / "<input> = <name>".
void vui_nes_binds_set(const char *path, int player, int input, int32_t code);
// The player's defaults, all eight keys written.
void vui_nes_binds_reset(const char *path, int player);
void vui_nes_zapper_get(const char *path, int *mouse, int *crosshair);
// Both switches, written "true" or "false" under [zapper].
void vui_nes_zapper_set(const char *path, int mouse, int crosshair);
// Camera key 0..11.
int32_t vui_nes_camera_bind_get(const char *path, int key);
void vui_nes_camera_bind_set(const char *path, int key, int32_t code);
// Every camera key its default, all twelve written.
void vui_nes_camera_bind_reset(const char *path);

#endif
