// The lobby snapshot from the scripted members: seats and spectator
// places by their numbers, the room size's fallbacks, the not-ready
// count and names, the Wirebridge layout, and the footer's view of it.
#include <gtest/gtest.h>

#include <vector>

#include "tests/launcher-lobby/lobby_world.h"

namespace lobby_test {
namespace {

// Each take() reads lobby_, script_ and model_ as they stand at that moment, so a test sets its
// members and fields first and takes the snapshot last. The call also writes to the model: the
// room size cases below see np_room_size changed by it.
class Snapshot : public LobbyWorld {
protected:
    LobbySnapshot take() {
        LobbySnapshot s;
        lobby_snapshot_take(model_.get(), &table_, &s);
        return s;
    }
};

TEST_F(Snapshot, MembersGoToTheirSeatsAndSpectatorPlacesWithinRange) {
    lobby_.room_max = 4;
    lobby_.spectators_enabled = 1;
    lobby_.spectator_capacity = 2;
    lobby_.spectator_base = 8;
    // The members are out of seat order, so a place taken from the list position would fail. A
    // spectator's place is the seat less the base: 8 - 8 = 0 for Dee, 9 - 8 = 1 for Cy. Far's 10 -
    // 8 = 2 is not below the capacity of 2.
    lobby_.members = {member(0, "Ana"), member(3, "Bo"), member(9, "Cy"), member(8, "Dee"), member(10, "Far"),
                      member(1, "")};
    const LobbySnapshot s = take();
    EXPECT_TRUE(s.seat_taken[0]);
    EXPECT_TRUE(s.seat_taken[3]);
    EXPECT_FALSE(s.seat_taken[1]) << "an empty name is a free seat";
    EXPECT_EQ(s.spectator_capacity, 2);
    EXPECT_TRUE(s.spectator_taken[0]);
    EXPECT_STREQ(s.spectators[0].name, "Dee");
    EXPECT_STREQ(s.spectators[1].name, "Cy") << "seat 9 is the second spectator place";
    for (int i = 0; i < kLobbySeats; ++i) EXPECT_STRNE(s.seats[i].name, "Far") << "beyond the capacity: left out";
    // Ana and Bo count; the member with the empty name and the spectators do not.
    EXPECT_EQ(s.seated, 2);
}

TEST_F(Snapshot, SeatNineIsLeftOutWithoutSpectators) {
    lobby_.room_max = 8;
    lobby_.members = {member(9, "Nine"), member(2, "Two")};
    const LobbySnapshot s = take();
    EXPECT_EQ(s.seated, 1);
    EXPECT_EQ(s.spectator_capacity, 0);
}

TEST_F(Snapshot, SpectatorBaseZeroTurnsSpectatorsOff) {
    lobby_.room_max = 2;
    lobby_.spectators_enabled = 1;
    lobby_.spectator_capacity = 4;
    // The flag and the capacity of 4 stay set, so the base alone turns spectators off. Taken as a
    // real base, 0 would make Ana's seat 0 the first spectator place.
    lobby_.spectator_base = 0;
    lobby_.members = {member(0, "Ana")};
    const LobbySnapshot s = take();
    EXPECT_EQ(s.spectator_capacity, 0);
    EXPECT_TRUE(s.seat_taken[0]) << "the member stays a player";
}

TEST_F(Snapshot, RoomSizeFallsBackAndStaysWithinTwoToEight) {
    struct Case {
        int room_max, session, lan, lan_max, online_max, want, stored;
    };
    // In the second row 12 is stored as it came and the limit of 8 applies to the snapshot alone.
    // A room maximum of 1 or 0 counts as unknown, so the next source is tried.
    const std::vector<Case> cases = {
        {5, 0, 0, 2, 4, 5, 5},   // the room's maximum, stored as the session's count
        {12, 0, 0, 2, 4, 8, 12}, // kept within 2..8
        {1, 3, 0, 2, 4, 3, 3},   // the session's player count
        {1, 0, 0, 2, 6, 6, 0},   // the online room type's maximum
        {0, 0, 1, 2, 6, 2, 0},   // the LAN room type's maximum
        {1, 0, 1, 1, 6, 2, 0},   // at least 2
        {1, 0, 0, 2, 11, 8, 0},  // at most 8
    };
    for (const Case &c : cases) {
        lobby_.room_max = c.room_max;
        // Set again for each case, because the take() of the first row leaves 5 in the model,
        // which a later row would pick up as its session count.
        model_->np_room_size = c.session;
        model_->netplay_mode = c.lan ? 1 : 2;
        script_.room_max_lan = c.lan_max;
        script_.room_max_online = c.online_max;
        EXPECT_EQ(take().room_size, c.want) << c.room_max << " " << c.session;
        EXPECT_EQ(model_->np_room_size, c.stored) << c.room_max;
    }
}

TEST_F(Snapshot, SeatedMemberNeitherReadyNorHostIsNamedNotReady) {
    lobby_.room_max = 4;
    LobbyMember host = member(0, "Hal", "", 0, 1);
    LobbyMember ready = member(1, "Rue");
    ready.ready = 1;
    lobby_.members = {host, ready, member(2, "Sam"), member(3, "Tia")};
    const LobbySnapshot s = take();
    EXPECT_EQ(s.seated, 4);
    EXPECT_EQ(s.not_ready, 2);
    // The host is left out although not ready, and the remaining names are joined in seat order
    // with a comma and a space.
    EXPECT_STREQ(s.not_ready_names, "Sam, Tia");
}

TEST_F(Snapshot, WirebridgeFollowsRoomSizeAndLobbyKind) {
    struct Case {
        int room, kind, link, want;
    };
    // Kind 1 gives the layout to rooms of 4 and 8 but not 3; a room of 2 with kind 0 gets it
    // through the link setting.
    const std::vector<Case> cases = {{4, 1, 0, 1}, {3, 1, 0, 0}, {4, 0, 0, 0}, {2, 0, 1, 1}, {8, 1, 0, 1}};
    for (const Case &c : cases) {
        lobby_.room_max = c.room;
        script_.lobby_kind = c.kind;
        script_.link_lobbies = c.link;
        EXPECT_EQ(take().wirebridge, c.want != 0) << c.room << " " << c.kind << " " << c.link;
    }
}

TEST_F(Snapshot, IsHostComesFromTheTable) {
    lobby_.is_host = 1;
    EXPECT_TRUE(take().is_host);
    lobby_.is_host = 0;
    EXPECT_FALSE(take().is_host);
}

}  // namespace
}  // namespace lobby_test
