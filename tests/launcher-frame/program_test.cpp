// The program's launcher end to end: a copy of the program with our BIOS
// and the demo disc shows the page frame (the title, "Settings", "Mods"
// and an enabled PLAY, in the probe and the screenshot); a click on PLAY
// closes the launcher, settings.toml is written beside the copy and the
// demo runs (its picture in its window: the program does not echo the
// guest's text output).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "launcher/launcher_theme.h"
#include "tests/support/demo_window.h"
#include "tests/support/launcher_program_input.h"
#include "tests/support/launcher_program_run.h"
#include "tests/support/scratch_dir.h"

namespace {

std::string read_text(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool has_item(const std::string &line, const std::string &label) {
    return !program_input::item_text(line, label).empty();
}

TEST(LauncherFrameProgram, ThePageFrameAndAPlayThatStartsTheDemo) {
    ScratchDir scratch("launcher_frame_program");
    ASSERT_TRUE(scratch.ok());
    LauncherProgramRun run(scratch.path(), PSX_PROGRAM, PSX_XVFB_FIXTURE);
    ASSERT_TRUE(run.ok()) << run.why();
    ASSERT_TRUE(run.start({"--launcher", "--bios", PSX_KIT_BIOS, "--disc", PSX_DEMO_DISC, "--memcard-dir",
                           scratch.path()}));
    const std::string line = run.wait_for([](const std::string &l) {
        return has_item(l, "Settings") && has_item(l, "Mods") && has_item(l, "PLAY");
    });
    ASSERT_NE(line, "") << read_text(run.log_file());
    EXPECT_NE(line.find("\"texts\":[\"demo\""), std::string::npos) << line;
    const std::string play = program_input::item_text(line, "PLAY");
    EXPECT_NE(play.find("\"disabled\":0"), std::string::npos) << play;

    // The enabled PLAY in the window: on_accent pixels of its triangle in
    // the left half of the button's middle row.
    float x = 0, y = 0;
    ASSERT_TRUE(program_input::item_centre(line, "PLAY", &x, &y));
    int wx = 0, wy = 0;
    {
        program_input::Connection c(":" + run.display(), run.xauthority().string());
        ASSERT_NE(c.get(), nullptr);
        ASSERT_NE(program_input::largest_window(c.get(), &wx, &wy), None);
    }
    const LauncherTheme th = launcher_theme_from_key("psx");
    const int want[3] = {int(th.on_accent.r * 255 + 0.5f), int(th.on_accent.g * 255 + 0.5f),
                         int(th.on_accent.b * 255 + 0.5f)};
    int inked = 0;
    const auto triangle = [&](const XwdImage &shot) {
        inked = 0;
        for (int px = int(x - 105); px < int(x); ++px) {
            const uint8_t *p = shot.at(wx + px, wy + int(y));
            int d = 0;
            for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(int(p[i]) - want[i]));
            inked += d <= 24;
        }
        return inked > 2;
    };
    XwdImage img;
    std::string why;
    run.shot_until("", &img, triangle, &why);
    EXPECT_GT(inked, 2) << "no play triangle in on_accent: " << why;

    ASSERT_TRUE(program_input::click_label(run, "PLAY", &why)) << why << "\n" << read_text(run.log_file());
    // The launcher closes and the demo's window shows its picture.
    bool shown = false;
    for (int attempt = 0; attempt < 120 && !shown; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        program_input::Connection c(":" + run.display(), run.xauthority().string());
        int gx = 0, gy = 0;
        const Window w = c.get() ? program_input::largest_window(c.get(), &gx, &gy) : None;
        XWindowAttributes a;
        if (w == None || !XGetWindowAttributes(c.get(), w, &a) || !run.shot("", &img, &why)) continue;
        XwdImage game;
        game.width = a.width;
        game.height = a.height;
        game.rgb.resize(size_t(a.width) * size_t(a.height) * 3);
        if (gx + a.width > img.width || gy + a.height > img.height) continue;
        for (int row = 0; row < a.height; ++row)
            std::memcpy(&game.rgb[size_t(row) * size_t(a.width) * 3], img.at(gx, gy + row), size_t(a.width) * 3);
        shown = demo_window::near(demo_window::pixel(game, 0.5, demo_window::kTopRow),
                                  demo_window::shown(demo_window::kBackground), 0) &&
                !demo_window::near(demo_window::pixel(game, 0.5, 0.5), demo_window::shown(demo_window::kBackground), 3);
        if (shown) demo_window::expect_demo_picture(game);
    }
    EXPECT_TRUE(shown) << read_text(run.log_file());
    const std::string log = read_text(run.log_file());
    EXPECT_NE(log.find("tolvane runtime: executing from PC="), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::exists(scratch.path() + "/settings.toml")) << log;
    run.stop();
}

}  // namespace
