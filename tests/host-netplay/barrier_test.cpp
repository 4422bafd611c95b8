// The netplay frame barrier against a session double: what it touches
// without a session, its time-outs and errors with their lines and exit
// reasons, the input desync, the local pad it stages, the window's events
// while it waits, and the session's exit to the lobby or out of the
// process.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstring>
#include <string>

#include "core/traps.h"
#include "host/crash_report.h"
#include "host/netplay_frame.h"
#include "host/netplay_frame_seams.h"
#include "host/startup_globals.h"
#include "input/controller_policy.h"
#include "input/host_pad.h"
#include "tests/host-netplay/session_double.h"

namespace {

const std::string kDash = "\xE2\x80\x94";

class NetplayBarrier : public ::testing::Test {
protected:
    void SetUp() override {
        session::reset();
        g_headless = 1;
        g_netplay_from_lobby = 1;
        g_netplay_vsync_forced_off = 0;
        g_netplay_exit_reason_text = nullptr;
        g_players = PlayerInput{};
        psx_clear_return_to_lobby();
    }
    void TearDown() override {
        psx_clear_return_to_lobby();
        netplay_frame_seams_reset();
        host_pad_set_keyboard_state(nullptr);
        g_netplay_from_lobby = 0;
        g_headless = 0;
    }
    // One barrier, its answer and what it printed.
    int admit(std::string *out) {
        testing::internal::CaptureStdout();
        const int admitted = netplay_barrier_admit(-1);
        *out = testing::internal::GetCapturedStdout();
        return admitted;
    }
    static size_t lines_with(const std::string &text, const std::string &part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
};

}  // namespace

TEST_F(NetplayBarrier, WithoutASessionNothingIsCalled) {
    session::g_script.active = 0;
    std::string out;
    EXPECT_EQ(admit(&out), 0);
    EXPECT_EQ(session::g_calls, std::vector<std::string>{"psx_netplay_active"});
    EXPECT_EQ(out, "");
}

TEST_F(NetplayBarrier, AnAdmittedTickEndsTheBarrier) {
    session::g_script.running = 1;
    session::g_script.admit_at_pass = 2;
    std::string out;
    EXPECT_EQ(admit(&out), 1);
    EXPECT_EQ(session::g_passes, 2);
    EXPECT_EQ(session::count("psx_netplay_touch_peer_liveness"), 1) << "in the first pass only";
    EXPECT_EQ(session::count("psx_netplay_pump"), 3);
    EXPECT_EQ(session::count("psx_lobby_pump"), 3);
    EXPECT_EQ(session::count("psx_netplay_running_liveness_timeout_ms"), 3);
    EXPECT_EQ(session::count("psx_netplay_rb_flush_resume"), 2) << "after each pass not admitted";
    EXPECT_FALSE(psx_return_to_lobby_requested());
    EXPECT_EQ(out, "");

    // Freeze detection is paused while the barrier waits, but for the
    // rollback's flush after each pass not admitted.
    std::vector<std::string> freeze;
    for (const std::string &call : session::g_calls)
        if (call.rfind("freeze ", 0) == 0 || call == "psx_netplay_rb_flush_resume") freeze.push_back(call);
    EXPECT_EQ(freeze, (std::vector<std::string>{"freeze paused", "freeze resumed", "psx_netplay_rb_flush_resume",
                                                "freeze paused", "freeze resumed", "psx_netplay_rb_flush_resume",
                                                "freeze paused", "freeze resumed"}));
}

// Each time-out after its span, with its line, progress at most every 2 s
// before it, and the session left for its reason.
TEST_F(NetplayBarrier, TimeOuts) {
    const struct {
        const char *name;
        int running, in_load;
        const char *stall;
        std::string line, progress, reason;
        uint64_t after_ms;
        size_t progress_lines;
    } cases[] = {
        {"a link that never runs", 0, 0, "",
         "tolvane: netplay link stall timeout sim=7 stall=? lead=-2 " + kDash + " returning to lobby\n",
         "tolvane: netplay admit waiting sim=7 stall=? lead=-2 (2000ms, linking)\n", "netplay_link_stall", 90000, 44},
        {"a running link that admits nothing", 1, 0, "peer",
         "tolvane: netplay admit stall timeout sim=7 stall=peer lead=-2 " + kDash + " returning to lobby\n",
         "tolvane: netplay admit waiting sim=7 stall=peer lead=-2 (2000ms)\n", "netplay_admit_stall", 20000, 9},
        {"a state load that never ends", 0, 1, "load",
         "tolvane: netplay state barrier timeout sim=7 stall=load lead=-2 " + kDash + " returning to lobby\n",
         "tolvane: netplay admit waiting sim=7 stall=load lead=-2 (88000ms, linking)\n", "netplay_load_stall", 90000,
         44},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        session::reset();
        psx_clear_return_to_lobby();
        session::g_script.running = c.running;
        session::g_script.in_load_barrier = c.in_load;
        session::g_script.stall = c.stall;
        session::g_script.sim = 7;
        session::g_script.lead = -2;
        std::string out;
        EXPECT_EQ(admit(&out), 0);
        EXPECT_EQ(session::g_now_ms - 1000, c.after_ms) << "the time-out's span on the barrier's clock";
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        EXPECT_NE(out.find("tolvane: netplay ended (" + c.reason + ") " + kDash + " returning to lobby\n"),
                  std::string::npos)
            << out;
        if (!c.progress.empty()) {
            EXPECT_NE(out.find(c.progress), std::string::npos) << out;
        }
        EXPECT_TRUE(psx_return_to_lobby_requested());
        EXPECT_STREQ(psx_crash_trace_exit_origin(), c.reason.c_str());
        EXPECT_EQ(session::count("psx_netplay_shutdown"), 1);
        EXPECT_EQ(session::count("netplay_exit_reason_text " + c.reason), 1);
        EXPECT_EQ(lines_with(out, "tolvane: netplay admit waiting"), c.progress_lines) << out;
    }
}

// The session's errors, each leaving it for its reason; a peer that leaves
// while a boot-digest mismatch is being timed counts as the mismatch.
TEST_F(NetplayBarrier, SessionErrors) {
    const struct {
        const char *name;
        int peer_gone;
        uint32_t mismatch_since;  // 0 none
        int load_failed;
        std::string reason;
        int passes;        // passes before the barrier left
        std::string line;  // printed before leaving, or empty
    } cases[] = {
        {"the peer left", 1, 0, 0, "netplay_peer_disconnect", 0, ""},
        {"the peer left during a boot mismatch", 1, 900, 0, "netplay_boot_mismatch", 0, ""},
        {"a boot mismatch held for 3 s", 0, 500, 0, "netplay_boot_mismatch", 10,
         "tolvane: netplay boot digest mismatch held 3000 ms " + kDash + " returning to lobby\n"},
        {"a shared state load failed", 0, 0, 1, "netplay_load_failed", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        session::reset();
        psx_clear_return_to_lobby();
        session::g_script.running = 1;
        session::g_script.peer_disconnected = c.peer_gone;
        session::g_script.mismatch_since = c.mismatch_since;
        session::g_script.load_apply_failed = c.load_failed;
        std::string out;
        EXPECT_EQ(admit(&out), 0);
        EXPECT_EQ(session::g_passes, c.passes);
        if (!c.line.empty()) {
            EXPECT_NE(out.find(c.line), std::string::npos) << out;
        }
        EXPECT_NE(out.find("tolvane: netplay ended (" + c.reason + ")"), std::string::npos) << out;
        EXPECT_STREQ(psx_crash_trace_exit_origin(), c.reason.c_str());
        EXPECT_TRUE(psx_return_to_lobby_requested());
    }
}

// The desync line once per stall, a 16 ms pause for every pass of it, and
// nothing staged or admitted while it lasts.
TEST_F(NetplayBarrier, AnInputDesyncIsReportedOncePerStall) {
    session::g_script.running = 1;
    session::g_script.admit_at_pass = 0;
    session::g_script.needs_sample = 1;
    session::g_script.desync_tick = 120;
    session::g_script.desync_local = 0xFFFFBFFF;
    session::g_script.desync_remote = 0xFFFFFFFF;
    const std::string line =
        "tolvane: netplay INPUT desync tick=120 local=ffffbfff remote=ffffffff " + kDash + " stalled\n";
    std::string out;
    session::g_script.desync_passes = 3;
    EXPECT_EQ(admit(&out), 1);
    EXPECT_EQ(out, line);
    EXPECT_EQ(session::g_delays, (std::vector<uint32_t>{16, 16, 16}));
    EXPECT_EQ(session::count("psx_netplay_poll_admit"), 1) << "only once the desync is over";
    EXPECT_EQ(session::g_staged.size(), 1u);

    // The next stall prints again.
    session::g_script.desync_passes = 2;
    EXPECT_EQ(admit(&out), 1);
    EXPECT_EQ(out, line);
    EXPECT_EQ(session::g_delays.size(), 5u);
}

namespace {

const bool *keys_holding_x() {
    static bool keys[SDL_SCANCODE_COUNT] = {};
    keys[SDL_SCANCODE_X] = true;
    return keys;
}

const bool *keys_holding_left() {
    static bool keys[SDL_SCANCODE_COUNT] = {};
    keys[SDL_SCANCODE_LEFT] = true;
    return keys;
}

int analog_policy(const ControllerPolicyContext *) { return 1; }

}  // namespace

// The local pad staged when the core asks for a sample: released and
// centred headless or without a host player; the keyboard player digital,
// or analog with its stick keys when a controller policy says so.
TEST_F(NetplayBarrier, TheLocalPadIsStaged) {
    const struct {
        const char *name;
        int headless;
        int source;
        HostPadKeyboardState keys;
        ControllerPolicyCallback policy;
        NetplayPadRecord expected;
        bool normalised;
    } cases[] = {
        {"headless", 1, PLAYER_INPUT_KEYBOARD, keys_holding_x, nullptr, {0xFFFF, {0x80, 0x80, 0x80, 0x80}, 1, 1},
         false},
        {"no host player", 0, PLAYER_INPUT_NONE, keys_holding_x, nullptr, {0xFFFF, {0x80, 0x80, 0x80, 0x80}, 1, 1},
         true},
        {"the keyboard, digital", 0, PLAYER_INPUT_KEYBOARD, keys_holding_x, nullptr,
         {0xBFFF, {0x80, 0x80, 0x80, 0x80}, 0, 1}, true},
        {"the keyboard under an analog policy", 0, PLAYER_INPUT_KEYBOARD, keys_holding_left, analog_policy,
         {0xFF7F, {0x00, 0x80, 0x80, 0x80}, 1, 1}, true},
    };
    const ModControllerPolicy before = g_mod_controller_policy;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        session::reset();
        session::g_script.needs_sample = 1;
        session::g_script.admit_at_pass = 0;
        session::g_script.local_slot = 1;
        g_headless = c.headless;
        g_players = PlayerInput{};
        g_players.source = c.source;
        g_mod_controller_policy = {c.policy, 1, 0};
        host_pad_set_keyboard_state(c.keys);
        std::string out;
        EXPECT_EQ(admit(&out), 1);
        ASSERT_EQ(session::g_staged.size(), 1u);
        const NetplayPadRecord &r = session::g_staged[0];
        EXPECT_EQ(r.buttons, c.expected.buttons);
        EXPECT_EQ(std::memcmp(r.sticks, c.expected.sticks, 4), 0)
            << int(r.sticks[0]) << " " << int(r.sticks[1]) << " " << int(r.sticks[2]) << " " << int(r.sticks[3]);
        EXPECT_EQ(r.analog, c.expected.analog);
        EXPECT_EQ(r.valid, c.expected.valid);
        EXPECT_EQ(session::count("psx_netplay_normalize_pad"), c.normalised ? 1 : 0);
    }
    g_mod_controller_policy = before;
}

// Closing the window or pressing Escape while the tick is not admitted
// leaves the session; a quit already pending when the barrier begins is
// dropped.
TEST_F(NetplayBarrier, WindowEventsWhileWaiting) {
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    const struct {
        const char *name;
        SDL_EventType type;
        SDL_Keycode key;
        const char *reason;
    } cases[] = {
        {"window closed", SDL_EVENT_QUIT, 0, "sdl_window_close"},
        {"escape", SDL_EVENT_KEY_DOWN, SDLK_ESCAPE, "netplay_barrier_escape"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        session::reset();
        psx_clear_return_to_lobby();
        g_headless = 0;
        session::g_script.running = 1;
        SDL_Event stale{};
        stale.type = SDL_EVENT_QUIT;
        SDL_PushEvent(&stale);
        session::g_script.on_wait = [&c](int pass) {
            if (pass != 2) return;
            SDL_Event e{};
            e.type = c.type;
            e.key.key = c.key;
            SDL_PushEvent(&e);
        };
        std::string out;
        EXPECT_EQ(admit(&out), 0);
        EXPECT_EQ(session::g_passes, 3) << "left in the pass after the event";
        EXPECT_STREQ(psx_crash_trace_exit_origin(), c.reason);
        EXPECT_TRUE(psx_return_to_lobby_requested());
    }
    SDL_Quit();
}

// From the lobby the exit hands pacing back to vsync, keeps the reason's
// text, shuts the session down and asks for the lobby.
TEST_F(NetplayBarrier, ASoftExitFromTheLobbyReturnsThere) {
    g_netplay_vsync_forced_off = 1;
    testing::internal::CaptureStdout();
    netplay_soft_exit("netplay_admit_stall");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "tolvane: netplay ended (netplay_admit_stall) " + kDash + " returning to lobby\n");
    EXPECT_EQ(g_netplay_vsync_forced_off, 0);
    EXPECT_STREQ(g_netplay_exit_reason_text, "The match ended: the players' games stopped running in step.");
    EXPECT_EQ(session::count("psx_netplay_shutdown"), 1);
    EXPECT_EQ(session::count("shutdown_runtime"), 0);
    EXPECT_TRUE(psx_return_to_lobby_requested());
}

// Outside the lobby it prints the reason's text, shuts the runtime down
// with the reason as the exit origin and ends the process with status 0.
TEST_F(NetplayBarrier, ASoftExitOutsideTheLobbyEndsTheProcess) {
    g_netplay_from_lobby = 0;
    EXPECT_EXIT(netplay_soft_exit("netplay_link_stall"), ::testing::ExitedWithCode(0),
                "tolvane: The match ended: could not connect to the other player in time\\.\n"
                "shutdown_runtime origin=netplay_link_stall\n");
    // A reason without a text prints none.
    EXPECT_EXIT(netplay_soft_exit("netplay_escape"), ::testing::ExitedWithCode(0),
                "^shutdown_runtime origin=netplay_escape\n$");
}
