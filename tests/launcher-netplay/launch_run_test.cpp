// A match launch through the launcher's own run under the tests' X server
// (the page frame's harness, tests/launcher-frame/frame_world.h): the
// scripted client's pending launch on the lobby list ends the run with
// play and the record copied whole into the model.
#include <cstring>

#include "launcher/launcher_ops.h"
#include "tests/launcher-frame/frame_world.h"
#include "tests/support/netplay_script.h"

namespace frame_test {
namespace {

using NetplayLaunchRun = FrameWorld;

// The script and the table are globals because the model and current() keep pointers to them after
// the setup lambda has returned. It also lets lambdas without captures reach them.
netplay_script::Script s_script;
VorlinLauncherCNetplayCallbacks s_table;

TEST_F(NetplayLaunchRun, APendingLaunchAnswersPlay) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    const ChildEnd end = run_steps(
        [](LauncherModel *m) {
            s_table = netplay_script::table();
            netplay_script::current() = &s_script;
            s_script.connected = 1;
            s_script.launch_pending = 1;
            // One mark in the first field and one far into the body, so a copy that leaves out
            // either part differs in the memcmp below.
            s_script.launch.pending = 0x5157;
            s_script.launch.body[235] = 0x42;
            std::snprintf(m->settings.lobby_player_name, sizeof m->settings.lobby_player_name, "Ann");
            m->netplay = &s_table;
            // Together with view 3 this puts the launcher on the lobby list, where the pending
            // launch is picked up. The step list is empty, as the launch has to end the run by
            // itself.
            m->np_listing = 1;
            launcher_model_set_view(m, 3);
        },
        {},
        [](LauncherModel *m, int result) {
            // Runs after the launcher has returned, with its result; 1 is play. Problems go into
            // the report text, which the test compares with an empty string through ChildEnd.
            std::string report;
            if (result != 1) report += "result " + std::to_string(result) + "\n";
            if (std::memcmp(m->np_launch_record, &s_script.launch, sizeof s_script.launch) != 0)
                report += "launch record not copied\n";
            // The client has to be told exactly once that its launch was taken; a count of 0 or 2
            // is reported.
            if (s_script.count("launch_taken") != 1) report += "launch not acknowledged\n";
            return report;
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(NetplayLaunchRun, TheTopBarsPlayerNameButton) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    const ChildEnd end = run_steps(
        [](LauncherModel *m) {
            s_table = netplay_script::table();
            netplay_script::current() = &s_script;
            // Connected but with no launch pending, so the run goes on and the steps get their
            // turn.
            s_script.connected = 1;
            // Without a name the button asks for one. The first step then writes "Ann" straight
            // into the settings, and the second looks at a later frame, so the label has to be
            // taken from the settings anew and not kept from the start.
            m->settings.lobby_player_name[0] = 0;
            m->netplay = &s_table;
            m->np_listing = 1;
            launcher_model_set_view(m, 3);
        },
        {[](LauncherModel *m, Checks &c) {
             c.yes(item_in("Set player name") != nullptr, "no Set player name");
             std::snprintf(m->settings.lobby_player_name, sizeof m->settings.lobby_player_name, "Ann");
         },
         [](LauncherModel *, Checks &c) {
             c.yes(item_in("Ann") != nullptr, "no name button");
             c.yes(item_in("Set player name") == nullptr, "still Set player name");
         }});
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace frame_test
