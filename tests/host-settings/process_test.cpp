// Leaving the start-up while the worker still runs: whether the launcher
// ends the start-up or a soft exit ends the process, the worker is joined
// first (a thread left running would end the process by terminate); on
// the road to the bring-up the join comes before it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace {

struct Process {
    int status = -1;  // exit status, -1 when it did not exit
    std::string err;
};

Process run_probe(const ScratchDir &dir, const std::string &launcher) {
    const std::string cmd = "cd " + shell_word(dir.path()) +
                            "&& env -u PSX_HEADLESS -u PSX_NO_LAUNCHER -u PSX_LAUNCHER_BOOT_TIMING "
                            "SDL_VIDEO_DRIVER=offscreen PROBE_LAUNCHER=" +
                            launcher + " " + shell_word(PSX_PROBE_PATH) + "--launcher >out.txt 2>err.txt";
    const int st = std::system(cmd.c_str());
    Process p;
    p.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    p.err = dir.read("err.txt");
    return p;
}

const std::string kEntered = "tolvane: main() entered\n";

TEST(WorkerProcess, TheLaunchersEndJoinsTheWorker) {
    ScratchDir dir("host_settings_run");
    ASSERT_TRUE(dir.ok());
    Process p = run_probe(dir, "end");
    EXPECT_EQ(p.status, 5);
    EXPECT_EQ(p.err, kEntered + "probe: launcher\nprobe: worker done\n");
}

TEST(WorkerProcess, ASoftExitJoinsTheWorker) {
    ScratchDir dir("host_settings_run");
    ASSERT_TRUE(dir.ok());
    Process p = run_probe(dir, "signal");
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.err, kEntered + "probe: launcher\nprobe: worker done\n");
}

TEST(WorkerProcess, TheBringUpComesAfterTheJoin) {
    ScratchDir dir("host_settings_run");
    ASSERT_TRUE(dir.ok());
    Process p = run_probe(dir, "play");
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.err, kEntered + "probe: launcher\nprobe: worker done\nprobe: bring-up\n");
}

}  // namespace
