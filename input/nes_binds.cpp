// The NES keyboard store (see nes_binds.h).
#include "input/nes_binds.h"

#include <SDL3/SDL_scancode.h>

#include <string>
#include <string_view>

#include "input/bind_key_names.h"
#include "input/bind_lines.h"
#include "input/binding_file.h"
#include "input/launcher_ini.h"

// Keeps the NES key codes, light gun switches and camera keys in one shared store, s_nes, and
// mirrors them to an ini file. A load fills the store with defaults, then lays the file's lines
// over them, so what the file omits keeps its default. The public calls go through ensure first,
// which loads only for a first or different path; init always loads again. Edits change memory,
// then write the affected keys to s_nes.path, so ensure has to run before an edit. Nothing here
// locks.
const char *const kNesInputName[VUI_NES_INPUTS] = {"up", "down", "left", "right", "a", "b", "start", "select"};
const char *const kNesCameraKeyName[VUI_NES_CAMERA_KEYS] = {
    "look_up", "look_down", "look_left", "look_right", "roll_left", "roll_right",
    "zoom_in", "zoom_out",  "sprite_smaller", "sprite_larger", "reset", "toggle",
};

namespace {

// Only the first two players have a row; columns follow kNesInputName, so both tables must be
// reordered together.
constexpr int32_t kDefaults[2][VUI_NES_INPUTS] = {
    {SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, SDL_SCANCODE_Z, SDL_SCANCODE_X,
     SDL_SCANCODE_RETURN, SDL_SCANCODE_BACKSLASH},
    {SDL_SCANCODE_W, SDL_SCANCODE_S, SDL_SCANCODE_A, SDL_SCANCODE_D, SDL_SCANCODE_K, SDL_SCANCODE_L,
     SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_RSHIFT},
};
// Shares its index with kNesCameraKeyName: entry 0, keypad 8, is look_up and entry 11, keypad 0,
// is toggle.
constexpr int32_t kCameraDefaults[VUI_NES_CAMERA_KEYS] = {
    SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_2,    SDL_SCANCODE_KP_4,     SDL_SCANCODE_KP_6,
    SDL_SCANCODE_KP_7, SDL_SCANCODE_KP_9,    SDL_SCANCODE_KP_PLUS,  SDL_SCANCODE_KP_MINUS,
    SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_3,    SDL_SCANCODE_KP_5,     SDL_SCANCODE_KP_0,
};
// The order of a player's lines in a new file.
constexpr int kWriteOrder[VUI_NES_INPUTS] = {4, 5, 7, 6, 0, 1, 2, 3};

struct Store {
    bool loaded = false;
    std::string path;
    // SDL scancodes, 0 for unbound.
    int32_t keys[VUI_NES_PLAYERS][VUI_NES_INPUTS];
    bool mouse, crosshair;
    int32_t camera[VUI_NES_CAMERA_KEYS];
    // Marks the camera keys the file mentioned, so that load adds only the others.
    bool camera_seen[VUI_NES_CAMERA_KEYS];
};
Store s_nes;

std::string file_of(const char *path) { return path && *path ? path : "keybinds.ini"; }

// Players 3 and 4 have no row in kDefaults; the test keeps the index inside the table and leaves
// them unbound.
int32_t player_default(int player, int input) { return player < 2 ? kDefaults[player][input] : 0; }

void set_defaults() {
    for (int p = 0; p < VUI_NES_PLAYERS; p++)
        for (int i = 0; i < VUI_NES_INPUTS; i++) s_nes.keys[p][i] = player_default(p, i);
    s_nes.mouse = s_nes.crosshair = true;
    for (int k = 0; k < VUI_NES_CAMERA_KEYS; k++) {
        s_nes.camera[k] = kCameraDefaults[k];
        s_nes.camera_seen[k] = false;
    }
}

int index_of(const char *const *names, int count, std::string_view key) {
    for (int i = 0; i < count; i++)
        if (bind_key_same(key, names[i])) return i;
    return -1;
}

// Any other text, an empty value included, switches off: "on" reads as false.
bool switch_on(std::string_view v) { return bind_key_same(v, "true") || v == "1" || bind_key_same(v, "yes"); }

// A player's section is its own index into keys, so the other values must stay outside 0..3.
enum Section { kNone = -1, kZapper = 10, kCamera = 11 };  // 0..3: a player

// The caller holds section between calls, since a key line means nothing without the header above
// it.
void read_line(std::string_view piece, int &section) {
    const std::string_view line = bind_key_trim(piece);
    if (line.empty() || line[0] == '#' || line[0] == ';') return;
    if (line[0] == '[') {
        // The name ends before the "]": in "[player1]" it stands at 8, giving 7 characters,
        // "player1". Without one, the rest of the line is the name.
        const std::string_view name = line.substr(1, line.find(']') == std::string_view::npos ? line.size() - 1
                                                                                              : line.find(']') - 1);
        // An unknown header must close the section before it; otherwise "a = a,b" under [gamepad1]
        // would overwrite a player's key.
        section = kNone;
        for (int p = 0; p < VUI_NES_PLAYERS; p++)
            if (bind_key_same(name, "player" + std::to_string(p + 1))) section = p;
        if (bind_key_same(name, "zapper")) section = kZapper;
        if (bind_key_same(name, "camera")) section = kCamera;
        return;
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || section == kNone) return;
    // Splits at the first "=", so "a = =" has the value "=".
    const std::string_view key = bind_key_trim(line.substr(0, eq)), value = bind_key_trim(line.substr(eq + 1));
    if (section == kZapper) {
        if (bind_key_same(key, "mouse")) s_nes.mouse = switch_on(value);
        if (bind_key_same(key, "crosshair")) s_nes.crosshair = switch_on(value);
    } else if (section == kCamera) {
        const int k = index_of(kNesCameraKeyName, VUI_NES_CAMERA_KEYS, key);
        if (k < 0) return;
        s_nes.camera[k] = bind_key_from_name(value);
        // Set whatever the value was, so a camera line already in the file is not replaced by
        // load.
        s_nes.camera_seen[k] = true;
    } else {
        const int i = index_of(kNesInputName, VUI_NES_INPUTS, key);
        // Here section can only be 0..3. A repeated key takes its last line.
        if (i >= 0) s_nes.keys[section][i] = bind_key_from_name(value);
    }
}

std::string kv(const char *key, const char *value) { return std::string(key) + " = " + value + "\n"; }

// Takes its values from s_nes, so the defaults must be set before it runs.
std::string new_file() {
    std::string t =
        "# NES keyboard bindings of the launcher. Values are SDL key names,\n"
        "# or \"None\" to leave a button unbound.\n"
        "# [zapper] sets the light gun, [camera] the camera keys.\n"
        "# Edit while the launcher is closed, or rebind on its Controls page.\n";
    // Players 3 and 4 get no section here; their lines are first written by a set or reset.
    for (int p = 0; p < 2; p++) {
        t += "[player" + std::to_string(p + 1) + "]\n";
        for (int i : kWriteOrder) t += kv(kNesInputName[i], bind_key_name(s_nes.keys[p][i]));
        t += "\n";
    }
    t += "[zapper]\n"
         "# The light gun. With mouse = true the mouse aims and its left\n"
         "# button pulls the trigger.\n";
    t += kv("mouse", s_nes.mouse ? "true" : "false");
    t += "# crosshair = true draws the aiming mark over the picture.\n";
    t += kv("crosshair", s_nes.crosshair ? "true" : "false");
    t += "\n[camera]\n# Camera keys of the 3D view.\n";
    for (int k = 0; k < VUI_NES_CAMERA_KEYS; k++) t += kv(kNesCameraKeyName[k], bind_key_name(s_nes.camera[k]));
    t += "\n"
         "# Gamepad bindings: SDL gamepad button names (a, b, x, y, back,\n"
         "# start, leftshoulder, rightshoulder, dpup, dpdown, dpleft,\n"
         "# dpright), several separated by commas. deadzone is the stick's\n"
         "# dead zone (0 to 32767); analog = true lets the left stick move\n"
         "# the d-pad. [gamepad1] is the first pad connected, [gamepad2]\n"
         "# the second.\n";
    // Fixed text for both pads; read_line skips these sections.
    for (int g = 1; g <= 2; g++) {
        t += "[gamepad" + std::to_string(g) + "]\n";
        t += "a = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\n"
             "left = dpleft\nright = dpright\ndeadzone = 16000\nanalog = true\n\n";
    }
    return t;
}

void load(const std::string &path) {
    // Set before the read, so a file that fails to read is not tried again by ensure, only by init
    // or after a change of path.
    s_nes.loaded = true;
    s_nes.path = path;
    set_defaults();
    std::string text, reason;
    switch (binding_file_read(path, text, reason)) {
    case BindingFileRead::Missing: binding_file_write(path, new_file(), reason); return;
    // Leaving here also skips the camera loop below, which would write to that file.
    case BindingFileRead::Unreadable: return;  // it may hold the player's keys
    case BindingFileRead::Read: break;
    }
    int section = kNone;
    bind_lines_pieces(text, [&](std::string_view piece) { read_line(piece, section); });
    // Waits until the whole text is read, as [camera] may stand anywhere in it. The keys still
    // unseen hold their defaults, and those are written.
    for (int k = 0; k < VUI_NES_CAMERA_KEYS; k++)
        if (!s_nes.camera_seen[k]) {
            launcher_ini_kv_write(path.c_str(), "camera", kNesCameraKeyName[k], bind_key_name(s_nes.camera[k]));
            s_nes.camera_seen[k] = true;
        }
}

void ensure(const char *path) {
    // Compares the resolved name, so null, "" and "keybinds.ini" share one load.
    const std::string file = file_of(path);
    if (!s_nes.loaded || s_nes.path != file) load(file);
}

// Writes what memory holds, so the caller stores the new code first and has checked both indexes.
void write_key(int player, int input) {
    const std::string section = "player" + std::to_string(player + 1);
    launcher_ini_kv_write(s_nes.path.c_str(), section.c_str(), kNesInputName[input],
                          bind_key_name(s_nes.keys[player][input]));
}

void write_camera(int key) {
    launcher_ini_kv_write(s_nes.path.c_str(), "camera", kNesCameraKeyName[key], bind_key_name(s_nes.camera[key]));
}

bool valid(int player, int input) { return player >= 0 && player < VUI_NES_PLAYERS && input >= 0 && input < VUI_NES_INPUTS; }

}  // namespace

void vui_nes_binds_init(const char *path) { load(file_of(path)); }

int32_t vui_nes_binds_get(const char *path, int player, int input) {
    ensure(path);
    // 0 means either unbound or out of range; the caller cannot tell which.
    return valid(player, input) ? s_nes.keys[player][input] : 0;
}

void vui_nes_binds_set(const char *path, int player, int input, int32_t code) {
    ensure(path);
    // Code 0 passes and unbinds the input. A code already used by another input is accepted too.
    if (!valid(player, input) || code < 0 || code >= 512) return;
    s_nes.keys[player][input] = code;
    write_key(player, input);
}

void vui_nes_binds_reset(const char *path, int player) {
    ensure(path);
    if (player < 0 || player >= VUI_NES_PLAYERS) return;
    for (int i = 0; i < VUI_NES_INPUTS; i++) {
        // For players 3 and 4 this clears the key.
        s_nes.keys[player][i] = player_default(player, i);
        write_key(player, i);
    }
}

void vui_nes_zapper_get(const char *path, int *mouse, int *crosshair) {
    ensure(path);
    // Either pointer may be null when the caller wants one switch only.
    if (mouse) *mouse = s_nes.mouse ? 1 : 0;
    if (crosshair) *crosshair = s_nes.crosshair ? 1 : 0;
}

// Sets both switches together, so to change one, pass the other's current value.
void vui_nes_zapper_set(const char *path, int mouse, int crosshair) {
    ensure(path);
    s_nes.mouse = mouse != 0;
    s_nes.crosshair = crosshair != 0;
    launcher_ini_kv_write(s_nes.path.c_str(), "zapper", "mouse", s_nes.mouse ? "true" : "false");
    launcher_ini_kv_write(s_nes.path.c_str(), "zapper", "crosshair", s_nes.crosshair ? "true" : "false");
}

int32_t vui_nes_camera_bind_get(const char *path, int key) {
    ensure(path);
    return key >= 0 && key < VUI_NES_CAMERA_KEYS ? s_nes.camera[key] : 0;
}

void vui_nes_camera_bind_set(const char *path, int key, int32_t code) {
    ensure(path);
    if (key < 0 || key >= VUI_NES_CAMERA_KEYS || code < 0 || code >= 512) return;
    s_nes.camera[key] = code;
    write_camera(key);
}

void vui_nes_camera_bind_reset(const char *path) {
    ensure(path);
    for (int k = 0; k < VUI_NES_CAMERA_KEYS; k++) {
        s_nes.camera[k] = kCameraDefaults[k];
        write_camera(k);
    }
}
