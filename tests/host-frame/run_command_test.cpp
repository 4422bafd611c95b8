// The run command's road: its launch step (tools/run_launch.sh) on the
// built tree, as a child. Under the tests' X server with the x11 driver an
// xwd screenshot of the window, taken from the X server, shows the demo's
// picture (its background in the corners, its bottom bar, the cube in the
// middle) and SIGINT ends the program with status 0; without a display it
// says so in one line and runs headless until SIGINT.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/child_stop.h"
#include "tests/support/demo_window.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/xvfb_display.h"

namespace {

using namespace std::chrono_literals;

TEST(RunCommand, UnderXvfbTheWindowShowsTheDemoAndSigintEndsItWithStatusZero) {
    std::string why;
    ASSERT_TRUE(xvfb_use_display(PSX_XVFB_DIR, &why)) << why;
    ScratchDir dir("host_frame_run_x11");
    ASSERT_TRUE(dir.ok());
    const pid_t pid = demo_window::launch(dir, dir.file("run.log"));
    ASSERT_GT(pid, 0);
    XwdImage img;
    // Up to a minute: the start-up's own time depends on the machine's load.
    const bool drawn = demo_window::wait_for_picture(dir, 120, &img, &why);
    const int status = child_interrupt_and_wait(pid);
    ASSERT_TRUE(drawn) << "no demo picture in the window: " << why << "\n" << dir.read("run.log");
    demo_window::expect_demo_picture(img);
    EXPECT_EQ(status, 0) << dir.read("run.log");
}

TEST(RunCommand, WithoutADisplayItSaysSoAndRunsHeadless) {
    ScratchDir dir("host_frame_run_headless");
    ASSERT_TRUE(dir.ok());
    demo_window::Launch how;
    how.display = false;
    const pid_t pid = demo_window::launch(dir, dir.file("run.log"), how);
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
