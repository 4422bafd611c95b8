// Pad sampling into the serial port.
#include "input/pad_sample.h"

#include <SDL3/SDL_scancode.h>

#include <cstdio>

#include "devices/sio.h"
#include "input/controller_policy.h"
#include "input/gamepad_list.h"
#include "input/input_neighbours.h"
#include "input/pad_word.h"
#include "input/psx_keybinds.h"

namespace {

// The stick directions among the map's entries, in its order (input/controller_map.h).
enum StickEntry { LS_UP = 16, LS_DOWN, LS_LEFT, LS_RIGHT, RS_UP, RS_DOWN, RS_LEFT, RS_RIGHT };

// Axes numbered above this one, the triggers, get past the sticks_count test in source_active, so
// they keep working as buttons on an analog pad.
constexpr int kStickAxes = SDL_GAMEPAD_AXIS_RIGHTY;  // axes 0..3 are the two sticks
// Sampling reads the bindings of this one player of the keyboard store; its players are numbered
// from 1.
constexpr int kKeyboardPlayer = 1;
constexpr uint8_t kCentre = 128;

// Keys that confirm a menu choice: Return, keypad Enter, Space, L.
constexpr int kConfirmKeys[] = {SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_SPACE, SDL_SCANCODE_L};

// The comparison is strict on both sides: with a threshold of 8000, 8001 and -8001 count while
// 8000 and -8000 do not. A source of any other kind is never active, so an unbound entry presses
// nothing.
bool source_active(const ControllerSource &s, SDL_Gamepad *pad, int threshold, bool sticks_count) {
    switch (s.kind) {
    case CONTROLLER_SOURCE_BUTTON: return gamepad_button(pad, s.index);
    case CONTROLLER_SOURCE_AXIS_POSITIVE:
        return (sticks_count || s.index > kStickAxes) && gamepad_axis(pad, s.index) > threshold;
    case CONTROLLER_SOURCE_AXIS_NEGATIVE:
        return (sticks_count || s.index > kStickAxes) && gamepad_axis(pad, s.index) < -threshold;
    default: return false;
    }
}

// Stick axes count here whatever the pad's type, because the callers are asking about the stick
// directions themselves. One active source is enough.
bool entry_active(const PsxButtonMap &entry, SDL_Gamepad *pad, int threshold) {
    for (const ControllerSource &s : entry.sources)
        if (source_active(s, pad, threshold, true)) return true;
    return false;
}

// A second source makes this false even when the first matches, which sends the whole stick down
// the push-to-the-end path of stick_bytes.
bool only_source(const PsxButtonMap &entry, int32_t kind, int32_t axis) {
    return entry.sources.size() == 1 && entry.sources[0] == ControllerSource{kind, axis};
}

// One stick's two bytes: converted when its four directions have the
// stick's own axes as their only sources, else pushed to the ends.
void stick_bytes(const ControllerMap &map, int up, int down, int left, int right, int axis_x, int axis_y,
                 SDL_Gamepad *pad, int threshold, uint8_t *x, uint8_t *y) {
    // SDL's vertical axes grow downwards, so up is the negative side. All four directions must
    // match: a player who swaps up and down, or adds a button to one direction, gets full
    // deflections on both axes of that stick instead of proportional values.
    if (only_source(map[up], CONTROLLER_SOURCE_AXIS_NEGATIVE, axis_y) &&
        only_source(map[down], CONTROLLER_SOURCE_AXIS_POSITIVE, axis_y) &&
        only_source(map[left], CONTROLLER_SOURCE_AXIS_NEGATIVE, axis_x) &&
        only_source(map[right], CONTROLLER_SOURCE_AXIS_POSITIVE, axis_x)) {
        psx_stick_to_dualshock(gamepad_axis(pad, axis_x), gamepad_axis(pad, axis_y), threshold,
                               controller_anti_deadzone, x, y);
        return;
    }
    *x = *y = kCentre;
    // The order settles opposite directions held together: right overwrites left and down
    // overwrites up, the same winners as in psx_keybinds_sticks.
    if (entry_active(map[left], pad, threshold)) *x = 0;
    if (entry_active(map[right], pad, threshold)) *x = 255;
    if (entry_active(map[up], pad, threshold)) *y = 0;
    if (entry_active(map[down], pad, threshold)) *y = 255;
}

// The map of a connected gamepad: its own by GUID, else the default one.
const ControllerMap &map_of(SDL_JoystickID id) {
    // controller_map_for takes a player record, so a temporary one is filled with just the source
    // kind and the GUID.
    PlayerInput record;
    record.source = PLAYER_INPUT_GAMEPAD;
    std::snprintf(record.guid, sizeof record.guid, "%s", gamepad_guid_text(id).text);
    return controller_map_for(record);
}

// Looks at buttons alone: a held trigger or a tilted stick does not prolong the save-state guard.
bool any_gamepad_button_held() {
    return gamepads_find([](SDL_JoystickID id) {
        SDL_Gamepad *pad = gamepad_open_for(id);
        for (int b = 0; b < SDL_GAMEPAD_BUTTON_COUNT; b++)
            if (gamepad_button(pad, b)) return true;
        return false;
    });
}

// A zero maximum is what guard_holds reads as "no guard", so both ends are cleared together.
void guard_clear() {
    g_savestate_input_guard_min_until = 0;
    g_savestate_input_guard_max_until = 0;
}

// After a state load: withheld for the minimum, then while anything the
// player could have confirmed the load with is still held, never past the
// maximum. Ticks compare by the sign of their 32-bit difference.
bool guard_holds(const bool *keys) {
    // Zero is the off state and has to be tested before any tick arithmetic, which would treat it
    // as an ordinary time.
    if (!g_savestate_input_guard_max_until) return false;
    const uint32_t now = host_pad_ticks();
    // The signed difference survives the wrap of the counter: with now at 5 and the end at
    // 0xFFFFFFF0 it is 21, so the end has passed; with the two swapped it is -21 and the end is
    // still ahead. The maximum is tested first, so it ends the guard whatever the minimum says.
    if (int32_t(now - g_savestate_input_guard_max_until) >= 0) {
        guard_clear();
        return false;
    }
    // During the minimum the pad is withheld even when nothing is held.
    if (int32_t(now - g_savestate_input_guard_min_until) < 0) return true;
    bool held = false;
    if (keys)
        for (int k : kConfirmKeys) held |= keys[k];
    // The keyboard word is an int with its upper bits set, so it is masked to 16 bits before the
    // comparison. Without a key array it is all ones and counts as released.
    held = held || (psx_keybinds_pad_word(keys, kKeyboardPlayer) & 0xFFFF) != PSX_PAD_RELEASED;
    held = held || any_gamepad_button_held();
    // The first sample with everything released ends the guard for good; a new press after it goes
    // to the guest even before the maximum.
    if (!held) guard_clear();
    return held;
}

// Replaces a stick's pair when it is off centre.
void take_pair(uint8_t x, uint8_t y, uint8_t *pair) {
    // The pair is replaced as a whole: a stick at (128, 0) also overwrites an X byte that a key
    // had pushed to 255. When several pads are off centre, the last one visited wins.
    if (x == kCentre && y == kCentre) return;
    pair[0] = x;
    pair[1] = y;
}

// 1 when the Start bit (bit 3, active low) of a word is pressed.
int start_pressed(int word) { return (word & PSX_PAD_START) ? 0 : 1; }

}  // namespace

int controller_pad_buttons(const ControllerMap &map, SDL_Gamepad *pad, bool analog, int deadzone) {
    int word = -1;
    if (!pad) return word;
    const int threshold = deadzone > 0 ? deadzone : controller_deadzone;
    // An entry's bits are cleared once, by its first active source. Several entries may clear the
    // same bit, since clearing it again changes nothing.
    for (const PsxButtonMap &entry : map)
        for (const ControllerSource &s : entry.sources)
            if (source_active(s, pad, threshold, !analog)) {
                word &= ~int(analog ? entry.pad_bit : entry.pad_bit | entry.digital_bit);
                break;
            }
    return word;
}

void pad_sticks_for(const PlayerInput &player, uint8_t sticks[4]) {
    const ControllerMap &map = controller_map_for(player);
    const int threshold = player_deadzone(player);
    stick_bytes(map, LS_UP, LS_DOWN, LS_LEFT, LS_RIGHT, SDL_GAMEPAD_AXIS_LEFTX, SDL_GAMEPAD_AXIS_LEFTY,
                player.gamepad, threshold, &sticks[0], &sticks[1]);
    stick_bytes(map, RS_UP, RS_DOWN, RS_LEFT, RS_RIGHT, SDL_GAMEPAD_AXIS_RIGHTX, SDL_GAMEPAD_AXIS_RIGHTY,
                player.gamepad, threshold, &sticks[2], &sticks[3]);
}

void sample_pad_into_sio(int slot) {
    const PlayerInput &player = g_players;
    // This number labels both the consumer note and the bisect log below; it is 0 while the
    // consumer is off.
    const uint32_t frame = psx_start_consumer_enabled() ? psx_start_consumer_offline_frame() : 0;
    const bool any_input = dev_any_input_enabled();
    if (player.source == PLAYER_INPUT_NONE && !any_input) return;

    const PadSources sources{player.source != PLAYER_INPUT_NONE, true, any_input};
    const bool keyboard = player.source == PLAYER_INPUT_KEYBOARD;
    const bool gamepad = player.source == PLAYER_INPUT_GAMEPAD;
    const bool policy = g_mod_controller_policy.callback != nullptr;
    const int effective = effective_player_mode_for_sio(player, slot);
    const bool *keys = host_pad_keyboard_state();
    // Read whatever the player's source is, because the keyboard is merged into the pad even when
    // the player uses a gamepad.
    const int keyboard_word = psx_keybinds_pad_word(keys, kKeyboardPlayer);
    const ControllerMap &map = controller_map_for(player);

    // The player's own input before the policy: the sticks, and the word
    // with stick directions ignored.
    uint8_t sticks[4] = {kCentre, kCentre, kCentre, kCentre};
    // A controller policy gets to see the sticks even if the mode is not analog so far, so they
    // are read for it as well.
    if (gamepad && player.gamepad && (effective == PAD_MODE_ANALOG || policy)) pad_sticks_for(player, sticks);
    if (keyboard && policy) psx_keybinds_sticks(keys, kKeyboardPlayer, sticks);
    // The gamepad is read as analog here so that a tilted stick does not look like a d-pad press
    // to the policy.
    const int preview = keyboard ? keyboard_word
                        : gamepad ? controller_pad_buttons(map, player.gamepad, true, player.deadzone)
                                  : -1;
    const bool analog = controller_policy_resolve_mode(effective, sources, player, uint16_t(preview), sticks) ==
                        PAD_MODE_ANALOG;

    int word = -1;
    // Asked after the policy, which therefore sees the real input while the guest gets a neutral
    // pad. The presented type still follows the policy's answer.
    if (guard_holds(keys)) {
        sticks[0] = sticks[1] = sticks[2] = sticks[3] = kCentre;
    } else {
        // The gamepad word is built again because the type is now settled: on a digital pad the
        // stick directions have to press the d-pad.
        word = keyboard ? keyboard_word
               : gamepad ? controller_pad_buttons(map, player.gamepad, analog, player.deadzone)
                         : -1;
        // With active-low words AND joins the presses: Cross (0xBFFF) and Start (0xFFF7) give
        // 0xBFF7, both pressed.
        word &= keyboard_word;
        if (any_input)
            gamepads_find([&](SDL_JoystickID id) {
                word &= controller_pad_buttons(map_of(id), gamepad_open_for(id), analog, controller_deadzone);
                // Returning false keeps the walk going, so every gamepad is merged and not just
                // the first.
                return false;
            });
        if (analog) {
            // Writes just the bytes whose keys are held, so keys override the player's gamepad one
            // axis at a time and the other bytes stay.
            psx_keybinds_sticks(keys, kKeyboardPlayer, sticks);
            if (any_input)
                gamepads_find([&](SDL_JoystickID id) {
                    SDL_Gamepad *pad = gamepad_open_for(id);
                    uint8_t x, y;
                    // These pads' sticks are converted straight from the axes, without their maps,
                    // while their buttons above do go through map_of.
                    psx_stick_to_dualshock(gamepad_axis(pad, SDL_GAMEPAD_AXIS_LEFTX),
                                           gamepad_axis(pad, SDL_GAMEPAD_AXIS_LEFTY), controller_deadzone,
                                           controller_anti_deadzone, &x, &y);
                    take_pair(x, y, &sticks[0]);
                    psx_stick_to_dualshock(gamepad_axis(pad, SDL_GAMEPAD_AXIS_RIGHTX),
                                           gamepad_axis(pad, SDL_GAMEPAD_AXIS_RIGHTY), controller_deadzone,
                                           controller_anti_deadzone, &x, &y);
                    take_pair(x, y, &sticks[2]);
                    return false;
                });
        } else {
            // The sticks may have been filled for the policy; a digital pad must not pass them on.
            sticks[0] = sticks[1] = sticks[2] = sticks[3] = kCentre;
        }
    }

    // Drops the upper ones: -1 becomes 0xFFFF, nothing pressed.
    const uint16_t stored = uint16_t(word);
    if (sio_pad_on_multitap(slot) && !sio_get_multitap_analog()) sio_set_pad_config_capable(slot, 0);
    sio_set_pad_state_slot(slot, stored);
    sio_set_pad_sticks(slot, sticks[0], sticks[1], sticks[2], sticks[3]);
    sio_request_pad_type(slot, analog);
    psx_selfcheck_note_pad(slot, stored, sticks[0], sticks[1], sticks[2], sticks[3], analog);

    if (psx_start_consumer_enabled()) psx_start_consumer_note(0, frame, stored);
    if (psx_start_bisect_enabled()) {
        // The gamepad's physical Start button is read past the map, so the log can show it beside
        // the Start the guest is given.
        const int host_start = gamepad    ? int(gamepad_button(player.gamepad, SDL_GAMEPAD_BUTTON_START))
                               : keyboard ? start_pressed(keyboard_word)
                                          : 0;
        const int start = start_pressed(stored);
        psx_start_bisect_log("offline", frame, host_start, start, start, start_pressed(sio_get_pad_buttons_slot(0)),
                             1, 0, 0);
    }
}

void apply_input_override_to_sio(uint16_t buttons) {
    const PlayerInput &player = g_players;
    sio_set_pad_state_slot(0, buttons);
    // A keyboard player is digital; without a source but with any-input on, the pad is analog;
    // otherwise the player's own mode counts.
    const int mode = player.source == PLAYER_INPUT_KEYBOARD                            ? PAD_MODE_DIGITAL
                     : player.source == PLAYER_INPUT_NONE && dev_any_input_enabled() ? PAD_MODE_ANALOG
                                                                                       : player.mode;
    int presented = mode;
    if (g_mod_controller_policy.callback) {
        ControllerPolicyContext c = controller_policy_context(mode, buttons);
        const uint16_t dpad = PSX_PAD_UP | PSX_PAD_RIGHT | PSX_PAD_DOWN | PSX_PAD_LEFT;
        // The mask is 0xF0. All four bits set means no direction is pressed; 0xFFEF leaves 0xE0,
        // so Up makes the d-pad active.
        c.dpad_active = (buttons & dpad) != dpad;
        const int answer = controller_policy_ask(c);
        // An answer of 0 leaves the mode as it was.
        if (answer) presented = answer;
    }
    const bool analog = presented == PAD_MODE_ANALOG;
    uint8_t sticks[4] = {kCentre, kCentre, kCentre, kCentre};
    if (analog) {
        auto pressed = [buttons](uint16_t bit) { return !(buttons & bit); };
        // Right wins over left, and down over up below. For example 0xFFDF, Right alone, gives X
        // 255 and Y 128. The right stick stays centred.
        sticks[0] = pressed(PSX_PAD_RIGHT) ? 255 : pressed(PSX_PAD_LEFT) ? 0 : kCentre;
        sticks[1] = pressed(PSX_PAD_DOWN) ? 255 : pressed(PSX_PAD_UP) ? 0 : kCentre;
    }
    sio_set_pad_sticks(0, sticks[0], sticks[1], sticks[2], sticks[3]);
    sio_request_pad_type(0, analog);
    psx_selfcheck_note_pad(0, buttons, sticks[0], sticks[1], sticks[2], sticks[3], analog);
}
