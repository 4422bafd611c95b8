// The host player's pad: the record, the player's gamepad, the stick
// conversion, the host's gamepad shortcuts and the any-input switch.
#include "input/host_pad.h"

#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_timer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/sio.h"
#include "host/startup_strings.h"
#include "input/controller_policy.h"
#include "input/gamepad_list.h"
#include "input/input_neighbours.h"

namespace {

// Keeps the player's SDL gamepad in step with the record in g_players and tells the serial port
// what port 1 holds. refresh_player_devices opens or closes the gamepad to match the source, then
// publishes the result unless netplay is active. The shortcut test reads the same open handle,
// which close_player clears together with the joystick id. The stick conversion uses no shared
// state; the keyboard and tick sources can be replaced, and the any-input switch is cached after
// its first reading.
HostPadKeyboardState s_keyboard_state = nullptr;
HostPadTicks s_ticks = nullptr;
int s_any_input = -1;  // -1: PSX_DEV_INPUT not read yet

constexpr int kShortcutBack = SDL_GAMEPAD_BUTTON_BACK;
constexpr int kShortcutButtons = SDL_GAMEPAD_BUTTON_COUNT;  // 26: buttons 0..25
constexpr int kShortcutAxisThreshold = 16000;

// The remembered pad when it is connected, else the first gamepad.
SDL_JoystickID choose_gamepad(const PlayerInput &player) {
    SDL_JoystickID first = 0;
    SDL_JoystickID remembered = 0;
    gamepads_find([&](SDL_JoystickID id) {
        if (!first) first = id;
        // An empty GUID matches nothing, which leaves the first gamepad as the choice.
        if (player.guid[0] && std::strcmp(gamepad_guid_text(id).text, player.guid) == 0) {
            remembered = id;
            return true;
        }
        return false;
    });
    return remembered ? remembered : first;
}

// Call only with no gamepad open, or the old handle is lost. A failure leaves the record alone, so
// the next refresh tries again.
void open_player_gamepad(PlayerInput &player) {
    const SDL_JoystickID id = choose_gamepad(player);
    if (!id) return;
    SDL_Gamepad *pad = SDL_OpenGamepad(id);
    if (!pad) return;
    player.gamepad = pad;
    SDL_Joystick *joystick = SDL_GetGamepadJoystick(pad);
    player.joystick_id = joystick ? int32_t(SDL_GetJoystickID(joystick)) : -1;
    // A pad taken as the fallback becomes the remembered one from here on.
    std::snprintf(player.guid, sizeof player.guid, "%s", gamepad_guid_text(id).text);
    player.rumble_sent = 0;
    const char *name = SDL_GetGamepadName(pad);
    std::printf("tolvane runtime: opened controller for slot: %s\n", name && *name ? name : "(unnamed)");
    std::fflush(stdout);
}

// Port 1 as the player's record and the mod's policy say it is.
void publish_pad(const PlayerInput &player) {
    // A mod's policy, when set, decides the presented mode and the configuration commands over the
    // player's own mode; without one, only digital mode refuses those commands.
    const int effective = effective_player_mode_for_sio(player, 0);
    const bool policy = g_mod_controller_policy.callback != nullptr;
    const int presented = policy ? g_mod_controller_policy.initial_mode : effective;
    sio_set_pad_connected(0, player.source != PLAYER_INPUT_NONE || dev_any_input_enabled());
    sio_set_pad_analog(0, presented == PAD_MODE_ANALOG, 128, 128, 128, 128);
    sio_set_pad_config_capable(0, policy ? g_mod_controller_policy.config_capable != 0
                                         : effective != PAD_MODE_DIGITAL);
}

bool button_held(int button) { return gamepad_button(g_players.gamepad, button); }

}  // namespace

void refresh_player_devices() {
    const bool netplay = psx_netplay_active() != 0;
    PlayerInput &player = g_players;
    if (player.source != PLAYER_INPUT_GAMEPAD)
        close_player(player);
    else if (!player.gamepad)
        open_player_gamepad(player);
    // Netplay skips only the publishing; the gamepad is still opened and closed.
    if (!netplay) publish_pad(player);
}

void close_player(PlayerInput &player) {
    if (player.gamepad) {
        // The motors must be stopped while the handle is still open.
        if (player.rumble_small || player.rumble_large) SDL_RumbleGamepad(player.gamepad, 0, 0, 0);
        SDL_CloseGamepad(player.gamepad);
        player.gamepad = nullptr;
        player.joystick_id = -1;
    }
    // Cleared even when no gamepad was open, so a later pad's first refused rumble is reported
    // again.
    player.rumble_small = 0;
    player.rumble_large = 0;
    player.rumble_sent = 0;
    player.rumble_failed = 0;
}

int psx_sdl_joystick_id_for_index(int index) {
    int count = 0;
    SDL_JoystickID *ids = SDL_GetJoysticks(&count);
    if (!ids) return 0;
    const int id = index >= 0 && index < count ? int(ids[index]) : 0;
    // SDL hands the array over to the caller, so the id is copied out before it is freed.
    SDL_free(ids);
    return id;
}

void psx_stick_to_dualshock(int x, int y, int deadzone, int anti_deadzone, uint8_t *out_x, uint8_t *out_y) {
    uint8_t bx = 128, by = 128;
    // The casts wrap to 16 bits: 65535 becomes -1.
    const double vx = int16_t(uint16_t(x)), vy = int16_t(uint16_t(y));
    const double d = std::clamp(deadzone, 0, 32767);
    const double m = std::sqrt(vx * vx + vy * vy);
    // A dead zone of 32767 would make the divisor below zero, so it leaves the stick centred.
    if (deadzone <= 32766 && d < m && m > 0) {
        // A diagonal can be longer than 32767, hence the cap. With a dead zone of 3277 and no
        // anti-dead-zone, x = 20000 gives t of about 0.567, a deflection of 18581 and the byte
        // 200.
        const double t = std::clamp((std::min(m, 32767.0) - d) / (32767.0 - d), 0.0, 1.0);
        const double a = std::clamp(anti_deadzone, 0, 32767);
        // One factor for both axes keeps the stick's direction.
        const double s = ((32767.0 - a) * t + a) / m;
        auto byte = [s](double v) {
            const long scaled = std::clamp(std::lround(v * s), -32768L, 32767L);
            return uint8_t((scaled + 32768) >> 8);
        };
        bx = byte(vx);
        by = byte(vy);
    }
    if (out_x) *out_x = bx;
    if (out_y) *out_y = by;
}

bool hotkey_pad_binding_down(int code) {
    if (!g_players.gamepad || code <= 0) return false;
    // Code 1 is Back with button 0; code 5 names Back itself, so Back alone is enough.
    if (code <= kShortcutButtons) return button_held(kShortcutBack) && button_held(code - 1);
    if (code >= 100 && code <= 111) {
        // Codes pair up by axis: 100 and 101 are axis 0 down and up, 111 is axis 5 up.
        const int value = gamepad_axis(g_players.gamepad, (code - 100) / 2);
        const bool towards = code & 1 ? value > kShortcutAxisThreshold : value < -kShortcutAxisThreshold;
        return button_held(kShortcutBack) && towards;
    }
    if (code <= 1000) return false;
    // Code 1003 leaves 3, bits 0 and 1, so buttons 0 and 1 must both be held.
    const unsigned chord = unsigned(code - 1000);
    for (int b = 0; b < kShortcutButtons; b++)
        if (((chord >> b) & 1u) && !button_held(b)) return false;
    return true;
}

bool dev_any_input_enabled() {
    if (s_any_input < 0) {
        const char *raw = std::getenv("PSX_DEV_INPUT");
        const std::string v = raw ? lower_copy(trim_copy(raw)) : std::string();
        s_any_input = v == "1" || v == "true" || v == "yes" || v == "on";
    }
    return s_any_input != 0;
}

void host_pad_set_keyboard_state(HostPadKeyboardState source) { s_keyboard_state = source; }
void host_pad_set_ticks(HostPadTicks source) { s_ticks = source; }

const bool *host_pad_keyboard_state() {
    return s_keyboard_state ? s_keyboard_state() : SDL_GetKeyboardState(nullptr);
}

// The low 32 bits wrap to 0 after about 49.7 days.
uint32_t host_pad_ticks() { return uint32_t(s_ticks ? s_ticks() : SDL_GetTicks()); }
