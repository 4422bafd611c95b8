// The program's launcher window end to end: a copy of the program on an
// X server of its own opens the launcher (--launcher), records its frames
// into the probe file, and shows the page frame's background; it is ended
// by its id. A first SIGINT or SIGTERM closes the launcher window as a
// window close does: the quit answer and exit status 0.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <string>

#include "launcher/launcher_theme.h"
#include "tests/support/launcher_program_run.h"
#include "tests/support/scratch_dir.h"

namespace {

std::string read_text(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LauncherProgram, TheLauncherWindowDrawsFramesIntoTheProbe) {
    ScratchDir scratch("launcher_program_run");
    ASSERT_TRUE(scratch.ok());
    LauncherProgramRun run(scratch.path(), PSX_PROGRAM, PSX_XVFB_FIXTURE);
    ASSERT_TRUE(run.ok()) << run.why();
    ASSERT_TRUE(run.start({"--launcher", "--bios", PSX_KIT_BIOS, "--disc", PSX_DEMO_DISC, "--memcard-dir",
                           scratch.path()}));
    const std::string first =
        run.wait_for([](const std::string &line) { return line.find("\"view:0\"") != std::string::npos; });
    ASSERT_NE(first, "") << read_text(run.log_file());
    EXPECT_EQ(first.rfind("{\"frame\":1,", 0), 0u) << first;
    EXPECT_NE(first.find("\"fonts_built:1\""), std::string::npos) << first;
    // The page frame's background between the theme's bg and bg_panel
    // (its gradient) in the middle of the screen.
    const LauncherTheme th = launcher_theme_from_key("psx");
    const float ends[2][3] = {{th.bg.r, th.bg.g, th.bg.b}, {th.bg_panel.r, th.bg_panel.g, th.bg_panel.b}};
    const auto between = [&](const XwdImage &img, std::string *off) {
        const uint8_t *p = img.at(img.width / 2, img.height / 2);
        bool in = true;
        for (int i = 0; i < 3; ++i) {
            const int a = int(ends[0][i] * 255 + 0.5f), b = int(ends[1][i] * 255 + 0.5f);
            in &= int(p[i]) >= std::min(a, b) - 1 && int(p[i]) <= std::max(a, b) + 1;
            if (off) *off += std::to_string(p[i]) + " in " + std::to_string(a) + ".." + std::to_string(b) + "; ";
        }
        return in;
    };
    XwdImage img;
    std::string why;
    const bool shown = run.shot_until("", &img, [&](const XwdImage &i) { return between(i, nullptr); }, &why);
    std::string seen;
    if (img.width > 0) between(img, &seen);
    EXPECT_TRUE(shown) << why << ": " << seen;
    EXPECT_EQ(run.stop(), -1);
}

// One soft signal, sent while the launcher window draws its frames.
TEST(LauncherProgram, AFirstSoftSignalClosesTheLauncherWithTheQuitAnswer) {
    const struct {
        const char *name;
        int sig;
    } cases[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch(std::string("launcher_program_signal_") + c.name);
        ASSERT_TRUE(scratch.ok());
        LauncherProgramRun run(scratch.path(), PSX_PROGRAM, PSX_XVFB_FIXTURE);
        ASSERT_TRUE(run.ok()) << run.why();
        ASSERT_TRUE(run.start({"--launcher", "--bios", PSX_KIT_BIOS, "--disc", PSX_DEMO_DISC, "--memcard-dir",
                               scratch.path()}));
        ASSERT_NE(run.wait_for([](const std::string &line) { return line.find("\"view:0\"") != std::string::npos; }),
                  "")
            << read_text(run.log_file());
        ASSERT_TRUE(run.signal(c.sig));
        EXPECT_EQ(run.wait_end(), 0) << read_text(run.log_file());
        const std::string log = read_text(run.log_file());
        EXPECT_NE(log.find("tolvane: launcher closed; exiting."), std::string::npos) << log;
        EXPECT_EQ(log.find("tolvane: this build cannot"), std::string::npos) << log;
    }
}

}  // namespace
