// The bring-up's pure rules: the window size, the dead zones, the player's
// device text, the disc speed and the present-cadence line.
#include <gtest/gtest.h>

#include <SDL3/SDL_rect.h>

#include <string>

#include "host/frontend.h"
#include "host/runtime_bringup.h"
#include "input/host_pad.h"

TEST(BringupTables, WindowSize) {
    struct Case {
        const char *name;
        int configured, num, den;
        bool bounds;
        SDL_Rect usable;
        int w, h;
    };
    // With no configured width, the rows agree with a height of two thirds of the usable height:
    // 1080 gives 720, and 720 * 4 / 3 is 960. 700 gives 466, below the 640x480 floor. Each
    // division drops its fraction and the height is worked out again from the final width, so 1440
    // lines give 960, then width 1706, then height 959.
    const Case cases[] = {
        {"1080 lines at 4:3", 0, 4, 3, true, {0, 0, 1920, 1080}, 960, 720},
        {"700 lines at 4:3", 0, 4, 3, true, {0, 0, 1280, 700}, 640, 480},
        {"wider than the height allows", 2000, 4, 3, true, {0, 0, 1920, 1040}, 1386, 1039},
        {"narrower than the floor", 300, 4, 3, true, {0, 0, 1920, 1080}, 640, 480},
        {"1440 lines at 16:9", 0, 16, 9, true, {0, 0, 2560, 1440}, 1706, 959},
        {"narrow usable area", 0, 4, 3, true, {0, 0, 800, 1080}, 800, 600},
        {"no bounds", 0, 4, 3, false, {}, 640, 480},
        {"no bounds, configured", 3000, 4, 3, false, {}, 3000, 2250},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A null pointer stands for unknown bounds. Then a configured 3000 is kept with nothing to
        // limit it, and 0 gives 640.
        const FrontendWindowSize size = frontend_window_size(c.configured, c.num, c.den, c.bounds ? &c.usable : nullptr);
        EXPECT_EQ(size.width, c.w);
        EXPECT_EQ(size.height, c.h);
    }
}

TEST(BringupTables, DeadZones) {
    struct Case {
        int global, player;
        int want_global, want_player;
    };
    // A global of -1 takes the default 3277, and a player of -1 takes the global result after
    // clamping, so 40000/-1 gives 32767 twice. 0 is a real setting and stays 0.
    const Case cases[] = {
        {-1, -1, 3277, 3277}, {40000, -1, 32767, 32767}, {1000, -1, 1000, 1000},
        {1000, 5000, 1000, 5000}, {-1, 40000, 3277, 32767}, {0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.global) + "/" + std::to_string(c.player));
        const FrontendDeadZones z = frontend_dead_zones(c.global, c.player);
        EXPECT_EQ(z.global, c.want_global);
        EXPECT_EQ(z.player, c.want_player);
    }
}

TEST(BringupTables, PlayerDevice) {
    const std::string long_name(45, 'p');
    struct Case {
        std::string text;
        int source;
        std::string wanted;
    };
    // Keywords match in either case and with spaces around them. Other text is taken as a
    // gamepad's name, trimmed but with its case kept; "auto", "gamepad" and "Controller" ask for a
    // gamepad without naming one. A name of 45 characters is cut to 39.
    const Case cases[] = {
        {"", PLAYER_INPUT_NONE, ""},
        {"none", PLAYER_INPUT_NONE, ""},
        {"  None ", PLAYER_INPUT_NONE, ""},
        {"keyboard", PLAYER_INPUT_KEYBOARD, ""},
        {"KeyBoard", PLAYER_INPUT_KEYBOARD, ""},
        {"auto", PLAYER_INPUT_GAMEPAD, ""},
        {"gamepad", PLAYER_INPUT_GAMEPAD, ""},
        {"Controller", PLAYER_INPUT_GAMEPAD, ""},
        {" My Pad ", PLAYER_INPUT_GAMEPAD, "My Pad"},
        {long_name, PLAYER_INPUT_GAMEPAD, long_name.substr(0, 39)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        const PlayerDeviceChoice d = bringup_player_device(c.text);
        EXPECT_EQ(d.source, c.source);
        EXPECT_EQ(d.wanted, c.wanted);
    }
}

TEST(BringupTables, DiscSpeed) {
    // Unlike the device text, these match exactly: "Instant" and the unlisted "8x" both fall back
    // to 1, as empty text does. 0 is the divisor for "instant", so a caller must not divide by the
    // result unchecked.
    const std::pair<const char *, int> cases[] = {{"instant", 0}, {"4x", 4}, {"2x", 2}, {"1x", 1}, {"", 1},
                                                  {"8x", 1},      {"Instant", 1}};
    for (const auto &[text, divisor] : cases) EXPECT_EQ(bringup_disc_speed_divisor(text), divisor) << text;
}

// The first rule that holds picks the line.
TEST(BringupTables, PresentCadenceLine) {
    struct Case {
        PresentCadenceInputs in;
        const char *line;
    };
    // Several rows satisfy later rules too, which pins the order. The first has a frame period and
    // still reports driver vsync; the second is uncapped because its period is 0.0. The WSL row
    // goes by the last flag, which the 20 ms row also sets without effect, because its fourth flag
    // is true. A refresh of 0.0 reads as unknown, and rates are shortened for display, 59.94 to
    // 59.9.
    const Case cases[] = {
        {{true, 16.6833, 59.94, true, true},
         "tolvane: present cadence: driver vsync (59.9 Hz panel; wall-clock cap 16.6833 ms/frame)\n"},
        {{false, 0.0, 60.0, true, true}, "tolvane: present cadence: uncapped (no pacer, no vsync)\n"},
        {{false, 20.0, 50.0, true, true}, "tolvane: present cadence: wall-clock pacer (20.0000 ms/frame)\n"},
        {{false, 16.6833, 60.0, false, true},
         "tolvane: present cadence: wall-clock pacer (16.6833 ms/frame); driver vsync off under WSL\n"},
        {{false, 16.6833, 144.0, false, false},
         "tolvane: present cadence: wall-clock pacer (16.6833 ms/frame); driver vsync off on 144 Hz panel\n"},
        {{false, 16.6833, 0.0, false, false},
         "tolvane: present cadence: wall-clock pacer (16.6833 ms/frame); driver vsync off (host refresh "
         "unknown)\n"},
    };
    for (const Case &c : cases) EXPECT_EQ(frontend_present_cadence_line(c.in), c.line);
}
