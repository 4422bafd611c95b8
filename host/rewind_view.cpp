// The rewind view's modal loop: while the rewind strip is open the guest
// stays stopped and the strip is driven by the arrows, Return/Space and
// Escape/Backspace, the player's keyboard bindings or gamepad.
#include <SDL3/SDL.h>

#include "host/crash_report.h"
#include "host/freeze_heartbeat.h"
#include "host/host_frame_neighbours.h"
#include "host/host_frame_parts.h"
#include "input/host_pad.h"
#include "input/psx_keybinds.h"

namespace {

// Runs a nested loop that keeps hold of the thread until the rewind view closes. Each pass polls
// for a soft exit, drains the SDL event queue, samples keys and pad into four flags for the rewind
// module, then pauses. The open state is read back from psx_rewind_is_open every time, so closing
// the view by toggle or by navigation ends the loop in the same way. Events carry only the toggle
// key; navigation is sampled as held state.
constexpr int kStickPush = 16000;
// The pad word's bits (active low) the keyboard bindings add.
constexpr int kSelectBit = 0x0001, kR3Bit = 0x0004, kRightBit = 0x0020, kLeftBit = 0x0080;
constexpr int kCircleBit = 0x2000, kCrossBit = 0x4000;

void rewind_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // An event the shared modal handler takes is finished here and is not matched against the
        // rewind key.
        if (host_frame_modal_device_event(event)) continue;
        switch (event.type) {
        case SDL_EVENT_KEY_DOWN:
            // Auto-repeat is ignored, since holding the key would otherwise toggle the view again
            // and again.
            if (!event.key.repeat && host_keymap_match_event(HOST_ACTION_REWIND, uint32_t(event.key.key),
                                                             int(event.key.scancode), uint32_t(event.key.mod)))
                psx_rewind_toggle();
            break;
        default:
            break;
        }
    }
}

void rewind_navigation() {
    const bool *keys = host_pad_keyboard_state();
    // A null key array counts as nothing held.
    auto held = [keys](SDL_Scancode code) { return keys && keys[code]; };
    bool left = held(SDL_SCANCODE_LEFT);
    bool right = held(SDL_SCANCODE_RIGHT);
    bool confirm = held(SDL_SCANCODE_RETURN) || held(SDL_SCANCODE_SPACE);
    bool cancel = held(SDL_SCANCODE_ESCAPE) || held(SDL_SCANCODE_BACKSPACE);
    if (g_players.source == PLAYER_INPUT_KEYBOARD) {
        const int word = psx_keybinds_pad_word(keys, 1);
        // A clear bit means pressed: the word 0xFF7F has 0x0080 clear, so it reads as left.
        left = left || !(word & kLeftBit);
        right = right || !(word & kRightBit);
        confirm = confirm || !(word & kCrossBit);
        cancel = cancel || !(word & kCircleBit) || !(word & kSelectBit) || !(word & kR3Bit);
    }
    if (SDL_Gamepad *pad = g_players.gamepad) {
        // The axis spans -32768 to 32767, so the stick must pass roughly half its travel; exactly
        // 16000 does not count.
        const int x = SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFTX);
        left = left || SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_DPAD_LEFT) || x < -kStickPush;
        right = right || SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_DPAD_RIGHT) || x > kStickPush;
        confirm = confirm || SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_SOUTH);
        cancel = cancel || SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_EAST) ||
                 SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_BACK) ||
                 SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_RIGHT_STICK);
    }
    psx_rewind_nav_held(left, right, confirm, cancel, host_frame_now_ms());
}

}  // namespace

void rewind_view_run() {
    if (!psx_rewind_is_open()) return;
    // The heartbeat stays paused for as long as the loop runs and must be resumed on the way out.
    freeze_heartbeat_set_paused(1);
    while (psx_rewind_is_open()) {
        psx_soft_exit_poll();
        rewind_events();
        rewind_navigation();
        host_frame_modal_pause();
    }
    freeze_heartbeat_set_paused(0);
    // The guard is stamped with the moment of closing, not of opening.
    host_frame_set_input_guard(host_frame_now_ms());
}
