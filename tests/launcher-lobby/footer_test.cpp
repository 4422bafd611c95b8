// The footer's lobby bar over a real lobby snapshot: PLAY's input delay
// and prediction window from the highest member latency, PLAY waiting for
// a second player, a refused start and Leave Lobby.
#include <gtest/gtest.h>

#include <vector>

#include "launcher/launcher_shell_frame.h"
#include "launcher/launcher_shell_widgets.h"
#include "tests/launcher-lobby/lobby_world.h"

namespace lobby_test {
namespace {

// Draws the footer's lobby bar for a scripted three-member room, clicks its buttons and reads back
// what reached the scripted table and the model. The fixture makes this player the host with two
// peers; each test then changes a few model or lobby fields before clicking. Two frames are drawn
// ahead of a click, because items are looked up in what was last drawn. The theme global points
// into the fixture, so it is cleared before the base tears down.
class FooterBar : public LobbyWorld {
protected:
    void SetUp() override {
        LobbyWorld::SetUp();
        g_th = &theme_;
        lobby_.is_host = 1;
        lobby_.room_max = 4;
        LobbyMember near = member(1, "Bo", "b");
        near.latency_ms = 40;
        LobbyMember far = member(2, "Cy", "c");
        far.latency_ms = 100;
        LobbyMember self = member(0, "Hal", "h", 1, 1);
        self.latency_ms = 300;  // this player's own figure is not a peer's
        lobby_.members = {self, near, far};
    }
    void TearDown() override {
        g_th = nullptr;
        LobbyWorld::TearDown();
    }
    // The bar of the lobby page only, as the footer draws it.
    static void bar(LauncherModel *m, const LauncherTheme *th) {
        // Leave Lobby changes the view to 3, so frames drawn after that click show no bar.
        if (m->view == 7) draw_footer_lobby(m, *th, 10.0f, 1200.0f);
    }
    bool press_play() {
        frames(bar, 2);
        return click("PLAY", bar);
    }
};

TEST_F(FooterBar, PlayHandsTheDelayFromTheHighestPeerLatency) {
    struct Case {
        int rollback;
        int delay;
        std::vector<int> predictions;
    };
    // The highest peer figure is 100 ms; the 40 ms peer and this player's own 300 ms do not decide
    // it. That gives a delay of 7 without rollback, and with rollback a delay of 6 and a
    // prediction window of 10. The empty list means the prediction setter is not called at all.
    const std::vector<Case> cases = {{0, 7, {}}, {1, 6, {10}}};
    for (const Case &c : cases) {
        lobby_.delays_set.clear();
        lobby_.predictions_set.clear();
        lobby_.rollbacks_set.clear();
        model_->np_rollback_flag = c.rollback;
        ASSERT_TRUE(press_play());
        EXPECT_EQ(lobby_.delays_set, std::vector<int>{c.delay}) << c.rollback;
        EXPECT_EQ(lobby_.predictions_set, c.predictions) << c.rollback;
        EXPECT_EQ(lobby_.rollbacks_set, std::vector<int>{c.rollback});
    }
    // The call script is not cleared between the two passes, so both starts add up here.
    EXPECT_EQ(script_.count("start_match"), 2);
}

TEST_F(FooterBar, HostsFixedDelayIsKept) {
    model_->manual_delay = 1;
    model_->np_rollback_flag = 1;
    ASSERT_TRUE(press_play());
    // A manual delay holds back only the delay call; the prediction window is still computed and
    // sent.
    EXPECT_TRUE(lobby_.delays_set.empty());
    EXPECT_EQ(lobby_.predictions_set, std::vector<int>{10}) << "from the table's delay of 6";
}

TEST_F(FooterBar, OnePlayerWaitsForAnother) {
    lobby_.members = {member(0, "Hal", "h", 1, 1)};
    frames(bar, 2);
    const UiProbeItem *play = item("PLAY");
    ASSERT_NE(play, nullptr);
    EXPECT_TRUE(play->disabled);
    ASSERT_TRUE(hover_item(play, bar));
    EXPECT_TRUE(text_shown("Waiting for another player to join"));
}

TEST_F(FooterBar, RefusedStartSaysWhy) {
    lobby_.start_result = -1;
    ASSERT_TRUE(press_play());
    EXPECT_STREQ(model_->np_status, "Could not start lobby (need at least two players, or server rejected start).");
}

TEST_F(FooterBar, LeaveLobbyClearsTheLanStateAndShowsTheNetplayPage) {
    model_->np_lan_lobby = 1;
    model_->np_room_size = 4;
    model_->lobby_settings_open = 1;
    frames(bar, 2);
    ASSERT_TRUE(click("Leave Lobby", bar));
    EXPECT_EQ(script_.count("leave_lobby"), 1);
    EXPECT_EQ(model_->np_lan_lobby, 0);
    EXPECT_EQ(model_->np_room_size, 0);
    EXPECT_EQ(model_->lobby_settings_open, 0);
    EXPECT_EQ(model_->view, 3);
}

TEST_F(FooterBar, RoomAndModsButtonsOpenTheirDialogs) {
    // All callbacks stay null: drawing the bar and opening both dialogs needs only a provider to
    // be present.
    VorlinLauncherCModProvider mods{};
    model_->mod_provider = &mods;
    frames(bar, 2);
    ASSERT_TRUE(click("Settings", bar));
    EXPECT_EQ(model_->lobby_settings_open, 1);
    ASSERT_TRUE(click("Mods", bar));
    EXPECT_EQ(model_->lobby_mods_open, 1);
    model_->mod_provider = nullptr;
}

}  // namespace
}  // namespace lobby_test
