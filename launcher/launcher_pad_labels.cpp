// The text of the launcher's gamepad binding codes: a button, an axis
// direction or a chord of buttons, with SDL's short names.
#include <SDL3/SDL_gamepad.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_controller_pages.h"
#include "launcher/launcher_shell_pages.h"

namespace {

// Turns an integer binding code into text. The code's range selects the form: 1 to 99 is a button,
// 100 to 999 an axis direction, and from 1000 up a chord mask. Single buttons and chord members
// share the same button names, and the text is built in a local buffer before it is cut to the
// caller's capacity.
constexpr size_t kWorkBytes = 96;
constexpr size_t kChordStop = 95;  // a chord's text stops growing here

struct Renaming {
    const char *sdl, *shown;
};
constexpr Renaming kRenamings[] = {
    {"back", "select"}, {"leftstick", "l3"}, {"rightstick", "r3"}, {"leftshoulder", "l1"}, {"rightshoulder", "r1"}};

// Needs work to be terminated already; stopping at 95 leaves the last of the 96 bytes for the
// zero.
void append(char *work, const char *text) {
    size_t n = std::strlen(work);
    for (; *text && n < kChordStop; ++text) work[n++] = *text;
    work[n] = 0;
}

}  // namespace

const char *settings_pad_button_label(int button) {
    const char *name = SDL_GetGamepadStringForButton(SDL_GamepadButton(button));
    if (!name || !*name) return "button";
    for (const Renaming &r : kRenamings)
        if (std::strcmp(name, r.sdl) == 0) return r.shown;
    return name;
}

void settings_pad_label(int code, char *out, size_t capacity) {
    if (!out || !capacity) return;
    // Stays as the answer for zero, negative codes and 1000, whose mask is empty.
    char work[kWorkBytes] = "(unbound)";
    if (code >= 1 && code <= 99) {
        std::snprintf(work, sizeof work, "%s", settings_pad_button_label(code - 1));
    } else if (code >= 100 && code <= 999) {
        // Two codes per axis: 102 is axis 1 with '-', 103 is axis 1 with '+'.
        const char *axis = SDL_GetGamepadStringForAxis(SDL_GamepadAxis((code - 100) / 2));
        std::snprintf(work, sizeof work, "%s%c", axis && *axis ? axis : "axis", (code & 1) ? '+' : '-');
    } else if (code >= 1000) {
        // 1005 gives mask 5, bits 0 and 2, so buttons 0 and 2 are joined by " + ".
        const unsigned mask = unsigned(code - 1000);
        if (mask) {
            work[0] = 0;
            bool first = true;
            for (int bit = 0; bit < 32; ++bit) {
                if (!(mask & (1u << bit))) continue;
                if (!first) append(work, " + ");
                append(work, settings_pad_button_label(bit));
                first = false;
            }
        }
    }
    std::snprintf(out, capacity, "%s", work);
}
