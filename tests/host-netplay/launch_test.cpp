// A netplay launch of the program as a child process, headless through our
// BIOS: the refusals of the start checks in their order (the disc, the bind
// address, the start itself, which this build always refuses), each ending
// the run with exit code 1 before the guest starts, and the mods cleared
// for the session instead of committed (the launch probe records both).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/host-bringup/bringup_process.h"

using bringup::Outcome;

namespace {

// The program run to its end with both streams in one file, in the order
// the program wrote them (both are line-buffered).
Outcome run_merged(const ScratchDir &dir, const std::string &program, const std::string &args,
                   const std::string &env) {
    std::string cmd = bringup::command(dir, program, args, env);
    const std::string split = " >out.txt 2>err.txt";
    cmd.replace(cmd.rfind(split), split.size(), " >out.txt 2>&1");
    return bringup::finish(dir, std::system(cmd.c_str()));
}

void expect_in_order(const std::string &text, const std::vector<std::string> &lines) {
    size_t at = 0;
    for (const std::string &line : lines) {
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << line << "\n" << text;
        at = found + line.size();
    }
}

const char *const kEmDash = "\xE2\x80\x94";

}  // namespace

TEST(NetplayLaunch, EachRefusalEndsTheStartUp) {
    const std::string bios = "--bios " + shell_word(bringup::kit_bios());
    const std::string cue = shell_word(bringup::disc("disc_run.cue"));
    const std::string iso = shell_word(bringup::disc("disc_run.iso"));
    const std::string refused = std::string("tolvane: netplay refused ") + kEmDash + " ";
    struct Case {
        const char *name;
        bool probe;       // the launch probe, else the program itself
        bool cue_policy;  // a game.toml whose netplay policy asks for a cue sheet
        std::string args, env;
        std::vector<std::string> lines;  // in this order
        bool cleared;                    // the probe saw the mods cleared
    };
    const Case cases[] = {
        {"empty bind after the disc check", false, false,
         "--headless --netplay --net-bind '' " + bios + "--disc " + cue, "",
         {std::string("tolvane: netplay ") + kEmDash +
              " dual-raster (SW@1x CPU-auth + OpenGL present quality; no FBO readback)\n",
          "tolvane: renderer backend requested: opengl (netplay dual-raster)\n", "tolvane: headless frontend enabled\n",
          refused + "empty bind (bind='' peer='' session=1)\n"},
         false},
        {"no disc and no launcher verdict", false, false, "--headless --netplay " + bios, "",
         {"tolvane: headless frontend enabled\n",
          refused + "no verified disc TOC fingerprint (mount the supported .cue dump)\n"},
         false},
        {"a single image where the policy wants a cue sheet", false, true,
         "--headless --netplay --game game.toml " + bios + "--disc " + iso, "",
         {refused + "disc mount not valid for online (Netplay requires the full .cue (with all track files), not a "
                    "bare .bin / incomplete dump.)\n"},
         false},
        {"every check passed", true, true, "--headless --netplay --renderer vulkan --game game.toml " + bios +
                                               "--disc " + cue, "",
         {"mods double: clear for netplay\n",
          std::string("tolvane: netplay ") + kEmDash +
              " Vulkan present not yet CPU-auth; using software window (was vulkan)\n",
          "tolvane: renderer backend requested: software (netplay sim)\n", "tolvane: headless frontend enabled\n",
          std::string("tolvane: netplay start failed (-1) ") + kEmDash +
              " built without vorlin-net, or bind/peer invalid (slot=0 bind=0.0.0.0:7877 peer=)\n"},
         true},
        {"the mods cannot be cleared", true, false, "--headless --netplay " + bios + "--disc " + cue,
         "NETPLAY_PROBE_CLEAR_ERROR=locked",
         {"mods double: clear for netplay\n", "tolvane: cannot clear mods for netplay: locked\n"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("netplay_launch");
        ASSERT_TRUE(dir.ok());
        if (c.cue_policy)
            std::ofstream(dir.file("game.toml"))
                << "[game]\nname = \"disc_run\"\nid = \"TOLV-00002\"\nexe = \"" << bringup::guest("disc_run.exe")
                << "\"\n\n[netplay]\nrequire_cue = true\n\n[recompiler]\nseeds = \"none\"\nout_dir = \"generated\"\n";
        const std::string program = bringup::link_program(dir, c.probe ? PSX_LAUNCH_PROBE : PSX_PROGRAM_PATH);
        const Outcome r = run_merged(dir, program, c.args, c.env);
        EXPECT_EQ(r.status, 1) << r.out;
        expect_in_order(r.out, c.lines);
        EXPECT_EQ(r.out.find("tolvane runtime: executing from"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("mods double: commit"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("mods double: clear for netplay") != std::string::npos, c.cleared) << r.out;
    }
}

// Without netplay the same probe commits the player's mods and runs the
// guest to its end.
TEST(NetplayLaunch, AnOfflineRunCommitsTheMods) {
    ScratchDir dir("netplay_launch");
    ASSERT_TRUE(dir.ok());
    const std::string program = bringup::link_program(dir, PSX_LAUNCH_PROBE);
    const Outcome r = run_merged(dir, program,
                                 "--headless --bios " + shell_word(bringup::kit_bios()) + "--disc " +
                                     shell_word(bringup::disc("disc_run.cue")),
                                 "");
    EXPECT_EQ(r.status, 0) << r.out;
    expect_in_order(r.out, {"mods double: commit\n", "tolvane runtime: execution completed"});
    EXPECT_EQ(r.out.find("mods double: clear"), std::string::npos) << r.out;
}
