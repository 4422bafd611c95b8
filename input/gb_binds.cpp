// The Game Boy keyboard store (see gb_binds.h).
#include "input/gb_binds.h"

#include <SDL3/SDL_scancode.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "input/bind_key_names.h"
#include "input/bind_lines.h"
#include "input/binding_file.h"

// Keeps the Game Boy key bindings in one store in memory, tied to one file path. The getters,
// setters and reset first call ensure, which loads the file if the path has changed. Loading
// starts from the defaults, lays the file's lines over them and then removes keys held twice.
// Setting and resetting change the store and rewrite the file, keeping lines that are not
// bindings. Code 0 is an empty slot.
const char *const kGbActionName[VUI_GB_ACTIONS] = {"up", "down", "left", "right", "a", "b", "start", "select"};
const int32_t kGbDefaults[VUI_GB_ACTIONS][VUI_GB_SLOTS] = {
    {SDL_SCANCODE_UP, SDL_SCANCODE_W},     {SDL_SCANCODE_DOWN, SDL_SCANCODE_S},
    {SDL_SCANCODE_LEFT, SDL_SCANCODE_A},   {SDL_SCANCODE_RIGHT, SDL_SCANCODE_D},
    {SDL_SCANCODE_Z, SDL_SCANCODE_J},      {SDL_SCANCODE_X, SDL_SCANCODE_K},
    {SDL_SCANCODE_RETURN, 0},              {SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_RSHIFT},
};

namespace {

// The codes mean nothing until loaded is set. An empty path makes a store that lives in memory
// alone.
struct Store {
    bool loaded = false;
    std::string path;
    int32_t codes[VUI_GB_ACTIONS][VUI_GB_SLOTS];
};
Store s_gb;

// Gives "keyboard.up.0" for the first slot of up. Reader and writer share it, so a change here
// orphans the lines of existing files.
std::string slot_key(int action, int slot) { return "keyboard." + std::string(kGbActionName[action]) + "." + std::to_string(slot); }

std::string_view skip_blanks(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
    return s.substr(i);
}

// "key:<decimal 0..511>"; -1 for anything else.
int32_t key_value(std::string_view v) {
    // At most four digits pass, so the sum cannot overflow. "key:0511" gives 511, while "key:512"
    // and a bare "key:" give -1.
    if (v.substr(0, 4) != "key:" || v.size() == 4 || v.size() > 8) return -1;
    int32_t n = 0;
    for (char c : v.substr(4)) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n < 512 ? n : -1;
}

void read_line(std::string_view piece) {
    const std::string_view line = skip_blanks(piece);
    if (line.empty() || line[0] == '#' || line[0] == ';') return;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    std::string_view key = line.substr(0, eq);
    // If the key is all blanks, npos + 1 wraps to 0 and the key becomes empty, which matches no
    // slot.
    key = key.substr(0, key.find_last_not_of(" \t") + 1);
    const std::string_view value = bind_key_trim(line.substr(eq + 1));
    for (int a = 0; a < VUI_GB_ACTIONS; a++)
        for (int s = 0; s < VUI_GB_SLOTS; s++) {
            if (key != slot_key(a, s)) continue;
            const int32_t code = key_value(value);
            // A value that is neither form leaves the slot as it was. If a key appears on several
            // lines, the last usable one wins.
            if (code >= 0) s_gb.codes[a][s] = code;
            else if (value == "none") s_gb.codes[a][s] = 0;
        }
}

// Whether slot x is kept before slot y holding the same key.
bool kept_before(int ax, int sx, int ay, int sy) {
    // A key the player moved beats a default, then the lower slot wins, then the earlier action.
    // If a file gives a.0 the code 26 (W), a keeps it and up, which has W as its second default,
    // loses that slot.
    const bool moved_x = s_gb.codes[ax][sx] != kGbDefaults[ax][sx], moved_y = s_gb.codes[ay][sy] != kGbDefaults[ay][sy];
    if (moved_x != moved_y) return moved_x;
    if (sx != sy) return sx < sy;
    return ax < ay;
}

void remove_duplicates() {
    for (int a = 0; a < VUI_GB_ACTIONS; a++)
        for (int s = 0; s < VUI_GB_SLOTS; s++) {
            const int32_t code = s_gb.codes[a][s];
            // Empty slots share the code 0 and are not duplicates of each other.
            if (!code) continue;
            int ka = a, ks = s;
            for (int b = 0; b < VUI_GB_ACTIONS; b++)
                for (int t = 0; t < VUI_GB_SLOTS; t++)
                    if (s_gb.codes[b][t] == code && kept_before(b, t, ka, ks)) ka = b, ks = t;
            int32_t keep[VUI_GB_ACTIONS][VUI_GB_SLOTS];
            for (int b = 0; b < VUI_GB_ACTIONS; b++)
                for (int t = 0; t < VUI_GB_SLOTS; t++) keep[b][t] = s_gb.codes[b][t] != code || (b == ka && t == ks);
            for (int b = 0; b < VUI_GB_ACTIONS; b++)
                for (int t = 0; t < VUI_GB_SLOTS; t++)
                    if (!keep[b][t]) s_gb.codes[b][t] = 0;
        }
}

void load(const char *path) {
    s_gb.loaded = true;
    s_gb.path = path && *path ? path : "";
    for (int a = 0; a < VUI_GB_ACTIONS; a++)
        for (int s = 0; s < VUI_GB_SLOTS; s++) s_gb.codes[a][s] = kGbDefaults[a][s];
    if (!s_gb.path.empty()) {
        std::string text, reason;
        // A missing or unreadable file leaves the defaults standing.
        if (binding_file_read(s_gb.path, text, reason) == BindingFileRead::Read)
            bind_lines_pieces(text, [](std::string_view piece) {
                read_line(piece.substr(0, piece.find_first_of("\r\n")));
            });
    }
    // Needed even for a file without repeats, since a key in it may equal the default of a slot it
    // does not mention. The result stays in memory until the next write.
    remove_duplicates();
}

void ensure(const char *path) {
    // A null path and an empty one count as the same. With an unchanged path the file is not read
    // again, so edits made to it meanwhile go unseen until vui_gb_binds_init.
    if (!s_gb.loaded || s_gb.path != (path && *path ? path : "")) load(path);
}

// The line that opens, after blanks, with key, optional blanks and "=".
bool holds_key(std::string_view line, const std::string &key) {
    line = skip_blanks(line);
    if (line.substr(0, key.size()) != key) return false;
    // Requiring "=" next keeps "keyboard.up.0" from matching a line such as "keyboard.up.01=none".
    return skip_blanks(line.substr(key.size())).substr(0, 1) == "=";
}

void write_file() {
    if (s_gb.path.empty()) return;
    std::string text, reason;
    // Writing now would replace contents that could not be seen. A missing file gives an empty
    // text instead, and a new file is made from the bindings.
    if (binding_file_read(s_gb.path, text, reason) == BindingFileRead::Unreadable) return;
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t stop = end;
        // Drops the CR of a CR LF ending; the file is written back with LF alone.
        if (stop > start && text[stop - 1] == '\r') stop--;
        lines.emplace_back(text, start, stop - start);
        start = end + 1;
    }
    for (int a = 0; a < VUI_GB_ACTIONS; a++)
        for (int s = 0; s < VUI_GB_SLOTS; s++) {
            const std::string key = slot_key(a, s);
            const int32_t code = s_gb.codes[a][s];
            // An empty slot is written as "none" because leaving it out would bring its default
            // back at the next load.
            const std::string line = key + (code ? "=key:" + std::to_string(code) : std::string("=none"));
            bool found = false;
            for (std::string &l : lines)
                if (holds_key(l, key)) {
                    l = line;
                    found = true;
                    break;
                }
            if (!found) lines.push_back(line);
        }
    std::string out;
    for (const std::string &l : lines) out.append(l).append("\n");
    binding_file_write(s_gb.path, out, reason);  // a failed write leaves the file as it was
}

bool valid(int action, int slot) { return action >= 0 && action < VUI_GB_ACTIONS && slot >= 0 && slot < VUI_GB_SLOTS; }

}  // namespace

void vui_gb_binds_init(const char *path) { load(path); }

int32_t vui_gb_binds_get_slot(const char *path, int action, int slot) {
    ensure(path);
    // A bad index answers 0, the same as an empty slot.
    return valid(action, slot) ? s_gb.codes[action][slot] : 0;
}

int32_t vui_gb_binds_get(const char *path, int action) { return vui_gb_binds_get_slot(path, action, 0); }

void vui_gb_binds_set_slot(const char *path, int action, int slot, int32_t code) {
    ensure(path);
    if (!valid(action, slot) || code < 0 || code >= 512) return;
    // Takes the key away from the slot that holds it, so that no key serves two slots. Clearing a
    // slot skips this, as 0 may repeat. The slot being set may be cleared here too, and gets its
    // code back below.
    if (code)
        for (auto &row : s_gb.codes)
            for (int32_t &c : row)
                if (c == code) c = 0;
    s_gb.codes[action][slot] = code;
    write_file();
}

void vui_gb_binds_set(const char *path, int action, int32_t code) { vui_gb_binds_set_slot(path, action, 0, code); }

void vui_gb_binds_reset(const char *path) {
    ensure(path);
    // The defaults hold no key twice, so no duplicate removal is needed afterwards.
    for (int a = 0; a < VUI_GB_ACTIONS; a++)
        for (int s = 0; s < VUI_GB_SLOTS; s++) s_gb.codes[a][s] = kGbDefaults[a][s];
    write_file();
}
