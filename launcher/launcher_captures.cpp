// The frame loop's input routing: each SDL event either goes to the UI or
// completes the binding capture a page started (a key or mouse button or
// a gamepad input for a pad action, a key chord for a host hotkey, a
// camera key, a gamepad input or chord for an assist shortcut), and the
// per-frame d-pad poll that catches d-pad presses SDL delivers no event
// for. UI thread, inside the loop.
#include <SDL3/SDL_events.h>
#include <SDL3/SDL_gamepad.h>
#include <imgui_impl_sdl3.h>

#include <cstdlib>
#include <cstring>

#include "input/launcher_binds.h"
#include "input/launcher_hotkeys.h"
#include "launcher/launcher_controller_pages.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_shell.h"

int s_automap_i = -1;
int s_automap_player = -1;

namespace {

constexpr int kKeyEscape = 27;
constexpr int kKeyBackspace = 8;
constexpr int kPadAxisThreshold = 20000;
constexpr int kSourceGamepad = 2;
constexpr int kFirstDpadButton = 11;   // SDL gamepad d-pad up, down, left, right: 11..14
constexpr int kLastDpadButton = 14;
constexpr int kDpadActions = 4;        // psx actions 0..3 are the d-pad
constexpr int kFirstAnalogAction = 16; // psx actions 16..23 are the sticks
constexpr int kStickAxes = 4;          // SDL axes 0..3 are the sticks, 4 and 5 the triggers
constexpr int kMouseCodeBase = 0x200;
constexpr SDL_Scancode kFirstModifier = SDL_SCANCODE_LCTRL;  // 224..231: ctrl, shift, alt, gui
constexpr SDL_Scancode kLastModifier = SDL_SCANCODE_RGUI;
// The d-pad button each d-pad action expects.
constexpr int kExpect[kDpadActions] = {11, 12, 13, 14};

bool profile_is(const LauncherModel *m, const char *id) {
    return m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}

// Profiles whose pad actions keep a primary and an alternate key.
bool two_key_slots(const LauncherModel *m) { return profile_is(m, "psx") || profile_is(m, "n64"); }

int selected(const LauncherModel *m) {
    const int p = m->selected_player;
    return p < 0 ? 0 : p >= LAUNCHER_MAX_PLAYERS ? LAUNCHER_MAX_PLAYERS - 1 : p;
}

bool assist_capture(const LauncherModel *m) { return m->offers_assist_binds == 1 && m->capture_shortcut; }

// A completed or cleared key or pad capture: the next Map All step, or the end.
void finish_capture(LauncherModel *m) {
    if (m->map_all) launcher_model_map_all_advance(m);
    else launcher_model_cancel_capture(m);
}

// The selected player's pad the capture listens to: its live instance,
// else the connected pad with its remembered GUID; 0 for none.
uint32_t target_pad(const LauncherModel *m) {
    const int p = selected(m);
    if (m->player_pad_instance[p] != 0) return uint32_t(m->player_pad_instance[p]);
    if (m->settings.player_source[p] != kSourceGamepad || !m->settings.pad_guid[p][0]) return 0;
    for (int i = 0; i < g_pad_count; ++i)
        if (std::strcmp(g_pads[i].guid, m->settings.pad_guid[p]) == 0) return g_pads[i].instance;
    return 0;
}

// A key slot of the current capture set to code (0 clears it).
void store_key(LauncherModel *m, int code) {
    const int player = selected(m) + 1, index = m->capture_target, slot = m->capture_slot;
    if (profile_is(m, "n64")) launcher_binds_set_field(m, player, index, slot, 1, code);
    else if (two_key_slots(m)) launcher_binds_set_button_slot(m, player, index, slot, code);
    else launcher_binds_set_button(m, player, index, code);
}

// Backspace: the capture's target unbound.
void clear_target(LauncherModel *m) {
    if (m->camera_capture) {
        launcher_binds_set_camera(m, m->camera_target, 0);
        launcher_model_cancel_camera_capture(m);
        return;
    }
    if (m->hotkey_capture) {
        launcher_binds_set_hotkey(m, m->hotkey_target, 0, 0);
        launcher_model_cancel_hk_capture(m);
        return;
    }
    if (m->capture_pad) {
        if (assist_capture(m)) launcher_model_set_captured_pad(m, 0);
        else launcher_binds_set_pad_button(m, selected(m) + 1, m->capture_target, 0, 0, 0);
    } else {
        const int player = selected(m) + 1, index = m->capture_target, slot = m->capture_slot;
        if (assist_capture(m)) launcher_model_set_captured_key(m, 0);
        else if (profile_is(m, "psx")) launcher_binds_set_button_slot(m, player, index, slot, 0);
        else if (two_key_slots(m)) launcher_binds_set_field(m, player, index, slot, 0, -1);
        else launcher_binds_set_button(m, player, index, 0);
    }
    finish_capture(m);
}

void cancel_all(LauncherModel *m) {
    launcher_model_cancel_capture(m);
    launcher_model_cancel_hk_capture(m);
    launcher_model_cancel_camera_capture(m);
}

// Escape and a non-repeated Backspace with any capture running; true when
// the key was one of them.
bool escape_or_backspace(LauncherModel *m, const SDL_KeyboardEvent &key) {
    if (int(key.key) == kKeyEscape) {
        cancel_all(m);
        return true;
    }
    if (int(key.key) == kKeyBackspace && !key.repeat) {
        clear_target(m);
        return true;
    }
    return false;
}

void hotkey_or_camera_key(LauncherModel *m, const SDL_KeyboardEvent &key) {
    if (m->camera_capture) {
        launcher_binds_set_camera(m, m->camera_target, int32_t(key.scancode));
        launcher_model_cancel_camera_capture(m);
        return;
    }
    if (key.scancode >= kFirstModifier && key.scancode <= kLastModifier) return;
    // The hotkey store names the chord by its key code.
    launcher_binds_set_hotkey(m, m->hotkey_target, uint32_t(key.key), uint16_t(key.mod));
    launcher_model_cancel_hk_capture(m);
}

void key_capture(LauncherModel *m, const SDL_Event *e) {
    if (e->type == SDL_EVENT_KEY_DOWN) {
        if (m->map_all && e->key.repeat) return;
        if (assist_capture(m)) {
            launcher_model_set_captured_key(m, int(e->key.scancode));
            launcher_model_cancel_capture(m);
            return;
        }
        store_key(m, int(e->key.scancode));
        finish_capture(m);
        return;
    }
    if (e->type == SDL_EVENT_MOUSE_BUTTON_DOWN && two_key_slots(m) && m->capture_mouse_ok && !assist_capture(m)) {
        const int button = e->button.button;
        if (button < 1 || button > 5) return;
        store_key(m, kMouseCodeBase + button);
        finish_capture(m);
    }
}

void assist_pad(LauncherModel *m, const SDL_Event *e, uint32_t pad) {
    if (e->type == SDL_EVENT_GAMEPAD_BUTTON_DOWN) {
        const int button = e->gbutton.button;
        uint32_t mask = launcher_input_gamepad_button_mask(pad);
        if (button >= 0 && button < 32) mask |= 1u << button;
        if (__builtin_popcount(mask) >= 2) {
            launcher_model_set_captured_pad(m, 1000 + int(mask));
        } else {
            if (std::strcmp(settings_pad_button_label(button), "select") == 0) return;
            launcher_model_set_captured_pad(m, button + 1);
        }
        launcher_model_cancel_capture(m);
    } else if (e->type == SDL_EVENT_GAMEPAD_AXIS_MOTION) {
        const int value = e->gaxis.value;
        if (std::abs(value) < kPadAxisThreshold) return;
        launcher_model_set_captured_pad(m, 100 + 2 * int(e->gaxis.axis) + (value > 0 ? 1 : 0));
        launcher_model_cancel_capture(m);
    }
}

void psx_pad(LauncherModel *m, const SDL_Event *e) {
    const int player = selected(m) + 1, index = m->capture_target;
    if (e->type == SDL_EVENT_GAMEPAD_BUTTON_DOWN) {
        const int button = e->gbutton.button;
        const bool dpad = button >= kFirstDpadButton && button <= kLastDpadButton;
        if (index >= 0 && index < kDpadActions) {
            if (button != kFirstDpadButton + index) return;
        } else if (dpad) {
            return;
        }
        launcher_binds_set_pad_button(m, player, index, 1, button, 0);
        finish_capture(m);
    } else if (e->type == SDL_EVENT_GAMEPAD_AXIS_MOTION) {
        const int value = e->gaxis.value, axis = e->gaxis.axis;
        if (std::abs(value) < kPadAxisThreshold) return;
        if (axis < kStickAxes && index < kFirstAnalogAction) return;
        launcher_binds_set_pad_button(m, player, index, 2, axis, value < 0 ? -1 : 1);
        finish_capture(m);
    }
}

// The instance an event of a pad carries; 0 for other events.
uint32_t event_pad(const SDL_Event *e) {
    switch (e->type) {
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
    case SDL_EVENT_GAMEPAD_BUTTON_UP: return e->gbutton.which;
    case SDL_EVENT_GAMEPAD_AXIS_MOTION: return e->gaxis.which;
    default: return 0;
    }
}

void pad_capture(LauncherModel *m, const SDL_Event *e) {
    const uint32_t from = event_pad(e);
    if (!from) return;
    const uint32_t pad = target_pad(m);
    if (pad && from != pad) return;
    if (!pad && (profile_is(m, "psx") || profile_is(m, "n64"))) return;
    if (m->map_all_pad) {
        if (launcher_input_gamepad_at_rest(pad ? pad : from)) m->map_all_pad = 0;
        return;
    }
    if (assist_capture(m)) {
        assist_pad(m, e, pad ? pad : from);
        return;
    }
    psx_pad(m, e);
}

}  // namespace

void launcher_shell_route_event(LauncherPlatform *, LauncherModel *m, const SDL_Event *e) {
    if (e->type == SDL_EVENT_QUIT || e->type == SDL_EVENT_WINDOW_CLOSE_REQUESTED) g_close_requested = true;
    const bool key_or_pad = m->capture_active;
    if (!key_or_pad && !m->hotkey_capture && !m->camera_capture) {
        if (e->type == SDL_EVENT_GAMEPAD_BUTTON_DOWN || e->type == SDL_EVENT_JOYSTICK_BUTTON_DOWN)
            s_pad_nav_armed = true;
        ImGui_ImplSDL3_ProcessEvent(e);
        return;
    }
    if (e->type == SDL_EVENT_WINDOW_CLOSE_REQUESTED || e->type == SDL_EVENT_QUIT) return;
    if (!key_or_pad) {
        if (e->type != SDL_EVENT_KEY_DOWN) return;
        if (!escape_or_backspace(m, e->key)) hotkey_or_camera_key(m, e->key);
        return;
    }
    if (e->type == SDL_EVENT_KEY_DOWN && escape_or_backspace(m, e->key)) return;
    if (m->capture_pad) pad_capture(m, e);
    else key_capture(m, e);
}

void launcher_shell_dpad_poll(LauncherModel *m) {
    if (!m || !m->capture_active || !m->capture_pad) return;
    const int p = selected(m);
    const uint32_t pad = uint32_t(m->player_pad_instance[p]);
    if (m->map_all_pad) {
        if (!pad || !launcher_input_gamepad_at_rest(pad)) return;
        m->map_all_pad = 0;
    }
    if (!profile_is(m, "psx") || !pad || assist_capture(m)) return;
    const int index = m->capture_target;
    if (index < 0 || index >= kDpadActions) return;
    const int button = kExpect[index];
    if (!(launcher_input_gamepad_button_mask(pad) & (1u << button))) return;
    launcher_binds_set_pad_button(m, p + 1, index, 1, button, 0);
    finish_capture(m);
}
