// The start-up sequence as a process: the program itself, and the
// program's main with doubles of the phases whose modules do not exist yet
// (host-startup-probe), each run in a scratch working folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace {

struct Process {
    int status = -1;  // exit status, -1 when it did not exit
    std::string out, err;
};

// Runs program with args (shell words) in dir; env is put before it.
Process run_in(const ScratchDir &dir, const std::string &program, const std::string &args,
               const std::string &env = "") {
    std::string cmd = "cd " + shell_word(dir.path()) + "&& env -u PSX_HEADLESS -u PSX_LAUNCHER_BOOT_TIMING " +
                      "PSX_NO_LAUNCHER= " + env +
                      " " + shell_word(program) + args + " >out.txt 2>err.txt";
    int st = std::system(cmd.c_str());
    Process p;
    p.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    p.out = dir.read("out.txt");
    p.err = dir.read("err.txt");
    return p;
}

const std::string kEntered = "tolvane: main() entered\n";

}  // namespace

// Started through a link in the scratch folder, so no game.toml of the
// build is found and no settings.toml: every phase runs, and the bring-up
// ends the start-up at the BIOS it cannot find.
TEST(StartupProcess, RunsUpToTheBringUpsBiosChoice) {
    ScratchDir dir("host_startup_run");
    ASSERT_TRUE(dir.ok());
    std::error_code ec;
    std::filesystem::create_symlink(PSX_PROGRAM_PATH, dir.file("program"), ec);
    ASSERT_FALSE(ec) << ec.message();
    Process p = run_in(dir, dir.file("program"), "--bios x.bin");
    EXPECT_EQ(p.status, 1);
    const std::string tail = "tolvane: no BIOS selected; exiting.\n";
    ASSERT_GE(p.err.size(), tail.size()) << p.err;
    EXPECT_EQ(p.err.substr(0, kEntered.size()), kEntered);
    EXPECT_EQ(p.err.substr(p.err.size() - tail.size()), tail) << p.err;
    EXPECT_EQ(p.err.find("this build cannot"), std::string::npos) << p.err;
    EXPECT_EQ(p.out, "");
}

TEST(StartupProcess, RunsThePhasesInOrderWithTheirMarks) {
    ScratchDir dir("host_startup_run");
    ASSERT_TRUE(dir.ok());
    Process p = run_in(dir, PSX_PROBE_PATH, "game.bin --no-launcher");
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.err, kEntered +
                         "probe: mark host:main_enter\n"
                         "probe: codegen host sees 3 arguments\n"
                         "probe: mark host:crash_handlers\n"
                         "probe: bios game.bin, net bind 0.0.0.0:7877\n"
                         "probe: startup_game_config\n"
                         "probe: mark host:game_config_done\n"
                         "probe: mark host:pre_overlay_worker\n"
                         "probe: runtime_bringup\n"
                         "probe: guest_run\n");
}

TEST(StartupProcess, APhaseEndsTheStartUpWithItsExitCode) {
    ScratchDir dir("host_startup_run");
    ASSERT_TRUE(dir.ok());
    Process p = run_in(dir, PSX_PROBE_PATH, "", "PROBE_END_IN=startup_game_config:3");
    EXPECT_EQ(p.status, 3);
    EXPECT_NE(p.err.find("probe: startup_game_config\n"), std::string::npos) << p.err;
    EXPECT_EQ(p.err.find("probe: mark host:game_config_done"), std::string::npos) << p.err;
}

TEST(StartupProcess, AnAbsentPhaseStopsWithOneLine) {
    ScratchDir dir("host_startup_run");
    ASSERT_TRUE(dir.ok());
    Process p = run_in(dir, PSX_PROBE_PATH, "", "PROBE_ABSENT_IN=runtime_bringup");
    EXPECT_EQ(p.status, 1);
    const std::string tail = "probe: runtime_bringup\ntolvane: this build cannot bring up the console yet\n";
    ASSERT_GE(p.err.size(), tail.size());
    EXPECT_EQ(p.err.substr(p.err.size() - tail.size()), tail) << p.err;
}

TEST(StartupProcess, SoftExitInsideAPhaseEndsAtTheNextBoundary) {
    ScratchDir dir("host_startup_run");
    ASSERT_TRUE(dir.ok());
    Process p = run_in(dir, PSX_PROBE_PATH, "", "PROBE_RAISE_IN=startup_game_config");
    EXPECT_EQ(p.status, 0);
    EXPECT_NE(p.err.find("probe: startup_game_config\n"), std::string::npos) << p.err;
    EXPECT_EQ(p.err.find("probe: mark host:game_config_done"), std::string::npos) << p.err;
    const std::string report = dir.read("psx_last_run_report.json");
    EXPECT_NE(report.find("\"exit_origin\": \"signal_sigint\""), std::string::npos) << report.substr(0, 400);
    EXPECT_NE(report.find("\"reason\": \"atexit\""), std::string::npos) << report.substr(0, 400);
}
