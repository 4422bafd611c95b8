// Keyboard bindings and keybinds.ini.
#include "input/psx_keybinds.h"

#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_mouse.h>
#include <SDL3/SDL_scancode.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "host/startup_strings.h"
#include "input/binding_file.h"

namespace {

// One input of the pad. The name is its key in keybinds.ini and is compared in lower case; the
// label is for display.
struct ButtonRow {
    const char *name;
    const char *label;
    uint16_t pad_bit;  // 0 for the stick directions
};

// The position in this table is the row number used by the default keys, both binding arrays and
// the Row constants, so a row can move only if all of them move with it. The launcher's store has
// another order (row 4 is cross here and triangle there); the two meet through the names in the
// file, not through numbers.
constexpr ButtonRow s_buttons[PSX_PAD_INPUTS] = {
    {"up", "Up", PSX_PAD_UP},
    {"down", "Down", PSX_PAD_DOWN},
    {"left", "Left", PSX_PAD_LEFT},
    {"right", "Right", PSX_PAD_RIGHT},
    {"cross", "Cross (X)", PSX_PAD_CROSS},
    {"circle", "Circle (O)", PSX_PAD_CIRCLE},
    {"square", "Square", PSX_PAD_SQUARE},
    {"triangle", "Triangle", PSX_PAD_TRIANGLE},
    {"l1", "L1", PSX_PAD_L1},
    {"r1", "R1", PSX_PAD_R1},
    {"l2", "L2", PSX_PAD_L2},
    {"r2", "R2", PSX_PAD_R2},
    {"l3", "L3 (stick)", PSX_PAD_L3},
    {"r3", "R3 (stick)", PSX_PAD_R3},
    {"start", "Start", PSX_PAD_START},
    {"select", "Select", PSX_PAD_SELECT},
    {"ls_up", "L-Stick Up", 0},
    {"ls_down", "L-Stick Down", 0},
    {"ls_left", "L-Stick Left", 0},
    {"ls_right", "L-Stick Right", 0},
    {"rs_up", "R-Stick Up", 0},
    {"rs_down", "R-Stick Down", 0},
    {"rs_left", "R-Stick Left", 0},
    {"rs_right", "R-Stick Right", 0},
};

// Rows that the code addresses directly. They must match the positions in s_buttons, where the
// stick directions begin at 16.
enum Row {
    ROW_UP = 0, ROW_DOWN, ROW_LEFT, ROW_RIGHT,
    ROW_LS_UP = 16, ROW_LS_DOWN, ROW_LS_LEFT, ROW_LS_RIGHT,
    ROW_RS_UP, ROW_RS_DOWN, ROW_RS_LEFT, ROW_RS_RIGHT
};

// The arrow keys drive both the d-pad and the left stick; the right stick
// has no keys.
#define PSX_DEFAULT_KEYS                                                                         \
    {                                                                                            \
        SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT,               \
        SDL_SCANCODE_X, SDL_SCANCODE_S, SDL_SCANCODE_Z, SDL_SCANCODE_A,                          \
        SDL_SCANCODE_Q, SDL_SCANCODE_W, SDL_SCANCODE_E, SDL_SCANCODE_R,                          \
        SDL_SCANCODE_T, SDL_SCANCODE_Y, SDL_SCANCODE_RETURN, SDL_SCANCODE_RSHIFT,                \
        SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, 0, 0, 0, 0    \
    }

// Kept apart from s_binds so that a reset, or a load that leaves a player without keys, can copy
// the defaults back after edits.
constexpr PsxKeybindRow s_default_binds = PSX_DEFAULT_KEYS;

// Mouse buttons occupy 513 to 517, above the scancodes, so one integer can hold either kind of
// binding.
constexpr int32_t kMouseLast = PSX_KEYBIND_MOUSE1 + 4;

// Every player starts from the defaults; no alternates.
PsxKeybindRow s_binds[PSX_KEYBINDS_PLAYERS] = {PSX_DEFAULT_KEYS, PSX_DEFAULT_KEYS, PSX_DEFAULT_KEYS,
                                               PSX_DEFAULT_KEYS, PSX_DEFAULT_KEYS};
// Zero means unbound, so zero initialisation leaves every alternate empty.
PsxKeybindRow s_alt_binds[PSX_KEYBINDS_PLAYERS] = {};
// Empty until psx_keybinds_init sets it; psx_keybinds_save then falls back to the current folder.
std::string s_ini_path;

// SDL's button mask: bit n is button n + 1 (left, middle, right, X1, X2).
uint32_t sdl_mouse_buttons() { return SDL_GetMouseState(nullptr, nullptr); }

// The held-input queries read the mouse through this pointer, so psx_keybinds_set_mouse_buttons
// can put another source in SDL's place.
PsxKeybindsMouseButtons s_mouse_buttons = sdl_mouse_buttons;

// Players count from 1 and index the arrays as player - 1, so this check has to come before any
// such access.
bool valid_player(int player) { return player >= 1 && player <= PSX_KEYBINDS_PLAYERS; }
bool valid_row(int row) { return row >= 0 && row < PSX_PAD_INPUTS; }

// ---- key names -------------------------------------------------------------------------------

struct Alias {
    // Must be lower case, since name_to_scancode lowers the text before it compares.
    const char *text;
    int32_t value;
};

// Spellings that SDL's own names do not cover, such as "lshift" for "Left Shift", and the mouse
// buttons, which have no scancode. The numbers follow SDL's button order: 1 left, 2 middle, 3
// right.
constexpr Alias kAliases[] = {
    {"enter", SDL_SCANCODE_RETURN}, {"return", SDL_SCANCODE_RETURN},
    {"tab", SDL_SCANCODE_TAB}, {"space", SDL_SCANCODE_SPACE},
    {"lshift", SDL_SCANCODE_LSHIFT}, {"rshift", SDL_SCANCODE_RSHIFT},
    {"lctrl", SDL_SCANCODE_LCTRL}, {"rctrl", SDL_SCANCODE_RCTRL},
    {"lalt", SDL_SCANCODE_LALT}, {"ralt", SDL_SCANCODE_RALT},
    {"backslash", SDL_SCANCODE_BACKSLASH},
    {"escape", SDL_SCANCODE_ESCAPE}, {"esc", SDL_SCANCODE_ESCAPE},
    {"backspace", SDL_SCANCODE_BACKSPACE},
    {"none", 0},
    {"mouse1", PSX_KEYBIND_MOUSE1}, {"mouse2", PSX_KEYBIND_MOUSE1 + 1}, {"mouse3", PSX_KEYBIND_MOUSE1 + 2},
    {"mouse4", PSX_KEYBIND_MOUSE1 + 3}, {"mouse5", PSX_KEYBIND_MOUSE1 + 4},
    {"lmb", PSX_KEYBIND_MOUSE1}, {"mouse left", PSX_KEYBIND_MOUSE1},
    {"mmb", PSX_KEYBIND_MOUSE1 + 1}, {"mouse middle", PSX_KEYBIND_MOUSE1 + 1},
    {"rmb", PSX_KEYBIND_MOUSE1 + 2}, {"mouse right", PSX_KEYBIND_MOUSE1 + 2},
    {"mouse x1", PSX_KEYBIND_MOUSE1 + 3}, {"mouse x2", PSX_KEYBIND_MOUSE1 + 4},
};

// SDL's scancode names first (any case), then the aliases; anything else
// is unbound.
int32_t name_to_scancode(const std::string &text) {
    // A line such as "cross =" therefore unbinds the input.
    if (text.empty()) return 0;
    const SDL_Scancode sc = SDL_GetScancodeFromName(text.c_str());
    if (sc != SDL_SCANCODE_UNKNOWN) return int32_t(sc);
    // Every alias is far shorter than 31 characters, so the cut cannot turn a longer text into a
    // match.
    const std::string lower = lower_copy(text.substr(0, 31));
    for (const Alias &a : kAliases)
        if (lower == a.text) return a.value;
    return 0;
}

// The spellings made here are ones name_to_scancode knows: 513 becomes "Mouse1", which the alias
// table turns back into 513, and "None" reads as 0. A scancode that SDL has no name for is written
// as "None", so it does not outlast a save.
std::string scancode_to_name(int32_t value) {
    if (value == 0) return "None";
    if (value >= PSX_KEYBIND_MOUSE1 && value <= kMouseLast) return "Mouse" + std::to_string(value - 512);
    const char *name = SDL_GetScancodeName(SDL_Scancode(value));
    return name && *name ? name : "None";
}

// ---- the file --------------------------------------------------------------------------------

constexpr const char *kHeader =
    "# Tolvane Keyboard Keybinds (keyboard -> DualShock).\n"
    "# Edit values and restart, or rebind live in the launcher's Controls page.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave an input unbound.\n"
    "# Mouse buttons also bind: Mouse1 (left), Mouse2 (middle), Mouse3 (right),\n"
    "# Mouse4/Mouse5 (side); aliases LMB, MMB, RMB.\n"
    "# Each input accepts an optional SECOND binding after a comma - both\n"
    "# assert the input:  cross = X, Mouse1\n"
    "#\n"
    "# Buttons: up/down/left/right, cross/circle/square/triangle, l1/r1/l2/r2,\n"
    "# l3/r3 (stick clicks), start/select. ls_* / rs_* are the left/right\n"
    "# analog-stick DIRECTIONS driven from the keyboard (analog pad modes).\n"
    "#\n"
    "# Every player slot defaults to the same keyboard map. Rebind per slot\n"
    "# for simultaneous multi-keyboard play (route a port to \"Keyboard\").\n"
    "\n";

// The file is built from memory alone, so comments and unknown lines that a player added are gone
// after a write.
std::string ini_text() {
    std::string text = kHeader;
    char line[160];
    for (int p = 0; p < PSX_KEYBINDS_PLAYERS; p++) {
        std::snprintf(line, sizeof line, "[player%d]\n", p + 1);
        text += line;
        for (int r = 0; r < PSX_PAD_INPUTS; r++) {
            // An unbound primary is still written as "None" in front of an alternate, as in "None,
            // Mouse1"; otherwise the alternate would be read back as the primary.
            const std::string primary = scancode_to_name(s_binds[p][r]);
            if (s_alt_binds[p][r] == 0)
                std::snprintf(line, sizeof line, "%-9s = %s\n", s_buttons[r].name, primary.c_str());
            else
                std::snprintf(line, sizeof line, "%-9s = %s, %s\n", s_buttons[r].name, primary.c_str(),
                              scancode_to_name(s_alt_binds[p][r]).c_str());
            text += line;
        }
        text += "\n";
    }
    return text;
}

void write_ini() {
    std::string reason;
    if (!binding_file_write(s_ini_path, ini_text(), reason)) return;  // the bindings in memory stand
    std::printf("[Keybinds] Wrote %s\n", s_ini_path.c_str());
    std::fflush(stdout);
}

// The comparison is exact, so the caller lowers the key first. -1 makes read_line skip the line.
int row_named(const std::string &key) {
    for (int r = 0; r < PSX_PAD_INPUTS; r++)
        if (key == s_buttons[r].name) return r;
    return -1;
}

// One line as the reader sees it: at most 255 characters, up to the first
// NUL.
void read_line(std::string_view piece, int &player) {
    piece = piece.substr(0, piece.find('\0'));
    const std::string line = trim_copy(piece);
    // Tested after trimming, so an indented comment is still a comment.
    if (line.empty() || line[0] == '#' || line[0] == ';') return;
    if (line[0] == '[') {
        const std::string header = line.substr(0, line.find(']'));
        // Any header first deselects the player, so the lines of a foreign section are ignored
        // instead of landing in the player before it.
        player = 0;
        constexpr std::string_view kPlayer = "[player";
        if (header.compare(0, kPlayer.size(), kPlayer) == 0) {
            // strtol skips blanks and stops at the first other character, so "[player 2]" selects
            // player 2 as "[player2]" does. "[player]" gives 0 and "[player9]" is out of range;
            // both select nobody. The word itself must be in lower case.
            const long n = std::strtol(header.c_str() + kPlayer.size(), nullptr, 10);
            if (n >= 1 && n <= PSX_KEYBINDS_PLAYERS) player = int(n);
        }
        return;
    }
    const size_t eq = line.find('=');
    // A setting ahead of the first player header belongs to nobody and is dropped.
    if (eq == std::string::npos || player == 0) return;
    const int row = row_named(lower_copy(trim_copy(std::string_view(line).substr(0, eq))));
    if (row < 0) return;
    const std::string_view value = std::string_view(line).substr(eq + 1);
    const size_t comma = value.find(',');
    // A line sets both slots: "X, Mouse1" binds the X key and 513, while "X" alone clears the
    // alternate. Just the first comma splits, so in "X, A, B" the alternate text is "A, B", which
    // names no key and reads as unbound. When an input appears twice, the later line wins.
    s_binds[player - 1][row] = name_to_scancode(trim_copy(value.substr(0, comma)));
    s_alt_binds[player - 1][row] =
        comma == std::string_view::npos ? 0 : name_to_scancode(trim_copy(value.substr(comma + 1)));
}

void read_ini(std::string_view text) {
    constexpr size_t kPiece = 255;  // a longer line is read as several
    // Lives across the pieces, because a header governs all the lines after it; 0 means no player
    // is selected.
    int player = 0;
    while (!text.empty()) {
        // A line of 300 characters is read as 255 and then 45, and the second part is judged as a
        // line of its own. The piece holds at least one character as long as text remains, so the
        // loop ends.
        size_t n = std::min(text.size(), kPiece);
        const size_t nl = text.substr(0, n).find('\n');
        if (nl != std::string_view::npos) n = nl + 1;
        read_line(text.substr(0, n), player);
        text.remove_prefix(n);
    }
}

// ---- held inputs -----------------------------------------------------------------------------

bool held(int32_t v, const bool *keys, uint32_t mouse) {
    // Value 515 tests bit 2 of the mask, the right button.
    if (v >= PSX_KEYBIND_MOUSE1 && v <= kMouseLast) return (mouse >> (v - PSX_KEYBIND_MOUSE1)) & 1u;
    // The lower bound keeps unbound (0) from reading as a key, and the upper one keeps the index
    // inside SDL's key array.
    return v >= 1 && v < SDL_SCANCODE_COUNT && keys[v];
}

// The player must have been checked by the caller, as no range test is made here. Either slot
// holds the input.
bool row_held(int player, int row, const bool *keys, uint32_t mouse) {
    return held(s_binds[player - 1][row], keys, mouse) || held(s_alt_binds[player - 1][row], keys, mouse);
}

}  // namespace

std::string derive_ini_path(const char *program_path) {
    constexpr const char *kFile = "keybinds.ini";
    if (!program_path || !*program_path) return kFile;
    const std::string_view p(program_path);
    // Both kinds of slash count, and the last one ends the folder: "games/run" gives
    // "games/keybinds.ini". A bare program name means the current folder.
    const size_t sep = p.find_last_of("/\\");
    if (sep == std::string_view::npos) return kFile;
    // The whole folder, however long: a shortened path would name another file.
    return std::string(p.substr(0, sep + 1)) + kFile;
}

void psx_keybinds_init(const char *program_path) {
    s_ini_path = derive_ini_path(program_path);
    std::string text, reason;
    switch (binding_file_read(s_ini_path, text, reason)) {
    // Writes what memory holds, which on a first start is the defaults.
    case BindingFileRead::Missing: write_ini(); return;
    case BindingFileRead::Unreadable:
        // It may still hold the player's bindings: never replace it with the defaults.
        std::fprintf(stderr, "[Keybinds] Cannot read %s (%s); using the bindings in memory\n", s_ini_path.c_str(),
                     reason.c_str());
        std::fflush(stderr);
        return;
    case BindingFileRead::Read: break;
    }
    // The file is laid over the bindings in memory: an input it has no line for keeps its present
    // binding, which on a first start is the default.
    read_ini(text);
    // A player whose primaries are all unbound gets the default primaries back, even if the file
    // unbound each one on purpose. Alternates do not count as bound and are left as read. The
    // repair stays in memory until the next save.
    for (int p = 0; p < PSX_KEYBINDS_PLAYERS; p++) {
        bool any = false;
        for (int r = 0; r < PSX_PAD_INPUTS; r++) any |= s_binds[p][r] != 0;
        if (!any) std::memcpy(s_binds[p], s_default_binds, sizeof s_binds[p]);
    }
    std::printf("[Keybinds] Loaded %s\n", s_ini_path.c_str());
    std::fflush(stdout);
}

int psx_keybinds_pad_word(const bool *keys, int player) {
    int word = -1;
    if (!keys || !valid_player(player)) return word;
    // Read once per call, so all rows are judged against the same mouse state.
    const uint32_t mouse = s_mouse_buttons();
    // Rows without a pad bit, the stick directions, are passed over here; psx_keybinds_sticks
    // handles them.
    for (int r = 0; r < PSX_PAD_INPUTS; r++)
        if (s_buttons[r].pad_bit && row_held(player, r, keys, mouse)) word &= ~int(s_buttons[r].pad_bit);
    return word;
}

// Bytes whose keys are not held are left untouched, so the caller has to fill them first, with the
// centre or with a gamepad's values that the keys may override.
void psx_keybinds_sticks(const bool *keys, int player, uint8_t sticks[4]) {
    if (!keys || !sticks || !valid_player(player)) return;
    const uint32_t mouse = s_mouse_buttons();
    // Per byte: the low key, then the high key, which wins when both are held.
    constexpr struct {
        int low, high;
    } kAxes[4] = {{ROW_LS_LEFT, ROW_LS_RIGHT}, {ROW_LS_UP, ROW_LS_DOWN}, {ROW_RS_LEFT, ROW_RS_RIGHT},
                  {ROW_RS_UP, ROW_RS_DOWN}};
    for (int a = 0; a < 4; a++) {
        if (row_held(player, kAxes[a].low, keys, mouse)) sticks[a] = 0;
        if (row_held(player, kAxes[a].high, keys, mouse)) sticks[a] = 255;
    }
}

// The stick rows are not looked at, but the default arrow keys sit on both the d-pad and the left
// stick, so pressing one makes this true while it also moves the stick.
bool psx_keybinds_dpad_active(const bool *keys, int player) {
    if (!keys || !valid_player(player)) return false;
    const uint32_t mouse = s_mouse_buttons();
    for (int r : {ROW_UP, ROW_DOWN, ROW_LEFT, ROW_RIGHT})
        if (row_held(player, r, keys, mouse)) return true;
    return false;
}

// Points at the live primaries, player 1 first, so later edits show through it; the alternates are
// not part of it.
const PsxKeybindRow *psx_keybinds_get(void) { return s_binds; }

int psx_keybinds_button_count(void) { return PSX_PAD_INPUTS; }

const char *psx_keybinds_button_name(int row) { return valid_row(row) ? s_buttons[row].name : "?"; }

const char *psx_keybinds_button_label(int row) { return valid_row(row) ? s_buttons[row].label : "?"; }

int32_t psx_keybinds_get_button(int player, int row) {
    return valid_player(player) && valid_row(row) ? s_binds[player - 1][row] : 0;
}

int32_t psx_keybinds_get_button_alt(int player, int row) {
    // The row is checked first because it indexes the array in either case; a player out of range
    // reads player 1's alternates.
    if (!valid_row(row)) return 0;
    return s_alt_binds[valid_player(player) ? player - 1 : 0][row];
}

// A key serves one input per player after this call: the value leaves the player's other primaries
// and all the alternates, this input's own included. Giving the Up arrow to ls_up on the default
// map therefore takes it from the d-pad's up. Other players keep theirs, and nothing reaches the
// file before psx_keybinds_save.
void psx_keybinds_set_button(int player, int row, int32_t value) {
    if (!valid_player(player) || !valid_row(row)) return;
    PsxKeybindRow &primary = s_binds[player - 1];
    PsxKeybindRow &alt = s_alt_binds[player - 1];
    if (value != 0)
        for (int r = 0; r < PSX_PAD_INPUTS; r++) {
            if (r != row && primary[r] == value) primary[r] = 0;
            if (alt[r] == value) alt[r] = 0;
        }
    primary[row] = value;
}

void psx_keybinds_set_button_alt(int player, int row, int32_t value) {
    if (!valid_row(row)) return;
    if (!valid_player(player)) {
        s_alt_binds[0][row] = value;
        return;
    }
    PsxKeybindRow &primary = s_binds[player - 1];
    PsxKeybindRow &alt = s_alt_binds[player - 1];
    // The mirror of the primary's sweep: here the input's own primary gives up the value too, so
    // one key never fills both slots of an input. Unbinding (0) needs no sweep.
    if (value != 0)
        for (int r = 0; r < PSX_PAD_INPUTS; r++) {
            if (primary[r] == value) primary[r] = 0;
            if (r != row && alt[r] == value) alt[r] = 0;
        }
    alt[row] = value;
}

// Brings back the shared arrow keys that the setters would have separated. Only memory changes;
// the file follows at the next save.
void psx_keybinds_reset_player(int player) {
    if (!valid_player(player)) return;
    std::memcpy(s_binds[player - 1], s_default_binds, sizeof s_default_binds);
    std::memset(s_alt_binds[player - 1], 0, sizeof s_alt_binds[player - 1]);
}

void psx_keybinds_save(void) {
    // Reached when a save comes before psx_keybinds_init.
    if (s_ini_path.empty()) s_ini_path = "keybinds.ini";
    write_ini();
}

void psx_keybinds_set_mouse_buttons(PsxKeybindsMouseButtons source) {
    // Null restores SDL, so the pointer can be called without a check.
    s_mouse_buttons = source ? source : sdl_mouse_buttons;
}
