// The launcher window tests' harness: each run in a child process of its
// own (SDL, the UI context and the shell keep process-wide state) on the
// tests' X server, a PlayStation configuration record, the model built from
// it as the entry point builds it, the shell's real frame loop, and the
// double of the page frame (tests/support/launcher_page_double.cpp; the
// test excludes standin_launcher_pages), which runs what the test asks of
// it each frame inside the loop's UI frame.
#pragma once

#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <stdlib.h>

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "input/launcher_binds.h"
#include "launcher/launcher_ng_capi.h"
#include "launcher/launcher_shell.h"
#include "tests/launcher-relaunch/relaunch_world.h"
#include "tests/support/scratch_dir.h"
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
        config.title = "Brimwald";
        config.platform_name = "PLAYSTATION";
        config.theme_key = "psx";
        config.config_ini_path = config_ini.c_str();
        config.keybinds_path = keybinds.c_str();
        config.player_count = 2;
        std::memset(&settings, 0, sizeof settings);
        settings.WindowScale = 2;
        settings.Volume = 60;
        settings.AudioFreq = 44100;
    }
    void TearDown() override { unsetenv("SDL_VIDEO_DRIVER"); }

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
    std::string config_ini, keybinds;
    VorlinLauncherCConfig config{};
    VorlinLauncherCSettings settings;
};

}  // namespace loop_test
