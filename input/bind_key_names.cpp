// Key names both ways (see bind_key_names.h).
#include "input/bind_key_names.h"

#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_scancode.h>

#include <string>

namespace {

// Turns key names into SDL scancodes and back, and offers the comparison and trimming that go with
// reading them. A name goes to SDL's lookup first and to the alias table after that, so an alias
// cannot override a name SDL knows. In both directions 0 stands for no key.
struct Alias {
    const char *text;
    int32_t value;
};

constexpr Alias kAliases[] = {
    {"enter", SDL_SCANCODE_RETURN}, {"return", SDL_SCANCODE_RETURN}, {"tab", SDL_SCANCODE_TAB},
    {"space", SDL_SCANCODE_SPACE},  {"lshift", SDL_SCANCODE_LSHIFT}, {"rshift", SDL_SCANCODE_RSHIFT},
    {"lctrl", SDL_SCANCODE_LCTRL},  {"rctrl", SDL_SCANCODE_RCTRL},   {"backslash", SDL_SCANCODE_BACKSLASH},
    {"escape", SDL_SCANCODE_ESCAPE}, {"esc", SDL_SCANCODE_ESCAPE},    {"backspace", SDL_SCANCODE_BACKSPACE},
};

}  // namespace

bool bind_key_same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

std::string_view bind_key_trim(std::string_view s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    // With a non-blank character at b, the second search must find one too: "  ab " has b 2 and
    // last 3, length 2.
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

int32_t bind_key_from_name(std::string_view text) {
    if (text.empty()) return 0;
    // SDL wants a terminated string, which a view does not promise, hence the copy.
    const std::string name(text.substr(0, 63));
    const SDL_Scancode sc = SDL_GetScancodeFromName(name.c_str());
    if (sc != SDL_SCANCODE_UNKNOWN) return int32_t(sc);
    for (const Alias &a : kAliases)
        if (bind_key_same(name, a.text)) return a.value;
    return 0;
}

const char *bind_key_name(int32_t code) {
    const char *name = code > 0 && code < SDL_SCANCODE_COUNT ? SDL_GetScancodeName(SDL_Scancode(code)) : nullptr;
    // SDL answers an empty text for a scancode without a name.
    return name && *name ? name : "None";
}
