// What the host pad tests share: SDL with its dummy video driver and real
// virtual gamepads, a keyboard state array and a millisecond tick of the
// test's own (through the host pad's seams), the binding files read from a
// program folder of the test's own (the built-in maps and keybinds), the
// serial port at power-on, and a poll of the pad through the port's
// registers as the guest makes it.
#pragma once

#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "devices/sio.h"
#include "input/controller_map.h"
#include "input/controller_policy.h"
#include "input/host_pad.h"
#include "input/input_ini.h"
#include "input/pad_sample.h"
#include "input/psx_keybinds.h"
#include "tests/sio/sio_world.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/virtual_pad.h"

namespace pad_test {

// SDL's gamepad numbering.
enum { SOUTH, EAST, WEST, NORTH, BACK, GUIDE, START, LSTICK, RSTICK, LSHOULDER, RSHOULDER, DUP, DDOWN, DLEFT, DRIGHT };
enum { LEFTX, LEFTY, RIGHTX, RIGHTY, LTRIGGER, RTRIGGER };

// The pad word's bits (active low).
enum : uint16_t {
    SELECT_BIT = 0x0001, START_BIT = 0x0008, UP_BIT = 0x0010, RIGHT_BIT = 0x0020, DOWN_BIT = 0x0040,
    LEFT_BIT = 0x0080, L2_BIT = 0x0100, R2_BIT = 0x0200, CROSS_BIT = 0x4000
};

// The default keyboard bindings used here: Up arrow 82 (d-pad and left
// stick up), X 27 (Cross), Return 40 (Start).
enum { KEY_UP = 82, KEY_X = 27, KEY_RETURN = 40, KEY_SPACE = 44, KEY_L = 15, KEY_KP_ENTER = 88, KEY_F1 = 58 };

// The keyboard as the test holds it, and the tick.
inline bool g_keys[SDL_SCANCODE_COUNT];
inline uint64_t g_now_ms = 1000;
inline const bool *test_keys() { return g_keys; }
inline uint64_t test_ticks() { return g_now_ms; }
inline uint32_t no_mouse_buttons() { return 0; }

using ::VirtualPad;

// SDL once per test program: its gamepads and the dummy video driver.
class SdlEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "dummy");
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        ASSERT_TRUE(SDL_Init(SDL_INIT_GAMEPAD | SDL_INIT_VIDEO)) << SDL_GetError();
    }
    void TearDown() override { SDL_Quit(); }
};
inline ::testing::Environment *const g_sdl_environment = ::testing::AddGlobalTestEnvironment(new SdlEnvironment);

// The pad as a poll through the port's registers shows it.
struct Poll {
    uint8_t id;         // 0x41 digital, 0x73 analog
    uint16_t buttons;   // active low
    uint8_t sticks[4];  // left X, left Y, right X, right Y (analog only)
};

inline Poll poll_pad() {
    const std::vector<uint8_t> r =
        sio_test::replies(sio_test::exchange_bytes({0x01, 0x42, 0, 0, 0, 0, 0, 0, 0}));
    Poll p{r[1], uint16_t(r[3] | r[4] << 8), {r[7], r[8], r[5], r[6]}};
    return p;
}

// The word, sticks and mode the port holds for slot 0.
inline uint16_t port_word() { return sio_get_pad_buttons_slot(0); }
inline std::vector<int> port_sticks() {
    uint8_t s[4];
    sio_get_pad_sticks(0, s);
    return {s[0], s[1], s[2], s[3]};
}

// Every test starts with: no pad attached by it, nothing held, the
// built-in maps and keyboard bindings read from its own program folder,
// the host player's record as at start-up (no source, analog, the dead
// zones at their defaults), no guard, no policy, and the port at power-on
// with the pad plugged in as a digital pad.
class PadWorld : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        std::memset(g_keys, 0, sizeof g_keys);
        g_now_ms = 1000;
        host_pad_set_keyboard_state(test_keys);
        host_pad_set_ticks(test_ticks);
        psx_keybinds_set_mouse_buttons(no_mouse_buttons);
        unsetenv("APPIMAGE");
        for (int p = 1; p <= 5; p++) psx_keybinds_reset_player(p);
        quietly([&] { load_input_config(argv0_.c_str()); });
        close_player(g_players);
        g_players = PlayerInput{};
        controller_deadzone = 3277;
        controller_anti_deadzone = 0;
        g_savestate_input_guard_min_until = 0;
        g_savestate_input_guard_max_until = 0;
        g_mod_controller_policy = ModControllerPolicy{nullptr, PAD_MODE_ANALOG, 0};
        sio_set_legacy_cfg(0);
        sio_init();
        sio_set_pad_connected(0, 1);
        sio_set_pad_analog(0, 0, 128, 128, 128, 128);
        sio_set_pad_config_capable(0, 1);
    }
    void TearDown() override {
        close_player(g_players);
        g_players = PlayerInput{};
        g_mod_controller_policy = ModControllerPolicy{nullptr, PAD_MODE_ANALOG, 0};
        host_pad_set_keyboard_state(nullptr);
        host_pad_set_ticks(nullptr);
        psx_keybinds_set_mouse_buttons(nullptr);
    }

    // The player on a gamepad (the first one, or the one remembered).
    void gamepad_player(int mode, const std::string &guid = "") {
        g_players.source = PLAYER_INPUT_GAMEPAD;
        g_players.mode = mode;
        std::snprintf(g_players.guid, sizeof g_players.guid, "%s", guid.c_str());
        quietly(refresh_player_devices);
    }
    void keyboard_player(int mode) {
        g_players.source = PLAYER_INPUT_KEYBOARD;
        g_players.mode = mode;
        quietly(refresh_player_devices);
    }

public:
    // Runs f with standard output and standard error captured.
    template <class F>
    static void captured(F f, std::string *out, std::string *err = nullptr) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        f();
        std::string o = ::testing::internal::GetCapturedStdout();
        std::string e = ::testing::internal::GetCapturedStderr();
        if (out) *out = o;
        if (err) *err = e;
    }
    template <class F>
    static void quietly(F f) {
        captured(f, nullptr, nullptr);
    }

protected:
    ScratchDir dir_{"pad_test"};
    std::string argv0_ = dir_.file("runner");
};

}  // namespace pad_test
