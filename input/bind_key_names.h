// Key names of the launcher's other consoles' stores: SDL's scancode names
// both ways, with the short aliases players type by hand.
#ifndef PSX_INPUT_BIND_KEY_NAMES_H
#define PSX_INPUT_BIND_KEY_NAMES_H

#include <cstdint>
#include <string_view>

// SDL's name (any case), else enter, return, tab, space, lshift, rshift,
// lctrl, rctrl, backslash, escape, esc, backspace (any case); else 0.
int32_t bind_key_from_name(std::string_view text);
// SDL's name of a scancode 1..511, else "None".
const char *bind_key_name(int32_t code);
// s without the spaces, tabs, CRs and LFs around it.
std::string_view bind_key_trim(std::string_view s);
// ASCII lower case of a and b compare equal.
bool bind_key_same(std::string_view a, std::string_view b);

#endif
