// The launcher's PSX keyboard store over keybinds.ini (the runtime's file,
// input/psx_keybinds.h): five players (0..4 here, the file's [player1] ..
// [player5]) of 24 inputs, each with a primary and an alternate binding.
// A binding is 0 (unbound), an SDL scancode 1..511, or 513..517 for mouse
// buttons 1..5. Inputs are numbered in this store's order, which is also
// the order of its lines: up, down, left, right, triangle, circle, cross,
// square, l1, l2, r1, r2, l3, r3, start, select, ls_up, ls_down, ls_left,
// ls_right, rs_up, rs_down, rs_left, rs_right.
//
// Every operation names the file (null or empty: "keybinds.ini" in the
// current folder) and loads the store on first use; edits rewrite the whole
// file at once through the whole-file writer (a failed write leaves it as
// it was, the memory keeps the edit). Loading starts from the defaults:
// a missing file is written with them; a file read whole that has no line
// for triangle, circle, cross, square, l1, r1 or a stick direction is
// another program's and is replaced by the defaults; in any other file a
// player left without a primary binding gets the default primaries back.
// An existing file that cannot be read is left alone: the store answers
// from the defaults and writes nothing until a later call reads the file.
//
// Unlike the runtime, "[player 1]" selects no player here and the long
// mouse aliases (mouse left, mouse middle, mouse right, mouse x1, mouse x2)
// read as unbound. Players or inputs out of range: no effect, reads give 0.
// Launcher main thread only.
#ifndef PSX_INPUT_PSX_BINDS_H
#define PSX_INPUT_PSX_BINDS_H

#include <cstdint>

inline constexpr int VUI_PSX_BINDS_PLAYERS = 5;
inline constexpr int VUI_PSX_BINDS_INPUTS = 24;

extern const char *const kPsxKbKeyName[VUI_PSX_BINDS_INPUTS];
// Every player's primaries at first; the alternates start unbound.
extern const int32_t kPsxDefaults[VUI_PSX_BINDS_INPUTS];

// (Re)loads the store from the file.
void vui_psx_binds_init(const char *path);
int32_t vui_psx_binds_get(const char *path, int player, int input);
// Sets the primary; a non-zero value that is the input's alternate leaves
// the alternate slot first. Other inputs keep the value.
void vui_psx_binds_set(const char *path, int player, int input, int32_t value);
// slot 1 the alternate, any other the primary.
int32_t vui_psx_binds_get_slot(const char *path, int player, int input, int slot);
// Sets that slot; a non-zero value held by the input's other slot leaves it.
void vui_psx_binds_set_slot(const char *path, int player, int input, int slot, int32_t value);
void vui_psx_binds_save(const char *path);
// The player's primaries become the defaults, the alternates unbound.
void vui_psx_binds_reset(const char *path, int player);

#endif
