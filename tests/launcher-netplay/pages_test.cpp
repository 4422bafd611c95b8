// The mode page and the lobby list against the scripted client: nothing
// at all without a client, the two cards with the quiet sign-in check on
// the test's clock, the lobby list's first frame, its connection status
// rules, the lobby table's rows and the players-online panel.
#include <filesystem>
#include <fstream>

#include "launcher/launcher_shell_netplay.h"
#include "launcher/vorlin_moderation.h"
#include "tests/launcher-netplay/page_harness.h"
#include "tests/support/scratch_dir.h"

namespace netplay_pages_test {
namespace {

using Pages = PageWorld;

// The pages and dialogs that must stay silent without a usable client. The test below runs each of
// them, so a new page with this signature is covered by adding it here.
void (*const kPages[])(LauncherModel *, const LauncherTheme *) = {
    draw_netplay_mode_page,     draw_netplay,           draw_netplay_player_modal,
    draw_netplay_host_modal,    draw_netplay_direct_modal, draw_netplay_automatch_modal,
};

// Sets up something for every page and function to act on, then demands that none of them draws,
// changes the model or calls the client.
TEST_F(Pages, NothingWithoutAClientOrWhileUnavailable) {
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant == 0 ? "no table" : "netplay unavailable");
        model_->netplay = variant == 0 ? nullptr : &table_;
        // Off in both variants, so the second one shows that having a client table is not enough
        // while netplay is unavailable.
        model_->netplay_active = 0;
        // Every dialog is asked to open, and the lines after it add a selected lobby, an error and
        // a pending launch. A page that skipped its check would therefore have something to show
        // or do.
        model_->np_name_open = model_->np_host_open = model_->np_direct_open = model_->np_automatch_open = 1;
        model_->np_lobby_selected = 0;
        script_.lobbies = {netplay_script::lobby("10.0.0.1:7777", "A", 1, 2)};
        script_.last_error = "need_players";
        script_.launch.pending = 1;
        // A copy of the whole model, so that a write to any field is noticed, not just to the
        // fields set above.
        const LauncherModel before = *model_;
        // The record to compare with is a frame with an empty body, because the harness's own
        // window is recorded even when a page draws nothing.
        frame([](LauncherModel *, const LauncherTheme *) {});
        const std::string empty = ui_probe_json(ui_probe_last(), false);
        for (auto *page : kPages) {
            frame([page](LauncherModel *m, const LauncherTheme *t) { page(m, t); });
            EXPECT_EQ(ui_probe_json(ui_probe_last(), false), empty);
        }
        // The shared functions are held to the same rule. This one is handed a null table in both
        // variants; the others have to look at the model themselves.
        np_ingest_last_error(model_.get(), nullptr);
        np_refresh_host_ip(model_.get());
        np_push_blocks(model_.get());
        np_join_selected(model_.get());
        np_try_launch(model_.get());
        EXPECT_EQ(std::memcmp(&before, model_.get(), sizeof before), 0);
        // The script is shared by both variants, so the total covers every call made in either,
        // including mere queries.
        EXPECT_EQ(script_.total(), 0);
    }
}

TEST_F(Pages, LanCardSetsTheModeAndShowsTheList) {
    // A leftover status and an already open list are set up, so that the click's resetting of both
    // can be seen.
    std::snprintf(model_->np_status, sizeof model_->np_status, "old");
    model_->np_listing = 1;
    const Body page = [](LauncherModel *m, const LauncherTheme *t) { draw_netplay_mode_page(m, t); };
    frame(page);
    EXPECT_TRUE(text_shown("NETPLAY"));
    EXPECT_TRUE(text_shown("No account, no lobby server."));
    EXPECT_TRUE(text_shown("This server does not offer sign-in, so you will play as a guest."));
    const UiProbeItem *lan = item("lan");
    ASSERT_NE(lan, nullptr);
    EXPECT_EQ(lan->w, 420.0f);  // 1280 wide: more than 900 available
    EXPECT_EQ(lan->h, 150.0f);
    EXPECT_GT(script_.count("pump"), 0);
    // The click runs four more frames of the same page. The view is just a number here: the test
    // goes on drawing the mode page after it changes, where the shell would not be involved.
    ASSERT_TRUE(click("lan", page));
    EXPECT_EQ(model_->netplay_mode, 1);
    EXPECT_EQ(model_->view, 3);
    EXPECT_EQ(model_->np_listing, 0);
    EXPECT_STREQ(model_->np_status, "");
}

// While the client is still checking a saved sign-in the card is disabled, but only for about five
// seconds. After that the player may go on as a guest, and a later result is still picked up.
TEST_F(Pages, OnlineCardWaitsOutTheQuietSignInCheck) {
    script_.sign_in_supported = 1;
    // State 1 is a check in progress; further down 2 is signed in and 3 is not signed in, with an
    // error text.
    script_.sign_in_state = 1;
    const Body page = [](LauncherModel *m, const LauncherTheme *t) { draw_netplay_mode_page(m, t); };
    frame(page);
    ASSERT_NE(item("online"), nullptr);
    EXPECT_TRUE(item("online")->disabled);
    EXPECT_TRUE(text_shown("Checking your saved sign-in\xE2\x80\xA6"));
    // The test's clock starts at 100.0 and moves only by hand. The first frame starts the wait, so
    // this is 104.9 and still disabled; the later step to 105.1 is past the limit. The frames run
    // by click() take no time on it.
    clock_now() += 4.9;
    frame(page);
    EXPECT_TRUE(item("online")->disabled);
    // click() returns true because the card is in the record, disabled or not. Whether it acted is
    // seen from the view.
    ASSERT_TRUE(click("online", page));
    EXPECT_EQ(model_->view, 0);  // a disabled card does nothing
    clock_now() += 0.2;
    frame(page);
    EXPECT_FALSE(item("online")->disabled);
    EXPECT_TRUE(text_shown("Still checking your saved sign-in \xE2\x80\x94 you can continue as a guest."));
    EXPECT_TRUE(text_shown("Sign in with Discord so your name is yours across sessions."));
    ASSERT_TRUE(click("online", page));
    EXPECT_EQ(model_->view, 9);  // not signed in yet: the sign-in page
    script_.sign_in_state = 2;
    script_.account = "Osric";
    // The client's new state shows only once a frame is drawn, and the click after it looks its
    // item up in that frame's record.
    frame(page);
    EXPECT_TRUE(text_shown("Signed in as"));
    EXPECT_TRUE(text_shown("Osric"));
    ASSERT_TRUE(click("online", page));
    EXPECT_EQ(model_->netplay_mode, 2);
    EXPECT_EQ(model_->view, 3);
    EXPECT_STREQ(model_->np_status, "Connecting to lobby server\xE2\x80\xA6");
    script_.sign_in_state = 3;
    script_.sign_in_error = "denied";
    frame(page);
    EXPECT_TRUE(text_shown("Not signed in \xE2\x80\x94 denied"));
}

// Follows the list from its first frame through a failed attempt to a connection, checking that
// the entry work is done once and that the status follows the client.
TEST_F(Pages, LobbyListFirstFrameAndConnectionStatus) {
    ScratchDir scratch("netplay_list");
    const auto old = std::filesystem::current_path();
    // Must come before the first frame, since that is when the saved settings are read.
    std::filesystem::current_path(scratch.path());
    std::filesystem::create_directories("saves/netplay");
    // The temporary stream is destroyed at the end of the statement, so the file is complete
    // before the page reads it.
    std::ofstream(kNpNetworkSettingsPath) << "lobby_url=wss://saved\npreferred_port=7800\n";
    const Body page = [](LauncherModel *m, const LauncherTheme *t) { draw_netplay(m, t); };
    script_.connected = 0;
    script_.connecting = 1;
    frame(page);
    frame(page);
    std::filesystem::current_path(old);
    EXPECT_STREQ(model_->np_port, "7800");
    ASSERT_EQ(script_.urls_set.size(), 2u);  // the saved one, then the shell's connect
    EXPECT_EQ(script_.urls_set[0], "wss://saved");
    EXPECT_EQ(model_->np_name_open, 1);        // asked of the dialog pass
    EXPECT_EQ(model_->np_name_prompted, 1);    // no name: the Player Name dialog asked for once
    EXPECT_EQ(model_->np_listing, 1);
    EXPECT_EQ(model_->np_lobby_selected, -1);
    // Two frames were drawn but the list was asked for once: np_listing marks the entry work as
    // done.
    EXPECT_EQ(script_.count("refresh_lobby_list"), 1);
    EXPECT_TRUE(text_shown("LOBBIES"));
    EXPECT_STREQ(model_->np_status, "Connecting to lobby server\xE2\x80\xA6");
    // The attempt ends without a connection.
    script_.connecting = 0;
    frame(page);
    EXPECT_STREQ(model_->np_status, "Could not reach lobby server.");
    // Connected: a "Connecting" status is cleared.
    std::snprintf(model_->np_status, sizeof model_->np_status, "Connecting again");
    // The status was set to "Connecting again", which is not the page's own wording, so the
    // clearing has to go by how the text begins.
    script_.connected = 1;
    frame(page);
    EXPECT_STREQ(model_->np_status, "");
    // The scope given to the client follows netplay_mode: 2 for online here, and 1 after the
    // switch to LAN below.
    EXPECT_EQ(script_.scopes.back(), 2);
    model_->netplay_mode = 1;
    frame(page);
    EXPECT_EQ(script_.scopes.back(), 1);
}

TEST_F(Pages, LobbyRowsAndThePlayersPanel) {
    // With a name set, the Player Name dialog is not asked for. np_listing is set as well, so the
    // page starts as an already open list and skips its entry work.
    std::snprintf(model_->settings.lobby_player_name, sizeof model_->settings.lobby_player_name, "Ann");
    model_->np_listing = 1;
    script_.connected = 1;
    // Alpha has one of four players, the lock, and two of four spectators, which gives the "1/4",
    // "[locked]" and "2/4" looked for below. A kind of 1 adds the "[Wirebridge]" tag.
    LobbyListEntry a = netplay_script::lobby("lan:10.0.0.5:7777", "Alpha", 1, 4, 1);
    a.kind = 1;
    a.latency_ms = 35;
    a.spectators_allowed = 1;
    a.spectator_capacity = 4;
    a.spectators = 2;
    // An empty name, to be shown as "Unnamed lobby".
    LobbyListEntry b = netplay_script::lobby("srv:b", "", 2, 2);
    LobbyListEntry c = netplay_script::lobby("srv:c", "Gamma", 0, 2, 1);
    LobbyListEntry d = netplay_script::lobby("srv:d", "Delta", 0, 2);
    d.kind = 1;
    script_.lobbies = {a, b, c, d};
    OnlinePlayer me{}, friend_{}, blocked{};
    std::snprintf(me.name, sizeof me.name, "Ann");
    me.is_self = 1;
    std::snprintf(friend_.name, sizeof friend_.name, "Bob");
    std::snprintf(friend_.account_id, sizeof friend_.account_id, "acct-bob");
    friend_.hosting = 1;
    std::snprintf(blocked.name, sizeof blocked.name, "Mallory");
    std::snprintf(blocked.account_id, sizeof blocked.account_id, "acct-mal");
    script_.players = {me, friend_, blocked};
    ScratchDir scratch("netplay_rows");
    vorlin_moderation_load(scratch.path().c_str());
    // Level 2 blocks the account, which hides Mallory's row in the players panel.
    vorlin_moderation_set("acct-mal", "Mallory", 2);
    const Body page = [](LauncherModel *m, const LauncherTheme *t) { draw_netplay(m, t); };
    frame(page);
    EXPECT_TRUE(text_shown("Alpha  [Wirebridge] [locked]"));
    EXPECT_TRUE(text_shown("Unnamed lobby"));
    EXPECT_TRUE(text_shown("Gamma  [locked]"));
    EXPECT_TRUE(text_shown("Delta  [Wirebridge]"));
    EXPECT_TRUE(text_shown("1/4"));
    EXPECT_TRUE(text_shown("2/4"));  // spectators
    EXPECT_TRUE(text_shown("35 ms"));
    EXPECT_TRUE(text_shown("\xE2\x80\x94"));
    EXPECT_TRUE(text_shown("No"));
    // The heading counts all three players the client reports, the blocked one included, although
    // only two are listed.
    EXPECT_TRUE(text_shown("PLAYERS ONLINE  3"));
    EXPECT_TRUE(text_shown("(you)"));
    EXPECT_TRUE(text_shown("Bob"));
    EXPECT_TRUE(text_shown("Hosting"));
    EXPECT_FALSE(text_shown("Mallory"));
    ASSERT_NE(item("Join"), nullptr);
    // No system profile is set, so there is no disc to wait for and Join is enabled. The next test
    // has the opposite case.
    EXPECT_FALSE(item("Join")->disabled);
    vorlin_moderation_set("acct-mal", "", 0);

    // Without lobbies; and a narrow page has no players panel.
    script_.lobbies.clear();
    // The harness sizes its window from DisplaySize in every frame, so this narrows the page from
    // 1280 to 860.
    ImGui::GetIO().DisplaySize = ImVec2(860.0f, 800.0f);
    frame(page);
    frame(page);
    EXPECT_TRUE(text_shown("No lobbies yet - host one."));
    EXPECT_FALSE(text_shown("PLAYERS ONLINE"));
}

// The profile calls for a disc and nothing in the zeroed model says that one was accepted, so Join
// is drawn but disabled.
TEST_F(Pages, JoinNeedsTheDiscAccepted) {
    LauncherSystemProfile profile{};
    profile.is_disc = 1;
    model_->profile = &profile;
    model_->np_listing = 1;
    script_.lobbies = {netplay_script::lobby("srv:a", "Alpha", 1, 2)};
    const Body page = [](LauncherModel *m, const LauncherTheme *t) { draw_netplay(m, t); };
    frame(page);
    ASSERT_NE(item("Join"), nullptr);
    EXPECT_TRUE(item("Join")->disabled);
}

// np_join_selected has to stop before the client's join in three cases: no selection, a selection
// outside the list, and a locked lobby whose password has not been asked for yet.
TEST_F(Pages, JoinSelectedWithoutASelectionOrForALockedLobby) {
    np_join_selected(model_.get());
    EXPECT_STREQ(model_->np_status, "Select a lobby from the server list.");
    // Index 3 in an empty list, as when the lobby vanished after it was selected.
    model_->np_lobby_selected = 3;
    np_join_selected(model_.get());
    EXPECT_STREQ(model_->np_status, "Selected lobby is no longer available.");
    script_.lobbies = {netplay_script::lobby("srv:a", "Alpha", 1, 2, 1)};
    model_->np_lobby_selected = 0;
    // A password typed for an earlier lobby must not be waiting in the new prompt.
    std::snprintf(model_->np_join_password, sizeof model_->np_join_password, "old");
    np_join_selected(model_.get());
    EXPECT_EQ(model_->join_lobby_open, 1);
    EXPECT_STREQ(model_->np_join_password, "");
    EXPECT_EQ(script_.count("join_lobby"), 0);
}

}  // namespace
}  // namespace netplay_pages_test
