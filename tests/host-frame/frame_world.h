// The host frame's test world: SDL with its offscreen video driver (one
// window, the program's game window) and real virtual gamepads, the GPU on
// the software backend, the serial port with a pad in port 1, the host
// frame's tick and modal pause, and the pad's tick and keyboard, through
// their seams. The neighbours that do not exist yet (host keymap,
// on-screen messages, volume, savestates, rewind, the OpenGL renderer's
// scanlines) are test doubles (frame_recorders.cpp); a few real calls are
// recorded on their way (the CD reinsert, freeze detection's pause, SDL's
// rumble).
#pragma once

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cdrom/cdrom.h"
#include "devices/sio.h"
#include "gpu/gpu.h"
#include "gpu/gpu_render.h"
#include "host/host_frame.h"
#include "host/host_frame_neighbours.h"
#include "host/host_frame_seams.h"
#include "host/present_seams.h"
#include "host/startup_globals.h"
#include "input/host_pad.h"
#include "tests/sio/sio_world.h"
#include "tests/support/virtual_pad.h"

namespace frame_test {

// SDL's gamepad numbering.
enum { SOUTH, EAST, WEST, NORTH, BACK, GUIDE, START, LSTICK, RSTICK, LSHOULDER, RSHOULDER, DUP, DDOWN, DLEFT, DRIGHT };

// ---- the doubles' records (frame_recorders.cpp) -------------------------------------------

struct Osd {
    std::string text;
    int ms;
    bool operator==(const Osd &o) const { return text == o.text && ms == o.ms; }
};
struct MenuState {
    int open, slot;
    uint64_t at_ms;  // the test's tick when it was published
    bool operator==(const MenuState &o) const { return open == o.open && slot == o.slot; }
};
struct Rumble {
    uint16_t low, high;
    uint32_t ms;
    bool operator==(const Rumble &o) const { return low == o.low && high == o.high && ms == o.ms; }
};
struct Nav {
    int left, right, confirm, cancel;
};

struct Records {
    // The host keymap: the key code each action answers to (0: none).
    uint32_t keymap[9] = {};
    std::vector<Osd> osd;
    std::vector<int> volume;
    std::vector<MenuState> menu;
    std::vector<int> saves, loads;
    bool slot_filled[12] = {};
    int save_answer = 1, load_answer = 1;
    int rewind_open = 0;
    int rewind_toggles = 0;
    std::vector<Nav> nav;
    std::vector<int> freeze_paused;
    int reinserts = 0;
    std::vector<std::pair<int, float>> scanlines;
    std::vector<Rumble> rumbles;
    // The frame's steps in their order: "pace" for every wait in the frame
    // pacer; the tests add their own.
    std::vector<std::string> steps;
};
Records &records();

// The default keymap of the tests.
constexpr uint32_t kKeyFullscreen = SDLK_F11, kKeyVolumeUp = SDLK_PAGEUP, kKeyVolumeDown = SDLK_PAGEDOWN,
                   kKeyDisplayPerf = SDLK_F3, kKeyRewind = SDLK_F5, kKeyMenu = SDLK_F1, kKeyScanlines = SDLK_C,
                   kKeyTurboToggle = SDLK_F6;

// ---- the clock and the modal pause ----------------------------------------------------------

inline uint64_t g_now_ms = 10000;
inline bool g_keys[SDL_SCANCODE_COUNT];
// Called after every modal pause (the tick has moved 8 ms on) with the
// number of the pass that paused, from 0.
inline std::function<void(int pass)> g_between_passes;
inline int g_passes = 0;
// A modal loop still open after this many passes is a fault of the test
// or the code: it is failed and closed with Escape.
constexpr int kPassLimit = 2000;

void push_key(uint32_t key, bool down = true, uint16_t mod = 0, bool repeat = false);

// The working folder of a death test's child, which writes its reports
// there: made by the test, and found again by the child that a threadsafe
// death test starts anew (through the environment).
class DeathDir {
public:
    explicit DeathDir(const char *stem);
    ~DeathDir();
    // In the child: the folder becomes the working folder.
    void enter() const;
    std::string read(const std::string &name) const;
    const std::string &path() const { return path_; }

private:
    std::string path_;
    bool owner_ = false;
};

// ---- the world ------------------------------------------------------------------------------

class FrameWorld : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The player's source a gamepad and the first pad opened for it.
    void use_gamepad();
    // One host frame.
    HostFrameOutcome frame() { return sdl_vblank_present_body(); }
    // The pad's motors, as a game sets them: the rumble map (small motor
    // from the first parameter, large from the second), then a read.
    void set_motors(uint8_t small, uint8_t large);

    VirtualPad *pad_ = nullptr;
};

}  // namespace frame_test
