// Pad sampling: once per host frame the keyboard and the gamepads become
// the pad's button word (active low, input/pad_word.h), its four stick
// bytes (left X, left Y, right X, right Y; centre 128) and the type it
// presents, stored in pad slot 0 of the serial port, which the guest reads
// at its next poll. Main thread only, inside the host frame.
#ifndef PSX_INPUT_PAD_SAMPLE_H
#define PSX_INPUT_PAD_SAMPLE_H

#include <cstdint>

#include "input/controller_map.h"
#include "input/host_pad.h"

// One gamepad's button word through a map, in the low 16 bits of an int
// whose upper bits are all ones (all ones without a gamepad). Axes count
// past the dead zone (deadzone when above 0, else controller_deadzone).
// Analog: the sticks (axes 0..3) never count and an entry clears its pad
// bit; digital: every axis counts and an entry clears its digital bit too,
// so the left stick presses the d-pad.
int controller_pad_buttons(const ControllerMap &map, SDL_Gamepad *pad, bool analog, int deadzone);

// The stick bytes of the player's gamepad through the player's map: with
// the default stick sources the sticks are converted with
// psx_stick_to_dualshock; other sources push a byte to its end while
// active, as buttons would.
void pad_sticks_for(const PlayerInput &player, uint8_t sticks[4]);

// The host frame's sample of the player, the keyboard and (PSX_DEV_INPUT)
// every gamepad into the pad in the slot (0). Nothing reaches the serial
// port while the player has no source and the any-input switch is off;
// the save-state guard gives the pad the neutral state while it holds.
void sample_pad_into_sio(int slot);

// The host frame's path when the determinism self-check supplies the button
// word: the word as it is, the left stick following its d-pad on an analog
// pad.
void apply_input_override_to_sio(uint16_t buttons);

#endif
