// The launcher window tests' harness: each run in a child process of its
// own (SDL, the UI context and the shell keep process-wide state) on the
// tests' X server, a PlayStation configuration record, the model built from
// it as the entry point builds it, the shell's real frame loop, and the
// double of the page frame (tests/support/launcher_page_double.cpp, whose
// definition the link takes before the shell's own), which runs what the
// test asks of it each frame inside the loop's UI frame.
//
// The records are built as this system's host builds them
// (launcher_settings_send over the start-up values' exchange,
// launcher_config_fill), with the test's own paths; a test may edit them
// before the run. A test that moves the pointer or types calls
// use_own_server() first: its runs go to an X server of its own (started
// as tests/support/xvfb_fixture.sh starts the tests' server), whose
// pointer and focus no other window test shares. kept_shot() names a
// screenshot kept in the test's output folder to be looked at.
#pragma once

#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "host/launcher_config.h"
#include "host/launcher_exchange.h"
#include "host/startup_globals.h"
#include "input/launcher_binds.h"
#include "launcher/launcher_ng_capi.h"
#include "launcher/launcher_shell.h"
#include "tests/launcher-relaunch/relaunch_world.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"
#include "tests/support/xvfb_display.h"

namespace loop_test {

using DrawBody = std::function<void(LauncherModel *, const LauncherTheme *, int)>;
extern DrawBody g_draw;  // what draw_ui runs each frame
extern int g_frames;     // draw_ui's frames

using relaunch_test::ChildEnd;
using relaunch_test::in_child;
using relaunch_test::slurp;

// Mismatches found in the child, one a line.
struct Checks {
    std::ostringstream out;
    template <class A, class B>
    void eq(const A &got, const B &want, const char *what) {
        if (!(got == want)) out << what << ": got [" << got << "] want [" << want << "]\n";
    }
    void near(double got, double want, double tol, const char *what) {
        if (!(got >= want - tol && got <= want + tol)) out << what << ": got " << got << " want " << want << "\n";
    }
    void yes(bool ok, const std::string &what) {
        if (!ok) out << what << "\n";
    }
    std::string text() const { return out.str(); }
};

inline int count_of(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

class LoopWorld : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        std::string why;
        ASSERT_TRUE(xvfb_use_display(PSX_XVFB_DIR, &why)) << why;
        for (const char *name : {"LNG_SMOKE_FRAMES", "LNG_SCRIPT", "LNG_FORCE_SCALE", "LNG_NAV_ALWAYS",
                                 "PSX_LAUNCHER_BOOT_TIMING", "LNG_BOOT_TIMING", "VORLIN_UI_PICKER_SELFTEST",
                                 "LNG_FORCE_USABLE_BOUNDS", "LNG_TEST_HIDDEN"})
            unsetenv(name);
        setenv("SDL_VIDEO_DRIVER", "x11", 1);
        config_ini = scratch.file("config.ini");
        keybinds = scratch.file("keybinds.ini");
        host_records();
    }
    void TearDown() override {
        unsetenv("SDL_VIDEO_DRIVER");
        g_lnch_argv0 = nullptr;
        if (!own_x.empty()) {
            run_tool("/bin/bash", " " + shell_word(PSX_XVFB_FIXTURE) + " stop " + shell_word(own_x));
            std::string why;
            xvfb_use_display(PSX_XVFB_DIR, &why);
        }
    }

    // The start-up values of the program in the scratch folder with no
    // options, its title and two players, through the host's exchange and
    // configuration fill.
    void host_records() {
        argv0 = scratch.file("psx-runtime");
        argv_words[0] = argv0.data();
        values = StartupValues{};
        values.argc = 1;
        values.argv = argv_words;
        values.memcard_dir = scratch.path();
        values.game_name = "Brimwald";
        values.players = 2;
        g_lnch_argv0 = argv0.c_str();
        g_vui_config_ini_path = config_ini;
        g_vui_keybinds_path = keybinds;
        const LauncherExchange exchange = launcher_exchange_begin(values, "");
        launcher_settings_send(exchange, values, settings);
        launcher_config_fill(config, texts, values, true, argv0.c_str());
    }

    // The runs that follow go to an X server of the test's own; false
    // with the reason when it did not start.
    bool use_own_server(std::string *why) {
        own_x = scratch.file("x");
        const ToolRun x = run_tool("/bin/bash", " " + shell_word(PSX_XVFB_FIXTURE) + " start " + shell_word(own_x));
        if (x.status != 0) {
            if (why) *why = "own X server did not start: " + x.output;
            return false;
        }
        return xvfb_use_display(own_x, why);
    }

    // A file in the test's output folder (made when absent), kept after
    // the run to be looked at.
    static std::string kept_shot(const std::string &name) {
        std::error_code ec;
        std::filesystem::create_directories(PSX_TEST_SHOTS_DIR, ec);
        return std::string(PSX_TEST_SHOTS_DIR) + "/" + name;
    }

    // In a child: the window opened and the model built over the records,
    // prepare(model) run, the loop run with its result in *result, then
    // check(model) answering the report; the window closed after.
    ChildEnd run_loop(const std::function<void(LauncherModel *)> &prepare,
                      const std::function<std::string(LauncherModel *, int result)> &check) {
        return in_child(scratch.path(), [&] {
            LauncherPlatform platform{};
            if (!launcher_platform_open(&platform, "Loop", 640, 480)) return std::string("window did not open");
            auto model = std::make_unique<LauncherModel>();
            launcher_model_init(model.get(), &settings, &config, nullptr);
            launcher_binds_load(model.get(), config.config_ini_path, config.keybinds_path);
            if (prepare) prepare(model.get());
            const LauncherTheme theme = launcher_theme_from_key(config.theme_key);
            const int result = launcher_backend_run(&platform, model.get(), &theme);
            std::string report = check ? check(model.get(), result) : std::string();
            launcher_platform_close(&platform);
            return report;
        });
    }

    ScratchDir scratch{"launcher_loop"};
    std::string config_ini, keybinds, argv0, own_x;
    char *argv_words[2] = {nullptr, nullptr};
    StartupValues values;
    LauncherConfigTexts texts;
    VorlinLauncherCConfig config{};
    VorlinLauncherCSettings settings{};
};

}  // namespace loop_test
