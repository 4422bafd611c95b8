// The SNES pad's bindings in the host's config.ini: section "GamepadMap",
// key "Controls" (player 1) or "ControlsP2" (player 2), 12 tokens joined by
// ", " in the order up, down, left, right, select, start, A, B, X, Y, L,
// R, each at most 47 characters; defaults DpadUp, DpadDown, DpadLeft,
// DpadRight, Back, Start, B, A, Y, X, Lb, Rb. Remembered pads are sections
// "Controller.<guid>" with Controls, Deadzone, Name and NameCustom. Writes
// go through the in-place key writer (input/launcher_ini.h). Launcher main
// thread only.
#ifndef PSX_INPUT_SNES_GAMEPAD_TOKENS_H
#define PSX_INPUT_SNES_GAMEPAD_TOKENS_H

#include <cstddef>
#include <string>

inline constexpr int SNES_GAMEPAD_TOKENS = 12;
inline constexpr size_t SNES_GAMEPAD_TOKEN_MAX = 47;

struct SnesGamepadTokens {
    std::string token[SNES_GAMEPAD_TOKENS];
};

extern const char *const kSnesGamepadDefaultControls[SNES_GAMEPAD_TOKENS];

// The player's (1 or 2, else 1) tokens from the file, the defaults where it
// has none.
SnesGamepadTokens snes_gamepad_read_config_order(const char *config_path, int player);
// The tokens joined, at most 767 characters.
std::string snes_gamepad_join(const SnesGamepadTokens &tokens);
void snes_gamepad_write_config_order(const char *config_path, int player, const SnesGamepadTokens &tokens);
// A token split from a Controls value: at most 12, trimmed, cut.
SnesGamepadTokens snes_gamepad_parse(const std::string &value);
// The token a pad input writes: buttons 0..14, the left trigger (axis 4)
// "L2" and the right (axis 5) "R2" pushed positive; kind 0 an empty token.
// False for anything else.
bool snes_gamepad_token_for(int kind, int number, int direction, std::string &token);
// The token's label, cut to cap.
void snes_gamepad_label(const std::string &token, char *out, size_t cap);
// One key of "Controller.<guid>" (section and key in any case), trimmed;
// true when it is not empty.
bool snes_profile_get(const char *config_path, const char *guid, const char *key, std::string &value);

#endif
