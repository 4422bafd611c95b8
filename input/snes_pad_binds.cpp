// The SNES pad's layout, its store operations and the token names.
#include "input/snes_pad_binds.h"

#include <cstring>

#include "input/bind_key_names.h"

// Ties the shared pad store to the SNES pad and translates two outside numberings or namings into
// the store's own. The tables feed one constant spec that each store wrapper passes on with its
// arguments unchanged. Separately, a menu's input number is mapped to a store input, and a
// config.ini token to an SDL source name. Neither translation touches the store, so a caller
// applies it first and then passes on the result.
const char *const kSnesPadKeyName[SNES_PAD_BINDS_INPUTS] = {"up",    "down", "left", "right", "select", "start",
                                                              "a",     "b",    "x",    "y",     "l",      "r"};
// SDL names the face buttons by position, with "b" on the right where the SNES pad has A. That is
// why a and b, and x and y, are crossed.
const char *const kSnesPadDefaults[SNES_PAD_BINDS_INPUTS] = {"dpup",  "dpdown", "dpleft", "dpright",
                                                               "back",  "start",  "b",      "a",
                                                               "y",     "x",      "leftshoulder", "rightshoulder"};
// Each of 0 to 11 appears once, so no two menu inputs share a store input. Menu input 4 gives 6,
// "a", while 10 and 11 give 5 and 4, "start" and "select".
const int kSnesUiToGamepadConfig[SNES_PAD_BINDS_INPUTS] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};

namespace {

const char kSnesSeed[] =
    "; Tolvane input mapping for the SNES pad. Each SNES button is active\n"
    "; when its listed source is pressed.\n"
    "; Per-device overrides live in [mapping.<guid>].\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "\n";

struct Token {
    const char *token, *sdl;
};

// Covers each non-empty token that snes_gamepad_token_for can produce; a token added there needs a
// row here. The shoulders have two spellings, so "L1" and "Lb" both give "leftshoulder".
constexpr Token kTokens[] = {
    {"dpadup", "dpup"},   {"dpaddown", "dpdown"}, {"dpadleft", "dpleft"}, {"dpadright", "dpright"},
    {"a", "a"},           {"b", "b"},             {"x", "x"},             {"y", "y"},
    {"back", "back"},     {"start", "start"},     {"guide", "guide"},     {"l1", "leftshoulder"},
    {"lb", "leftshoulder"}, {"r1", "rightshoulder"}, {"rb", "rightshoulder"}, {"l2", "lefttrigger"},
    {"r2", "righttrigger"}, {"l3", "leftstick"},  {"r3", "rightstick"},
};

}  // namespace

// Values go to the spec's members by position. The null pointer means this layout has no list of
// legacy key prefixes, unlike the PSX one.
const PadBindsSpec kSnesPadSpec = {
    kSnesPadKeyName, kSnesPadDefaults, SNES_PAD_BINDS_INPUTS,
    4,    // cardinals: up, down, left, right
    10,   // dead zone, percent
    0,    // key column: the longest key
    kSnesSeed, nullptr,
    0,    // the cardinals come first
};

// The range is tested before the table is read. Callers must check for -1 before using the result
// as an input.
int vui_snes_pad_binds_index_from_ui(int ui_input) {
    return ui_input >= 0 && ui_input < SNES_PAD_BINDS_INPUTS ? kSnesUiToGamepadConfig[ui_input] : -1;
}

const char *vui_snes_pad_binds_legacy_token(const char *token) {
    // The null test must come before strlen. The longest token in the table has 9 characters, so
    // the length limit turns away no known one.
    if (!token || std::strlen(token) > 23) return nullptr;
    // The result points to a string literal, so it stays valid for the whole run and must not be
    // freed.
    for (const Token &t : kTokens)
        if (bind_key_same(token, t.token)) return t.sdl;
    return nullptr;
}

PadBindsStore *vui_snes_pad_binds_init(const char *path) { return vui_pad_binds_init(&kSnesPadSpec, path); }

void vui_snes_pad_binds_label(const char *path, const char *guid, int input, char *out, size_t cap) {
    vui_pad_binds_label(&kSnesPadSpec, path, guid, input, out, cap);
}

// The input is a store number, not a menu one: an unconverted menu 4 would rebind "select" instead
// of "a".
void vui_snes_pad_binds_set(const char *path, const char *guid, int input, int kind, int number, int direction) {
    vui_pad_binds_set(&kSnesPadSpec, path, guid, input, kind, number, direction);
}

void vui_snes_pad_binds_reset(const char *path, const char *guid) { vui_pad_binds_reset(&kSnesPadSpec, path, guid); }

void vui_snes_pad_binds_remember(const char *path, const char *guid, const char *name, int deadzone) {
    vui_pad_binds_remember(&kSnesPadSpec, path, guid, name, deadzone);
}

// The custom-name flag and the dead zone are neighbouring ints, so swapping them would compile
// unnoticed.
void vui_snes_pad_binds_save_profile(const char *path, const char *guid, const char *name, int name_custom,
                                    int deadzone) {
    vui_pad_binds_save_profile(&kSnesPadSpec, path, guid, name, name_custom, deadzone);
}

void vui_snes_pad_binds_rename(const char *path, const char *guid, const char *name) {
    vui_pad_binds_rename(&kSnesPadSpec, path, guid, name);
}

void vui_snes_pad_binds_delete(const char *path, const char *guid) { vui_pad_binds_delete(&kSnesPadSpec, path, guid); }

int vui_snes_pad_binds_known_count(const char *path) { return vui_pad_binds_known_count(&kSnesPadSpec, path); }

int vui_snes_pad_binds_known_at(const char *path, int index, char *guid_out, size_t guid_cap, char *label_out,
                               size_t label_cap) {
    return vui_pad_binds_known_at(&kSnesPadSpec, path, index, guid_out, guid_cap, label_out, label_cap);
}

void vui_snes_pad_binds_name(const char *path, const char *guid, char *out, size_t cap) {
    vui_pad_binds_name(&kSnesPadSpec, path, guid, out, cap);
}

int vui_snes_pad_binds_name_is_custom(const char *path, const char *guid) {
    return vui_pad_binds_name_is_custom(&kSnesPadSpec, path, guid);
}

int vui_snes_pad_binds_deadzone(const char *path, const char *guid) { return vui_pad_binds_deadzone(&kSnesPadSpec, path, guid); }
