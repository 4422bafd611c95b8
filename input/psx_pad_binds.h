// The PSX pad in the launcher's gamepad mapping store (input/pad_binds.h):
// its 24 inputs with their default sources, the head of a new input.ini,
// and the store's operations bound to it. Inputs are numbered in this
// order: up, down, left, right, triangle, circle, cross, square, l1, l2, r1,
// r2, l3, r3, start, select, ls_up, ls_down, ls_left, ls_right, rs_up,
// rs_down, rs_left, rs_right (the d-pad directions first, healed at load).
// The default dead zone is 10 percent; a file without any ls_ or rs_ line
// is rewritten whole at its first load.
#ifndef PSX_INPUT_PSX_PAD_BINDS_H
#define PSX_INPUT_PSX_PAD_BINDS_H

#include <cstddef>

#include "input/pad_binds.h"

inline constexpr int PSX_PAD_BINDS_INPUTS = 24;

extern const char *const kPsxPadKeyName[PSX_PAD_BINDS_INPUTS];
extern const char *const kPsxPadDefaults[PSX_PAD_BINDS_INPUTS];
extern const char kPsxSeed[];
extern const PadBindsSpec kPsxPadSpec;

PadBindsStore *vui_psx_pad_binds_init(const char *path);
void vui_psx_pad_binds_label(const char *path, const char *guid, int input, char *out, size_t cap);
void vui_psx_pad_binds_set(const char *path, const char *guid, int input, int kind, int number, int direction);
void vui_psx_pad_binds_reset(const char *path, const char *guid);
void vui_psx_pad_binds_remember(const char *path, const char *guid, const char *name, int deadzone);
void vui_psx_pad_binds_save_profile(const char *path, const char *guid, const char *name, int name_custom,
                                    int deadzone);
void vui_psx_pad_binds_rename(const char *path, const char *guid, const char *name);
void vui_psx_pad_binds_delete(const char *path, const char *guid);
int vui_psx_pad_binds_known_count(const char *path);
int vui_psx_pad_binds_known_at(const char *path, int index, char *guid_out, size_t guid_cap, char *label_out,
                               size_t label_cap);
void vui_psx_pad_binds_name(const char *path, const char *guid, char *out, size_t cap);
int vui_psx_pad_binds_name_is_custom(const char *path, const char *guid);
int vui_psx_pad_binds_deadzone(const char *path, const char *guid);

#endif
