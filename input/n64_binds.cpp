// The N64 binding table (see n64_binds.h).
#include "input/n64_binds.h"

#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_scancode.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "input/bind_lines.h"
#include "input/binding_file.h"

// Keeps the keyboard and pad bindings in one table in memory, s_n64, and mirrors it to a text
// file. Getting, setting and resetting first pass through ensure, which loads the defaults and
// then the file when the path differs from the loaded one. A change goes into the table, and save
// then writes the file anew from it. The names below serve as the file's input names, and their
// order is the input index of the default tables, so all three must change together.
const char *const kN64InputKey[VUI_N64_INPUTS] = {
    "A",       "B",      "Z",      "START",   "DPAD_UP",  "DPAD_DOWN", "DPAD_LEFT",  "DPAD_RIGHT",  "L",
    "R",       "C_UP",   "C_DOWN", "C_LEFT",  "C_RIGHT",  "STICK_UP",  "STICK_DOWN", "STICK_LEFT", "STICK_RIGHT",
};

namespace {

// kind says how value is read: a scancode, a button or an axis number. It is also the index into
// kField.
struct Slot {
    int32_t kind, value;
};

constexpr Slot kNone = {0, -1};
constexpr int kKey = 1, kButton = 2, kAxisPlus = 3, kAxisMinus = 4;

// Rows follow kN64InputKey and columns are slots 0 and 1, so the third row gives Z both left Shift
// and Space.
constexpr Slot kN64DefaultsKb[VUI_N64_INPUTS][VUI_N64_SLOTS] = {
    {{kKey, SDL_SCANCODE_X}, kNone},          {{kKey, SDL_SCANCODE_Z}, kNone},
    {{kKey, SDL_SCANCODE_LSHIFT}, {kKey, SDL_SCANCODE_SPACE}},
    {{kKey, SDL_SCANCODE_RETURN}, {kKey, SDL_SCANCODE_KP_ENTER}},
    {{kKey, SDL_SCANCODE_UP}, kNone},         {{kKey, SDL_SCANCODE_DOWN}, kNone},
    {{kKey, SDL_SCANCODE_LEFT}, kNone},       {{kKey, SDL_SCANCODE_RIGHT}, kNone},
    {{kKey, SDL_SCANCODE_Q}, kNone},          {{kKey, SDL_SCANCODE_E}, kNone},
    {{kKey, SDL_SCANCODE_I}, kNone},          {{kKey, SDL_SCANCODE_K}, kNone},
    {{kKey, SDL_SCANCODE_J}, kNone},          {{kKey, SDL_SCANCODE_L}, kNone},
    {{kKey, SDL_SCANCODE_W}, kNone},          {{kKey, SDL_SCANCODE_S}, kNone},
    {{kKey, SDL_SCANCODE_A}, kNone},          {{kKey, SDL_SCANCODE_D}, kNone},
};

// SDL gamepad numbering: buttons 0 south .. 14 d-pad right, axes 0 left X,
// 1 left Y, 2 right X, 3 right Y, 4 and 5 the triggers.
constexpr Slot kN64DefaultsPad[VUI_N64_INPUTS][VUI_N64_SLOTS] = {
    {{kButton, 0}, kNone},     {{kButton, 1}, kNone},      {{kAxisPlus, 4}, {kAxisPlus, 5}},
    {{kButton, 6}, kNone},     {{kButton, 11}, kNone},     {{kButton, 12}, kNone},
    {{kButton, 13}, kNone},    {{kButton, 14}, kNone},     {{kButton, 9}, kNone},
    {{kButton, 10}, kNone},    {{kAxisMinus, 3}, kNone},   {{kAxisPlus, 3}, kNone},
    {{kAxisMinus, 2}, kNone},  {{kAxisPlus, 2}, kNone},    {{kAxisMinus, 1}, kNone},
    {{kAxisPlus, 1}, kNone},   {{kAxisMinus, 0}, kNone},   {{kAxisPlus, 0}, kNone},
};

const char *const kDevice[VUI_N64_DEVICES] = {"kb", "pad"};
// Field names of kinds 1 to 7.
const char *const kField[8] = {"none", "key", "button", "axis+", "axis-", "joybtn", "joyaxis+", "joyaxis-"};

constexpr const char *kHeader =
    "# N64 bindings of the launcher, one line per bound slot:\n"
    "# <kb|pad>.<input>.<slot>=<field>, slot 0 or 1, the field key:<scancode>,\n"
    "# button:<n>, axis+:<n>, axis-:<n>, joybtn:<n>, joyaxis+:<n>, joyaxis-:<n>\n"
    "# or none. A slot 0 line unbinds slot 1 of its input until a slot 1 line follows.\n";

// The table means nothing until load has filled it; loaded and path tell ensure whether that has
// happened, and for which file.
struct Store {
    bool loaded = false;
    std::string path;
    Slot table[VUI_N64_DEVICES][VUI_N64_INPUTS][VUI_N64_SLOTS];
};
Store s_n64;

void device_defaults(int device) {
    for (int i = 0; i < VUI_N64_INPUTS; i++)
        for (int s = 0; s < VUI_N64_SLOTS; s++)
            s_n64.table[device][i][s] = device == 0 ? kN64DefaultsKb[i][s] : kN64DefaultsPad[i][s];
}

// A decimal number of up to 9 digits with an optional "-"; false otherwise.
bool decimal(std::string_view t, int32_t &out) {
    bool neg = !t.empty() && t[0] == '-';
    if (neg) t.remove_prefix(1);
    // Nine digits reach at most 999999999, so n cannot overflow an int32_t. A lone "-" is refused
    // too, since the sign is already removed.
    if (t.empty() || t.size() > 9) return false;
    int32_t n = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    out = neg ? -n : n;
    return true;
}

// Takes one line into the table, or leaves the table alone if any part is not understood.
// "kb.Z.1=key:4" splits into device 0, input 2, slot 1 and the slot {1, 4}. Names must match
// exactly, case and blanks included.
void read_line(std::string_view line) {
    line = line.substr(0, line.find_first_of("\r\n"));
    if (line.empty() || line[0] == '#') return;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    // With no first dot d2 becomes npos as well, so the one test below covers both missing dots.
    const size_t d1 = key.find('.'), d2 = d1 == std::string_view::npos ? d1 : key.find('.', d1 + 1);
    if (d2 == std::string_view::npos) return;
    const std::string_view dev = key.substr(0, d1), name = key.substr(d1 + 1, d2 - d1 - 1), slot_text = key.substr(d2 + 1);
    int device = -1, input = -1;
    for (int d = 0; d < VUI_N64_DEVICES; d++)
        if (dev == kDevice[d]) device = d;
    for (int i = 0; i < VUI_N64_INPUTS; i++)
        if (name == kN64InputKey[i]) input = i;
    if (device < 0 || input < 0 || (slot_text != "0" && slot_text != "1")) return;
    const int slot = slot_text[0] - '0';
    Slot got = kNone;
    if (value != "none") {
        const size_t colon = value.find(':');
        if (colon == std::string_view::npos) return;
        const std::string_view field = value.substr(0, colon);
        int kind = -1;
        for (int k = 1; k < 8; k++)
            if (field == kField[k]) kind = k;
        int32_t number = 0;
        if (kind < 0 || !decimal(value.substr(colon + 1), number)) return;
        got = {kind, number};
    }
    s_n64.table[device][input][slot] = got;
    // Drops a default second key once the file names the first: "kb.Z.0=key:4" also removes Space
    // from slot 1. A slot 1 line standing earlier in the file is lost in the same way.
    if (slot == 0) s_n64.table[device][input][1] = kNone;
}

void load(const std::string &path) {
    // Marked loaded before the read, so a missing file leaves the defaults in force and is not
    // tried again at the next call.
    s_n64.loaded = true;
    s_n64.path = path;
    device_defaults(0);
    device_defaults(1);
    std::string text, reason;
    if (binding_file_read(path, text, reason) != BindingFileRead::Read) return;
    bind_lines_pieces(text, read_line);
}

std::string file_of(const char *path) { return path && *path ? path : "input.cfg"; }

void ensure(const char *path) {
    const std::string file = file_of(path);
    // Paths are compared as text, so another spelling of the same file loads again, while changes
    // made to the file elsewhere stay unseen until vui_n64_binds_init.
    if (!s_n64.loaded || s_n64.path != file) load(file);
}

void save() {
    std::string text, reason;
    // The old text itself is not used; the read only tells a file that cannot be read from one
    // that may be replaced.
    if (binding_file_read(s_n64.path, text, reason) == BindingFileRead::Unreadable) return;
    std::string out = kHeader;
    // The longest line, "pad.STICK_RIGHT.1=joyaxis+:" with an 11-character number and the LF,
    // takes 39 characters.
    char line[96];
    // Slots are the innermost loop so that slot 0 is written before slot 1; the other way round,
    // read_line would clear slot 1 again.
    for (int d = 0; d < VUI_N64_DEVICES; d++)
        for (int i = 0; i < VUI_N64_INPUTS; i++)
            for (int s = 0; s < VUI_N64_SLOTS; s++) {
                const Slot &slot = s_n64.table[d][i][s];
                if (slot.kind == 0) continue;
                if (slot.kind < 1 || slot.kind > 7)
                    std::snprintf(line, sizeof line, "%s.%s.%d=none\n", kDevice[d], kN64InputKey[i], s);
                else
                    std::snprintf(line, sizeof line, "%s.%s.%d=%s:%d\n", kDevice[d], kN64InputKey[i], s,
                                  kField[slot.kind], int(slot.value));
                out += line;
            }
    binding_file_write(s_n64.path, out, reason);  // a failed write leaves the file as it was
}

bool valid(int device, int input, int slot) {
    return device >= 0 && device < VUI_N64_DEVICES && input >= 0 && input < VUI_N64_INPUTS && slot >= 0 &&
           slot < VUI_N64_SLOTS;
}

// The sizes 15 and 6 of these label tables are repeated as bounds in vui_n64_binds_label and must
// change with them.
const char *const kButtonLabel[15] = {"A",  "B",  "X",        "Y",          "Back",       "Guide",      "Start",      "L3",
                                      "R3", "LB", "RB",       "D-Pad Up",   "D-Pad Down", "D-Pad Left", "D-Pad Right"};
const char *const kAxisPlusLabel[6] = {"L-Stick Right", "L-Stick Down", "R-Stick Right", "R-Stick Down", "LT", "RT"};
const char *const kAxisMinusLabel[6] = {"L-Stick Left", "L-Stick Up", "R-Stick Left", "R-Stick Up", "LT", "RT"};

}  // namespace

void vui_n64_binds_init(const char *path) { load(file_of(path)); }

void vui_n64_binds_get(const char *path, int device, int input, int slot, int32_t *kind, int32_t *value) {
    ensure(path);
    const Slot got = valid(device, input, slot) ? s_n64.table[device][input][slot] : kNone;
    if (kind) *kind = got.kind;
    if (value) *value = got.value;
}

void vui_n64_binds_set(const char *path, int device, int input, int slot, int32_t kind, int32_t value) {
    ensure(path);
    if (!valid(device, input, slot) || kind < 0 || kind > 7) return;
    // Kind 0 ignores the given value and stores -1. Unlike a slot 0 line in the file, setting slot
    // 0 here leaves slot 1 as it is.
    s_n64.table[device][input][slot] = kind == 0 ? kNone : Slot{kind, value};
    save();
}

void vui_n64_binds_reset_device(const char *path, int device) {
    ensure(path);
    if (device < 0 || device >= VUI_N64_DEVICES) return;
    device_defaults(device);
    save();
}

void vui_n64_binds_label(int32_t kind, int32_t value, char *out, size_t cap) {
    if (!out || cap == 0) return;
    const bool axis = value >= 0 && value < 6, button = value >= 0 && value < 15;
    const char *name = nullptr;
    switch (kind) {
    case 1:
        // The range is tested before the cast; 0 is SDL's unknown scancode and so ends up as "Key
        // 0".
        name = value > 0 && value < SDL_SCANCODE_COUNT ? SDL_GetScancodeName(SDL_Scancode(value)) : nullptr;
        if (name && *name) std::snprintf(out, cap, "%s", name);
        else std::snprintf(out, cap, "Key %d", int(value));
        return;
    case 2: std::snprintf(out, cap, "%s", button ? kButtonLabel[value] : "Button"); return;
    // An axis outside 0..5 gets the general word: value 1 gives "L-Stick Down", value 9 gives
    // "Axis+".
    case 3: std::snprintf(out, cap, "%s", axis ? kAxisPlusLabel[value] : "Axis+"); return;
    case 4: std::snprintf(out, cap, "%s", axis ? kAxisMinusLabel[value] : "Axis-"); return;
    case 5: std::snprintf(out, cap, "Btn %d", int(value)); return;
    case 6: std::snprintf(out, cap, "Axis %d+", int(value)); return;
    case 7: std::snprintf(out, cap, "Axis %d-", int(value)); return;
    default: std::snprintf(out, cap, "%s", "\xE2\x80\x94"); return;
    }
}
