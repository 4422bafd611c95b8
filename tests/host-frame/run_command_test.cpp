// The run command's road: its launch step (tools/run_launch.sh) on the
// built tree, as a child. Under the tests' X server with the x11 driver an
// xwd screenshot of the window, taken from the X server, shows the demo's
// picture (its background in the corners, its bottom bar, the cube in the
// middle) and SIGINT ends the program with status 0; without a display it
// says so in one line and runs headless until SIGINT.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_stop.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"
#include "tests/support/xvfb_display.h"
#include "tests/support/xwd_image.h"

namespace {

using namespace std::chrono_literals;

// The demo's colours (guest/demo/demo.c) on its 320x240 screen: its GP0
// fill, which rows 0..3 and 236..239 keep, and the ends of its bottom bar
// (rows 216..235, shaded from left to right; its text begins at row 222).
constexpr uint32_t kBackground = 0x20 << 16 | 10 << 8 | 8;  // rgb(8, 10, 32) as 0xBBGGRR
constexpr uint32_t kBarLeft = 140 << 16 | 60 << 8 | 20;
constexpr uint32_t kBarRight = 110 << 16 | 20 << 8 | 90;
constexpr double kTopRow = 1.5 / 240.0, kBottomRow = 238.5 / 240.0;
constexpr double kBarRow = 218.5 / 240.0;
constexpr double kLeftColumn = 1.5 / 320.0, kRightColumn = 318.5 / 320.0;

// Colours in 5-bit steps: VRAM keeps the top 5 bits of each component of
// a GP0 colour, and the window shows them widened again (the program's
// OpenGL default as c << 3 when drawn, about c·255/31 when filled), both
// c again after >> 3.
std::vector<int> shown(uint32_t bgr) {
    std::vector<int> rgb;
    for (int shift : {0, 8, 16}) rgb.push_back(int(bgr >> shift & 0xFF) >> 3);
    return rgb;
}

// The pixel at a fraction of the width and height (each below 1), in
// 5-bit steps.
std::vector<int> pixel(const XwdImage &img, double fx, double fy) {
    const uint8_t *p = img.at(int(fx * img.width), int(fy * img.height));
    return {p[0] >> 3, p[1] >> 3, p[2] >> 3};
}

bool near(const std::vector<int> &a, const std::vector<int> &b, int tolerance) {
    for (size_t i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

// The window's title: the scratch folder's name, so that the windows of
// tests running side by side on the one X server are told apart.
std::string title_of(const ScratchDir &dir) { return std::filesystem::path(dir.path()).filename().string(); }

// The launch step started in dir, with or without a display, its output
// into the file `log`; its pid.
pid_t launch(const ScratchDir &scratch, const std::string &log, bool display) {
    const std::string dir = scratch.path();
    const std::string title = title_of(scratch);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(dir.c_str()) != 0) _exit(90);
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    dup2(fd, 2);
    if (display) {
        setenv("SDL_VIDEO_DRIVER", "x11", 1);
    } else {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    setenv("SDL_AUDIO_DRIVER", "dummy", 1);
    execl("/bin/bash", "bash", PSX_RUN_LAUNCH, PSX_BUILD_DIR, "--memcard-dir", dir.c_str(), "--window-title",
          title.c_str(), (char *)nullptr);
    _exit(91);
}

TEST(RunCommand, UnderXvfbTheWindowShowsTheDemoAndSigintEndsItWithStatusZero) {
    std::string why;
    ASSERT_TRUE(xvfb_use_display(PSX_XVFB_DIR, &why)) << why;
    ScratchDir dir("host_frame_run_x11");
    ASSERT_TRUE(dir.ok());
    const pid_t pid = launch(dir, dir.file("run.log"), true);
    ASSERT_GT(pid, 0);

    // The window, once the demo draws into it: the background in the corners.
    XwdImage img;
    bool drawn = false;
    for (int attempt = 0; attempt < 40 && !drawn; ++attempt) {
        std::this_thread::sleep_for(500ms);
        const std::string shot = dir.file("window.xwd");
        const ToolRun xwd = run_tool("xwd", std::string("-silent -name ") + shell_word(title_of(dir)) + "-out " +
                                                shell_word(shot));
        if (xwd.status != 0) continue;
        if (!xwd_decode(read_bytes(shot), &img, &why)) continue;
        drawn = near(pixel(img, 0.5, kTopRow), shown(kBackground), 0);
    }
    const int status = child_interrupt_and_wait(pid);
    ASSERT_TRUE(drawn) << "no demo picture in the window: " << why << "\n" << dir.read("run.log");

    for (double fx : {kLeftColumn, kRightColumn})
        for (double fy : {kTopRow, kBottomRow})
            EXPECT_EQ(pixel(img, fx, fy), shown(kBackground)) << "corner " << fx << ", " << fy;
    // The bar's ends, within its shading and dithering (3 steps).
    EXPECT_TRUE(near(pixel(img, kLeftColumn, kBarRow), shown(kBarLeft), 3));
    EXPECT_TRUE(near(pixel(img, kRightColumn, kBarRow), shown(kBarRight), 3));
    EXPECT_FALSE(near(pixel(img, 0.5, 0.5), shown(kBackground), 3)) << "the cube in the middle";
    EXPECT_EQ(status, 0) << dir.read("run.log");
}

TEST(RunCommand, WithoutADisplayItSaysSoAndRunsHeadless) {
    ScratchDir dir("host_frame_run_headless");
    ASSERT_TRUE(dir.ok());
    const pid_t pid = launch(dir, dir.file("run.log"), false);
    ASSERT_GT(pid, 0);
    // Two seconds of the headless run once it has begun (the start-up's own
    // time depends on the machine's load).
    constexpr const char *kHeadless = "tolvane: headless frontend enabled";
    for (int i = 0; i < 600 && dir.read("run.log").find(kHeadless) == std::string::npos; ++i)
        std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(child_interrupt_and_wait(pid), 0);
    const std::string log = dir.read("run.log");
    EXPECT_EQ(log.rfind("run: no display found; running the demo headless, without a window (Ctrl+C ends it)\n", 0),
              0u)
        << log;
    EXPECT_NE(log.find(kHeadless), std::string::npos) << log;
}

}  // namespace
