// The host player's pad: the record of the player who drives the emulated
// controller in port 1, and the dead zone that gamepad axes must pass.
//
// Main thread only.
#ifndef PSX_INPUT_HOST_PAD_H
#define PSX_INPUT_HOST_PAD_H

#include <cstdint>

struct SDL_Gamepad;

// Where the player's input comes from.
enum PlayerInputSource : int32_t {
    PLAYER_INPUT_NONE = 0,
    PLAYER_INPUT_KEYBOARD = 1,
    PLAYER_INPUT_GAMEPAD = 2
};

// Pad modes, as the configuration files name them.
enum PadMode : int32_t { PAD_MODE_ANALOG = 1, PAD_MODE_DIGITAL = 2 };

struct PlayerInput {
    int32_t source = PLAYER_INPUT_NONE;
    char guid[40] = {};              // SDL's GUID text of the pad (32 lower-case hex digits); empty: none remembered
    int32_t mode = PAD_MODE_ANALOG;
    int32_t deadzone = 3277;         // 0..32767; 0 or less: controller_deadzone applies
    SDL_Gamepad *gamepad = nullptr;  // the open gamepad
    int32_t joystick_id = -1;        // its SDL joystick instance id; -1 none
    uint8_t rumble_small = 0;        // last motor values the host frame sent
    uint8_t rumble_large = 0;
    uint8_t rumble_sent = 0;
    uint8_t rumble_failed = 0;       // a refused rumble was already reported
};

// The dead zone of gamepad axes, 0..32767 (input.ini's [controller]
// deadzone, then the player's setting).
extern int32_t controller_deadzone;

#endif
