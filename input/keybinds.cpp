// The launcher's generic keyboard store.
#include "input/keybinds.h"

#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_scancode.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "host/startup_strings.h"
#include "input/bind_lines.h"
#include "input/binding_file.h"

namespace {

// Keeps a table of scancodes for two players of 16 buttons, loads and saves it as ini text, and
// turns SDL's keyboard state into a 16-bit button word. Init fixes the path and restores the
// defaults, then either lays the file's lines over them through read_line or creates the file
// through write_ini. The setters change memory alone, so an edit reaches the disk when save is
// called. The row order of kButtons is the index shared by the table, the file writer and the
// callers.
struct Button {
    const char *name;
    int32_t key;     // the default
    int bit;         // in the word of read_player; -1 none
};

// Row numbers are part of the interface: input/launcher_binds.cpp reaches rows by fixed index (a
// is 0, up is 8), so reordering would bind the wrong buttons. The names double as the file's keys,
// so after a rename existing lines for that button go unread.
constexpr Button kButtons[VORLINUI_KEYBINDS_BUTTONS] = {
    {"a", SDL_SCANCODE_X, 3},          {"b", SDL_SCANCODE_Z, 11},
    {"x", SDL_SCANCODE_S, 2},          {"y", SDL_SCANCODE_A, 10},
    {"l", SDL_SCANCODE_C, 1},          {"r", SDL_SCANCODE_V, 0},
    {"start", SDL_SCANCODE_RETURN, 8}, {"select", SDL_SCANCODE_RSHIFT, 9},
    {"up", SDL_SCANCODE_UP, 7},        {"down", SDL_SCANCODE_DOWN, 6},
    {"left", SDL_SCANCODE_LEFT, 5},    {"right", SDL_SCANCODE_RIGHT, 4},
    {"l2", SDL_SCANCODE_Q, -1},        {"r2", SDL_SCANCODE_E, -1},
    {"l3", 0, -1},                     {"r3", 0, -1},
};

constexpr size_t kPathMax = 511;  // characters of the file's path
constexpr const char *kFile = "keybinds.ini";

VorlinuiKeybindRow s_binds[VORLINUI_KEYBINDS_PLAYERS];
std::string s_ini_path;

void default_player(VorlinuiKeybindRow &row) {
    for (int b = 0; b < VORLINUI_KEYBINDS_BUTTONS; b++) row[b] = kButtons[b].key;
}

// Runs during static initialisation, so the getters and read_player see the default keys even
// before init is called.
struct Defaults {
    Defaults() {
        for (VorlinuiKeybindRow &row : s_binds) default_player(row);
    }
} s_defaults;

// The result is 0 or 1 for every input, so it can index s_binds directly. Player 3 lands on player
// 1's row, so callers with more players must rule that out themselves.
int player_index(int player) { return player == 2 ? 1 : 0; }
bool valid_row(int row) { return row >= 0 && row < VORLINUI_KEYBINDS_BUTTONS; }

// The folder part of path (with its separator) and the file name, when
// they fit the store's path; else the file in the current folder.
std::string file_path(const char *path) {
    if (!path) return kFile;
    const std::string_view p(path);
    const size_t sep = p.find_last_of("/\\");
    // A folder part of 498 characters still passes (498 + 14 = 512); one of 499 falls back to the
    // bare file name.
    if (sep == std::string_view::npos || sep + 1 + 14 > kPathMax + 1) return kFile;
    return std::string(p.substr(0, sep + 1)) + kFile;
}

struct Alias {
    const char *text;
    int32_t value;
};

constexpr Alias kAliases[] = {
    {"enter", SDL_SCANCODE_RETURN}, {"return", SDL_SCANCODE_RETURN}, {"tab", SDL_SCANCODE_TAB},
    {"space", SDL_SCANCODE_SPACE},  {"lshift", SDL_SCANCODE_LSHIFT}, {"rshift", SDL_SCANCODE_RSHIFT},
    {"lctrl", SDL_SCANCODE_LCTRL},  {"rctrl", SDL_SCANCODE_RCTRL},   {"backslash", SDL_SCANCODE_BACKSLASH},
    {"escape", SDL_SCANCODE_ESCAPE}, {"esc", SDL_SCANCODE_ESCAPE},    {"backspace", SDL_SCANCODE_BACKSPACE},
};

int32_t name_to_scancode(const std::string &text) {
    if (text.empty()) return 0;
    // SDL's names are tried first and the aliases fill in what it does not know. "None" matches
    // neither and so becomes 0.
    const SDL_Scancode sc = SDL_GetScancodeFromName(text.c_str());
    if (sc != SDL_SCANCODE_UNKNOWN) return int32_t(sc);
    // The cut to 31 characters cannot cause a false match, because every alias is shorter than
    // that.
    const std::string lower = lower_copy(text.substr(0, 31));
    for (const Alias &a : kAliases)
        if (lower == a.text) return a.value;
    return 0;
}

std::string key_name(int32_t value) {
    // The range test keeps an arbitrary stored value out of the cast. A code without an SDL name
    // is written as "None", so it reads back as unbound.
    const char *name = value > 0 && value < SDL_SCANCODE_COUNT ? SDL_GetScancodeName(SDL_Scancode(value)) : nullptr;
    return name && *name ? name : "None";
}

constexpr const char *kHeader =
    "# Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# l2/r2/l3/r3 are only used by systems with a deeper button set than\n"
    "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.\n"
    "#\n"
    "# Both players default to the same keys. Only a player whose Input\n"
    "# source is Keyboard reads them, so this is not a conflict unless you\n"
    "# put BOTH players on the keyboard -- rebind one if you do.\n"
    "\n";

void write_ini() {
    std::string text = kHeader;
    char line[160];
    for (int p = 0; p < VORLINUI_KEYBINDS_PLAYERS; p++) {
        std::snprintf(line, sizeof line, "[%s]\n", p == 0 ? "player1" : "player2");
        text += line;
        for (int b = 0; b < VORLINUI_KEYBINDS_BUTTONS; b++) {
            std::snprintf(line, sizeof line, "%-7s = %s\n", kButtons[b].name, key_name(s_binds[p][b]).c_str());
            text += line;
        }
        text += "\n";
    }
    std::string reason;
    if (!binding_file_write(s_ini_path, text, reason)) return;  // the file stays as it was
    std::printf("[Keybinds] Wrote %s\n", s_ini_path.c_str());
    std::fflush(stdout);
}

void read_line(std::string_view piece, int &player) {
    const std::string line = trim_copy(piece);
    // Comment signs count at the start of a line only, which leaves ";" usable as a key name. In
    // "a = X # jump" the whole "X # jump" is looked up, matches nothing and unbinds a.
    if (line.empty() || line[0] == '#' || line[0] == ';') return;
    if (line[0] == '[') {
        // In "[player1]" the bracket is found at 8, so 7 characters are taken. Without a closing
        // bracket the count is huge and substr stops at the line's end, so "[player1" selects the
        // same player.
        const std::string name = line.substr(1, line.find(']', 1) - 1);
        // The comparison is case-sensitive. Any other header gives -1, so its lines are skipped
        // instead of going to the player before it.
        player = name == "player1" ? 0 : name == "player2" ? 1 : -1;
        return;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos || player < 0) return;
    const std::string key = lower_copy(trim_copy(std::string_view(line).substr(0, eq)));
    for (int b = 0; b < VORLINUI_KEYBINDS_BUTTONS; b++)
        if (key == kButtons[b].name) {
            // An unknown key name stores 0 over the default instead of keeping it. When a button
            // is repeated, its last line wins.
            s_binds[player][b] = name_to_scancode(trim_copy(std::string_view(line).substr(eq + 1)));
            return;
        }
}

}  // namespace

void vorlinui_keybinds_init(const char *path) {
    s_ini_path = file_path(path);
    // Defaults go in before the read, so a button the file does not mention keeps its default key.
    for (VorlinuiKeybindRow &row : s_binds) default_player(row);
    std::string text, reason;
    switch (binding_file_read(s_ini_path, text, reason)) {
    case BindingFileRead::Missing: write_ini(); return;
    case BindingFileRead::Unreadable:
        // It may hold the player's keys: never replace it with the defaults.
        std::fprintf(stderr, "[Keybinds] Cannot read %s (%s); using the default keys\n", s_ini_path.c_str(),
                     reason.c_str());
        std::fflush(stderr);
        return;
    case BindingFileRead::Read: break;
    }
    // Lines before the first header belong to no player and are ignored.
    int player = -1;
    bind_lines_pieces(text, [&](std::string_view piece) { read_line(piece, player); });
    std::printf("[Keybinds] Loaded %s\n", s_ini_path.c_str());
    std::fflush(stdout);
}

// Points at the live table, so later edits show through it.
const VorlinuiKeybindRow *vorlinui_keybinds_get(void) { return s_binds; }

int vorlinui_keybinds_button_count(void) { return VORLINUI_KEYBINDS_BUTTONS; }

const char *vorlinui_keybinds_button_name(int row) { return valid_row(row) ? kButtons[row].name : "?"; }

int32_t vorlinui_keybinds_get_button(int player, int row) {
    return valid_row(row) ? s_binds[player_index(player)][row] : 0;
}

void vorlinui_keybinds_set_button(int player, int row, int32_t value) {
    // The value is stored unchecked; key_name and read_player test its range when they use it.
    if (valid_row(row)) s_binds[player_index(player)][row] = value;
}

void vorlinui_keybinds_reset_player(int player) { default_player(s_binds[player_index(player)]); }

void vorlinui_keybinds_save(void) {
    if (s_ini_path.empty()) s_ini_path = kFile;
    write_ini();
}

uint16_t vorlinui_keybinds_read_player(const bool *keys, int player) {
    if (!keys) return 0;
    uint16_t word = 0;
    for (int b = 0; b < VORLINUI_KEYBINDS_BUTTONS; b++) {
        const int32_t v = s_binds[player_index(player)][b];
        // The range test must come before keys[v], which has no entry for larger codes. With the
        // default keys, holding X gives 1 << 3 = 0x0008, and Return as well makes it 0x0108.
        if (kButtons[b].bit >= 0 && v > 0 && v < SDL_SCANCODE_COUNT && keys[v]) word |= uint16_t(1u << kButtons[b].bit);
    }
    return word;
}
