// The program's window as a child under Xvfb with SDL's x11 driver: its
// size by the rule for the display's usable bounds, its icon (the
// _NET_WM_ICON property, read with xprop) from the assets folder beside the
// program, a truncated icon leaving the default without a word, SIGINT
// ending the demo normally with the cards written, and the bring-up test
// program running to its end.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "host/frontend.h"
#include "tests/host-bringup/bringup_process.h"
#include "tests/support/xvfb_display.h"

namespace fs = std::filesystem;
using bringup::Outcome;

namespace {

// xprop's words for the icon property's first two numbers, its width and
// height: "_NET_WM_ICON=W,H".
const std::string kIconFormat = "-notype -f _NET_WM_ICON 32c '=$0,$1\\n' -name ";

// The window the rule gives on this X server's primary display.
FrontendWindowSize expected_size() {
    FrontendWindowSize size;
    setenv("SDL_VIDEO_DRIVER", "x11", 1);
    if (!SDL_Init(SDL_INIT_VIDEO)) return size;
    SDL_Rect usable{};
    const bool known = SDL_GetDisplayUsableBounds(SDL_GetPrimaryDisplay(), &usable);
    size = frontend_window_size(0, 4, 3, known ? &usable : nullptr);
    SDL_Quit();
    return size;
}

// The program in its own folder, with the icon file (whole, cut short, or
// none) in its assets folder.
std::string program_with_icon(const ScratchDir &dir, bool truncated) {
    fs::create_directories(dir.file("assets"));
    std::ifstream in(PSX_ICON_SOURCE, std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(in)), {});
    if (truncated) png.resize(png.size() / 2);
    std::ofstream(dir.file("assets/tolvane.png"), std::ios::binary) << png;
    fs::create_directories(dir.file("cards"));
    return bringup::link_program(dir, PSX_PROGRAM_PATH);
}

// The window's title: the scratch folder's name, so that the windows of
// tests running side by side on the one X server are told apart.
std::string title_of(const ScratchDir &dir) { return fs::path(dir.path()).filename().string(); }

std::string args_for(const ScratchDir &dir, const std::string &disc) {
    return "--no-launcher --bios " + shell_word(bringup::kit_bios()) + "--disc " + shell_word(bringup::disc(disc)) +
           "--memcard-dir " + shell_word(dir.file("cards")) + "--window-title " + shell_word(title_of(dir));
}

// The icon's width and height from its PNG header.
std::pair<int, int> icon_size() {
    const std::vector<uint8_t> png = read_bytes(PSX_ICON_SOURCE);
    auto be32 = [&](size_t at) { return int(png[at]) << 24 | int(png[at + 1]) << 16 | int(png[at + 2]) << 8 | png[at + 3]; };
    return {be32(16), be32(20)};
}

class BringupXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(xvfb_use_display(PSX_XVFB_DIR, &why)) << why;
    }
};

// The window's "Width: W" and "Height: H" (xwininfo), polled until it
// exists; {0, 0} when it never appears.
std::pair<int, int> window_geometry(const std::string &title, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        const ToolRun r = run_tool("xwininfo", "-name " + shell_word(title));
        int w = 0, h = 0;
        const size_t at_w = r.output.find("Width: "), at_h = r.output.find("Height: ");
        if (r.status == 0 && at_w != std::string::npos && at_h != std::string::npos) {
            w = std::atoi(r.output.c_str() + at_w + 7);
            h = std::atoi(r.output.c_str() + at_h + 8);
            return {w, h};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {0, 0};
}

}  // namespace

TEST_F(BringupXvfb, TheDemoWindowHasItsSizeAndIconUntilInterrupted) {
    const FrontendWindowSize want = expected_size();
    ASSERT_GT(want.width, 0) << SDL_GetError();
    ScratchDir dir("bringup_xvfb");
    ASSERT_TRUE(dir.ok());
    const std::string program = program_with_icon(dir, false);
    bringup::Child child(dir, program, args_for(dir, "demo.cue"), "SDL_VIDEO_DRIVER=x11");
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.wait_for_output("tolvane runtime: executing from PC=0xBFC00000", 30)) << dir.read("err.txt");

    const std::pair<int, int> geometry = window_geometry(title_of(dir), 10);
    EXPECT_EQ(geometry.first, want.width);
    EXPECT_EQ(geometry.second, want.height);
    const ToolRun icon = run_tool("xprop", kIconFormat + shell_word(title_of(dir)) + "_NET_WM_ICON");
    const auto [iw, ih] = icon_size();
    EXPECT_EQ(icon.output, "_NET_WM_ICON=" + std::to_string(iw) + "," + std::to_string(ih) + "\n");
    EXPECT_NE(dir.read("out.txt").find("tolvane: present cadence: "), std::string::npos) << dir.read("out.txt");

    ASSERT_TRUE(child.running());
    const Outcome r = child.stop(SIGINT, 20);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::string why;
    const JsonValue report = bringup::read_json(dir, "psx_last_run_report.json", &why);
    ASSERT_EQ(report.kind, JsonValue::kObject) << why;
    EXPECT_EQ(report["exit_origin"].text, "signal_sigint");
    for (const char *card : {"cards/card1.mcd", "cards/card2.mcd"})
        EXPECT_EQ(fs::file_size(dir.file(card)), 131072u) << card;
}

TEST_F(BringupXvfb, ATruncatedIconLeavesTheDefaultSilently) {
    ScratchDir dir("bringup_xvfb");
    ASSERT_TRUE(dir.ok());
    const std::string program = program_with_icon(dir, true);
    bringup::Child child(dir, program, args_for(dir, "demo.cue"), "SDL_VIDEO_DRIVER=x11");
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.wait_for_output("tolvane runtime: executing from PC=0xBFC00000", 30)) << dir.read("err.txt");
    ASSERT_GT(window_geometry(title_of(dir), 10).first, 0);
    const ToolRun icon = run_tool("xprop", kIconFormat + shell_word(title_of(dir)) + "_NET_WM_ICON");
    EXPECT_NE(icon.output.find("_NET_WM_ICON:  not found."), std::string::npos) << icon.output;
    const Outcome r = child.stop(SIGINT, 20);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("tolvane.png"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("tolvane.png"), std::string::npos) << r.out;
}

TEST_F(BringupXvfb, TheProgramRunsToItsEnd) {
    ScratchDir dir("bringup_xvfb");
    ASSERT_TRUE(dir.ok());
    const std::string program = program_with_icon(dir, false);
    const Outcome r = bringup::run(dir, program, args_for(dir, "disc_run.cue"), "SDL_VIDEO_DRIVER=x11");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("tolvane: present cadence: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("tolvane runtime: execution completed, PC=0x00000000\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("tolvane: headless frontend enabled"), std::string::npos);
}
