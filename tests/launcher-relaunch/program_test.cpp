// Through the program under the tests' X server: with --launcher it opens
// the launcher's window, which ends through the frame loop's stand-in as a
// quit, says so and exits 0 with the files beside the program unchanged;
// the run command's launch step still boots the demo's disc in its window
// without the launcher (the demo's picture read back from the X server).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "tests/launcher-relaunch/relaunch_world.h"
#include "tests/support/child_stop.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"
#include "tests/support/xvfb_display.h"
#include "tests/support/xwd_image.h"

namespace relaunch_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The files beside the program that a launcher run must leave alone, each
// with its contents ("(absent)" when there is none).
std::map<std::string, std::string> beside_program() {
    std::map<std::string, std::string> files;
    const fs::path dir = fs::path(PSX_PROGRAM).parent_path();
    for (const char *name : {"settings.toml", "bios.cfg", "disc.cfg"})
        files[name] = fs::exists(dir / name) ? slurp((dir / name).string()) : "(absent)";
    return files;
}

// Starts words[0] with the rest as arguments in dir, under the x11
// driver with boot timing on, its output into log.
pid_t start(const std::string &dir, const std::string &log, const std::vector<std::string> &words) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(dir.c_str()) != 0) _exit(90);
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    dup2(fd, 2);
    setenv("SDL_VIDEO_DRIVER", "x11", 1);
    setenv("SDL_AUDIO_DRIVER", "dummy", 1);
    setenv("PSX_LAUNCHER_BOOT_TIMING", "1", 1);
    unsetenv("PSX_NO_LAUNCHER");
    unsetenv("PSX_HEADLESS");
    std::vector<char *> argv;
    for (const std::string &w : words) argv.push_back(const_cast<char *>(w.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(91);
}

class Program : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        std::string why;
        ASSERT_TRUE(xvfb_use_display(PSX_XVFB_DIR, &why)) << why;
    }
    ScratchDir scratch{"launcher_program"};
};

TEST_F(Program, LauncherSwitchOpensTheWindowAndEndsAsAQuit) {
    const auto before = beside_program();
    const std::string log = scratch.file("run.log");
    // The launcher window presents three frames, then closes as a quit.
    setenv("LNG_SMOKE_FRAMES", "3", 1);
    const pid_t pid = start(scratch.path(), log,
                            {PSX_PROGRAM, "--launcher", "--bios", PSX_KIT_BIOS, "--disc", PSX_DEMO_DISC,
                             "--memcard-dir", scratch.path()});
    unsetenv("LNG_SMOKE_FRAMES");
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::string out = slurp(log);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_NE(out.find("ms  vui:platform_open:window+gl_ready\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ms  vui:first_swap\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ms  vui:platform_closed\n"), std::string::npos) << out;
    EXPECT_NE(out.find("tolvane: launcher closed; exiting.\n"), std::string::npos) << out;
    EXPECT_EQ(beside_program(), before);
}

// The program prints no guest text of its own, so the demo is seen in its
// window: the scratch folder's name titles it, and an xwd screenshot from
// the X server shows the demo's background fill in its top rows.
TEST_F(Program, RunCommandBootsTheDemoWithoutTheLauncher) {
    const std::string log = scratch.file("run.log");
    const std::string title = fs::path(scratch.path()).filename().string();
    const pid_t pid = start(scratch.path(), log,
                            {"/bin/bash", PSX_RUN_LAUNCH, PSX_BUILD_DIR, "--renderer", "opengl", "--memcard-dir",
                             scratch.path(), "--window-title", title});
    ASSERT_GT(pid, 0);
    bool drawn = false;
    std::string why;
    for (int attempt = 0; attempt < 120 && !drawn; ++attempt) {
        std::this_thread::sleep_for(500ms);
        const std::string shot = scratch.file("window.xwd");
        XwdImage img;
        const ToolRun xwd = run_tool("xwd", " -silent -name " + shell_word(title) + "-out " + shell_word(shot));
        if (xwd.status != 0 || !xwd_decode(read_bytes(shot), &img, &why)) continue;
        // The demo's fill, rgb(8, 10, 32), in 5-bit steps.
        const uint8_t *p = img.at(img.width / 2, int(1.5 / 240.0 * img.height));
        drawn = (p[0] >> 3) == (8 >> 3) && (p[1] >> 3) == (10 >> 3) && (p[2] >> 3) == (32 >> 3);
    }
    const int status = child_interrupt_and_wait(pid);
    const std::string out = slurp(log);
    EXPECT_TRUE(drawn) << why << "\n" << out;
    EXPECT_NE(out.find("tolvane runtime: executing from PC="), std::string::npos) << out;
    EXPECT_EQ(out.find("vui:"), std::string::npos) << out;
    EXPECT_EQ(out.find("[launcher]"), std::string::npos) << out;
    EXPECT_EQ(status, 0) << out;
}

}  // namespace
}  // namespace relaunch_test
