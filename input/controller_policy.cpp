// The controller-mode policy.
#include "input/controller_policy.h"

#include <cstdio>
#include <cstring>

#include "devices/sio.h"
#include "input/controller_map.h"
#include "input/gamepad_list.h"
#include "input/pad_sample.h"
#include "input/pad_word.h"
#include "input/psx_keybinds.h"

// Works out whether the emulated pad presents itself as analog or digital. Until a callback is
// installed here, controller_policy_resolve_mode returns the mode it was given. With one, it fills
// a neutral context with stick and d-pad activity and the preview values, asks the callback, and
// falls back to the given mode if the answer is refused.
ModControllerPolicy g_mod_controller_policy = {nullptr, PAD_MODE_ANALOG, 0};

namespace {

// Button words are active low: all four bits set means no direction is pressed, and clearing one
// of them is enough for dpad_pressed.
constexpr uint16_t kDpadBits = PSX_PAD_UP | PSX_PAD_RIGHT | PSX_PAD_DOWN | PSX_PAD_LEFT;

// A d-pad direction pressed in a button word.
bool dpad_pressed(int word) { return (word & kDpadBits) != kDpadBits; }

// The player's own gamepad takes part.
bool player_pad(const PadSources &sources, const PlayerInput &player) {
    return sources.player && player.source == PLAYER_INPUT_GAMEPAD && player.gamepad;
}

// A gamepad's word as the analog sampler takes it: stick axes never count.
int analog_word(const PlayerInput &record, SDL_Gamepad *pad, int deadzone) {
    return controller_pad_buttons(controller_map_for(record), pad, true, deadzone);
}

// The player's gamepad is judged by the player's dead zone, the walk over connected ones by the
// global one. A gamepad that cannot be opened reads as centred.
bool stick_moved(const PadSources &sources, const PlayerInput &player) {
    if (player_pad(sources, player) && gamepad_left_stick_moved(player.gamepad, player_deadzone(player)))
        return true;
    return sources.any_pad && gamepads_find([](SDL_JoystickID id) {
               return gamepad_left_stick_moved(gamepad_open_for(id), controller_deadzone);
           });
}

// Each source in turn until one shows a d-pad direction: the player's
// gamepad, every connected gamepad, the keyboard.
bool dpad_active(const PadSources &sources, const PlayerInput &player) {
    if (player_pad(sources, player) && dpad_pressed(analog_word(player, player.gamepad, player.deadzone)))
        return true;
    if (sources.any_pad && gamepads_find([](SDL_JoystickID id) {
            // A throwaway record: its GUID makes controller_map_for choose the map of the gamepad
            // being looked at, not the player's.
            PlayerInput record;
            record.source = PLAYER_INPUT_GAMEPAD;
            std::snprintf(record.guid, sizeof record.guid, "%s", gamepad_guid_text(id).text);
            return dpad_pressed(analog_word(record, gamepad_open_for(id), controller_deadzone));
        }))
        return true;
    return sources.keyboard && psx_keybinds_dpad_active(host_pad_keyboard_state(), 1);
}

}  // namespace

int effective_player_mode_for_sio(const PlayerInput &player, int slot) {
    // With the multitap's analog mode on, the keyboard test below still applies.
    if (sio_pad_on_multitap(slot) && !sio_get_multitap_analog()) return PAD_MODE_DIGITAL;
    if (player.source == PLAYER_INPUT_KEYBOARD) return PAD_MODE_DIGITAL;
    return player.mode;
}

ControllerPolicyContext controller_policy_context(int mode, uint16_t buttons) {
    ControllerPolicyContext c;
    std::memset(&c, 0, sizeof c);
    c.size = sizeof c;
    c.version = CONTROLLER_POLICY_CONTEXT_VERSION;
    c.player = 0;
    c.mode = c.base_mode = mode == PAD_MODE_DIGITAL ? PAD_MODE_DIGITAL : PAD_MODE_ANALOG;
    c.buttons = buttons;
    c.left_x = c.left_y = c.right_x = c.right_y = 128;
    return c;
}

int controller_policy_ask(const ControllerPolicyContext &context) {
    const int answer = g_mod_controller_policy.callback(&context);
    if (answer == PAD_MODE_ANALOG || answer == PAD_MODE_DIGITAL) return answer;
    // The context counts players from 0, the message from 1.
    std::fprintf(stderr, "tolvane: mod controller policy returned invalid mode %u (player %u)\n", unsigned(answer),
                 context.player + 1);
    std::fflush(stderr);
    return 0;
}

int controller_policy_resolve_mode(int mode, const PadSources &sources, const PlayerInput &player,
                                   uint16_t buttons, const uint8_t sticks[4]) {
    // Leaves before the sources are looked at, so without a policy no gamepad is polled or opened
    // here.
    if (!g_mod_controller_policy.callback) return mode;
    ControllerPolicyContext c = controller_policy_context(mode, buttons);
    c.stick_moved = stick_moved(sources, player);
    c.dpad_active = dpad_active(sources, player);
    c.left_x = sticks[0];
    c.left_y = sticks[1];
    c.right_x = sticks[2];
    c.right_y = sticks[3];
    const int answer = controller_policy_ask(c);
    // 0 marks a refused answer. The caller's mode is returned as it came, not as the context
    // normalised it.
    return answer ? answer : mode;
}
