// The program's features page end to end: a copy of the program with a
// mods folder holding one package with one feature, clicked through its
// top bar's "Mods", the feature's box and PLAY (XTEST on its own X
// server): the probe shows the row ticked and the detail pane, the
// screenshot the box changed and the row's text, and the mod state file
// the commit writes records the feature as enabled.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "launcher/launcher_theme.h"
#include "tests/launcher-mod-packages/program_manifest.h"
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

// Whether an item of the feature list is checked (the row's box).
bool list_box_checked(const std::string &line) {
    for (size_t at = line.find("\"checked\":1"); at != std::string::npos; at = line.find("\"checked\":1", at + 1)) {
        const size_t start = line.rfind("{\"id\":", at);
        if (start != std::string::npos && line.substr(start, at - start).find("##mod_feature_list") != std::string::npos)
            return true;
    }
    return false;
}

// The summed channel difference of two shots over a square around (x, y).
long difference(const XwdImage &a, const XwdImage &b, int x, int y, int half) {
    long d = 0;
    for (int py = y - half; py <= y + half; ++py)
        for (int px = x - half; px <= x + half; ++px)
            for (int i = 0; i < 3; ++i) d += std::abs(int(a.at(px, py)[i]) - int(b.at(px, py)[i]));
    return d;
}

TEST(ModFeaturesProgram, SwitchedFeatureIsCommittedOnPlay) {
    ScratchDir scratch("mod_features_program");
    ASSERT_TRUE(scratch.ok());
    const std::filesystem::path mods = std::filesystem::path(scratch.path()) / "mods";
    const std::filesystem::path manifest = mods / "installed" / "shown" / "1.0.0" / "manifest.toml";
    std::filesystem::create_directories(manifest.parent_path());
    std::ofstream(manifest) << mods_program::kManifest;
    LauncherProgramRun run(scratch.path(), PSX_PROGRAM, PSX_XVFB_FIXTURE);
    ASSERT_TRUE(run.ok()) << run.why();
    ASSERT_TRUE(run.start({"--launcher", "--bios", PSX_KIT_BIOS, "--disc", PSX_DEMO_DISC, "--memcard-dir",
                           scratch.path()}));
    std::string why;
    ASSERT_NE(run.wait_for([](const std::string &l) { return has_item(l, "Mods"); }), "") << read_text(run.log_file());
    ASSERT_TRUE(program_input::click_label(run, "Mods", &why)) << why;
    const std::string row = "Feature f\\nshown mod  1.0.0";
    const std::string line = run.wait_for([&](const std::string &l) {
        return has_item(l, row) && l.find("From shown mod 1.0.0") != std::string::npos;
    });
    ASSERT_NE(line, "") << read_text(run.log_file()) << "\n" << (run.probe_lines().empty() ? "" : run.probe_lines().back());
    EXPECT_FALSE(list_box_checked(line)) << line;

    // The box: left of the row's selectable, on its line.
    float x = 0, y = 0, rect[4];
    ASSERT_TRUE(program_input::item_centre(line, row, &x, &y));
    ASSERT_TRUE(program_input::rect_after(program_input::item_text(line, row), 0, rect));
    const float box_x = x - rect[2] / 2 - 25.0f;
    int wx = 0, wy = 0;
    {
        program_input::Connection c(":" + run.display(), run.xauthority().string());
        ASSERT_NE(c.get(), nullptr);
        ASSERT_NE(program_input::largest_window(c.get(), &wx, &wy), None);
    }
    XwdImage before;
    ASSERT_TRUE(run.shot("", &before, &why)) << why;
    auto settle = [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return true;
    };
    ASSERT_TRUE(program_input::click_at(":" + run.display(), run.xauthority().string(), box_x, y, settle, settle, &why))
        << why;
    const std::string ticked = run.wait_for([](const std::string &l) { return list_box_checked(l); });
    ASSERT_NE(ticked, "") << (run.probe_lines().empty() ? "" : run.probe_lines().back());
    EXPECT_NE(ticked.find("From shown mod 1.0.0"), std::string::npos) << ticked;

    // The screenshot before PLAY: the box drawn differently once ticked,
    // the row's text in the text colour.
    XwdImage after;
    ASSERT_TRUE(run.shot("", &after, &why)) << why;
    EXPECT_GT(difference(before, after, wx + int(box_x), wy + int(y), 8), 2000) << "the box looks the same";
    const LauncherTheme th = launcher_theme_from_key("psx");
    const int want[3] = {int(th.text.r * 255 + 0.5f), int(th.text.g * 255 + 0.5f), int(th.text.b * 255 + 0.5f)};
    int inked = 0;
    for (int py = int(y) - 20; py < int(y) + 20; ++py)
        for (int px = int(x) - 100; px < int(x) + 100; ++px) {
            const uint8_t *p = after.at(wx + px, wy + py);
            int d = 0;
            for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(int(p[i]) - want[i]));
            inked += d <= 24;
        }
    EXPECT_GT(inked, 20) << "no row text in the screenshot";

    ASSERT_TRUE(program_input::click_label(run, "PLAY", &why)) << why << "\n" << read_text(run.log_file());
    const std::filesystem::path state = mods / "state.toml";
    bool recorded = false;
    for (int attempt = 0; attempt < 120 && !recorded; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const std::string text = read_text(state);
        recorded = text.find("package_id = \"shown\"\nid = \"f\"\nenabled = true") != std::string::npos;
    }
    EXPECT_TRUE(recorded) << read_text(state) << "\n" << read_text(run.log_file());
    bool started = false;
    for (int attempt = 0; attempt < 120 && !started; ++attempt) {
        started = read_text(run.log_file()).find("tolvane runtime: executing from PC=") != std::string::npos;
        if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    EXPECT_TRUE(started) << read_text(run.log_file());
    run.stop();
}

}  // namespace
