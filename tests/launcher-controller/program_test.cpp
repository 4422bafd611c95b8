// The Controller view end to end: the program's copy with keybinds.ini in
// its settings folder (Cross moved off X first), run with a script that
// opens the Controller view of player 1, starts a capture of Cross's
// primary key, presses X, takes a screenshot and quits. The shot shows the
// keyboard grid with X in Cross's primary slot (probe and pixels), and
// keybinds.ini after the quit binds X to player 1's Cross.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "launcher/launcher_theme.h"
#include "tests/support/launcher_program_input.h"
#include "tests/support/launcher_program_run.h"
#include "tests/support/scratch_dir.h"

namespace {

std::string read_text(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_text(const std::filesystem::path &path, const std::string &text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

bool has(const std::string &line, const std::string &part) { return line.find(part) != std::string::npos; }

// The value of key in section of an INI text, blanks trimmed.
std::string ini_value(const std::string &text, const std::string &section, const std::string &key) {
    std::istringstream in(text);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '[') {
            inside = line.rfind("[" + section + "]", 0) == 0;
            continue;
        }
        const size_t eq = line.find('=');
        if (!inside || eq == std::string::npos) continue;
        std::string k = line.substr(0, eq), v = line.substr(eq + 1);
        auto trim = [](std::string &s) {
            s.erase(0, s.find_first_not_of(" \t"));
            s.erase(s.find_last_not_of(" \t\r") + 1);
        };
        trim(k);
        trim(v);
        if (k == key) return v;
    }
    return "";
}

TEST(ControllerProgram, AScriptedCaptureBindsCrossToX) {
    ScratchDir scratch("launcher_controller_program");
    ASSERT_TRUE(scratch.ok());
    LauncherProgramRun run(scratch.path(), PSX_PROGRAM, PSX_XVFB_FIXTURE);
    ASSERT_TRUE(run.ok()) << run.why();
    write_text(scratch.file("keybinds.ini"), "[player1]\ncross = C\n");
    const std::string shot = scratch.file("ctrl.png");
    const std::string script = "view:controller;player:0;capbtn:6;key:x;wait:2;shot:" + shot + ";quit";
    ASSERT_TRUE(run.start({"--launcher", "--bios", PSX_KIT_BIOS, "--disc", PSX_DEMO_DISC, "--memcard-dir",
                           scratch.path()},
                          {{"LNG_SCRIPT", script}}));
    ASSERT_NE(run.wait_end(), -2) << read_text(run.log_file());
    ASSERT_TRUE(std::filesystem::exists(shot)) << read_text(run.log_file());
    std::filesystem::create_directories(PSX_TEST_SHOTS_DIR);
    std::filesystem::copy_file(shot, std::string(PSX_TEST_SHOTS_DIR) + "/controller_program.png",
                               std::filesystem::copy_options::overwrite_existing);

    // The probe's last record of the grid: the heading and one "X" item.
    std::string grid;
    for (const std::string &l : run.probe_lines())
        if (has(l, "KEYBOARD BINDINGS - PLAYER 1") && !program_input::item_text(l, "X").empty()) grid = l;
    ASSERT_NE(grid, "") << (run.probe_lines().empty() ? std::string() : run.probe_lines().back());
    const std::string x_item = program_input::item_text(grid, "X");
    EXPECT_EQ(grid.find("\"label\":\"X\"", grid.find(x_item) + x_item.size()), std::string::npos) << "X twice";
    EXPECT_TRUE(program_input::item_text(grid, "C").empty()) << "C still shown";

    // X's slot is the third grid button of the first row (Up's two, then
    // Cross's primary): the same height as Up's primary, further right.
    float x = 0, y = 0, ux = 0, uy = 0;
    ASSERT_TRUE(program_input::item_centre(grid, "X", &x, &y));
    ASSERT_TRUE(program_input::item_centre(grid, "Up", &ux, &uy)) << grid;
    EXPECT_NEAR(y, uy, 1.0f);
    EXPECT_GT(x, ux);

    // Pixels: the label's ink in the text colour inside the slot.
    int w = 0, h = 0, n = 0;
    unsigned char *px = stbi_load(shot.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr);
    const LauncherTheme th = launcher_theme_from_key("psx");
    const int want[3] = {int(th.text.r * 255 + 0.5f), int(th.text.g * 255 + 0.5f), int(th.text.b * 255 + 0.5f)};
    int inked = 0;
    for (int yy = int(y) - 8; yy < int(y) + 8; ++yy)
        for (int xx = int(x) - 20; xx < int(x) + 20; ++xx) {
            if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
            const unsigned char *p = px + (size_t(yy) * w + xx) * 3;
            int d = 0;
            for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(int(p[i]) - want[i]));
            inked += d <= 40;
        }
    stbi_image_free(px);
    EXPECT_GE(inked, 5) << "X's label not drawn";

    EXPECT_EQ(ini_value(read_text(scratch.file("keybinds.ini")), "player1", "cross"), "X")
        << read_text(scratch.file("keybinds.ini"));
}

}  // namespace
