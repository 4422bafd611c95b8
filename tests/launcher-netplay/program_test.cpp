// The program's launcher on an X server of its own: this system lends no
// netplay client and marks netplay unavailable, so its footer shows PLAY
// but no NETPLAY button and none of the netplay bars' buttons.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/launcher_program_input.h"
#include "tests/support/launcher_program_run.h"
#include "tests/support/scratch_dir.h"

namespace {

bool has_item(const std::string &line, const std::string &label) {
    return !program_input::item_text(line, label).empty();
}

TEST(NetplayProgram, NoNetplayButtonOrFooter) {
    ScratchDir scratch("netplay_program");
    ASSERT_TRUE(scratch.ok());
    LauncherProgramRun run(scratch.path(), PSX_PROGRAM, PSX_XVFB_FIXTURE);
    ASSERT_TRUE(run.ok()) << run.why();
    ASSERT_TRUE(run.start({"--launcher", "--bios", PSX_KIT_BIOS, "--disc", PSX_DEMO_DISC, "--memcard-dir",
                           scratch.path()}));
    const std::string line = run.wait_for([](const std::string &l) {
        return has_item(l, "Settings") && has_item(l, "PLAY");
    });
    std::ifstream log(run.log_file());
    ASSERT_NE(line, "") << std::string(std::istreambuf_iterator<char>(log), {});
    for (const char *label : {"NETPLAY", "Host Lobby", "Network Settings", "Refresh", "Join Direct", "Actions"})
        EXPECT_FALSE(has_item(line, label)) << label;
    run.stop();
}

}  // namespace
