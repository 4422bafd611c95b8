// The PSX pad's layout and its store operations.
#include "input/psx_pad_binds.h"

// Ties the shared pad store to the PSX pad. The key names, default sources and seed text feed one
// constant spec, and each wrapper below passes that spec's address and its own arguments on
// unchanged. No state is kept here, so the path given with each call picks the file. Entry n of
// both tables describes the same input, and so does input number n in the wrappers. This order is
// not the keyboard's: 4 is triangle here but cross in the keybinds rows, so a number cannot pass
// between the two without conversion.
const char *const kPsxPadKeyName[PSX_PAD_BINDS_INPUTS] = {
    "up",    "down",   "left",  "right",   "triangle", "circle",  "cross",   "square",
    "l1",    "l2",     "r1",    "r2",      "l3",       "r3",      "start",   "select",
    "ls_up", "ls_down", "ls_left", "ls_right", "rs_up", "rs_down", "rs_left", "rs_right",
};

// SDL's names: the face buttons by position (a south, b east, x west, y
// north), the triggers as positive axes, the sticks by axis and direction.
const char *const kPsxPadDefaults[PSX_PAD_BINDS_INPUTS] = {
    "dpup",         "dpdown",       "dpleft",        "dpright",       "y",       "b",       "a",       "x",
    "leftshoulder", "lefttrigger",  "rightshoulder", "righttrigger",  "leftstick", "rightstick", "start", "back",
    "lefty-",       "lefty+",       "leftx-",        "leftx+",        "righty-", "righty+", "rightx-", "rightx+",
};

// Adjacent literals join into one string, so each needs its own line end. The header's extern
// declaration gives this const array external linkage, which a namespace-scope const would
// otherwise lack.
const char kPsxSeed[] =
    "; Tolvane input mapping. PSX buttons are active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "\n"
    "[controller]\n"
    "enabled = true\n"
    "device = 0\n"
    "deadzone = 3277\n"
    "\n";

namespace {

// Files from before the stick directions have no line for them.
const char *const kPsxLegacyProbe[] = {"ls_", "rs_", nullptr};

}  // namespace

// The values are matched to the spec's members by position, and swapping two of the plain numbers
// would still compile. The first cardinal at 0 and the count of 4 rely on the d-pad being entries
// 0 to 3 of both tables. The longest keys, such as "triangle" and "ls_right", have 8 characters,
// one less than the key column.
const PadBindsSpec kPsxPadSpec = {
    kPsxPadKeyName, kPsxPadDefaults, PSX_PAD_BINDS_INPUTS,
    4,    // cardinals: up, down, left, right
    10,   // dead zone, percent
    9,    // key column
    kPsxSeed, kPsxLegacyProbe,
    0,    // the cardinals come first
};

PadBindsStore *vui_psx_pad_binds_init(const char *path) { return vui_pad_binds_init(&kPsxPadSpec, path); }

void vui_psx_pad_binds_label(const char *path, const char *guid, int input, char *out, size_t cap) {
    vui_pad_binds_label(&kPsxPadSpec, path, guid, input, out, cap);
}

// The input number indexes kPsxPadKeyName: 6 is "cross", whose default source is "a".
void vui_psx_pad_binds_set(const char *path, const char *guid, int input, int kind, int number, int direction) {
    vui_pad_binds_set(&kPsxPadSpec, path, guid, input, kind, number, direction);
}

void vui_psx_pad_binds_reset(const char *path, const char *guid) { vui_pad_binds_reset(&kPsxPadSpec, path, guid); }

void vui_psx_pad_binds_remember(const char *path, const char *guid, const char *name, int deadzone) {
    vui_pad_binds_remember(&kPsxPadSpec, path, guid, name, deadzone);
}

void vui_psx_pad_binds_save_profile(const char *path, const char *guid, const char *name, int name_custom,
                                    int deadzone) {
    vui_pad_binds_save_profile(&kPsxPadSpec, path, guid, name, name_custom, deadzone);
}

void vui_psx_pad_binds_rename(const char *path, const char *guid, const char *name) {
    vui_pad_binds_rename(&kPsxPadSpec, path, guid, name);
}

void vui_psx_pad_binds_delete(const char *path, const char *guid) { vui_pad_binds_delete(&kPsxPadSpec, path, guid); }

int vui_psx_pad_binds_known_count(const char *path) { return vui_pad_binds_known_count(&kPsxPadSpec, path); }

// Each output buffer is followed by its own capacity, so the two pairs must stay together and in
// this order.
int vui_psx_pad_binds_known_at(const char *path, int index, char *guid_out, size_t guid_cap, char *label_out,
                               size_t label_cap) {
    return vui_pad_binds_known_at(&kPsxPadSpec, path, index, guid_out, guid_cap, label_out, label_cap);
}

void vui_psx_pad_binds_name(const char *path, const char *guid, char *out, size_t cap) {
    vui_pad_binds_name(&kPsxPadSpec, path, guid, out, cap);
}

int vui_psx_pad_binds_name_is_custom(const char *path, const char *guid) {
    return vui_pad_binds_name_is_custom(&kPsxPadSpec, path, guid);
}

int vui_psx_pad_binds_deadzone(const char *path, const char *guid) {
    return vui_pad_binds_deadzone(&kPsxPadSpec, path, guid);
}
