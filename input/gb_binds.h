// The launcher's Game Boy keyboard store in runtime_prefs.ini: one line
// per slot, "keyboard.<action>.<slot>=key:<scancode>" or "=none", for the
// actions up, down, left, right, a, b, start, select and slots 0 and 1,
// among the file's other lines. Defaults, slot 0 and slot 1: Up and W,
// Down and S, Left and A, Right and D, Z and J, X and K, Return and none,
// Backspace and Right Shift.
//
// Every operation names the file; the store loads it on first use (and
// again when handed another file), and only when a path is given. A key
// is held by one slot at most: after loading, of the slots sharing a key
// the one kept is the one bound away from its default, then a slot 0,
// then the lower action; a key bound anew leaves every other slot first.
// Writing replaces each slot's first line in the file, appends the lines
// it did not find and keeps every other line (with LF line ends); a file
// that exists but cannot be read is not written, a failed write leaves it
// as it was. Actions, slots and codes (0..511) out of range: no effect,
// reads give 0. Launcher main thread only.
#ifndef PSX_INPUT_GB_BINDS_H
#define PSX_INPUT_GB_BINDS_H

#include <cstdint>

inline constexpr int VUI_GB_ACTIONS = 8;
inline constexpr int VUI_GB_SLOTS = 2;

extern const char *const kGbActionName[VUI_GB_ACTIONS];
extern const int32_t kGbDefaults[VUI_GB_ACTIONS][VUI_GB_SLOTS];

// (Re)loads: defaults, the file, then the duplicate keys removed.
void vui_gb_binds_init(const char *path);
int32_t vui_gb_binds_get_slot(const char *path, int action, int slot);
int32_t vui_gb_binds_get(const char *path, int action);  // slot 0
void vui_gb_binds_set_slot(const char *path, int action, int slot, int32_t code);
void vui_gb_binds_set(const char *path, int action, int32_t code);  // slot 0
// Every slot its default, the file rewritten.
void vui_gb_binds_reset(const char *path);

#endif
