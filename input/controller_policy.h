// The controller-mode policy: which type the emulated pad presents, analog
// (DualShock, with stick bytes) or digital. The player's pad-mode setting
// decides, except that a keyboard player and a pad on a multitap whose
// analog mode is off are digital; a mod may instead install a presentation
// policy, a callback that sees what the player does each host frame and
// picks the mode, so the game can be played with the sticks or the d-pad
// without a menu. Main thread only; the callback runs inside the host frame.
#ifndef PSX_INPUT_CONTROLLER_POLICY_H
#define PSX_INPUT_CONTROLLER_POLICY_H

#include <cstddef>
#include <cstdint>

#include "input/host_pad.h"

// Which host sources take part in this frame's sample.
struct PadSources {
    bool player = false;    // the player's own source (keyboard or gamepad) is on
    bool keyboard = false;  // the keyboard's d-pad keys may count (the sampler always sets it)
    bool any_pad = false;   // every connected gamepad counts (PSX_DEV_INPUT)
};

// What the callback is handed, built afresh for every call. Its layout is
// the interface offered to mods: twelve 32-bit fields, 48 bytes.
struct ControllerPolicyContext {
    uint32_t size;         // 48
    uint32_t version;      // 1
    uint32_t player;       // 0: the host player
    uint32_t mode;         // the mode without the policy: 2 digital, else 1
    uint32_t base_mode;    // the same
    uint32_t stick_moved;  // 1: a left stick lies outside its dead zone
    uint32_t dpad_active;  // 1: a d-pad direction is pressed
    uint32_t buttons;      // the preview button word (active low) in the low 16 bits
    uint32_t left_x;       // the preview stick bytes, 0..255, centre 128
    uint32_t left_y;
    uint32_t right_x;
    uint32_t right_y;
};
static_assert(sizeof(ControllerPolicyContext) == 48);
static_assert(offsetof(ControllerPolicyContext, stick_moved) == 20);
static_assert(offsetof(ControllerPolicyContext, right_y) == 44);

inline constexpr uint32_t CONTROLLER_POLICY_CONTEXT_VERSION = 1;

// Answers 1 for analog, 2 for digital.
typedef int (*ControllerPolicyCallback)(const ControllerPolicyContext *context);

// The installed policy. A mod installs it through the host services; the
// start-up resets it (no callback, initial mode 1, not configuration-
// capable) before the mods' plugins are activated.
struct ModControllerPolicy {
    ControllerPolicyCallback callback;  // null: no policy
    int32_t initial_mode;               // the mode presented before the policy first answers: 1 or 2
    int32_t config_capable;             // 1: the pad takes the guest's configuration commands
};
extern ModControllerPolicy g_mod_controller_policy;

// The mode to present without a policy: digital for a keyboard player and
// for a slot on a multitap whose analog mode is off, else the player's mode.
int effective_player_mode_for_sio(const PlayerInput &player, int slot);

// The mode to present this frame: mode itself without a policy, else the
// callback's answer to what the sources show (the preview word and sticks
// are the player's own before the policy: the word without the keyboard and
// with stick directions ignored). An answer other than 1 or 2 is logged
// and mode stands.
int controller_policy_resolve_mode(int mode, const PadSources &sources, const PlayerInput &player,
                                   uint16_t buttons, const uint8_t sticks[4]);

// The installed callback's answer to a filled context: 1 or 2; 0, logged,
// for any other answer. A policy must be installed.
int controller_policy_ask(const ControllerPolicyContext &context);

// A context for a mode (2 digital, anything else 1) with the given word,
// both flags 0 and the sticks centred.
ControllerPolicyContext controller_policy_context(int mode, uint16_t buttons);

#endif
