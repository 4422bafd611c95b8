// The bring-up's steps that read the environment or order their neighbours'
// calls, through the recording wrappers: PSX_LOAD_SLOT, PSX_BIOS_HLE, the
// parity and device traces, the exit hooks, the mod-owned reset and the
// shutdown's order.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/runtime_bringup.h"
#include "host/runtime_shutdown.h"
#include "input/controller_policy.h"
#include "input/host_pad.h"
#include "tests/host-bringup/recorders.h"

namespace {

// Sets (or, for null, unsets) an environment variable for one scope.
class EnvScope {
public:
    // The old value is copied into old_ before anything changes, because setenv or unsetenv may
    // invalidate the pointer getenv returned. had_ tells a variable that was unset from one that
    // held an empty string, so the destructor can restore either state.
    EnvScope(const char *name, const char *value) : name_(name) {
        if (const char *old = std::getenv(name)) had_ = true, old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvScope() {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the scope; the tests pass string
    // literals.
    const char *name_;
    bool had_ = false;
    std::string old_;
};

// Picks the load requests out of the log by prefix, arguments included, so other neighbours that
// bringup_savestates calls don't disturb the comparison.
std::vector<std::string> load_requests() {
    std::vector<std::string> out;
    for (const std::string &c : recorders::g_calls)
        if (c.rfind("savestate_request_load", 0) == 0) out.push_back(c);
    return out;
}

}  // namespace

// A decimal slot of 0..11 is staged with its line when the request is
// accepted; anything else, and any value without a known entry, is ignored
// without a word.
TEST(BringupSteps, LoadSlotFromTheEnvironment) {
    struct Case {
        const char *value;
        uint32_t entry;
        int accepts;
        std::vector<std::string> requests;
        std::string out;
    };
    // The "3" row separates asking from staging: the request is made, but with the answer 0 no
    // line is printed. "11" and "12" sit on either side of the upper limit, and the last row has a
    // valid slot but entry 0, so no request is made at all.
    const Case cases[] = {
        {"0", 0x80010000u, 1, {"savestate_request_load 0"}, "tolvane: PSX_LOAD_SLOT=0 staged\n"},
        {"11", 0x80010000u, 1, {"savestate_request_load 11"}, "tolvane: PSX_LOAD_SLOT=11 staged\n"},
        {"3", 0x80010000u, 0, {"savestate_request_load 3"}, ""},
        {"12", 0x80010000u, 1, {}, ""},
        {"-1", 0x80010000u, 1, {}, ""},
        {"x", 0x80010000u, 1, {}, ""},
        {"", 0x80010000u, 1, {}, ""},
        {"0", 0, 1, {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("'") + c.value + "' entry " + std::to_string(c.entry));
        EnvScope slot("PSX_LOAD_SLOT", c.value);
        recorders::clear();
        // Set after clear(), so that the row's answer holds whatever clear() resets.
        recorders::g_load_accepts = c.accepts;
        StartupValues v;
        v.entry_pc = c.entry;
        testing::internal::CaptureStdout();
        bringup_savestates(v);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(load_requests(), c.requests);
    }
}

// PSX_BIOS_HLE and PSX_BIOS_HLE_KEEP_INTRO replace the settings when set:
// on unless empty or starting with "0".
TEST(BringupSteps, BiosHleRequestFromTheEnvironment) {
    struct Case {
        const char *value;  // null: unset
        bool setting;
        int want;
    };
    // In each row with a value the setting is the opposite of the wanted result, so a bring-up
    // that ignored the environment would fail there. The two null rows show the setting passing
    // through. "00" is off because only the first character counts.
    const Case cases[] = {
        {nullptr, true, 1}, {nullptr, false, 0}, {"", true, 0},  {"0", true, 0},
        {"00", true, 0},    {"1", false, 1},     {"yes", false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? std::string("'") + c.value + "'" : std::string("unset"));
        // Both variables get the same value and both settings the same default, so one wanted
        // result checks the two requests.
        EnvScope hle("PSX_BIOS_HLE", c.value);
        EnvScope intro("PSX_BIOS_HLE_KEEP_INTRO", c.value);
        StartupValues v;
        v.bios_hle = c.setting;
        v.bios_hle_keep_intro = c.setting;
        v.fast_boot = true;
        v.entry_pc = 0x80010000u;
        const PsxBiosHlePlanInputs in = bringup_bios_hle_request(v);
        EXPECT_EQ(in.bios_hle, c.want);
        EXPECT_EQ(in.keep_intro, c.want);
        EXPECT_EQ(in.fast_boot, 1);
        // entry_known is derived from entry_pc: the nonzero 0x80010000 set above gives 1.
        EXPECT_EQ(in.entry_known, 1);
    }
}

TEST(BringupSteps, ParityAndDeviceTraces) {
    // A null string leaves its variable unset, which is a different case from "". configured says
    // whether the parity trace's neighbour is expected to be called; the list and the TCB are
    // compared only then.
    struct Case {
        const char *parity, *watch, *devtrace, *tcb;
        bool configured;
        std::vector<uint32_t> list;
        uint32_t want_tcb;
        std::string out;
    };
    // The watch list expected when PSX_PARITY_WATCH is unset or empty. Its order matters, since
    // the recorded vector is compared element by element.
    const std::vector<uint32_t> defaults = {0x801FEB78u, 0x8006D9ACu, 0x800CD3F8u,
                                            0x800CD3FCu, 0x800CD404u, 0x800200F4u};
    const std::string device = "tolvane: device-event trace ARMED\n";
    // Empty fields between commas are skipped, so ",,0x801FEB78,," gives one watch, and a list of
    // eight is cut to its first six. An armed parity trace brings the device trace with it even
    // when PSX_DEVTRACE is unset, while PSX_DEVTRACE=1 with parity "0" gives the device line
    // alone. An empty PSX_DEVTRACE arms nothing.
    const Case cases[] = {
        {"1", ",,0x801FEB78,,", nullptr, nullptr, true, {0x801FEB78u}, 0xA000E35Cu,
         "tolvane: parity trace ARMED tcb=0xA000E35C trigger=0x800CD3F8 (1 watch)\n" + device},
        {"1", nullptr, nullptr, "0x12345678", true, defaults, 0x12345678u,
         "tolvane: parity trace ARMED tcb=0x12345678 trigger=0x800CD3F8 (6 watch)\n" + device},
        {"1", "", nullptr, nullptr, true, defaults, 0xA000E35Cu,
         "tolvane: parity trace ARMED tcb=0xA000E35C trigger=0x800CD3F8 (6 watch)\n" + device},
        {"1", "1,2,3,4,5,6,7,8", nullptr, nullptr, true, {1, 2, 3, 4, 5, 6}, 0xA000E35Cu,
         "tolvane: parity trace ARMED tcb=0xA000E35C trigger=0x800CD3F8 (6 watch)\n" + device},
        {"0", "1", "1", nullptr, false, {}, 0, device},
        {nullptr, nullptr, "", nullptr, false, {}, 0, ""},
        {nullptr, nullptr, nullptr, nullptr, false, {}, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.parity ? c.parity : "-") + " / " + (c.watch ? c.watch : "-"));
        EnvScope parity("PSX_PARITY_TRACE", c.parity);
        EnvScope watch("PSX_PARITY_WATCH", c.watch);
        EnvScope devtrace("PSX_DEVTRACE", c.devtrace);
        EnvScope tcb("PSX_PARITY_TCB", c.tcb);
        // Unset for each row, so a trigger in the environment of the test run can't replace the
        // default 0x800CD3F8 that the lines and the check below expect.
        EnvScope trigger("PSX_PARITY_TRIGGER", nullptr);
        recorders::clear();
        testing::internal::CaptureStdout();
        bringup_diagnostic_traces();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        // The log is a test of the parity trace alone: the row that arms only the device trace
        // prints its line and still expects an empty log.
        EXPECT_EQ(!recorders::g_calls.empty(), c.configured);
        if (c.configured) {
            EXPECT_EQ(recorders::g_parity_watch, c.list);
            EXPECT_EQ(recorders::g_parity_tcb, c.want_tcb);
            EXPECT_EQ(recorders::g_parity_trigger, 0x800CD3F8u);
            EXPECT_EQ(recorders::g_parity_window, 136);
        }
    }
}

// The first bring-up registers the hooks, a later one nothing; at exit the
// options are saved before the cards are flushed.
TEST(BringupSteps, ExitHooksRunOptionsFirstAndOnce) {
    // Exit hooks run when a process ends, so they are registered and run in a forked child, and
    // the parent reads what they recorded through the pipe.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        recorders::g_calls.clear();
        bringup_register_exit_hooks(1);
        bringup_register_exit_hooks(2);
        // Set only after both registrations, so the pipe carries just the calls made from here on,
        // during exit. A second set of hooks would show up as repeated names.
        recorders::g_fd = fds[1];
        // std::exit runs the registered hooks; _exit would skip them and leave the pipe empty.
        std::exit(0);
    }
    // The parent has to close its own write end, or read would never report the end of the data
    // after the child is gone.
    close(fds[1]);
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, size_t(n));
    close(fds[0]);
    int st = 0;
    // Waiting comes after reading to the end, so the child can't be stuck on a full pipe while the
    // parent waits for it.
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    EXPECT_EQ(text, "game_options_save_now\nmemcard_flush_all\n");
}

// Every bring-up starts the mod-owned settings from the first one's
// baseline, whatever plugins set in between.
TEST(BringupSteps, ModOwnedSettingsResetToTheBaseline) {
    // These values must be in place before the first reset, which takes them as the baseline. An
    // earlier reset in the same process would have fixed other values, and the checks after the
    // second reset would then compare with the wrong ones.
    g_video_vsync = 1;
    g_frame_interpolation = 0;
    g_frame_interpolation_fps = 0;
    g_auto_skip_fmv = 0;
    // The two periods are remembered as found instead of being set, and the second reset must
    // bring back the same numbers after the 5.0 below.
    const double guest_period = g_guest_frame_period_ms, period = g_frame_period_ms;
    bringup_reset_mod_owned();

    // What a plugin might choose.
    g_video_vsync = 0;
    g_frame_interpolation = 1;
    g_frame_interpolation_fps = 120;
    g_auto_skip_fmv = 1;
    g_mod_native_vblank_rate = true;
    g_guest_frame_period_ms = 5.0;
    g_frame_period_ms = 5.0;
    g_mod_controller_mode_override = 2;
    g_mod_controller_policy.initial_mode = 2;
    g_mod_load_wall_multiplier = 4;
    g_mod_load_release_frames = 9;
    g_mod_disc_speed_divisor = 0;
    g_bezel_path = "bezel.png";
    g_frame_interpolation_blend = 2;
    g_frame_interpolation_source = 1;
    StartupValues v;
    testing::internal::CaptureStdout();
    // Carries the plugin's choices into effect: the controller override 2 becomes v.pad_mode, and
    // the multiplier 4 turns on turbo loads and the turbo audio sink.
    bringup_take_mod_choices(v);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "tolvane: mod selected 4x load acceleration (9 release frames)\n");
    EXPECT_EQ(v.pad_mode, 2);
    EXPECT_EQ(g_turbo_loads_enabled, 1);
    EXPECT_EQ(g_turbo_audio_sink_enabled, 1);

    bringup_reset_mod_owned();
    EXPECT_EQ(g_video_vsync, 1);
    EXPECT_EQ(g_frame_interpolation, 0);
    EXPECT_EQ(g_frame_interpolation_fps, 0);
    EXPECT_EQ(g_auto_skip_fmv, 0);
    EXPECT_EQ(g_guest_frame_period_ms, guest_period);
    EXPECT_EQ(g_frame_period_ms, period);
    EXPECT_FALSE(g_mod_native_vblank_rate);
    EXPECT_EQ(g_mod_controller_mode_override, -1);
    EXPECT_EQ(g_mod_controller_policy.initial_mode, 1);
    // The reset value is -1 because 0 is a choice of its own, the uncapped loading tried at the
    // end of this test.
    EXPECT_EQ(g_mod_load_wall_multiplier, -1);
    EXPECT_EQ(g_mod_disc_speed_divisor, -1);
    EXPECT_EQ(g_turbo_loads_enabled, 0);
    EXPECT_EQ(g_turbo_load_release_frames, 6);
    // Compared with the configured value and not with a constant, so the check holds whichever way
    // the sink is configured.
    EXPECT_EQ(g_turbo_audio_sink_enabled, g_turbo_audio_sink_config_enabled);
    EXPECT_TRUE(g_bezel_path.empty());
    EXPECT_EQ(g_frame_interpolation_blend, 0);
    EXPECT_EQ(g_frame_interpolation_source, 0);

    g_mod_load_wall_multiplier = 0;
    g_mod_load_release_frames = 3;
    testing::internal::CaptureStdout();
    bringup_take_mod_choices(v);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "tolvane: mod selected uncapped load acceleration (3 release frames)\n");
    // Uncapped loading leaves the sink as configured, whereas the 4x choice above turned it on.
    EXPECT_EQ(g_turbo_audio_sink_enabled, g_turbo_audio_sink_config_enabled);
}

// Netplay, rewind, cards, overlays, audio (the stream closed before the
// resampler is freed), the gamepad (its rumble stopped first), the debug
// server.
TEST(BringupSteps, ShutdownRunsInOrder) {
    recorders::clear();
    // An arbitrary nonzero device; the same 7 must come back in the recorded close call.
    sdl_audio_device = 7;
    s_drc_ready = true;
    // The test opens no real gamepad: the address of a static buffer takes its place, and the
    // rumble and close calls made on it appear in the log.
    alignas(16) static char fake_pad[64];
    g_players.gamepad = reinterpret_cast<SDL_Gamepad *>(fake_pad);
    g_players.joystick_id = 3;
    g_players.rumble_large = 200;
    shutdown_runtime();
    EXPECT_EQ(recorders::g_calls,
              (std::vector<std::string>{"psx_netplay_shutdown", "psx_rewind_shutdown", "memcard_flush_all",
                                        "autocompile_shutdown", "overlay_autocapture_shutdown",
                                        "overlay_capture_wait_pending", "overlay_capture_write_json",
                                        "psx_sdl_audio_clear", "psx_sdl_audio_close 7", "rab_free",
                                        "SDL_RumbleGamepad 0 0 0", "SDL_CloseGamepad", "debug_server_shutdown"}));
    // The handles and the ready flag must be cleared as well as closed, since a second shutdown
    // goes by them.
    EXPECT_EQ(sdl_audio_device, 0u);
    EXPECT_FALSE(s_drc_ready);
    EXPECT_EQ(g_players.gamepad, nullptr);
    EXPECT_EQ(g_players.joystick_id, -1);
    EXPECT_EQ(g_players.rumble_large, 0);

    // Nothing open: the audio and gamepad steps have nothing to do.
    recorders::clear();
    // Repeating the shutdown leaves out the three audio calls and the two gamepad calls; the other
    // eight are made again in the same order.
    shutdown_runtime();
    EXPECT_EQ(recorders::g_calls,
              (std::vector<std::string>{"psx_netplay_shutdown", "psx_rewind_shutdown", "memcard_flush_all",
                                        "autocompile_shutdown", "overlay_autocapture_shutdown",
                                        "overlay_capture_wait_pending", "overlay_capture_write_json",
                                        "debug_server_shutdown"}));
}
