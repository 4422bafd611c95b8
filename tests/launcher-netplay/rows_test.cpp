// Rows of the pages and dialogs beyond their enabling rules: the display
// choice heading the mode page and the lobby list, the Host Lobby
// dialog's lobby type and player count with their notes, and the Player
// Name dialog's sign-in states and buttons.
#include <filesystem>
#include <set>

#include "tests/launcher-netplay/page_harness.h"
#include "tests/support/scratch_dir.h"

namespace netplay_pages_test {
namespace {

// Draws the netplay mode page, the lobby list and the Host Lobby and Player Name dialogs, and
// checks both what they show and what they write back. A test sets fields of the launcher model
// and of the scripted client, runs one of the bodies below through frame(), then finds items and
// texts in the record of the last frame. Clicks and hovers take the same body, so the page is
// drawn again while the mouse acts on it. A change to model_ or script_ therefore shows up only
// once another frame has been drawn.
class Rows : public PageWorld {
protected:
    void SetUp() override {
        PageWorld::SetUp();
        ASSERT_TRUE(scratch_.ok());
        // Read before the switch below, because the current directory belongs to the whole process
        // and TearDown has to go back to it.
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(scratch_.path());  // the lobby list's settings file stays here
    }
    void TearDown() override {
        // Goes back first, so that neither the base class's teardown nor the end of scratch_ runs
        // with the scratch path as the current directory.
        std::filesystem::current_path(old_cwd_);
        PageWorld::TearDown();
    }
    // Reduces the client's call log to its distinct names. Repeats and order are lost on purpose:
    // an operation a page calls in each frame adds nothing new, while the first call of another
    // operation makes the set differ.
    std::set<std::string> called() const {
        std::set<std::string> names;
        for (const auto &c : script_.calls) names.insert(c.first);
        return names;
    }
    ScratchDir scratch_{"netplay_rows_cwd"};
    std::filesystem::path old_cwd_;
};

// These adapt the page functions to the one signature the frame and click helpers take. They stand
// at namespace scope, so the table of pages below can hold references to them instead of copies.
const Body kMode = [](LauncherModel *m, const LauncherTheme *t) { draw_netplay_mode_page(m, t); };
const Body kList = [](LauncherModel *m, const LauncherTheme *t) { draw_netplay(m, t); };
const Body kName = [](LauncherModel *m, const LauncherTheme *t) { draw_netplay_player_modal(m, t); };
const Body kHost = [](LauncherModel *m, const LauncherTheme *t) { draw_netplay_host_modal(m, t); };

// ImGui shows the text before "##" but hashes the whole string into the id, so the lookup by id
// needs the suffix as well.
constexpr const char *kViewCombo = "Your display##netplay_view";
// The model gets a pointer to this array, not a copy, so it has static storage and outlives the
// frames that read it.
const char *const kViews[] = {"Native", "Wide 16:9", "Large"};

TEST_F(Rows, DisplayChoiceHeadsTheModePageAndTheLobbyList) {
    model_->np_listing = 1;
    const struct {
        const char *name;
        const Body &page;
    } pages[] = {{"mode page", kMode}, {"lobby list", kList}};
    for (const auto &p : pages) {
        SCOPED_TRACE(p.name);
        // 0 goes with a null list, 1 with a list that leaves nothing to choose and 3 with a real
        // choice. The combo must appear for 3 alone, as the rule is a count above 1.
        for (int count : {0, 1, 3}) {
            SCOPED_TRACE(count);
            model_->np_view_choices = count ? kViews : nullptr;
            model_->np_view_choice_count = count;
            model_->np_view_choice = 0;
            frame(p.page);
            // The id stays the same from frame to frame, so it can find the combo again after the
            // record has been replaced.
            const ImGuiID id = id_in("body", kViewCombo);
            const UiProbeItem *combo = item_by_id(id);
            EXPECT_EQ(combo != nullptr, count > 1);
            if (!combo) continue;
            // It heads the page: nothing of the page above it.
            for (const UiProbeItem &it : ui_probe_last().items)
                if (it.window == "body" && it.id != id && it.h < 800.0f) {
                    // Items 800 or more high are passed over, so an area filling the page does not
                    // count as lying above the combo. The comparison is strict: an item starting
                    // level with the combo fails too.
                    EXPECT_GT(it.y, combo->y) << it.label;
                }
            ASSERT_TRUE(hover_item(combo, p.page));
            EXPECT_TRUE(text_shown("Only changes your view. Other players can use a different size."));
            // Taken after the hover, so whatever the page calls in ordinary frames is already in
            // the set. Picking a view twice must then add no name.
            const std::set<std::string> before = called();
            // Found again by id, because the hover drew more frames and combo points into an
            // earlier record.
            ASSERT_TRUE(click_item(item_by_id(id), p.page));
            ASSERT_NE(item("Large"), nullptr);
            ASSERT_TRUE(click("Large", p.page));
            EXPECT_EQ(model_->np_view_choice, 2);
            // A pick closes the list, so the combo has to be opened again before "Native" can be
            // clicked.
            ASSERT_TRUE(click_item(item_by_id(id), p.page));
            ASSERT_TRUE(click("Native", p.page));
            EXPECT_EQ(model_->np_view_choice, 0);
            // This player's view only: no operation of the client beyond the page's own.
            EXPECT_EQ(called(), before);
        }
    }
    // A choice out of range shows the first.
    model_->np_view_choices = kViews;
    // Three choices have the indexes 0 to 2, so 7 lies past the end. The page writes the corrected
    // 0 back into the model while drawing; no click is needed.
    model_->np_view_choice_count = 3;
    model_->np_view_choice = 7;
    frame(kMode);
    EXPECT_EQ(model_->np_view_choice, 0);
}

// Beginnings of the notes, since some go on with a number: "(LAN / Direct IP rooms are" stands for
// the 2-player and the 4-player form. The test checks each entry as present or absent, so a note
// missing from this list would not be noticed where it does not belong.
const char *const kRoomNotes[] = {
    "(one console seats 2)",       "(set by lobby type)",         "(this game is 2-player)",
    "P1/P2 on console A, P3/P4 on console B", "(LAN / Direct IP rooms are", "Host online for up to",
};

// With link lobbies the type fixes the count, 2 for kind 0 and 4 for kind 1, and the count combo
// is disabled. Otherwise the maximum for the chosen network decides: 2 disables the combo, more
// enables it, and the count starts at 2. In the last case the LAN maximum of 4 enables the combo,
// and the notes name both 4 and the online 8.
TEST_F(Rows, HostLobbyTypeAndPlayerCountNotes) {
    const struct {
        const char *name;
        int link, kind;
        bool lan;
        int max_lan, max_online;
        bool count_enabled;
        std::vector<const char *> notes;
        int players;
    } cases[] = {
        {"standard lobby", 1, 0, false, 2, 4, false, {"(one console seats 2)"}, 2},
        {"wirebridge lobby", 1, 1, false, 2, 4, false,
         {"(set by lobby type)", "P1/P2 on console A, P3/P4 on console B"}, 4},
        {"two-player game", 0, 0, false, 2, 2, false, {"(this game is 2-player)"}, 2},
        {"online room of four", 0, 0, false, 2, 4, true, {}, 2},
        {"LAN room smaller than online", 0, 0, true, 2, 4, false,
         {"(LAN / Direct IP rooms are 2-player)", "Host online for up to 4 players."}, 2},
        {"LAN room of four, online eight", 0, 0, true, 4, 8, true,
         {"(LAN / Direct IP rooms are 4-player)", "Host online for up to 8 players."}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        script_.link_lobbies = c.link;
        script_.lobby_kind = c.kind;
        script_.room_max_lan = c.max_lan;
        script_.room_max_online = c.max_online;
        model_->np_host_lan = c.lan ? 1 : 0;
        // No room has 0 players, so the expected 2 or 4 must come from the dialog and cannot be
        // left over from the case before.
        model_->np_room_players = 0;
        model_->np_host_open = 1;
        // The flag asks for the dialog; it is examined after a second frame, once the one that
        // opens it is over.
        frames(kHost, 2);
        ASSERT_TRUE(popup_open("Host Lobby"));
        EXPECT_EQ(item_by_id(id_in("Host Lobby", "Lobby Type")) != nullptr, c.link != 0);
        const UiProbeItem *count = item_by_id(id_in("Host Lobby", "Max Players"));
        // A fixed count disables the combo but does not remove it, so it has to be found in all
        // the cases.
        ASSERT_NE(count, nullptr);
        EXPECT_EQ(count->disabled, !c.count_enabled);
        EXPECT_EQ(model_->np_room_players, c.players);
        for (const char *note : kRoomNotes) {
            bool wanted = false;
            // A position of 0 means that the case's note starts with this beginning. "(LAN /
            // Direct IP rooms are 2-player)" thus makes "(LAN / Direct IP rooms are" wanted, and
            // the other beginnings must be absent unless another note asks for them.
            for (const char *n : c.notes) wanted = wanted || std::string(n).find(note) == 0;
            EXPECT_EQ(text_shown(note), wanted) << note;
        }
        // The full texts are checked as well, as the beginnings alone would let a wrong number
        // through.
        for (const char *n : c.notes) EXPECT_TRUE(text_shown(n)) << n;
        ASSERT_TRUE(click("Cancel", kHost));
        EXPECT_FALSE(popup_open("Host Lobby"));
    }
}

TEST_F(Rows, HostLobbyPickingTheTypeAndTheCount) {
    // The lobby type: Wirebridge seats four.
    script_.link_lobbies = 1;
    model_->np_host_open = 1;
    frames(kHost, 2);
    ASSERT_TRUE(click_item(item_by_id(id_in("Host Lobby", "Lobby Type")), kHost));
    // The bytes are the UTF-8 form of a long dash and must match the label exactly. The space
    // after them also ends the last escape, which would otherwise take in a following hex digit.
    ASSERT_TRUE(click("Wirebridge \xE2\x80\x94 2 consoles, 4 players", kHost));
    EXPECT_EQ(script_.count("set_lobby_kind"), 1);
    EXPECT_EQ(script_.lobby_kind, 1);
    // The count follows the type without being picked itself: 4 here, and 2 again after
    // "Standard".
    EXPECT_EQ(model_->np_room_players, 4);
    EXPECT_TRUE(text_shown("P1/P2 on console A, P3/P4 on console B"));
    ASSERT_TRUE(click_item(item_by_id(id_in("Host Lobby", "Lobby Type")), kHost));
    ASSERT_TRUE(click("Standard \xE2\x80\x94 1 console, 2 players", kHost));
    EXPECT_EQ(script_.lobby_kind, 0);
    EXPECT_EQ(model_->np_room_players, 2);
    ASSERT_TRUE(click("Cancel", kHost));

    // The count: passed to the client, whose answer (when not negative)
    // says whether rollback is possible.
    script_.link_lobbies = 0;
    script_.room_max_online = 4;
    model_->np_rollback_flag = 0;
    model_->np_host_open = 1;
    frames(kHost, 2);
    // The order matters. The first answer sets the flag to 1, so the -1 that follows can show that
    // it leaves the flag alone; the 0 at the end clears it.
    const struct {
        const char *pick;
        int answer, players, rollback;
    } picks[] = {{"3", 1, 3, 1}, {"4", -1, 4, 1}, {"2", 0, 2, 0}};
    for (const auto &p : picks) {
        SCOPED_TRACE(p.pick);
        script_.player_count_result = p.answer;
        ASSERT_TRUE(click_item(item_by_id(id_in("Host Lobby", "Max Players")), kHost));
        ASSERT_TRUE(click(p.pick, kHost));
        EXPECT_EQ(model_->np_room_players, p.players);
        EXPECT_EQ(model_->np_rollback_flag, p.rollback);
    }
    // Each pick reaches the client once and in order, including the one it answers with -1.
    EXPECT_EQ(script_.player_counts, (std::vector<int>{3, 4, 2}));
    // Only counts up to the room's maximum are offered, and the count
    // follows a smaller maximum.
    ASSERT_TRUE(click_item(item_by_id(id_in("Host Lobby", "Max Players")), kHost));
    EXPECT_NE(item("4"), nullptr);
    EXPECT_EQ(item("5"), nullptr);
    // Picks the highest count, so that the maximum of 3 set next has something to lower: one frame
    // turns 4 into 3 without a click.
    ASSERT_TRUE(click("4", kHost));
    script_.room_max_online = 3;
    frame(kHost);
    EXPECT_EQ(model_->np_room_players, 3);
}

// State 2 is signed in, 1 waiting, 0 signed out and 3 failed. The client's error text appears in
// state 3 alone, so "old failure" stays hidden when merely signed out. Without sign-in support the
// state does not count: the last case has state 2 and an account, yet shows the plain guest
// dialog.
TEST_F(Rows, PlayerNameSignInStates) {
    const struct {
        const char *name;
        int supported, state;
        const char *account, *handle, *error;
        std::vector<const char *> shown, hidden;
        const char *label;
        bool sign_out, sign_in;
    } cases[] = {
        {"signed in", 1, 2, "Osric", "osric", "", {"Signed in as", "Osric", "@osric"},
         {"Waiting for Discord", "Optional \xE2\x80\x94 you can play as a guest."},
         "Display name (other players see this)", true, false},
        {"signed in without a name or handle", 1, 2, "", "", "", {"Signed in as", "Signed in"}, {"@"},
         "Display name (other players see this)", true, false},
        {"waiting", 1, 1, "", "", "",
         {"Waiting for Discord\xE2\x80\xA6",
          "Finish signing in on the page that opened in your browser, then come back here."},
         {"Signed in as"}, "Player name", false, false},
        {"signed out", 1, 0, "", "", "old failure",
         {"Sign in with Discord so your name is yours across sessions. Optional \xE2\x80\x94 you can play as a "
          "guest."},
         {"old failure", "Waiting for Discord"}, "Player name", false, true},
        {"sign-in failed", 1, 3, "", "", "Token expired", {"Sign in with Discord so your name", "Token expired"},
         {"Signed in as"}, "Player name", false, true},
        {"no sign-in", 0, 2, "Osric", "", "", {},
         {"Signed in as", "Waiting for Discord", "Sign in with Discord so your name"}, "Player name", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        script_.sign_in_supported = c.supported;
        script_.sign_in_state = c.state;
        script_.account = c.account;
        script_.handle = c.handle;
        script_.sign_in_error = c.error;
        std::snprintf(model_->np_name_edit, sizeof model_->np_name_edit, "Ann");
        model_->netplay_active = 1;  // a Cancel without a name went back to the dashboard
        model_->np_name_open = 1;
        frames(kName, 2);
        ASSERT_TRUE(popup_open("Player Name"));
        for (const char *t : c.shown) EXPECT_TRUE(text_shown(t)) << t;
        for (const char *t : c.hidden) EXPECT_FALSE(text_shown(t)) << t;
        EXPECT_TRUE(text_shown(c.label));
        // Compared as a std::string, since comparing the pointers would not compare the text.
        // Cases with the guest label also check that the account's label is gone.
        if (std::string(c.label) == "Player name") {
            EXPECT_FALSE(text_shown("Display name (other players see this)"));
        }
        EXPECT_EQ(item("Sign out") != nullptr, c.sign_out);
        EXPECT_EQ(item("Sign in with Discord") != nullptr, c.sign_in);
        ASSERT_TRUE(click("Cancel", kName));
        EXPECT_FALSE(popup_open("Player Name"));
    }
}

TEST_F(Rows, PlayerNameSignInButtons) {
    script_.sign_in_supported = 1;
    std::snprintf(model_->np_name_edit, sizeof model_->np_name_edit, "Ann");
    model_->np_name_open = 1;
    frames(kName, 2);
    // "Sign in with Discord": a refused start shows the client's reason or
    // the general text; a start clears the line.
    const struct {
        int result;
        const char *error, *message;
    } starts[] = {{1, "", "Could not start the sign-in."}, {1, "No browser found", "No browser found"}, {0, "", ""}};
    for (const auto &s : starts) {
        SCOPED_TRACE(s.message);
        // Set back to signed out before each click, as the button is drawn only when signed out or
        // after a failure.
        script_.sign_in_state = 0;
        script_.begin_sign_in_result = s.result;
        script_.sign_in_error = s.error;
        // A known text makes the third case count: an empty line there proves that the start
        // cleared it.
        std::snprintf(model_->np_name_message, sizeof model_->np_name_message, "before");
        ASSERT_TRUE(click("Sign in with Discord", kName));
        EXPECT_STREQ(model_->np_name_message, s.message);
    }
    EXPECT_EQ(script_.count("begin_sign_in"), 3);

    // Signed in: "Sign out" signs out and clears the line.
    script_.sign_in_state = 2;
    script_.account = "Osric";
    std::snprintf(model_->np_name_message, sizeof model_->np_name_message, "before");
    // Draws the dialog in its signed-in state, so that there is a "Sign out" button to click.
    frame(kName);
    ASSERT_TRUE(click("Sign out", kName));
    EXPECT_EQ(script_.count("sign_out"), 1);
    EXPECT_STREQ(model_->np_name_message, "");
    EXPECT_EQ(item("Sign out"), nullptr);  // the scripted client is signed out now
    EXPECT_NE(item("Sign in with Discord"), nullptr);

    // Signed in, Save names the account: refused by the account, the
    // dialog stays; accepted, the client's player name is set and the
    // guest name and lobby name stay as they were.
    script_.sign_in_state = 2;
    std::snprintf(model_->settings.lobby_player_name, sizeof model_->settings.lobby_player_name, "Guest");
    std::snprintf(model_->np_lobby_name, sizeof model_->np_lobby_name, "Guest's Lobby");
    std::snprintf(model_->np_name_edit, sizeof model_->np_name_edit, "Osric the Bold");
    script_.set_account_name_result = 1;
    frame(kName);
    ASSERT_TRUE(click("Save", kName));
    EXPECT_STREQ(model_->np_name_message, "That name can't be used. Please pick another one.");
    EXPECT_TRUE(popup_open("Player Name"));
    // The account is asked first, and a refusal stops the save before the client's player name is
    // touched. The list checked after the second Save therefore holds one name, not two.
    EXPECT_TRUE(script_.names_set.empty());
    script_.set_account_name_result = 0;
    ASSERT_TRUE(click("Save", kName));
    EXPECT_EQ(script_.names_set, (std::vector<std::string>{"Osric the Bold"}));
    EXPECT_STREQ(model_->settings.lobby_player_name, "Guest");
    EXPECT_STREQ(model_->np_lobby_name, "Guest's Lobby");
    EXPECT_FALSE(popup_open("Player Name"));
}

}  // namespace
}  // namespace netplay_pages_test
