// The launcher's N64 binding table in input.cfg: two devices (0 keyboard,
// 1 the pad shared by every gamepad) of 18 inputs with two slots each, a
// slot being {kind, value}. One line per bound slot,
// "<kb|pad>.<input>.<slot>=<field>", the field "key:%d" (kind 1, SDL
// scancode), "button:%d" (2, SDL gamepad button), "axis+:%d" and
// "axis-:%d" (3 and 4, SDL gamepad axis), "joybtn:%d" (5), "joyaxis+:%d"
// and "joyaxis-:%d" (6 and 7, raw joystick), or "none" (kind 0, value -1).
//
// Every operation names the file ("input.cfg" in the current folder for a
// null or empty path) and loads it on first use (and again when handed
// another file). Reading takes lines as a 256-byte line buffer holds them;
// a slot-0 line also unbinds slot 1 of its input, so a slot-1 line counts
// only after it. Every change rewrites the whole file through the
// whole-file writer (a file that exists but cannot be read is not
// rewritten; a failed write leaves it as it was). Devices, inputs, slots
// and kinds (0..7) out of range: no effect. Launcher main thread only.
#ifndef PSX_INPUT_N64_BINDS_H
#define PSX_INPUT_N64_BINDS_H

#include <cstddef>
#include <cstdint>

inline constexpr int VUI_N64_DEVICES = 2;
inline constexpr int VUI_N64_INPUTS = 18;
inline constexpr int VUI_N64_SLOTS = 2;

// A, B, Z, START, DPAD_UP, DPAD_DOWN, DPAD_LEFT, DPAD_RIGHT, L, R, C_UP,
// C_DOWN, C_LEFT, C_RIGHT, STICK_UP, STICK_DOWN, STICK_LEFT, STICK_RIGHT.
extern const char *const kN64InputKey[VUI_N64_INPUTS];

// (Re)loads: the defaults, then the file.
void vui_n64_binds_init(const char *path);
// Kind 0 and value -1 out of range.
void vui_n64_binds_get(const char *path, int device, int input, int slot, int32_t *kind, int32_t *value);
void vui_n64_binds_set(const char *path, int device, int input, int slot, int32_t kind, int32_t value);
void vui_n64_binds_reset_device(const char *path, int device);
// A slot's label: SDL's key name ("Key %d" without one), the pad's button
// and axis names, "Btn %d", "Axis %d+", "Axis %d-", "—" for kind 0.
void vui_n64_binds_label(int32_t kind, int32_t value, char *out, size_t cap);

#endif
