// The demo's window as a player meets it, seen from outside the program:
// the run command's launch step (tools/run_launch.sh) started as a child in
// a scratch folder, its window read back from the X server with xwd and
// checked where the demo's colours are known. Tests that use it define
// PSX_RUN_LAUNCH and PSX_BUILD_DIR.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"
#include "tests/support/xwd_image.h"

namespace demo_window {

// The demo's colours (guest/demo/demo.c) on its 320x240 screen as 0xBBGGRR:
// its GP0 fill, which rows 0..3 and 236..239 keep, and the ends of its
// bottom bar (rows 216..235, shaded from left to right; its text begins at
// row 222). Rows and columns as fractions of the screen.
constexpr uint32_t kBackground = 0x20 << 16 | 10 << 8 | 8;  // rgb(8, 10, 32)
constexpr uint32_t kBarLeft = 140 << 16 | 60 << 8 | 20;
constexpr uint32_t kBarRight = 110 << 16 | 20 << 8 | 90;
constexpr double kTopRow = 1.5 / 240.0, kBottomRow = 238.5 / 240.0, kBarRow = 218.5 / 240.0;
constexpr double kLeftColumn = 1.5 / 320.0, kRightColumn = 318.5 / 320.0;

// Colours in 5-bit steps: VRAM keeps the top 5 bits of each component of a
// GP0 colour, and the window shows them widened again (c << 3 when drawn,
// about c·255/31 from a hardware renderer's fill), both c again after >> 3.
inline std::vector<int> shown(uint32_t bgr) {
    std::vector<int> rgb;
    for (int shift : {0, 8, 16}) rgb.push_back(int(bgr >> shift & 0xFF) >> 3);
    return rgb;
}

// The pixel at a fraction of the width and height (each below 1), in
// 5-bit steps.
inline std::vector<int> pixel(const XwdImage &img, double fx, double fy) {
    const uint8_t *p = img.at(int(fx * img.width), int(fy * img.height));
    return {p[0] >> 3, p[1] >> 3, p[2] >> 3};
}

inline bool near(const std::vector<int> &a, const std::vector<int> &b, int tolerance) {
    for (size_t i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

// The window's title: the scratch folder's name, so that the windows of
// tests running side by side on the one X server are told apart.
inline std::string title_of(const ScratchDir &dir) { return std::filesystem::path(dir.path()).filename().string(); }

struct Launch {
    bool display = true;                                      // x11 driver, else no display at all
    std::vector<std::string> args;                            // before the card folder and the title
    std::vector<std::pair<std::string, std::string>> env;     // set in the child
};

// The launch step started in the scratch folder, its output into the file
// `log`; its pid.
inline pid_t launch(const ScratchDir &scratch, const std::string &log, const Launch &how = {}) {
    const std::string dir = scratch.path(), title = title_of(scratch);
    std::vector<std::string> words = {"bash", PSX_RUN_LAUNCH, PSX_BUILD_DIR};
    words.insert(words.end(), how.args.begin(), how.args.end());
    words.insert(words.end(), {"--memcard-dir", dir, "--window-title", title});
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(dir.c_str()) != 0) _exit(90);
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    dup2(fd, 2);
    if (how.display) {
        setenv("SDL_VIDEO_DRIVER", "x11", 1);
    } else {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    setenv("SDL_AUDIO_DRIVER", "dummy", 1);
    for (const auto &[name, value] : how.env) setenv(name.c_str(), value.c_str(), 1);
    execv("/bin/bash", argv.data());
    _exit(91);
}

// The demo's picture: the background in the corners and the top row, the
// bar's ends within its shading and dithering (3 steps), something else in
// the middle.
inline bool is_demo_picture(const XwdImage &img) {
    for (double fx : {kLeftColumn, kRightColumn})
        for (double fy : {kTopRow, kBottomRow})
            if (pixel(img, fx, fy) != shown(kBackground)) return false;
    return pixel(img, 0.5, kTopRow) == shown(kBackground) &&
           near(pixel(img, kLeftColumn, kBarRow), shown(kBarLeft), 3) &&
           near(pixel(img, kRightColumn, kBarRow), shown(kBarRight), 3) &&
           !near(pixel(img, 0.5, 0.5), shown(kBackground), 3);
}

// The window's picture once the demo's frame is wholly in it, tried every
// half second (a read-back taken while the window is being drawn, or before
// its first frames are done, is tried again); false when it never is.
inline bool wait_for_picture(const ScratchDir &dir, int attempts, XwdImage *img, std::string *why) {
    using namespace std::chrono_literals;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::this_thread::sleep_for(500ms);
        const std::string shot = dir.file("window.xwd");
        const ToolRun xwd =
            run_tool("xwd", std::string("-silent -name ") + shell_word(title_of(dir)) + "-out " + shell_word(shot));
        if (xwd.status != 0 || !xwd_decode(read_bytes(shot), img, why)) continue;
        if (is_demo_picture(*img)) return true;
    }
    return false;
}

// The demo's picture (is_demo_picture), each part expected on its own.
inline void expect_demo_picture(const XwdImage &img) {
    for (double fx : {kLeftColumn, kRightColumn})
        for (double fy : {kTopRow, kBottomRow})
            EXPECT_EQ(pixel(img, fx, fy), shown(kBackground)) << "corner " << fx << ", " << fy;
    EXPECT_TRUE(near(pixel(img, kLeftColumn, kBarRow), shown(kBarLeft), 3));
    EXPECT_TRUE(near(pixel(img, kRightColumn, kBarRow), shown(kBarRight), 3));
    EXPECT_FALSE(near(pixel(img, 0.5, 0.5), shown(kBackground), 3)) << "the cube in the middle";
}

}  // namespace demo_window
