// The binding captures of the Controller and hotkey pages (see
// launcher_ops.h): a page arms one capture, the shell's input routing
// delivers the next key or gamepad input, and Map All walks the 24
// PlayStation pad actions. At most one pad-button or shortcut capture is
// armed; a hotkey or camera capture clears it.
#include "launcher/launcher_ops.h"

#include <cstring>

namespace {

// Map All's order: the d-pad, the left stick, the face buttons, the right
// stick, the shoulders, Start and Select, the stick buttons.
constexpr int kPsxGamepadBindOrder[LAUNCHER_MAX_BUTTONS] = {0, 1, 2,  3,  16, 17, 18, 19, 6,  5,  7,  4,
                                                            20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};
constexpr int kSourceGamepad = 2;

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The bindable pad buttons of the profile.
int button_count(const LauncherModel *m) {
    return m->profile ? clamp_int(m->profile->pad_button_count, 0, LAUNCHER_MAX_BUTTONS) : 12;
}

bool psx_profile(const LauncherModel *m) {
    return m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0;
}

// A capture of one pad action of the selected player.
void arm(LauncherModel *m, int action, int slot, bool pad) {
    m->capture_active = 1;
    m->capture_target = action;
    m->capture_slot = slot;
    m->capture_pad = pad ? 1 : 0;
    m->capture_mouse_ok = 1;
    m->capture_shortcut = 0;
    m->hotkey_capture = 0;
}

// A running capture listens to the gamepad from now on.
void switch_to_pad(LauncherModel *m) {
    if (m->capture_active) m->capture_pad = 1;
}

// Whether Map All listens to the selected player's gamepad: a gamepad
// player whose pad is known by its GUID.
bool map_all_on_pad(const LauncherModel *m) {
    const int p = clamp_int(m->selected_player, 0, LAUNCHER_MAX_PLAYERS - 1);
    return m->settings.player_source[p] == kSourceGamepad && m->settings.pad_guid[p][0];
}

// Map All's capture of action, gamepad input or a key.
void map_all_arm(LauncherModel *m, int action, bool pad) {
    if (action >= 0 && action < button_count(m)) arm(m, action, 0, pad);
    else if (pad) switch_to_pad(m);
}

// The delivered code at the capture's target.
void deliver(LauncherModel *m, int code, bool pad) {
    const int target = m->capture_target;
    if (m->capture_shortcut) {
        if (target < 0 || target >= m->host_shortcut_count) return;
        (pad ? m->settings.shortcut_pads : m->settings.shortcut_keys)[target] = code;
        return;
    }
    const int p = clamp_int(m->selected_player, 0, LAUNCHER_MAX_PLAYERS - 1);
    if (target < 0 || target >= launcher_model_active_button_count(m, p)) return;
    (pad ? m->settings.pad_binds : m->settings.key_binds)[p][target] = code;
}

}  // namespace

extern "C" {

void launcher_model_begin_capture(LauncherModel *m, int action) { launcher_model_begin_capture_slot(m, action, 0); }

void launcher_model_begin_capture_slot(LauncherModel *m, int action, int slot) {
    if (!m || action < 0 || action >= button_count(m)) return;
    arm(m, action, slot == 1 ? 1 : 0, false);
    m->camera_capture = 0;
}

void launcher_model_begin_pad_capture(LauncherModel *m, int action) {
    if (!m) return;
    if (action < 0 || action >= button_count(m)) {
        switch_to_pad(m);
        return;
    }
    arm(m, action, 0, true);
    m->camera_capture = 0;
}

void launcher_model_begin_map_all(LauncherModel *m) {
    if (!m || !psx_profile(m)) return;
    m->map_all = 1;
    m->map_all_pad = 0;
    m->map_all_step = 0;
    map_all_arm(m, kPsxGamepadBindOrder[0], map_all_on_pad(m));
}

void launcher_model_map_all_advance(LauncherModel *m) {
    if (!m || !m->map_all) return;
    if (++m->map_all_step >= LAUNCHER_MAX_BUTTONS) {
        m->map_all_pad = 0;
        m->map_all_step = 0;
        m->capture_active = 0;
        m->capture_pad = 0;
        m->map_all = 0;
        return;
    }
    const bool pad = map_all_on_pad(m);
    m->map_all_pad = pad ? 1 : 0;
    map_all_arm(m, kPsxGamepadBindOrder[m->map_all_step], pad);
}

void launcher_model_begin_assist_capture(LauncherModel *m, int shortcut, int pad) {
    if (!m || m->offers_assist_binds != 1 || shortcut < 0 || shortcut >= m->host_shortcut_count) return;
    m->capture_active = 1;
    m->capture_target = shortcut;
    m->capture_slot = 0;
    m->capture_pad = pad ? 1 : 0;
    m->capture_shortcut = 1;
    m->hotkey_capture = 0;
}

void launcher_model_set_captured_key(LauncherModel *m, int key) {
    if (m && m->capture_active && !m->capture_pad) deliver(m, key, false);
}

void launcher_model_set_captured_pad(LauncherModel *m, int code) {
    if (m && m->capture_active && m->capture_pad) deliver(m, code, true);
}

void launcher_model_cancel_capture(LauncherModel *m) {
    if (!m) return;
    m->capture_active = 0;
    m->capture_shortcut = 0;
    m->capture_pad = 0;
    m->map_all = 0;
    m->map_all_pad = 0;
    m->map_all_step = 0;
}

void launcher_model_reset_player_bindings(LauncherModel *m, int player) {
    if (!m || !m->offers_assist_binds || !m->has_factory) return;
    const int p = clamp_int(player, 0, LAUNCHER_MAX_PLAYERS - 1);
    std::memcpy(m->settings.key_binds[p], m->factory.key_binds[p], sizeof m->settings.key_binds[p]);
    std::memcpy(m->settings.pad_binds[p], m->factory.pad_binds[p], sizeof m->settings.pad_binds[p]);
}

void launcher_model_reset_assist_bindings(LauncherModel *m) {
    if (!m || !m->offers_assist_binds) return;
    std::memcpy(m->settings.shortcut_keys, m->shortcut_key_defaults, sizeof m->settings.shortcut_keys);
    std::memcpy(m->settings.shortcut_pads, m->shortcut_pad_defaults, sizeof m->settings.shortcut_pads);
}

void launcher_model_begin_hk_capture(LauncherModel *m, int hotkey) {
    if (!m || hotkey < 0 || hotkey >= LAUNCHER_HOTKEYS) return;
    m->capture_active = 0;
    m->camera_capture = 0;
    m->hotkey_capture = 1;
    m->hotkey_target = hotkey;
}

void launcher_model_cancel_hk_capture(LauncherModel *m) {
    if (m) m->hotkey_capture = 0;
}

void launcher_model_begin_camera_capture(LauncherModel *m, int binding) {
    if (!m || binding < 0 || binding >= LAUNCHER_CAMERA_BINDS) return;
    m->capture_active = 0;
    m->capture_pad = 0;
    m->camera_capture = 1;
    m->camera_target = binding;
    m->hotkey_capture = 0;
}

void launcher_model_cancel_camera_capture(LauncherModel *m) {
    if (m) m->camera_capture = 0;
}

}  // extern "C"
