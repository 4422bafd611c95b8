// The host hotkeys as the launcher shows and writes them (see
// launcher_hotkeys.h).
#include "input/launcher_hotkeys.h"

#include <SDL3/SDL_keyboard.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "input/bind_key_names.h"
#include "input/launcher_binds.h"
#include "input/launcher_ini.h"
#include "launcher/launcher_files.h"

// Turns the KeyMap section of config.ini into one label per hotkey, and writes a changed hotkey
// back as one line. kHotkeyKey, kHotkeyDef and the model's hotkey_labels share one index, so the
// tables must keep the same order. Loading first fills the labels with the defaults and then lets
// the file's lines overwrite them. Setting builds a chord, hands it to launcher_ini_kv_write and
// updates that single label without reading the file again.
const char *const kHotkeyKey[LAUNCHER_HOTKEY_COUNT] = {
    "Fullscreen",   "Reset",         "Pause",          "PauseDimmed",   "Turbo",       "WindowBigger",
    "WindowSmaller", "VolumeUp",     "VolumeDown",     "DisplayPerf",   "ToggleRenderer", "SolarBrighter",
    "SolarDimmer",  "SolarLive",     "Rewind",         "SaveStateMenu", "OpenLauncher", "TurboToggle",
};

// An empty default shows as a blank label, not as "(unbound)", because the defaults go straight to
// set_label, past the unbound_value test.
const char *const kHotkeyDef[LAUNCHER_HOTKEY_COUNT] = {
    "Alt+Return", "Ctrl+R",   "Shift+P",  "P", "Tab", "", "", "Keypad +", "Keypad -",
    "F",          "R",        "",         "",  "",    "F8", "F7", "Ctrl+L", "F9",
};

namespace {

constexpr size_t kChordMax = 63;

const char *config_path() {
    return g_launcher_config_path && *g_launcher_config_path ? g_launcher_config_path : "config.ini";
}

std::string_view skip_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

std::string_view drop_trailing(std::string_view s, std::string_view chars) {
    while (!s.empty() && chars.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
    return s;
}

void set_label(LauncherModel *model, int index, std::string_view text) {
    // The view may end in the middle of the file's text, so the cut is copied to get a NUL at its
    // end.
    const std::string cut(text.substr(0, LAUNCHER_LABEL_BYTES - 1));
    launcher_files_copy_text(model->hotkey_labels[index], LAUNCHER_LABEL_BYTES, cut.c_str());
}

bool unbound_value(std::string_view v) { return v.empty() || bind_key_same(v, "None") || bind_key_same(v, "(unbound)"); }

// One KeyMap line: "<key> = <value>", the value up to a "#".
void read_keymap_line(LauncherModel *model, std::string_view line) {
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    const std::string_view key = drop_trailing(line.substr(0, eq), " \t");
    std::string_view value = skip_blanks(line.substr(eq + 1));
    // Without a "#" find gives npos and the whole value stays. "Ctrl+R  # soft" becomes "Ctrl+R",
    // and a value that is only a comment becomes empty, hence unbound.
    value = drop_trailing(value.substr(0, value.find('#')), " \t");
    for (int i = 0; i < LAUNCHER_HOTKEY_COUNT; i++) {
        if (!bind_key_same(key, kHotkeyKey[i])) continue;
        set_label(model, i, unbound_value(value) ? std::string_view("(unbound)") : value);
        return;
    }
}

}  // namespace

void launcher_hotkeys_load_labels(LauncherModel *model) {
    if (!model) return;
    for (int i = 0; i < LAUNCHER_HOTKEY_COUNT; i++) set_label(model, i, kHotkeyDef[i]);
    size_t length = 0;
    char *text = launcher_ini_read_whole(config_path(), &length);
    if (!text) return;  // the defaults stand
    std::string_view rest(text, length);
    bool in_keymap = false;
    while (!rest.empty()) {
        const size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        // On a last line without LF, npos + 1 would wrap to 0, remove nothing and loop for ever,
        // so the rest is dropped whole.
        rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        line = drop_trailing(skip_blanks(line), " \t\r");
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            const std::string_view name = line.substr(1);
            in_keymap = bind_key_same(name.substr(0, name.find(']')), "KeyMap");
            continue;
        }
        if (in_keymap) read_keymap_line(model, line);
    }
    // rest and line point into this buffer, so it is freed only after the last line.
    std::free(text);
}

void launcher_binds_set_hotkey(LauncherModel *model, int index, uint32_t key, uint16_t mods) {
    if (!model || index < 0 || index >= LAUNCHER_HOTKEY_COUNT) return;
    std::string value = "None";
    if (key != 0) {
        const char *name = SDL_GetKeyName(SDL_Keycode(key));
        if (name && *name) {
            // The masks cover the left and right keys alike: F5 with right Ctrl and left Shift
            // gives "Ctrl+Shift+F5".
            std::string chord;
            if (mods & HOTKEY_MOD_CTRL) chord += "Ctrl+";
            if (mods & HOTKEY_MOD_ALT) chord += "Alt+";
            if (mods & HOTKEY_MOD_SHIFT) chord += "Shift+";
            value = (chord + name).substr(0, kChordMax);
        }
    }
    launcher_ini_kv_write(config_path(), "KeyMap", kHotkeyKey[index], value.c_str());
    set_label(model, index, value == "None" ? std::string_view("(unbound)") : std::string_view(value));
}
