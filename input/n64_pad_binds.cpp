// The N64 pad's layout and its store operations.
#include "input/n64_pad_binds.h"

// Describes the N64 pad to the shared pad binding store and gives that store's operations N64
// names. The two tables and the seed text are gathered in kN64PadSpec, and each store call passes
// its address along with the caller's path. No binding is held or checked here, so the results are
// whatever the shared functions return. Only the path function does without the spec: it derives
// the input.ini path that callers can then hand to the others.
const char *const kN64PadKeyName[N64_PAD_BINDS_INPUTS] = {
    "a",    "b",      "z",      "start",   "dpad_up",  "dpad_down",  "dpad_left",  "dpad_right",  "l",
    "r",    "c_up",   "c_down", "c_left",  "c_right",  "stick_up",   "stick_down", "stick_left", "stick_right",
};
// Entry i is the default source of entry i in kN64PadKeyName, a sign giving the axis direction:
// "c_up" at index 10 pairs with "righty-". Z has one source here, the left trigger, while the pad
// defaults of input.cfg give it both.
const char *const kN64PadDefaults[N64_PAD_BINDS_INPUTS] = {
    "a",       "b",       "lefttrigger+", "start",   "dpup",    "dpdown",  "dpleft", "dpright", "leftshoulder",
    "rightshoulder", "righty-", "righty+", "rightx-", "rightx+", "lefty-", "lefty+", "leftx-",  "leftx+",
};

namespace {

const char kN64Seed[] =
    "; Tolvane input mapping for the N64 pad. Each N64 input is active\n"
    "; when its listed source is pressed or pushed past the dead zone.\n"
    "; Per-device overrides live in [mapping.<guid>].\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "; Keyboard bindings stay in input.cfg.\n"
    "\n";

}  // namespace

// The values are positional, so they must follow the member order of PadBindsSpec. The last 4 is
// the index of "dpad_up" in kN64PadKeyName; with four cardinals the d-pad takes 4 to 7, and moving
// those names means changing this number.
const PadBindsSpec kN64PadSpec = {
    kN64PadKeyName, kN64PadDefaults, N64_PAD_BINDS_INPUTS,
    4,    // cardinals: the d-pad
    15,   // dead zone, percent
    0,    // key column: the longest key
    kN64Seed, nullptr,
    4,    // the d-pad follows a, b, z and start
};

void vui_n64_pad_binds_path(const char *keybinds_path, char *out, size_t cap) {
    // The fallback name is the same as in n64_binds.cpp, so without a path both start from
    // input.cfg in the current folder.
    vui_pad_binds_sibling_path(keybinds_path && *keybinds_path ? keybinds_path : "input.cfg", "input.ini", out, cap);
}

void vui_n64_pad_binds_source(const char *path, const char *guid, int input, char *out, size_t cap) {
    // Makes the same call as vui_n64_pad_binds_label, so both give the same text for an input.
    vui_pad_binds_label(&kN64PadSpec, path, guid, input, out, cap);
}

PadBindsStore *vui_n64_pad_binds_init(const char *path) { return vui_pad_binds_init(&kN64PadSpec, path); }

void vui_n64_pad_binds_label(const char *path, const char *guid, int input, char *out, size_t cap) {
    vui_pad_binds_label(&kN64PadSpec, path, guid, input, out, cap);
}

void vui_n64_pad_binds_set(const char *path, const char *guid, int input, int kind, int number, int direction) {
    // input is an index into the two tables above, 0 to 17; it goes on unchecked, as do kind,
    // number and direction.
    vui_pad_binds_set(&kN64PadSpec, path, guid, input, kind, number, direction);
}

void vui_n64_pad_binds_reset(const char *path, const char *guid) { vui_pad_binds_reset(&kN64PadSpec, path, guid); }

void vui_n64_pad_binds_remember(const char *path, const char *guid, const char *name, int deadzone) {
    vui_pad_binds_remember(&kN64PadSpec, path, guid, name, deadzone);
}

void vui_n64_pad_binds_save_profile(const char *path, const char *guid, const char *name, int name_custom,
                                    int deadzone) {
    vui_pad_binds_save_profile(&kN64PadSpec, path, guid, name, name_custom, deadzone);
}

void vui_n64_pad_binds_rename(const char *path, const char *guid, const char *name) {
    vui_pad_binds_rename(&kN64PadSpec, path, guid, name);
}

void vui_n64_pad_binds_delete(const char *path, const char *guid) { vui_pad_binds_delete(&kN64PadSpec, path, guid); }

int vui_n64_pad_binds_known_count(const char *path) { return vui_pad_binds_known_count(&kN64PadSpec, path); }

int vui_n64_pad_binds_known_at(const char *path, int index, char *guid_out, size_t guid_cap, char *label_out,
                               size_t label_cap) {
    return vui_pad_binds_known_at(&kN64PadSpec, path, index, guid_out, guid_cap, label_out, label_cap);
}

void vui_n64_pad_binds_name(const char *path, const char *guid, char *out, size_t cap) {
    vui_pad_binds_name(&kN64PadSpec, path, guid, out, cap);
}

int vui_n64_pad_binds_name_is_custom(const char *path, const char *guid) {
    return vui_pad_binds_name_is_custom(&kN64PadSpec, path, guid);
}

int vui_n64_pad_binds_deadzone(const char *path, const char *guid) { return vui_pad_binds_deadzone(&kN64PadSpec, path, guid); }
