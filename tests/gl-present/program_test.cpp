// The program on the demo's disc with --renderer opengl, through the run
// command's launch step under the tests' X server (x11 driver, no
// launcher): an xwd screenshot of its window, taken from the X server,
// shows the demo's picture as the run command's test reads it (its
// background in the corners, the ends of its bottom bar, the cube in the
// middle), and SIGINT ends it with status 0.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/child_stop.h"
#include "tests/support/demo_window.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/xvfb_display.h"

namespace {

TEST(GlPresentProgram, UnderXvfbTheOpenGlWindowShowsTheDemo) {
    std::string why;
    ASSERT_TRUE(xvfb_use_display(PSX_XVFB_DIR, &why)) << why;
    ScratchDir dir("gl_present_program_x11");
    ASSERT_TRUE(dir.ok());
    demo_window::Launch how;
    how.args = {"--renderer", "opengl"};
    const pid_t pid = demo_window::launch(dir, dir.file("run.log"), how);
    ASSERT_GT(pid, 0);
    XwdImage img;
    const bool drawn = demo_window::wait_for_picture(dir, 60, &img, &why);
    const int status = child_interrupt_and_wait(pid);
    const std::string log = dir.read("run.log");
    ASSERT_TRUE(drawn) << "no demo picture in the window: " << why << "\n" << log;
    EXPECT_NE(log.find("tolvane: GL GPU pipeline ready"), std::string::npos) << log;
    demo_window::expect_demo_picture(img);
    EXPECT_EQ(status, 0) << log;
}

}  // namespace
