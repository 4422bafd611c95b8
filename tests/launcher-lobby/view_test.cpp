// The lobby view: leaving, the one table or Wirebridge's two consoles,
// the three BIOS notes, P2's memory-card line and the chat's absence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/launcher-lobby/lobby_world.h"

namespace lobby_test {
namespace {

// The BIOS note depends on the profile's id, so the tests here start from the psx profile and one
// of them changes the id in place.
class View : public LobbyWorld {
protected:
    void SetUp() override {
        // The base runs first, so that nothing it sets up can replace the profile given to the
        // model here.
        LobbyWorld::SetUp();
        profile_.id = "psx";
        model_->profile = &profile_;
    }
    // The model keeps a pointer to this member, so it has to live as long as the frames of the
    // test; as part of the fixture it does.
    LauncherSystemProfile profile_{};
};

// The escaped bytes are a dash in UTF-8. A hex escape takes in every hex digit after it, so the
// space behind \x94 also ends the escape.
const char *const kConsoleA = "Console A \xE2\x80\x94 Players 1 & 2";
const char *const kConsoleB = "Console B \xE2\x80\x94 Players 3 & 4";
const char *const kConsoleBEmpty = "Console B is empty \xE2\x80\x94 the match will start as a standard 2-player race.";

TEST_F(View, OutOfTheLobbyItReadsLeaving) {
    lobby_.in_lobby = 0;
    // Opened beforehand, so that the 0 expected below shows the view closing the settings and not
    // a value that was 0 all along.
    model_->lobby_settings_open = 1;
    show();
    EXPECT_TRUE(text_shown("Leaving lobby\xE2\x80\xA6"));
    EXPECT_FALSE(text_shown("PLAYERS"));
    EXPECT_EQ(model_->lobby_settings_open, 0);
    // The session has to be pumped even while the view shows nothing but the leaving text.
    EXPECT_GE(script_.count("pump"), 1);
}

TEST_F(View, RoomOfThreeShowsOneTable) {
    lobby_.room_max = 3;
    // Kind 1 would bring the two consoles in a room of 4; with 3 seats the view has to keep the
    // single table, which ends at P3.
    script_.lobby_kind = 1;
    lobby_.members = {member(0, "Ana", "", 1, 1), member(1, "Bo")};
    show();
    EXPECT_TRUE(text_shown("PLAYERS"));
    EXPECT_TRUE(text_shown("  2 / 3 seated"));
    EXPECT_FALSE(text_shown(kConsoleA));
    EXPECT_NE(seat_item("##lobby_seats", "##seat_P3"), nullptr);
    EXPECT_EQ(seat_item("##lobby_seats", "##seat_P4"), nullptr);
    EXPECT_FALSE(text_shown("Players")) << "the heading comes with spectators only";
}

TEST_F(View, WirebridgeRoomShowsTwoConsolesAndTheEmptyLine) {
    lobby_.room_max = 4;
    script_.lobby_kind = 1;
    lobby_.members = {member(0, "Ana", "", 1, 1), member(1, "Bo")};
    show();
    EXPECT_TRUE(text_shown("Wirebridge lobby"));
    EXPECT_TRUE(text_shown(" \xE2\x80\x94 two linked consoles, 2 players each"));
    EXPECT_TRUE(text_shown(kConsoleA));
    EXPECT_TRUE(text_shown(kConsoleB));
    EXPECT_TRUE(text_shown(kConsoleBEmpty));
    // Seats are split in pairs, so P2 is looked up in the first console's table and P4 in the
    // second's.
    EXPECT_NE(seat_item("##console_a", "##seat_P2"), nullptr);
    EXPECT_NE(seat_item("##console_b", "##seat_P4"), nullptr);

    // Seat 3 is P4. One player on console B is enough to remove the empty line, though P3's seat
    // is still free.
    lobby_.members.push_back(member(3, "Dee"));
    show();
    EXPECT_FALSE(text_shown(kConsoleBEmpty));
}

TEST_F(View, BiosNoteFollowsTheMembersReports) {
    const std::string tail = "\nNote: Save states are not cross compatible with SCPH1001 and OpenBIOS sessions";
    struct Case {
        int host_reported, host_open, host_retail, guest_retail;
        std::string want;
    };
    // The first row has both retail files and still gets OpenBIOS, because the host has not
    // reported. The second has the host choosing OpenBIOS, the third has both sides able to use
    // the retail file, and in the fourth the guest lacks it.
    const std::vector<Case> cases = {
        {0, 0, 1, 1, "Host has selected OpenBIOS for this session." + tail},
        {1, 1, 1, 1, "Host has selected OpenBIOS for this session." + tail},
        {1, 0, 1, 1, "All users agree on proprietary BIOS SCPH1001.bin for this session." + tail},
        {1, 0, 1, 0, "1 or more users lacks proprietary BIOS, using OpenBIOS for this session instead." + tail},
    };
    lobby_.room_max = 2;
    for (const Case &c : cases) {
        LobbyMember host = member(0, "Hal", "", 1, 1);
        host.bios_reported = c.host_reported;
        host.open_bios = c.host_open;
        host.retail_bios = c.host_retail;
        LobbyMember guest = member(1, "Gus");
        guest.bios_reported = 1;
        guest.retail_bios = c.guest_retail;
        lobby_.members = {host, guest};
        show();
        // The probe's text log holds a line a text.
        const std::string first = c.want.substr(0, c.want.find('\n'));
        EXPECT_TRUE(text_shown(first)) << first;
        // The tail begins with the line break that joins it to the first line; substr(1) drops it,
        // as the log holds the two lines apart.
        EXPECT_TRUE(text_shown(tail.substr(1))) << first;
        // The other wordings must be absent. Rows are compared by their text and not their index,
        // because the first two rows share one.
        for (const Case &other : cases)
            if (other.want != c.want) {
                EXPECT_FALSE(text_shown(other.want.substr(0, other.want.find('\n'))));
            }
    }
    // Not for another console's profile.
    profile_.id = "other";
    // The members of the last case are still seated, so the profile's id is the one thing that
    // differs from the frame that showed a note.
    show();
    EXPECT_FALSE(text_shown("BIOS"));
}

TEST_F(View, SecondPlayersCardLineNeedsReportCardAndOffer) {
    struct Case {
        int reported, has, offers, allowed;
        bool want;
    };
    // The first row has all four conditions; each of the others drops exactly one, so a condition
    // the view ignored would fail its own row.
    const std::vector<Case> cases = {{1, 1, 1, 1, true}, {0, 1, 1, 1, false}, {1, 0, 1, 1, false},
                                     {1, 1, 0, 1, false}, {1, 1, 1, 0, false}};
    lobby_.room_max = 2;
    for (const Case &c : cases) {
        LobbyMember p2 = member(1, "Bo");
        p2.card_reported = c.reported;
        p2.has_card = c.has;
        p2.offers_card = c.offers;
        lobby_.guest_cards = c.allowed;
        lobby_.members = {member(0, "Hal", "", 1, 1), p2};
        show();
        EXPECT_EQ(text_shown("P2 (Bo) brings their memory card \xE2\x80\x94 it is slot 2 for everyone this match."),
                  c.want)
            << c.reported << "," << c.has << "," << c.offers << "," << c.allowed;
    }
}

TEST_F(View, CardOfferIsRefreshedEveryFrameForTheProfile) {
    model_->settings.memcard_flags[0] = 1;
    std::snprintf(model_->settings.memcard_path_1, sizeof model_->settings.memcard_path_1, "%s", "/cards/a.mcd");
    show(1);
    // This has to stop the test when it fails, since back() on an empty list is undefined.
    ASSERT_FALSE(lobby_.card_offers.empty());
    EXPECT_EQ(lobby_.card_offers.back(), std::make_pair(1, -1));
}

TEST_F(View, WithoutTheChatOperationsTheSideColumnSaysSo) {
    // One missing operation is enough for the side column to give up the chat. The whole table is
    // then fetched again, so the second show() runs with the operation back in place.
    table_.lobby_chat_send = nullptr;
    show();
    EXPECT_TRUE(text_shown("This build does not have lobby chat."));
    table_ = netplay_script::lobby_table();
    show();
    EXPECT_TRUE(text_shown("Say hello \xE2\x80\x94 everyone in the room sees this."));
}

}  // namespace
}  // namespace lobby_test
