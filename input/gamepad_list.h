// SDL's connected gamepads, for the input code: the walk over SDL's
// joystick list that the device choice, the any-input path, the save-state
// guard and the policy's context share, and the axis and button reads that
// treat a missing gamepad as one at rest.
#ifndef PSX_INPUT_GAMEPAD_LIST_H
#define PSX_INPUT_GAMEPAD_LIST_H

#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_joystick.h>
#include <SDL3/SDL_stdinc.h>

#include <cmath>

#include "input/host_pad.h"

// SDL's GUID text of a joystick: 32 lower-case hex digits.
struct GamepadGuidText {
    char text[33];
};
inline GamepadGuidText gamepad_guid_text(SDL_JoystickID id) {
    GamepadGuidText g;
    SDL_GUIDToString(SDL_GetJoystickGUIDForID(id), g.text, int(sizeof g.text));
    return g;
}

// fn(id) for every gamepad in SDL's list, in order, skipping id 0 and
// joysticks that are no gamepads, until fn answers true. Answers whether
// one did.
template <class F>
bool gamepads_find(F fn) {
    int count = 0;
    SDL_JoystickID *ids = SDL_GetJoysticks(&count);
    if (!ids) return false;
    bool found = false;
    for (int i = 0; i < count && !found; i++)
        if (ids[i] != 0 && SDL_IsGamepad(ids[i])) found = fn(ids[i]);
    SDL_free(ids);
    return found;
}

// The gamepad of a connected joystick: the one SDL has open, else opened
// now and left open. Null when it cannot be opened.
inline SDL_Gamepad *gamepad_open_for(SDL_JoystickID id) {
    SDL_Gamepad *pad = SDL_GetGamepadFromID(id);
    return pad ? pad : SDL_OpenGamepad(id);
}

// Reads of a gamepad that may be missing: centred axes, released buttons.
inline int gamepad_axis(SDL_Gamepad *pad, int axis) {
    return pad ? SDL_GetGamepadAxis(pad, SDL_GamepadAxis(axis)) : 0;
}
inline bool gamepad_button(SDL_Gamepad *pad, int button) {
    return pad && SDL_GetGamepadButton(pad, SDL_GamepadButton(button));
}

// Whether the left stick (axes 0 and 1) lies outside a radial dead zone.
inline bool gamepad_left_stick_moved(SDL_Gamepad *pad, int deadzone) {
    const double x = gamepad_axis(pad, SDL_GAMEPAD_AXIS_LEFTX);
    const double y = gamepad_axis(pad, SDL_GAMEPAD_AXIS_LEFTY);
    return std::sqrt(x * x + y * y) > double(deadzone);
}

// The dead zone of the player's axes: the player's own, else the global one.
inline int player_deadzone(const PlayerInput &player) {
    return player.deadzone > 0 ? player.deadzone : controller_deadzone;
}

#endif
