// The host hotkey map: nine actions of the game window, each bound to up to
// four key chords (SDL key code, SDL scancode, modifier groups). The table
// is read from the "KeyMap" section of the hotkey file; an action the file
// does not name gets its built-in chords, an action the file names without a
// usable chord stays unbound.
#include "state/host_keymap.h"

#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_keycode.h>
#include <SDL3/SDL_scancode.h>

#include <stdio.h>
#include <string.h>
#include <strings.h>

// The same interface as the host frame and the bring-up declare it.
#include "host/bringup_neighbours.h"
#include "host/host_frame_neighbours.h"

namespace {

// The modifier groups a chord holds, in SDL's modifier bits; either key of a
// group counts as the group.
constexpr uint32_t MOD_SHIFT = SDL_KMOD_LSHIFT | SDL_KMOD_RSHIFT;
constexpr uint32_t MOD_CTRL = SDL_KMOD_LCTRL | SDL_KMOD_RCTRL;
constexpr uint32_t MOD_ALT = SDL_KMOD_LALT | SDL_KMOD_RALT;

// A line of the hotkey file is read up to this many bytes (with its
// terminator); a value up to the next many characters.
constexpr size_t LINE_BYTES = 512;
constexpr size_t VALUE_CHARS = 255;

struct Chord {
    uint32_t key;
    uint32_t scancode;
    uint32_t mods;
};

struct Action {
    Chord chords[HOST_KEYMAP_MAX_CHORDS];
    int count;
    // The file named the action and left it without chords: no defaults.
    bool unbound;
};

// The file keys in action order.
const char *const kFileKeys[HOST_KEYMAP_ACTIONS] = {
    "Fullscreen", "Turbo", "VolumeUp", "VolumeDown", "DisplayPerf",
    "Rewind", "SaveStateMenu", "Scanlines", "TurboToggle",
};

// The one chord of every action but the first, which has two.
const Chord kDefaults[HOST_KEYMAP_ACTIONS] = {
    {SDLK_RETURN, SDL_SCANCODE_RETURN, MOD_ALT},
    {SDLK_TAB, SDL_SCANCODE_TAB, 0},
    {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 0},
    {SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, 0},
    {SDLK_F, SDL_SCANCODE_F, 0},
    {SDLK_F8, SDL_SCANCODE_F8, 0},
    {SDLK_F7, SDL_SCANCODE_F7, 0},
    {SDLK_F6, SDL_SCANCODE_F6, 0},
    {SDLK_F9, SDL_SCANCODE_F9, 0},
};
const Chord kFullscreenSecond = {SDLK_F, SDL_SCANCODE_F, MOD_CTRL};

Action s_actions[HOST_KEYMAP_ACTIONS];

bool valid_action(int action) { return action >= 0 && action < HOST_KEYMAP_ACTIONS; }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Copies [begin, end) trimmed of blanks into out (at most cap - 1 chars).
void copy_trimmed(const char *begin, const char *end, char *out, size_t cap) {
    while (begin < end && is_blank(*begin)) begin++;
    while (end > begin && is_blank(end[-1])) end--;
    size_t n = size_t(end - begin);
    if (n > cap - 1) n = cap - 1;
    memcpy(out, begin, n);
    out[n] = '\0';
}

uint32_t held_groups(uint32_t mods) {
    uint32_t groups = 0;
    if (mods & MOD_SHIFT) groups |= MOD_SHIFT;
    if (mods & MOD_CTRL) groups |= MOD_CTRL;
    if (mods & MOD_ALT) groups |= MOD_ALT;
    return groups;
}

void apply_defaults() {
    for (int i = 0; i < HOST_KEYMAP_ACTIONS; i++) {
        Action &a = s_actions[i];
        if (a.count != 0 || a.unbound) continue;
        a.chords[a.count++] = kDefaults[i];
        if (i == HOST_ACTION_FULLSCREEN) a.chords[a.count++] = kFullscreenSecond;
    }
}

// One item of a value: "None", "(unbound)", or modifier prefixes and a key
// name ("Ctrl+Shift+F9"). Item is trimmed and non-empty.
void add_item(Action &a, const char *item) {
    if (strcasecmp(item, "None") == 0 || strcasecmp(item, "(unbound)") == 0) return;
    static const struct {
        const char *word;
        uint32_t group;
    } kPrefixes[] = {{"Shift+", MOD_SHIFT}, {"Ctrl+", MOD_CTRL}, {"Alt+", MOD_ALT}};
    uint32_t mods = 0;
    const char *rest = item;
    for (bool more = true; more;) {
        more = false;
        for (const auto &p : kPrefixes) {
            size_t n = strlen(p.word);
            if (strncasecmp(rest, p.word, n) == 0) {
                mods |= p.group;
                rest += n;
                more = true;
            }
        }
    }
    while (is_blank(*rest)) rest++;
    if (*rest == '\0') return;
    SDL_Keycode key = SDL_GetKeyFromName(rest);
    if (key == SDLK_UNKNOWN) {
        fprintf(stderr, "host_keymap: unknown key '%s'\n", rest);
        return;
    }
    if (a.count >= HOST_KEYMAP_MAX_CHORDS) return;
    a.chords[a.count++] = Chord{uint32_t(key), uint32_t(SDL_GetScancodeFromName(rest)), mods};
}

// A "name = value" line of the section; other lines are skipped.
void read_binding(const char *line) {
    const char *eq = strchr(line, '=');
    if (!eq) return;
    char name[LINE_BYTES];
    copy_trimmed(line, eq, name, sizeof name);
    if (name[0] == '\0') return;
    int index = -1;
    for (int i = 0; i < HOST_KEYMAP_ACTIONS; i++) {
        if (strcasecmp(name, kFileKeys[i]) == 0) index = i;
    }
    if (index < 0) return;

    Action &a = s_actions[index];
    a = Action{};
    char value[VALUE_CHARS + 1];
    copy_trimmed(eq + 1, eq + strlen(eq), value, sizeof value);
    for (const char *item = value;;) {
        const char *comma = strchr(item, ',');
        const char *end = comma ? comma : item + strlen(item);
        char one[VALUE_CHARS + 1];
        copy_trimmed(item, end, one, sizeof one);
        if (one[0] != '\0') add_item(a, one);
        if (!comma) break;
        item = comma + 1;
    }
    if (a.count == 0) a.unbound = true;
}

void read_file(FILE *f) {
    char line[LINE_BYTES];
    bool in_section = false;
    while (fgets(line, sizeof line, f)) {
        const char *p = line;
        while (*p == ' ' || *p == '\t') p++;
        if (*p == '\0' || *p == '\r' || *p == '\n' || *p == '#' || *p == ';') continue;
        if (*p == '[') {
            const char *name = p + 1;
            size_t n = strcspn(name, "]\r\n");
            in_section = n == 6 && strncasecmp(name, "KeyMap", 6) == 0;
            continue;
        }
        if (in_section) read_binding(p);
    }
}

bool chord_mods_match(const Chord &c, uint32_t mods) { return held_groups(mods) == c.mods; }

// The word a one-character key name is shown as, or null to show it as is.
const char *one_char_word(char c) {
    switch (c) {
    case '"': case '\'': return "APOS";
    case '+': return "PLUS";
    case ',': case '<': return "COMMA";
    case '-': case '_': return "MINUS";
    case '.': case '>': return "DOT";
    case '/': case '?': return "SLASH";
    case ':': case ';': return "SEMI";
    case '=': return "EQUAL";
    case '[': case '{': return "LBRK";
    case '\\': case '|': return "BSLH";
    case ']': case '}': return "RBRK";
    case '`': case '~': return "GRAVE";
    default: return nullptr;
    }
}

// Appends to a label, cut to the buffer's size - 1 characters.
struct LabelOut {
    char *buf;
    size_t size;
    size_t len;
    void put(char c) {
        if (len + 1 < size) {
            buf[len++] = c;
            buf[len] = '\0';
        }
    }
    void put(const char *s) {
        while (*s) put(*s++);
    }
};

}  // namespace

extern "C" void host_keymap_load(const char *path) {
    memset(s_actions, 0, sizeof s_actions);
    if (path && *path) {
        if (FILE *f = fopen(path, "rb")) {
            read_file(f);
            fclose(f);
        }
    }
    apply_defaults();
}

extern "C" int host_keymap_match_event(int action, uint32_t key, int scancode, uint32_t modifiers) {
    if (!valid_action(action)) return 0;
    const Action &a = s_actions[action];
    for (int i = 0; i < a.count; i++) {
        const Chord &c = a.chords[i];
        bool same_key = key == c.key || (scancode > 0 && uint32_t(scancode) == c.scancode);
        if (same_key && chord_mods_match(c, modifiers)) return 1;
    }
    return 0;
}

extern "C" int host_keymap_down(int action, const bool *keyboard_state, uint32_t modifiers) {
    if (!keyboard_state || !valid_action(action)) return 0;
    const Action &a = s_actions[action];
    for (int i = 0; i < a.count; i++) {
        const Chord &c = a.chords[i];
        if (c.scancode < 1 || c.scancode > 511) continue;
        if (keyboard_state[c.scancode] && chord_mods_match(c, modifiers)) return 1;
    }
    return 0;
}

extern "C" int host_keymap_match(int action, uint32_t key, uint32_t modifiers) {
    if (!valid_action(action)) return 0;
    const Action &a = s_actions[action];
    for (int i = 0; i < a.count; i++) {
        if (a.chords[i].key == key && chord_mods_match(a.chords[i], modifiers)) return 1;
    }
    return 0;
}

extern "C" const char *host_keymap_label(int action, char *buf, size_t size) {
    if (!buf || size == 0) return "";
    buf[0] = '\0';
    if (!valid_action(action)) return buf;
    const Action &a = s_actions[action];
    LabelOut out{buf, size, 0};
    if (a.count == 0) {
        // Before the first load the rewind strip and the save-state menu
        // still name their usual keys.
        if (!a.unbound && action == HOST_ACTION_REWIND) out.put("F8");
        if (!a.unbound && action == HOST_ACTION_SAVE_STATE_MENU) out.put("F7");
        return buf;
    }
    const Chord &c = a.chords[0];
    if (c.mods & MOD_CTRL) out.put("Ctrl+");
    if (c.mods & MOD_ALT) out.put("Alt+");
    if (c.mods & MOD_SHIFT) out.put("Shift+");
    const char *name = SDL_GetKeyName(SDL_Keycode(c.key));
    if (!name || !*name) name = "?";
    if (name[0] != '\0' && name[1] == '\0') {
        if (const char *word = one_char_word(name[0])) name = word;
    }
    for (const char *p = name; *p; p++) {
        char ch = *p;
        if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
        if (ch < ' ' || ch > 'Z') ch = '?';
        out.put(ch);
    }
    return buf;
}
