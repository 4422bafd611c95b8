// The mod setters through the program: a double of the mod plugins calls
// them while the bring-up activates the plan, and the bring-up turns what
// they stored into turbo loads and the disc speed. Headless boots of the
// bring-up test program from its disc through our BIOS.
#include <gtest/gtest.h>

#include <string>

#include "tests/host-bringup/bringup_process.h"

using bringup::Outcome;

namespace {

Outcome boot_with_plugin(const ScratchDir &dir, const std::string &plugin) {
    const std::string program = bringup::link_program(dir, PSX_MOD_PLUGINS_PROGRAM);
    const std::string args = " --headless --bios " + shell_word(bringup::kit_bios()) + " --disc " +
                             shell_word(bringup::disc("disc_run.cue"));
    return bringup::run(dir, program, args, plugin.empty() ? "" : "HOST_SERVICES_MOD_PLUGIN=" + plugin);
}

TEST(ModSettersAtBringup, LoadAccelerationTurnsTurboLoadsOnWithTheAudioSink) {
    ScratchDir dir("services_bringup");
    ASSERT_TRUE(dir.ok());
    const Outcome r = boot_with_plugin(dir, "load");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("tolvane: mod selected 4x load acceleration (10 release frames)\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("mod double: turbo_loads=1 multiplier=4 release=10 sink=1\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("tolvane: disc speed divisor="), std::string::npos) << "the disc speed stays 1x";
}

TEST(ModSettersAtBringup, DiscSpeedReachesTheDrive) {
    ScratchDir dir("services_bringup");
    ASSERT_TRUE(dir.ok());
    const Outcome r = boot_with_plugin(dir, "disc");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("tolvane: disc speed divisor=4 (applied post-BIOS, instant budget "), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("load acceleration"), std::string::npos);
    EXPECT_NE(r.out.find("mod double: turbo_loads=0 "), std::string::npos) << r.out;
}

TEST(ModSettersAtBringup, WithoutAPluginNothingIsSelected) {
    ScratchDir dir("services_bringup");
    ASSERT_TRUE(dir.ok());
    const Outcome r = boot_with_plugin(dir, "");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("tolvane: mod selected"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("tolvane: disc speed divisor="), std::string::npos) << r.out;
}

}  // namespace
