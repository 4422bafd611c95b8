// The launcher's netplay request taken into the netplay configuration: the
// slot count, the fixed-size address fields, the lobby's table and flags,
// the request line, and a write-back without a request.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/netplay_launch.h"
#include "host/startup_globals.h"

namespace {

// Feeds hand-built launcher records through netplay_take_launcher_request and compares the
// resulting configuration, the printed text and g_netplay_from_lobby with fixed values. Each test
// starts from the same two-player record, changes the fields it is about and hands it with a
// configuration to take(). The record is zeroed first, so a field that a test leaves alone reads
// as 0. g_netplay_from_lobby is global to the process, so a test that checks it sets it
// beforehand.
VorlinLauncherCNetplayRequest request() {
    VorlinLauncherCNetplayRequest r;
    std::memset(&r, 0, sizeof r);
    r.requested = 1;
    r.slot = 1;
    r.input_player = 1;
    r.delay = 3;
    std::strcpy(r.bind, "0.0.0.0:7000");
    std::strcpy(r.peer, "10.0.0.2:7000");
    r.session_id = 42;
    r.mask = 0x3;
    r.second_player = 1;
    return r;
}

PsxNetplayConfig defaults() {
    PsxNetplayConfig c;
    psx_netplay_config_defaults(&c);
    return c;
}

// Stdout is captured around this one call, so the result is just what the call printed. The
// configuration is changed in place and can be taken into again.
std::string take(const VorlinLauncherCNetplayRequest &r, PsxNetplayConfig &c) {
    testing::internal::CaptureStdout();
    netplay_take_launcher_request(r, c);
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(NetplayRequest, TheSlotCount) {
    const struct {
        // A positive slot_count wins over second_player: {1, 3} gives 3. With 0 or a negative
        // count, second_player decides: {1, -1} gives 2 and {0, 0} gives 1.
        int second_player, slot_count, slots;
    } cases[] = {{1, 0, 2}, {0, 0, 1}, {1, 3, 3}, {0, 4, 4}, {1, -1, 2}};
    for (const auto &c : cases) {
        VorlinLauncherCNetplayRequest r = request();
        r.second_player = c.second_player;
        r.slot_count = c.slot_count;
        PsxNetplayConfig config = defaults();
        take(r, config);
        EXPECT_EQ(config.enabled, 1u);
        EXPECT_EQ(config.slots, c.slots) << c.second_player << " " << c.slot_count;
    }
}

TEST(NetplayRequest, TheFieldsAndTheLine) {
    VorlinLauncherCNetplayRequest r = request();
    r.player_table_valid = 1;
    // Nine different values, so that a shifted or swapped entry shows.
    for (int i = 0; i < 9; ++i) r.player_table[i] = 10 + i;
    r.flag_a = 1;
    r.value_a = 0xABCD;
    r.prediction = 6;
    r.flag_b = 1;
    r.force_turn = 1;
    r.mode = 1;
    r.guest_memcard = 1;
    PsxNetplayConfig c = defaults();
    // Cleared so that the 1 checked below can only come from the call.
    g_netplay_from_lobby = 0;
    EXPECT_EQ(take(r, c), "tolvane: launcher netplay slot=1 slots=2 mask=0x3 bind=0.0.0.0:7000 peer=10.0.0.2:7000 "
                          "session=42\n");
    EXPECT_EQ(g_netplay_from_lobby, 1);
    EXPECT_EQ(c.slot, 1);
    EXPECT_EQ(c.input_player, 1);
    EXPECT_EQ(c.delay, 3);
    EXPECT_EQ(c.session_id, 42u);
    EXPECT_EQ(c.mask, 0x3u);
    EXPECT_STREQ(c.bind, "0.0.0.0:7000");
    EXPECT_STREQ(c.peer, "10.0.0.2:7000");
    EXPECT_EQ(c.host_spectates, 1u);
    EXPECT_EQ(c.lobby_count, 2);
    EXPECT_EQ(c.lobby_list_valid, 1u);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(c.lobby_list[i], 10 + i);
    EXPECT_EQ(c.lobby_flag_a, 1u);
    EXPECT_EQ(c.lobby_value_a, 0xABCDu);
    EXPECT_EQ(c.prediction, 6);
    EXPECT_EQ(c.lobby_flag_b, 1u);
    EXPECT_EQ(c.force_turn, 1u);
    EXPECT_EQ(c.mode, 1u);
    EXPECT_EQ(c.guest_memcard, 1u);
    EXPECT_EQ(c.transport, 0u) << "the transport comes from the environment alone";

    // Without the table every entry is -1.
    r.player_table_valid = 0;
    // The same configuration again, still holding 10 to 18, so the entries must be overwritten and
    // not merely skipped.
    take(r, c);
    EXPECT_EQ(c.lobby_list_valid, 0u);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(c.lobby_list[i], -1);
    g_netplay_from_lobby = 0;
}

// Addresses that fill their 64-byte fields to the end, without a
// terminator (a 100-character text as the launcher's record holds it),
// keep their first 63 characters, and nothing past the field is read.
TEST(NetplayRequest, LongAddressesKeepSixtyThreeCharacters) {
    VorlinLauncherCNetplayRequest r = request();
    std::memset(r.bind, 'b', sizeof r.bind);
    std::memset(r.peer, 'p', sizeof r.peer);
    PsxNetplayConfig c = defaults();
    const std::string line = take(r, c);
    EXPECT_EQ(std::string(c.bind), std::string(63, 'b'));
    EXPECT_EQ(std::string(c.peer), std::string(63, 'p'));
    // The spaces around both addresses pin their length: a 64th character would break the match.
    EXPECT_NE(line.find(" bind=" + std::string(63, 'b') + " peer=" + std::string(63, 'p') + " "), std::string::npos)
        << line;
    g_netplay_from_lobby = 0;
}

TEST(NetplayRequest, NoRequestLeavesTheConfiguration) {
    VorlinLauncherCNetplayRequest r = request();
    r.requested = 0;
    PsxNetplayConfig c = defaults();
    const PsxNetplayConfig before = c;
    // Starts at 1 to show that a call without a request still clears the flag.
    g_netplay_from_lobby = 1;
    EXPECT_EQ(take(r, c), "");
    EXPECT_EQ(g_netplay_from_lobby, 0);
    EXPECT_EQ(std::memcmp(&c, &before, sizeof c), 0);
}
