// The program on the demo's disc with --renderer vulkan, through the run
// command's launch step under the tests' X server (x11 driver, lavapipe,
// no launcher): an xwd screenshot of its window, taken from the X server,
// shows the demo's picture as the run command's test reads it (its
// background in the corners, the ends of its bottom bar, the cube in the
// middle), and SIGINT ends it with status 0.
#include <gtest/gtest.h>

#include <fcntl.h>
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

// The demo's colours (guest/demo/demo.c) as 0xBBGGRR: its background fill
// and the ends of its shaded bottom bar; rows and columns as fractions of
// its 320x240 screen.
constexpr uint32_t kBackground = 0x20 << 16 | 10 << 8 | 8;
constexpr uint32_t kBarLeft = 140 << 16 | 60 << 8 | 20;
constexpr uint32_t kBarRight = 110 << 16 | 20 << 8 | 90;
constexpr double kTopRow = 1.5 / 240.0, kBottomRow = 238.5 / 240.0, kBarRow = 218.5 / 240.0;
constexpr double kLeftColumn = 1.5 / 320.0, kRightColumn = 318.5 / 320.0;

// Colours in 5-bit steps, as VRAM keeps them.
std::vector<int> shown(uint32_t bgr) { return {int(bgr & 0xFF) >> 3, int(bgr >> 8 & 0xFF) >> 3, int(bgr >> 16 & 0xFF) >> 3}; }

std::vector<int> pixel(const XwdImage &img, double fx, double fy) {
    const uint8_t *p = img.at(int(fx * img.width), int(fy * img.height));
    return {p[0] >> 3, p[1] >> 3, p[2] >> 3};
}

bool near(const std::vector<int> &a, const std::vector<int> &b, int tolerance) {
    for (size_t i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

std::string title_of(const ScratchDir &dir) { return std::filesystem::path(dir.path()).filename().string(); }

pid_t launch(const ScratchDir &scratch, const std::string &log) {
    const std::string dir = scratch.path(), title = title_of(scratch);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(dir.c_str()) != 0) _exit(90);
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    dup2(fd, 2);
    setenv("SDL_VIDEO_DRIVER", "x11", 1);
    setenv("SDL_AUDIO_DRIVER", "dummy", 1);
    setenv("VK_DRIVER_FILES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
    setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
    execl("/bin/bash", "bash", PSX_RUN_LAUNCH, PSX_BUILD_DIR, "--no-launcher", "--renderer", "vulkan",
          "--memcard-dir", dir.c_str(), "--window-title", title.c_str(), (char *)nullptr);
    _exit(91);
}

TEST(VkPresentProgram, UnderXvfbTheVulkanWindowShowsTheDemo) {
    std::string why;
    ASSERT_TRUE(xvfb_use_display(PSX_XVFB_DIR, &why)) << why;
    ScratchDir dir("vk_present_program_x11");
    ASSERT_TRUE(dir.ok());
    const pid_t pid = launch(dir, dir.file("run.log"));
    ASSERT_GT(pid, 0);
    XwdImage img;
    bool drawn = false;
    for (int attempt = 0; attempt < 60 && !drawn; ++attempt) {
        std::this_thread::sleep_for(500ms);
        const std::string shot = dir.file("window.xwd");
        const ToolRun xwd =
            run_tool("xwd", std::string(" -silent -name ") + shell_word(title_of(dir)) + " -out " + shell_word(shot));
        if (xwd.status != 0) continue;
        const std::string bytes = dir.read("window.xwd");
        if (!xwd_decode(std::vector<uint8_t>(bytes.begin(), bytes.end()), &img, &why)) continue;
        drawn = near(pixel(img, 0.5, kTopRow), shown(kBackground), 0);
    }
    const int status = child_interrupt_and_wait(pid);
    const std::string log = dir.read("run.log");
    ASSERT_TRUE(drawn) << "no demo picture in the window: " << why << "\n" << log;
    EXPECT_NE(log.find("tolvane: vulkan: instance/device/swapchain/VRAM + raw mirror/pipelines ready"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("falling back to software"), std::string::npos) << log;
    EXPECT_EQ(log.find("present pass unavailable"), std::string::npos) << log;
    for (double fx : {kLeftColumn, kRightColumn})
        for (double fy : {kTopRow, kBottomRow})
            EXPECT_EQ(pixel(img, fx, fy), shown(kBackground)) << "corner " << fx << ", " << fy;
    EXPECT_TRUE(near(pixel(img, kLeftColumn, kBarRow), shown(kBarLeft), 3));
    EXPECT_TRUE(near(pixel(img, kRightColumn, kBarRow), shown(kBarRight), 3));
    EXPECT_FALSE(near(pixel(img, 0.5, 0.5), shown(kBackground), 3)) << "the cube in the middle";
    EXPECT_EQ(status, 0) << log;
}

}  // namespace
