// The lobby under the page frame's harness (tests/launcher-frame/
// frame_world.h, a real run under the tests' X server): the frame follows
// the scripted table into the lobby page and back out of it, and the top
// bar's lobby label names the mod provider's enabled features.
#include <string>
#include <vector>

#include "launcher/launcher_ops.h"
#include "tests/launcher-frame/frame_world.h"
#include "tests/support/netplay_script.h"

namespace frame_test {
namespace {

using LobbyFrameRun = FrameWorld;

// Runs the whole page frame in a child process and checks that the view and the mods label follow
// changes in a scripted lobby. The state sits at namespace scope because the callbacks and steps
// are lambdas without captures. A setup function fills that state and connects it to the model,
// then the steps run in order. Each step checks what the previous step's change led to and then
// makes the next change, so reordering them breaks the chain.
netplay_script::Script s_script;
netplay_script::Lobby s_lobby;
VorlinLauncherCNetplayCallbacks s_table;
std::vector<VorlinLauncherCModFeature> s_features;
VorlinLauncherCModProvider s_mods;

// Zeroes the struct first, so fields not set here stay empty; name serves as both the ID and the
// shown name.
VorlinLauncherCModFeature feature(const char *name, int enabled) {
    VorlinLauncherCModFeature f{};
    std::snprintf(f.package_id, sizeof f.package_id, "%s", "pack");
    std::snprintf(f.id, sizeof f.id, "%s", name);
    std::snprintf(f.name, sizeof f.name, "%s", name);
    f.enabled = enabled;
    return f;
}

TEST_F(LobbyFrameRun, FollowsTheTableAndLabelsTheMods) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    const ChildEnd end = run_steps(
        [](LauncherModel *m) {
            s_table = netplay_script::lobby_table();
            netplay_script::current() = &s_script;
            s_script.lobby = &s_lobby;
            // Starting outside the lobby lets the first step see view 3 before the switch to 7.
            s_lobby.in_lobby = 0;
            s_lobby.room_max = 2;
            s_lobby.members = {netplay_script::member(0, "Hal", "h", 1, 1)};
            // Both callbacks read the vector at each call, so a step that flips an enabled flag
            // needs no further notice to the frame.
            s_mods.feature_count = [](void *) { return int(s_features.size()); };
            s_mods.feature_get = [](void *, int i, VorlinLauncherCModFeature *out) {
                if (i < 0 || size_t(i) >= s_features.size()) return 0;
                *out = s_features[size_t(i)];
                return 1;
            };
            s_features = {feature("Turbo", 1), feature("Maps", 0)};
            std::snprintf(m->settings.lobby_player_name, sizeof m->settings.lobby_player_name, "Hal");
            m->netplay = &s_table;
            m->mod_provider = &s_mods;
            m->np_listing = 1;
            launcher_model_set_view(m, 3);
        },
        {[](LauncherModel *m, Checks &c) {
             c.yes(m->view == 3, "not on the netplay page before the lobby");
             s_lobby.in_lobby = 1;
         },
         [](LauncherModel *m, Checks &c) {
             c.yes(m->view == 7, "the lobby page did not follow");
             c.yes(has_text("Mods: Turbo"), "no Mods: Turbo");
             c.yes(has_text_part("PLAYERS"), "the lobby view is not drawn");
             // With Maps on as well, two features are enabled: the label names the first and
             // counts the rest, hence Turbo +1 more.
             s_features[1].enabled = 1;
         },
         [](LauncherModel *, Checks &c) {
             c.yes(has_text("Mods: Turbo +1 more"), "no +1 more");
             s_features[0].enabled = s_features[1].enabled = 0;
         },
         [](LauncherModel *, Checks &c) {
             c.yes(has_text("Mods: vanilla match"), "no vanilla match");
             s_lobby.in_lobby = 0;
         },
         [](LauncherModel *m, Checks &c) { c.yes(m->view == 3, "the page did not return to the netplay page"); }});
    // The child has to end normally before its report means anything; an empty report is then a
    // run without failed checks.
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace frame_test
