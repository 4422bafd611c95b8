// The host player's pad: the record of the one player who drives the
// emulated controller in port 1 (pad slot 0 of the serial port), the
// player's SDL gamepad, the dead zones, the stick conversion, the gamepad
// shortcuts of the host and the save-state input guard. The sampler that
// turns all of it into the pad's word and sticks is input/pad_sample.h.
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

// The host player; it always feeds pad slot 0.
extern PlayerInput g_players;

// The dead zone of gamepad axes, 0..32767 (input.ini's [controller]
// deadzone, then the player's setting).
extern int32_t controller_deadzone;
// The smallest stick deflection just outside the dead zone, 0..32767.
extern int32_t controller_anti_deadzone;

// The save-state input guard, in SDL milliseconds: input is withheld until
// min_until, then while anything is held, and never past max_until. The
// host frame sets both when a state is loaded from the save-state menu and
// when the menu or the rewind view closes; the sampler clears them. 0: no
// guard.
extern uint32_t g_savestate_input_guard_min_until;
extern uint32_t g_savestate_input_guard_max_until;

// Closes the player's gamepad when the source is not a gamepad, opens one
// when it is and none is open (the pad with the remembered GUID, else the
// first gamepad in SDL's list), then, unless netplay owns the pad,
// publishes it to the serial port: connected, presented mode, whether it
// takes configuration commands.
void refresh_player_devices();
// Stops a running rumble and closes the gamepad; the rumble fields are
// cleared, the GUID stays so the same pad is preferred when it returns.
void close_player(PlayerInput &player);

// The instance id at that position of SDL's joystick list; 0 when the list
// is unavailable or shorter.
int psx_sdl_joystick_id_for_index(int index);

// SDL axis values (the low 16 bits, signed) to the pad's stick bytes: a
// radial dead zone, the travel outside it rescaled to the full range, the
// first step outside it lifted to the anti-dead-zone's deflection. 128 is
// centred, 0 full left or up, 255 full right or down.
void psx_stick_to_dualshock(int x, int y, int deadzone, int anti_deadzone, uint8_t *out_x, uint8_t *out_y);

// Whether the host shortcut with this code is held on the player's gamepad
// (Back is SDL button 4):
//   0, negative, 27..99, 112..1000   never
//   1..26                            Back and button code - 1
//   100..111                         Back and axis (code - 100) / 2 past
//                                    16,000: odd codes up, even codes down
//   above 1000                       every button 0..25 whose bit is set in
//                                    code - 1000 (no Back needed)
bool hotkey_pad_binding_down(int code);

// PSX_DEV_INPUT ("1", "true", "yes" or "on", any case, spaces around):
// every connected gamepad and the keyboard drive the pad whatever the
// player's source. Read once.
bool dev_any_input_enabled();

// ---- seams (tests) ------------------------------------------------------------------

// The keyboard state array (SDL_SCANCODE_COUNT entries) read in place of
// SDL_GetKeyboardState; null restores SDL's.
typedef const bool *(*HostPadKeyboardState)(void);
void host_pad_set_keyboard_state(HostPadKeyboardState source);
// The millisecond tick read in place of SDL_GetTicks; null restores SDL's.
typedef uint64_t (*HostPadTicks)(void);
void host_pad_set_ticks(HostPadTicks source);

// ---- for the input code ---------------------------------------------------------------

// The keyboard state array, or null.
const bool *host_pad_keyboard_state();
// The current tick, its low 32 bits.
uint32_t host_pad_ticks();

#endif
