// The program's Mods view end to end: a copy of the program with a mods
// folder holding one package, clicked through its top bar's "Mods" and
// "Installed packages" (XTEST on its own X server), shows the package's
// row, name, version, author line and licence in the probe and its row's
// text in the screenshot.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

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

TEST(ModPackagesProgram, InstalledPackagesPageShowsThePackage) {
    ScratchDir scratch("mod_packages_program");
    ASSERT_TRUE(scratch.ok());
    const std::filesystem::path manifest =
        std::filesystem::path(scratch.path()) / "mods" / "installed" / "shown" / "1.0.0" / "manifest.toml";
    std::filesystem::create_directories(manifest.parent_path());
    std::ofstream(manifest) << mods_program::kManifest;
    LauncherProgramRun run(scratch.path(), PSX_PROGRAM, PSX_XVFB_FIXTURE);
    ASSERT_TRUE(run.ok()) << run.why();
    ASSERT_TRUE(run.start({"--launcher", "--bios", PSX_KIT_BIOS, "--disc", PSX_DEMO_DISC, "--memcard-dir",
                           scratch.path()}));
    std::string why;
    ASSERT_NE(run.wait_for([](const std::string &l) { return has_item(l, "Mods"); }), "") << read_text(run.log_file());
    ASSERT_TRUE(program_input::click_label(run, "Mods", &why)) << why;
    ASSERT_NE(run.wait_for([](const std::string &l) { return has_item(l, "Installed packages"); }), "")
        << read_text(run.log_file());
    ASSERT_TRUE(program_input::click_label(run, "Installed packages", &why)) << why;
    const std::string row = "shown mod\\n1.0.0";
    const std::string line = run.wait_for([&](const std::string &l) {
        return has_item(l, row) && l.find("License: MIT") != std::string::npos;
    });
    ASSERT_NE(line, "") << read_text(run.log_file()) << "\n" << (run.probe_lines().empty() ? "" : run.probe_lines().back());
    EXPECT_NE(line.find("\"shown mod 1.0.0\""), std::string::npos) << line;
    EXPECT_NE(line.find("by:  Ann Example"), std::string::npos) << line;

    // The row's text in the window: text-coloured pixels inside its rectangle.
    float x = 0, y = 0;
    ASSERT_TRUE(program_input::item_centre(line, row, &x, &y));
    int wx = 0, wy = 0;
    {
        program_input::Connection c(":" + run.display(), run.xauthority().string());
        ASSERT_NE(c.get(), nullptr);
        ASSERT_NE(program_input::largest_window(c.get(), &wx, &wy), None);
    }
    XwdImage img;
    ASSERT_TRUE(run.shot("", &img, &why)) << why;
    const LauncherTheme th = launcher_theme_from_key("psx");
    const int want[3] = {int(th.text.r * 255 + 0.5f), int(th.text.g * 255 + 0.5f), int(th.text.b * 255 + 0.5f)};
    int inked = 0;
    for (int py = int(y) - 20; py < int(y) + 20; ++py)
        for (int px = int(x) - 120; px < int(x) + 120; ++px) {
            const uint8_t *p = img.at(wx + px, wy + py);
            int d = 0;
            for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(int(p[i]) - want[i]));
            inked += d <= 24;
        }
    EXPECT_GT(inked, 20) << "no row text in the screenshot";
    run.stop();
}

}  // namespace
