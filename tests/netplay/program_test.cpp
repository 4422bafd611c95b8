// The program, headless through our BIOS with a disc the netplay checks
// accept: PSX_NETPLAY and PSX_NET_BIND alone, with no netplay option on the
// command line, take it to the session start, which this build refuses;
// without them the same run goes to its end.
#include <gtest/gtest.h>

#include <string>

#include "tests/host-bringup/bringup_process.h"

namespace {

std::string args() {
    return " --headless --bios " + shell_word(bringup::kit_bios()) + "--disc " +
           shell_word(bringup::disc("disc_run.cue"));
}

}  // namespace

TEST(NetplayProgram, TheEnvironmentAloneReachesTheSessionStart) {
    ScratchDir dir("netplay_program");
    ASSERT_TRUE(dir.ok());
    const std::string program = bringup::link_program(dir, PSX_PROGRAM_PATH);
    const bringup::Outcome r =
        bringup::run(dir, program, args(), "PSX_NETPLAY=1 PSX_NET_BIND=127.0.0.1:9000");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("tolvane: netplay start failed (-1) \xE2\x80\x94 built without vorlin-net, or bind/peer "
                         "invalid (slot=0 bind=127.0.0.1:9000 peer=)\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("tolvane runtime: executing from"), std::string::npos) << r.out;
}

TEST(NetplayProgram, WithoutTheVariablesTheRunIsUnchanged) {
    ScratchDir dir("netplay_program");
    ASSERT_TRUE(dir.ok());
    const std::string program = bringup::link_program(dir, PSX_PROGRAM_PATH);
    const bringup::Outcome r = bringup::run(dir, program, args());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("tolvane runtime: execution completed"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("netplay"), std::string::npos) << r.err;
}
