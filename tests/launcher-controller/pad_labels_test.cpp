// The text of the launcher's gamepad binding codes against SDL's own
// button and axis names.
#include <SDL3/SDL_gamepad.h>
#include <gtest/gtest.h>

#include <string>

#include "launcher/launcher_controller_pages.h"
#include "launcher/launcher_shell_pages.h"

namespace {

// Formats a binding code through settings_pad_label and compares the text with names fetched from
// SDL at run time, so the expectations hold no copied button or axis names.
std::string label(int code) {
    char out[128];
    settings_pad_label(code, out, sizeof out);
    return out;
}

std::string button(int b) { return SDL_GetGamepadStringForButton(SDL_GamepadButton(b)); }
std::string axis(int a) { return SDL_GetGamepadStringForAxis(SDL_GamepadAxis(a)); }

TEST(PadLabel, CodesReadAsButtonsAxesAndChords) {
    struct Case {
        int code;
        std::string want;
    };
    // Codes from 1 are button + 1, codes from 100 are 100 + axis * 2 with 1 added for the positive
    // direction, and above 1000 the rest is a bit mask of buttons. So 1005 is mask 5, bits 0 and
    // 2, while 1000 has an empty mask and reads as unbound.
    const Case cases[] = {
        {0, "(unbound)"},
        {-5, "(unbound)"},
        {1000, "(unbound)"},
        {1, button(0)},
        {101, axis(0) + "+"},
        {100, axis(0) + "-"},
        {1005, button(0) + " + " + button(2)},
    };
    for (const Case &c : cases) EXPECT_EQ(label(c.code), c.want) << c.code;
}

TEST(PadLabel, AFullChordStopsAtNinetyFiveCharacters) {
    // Every bit a code can hold above the chord base.
    const std::string text = label(1000 + int(0x3FFFFFFF));
    // The limit of 95 is not label's own, whose buffer has room for 127 characters. The rfind at
    // position 0 checks that the cut text still starts with the lowest button.
    EXPECT_EQ(text.size(), 95u);
    EXPECT_EQ(text.rfind(button(0), 0), 0u);
    char small[8];
    settings_pad_label(1, small, sizeof small);
    EXPECT_EQ(std::string(small), button(0).substr(0, 7));
}

TEST(PadLabel, ButtonNamesTakeTheShortForms) {
    struct Case {
        int button;
        const char *want;
    };
    const Case cases[] = {
        {SDL_GAMEPAD_BUTTON_BACK, "select"},          {SDL_GAMEPAD_BUTTON_LEFT_STICK, "l3"},
        {SDL_GAMEPAD_BUTTON_RIGHT_STICK, "r3"},       {SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, "l1"},
        {SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, "r1"},    {SDL_GAMEPAD_BUTTON_COUNT + 3, "button"},
    };
    for (const Case &c : cases) EXPECT_STREQ(settings_pad_button_label(c.button), c.want) << c.button;
    EXPECT_EQ(std::string(settings_pad_button_label(SDL_GAMEPAD_BUTTON_SOUTH)), button(SDL_GAMEPAD_BUTTON_SOUTH));
}

}  // namespace
