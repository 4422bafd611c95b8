// The SNES pad in the launcher's gamepad mapping store (input/pad_binds.h):
// 12 inputs, in order up, down, left, right, select, start, a, b, x, y, l,
// r, defaulting to dpup, dpdown, dpleft, dpright, back, start, b, a, y, x,
// leftshoulder, rightshoulder (the SNES face buttons by position), dead
// zone 10 percent; and the store's operations bound to it. Besides, the
// mapping of the binding model's input order into the store's and the
// older config.ini token names turned into SDL's.
#ifndef PSX_INPUT_SNES_PAD_BINDS_H
#define PSX_INPUT_SNES_PAD_BINDS_H

#include <cstddef>

#include "input/pad_binds.h"

inline constexpr int SNES_PAD_BINDS_INPUTS = 12;

extern const char *const kSnesPadKeyName[SNES_PAD_BINDS_INPUTS];
extern const char *const kSnesPadDefaults[SNES_PAD_BINDS_INPUTS];
extern const PadBindsSpec kSnesPadSpec;
// The binding model's inputs (up, down, left, right, A, B, X, Y, L, R,
// Start, Select) in the store's order.
extern const int kSnesUiToGamepadConfig[SNES_PAD_BINDS_INPUTS];

// The store's input of the model's input 0..11; -1 out of range.
int vui_snes_pad_binds_index_from_ui(int ui_input);
// A config.ini token (at most 23 characters, any case) as SDL's name:
// dpadup dpup, dpaddown dpdown, dpadleft dpleft, dpadright dpright, a b x
// y themselves, back, start, guide, l1 and lb leftshoulder, r1 and rb
// rightshoulder, l2 lefttrigger, r2 righttrigger, l3 leftstick, r3
// rightstick; null for anything else.
const char *vui_snes_pad_binds_legacy_token(const char *token);

PadBindsStore *vui_snes_pad_binds_init(const char *path);
void vui_snes_pad_binds_label(const char *path, const char *guid, int input, char *out, size_t cap);
void vui_snes_pad_binds_set(const char *path, const char *guid, int input, int kind, int number, int direction);
void vui_snes_pad_binds_reset(const char *path, const char *guid);
void vui_snes_pad_binds_remember(const char *path, const char *guid, const char *name, int deadzone);
void vui_snes_pad_binds_save_profile(const char *path, const char *guid, const char *name, int name_custom,
                                    int deadzone);
void vui_snes_pad_binds_rename(const char *path, const char *guid, const char *name);
void vui_snes_pad_binds_delete(const char *path, const char *guid);
int vui_snes_pad_binds_known_count(const char *path);
int vui_snes_pad_binds_known_at(const char *path, int index, char *guid_out, size_t guid_cap, char *label_out,
                               size_t label_cap);
void vui_snes_pad_binds_name(const char *path, const char *guid, char *out, size_t cap);
int vui_snes_pad_binds_name_is_custom(const char *path, const char *guid);
int vui_snes_pad_binds_deadzone(const char *path, const char *guid);

#endif
