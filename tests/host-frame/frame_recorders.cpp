// The host frame world's doubles and recorders (frame_world.h), linked in
// with --wrap: the doubles stand for modules that do not exist yet, the
// recorders pass on to the real call.
#include "tests/host-frame/frame_world.h"

#include <SDL3/SDL.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/freeze_heartbeat.h"
#include "host/present.h"
#include "host/present_cadence.h"
#include "host/savestate_menu.h"
#include "input/input_ini.h"
#include "input/pad_sample.h"
#include "tests/support/scratch_dir.h"

namespace frame_test {

// Built on the first call, so the wrapped functions can record even while SdlEnvironment sets up,
// before a test has run. FrameWorld::SetUp assigns a fresh value to the same object, so references
// to it stay valid.
Records &records() {
    static Records r;
    return r;
}

// The key goes through SDL's real event queue, so the host sees it only when it next reads events.
// A failed push marks the test as failed but returns only from this function; the test itself goes
// on.
void push_key(uint32_t key, bool down, uint16_t mod, bool repeat) {
    SDL_Event event = {};
    event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    event.key.key = key;
    event.key.scancode = SDL_GetScancodeFromKey(key, nullptr);
    event.key.mod = mod;
    event.key.down = down;
    event.key.repeat = repeat;
    event.key.windowID = sdl_window ? SDL_GetWindowID(sdl_window) : 0;
    ASSERT_TRUE(SDL_PushEvent(&event)) << SDL_GetError();
}

constexpr const char *kDeathDirVariable = "PSX_HOST_FRAME_DEATH_DIR";

// The first DeathDir makes the folder and names it in the environment; one made while the variable
// is set, as in a child process that inherits it, takes the same path without owning it. Parent
// and child so share one folder, and only its maker removes it.
DeathDir::DeathDir(const char *stem) {
    if (const char *given = std::getenv(kDeathDirVariable)) {
        path_ = given;
        return;
    }
    // mkdtemp writes the final name over the six X's in place, hence the mutable string.
    std::string tmpl = std::string("/tmp/") + stem + "_XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) {
        ADD_FAILURE() << "no scratch folder";
        return;
    }
    path_ = tmpl;
    owner_ = true;
    setenv(kDeathDirVariable, path_.c_str(), 1);
}

DeathDir::~DeathDir() {
    if (!owner_) return;
    unsetenv(kDeathDirVariable);
    // The error_code overload does not throw for a failed removal, which a destructor must not let
    // out.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void DeathDir::enter() const {
    // _Exit skips destructors and exit handlers; status 99 tells a folder that could not be
    // entered from the exit under test.
    if (path_.empty() || chdir(path_.c_str()) != 0) std::_Exit(99);
}

// A file that is not there reads as an empty string.
std::string DeathDir::read(const std::string &name) const {
    std::ifstream in(path_ + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

uint64_t test_ticks() { return g_now_ms; }
const bool *test_keys() { return g_keys; }

// No real time passes: a wait moves the fake clock on by its length and then lets the test act
// between two passes of a modal loop. Passes count from 0, so the hook sees 0 on the first wait.
void test_delay(uint32_t ms) {
    g_now_ms += ms;
    const int pass = g_passes++;
    // From this pass on the hook is no longer called. Each further wait queues Escape and marks
    // the rewind closed, so that a loop waiting for either ends as a failed test and does not
    // hang.
    if (pass >= kPassLimit) {
        ADD_FAILURE() << "a modal loop is still open after " << pass << " passes";
        push_key(SDLK_ESCAPE);
        records().rewind_open = 0;
        return;
    }
    if (g_between_passes) g_between_passes(pass);
}

// SDL, its offscreen window and its gamepads once per test program.
class SdlEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // SDL reads these hints as its subsystems start, so they come before SDL_Init.
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) << SDL_GetError();
        sdl_window = SDL_CreateWindow("host frame", 640, 480, 0);
        ASSERT_NE(sdl_window, nullptr) << SDL_GetError();
        // The built-in controller map and key bindings, from a program
        // folder with no binding files.
        load_input_config(program_.file("runner").c_str());
        // The present path made and the display's rate probed once, so
        // that their one-time lines and costs come before the tests.
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        ensure_sw_sdl_present();
        refresh_host_display_cadence(1, 1);
        ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
    }
    void TearDown() override {
        // Destroying the renderer frees its textures too, so the texture pointer is only cleared.
        // The renderer goes before the window it draws to.
        if (sdl_renderer) SDL_DestroyRenderer(sdl_renderer);
        sdl_texture = nullptr;
        sdl_renderer = nullptr;
        SDL_DestroyWindow(sdl_window);
        sdl_window = nullptr;
        SDL_Quit();
    }

private:
    ScratchDir program_{"host_frame_program"};
};
::testing::Environment *const g_sdl = ::testing::AddGlobalTestEnvironment(new SdlEnvironment);

}  // namespace

void FrameWorld::SetUp() {
    records() = Records{};
    Records &r = records();
    // __wrap_host_keymap_match_event looks keys up in this table; an action whose entry is 0
    // matches no key.
    r.keymap[HOST_ACTION_FULLSCREEN] = kKeyFullscreen;
    r.keymap[HOST_ACTION_VOLUME_UP] = kKeyVolumeUp;
    r.keymap[HOST_ACTION_VOLUME_DOWN] = kKeyVolumeDown;
    r.keymap[HOST_ACTION_DISPLAY_PERF] = kKeyDisplayPerf;
    r.keymap[HOST_ACTION_REWIND] = kKeyRewind;
    r.keymap[HOST_ACTION_SAVE_STATE_MENU] = kKeyMenu;
    r.keymap[HOST_ACTION_SCANLINES] = kKeyScanlines;
    r.keymap[HOST_ACTION_TURBO_TOGGLE] = kKeyTurboToggle;
    // The menu's slot lives on from test to test: back to slot 0.
    savestate_menu_move(0);
    // The move by 0 above makes the menu report its slot through the recorded
    // __wrap_psx_savestate_menu_set_state. If that slot is 5, this moves by -5 to 0. The clear
    // then drops both reports, so a test sees only its own.
    savestate_menu_move(-r.menu.back().slot);
    r.menu.clear();

    // Every test starts at the same fake time, so times kept in the menu records can be compared
    // with fixed numbers: after one wait of 16 ms the clock is at 10016.
    g_now_ms = 10000;
    g_passes = 0;
    g_between_passes = nullptr;
    for (bool &k : g_keys) k = false;
    g_host_frame_seams = {test_ticks, test_delay};
    host_pad_set_ticks(test_ticks);
    host_pad_set_keyboard_state(test_keys);
    present_seams_reset();

    gr_set_backend(0);
    gpu_set_power_on_video_mode(0);
    gpu_init();
    sio_init();
    sio_set_pad_connected(0, 1);
    sio_set_pad_analog(0, 0, 128, 128, 128, 128);
    sio_set_pad_config_capable(0, 1);
    cdrom_init(nullptr);

    g_headless = 0;
    g_guest_frame_period_ms = g_frame_period_ms = 0;  // unpaced unless a test paces
    g_low_latency_input = 0;
    g_video_scanlines = 0;
    g_video_scanline_strength = 0.5f;
    g_ws_engaged = false;
    g_players = PlayerInput{};
    g_savestate_input_guard_min_until = g_savestate_input_guard_max_until = 0;
    host_frame_reset_session();
    // A fullscreen change may finish later, so the sync waits for it; the pump then collects the
    // events it caused and the flush drops them, along with leftovers of the test before.
    SDL_SetWindowFullscreen(sdl_window, false);
    SDL_SyncWindow(sdl_window);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
}

void FrameWorld::TearDown() {
    // The player's gamepad is open on the virtual pad, so it is closed before the pad is deleted.
    if (g_players.gamepad) close_player(g_players);
    g_players = PlayerInput{};
    delete pad_;
    pad_ = nullptr;
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    // With this empty delay in place of test_delay, a wait during the reset would neither move the
    // clock nor call the test's hook.
    g_host_frame_seams = {test_ticks, [](uint32_t) {}};
    host_frame_seams_reset();
    host_pad_set_ticks(nullptr);
    host_pad_set_keyboard_state(nullptr);
    g_between_passes = nullptr;
}

// Call it at most once a test: pad_ holds a single pad, which TearDown deletes. The source is set
// first because the refresh goes by it when it opens the gamepad.
void FrameWorld::use_gamepad() {
    pad_ = new VirtualPad("host frame pad", 0x4101);
    g_players.source = PLAYER_INPUT_GAMEPAD;
    refresh_player_devices();
    ASSERT_NE(g_players.gamepad, nullptr) << SDL_GetError();
}

// Drives the motors as a game does, over the pad's serial protocol. The mapping (0x4D) counts only
// in configuration mode, and the last exchange is an ordinary poll that carries the two strengths:
// set_motors(1, 200) ends with 01 42 00 01 C8.
void FrameWorld::set_motors(uint8_t small, uint8_t large) {
    using sio_test::exchange_bytes;
    exchange_bytes({0x01, 0x43, 0x00, 0x01, 0x00});                          // configuration mode
    exchange_bytes({0x01, 0x4D, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF});  // small, large
    exchange_bytes({0x01, 0x43, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});  // leave it
    exchange_bytes({0x01, 0x42, 0x00, small, large});
}

}  // namespace frame_test

using namespace frame_test;

// ---- doubles of modules that do not exist yet ----------------------------------------------

extern "C" {

// Matches on the key code alone; the modifiers and the last argument are ignored. The range check
// keeps an unknown action from reading outside the table.
int __wrap_host_keymap_match_event(int action, uint32_t key, int, uint32_t) {
    return action >= 0 && action < 9 && records().keymap[action] != 0 && records().keymap[action] == key;
}

// A null text is kept as an empty one, since a std::string cannot be built from null.
void __wrap_host_osd_push(const char *text, int ms) { records().osd.push_back({text ? text : "", ms}); }

int __wrap_host_volume_adjust(int delta) {
    records().volume.push_back(delta);
    return 100;
}

// The test picks the answer beforehand through save_answer, as load_answer does for loads; nothing
// is written.
int __wrap_savestate_request_save(int slot) {
    records().saves.push_back(slot);
    return records().save_answer;
}
int __wrap_savestate_request_load(int slot) {
    records().loads.push_back(slot);
    return records().load_answer;
}
int __wrap_savestate_slot_exists(int slot) { return slot >= 0 && slot < 12 && records().slot_filled[slot]; }
int __wrap_psx_savestate_menu_set_state(int open, int slot) {
    records().menu.push_back({open, slot, g_now_ms});
    return open ? 1 : 0;
}

int __wrap_psx_rewind_is_open(void) { return records().rewind_open; }
// rewind_open is the whole state of this double. The navigation below is only recorded, so a
// confirm or cancel does not close the rewind by itself.
int __wrap_psx_rewind_toggle(void) {
    records().rewind_toggles++;
    records().rewind_open = !records().rewind_open;
    return 1;
}
void __wrap_psx_rewind_nav_held(int left, int right, int confirm, int cancel, uint64_t) {
    records().nav.push_back({left, right, confirm, cancel});
}

void __wrap_gl_renderer_set_scanlines(int on, float strength) { records().scanlines.emplace_back(on, strength); }

// ---- real calls, recorded on their way -------------------------------------------------------

int __real_freeze_heartbeat_set_paused(int paused);
// The linker's --wrap sends calls to this name here and keeps the original under __real_. The
// argument is noted first, then the real function runs and its answer is returned.
int __wrap_freeze_heartbeat_set_paused(int paused) {
    records().freeze_paused.push_back(paused);
    return __real_freeze_heartbeat_set_paused(paused);
}

void __real_debug_force_cd_reinsert(void);
void __wrap_debug_force_cd_reinsert(void) {
    records().reinserts++;
    __real_debug_force_cd_reinsert();
}

void __real_frame_pacer_wait(uint64_t *deadline, double period_ms);
// Noted before the wait begins, so "pace" stands in steps where the pacing started.
void __wrap_frame_pacer_wait(uint64_t *deadline, double period_ms) {
    records().steps.push_back("pace");
    __real_frame_pacer_wait(deadline, period_ms);
}

bool __real_SDL_RumbleGamepad(SDL_Gamepad *pad, Uint16 low, Uint16 high, Uint32 ms);
// The request is recorded whether or not the device accepts it; the caller still gets SDL's own
// answer.
bool __wrap_SDL_RumbleGamepad(SDL_Gamepad *pad, Uint16 low, Uint16 high, Uint32 ms) {
    records().rumbles.push_back({low, high, ms});
    return __real_SDL_RumbleGamepad(pad, low, high, ms);
}

}
