// The players' panels end to end: the program with config.ini (its
// [KeyMap] section), keybinds.ini and input.ini (a pad written through the
// binding store) where its copy reads them, beside the executable. The
// Dashboard shows the cards "PLAYER 1" and "PLAYER 2" with the settings'
// sources and their statuses (two players in the copy's game.toml) (the first card's filled dot in ok in the
// screenshot); a click on "Settings" shows the HOTKEYS panel listing the
// eight hotkeys with config.ini's keys (probe and screenshot).
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "input/psx_pad_binds.h"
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

struct Hotkey {
    const char *name, *key_name, *key;
};
const Hotkey kHotkeys[] = {
    {"Fullscreen", "Fullscreen", "F10"},     {"Fast-forward", "Turbo", "T"},
    {"Volume up", "VolumeUp", "Ctrl+U"},     {"Volume down", "VolumeDown", "Ctrl+D"},
    {"FPS readout", "DisplayPerf", "F2"},    {"Rewind", "Rewind", "F6"},
    {"Save states menu", "SaveStateMenu", "F5"}, {"Fast-forward toggle", "TurboToggle", "Shift+T"},
};
const char *const kHidden[] = {"Reset", "Pause", "Window bigger", "Toggle renderer", "Open launcher"};

bool hotkeys_shown(const std::string &l) {
    if (!has(l, "\"HOTKEYS\"")) return false;
    for (const Hotkey &h : kHotkeys)
        if (!has(l, std::string(h.name) + " [ " + h.key + " ]")) return false;
    return true;
}

// The pixels of the box (window units) within tol of the colour.
int pixels_near(const XwdImage &img, int wx, int wy, const float box[4], const LauncherColor &c, int tol) {
    const int want[3] = {int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f), int(c.b * 255 + 0.5f)};
    int n = 0;
    for (int y = int(box[1]); y < int(box[1] + box[3]); ++y)
        for (int x = int(box[0]); x < int(box[0] + box[2]); ++x) {
            if (wx + x < 0 || wy + y < 0 || wx + x >= img.width || wy + y >= img.height) continue;
            const uint8_t *p = img.at(wx + x, wy + y);
            int d = 0;
            for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(int(p[i]) - want[i]));
            n += d <= tol;
        }
    return n;
}

void keep(const XwdImage &img, const std::string &name) {
    std::filesystem::create_directories(PSX_TEST_SHOTS_DIR);
    const std::string kept = std::string(PSX_TEST_SHOTS_DIR) + "/" + name;
    EXPECT_NE(stbi_write_png(kept.c_str(), img.width, img.height, 3, img.rgb.data(), img.width * 3), 0) << kept;
}

TEST(PlayersProgram, CardsOnTheDashboardAndTheHotkeysOfConfigIni) {
    ScratchDir scratch("launcher_players_program");
    ASSERT_TRUE(scratch.ok());
    LauncherProgramRun run(scratch.path(), PSX_PROGRAM, PSX_XVFB_FIXTURE);
    ASSERT_TRUE(run.ok()) << run.why();
    // Two players in the copy's game.toml (the demo's own has one).
    std::string game = read_text(scratch.file("game.toml"));
    ASSERT_EQ(game.rfind("[game]\n", 0), 0u) << game;
    write_text(scratch.file("game.toml"), "[game]\nplayers = 2\n" + game.substr(7));
    std::string keymap = "[KeyMap]\n";
    for (const Hotkey &h : kHotkeys) keymap += std::string(h.key_name) + " = " + h.key + "\n";
    write_text(scratch.file("config.ini"), keymap);
    write_text(scratch.file("keybinds.ini"), "[player1]\nup = W\ndown = S\n");
    vui_psx_pad_binds_remember(scratch.file("input.ini").c_str(), "03000000aaaa0000bbbb000001000000", "Fixture Pad", -1);
    ASSERT_NE(read_text(scratch.file("input.ini")).find("Fixture Pad"), std::string::npos);

    ASSERT_TRUE(run.start({"--launcher", "--bios", PSX_KIT_BIOS, "--disc", PSX_DEMO_DISC, "--memcard-dir",
                           scratch.path()}));
    const std::string line = run.wait_for([](const std::string &l) {
        return has(l, "\"PLAYER 1\"") && has(l, "\"PLAYER 2\"") && has(l, "status_dot:1:filled") &&
               has(l, "status_dot:2:hollow") && !program_input::item_text(l, "Settings").empty();
    });
    ASSERT_NE(line, "") << read_text(run.log_file())
                        << (run.probe_lines().empty() ? std::string() : run.probe_lines().back());
    EXPECT_TRUE(has(line, "\"{ Keyboard }\"") && has(line, "\"{ None }\"")) << line;
    EXPECT_TRUE(has(line, "\"connected\"") && has(line, "\"not assigned\"")) << line;

    int wx = 0, wy = 0;
    {
        program_input::Connection c(":" + run.display(), run.xauthority().string());
        ASSERT_NE(c.get(), nullptr);
        ASSERT_NE(program_input::largest_window(c.get(), &wx, &wy), None);
    }
    const LauncherTheme th = launcher_theme_from_key("psx");
    // The card grid's heights settle a frame late: the newest note, a shot
    // after it, until the dot shows (at most three seconds).
    XwdImage img;
    int dot = 0;
    for (int attempt = 0; attempt < 30 && dot < 5; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::string newest;
        for (const std::string &l : run.probe_lines())
            if (has(l, "status_dot:1:filled:")) newest = l;
        float box[4] = {0, 0, 0, 0};
        ASSERT_EQ(std::sscanf(newest.c_str() + newest.find("status_dot:1:filled:") + 20, "%f,%f", &box[0], &box[1]), 2);
        box[0] -= 1.5f, box[1] -= 1.5f, box[2] = 3.0f, box[3] = 3.0f;
        std::string why;
        ASSERT_TRUE(run.shot("", &img, &why)) << why;
        dot = pixels_near(img, wx, wy, box, th.ok, 12);
    }
    keep(img, "players_dashboard.png");
    EXPECT_GE(dot, 5) << "player 1's dot not in ok";

    std::string why;
    ASSERT_TRUE(program_input::click_label(run, "Settings", &why)) << why;
    const std::string page = run.wait_for(hotkeys_shown);
    ASSERT_NE(page, "") << (run.probe_lines().empty() ? std::string() : run.probe_lines().back());
    for (const char *name : kHidden) EXPECT_FALSE(has(page, std::string(name) + " [")) << name;

    // The Fullscreen key's button in the window shows its label in the text colour.
    int inked = 0;
    for (int attempt = 0; attempt < 30 && inked < 5; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::string newest;
        for (const std::string &l : run.probe_lines())
            if (hotkeys_shown(l)) newest = l;
        float cx = 0, cy = 0;
        ASSERT_TRUE(program_input::item_centre(newest, "F10", &cx, &cy)) << newest;
        const float box[4] = {cx - 30.0f, cy - 8.0f, 60.0f, 16.0f};
        ASSERT_TRUE(run.shot("", &img, &why)) << why;
        inked = pixels_near(img, wx, wy, box, th.text, 40);
    }
    keep(img, "players_hotkeys.png");
    EXPECT_GE(inked, 5) << "the Fullscreen key's label not drawn";
    run.stop();
}

}  // namespace
