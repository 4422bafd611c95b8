// The seat rows with the pointer dragged from a row's handle onto another
// row: the host's moves, this player's seat requests and swap requests,
// each refusal's text, the host into the spectator table, P2's
// memory-card icon, and the kick column's button and disabled tooltips.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/launcher-lobby/lobby_world.h"

namespace lobby_test {
namespace {

// Drags, clicks and hovers over the seat rows, then compares the calls recorded by the scripted
// lobby and the status text with what each role may do. The room has four player seats; tests that
// need spectators switch on a second table. Row names count from one while the table's seats count
// from zero, so P4 is seat 3. The scripted lobby records requests without moving its members, so
// rows stay where a test put them. Tests with several cases reset the recorders, the status text
// or the pointer between passes.
class Seats : public LobbyWorld {
protected:
    void SetUp() override {
        LobbyWorld::SetUp();
        lobby_.room_max = 4;
    }
    // Drags the handle of row from onto row to of the one seat table.
    bool drag_rows(const char *from, const char *to, const char *to_table = "##lobby_seats") {
        // A fresh draw puts the current members into the probe before the two items are looked up.
        // The handle is always sought in the player table, while the target may be in either
        // table; if one of them is not found, the drag returns false.
        show();
        return drag(seat_item("##lobby_seats", (std::string("move ") + from).c_str()),
                    seat_item(to_table, (std::string("##seat_") + to).c_str()));
    }
};

TEST_F(Seats, HostMovesAMemberAndARefusalNamesThem) {
    lobby_.is_host = 1;
    lobby_.members = {member(0, "Hal", "h", 1, 1), member(1, "Bo", "b")};
    ASSERT_TRUE(drag_rows("P2", "P4"));
    ASSERT_EQ(lobby_.moves.size(), 1u);
    // The pair is the seat moved from and the seat moved to: P2 onto P4 is 1 and 3.
    EXPECT_EQ(lobby_.moves[0], std::make_pair(1, 3));
    EXPECT_STREQ(model_->np_status, "");

    lobby_.move_result = -1;
    // Bo is still in P2, because the first move was only recorded. The refused move is recorded as
    // well, and the status names him and the target seat.
    ASSERT_TRUE(drag_rows("P2", "P3"));
    ASSERT_EQ(lobby_.moves.size(), 2u);
    EXPECT_EQ(lobby_.moves[1], std::make_pair(1, 2));
    EXPECT_STREQ(model_->np_status, "Could not move Bo to P3.");
}

TEST_F(Seats, ThisPlayerRequestsAnEmptySeatOrASwap) {
    struct Case {
        const char *to;
        int seat_result, swap_result;
        bool seat_op, swap_op;
        std::vector<int> seats, swaps;
        std::string status;
    };
    // An empty target leads to a seat request and an occupied one to a swap request. P3 gives seat
    // 2, P1 gives a swap with seat 0. A missing seat operation reads the same as a refusal but
    // records no call; a missing swap operation leaves only the message that the seat is taken.
    const std::vector<Case> cases = {
        {"P3", 0, 0, true, true, {2}, {}, ""},
        {"P3", -1, 0, true, true, {2}, {}, "Could not move to P3 (seat refused by the host)."},
        {"P3", 0, 0, false, true, {}, {}, "Could not move to P3 (seat refused by the host)."},
        {"P1", 0, 0, true, true, {}, {0}, ""},
        {"P1", 0, -1, true, true, {}, {0}, "Could not ask Hal to swap seats."},
        {"P1", 0, 0, true, false, {}, {}, "P1 is taken."},
    };
    for (const Case &c : cases) {
        // The table is rebuilt in each pass, since an earlier case may have set one of its
        // operations to null.
        table_ = netplay_script::lobby_table();
        if (!c.seat_op) table_.request_seat = nullptr;
        if (!c.swap_op) table_.request_swap = nullptr;
        lobby_.seat_requests.clear();
        lobby_.swap_requests.clear();
        lobby_.seat_result = c.seat_result;
        lobby_.swap_result = c.swap_result;
        lobby_.members = {member(0, "Hal", "h", 0, 1), member(1, "Me", "m", 1)};
        // Successful requests leave the status alone, so text from the previous case would
        // otherwise remain and fail the comparison.
        model_->np_status[0] = '\0';
        ASSERT_TRUE(drag_rows("P2", c.to)) << c.to;
        EXPECT_EQ(lobby_.seat_requests, c.seats) << c.to << " " << c.status;
        EXPECT_EQ(lobby_.swap_requests, c.swaps) << c.to << " " << c.status;
        EXPECT_EQ(std::string(model_->np_status), c.status);
        // A guest's drag never goes through the host's move operation.
        EXPECT_TRUE(lobby_.moves.empty());
    }
}

TEST_F(Seats, TheHostIntoTheSpectatorTableNeedsTheRoomsConsent) {
    lobby_.is_host = 1;
    lobby_.spectators_enabled = 1;
    lobby_.spectator_capacity = 2;
    // Spectator seats are numbered from this base: S1 is seat 8 and S2 is 8 + 1 = 9.
    lobby_.spectator_base = 8;
    lobby_.members = {member(0, "Hal", "h", 1, 1), member(1, "Bo", "b")};
    ASSERT_TRUE(drag_rows("P1", "S1", "##lobby_spectators"));
    // The refusal comes from the page itself, before either a move or a seat request reaches the
    // table.
    EXPECT_STREQ(model_->np_status, "This room cannot run the match with the host in the spectator table.");
    EXPECT_TRUE(lobby_.moves.empty());
    EXPECT_TRUE(lobby_.seat_requests.empty());
    EXPECT_TRUE(text_shown("Drag a row to move a player; drag between the tables to move somebody in or out of play."));

    lobby_.host_may_spectate = 1;
    model_->np_status[0] = '\0';
    ASSERT_TRUE(drag_rows("P1", "S2", "##lobby_spectators"));
    EXPECT_STREQ(model_->np_status, "");
    // The host changes its own seat with a seat request, not with the move operation used for
    // other members.
    EXPECT_EQ(lobby_.seat_requests, std::vector<int>{9});
}

TEST_F(Seats, OnlyTheHostDragsOthersAndGuestsDragThemselves) {
    // Me in P2 is this player and Hal in P1 is the host, so only P2 may have a handle until
    // is_host is set.
    lobby_.members = {member(0, "Hal", "h", 0, 1), member(1, "Me", "m", 1), member(2, "Cy", "c")};
    show();
    EXPECT_NE(seat_item("##lobby_seats", "move P2"), nullptr);
    EXPECT_EQ(seat_item("##lobby_seats", "move P1"), nullptr);
    EXPECT_EQ(seat_item("##lobby_seats", "move P3"), nullptr);
    EXPECT_EQ(seat_item("##lobby_seats", "move P4"), nullptr) << "an open seat has no handle";
    EXPECT_FALSE(text_shown("Drag a row to move a player to another seat."));
    lobby_.is_host = 1;
    show();
    EXPECT_NE(seat_item("##lobby_seats", "move P3"), nullptr);
    EXPECT_TRUE(text_shown("Drag a row to move a player to another seat."));
}

TEST_F(Seats, KickShowsForTheHostOnAnotherMembersRow) {
    lobby_.is_host = 1;
    lobby_.members = {member(0, "Hal", "h", 1, 1), member(1, "Bo", "b"), member(2, "Cy", "c")};
    show();
    // In ImGui, text before ### does not count towards the ID, so this lookup works whatever the
    // button shows.
    ASSERT_NE(seat_item("##lobby_seats", "###kick_P2"), nullptr);
    EXPECT_EQ(seat_item("##lobby_seats", "###kick_P1"), nullptr);
    ASSERT_TRUE(click_item(seat_item("##lobby_seats", "###kick_P3"), view));
    EXPECT_EQ(lobby_.kicks, std::vector<int>{2});
}

TEST_F(Seats, TheKickBoxesDisabledTooltips) {
    struct Case {
        int host;
        bool kick_op;
        const char *row;
        const char *tip;
    };
    // The reason depends on the row as well as the viewer: the host's row gives the same text to
    // host and guest, while P2 tells a guest that only the host can kick.
    const std::vector<Case> cases = {
        {1, true, "P1", "Cannot kick the host"},
        {1, true, "P4", "Open slot"},
        {1, false, "P2", "Kick unavailable"},
        {0, true, "P2", "Only the host can kick"},
        {0, true, "P1", "Cannot kick the host"},
    };
    for (const Case &c : cases) {
        table_ = netplay_script::lobby_table();
        if (!c.kick_op) table_.kick_member = nullptr;
        lobby_.is_host = c.host;
        // This player is Hal when the viewer is the host and Bo otherwise.
        lobby_.members = {member(0, "Hal", "h", c.host, 1), member(1, "Bo", "b", c.host ? 0 : 1)};
        show();
        const std::string id = std::string("##nokick_") + c.row;
        // The leading space is part of the ID, because ImGui hashes the whole label when it
        // contains only ##.
        ASSERT_TRUE(hover_item(seat_item("##lobby_seats", (" " + id).c_str()), view)) << c.row;
        EXPECT_TRUE(text_shown(c.tip)) << c.row << " " << c.tip;
        // Moving the pointer out of the window and redrawing keeps this case's tooltip from being
        // found in the next one.
        ImGui::GetIO().AddMousePosEvent(-100.0f, -100.0f);
        show();
    }
}

TEST_F(Seats, RowsShowStatusLatencyAndOpenSeats) {
    lobby_.spectators_enabled = 1;
    lobby_.spectator_capacity = 1;
    LobbyMember bo = member(1, "Bo", "b");
    bo.latency_ms = 42;
    // Two members in four seats, plus one empty spectator seat, put filled and open rows on screen
    // together.
    lobby_.members = {member(0, "Hal", "h", 1, 1), bo};
    show();
    EXPECT_TRUE(text_shown("Host"));
    EXPECT_TRUE(text_shown("Connected"));
    EXPECT_TRUE(text_shown("42 ms"));
    EXPECT_TRUE(text_shown("Open seat"));
    EXPECT_TRUE(text_shown("Open slot"));
    EXPECT_TRUE(text_shown("Waiting"));
    EXPECT_TRUE(text_shown("Players"));
    EXPECT_TRUE(text_shown("Spectators"));
}

// P2's memory-card icon: the seven tooltips, and who its click reaches.
TEST_F(Seats, SecondPlayersCardIconTooltipsAndClicks) {
    LauncherSystemProfile psx{};
    psx.id = "psx";
    model_->profile = &psx;
    // This player's slot-1 card is enabled in every case. Whether P2 has a card is read from Bo's
    // member entry, so the case with has at 0 still reports none.
    model_->settings.memcard_flags[0] = 1;
    std::snprintf(model_->settings.memcard_path_1, sizeof model_->settings.memcard_path_1, "%s", "/cards/a.mcd");
    struct Case {
        int viewer_host, p2_self, reported, has, offers, allowed;
        const char *tip;  // a line of the tooltip
        std::vector<std::pair<int, int>> offers_made;
        std::vector<int> allowed_set;
    };
    // A click by P2 with a card flips the offer: 1 sends 0 and 0 sends 1. A click by the host
    // flips the room's permission instead, whatever card P2 has. Another guest's click, or P2's
    // without a card, sends nothing. When the host has turned cards off, that tooltip wins over a
    // card that is present and offered.
    const std::vector<Case> cases = {
        {0, 1, 1, 1, 1, 1, "P2's memory card is in: Bo brings their slot-1 card and it becomes", {{1, 0}}, {}},
        {1, 0, 1, 1, 1, 1, "Click to turn it off.", {}, {0}},
        {0, 0, 0, 0, 0, 1, "Bo's launcher cannot bring a memory card (older build).", {}, {}},
        {1, 0, 1, 1, 1, 0, "Guest memory cards are turned off by the host \xE2\x80\x94 the match uses the", {}, {1}},
        {0, 1, 1, 1, 0, 1, "Bring your memory card: your slot-1 card becomes slot 2 for", {{1, 1}}, {}},
        {1, 0, 1, 1, 0, 1, "Bo has a memory card but has not offered it. Only Bo can turn", {}, {0}},
        {0, 1, 1, 0, 0, 1, "No memory card enabled in your slot 1. Enable one on the", {}, {}},
        {1, 0, 1, 0, 0, 1, "Bo has no slot-1 memory card to bring.", {}, {0}},
    };
    for (const Case &c : cases) {
        lobby_.is_host = c.viewer_host;
        lobby_.guest_cards = c.allowed;
        LobbyMember bo = member(1, "Bo", "b", c.p2_self);
        bo.card_reported = c.reported;
        bo.has_card = c.has;
        bo.offers_card = c.offers;
        lobby_.members = {member(0, "Hal", "h", c.viewer_host, 1), bo};
        show();
        const UiProbeItem *icon = seat_item("##lobby_seats", "MC##p2_card");
        ASSERT_NE(icon, nullptr) << c.tip;
        ASSERT_TRUE(hover_item(icon, view));
        EXPECT_TRUE(text_shown(c.tip)) << c.tip;
        // Frames drawn up to this point have already recorded refreshes, so both lists are emptied
        // just before the click.
        lobby_.card_offers.clear();
        lobby_.guest_cards_set.clear();
        // The icon is looked up again because hovering drew new frames since the first lookup.
        ASSERT_TRUE(click_item(seat_item("##lobby_seats", "MC##p2_card"), view));
        std::vector<std::pair<int, int>> made;
        for (const auto &o : lobby_.card_offers)
            if (o.second != -1) made.push_back(o);  // the view's per-frame refresh leaves the offer as it is
        EXPECT_EQ(made, c.offers_made) << c.tip;
        EXPECT_EQ(lobby_.guest_cards_set, c.allowed_set) << c.tip;
        ImGui::GetIO().AddMousePosEvent(-100.0f, -100.0f);
        show();
    }
}

}  // namespace
}  // namespace lobby_test
