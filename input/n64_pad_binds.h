// The N64 pad in the launcher's gamepad mapping store (input/pad_binds.h):
// 18 inputs in the order of the N64 table (input/n64_binds.h), lower case,
// defaulting to a, b, lefttrigger+, start, the d-pad, the shoulders, the
// right stick as the C buttons and the left stick as the stick, dead zone
// 15 percent; and the store's operations bound to it. Keyboard bindings
// stay in input.cfg.
#ifndef PSX_INPUT_N64_PAD_BINDS_H
#define PSX_INPUT_N64_PAD_BINDS_H

#include <cstddef>

#include "input/pad_binds.h"

inline constexpr int N64_PAD_BINDS_INPUTS = 18;

extern const char *const kN64PadKeyName[N64_PAD_BINDS_INPUTS];
extern const char *const kN64PadDefaults[N64_PAD_BINDS_INPUTS];
extern const PadBindsSpec kN64PadSpec;

// input.ini beside the key-bindings file, cut to cap.
void vui_n64_pad_binds_path(const char *keybinds_path, char *out, size_t cap);
// The input's source for display (the store's label).
void vui_n64_pad_binds_source(const char *path, const char *guid, int input, char *out, size_t cap);

PadBindsStore *vui_n64_pad_binds_init(const char *path);
void vui_n64_pad_binds_label(const char *path, const char *guid, int input, char *out, size_t cap);
void vui_n64_pad_binds_set(const char *path, const char *guid, int input, int kind, int number, int direction);
void vui_n64_pad_binds_reset(const char *path, const char *guid);
void vui_n64_pad_binds_remember(const char *path, const char *guid, const char *name, int deadzone);
void vui_n64_pad_binds_save_profile(const char *path, const char *guid, const char *name, int name_custom,
                                    int deadzone);
void vui_n64_pad_binds_rename(const char *path, const char *guid, const char *name);
void vui_n64_pad_binds_delete(const char *path, const char *guid);
int vui_n64_pad_binds_known_count(const char *path);
int vui_n64_pad_binds_known_at(const char *path, int index, char *guid_out, size_t guid_cap, char *label_out,
                               size_t label_cap);
void vui_n64_pad_binds_name(const char *path, const char *guid, char *out, size_t cap);
int vui_n64_pad_binds_name_is_custom(const char *path, const char *guid);
int vui_n64_pad_binds_deadzone(const char *path, const char *guid);

#endif
