// The name, host, direct-join and automatch dialogs against the scripted
// client, without any port: their enabling rules, the name's checks and
// the default lobby name, and the match offer's answers.
#include "tests/launcher-netplay/page_harness.h"

namespace netplay_pages_test {
namespace {

using Dialogs = PageWorld;

// Each body draws one dialog function per frame, and the harness calls it again for every frame,
// click or hover. kMatch serves two popups, "Automatch" and "Match found", as both come from the
// same function.
const Body kName = [](LauncherModel *m, const LauncherTheme *t) { draw_netplay_player_modal(m, t); };
const Body kHost = [](LauncherModel *m, const LauncherTheme *t) { draw_netplay_host_modal(m, t); };
const Body kDirect = [](LauncherModel *m, const LauncherTheme *t) { draw_netplay_direct_modal(m, t); };
const Body kMatch = [](LauncherModel *m, const LauncherTheme *t) { draw_netplay_automatch_modal(m, t); };

TEST_F(Dialogs, PlayerNameSaveChecksAndRenamesTheDefaultLobby) {
    std::snprintf(model_->settings.lobby_player_name, sizeof model_->settings.lobby_player_name, "Ann");
    std::snprintf(model_->np_lobby_name, sizeof model_->np_lobby_name, "Ann's Lobby");
    np_open_name_modal(model_.get());
    // The edit field is emptied after the dialog is opened, to reach the state in which Save is
    // disabled.
    model_->np_name_edit[0] = 0;
    frames(kName, 2);
    ASSERT_TRUE(popup_open("Player Name"));
    ASSERT_NE(item("Save"), nullptr);
    EXPECT_TRUE(item("Save")->disabled);
    std::snprintf(model_->np_name_edit, sizeof model_->np_name_edit, "Bad Word");
    // The script will refuse the name, but Save is still enabled in the next frame: any text
    // enables it, and the client's check decides only on the click.
    script_.check_name_result = 1;
    frame(kName);
    EXPECT_FALSE(item("Save")->disabled);
    ASSERT_TRUE(click("Save", kName));
    // A refused name leaves the dialog open with the message in it, and the saved name stays
    // "Ann".
    EXPECT_STREQ(model_->np_name_message, "That name can't be used. Please pick another one.");
    EXPECT_TRUE(text_shown("That name can't be used. Please pick another one."));
    EXPECT_TRUE(popup_open("Player Name"));
    EXPECT_STREQ(model_->settings.lobby_player_name, "Ann");
    script_.check_name_result = 0;
    std::snprintf(model_->np_name_edit, sizeof model_->np_name_edit, "Beth");
    ASSERT_TRUE(click("Save", kName));
    EXPECT_STREQ(model_->settings.lobby_player_name, "Beth");
    // "Ann's Lobby" was the default made from the old name, so it follows the rename. Further down
    // "Friday games" is not the default for "Beth", and the same save leaves it alone.
    EXPECT_STREQ(model_->np_lobby_name, "Beth's Lobby");
    ASSERT_FALSE(script_.names_set.empty());
    // The client is told the new name as well as the settings.
    EXPECT_EQ(script_.names_set.back(), "Beth");
    EXPECT_FALSE(popup_open("Player Name"));
    // A lobby name of the player's own is kept.
    std::snprintf(model_->np_lobby_name, sizeof model_->np_lobby_name, "Friday games");
    np_open_name_modal(model_.get());
    std::snprintf(model_->np_name_edit, sizeof model_->np_name_edit, "Cleo");
    frames(kName, 2);
    ASSERT_TRUE(click("Save", kName));
    EXPECT_STREQ(model_->settings.lobby_player_name, "Cleo");
    EXPECT_STREQ(model_->np_lobby_name, "Friday games");
}

TEST_F(Dialogs, CreateLobbyEnablingRules) {
    LauncherSystemProfile profile{};
    // Apart from "ready", each row breaks a single rule, so a failure points at the rule.
    // "Detecting..." and "Unavailable" are status texts that can stand in the address field and
    // must not pass for an address. "12a" is refused as a whole, whereas launcher_endpoint_port
    // would read 12 from it.
    const struct {
        const char *name, *port, *address;
        bool disc_ok, enabled;
    } cases[] = {
        {"ready", "7777", "10.0.0.2", true, true},
        {"port 70000", "70000", "10.0.0.2", true, false},
        {"port 12a", "12a", "10.0.0.2", true, false},
        {"port 0", "0", "10.0.0.2", true, false},
        {"no port", "", "10.0.0.2", true, false},
        {"detecting", "7777", "Detecting...", true, false},
        {"unavailable", "7777", "Unavailable", true, false},
        {"no address", "7777", "", true, false},
        {"disc not accepted", "7777", "10.0.0.2", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // With is_disc 0 the disc does not hold the button back. With 1, and disc_check as the
        // fixture leaves it, the button is disabled even though port and address are good.
        profile.is_disc = c.disc_ok ? 0 : 1;
        // The model keeps a pointer to this test's own profile, which is declared outside the loop
        // so that it is still there for the frames of the tooltip checks.
        model_->profile = &profile;
        std::snprintf(model_->np_port, sizeof model_->np_port, "%s", c.port);
        std::snprintf(model_->np_host_address, sizeof model_->np_host_address, "%s", c.address);
        model_->np_host_open = 1;
        frames(kHost, 2);
        ASSERT_TRUE(popup_open("Host Lobby"));
        ASSERT_NE(item("Create Lobby"), nullptr);
        EXPECT_EQ(item("Create Lobby")->disabled, !c.enabled);
    }
    // The disabled button's tooltip: the model's disc message, or the default.
    profile.is_disc = 1;
    // Port and address are made valid again, so the disc is the only reason left for the disabled
    // button, and the tooltip has to be about it.
    std::snprintf(model_->np_port, sizeof model_->np_port, "7777");
    std::snprintf(model_->np_host_address, sizeof model_->np_host_address, "10.0.0.2");
    ASSERT_TRUE(hover("Create Lobby", kHost));
    EXPECT_TRUE(text_shown("Mount the supported .cue dump for netplay."));
    std::snprintf(model_->disc_check.message, sizeof model_->disc_check.message, "Disc 2 is not supported.");
    ASSERT_TRUE(hover("Create Lobby", kHost));
    EXPECT_TRUE(text_shown("Disc 2 is not supported."));
    // The test only draws and hovers, and neither may start a lobby.
    EXPECT_EQ(script_.count("create_lobby"), 0);
}

TEST_F(Dialogs, JoinDirectEnablingRules) {
    // Both fields are needed, and the port has to lie in 1 to 65535, so 65536 is the first one too
    // high. The dialog reads the fields as it is drawn; no separate check has to be called.
    const struct {
        const char *host, *port;
        bool enabled;
    } cases[] = {{"10.0.0.9", "7777", true}, {"10.0.0.9", "0", false}, {"", "7777", false},
                 {"10.0.0.9", "65536", false}, {"10.0.0.9", "", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.host) + ":" + c.port);
        std::snprintf(model_->np_direct_address, sizeof model_->np_direct_address, "%s", c.host);
        std::snprintf(model_->np_direct_port, sizeof model_->np_direct_port, "%s", c.port);
        model_->np_direct_open = 1;
        frames(kDirect, 2);
        ASSERT_TRUE(popup_open("Join Direct"));
        ASSERT_NE(item("Join"), nullptr);
        EXPECT_EQ(item("Join")->disabled, !c.enabled);
    }
}

TEST_F(Dialogs, MatchFoundOpensOncePerOfferAndAnswers) {
    // State 2 is an offer waiting for an answer; 3, further down, is one accepted here and not yet
    // by the opponent; 1 has no offer, and the popup closes. The dialog follows the client's
    // state, so the test moves it by changing the script.
    script_.automatch_state = 2;
    script_.have_offer = 1;
    std::snprintf(script_.offer.opponent, sizeof script_.offer.opponent, "Zed");
    std::snprintf(script_.offer.handle, sizeof script_.offer.handle, "zed42");
    std::snprintf(script_.offer.queue, sizeof script_.offer.queue, "Ranked");
    script_.offer.latency_ms = 48;
    script_.offer.seconds_left = 12;
    frames(kMatch, 2);
    ASSERT_TRUE(popup_open("Match found"));
    // The flag marks the offer as already shown, so later frames do not open the popup again. It
    // goes back to 0 when the offer ends, and without that the next offer would not open.
    EXPECT_EQ(model_->np_match_found_shown, 1);
    EXPECT_TRUE(text_shown("Zed"));
    EXPECT_TRUE(text_shown("@zed42"));
    EXPECT_TRUE(text_shown("Queue: Ranked"));
    EXPECT_TRUE(text_shown("Estimated latency: ~48 ms"));
    EXPECT_TRUE(text_shown("Auto-declines in 12s"));
    // Accepting does not close the popup, as the script's state is still 2. That is why Decline
    // can be clicked right after it, and the client gets both answers in order, 1 and then 0.
    ASSERT_TRUE(click("Accept", kMatch));
    ASSERT_TRUE(click("Decline", kMatch));
    EXPECT_EQ(script_.answers, (std::vector<int>{1, 0}));
    script_.automatch_state = 3;
    frame(kMatch);
    EXPECT_TRUE(text_shown("Waiting for Zed to accept..."));
    // The offer ends: closed; a new one opens it again.
    script_.automatch_state = 1;
    frames(kMatch, 2);
    EXPECT_FALSE(popup_open("Match found"));
    EXPECT_EQ(model_->np_match_found_shown, 0);
    script_.automatch_state = 2;
    // The state says there is an offer but the client has no details. The popup opens all the
    // same, with a general text in place of the opponent's name.
    script_.have_offer = 0;
    frames(kMatch, 2);
    EXPECT_TRUE(popup_open("Match found"));
    EXPECT_TRUE(text_shown("An opponent is ready."));
}

TEST_F(Dialogs, AutomatchQueues) {
    QueueEntry q{};
    std::snprintf(q.id, sizeof q.id, "ranked-1");
    std::snprintf(q.description, sizeof q.description, "Best of three");
    std::snprintf(q.release, sizeof q.release, "1.1");
    script_.queues = {q};
    model_->np_automatch_open = 1;
    frames(kMatch, 2);
    ASSERT_TRUE(popup_open("Automatch"));
    EXPECT_TRUE(text_shown("Best of three"));
    EXPECT_TRUE(text_shown("Release 1.1"));
    // The queue's id is the label of its button. A click joins the queue and closes the dialog.
    ASSERT_TRUE(click("ranked-1", kMatch));
    EXPECT_EQ(script_.count("join_queue"), 1);
    EXPECT_FALSE(popup_open("Automatch"));
    // With no queues the dialog still opens and says so, which differs from a dialog left blank.
    script_.queues.clear();
    model_->np_automatch_open = 1;
    frames(kMatch, 2);
    EXPECT_TRUE(text_shown("This server has no automatch queues."));
}

}  // namespace
}  // namespace netplay_pages_test
