// The shell's netplay parts now that the pages exist, driven by the
// scripted client: the footer's Host Lobby, Refresh, Join Direct and
// automatch button with its narrow "Actions" popup, the Network Settings
// and Join Lobby dialogs of the frame's modal pass. The Join Lobby
// dialog's guest bind probes the UDP tests' ports, so these run under
// their lock.
#include <filesystem>
#include <fstream>

#include "launcher/launcher_shell.h"
#include "tests/launcher-netplay/page_harness.h"
#include "tests/support/scratch_dir.h"

namespace netplay_pages_test {
namespace {

// Draws the footer's netplay bar and the frame's modal dialogs as two separate bodies and clicks
// their buttons against the scripted client. Most buttons of the bar only set a flag in the model,
// such as np_host_open or np_direct_open, and the dialog appears once the modal body is drawn. A
// test of the bar alone therefore checks the flags, while a test of a dialog also runs kModals.
// The fixture gives the player a name, without which hosting leads to the name dialog instead.
class Shell : public PageWorld {
protected:
    void SetUp() override {
        PageWorld::SetUp();
        // The global points at the fixture's own theme, so TearDown clears it before that theme
        // goes away.
        g_th = &theme_;
        std::snprintf(model_->settings.lobby_player_name, sizeof model_->settings.lobby_player_name, "Ann");
        model_->np_listing = 1;
        model_->view = 3;
    }
    void TearDown() override {
        g_th = nullptr;
        PageWorld::TearDown();
    }
    // The width picks the layout: 1200 gives the full row of buttons, 700 folds Refresh into the
    // "Actions" popup. It is captured by value, so the body stays valid after this call returns.
    static Body footer(float width) {
        return [width](LauncherModel *m, const LauncherTheme *t) { draw_footer_netplay(m, *t, 10.0f, width); };
    }
    const Body kModals = [](LauncherModel *m, const LauncherTheme *t) { draw_frame_modals(m, *t); };
};

// The button checks the disc first, then the name, and opens the dialog last. The first click has
// a name but a refused disc and changes just the status; the second has a good disc and no name
// and asks for the name; the third passes both.
TEST_F(Shell, HostLobbyFromTheFooter) {
    const Body bar = footer(1200.0f);
    LauncherSystemProfile profile{};
    profile.is_disc = 1;
    model_->profile = &profile;
    frame(bar);
    ASSERT_TRUE(click("Host Lobby", bar));
    EXPECT_STREQ(model_->np_status, "Mount the supported .cue dump before hosting.");
    EXPECT_EQ(model_->np_host_open, 0);
    profile.is_disc = 0;
    model_->settings.lobby_player_name[0] = 0;
    ASSERT_TRUE(click("Host Lobby", bar));
    EXPECT_EQ(model_->np_name_open, 1);
    EXPECT_EQ(model_->np_host_open, 0);
    std::snprintf(model_->settings.lobby_player_name, sizeof model_->settings.lobby_player_name, "Ann");
    script_.addresses = {netplay_script::address("10.0.0.2")};
    // Counted as a difference, since earlier frames or clicks may already have asked for the list.
    const int lists = script_.count("refresh_lobby_list");
    ASSERT_TRUE(click("Host Lobby", bar));
    EXPECT_EQ(model_->np_host_open, 1);
    EXPECT_EQ(model_->np_host_lan, 0);
    EXPECT_STREQ(model_->np_lobby_name, "Ann's Lobby");
    EXPECT_STREQ(model_->np_host_address, "10.0.0.2");
    EXPECT_EQ(script_.count("refresh_lobby_list"), lists + 1);
    // The LAN mode hosts a LAN room.
    model_->netplay_mode = 1;
    frame(bar);
    const int lan_lists = script_.count("refresh_lobby_list");
    ASSERT_TRUE(click("Host Lobby", bar));
    EXPECT_EQ(model_->np_host_lan, 1);
    EXPECT_EQ(script_.count("refresh_lobby_list"), lan_lists);  // no connect in the LAN mode
}

// The cases follow the order in which the reasons apply: a missing join_queue beats everything,
// then a server without automatch, then the state. State 2 offers the queue, 3 is waiting in it
// and 4 has an offer to answer.
TEST_F(Shell, AutomatchTooltipsFollowTheClient) {
    const Body bar = footer(1200.0f);
    const struct {
        bool join_queue;
        int available, state, waiting;
        const char *tip;
    } cases[] = {
        {false, 1, 2, 0, "This build has no automatch support yet"},
        {true, 0, 2, 0, "This lobby server does not offer automatch"},
        {true, 1, 2, 0, "Queue for a match against anyone else waiting"},
        {true, 1, 3, 0, "Nobody else is waiting yet - click to leave"},
        {true, 1, 3, 2, "Others are waiting in this queue - click to leave"},
        {true, 1, 4, 0, "Answer the match offer to continue"},
    };
    // Kept so that the callback can be put back after the case that sets it to null.
    const auto join_queue = table_.join_queue;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tip);
        table_.join_queue = c.join_queue ? join_queue : nullptr;
        script_.automatch_available = c.available;
        script_.automatch_state = c.state;
        // The plus turns the lambda into a plain function pointer; without it the lambda and
        // nullptr would have no common type.
        table_.queue_info = c.waiting ? +[](void *) { return 2; } : nullptr;
        frame(bar);
        // The button's text changes with the state, so it is found by a part of it. The label is
        // copied, because the hover draws new frames.
        std::string label;
        for (const UiProbeItem &it : ui_probe_last().items)
            if (it.label.find("Automatch") != std::string::npos || it.label.find("Queued") != std::string::npos)
                label = it.label;
        ASSERT_FALSE(label.empty());
        ASSERT_TRUE(hover(label, bar));
        EXPECT_TRUE(text_shown(c.tip));
    }
}

TEST_F(Shell, RefreshJoinDirectAndTheAutomatchButton) {
    const Body bar = footer(1200.0f);
    model_->np_lobby_selected = 2;
    frame(bar);
    const int lists = script_.count("refresh_lobby_list");
    ASSERT_TRUE(click("Refresh", bar));
    EXPECT_EQ(script_.count("refresh_lobby_list"), lists + 1);
    EXPECT_EQ(model_->np_lobby_selected, -1);
    // Online: the automatch button, no Join Direct.
    EXPECT_EQ(item("Join Direct"), nullptr);
    const UiProbeItem *automatch = nullptr;
    for (const UiProbeItem &it : ui_probe_last().items)
        if (it.label.find("Automatch") != std::string::npos) automatch = &it;
    ASSERT_NE(automatch, nullptr);
    ASSERT_TRUE(hover(automatch->label, bar));
    EXPECT_TRUE(text_shown("This lobby server does not offer automatch"));
    // LAN: Join Direct opens its dialog.
    model_->netplay_mode = 1;
    frame(bar);
    ASSERT_NE(item("Join Direct"), nullptr);
    ASSERT_TRUE(click("Join Direct", bar));
    EXPECT_EQ(model_->np_direct_open, 1);
    // The bar has only set the flag so far; the dialog is drawn here, by the modal body.
    frames(kModals, 2);
    EXPECT_TRUE(popup_open("Join Direct"));
}

TEST_F(Shell, NarrowBarActionsPopup) {
    const Body bar = footer(700.0f);
    frame(bar);
    EXPECT_EQ(item("Refresh"), nullptr);
    ASSERT_TRUE(click("Actions", bar));
    ASSERT_NE(item("Host Lobby"), nullptr);
    ASSERT_NE(item("Network Settings"), nullptr);
    ASSERT_NE(item("Refresh"), nullptr);
    // Selected while the popup is open, to show that Refresh in the popup clears the selection
    // just as the wide bar's button does.
    model_->np_lobby_selected = 1;
    ASSERT_TRUE(click("Refresh", bar));
    EXPECT_EQ(model_->np_lobby_selected, -1);
}

TEST_F(Shell, NetworkSettingsSavesOnlyAnAddress) {
    ScratchDir scratch("netplay_shell");
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(scratch.path());
    const Body bar = footer(1200.0f);
    // Bar and dialogs share a frame here, so one body can both open the dialog and work in it.
    const Body both = [bar, this](LauncherModel *m, const LauncherTheme *t) {
        bar(m, t);
        kModals(m, t);
    };
    frame(both);
    ASSERT_TRUE(click("Network Settings", both));
    EXPECT_TRUE(popup_open("Network Settings"));
    EXPECT_STREQ(model_->np_lobby_address, "wss://lobby.example.net");
    model_->np_lobby_address[0] = 0;
    frame(both);
    EXPECT_TRUE(item("Save")->disabled);
    std::snprintf(model_->np_lobby_address, sizeof model_->np_lobby_address, "wss://other.example.net");
    ASSERT_TRUE(click("Save", both));
    // Opened before the directory is put back, because the settings file was saved in the scratch
    // directory.
    std::ifstream in(kNpNetworkSettingsPath);
    std::string first;
    std::getline(in, first);
    std::filesystem::current_path(old);
    EXPECT_EQ(first, "lobby_url=wss://other.example.net");
    ASSERT_FALSE(script_.urls_set.empty());
    EXPECT_EQ(script_.urls_set.front(), "wss://other.example.net");
    EXPECT_FALSE(popup_open("Network Settings"));
}

TEST_F(Shell, JoinLobbyWithThePassword) {
    script_.lobbies = {netplay_script::lobby("srv:a", "Alpha", 1, 4, 1)};
    model_->np_lobby_selected = 0;
    const struct {
        // -2 and -3 have messages of their own and -7 gets the general one. The 0 must stay last:
        // it closes the dialog, which the other cases need open for their click on "Join".
        int result;
        const char *error;
    } cases[] = {{-2, "Incorrect password."},
                 {-3, "No LAN/Direct IP lobby at that address."},
                 {-7, "Could not join lobby."},
                 {0, ""}};
    // The lobby is locked, so this opens the password dialog instead of joining.
    np_join_selected(model_.get());
    ASSERT_EQ(model_->join_lobby_open, 1);
    frames(kModals, 2);
    ASSERT_TRUE(popup_open("Join Lobby"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.result);
        script_.join_result = c.result;
        std::snprintf(model_->np_join_password, sizeof model_->np_join_password, "secret");
        ASSERT_TRUE(click("Join", kModals));
        EXPECT_EQ(script_.join_target, "srv:a");
        EXPECT_EQ(script_.join_password, "secret");
        EXPECT_STREQ(model_->np_join_error, c.error);
        EXPECT_EQ(popup_open("Join Lobby"), c.result != 0);
    }
    EXPECT_EQ(model_->np_room_size, 4);
}

}  // namespace
}  // namespace netplay_pages_test
