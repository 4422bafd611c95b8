// The Genesis bindings (see genesis_binds.h).
#include "input/genesis_binds.h"

#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_scancode.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "input/bind_key_names.h"
#include "input/binding_file.h"

// Keeps one settings file's key and pad bindings in s_gen and answers the getters from there. The
// get, set and reset calls go through ensure, which loads when nothing is loaded or the path
// differs; load lays down the defaults, then puts the file's readable lines over them. A setter
// checks its arguments, changes s_gen and calls write_player, which reads the file afresh and
// merges in that player's lines, so edits made meanwhile to other sections survive. These names
// form the keys both read and written, and their order is the input index of the tables below.
const char *const kGenKeyName[VUI_GENESIS_INPUTS] = {"Up", "Down", "Left", "Right", "A", "B",
                                                      "C",  "Start", "X",  "Y",     "Z", "Mode"};

namespace {

// A longer line is not dropped: load cuts it into pieces of this size and parses each as a line of
// its own.
constexpr size_t kLineMax = 511;

struct Pad {
    int kind, number, direction;
};

struct Store {
    bool loaded = false;
    std::string path;
    int32_t keys[VUI_GENESIS_PLAYERS][VUI_GENESIS_INPUTS];
    Pad pads[VUI_GENESIS_PLAYERS][VUI_GENESIS_INPUTS];
};
Store s_gen;

// Only players 0 and 1 have a row here, so player_defaults must test the player before indexing.
constexpr int32_t kKeyDefaults[2][VUI_GENESIS_INPUTS] = {
    {SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, SDL_SCANCODE_Z, SDL_SCANCODE_X,
     SDL_SCANCODE_C, SDL_SCANCODE_RETURN, SDL_SCANCODE_A, SDL_SCANCODE_S, SDL_SCANCODE_D, SDL_SCANCODE_BACKSPACE},
    {SDL_SCANCODE_I, SDL_SCANCODE_K, SDL_SCANCODE_J, SDL_SCANCODE_L, SDL_SCANCODE_N, SDL_SCANCODE_M,
     SDL_SCANCODE_COMMA, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_U, SDL_SCANCODE_O, SDL_SCANCODE_P, SDL_SCANCODE_SLASH},
};
// In kGenKeyName's order: input 7, Start, takes button 6, and input 11, Mode, takes button 4.
constexpr int kPadDefaults[VUI_GENESIS_INPUTS] = {11, 12, 13, 14, 1, 0, 2, 6, 3, 9, 10, 4};

void player_defaults(int p) {
    for (int i = 0; i < VUI_GENESIS_INPUTS; i++) {
        s_gen.keys[p][i] = p < 2 ? kKeyDefaults[p][i] : 0;
        s_gen.pads[p][i] = {GENESIS_PAD_BUTTON, kPadDefaults[i], 1};
    }
}

// Digits only, no sign or blanks. The limit of 9 digits keeps n at or below 999999999, so it
// cannot overflow an int; out is untouched on failure.
bool decimal(std::string_view t, int &out) {
    if (t.empty() || t.size() > 9) return false;
    int n = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    out = n;
    return true;
}

// "axis:3:-" gives axis 3 with direction -1 and "axis:3" gives +1, while "axis:3:x" gives none. A
// value that does not parse unbinds the pad slot instead of keeping its default.
Pad pad_value(std::string_view v) {
    int n = 0;
    if (v.substr(0, 7) == "button:" && decimal(v.substr(7), n)) return {GENESIS_PAD_BUTTON, n, 1};
    if (v.substr(0, 5) == "axis:") {
        std::string_view rest = v.substr(5);
        int direction = 1;
        const size_t colon = rest.find(':');
        if (colon != std::string_view::npos) {
            const std::string_view d = rest.substr(colon + 1);
            if (d == "-") direction = -1;
            else if (d != "+") return {GENESIS_PAD_NONE, 0, 1};
            rest = rest.substr(0, colon);
        }
        if (decimal(rest, n)) return {GENESIS_PAD_AXIS, n, direction};
    }
    return {GENESIS_PAD_NONE, 0, 1};
}

// The caller keeps player between lines: a section header sets it, and the lines below go to that
// player until the next header. It is -1 outside the player sections.
void read_line(std::string_view piece, int &player) {
    const std::string_view line = bind_key_trim(piece);
    if (line.empty() || line[0] == '#' || line[0] == ';') return;
    if (line[0] == '[') {
        // Reset first, so that the lines of a foreign section are not taken for the previous
        // player's.
        player = -1;
        for (int p = 0; p < VUI_GENESIS_PLAYERS; p++)
            if (line == "[input.p" + std::to_string(p + 1) + "]") player = p;
        return;
    }
    const size_t eq = line.find('=');
    if (player < 0 || eq == std::string_view::npos) return;
    const std::string_view key = bind_key_trim(line.substr(0, eq)), value = bind_key_trim(line.substr(eq + 1));
    for (int i = 0; i < VUI_GENESIS_INPUTS; i++) {
        if (key == "key." + std::string(kGenKeyName[i])) {
            int code = 0;
            // A code that is malformed or above 511 leaves the slot with what it had.
            if (decimal(value, code) && code < 512) s_gen.keys[player][i] = code;
        } else if (key == "pad." + std::string(kGenKeyName[i])) {
            s_gen.pads[player][i] = pad_value(value);
        }
    }
}

void load(const std::string &path) {
    // Set before the file is read, so a missing or unreadable file is not tried again on each
    // call; the defaults stand until another path or an init.
    s_gen.loaded = true;
    s_gen.path = path;
    // Also clears what an earlier file left behind, since read_line only touches the slots it
    // finds lines for.
    for (int p = 0; p < VUI_GENESIS_PLAYERS; p++) player_defaults(p);
    std::string text, reason;
    if (binding_file_read(path, text, reason) != BindingFileRead::Read) return;
    int player = -1;
    // Lines as a 512-byte line buffer holds them.
    for (std::string_view rest(text); !rest.empty();) {
        size_t n = rest.size() < kLineMax ? rest.size() : kLineMax;
        // The search stays within the piece, so n either ends just past a newline or is the full
        // piece; it is at least 1, which keeps the loop moving.
        const size_t nl = rest.substr(0, n).find('\n');
        if (nl != std::string_view::npos) n = nl + 1;
        const std::string_view piece = rest.substr(0, n);
        // Text after a NUL is ignored up to the end of the piece, as in a C string.
        read_line(piece.substr(0, piece.find('\0')), player);
        rest.remove_prefix(n);
    }
}

std::string file_of(const char *path) { return path && *path ? path : "settings.ini"; }

void ensure(const char *path) {
    const std::string file = file_of(path);
    // Paths are compared as text, and the same path is not read again, so changes made to the file
    // from outside show only after vui_genesis_binds_init.
    if (!s_gen.loaded || s_gen.path != file) load(file);
}

std::string_view skip_blanks(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
    return s.substr(i);
}

// The "=" must follow the key, blanks aside, so "key.Up" does not match "key.Upper = 1". The
// prefix test comes first because the second substr needs a line at least as long as the key.
bool opens_with_key(std::string_view line, const std::string &key) {
    line = skip_blanks(line);
    return line.substr(0, key.size()) == key && skip_blanks(line.substr(key.size())).substr(0, 1) == "=";
}

// Writes the forms pad_value reads; an axis gets its sign even when the file had none, so "axis:2"
// comes back as "axis:2:+".
std::string pad_text(const Pad &p) {
    char v[48];
    if (p.kind == GENESIS_PAD_BUTTON) std::snprintf(v, sizeof v, "button:%d", p.number);
    else if (p.kind == GENESIS_PAD_AXIS) std::snprintf(v, sizeof v, "axis:%d:%c", p.number, p.direction < 0 ? '-' : '+');
    else std::snprintf(v, sizeof v, "none");
    return v;
}

void write_player(int p) {
    std::string text, reason;
    // Going on here would replace a file whose other lines are unknown. A missing file passes and
    // is built from nothing.
    if (binding_file_read(s_gen.path, text, reason) == BindingFileRead::Unreadable) return;
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t stop = end;
        if (stop > start && text[stop - 1] == '\r') stop--;
        lines.emplace_back(text, start, stop - start);
        start = end + 1;
    }
    std::vector<std::pair<std::string, std::string>> kvs;  // key, whole line
    for (int i = 0; i < VUI_GENESIS_INPUTS; i++) {
        const std::string key = "key." + std::string(kGenKeyName[i]);
        kvs.emplace_back(key, key + " = " + std::to_string(s_gen.keys[p][i]));
    }
    for (int i = 0; i < VUI_GENESIS_INPUTS; i++) {
        const std::string key = "pad." + std::string(kGenKeyName[i]);
        kvs.emplace_back(key, key + " = " + pad_text(s_gen.pads[p][i]));
    }
    const std::string header = "[input.p" + std::to_string(p + 1) + "]";
    // An index equal to the line count means that no header was found.
    size_t head = lines.size();
    for (size_t i = 0; i < lines.size(); i++)
        if (lines[i].compare(0, header.size(), header) == 0) {
            head = i;
            break;
        }
    if (head == lines.size()) {
        // One blank line sets the new section off, unless the file is empty or already ends with
        // one.
        if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
        lines.push_back(header);
        for (const auto &kv : kvs) lines.push_back(kv.second);
    } else {
        for (const auto &kv : kvs) {
            // Found anew for each key, because an insertion moves the lines below it; head stays
            // put, as insertions come after it.
            size_t end = head + 1;
            while (end < lines.size() && skip_blanks(lines[end]).substr(0, 1) != "[") end++;
            // found equal to end means not found; last_text starts at the header, so an empty
            // section gets its first line right below it.
            size_t found = end, last_text = head;
            for (size_t i = head + 1; i < end; i++) {
                if (found == end && opens_with_key(lines[i], kv.first)) found = i;
                if (!bind_key_trim(lines[i]).empty()) last_text = i;
            }
            if (found < end) lines[found] = kv.second;
            else lines.insert(lines.begin() + std::ptrdiff_t(last_text + 1), kv.second);
        }
    }
    std::string out;
    for (const std::string &l : lines) out.append(l).append("\n");
    binding_file_write(s_gen.path, out, reason);  // a failed write leaves the file as it was
}

bool valid(int player, int input) {
    return player >= 0 && player < VUI_GENESIS_PLAYERS && input >= 0 && input < VUI_GENESIS_INPUTS;
}

}  // namespace

void vui_genesis_binds_init(const char *path) { load(file_of(path)); }

int32_t vui_genesis_binds_get_key(const char *path, int player, int input) {
    ensure(path);
    return valid(player, input) ? s_gen.keys[player][input] : 0;
}

void vui_genesis_binds_get_pad(const char *path, int player, int input, int *kind, int *number, int *direction) {
    ensure(path);
    const Pad p = valid(player, input) ? s_gen.pads[player][input] : Pad{GENESIS_PAD_NONE, 0, 1};
    if (kind) *kind = p.kind;
    if (number) *number = p.number;
    if (direction) *direction = p.direction;
}

void vui_genesis_binds_set_key(const char *path, int player, int input, int32_t code) {
    ensure(path);
    if (!valid(player, input) || code < 0 || code >= 512) return;
    // Memory changes before the file, so the new binding holds for this run even when the write
    // fails. Other slots are not searched: one key may serve several inputs, and code 0 unbinds.
    s_gen.keys[player][input] = code;
    write_player(player);
}

void vui_genesis_binds_set_pad(const char *path, int player, int input, int kind, int number, int direction) {
    ensure(path);
    if (!valid(player, input)) return;
    // A negative number is refused and the old binding kept, whereas an unknown kind clears the
    // slot.
    if ((kind == GENESIS_PAD_BUTTON || kind == GENESIS_PAD_AXIS) && number < 0) return;
    if (kind == GENESIS_PAD_BUTTON || kind == GENESIS_PAD_AXIS) s_gen.pads[player][input] = {kind, number, direction < 0 ? -1 : 1};
    else s_gen.pads[player][input] = {GENESIS_PAD_NONE, 0, 1};
    write_player(player);
}

void vui_genesis_binds_reset(const char *path, int player) {
    ensure(path);
    if (player < 0 || player >= VUI_GENESIS_PLAYERS) return;
    player_defaults(player);
    write_player(player);
}

void genesis_pad_label(int kind, int number, int direction, char *out, size_t cap) {
    if (!out || cap == 0) return;
    const char *name = nullptr;
    if (kind == GENESIS_PAD_BUTTON && number >= 0 && number < SDL_GAMEPAD_BUTTON_COUNT)
        name = SDL_GetGamepadStringForButton(SDL_GamepadButton(number));
    if (kind == GENESIS_PAD_AXIS) {
        // The range is tested before the cast, so SDL is asked only about axes it defines. Axis 0
        // with direction -1 reads "leftx-".
        const char *axis = number >= 0 && number < SDL_GAMEPAD_AXIS_COUNT ? SDL_GetGamepadStringForAxis(SDL_GamepadAxis(number)) : nullptr;
        std::snprintf(out, cap, "%s%c", axis && *axis ? axis : "axis", direction < 0 ? '-' : '+');
        return;
    }
    std::snprintf(out, cap, "%s", name && *name ? name : "(unbound)");
}
