// The SNES pad's config.ini tokens (see snes_gamepad_tokens.h).
#include "input/snes_gamepad_tokens.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "input/bind_key_names.h"
#include "input/bind_lines.h"
#include "input/launcher_ini.h"

// Keeps a player's twelve pad bindings as one comma-separated value in an ini file, and converts
// pad inputs to tokens and tokens to labels. A read scans the whole file for the key and splits
// its value over the defaults; a write joins the tokens and hands them to the ini key writer.
// Nothing is cached, so a read sees the file as it is at that moment. A token's position decides
// which input it serves: slot 6 is A and defaults to "B".
const char *const kSnesGamepadDefaultControls[SNES_GAMEPAD_TOKENS] = {
    "DpadUp", "DpadDown", "DpadLeft", "DpadRight", "Back", "Start", "B", "A", "Y", "X", "Lb", "Rb"};

namespace {

// Indexed by SDL's gamepad button number, so the order must not change: button 9 gives "Lb". The
// length matches the bound checked in snes_gamepad_token_for.
const char *const kButtonToken[15] = {"A",  "B",  "X",      "Y",        "Back",     "Guide",   "Start",    "L3",
                                      "R3", "Lb", "Rb",     "DpadUp",   "DpadDown", "DpadLeft", "DpadRight"};

const char *key_of(int player) { return player == 2 ? "ControlsP2" : "Controls"; }

// The first line of the section (any case) holding key (any case): its
// value, true when found.
bool section_value(const char *path, std::string_view section, std::string_view key, std::string &value) {
    size_t length = 0;
    // The buffer belongs to this function and is freed below. The views point into it, so the
    // value is copied out before that.
    char *text = launcher_ini_read_whole(path, &length);
    if (!text) return false;
    bool in = false, found = false;
    std::string_view rest(text, length);
    while (!rest.empty() && !found) {
        size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        // A last line without a newline empties the rest, which ends the loop.
        rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        line = bind_key_trim(line);
        if (!line.empty() && line[0] == '[') {
            // In "[GamepadMap]" the bracket closes at index 11, so 10 characters are compared from
            // index 1. A header without a closing bracket is compared to its end.
            const size_t close = line.find(']');
            in = bind_key_same(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1), section);
            continue;
        }
        // Only the first equals sign splits the line, so a value may contain more of them.
        const size_t eq = line.find('=');
        if (!in || eq == std::string_view::npos || !bind_key_same(bind_key_trim(line.substr(0, eq)), key)) continue;
        value = std::string(bind_key_trim(line.substr(eq + 1)));
        found = true;
    }
    std::free(text);
    return found;
}

}  // namespace

SnesGamepadTokens snes_gamepad_parse(const std::string &value) {
    SnesGamepadTokens t;
    // Starting from the defaults lets a short list keep them for its missing tail.
    for (int i = 0; i < SNES_GAMEPAD_TOKENS; i++) t.token[i] = kSnesGamepadDefaultControls[i];
    std::string_view rest(value);
    rest = rest.substr(0, rest.find('#'));
    for (int i = 0; i < SNES_GAMEPAD_TOKENS && !rest.empty(); i++) {
        const size_t comma = rest.find(',');
        // Trimming comes before the cut, so surrounding blanks don't use up the 47 characters. An
        // empty item between commas replaces the default: "A,,B" sets slots 0 to 2 to "A", empty
        // and "B", and slots 3 to 11 keep theirs.
        t.token[i] = std::string(bind_key_trim(rest.substr(0, comma)).substr(0, SNES_GAMEPAD_TOKEN_MAX));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return t;
}

SnesGamepadTokens snes_gamepad_read_config_order(const char *config_path, int player) {
    std::string value;
    // With no file, section or key, the empty value parses to the twelve defaults.
    if (!section_value(config_path, "GamepadMap", key_of(player), value)) value.clear();
    return snes_gamepad_parse(value);
}

std::string snes_gamepad_join(const SnesGamepadTokens &tokens) {
    std::string out;
    for (int i = 0; i < SNES_GAMEPAD_TOKENS; i++) {
        if (i) out += ", ";
        out += bind_line_text(tokens.token[i], SNES_GAMEPAD_TOKEN_MAX);
    }
    // Twelve tokens of 47 characters and eleven separators make 586, below this limit.
    return out.substr(0, 767);
}

void snes_gamepad_write_config_order(const char *config_path, int player, const SnesGamepadTokens &tokens) {
    launcher_ini_kv_write(config_path, "GamepadMap", key_of(player), snes_gamepad_join(tokens).c_str());
}

bool snes_gamepad_token_for(int kind, int number, int direction, std::string &token) {
    if (kind == 0) {
        token.clear();
        return true;
    }
    if (kind == 1 && number >= 0 && number < 15) {
        token = kButtonToken[number];
        return true;
    }
    // Stick axes and negative directions have no token, so they return false and leave the
    // caller's token untouched.
    if (kind == 2 && direction > 0 && (number == 4 || number == 5)) {
        token = number == 4 ? "L2" : "R2";
        return true;
    }
    return false;
}

void snes_gamepad_label(const std::string &token, char *out, size_t cap) {
    if (!out || cap == 0) return;
    struct Label {
        const char *token, *label;
    };
    static constexpr Label kLabels[] = {
        {"l1", "L1"}, {"lb", "L1"}, {"r1", "R1"}, {"rb", "R1"}, {"l2", "L2"}, {"r2", "R2"}, {"l3", "L3"},
        {"r3", "R3"}, {"back", "Back"}, {"guide", "Guide"}, {"start", "Start"}, {"dpadup", "D-Pad Up"},
        {"dpaddown", "D-Pad Down"}, {"dpadleft", "D-Pad Left"}, {"dpadright", "D-Pad Right"},
    };
    const char *text = nullptr;
    for (const Label &l : kLabels)
        if (bind_key_same(token, l.token)) text = l.label;
    if (token.empty()) text = "(unbound)";
    // A token without a label is shown as it stands, so "A" stays "A". The text is limited to 31
    // characters as well as to cap.
    std::snprintf(out, cap, "%.31s", text ? text : token.c_str());
}

bool snes_profile_get(const char *config_path, const char *guid, const char *key, std::string &value) {
    value.clear();
    // The null test must precede the section name, because adding a null pointer to a string is
    // undefined.
    if (!guid || !*guid || !key) return false;
    std::string got;
    if (!section_value(config_path, std::string("Controller.") + guid, key, got)) return false;
    value = got;
    return !value.empty();
}
