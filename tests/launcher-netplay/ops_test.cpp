// The netplay pages' shared functions against the scripted client: every
// server error code, the network settings file read back in a scratch
// folder, the advertised addresses, the blocked accounts' push and the
// match launch.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/launcher_netplay_pages.h"
#include "launcher/launcher_shell_netplay.h"
#include "launcher/launcher_shell_pages.h"
#include "launcher/vorlin_moderation.h"
#include "tests/launcher-netplay/page_harness.h"
#include "tests/support/scratch_dir.h"

namespace netplay_pages_test {
namespace {

using Ops = PageWorld;

// Feeds one code per row through np_ingest_last_error on a single shared model and script. Each
// row must end with its own status text, exactly one clear_last_error call and both name dialogs
// left closed.
TEST_F(Ops, EveryServerErrorCode) {
    // The message column matters only to the cooldown rows: "Declined 3 matches" is quoted behind
    // "Matchmaking: ", while an empty message falls back to "Cooldown For Declining". The last row
    // is a code with no text of its own, so the code itself is shown behind "Lobby error: ".
    const struct {
        const char *code, *message, *status;
    } cases[] = {
        {"password_invalid", "", "That password can't be used. Use a shorter one without control characters."},
        {"need_players", "", "Need two players before starting."},
        {"missing_endpoints", "", "Peer connection info missing \xE2\x80\x94 have guests rejoin, then retry Play."},
        {"relay_unavailable", "",
         "Lobby UDP SFU is unavailable. Fix INPUT_RELAY_* on the lobby server (online matches require it)."},
        {"host_slot_fixed", "", "Host stays in seat 1. Rearrange guests among the other seats."},
        {"not_host", "", "Only the host can start the match."},
        {"not_all_ready", "", "Lobby server is outdated (ready gate). Retry Play, or redeploy vorlin-net-server main."},
        {"connect_timeout_ice", "",
         "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
        {"connect_timeout_lan", "",
         "LAN connection timed out. Check the address, firewall, and that both players are still in the lobby."},
        {"peer_disconnected", "", "The other player stopped responding. Rejoin to retry."},
        {"transport_unavailable", "", "Online transport could not start. This build must include ICE/NAT traversal."},
        {"netplay_start_failed", "", "Netplay could not start. Check the log and retry."},
        {"disc_mismatch", "", "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump."},
        {"version_mismatch", "", "Game version does not match the lobby."},
        {"game_mismatch", "", "This lobby is for a different game."},
        {"peer_needs_mods", "",
         "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or turn the mod off."},
        {"need_mods", "", "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
        {"mod_offer_too_large", "", "Too many mods installed to announce to the lobby. Remove some and try again."},
        {"cooldown", "Declined 3 matches", "Matchmaking: Declined 3 matches"},
        {"cooldown", "", "Matchmaking: Cooldown For Declining"},
        {"server_on_fire", "", "Lobby error: server_on_fire"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        // Emptied for every row, so a code that writes nothing shows up as an empty status and not
        // as the text of the row before.
        model_->np_status[0] = 0;
        script_.last_error = c.code;
        script_.matchmaking_message = c.message;
        // The script's call counts run on through all rows, so the check compares against the
        // count just before the call.
        const int cleared = script_.count("clear_last_error");
        np_ingest_last_error(model_.get(), &table_);
        EXPECT_STREQ(model_->np_status, c.status);
        EXPECT_EQ(script_.count("clear_last_error"), cleared + 1);
        // The error has to be gone after one ingest, or the next call would meet it again.
        EXPECT_EQ(script_.last_error, "");
        EXPECT_EQ(model_->np_host_open, 0);
        EXPECT_EQ(model_->np_name_open, 0);
    }
    // No error: nothing changes and nothing is cleared.
    const int cleared = script_.count("clear_last_error");
    // last_error is still empty from the last row. A marker text is put in the status so that an
    // unwanted blanking would be seen as well as an unwanted message.
    std::snprintf(model_->np_status, sizeof model_->np_status, "kept");
    np_ingest_last_error(model_.get(), &table_);
    EXPECT_STREQ(model_->np_status, "kept");
    EXPECT_EQ(script_.count("clear_last_error"), cleared);
}

// A rejected name is reported inside the dialog that asks for it, not in the page's status line.
// Both codes run on the same model, so the clear count goes 1, then 2.
TEST_F(Ops, RejectedNamesReopenTheirDialogs) {
    // A name is stored first, so that its removal after the rejection can be seen.
    std::snprintf(model_->settings.lobby_player_name, sizeof model_->settings.lobby_player_name, "Rude");
    script_.last_error = "name_rejected";
    np_ingest_last_error(model_.get(), &table_);
    EXPECT_STREQ(model_->settings.lobby_player_name, "");
    EXPECT_EQ(model_->np_name_open, 1);
    EXPECT_STREQ(model_->np_name_message, "That name can't be used. Please pick another one.");
    EXPECT_EQ(script_.count("clear_last_error"), 1);

    script_.last_error = "lobby_name_rejected";
    np_ingest_last_error(model_.get(), &table_);
    EXPECT_EQ(model_->np_host_open, 1);
    EXPECT_STREQ(model_->np_lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
    EXPECT_EQ(script_.count("clear_last_error"), 2);
    // The model starts zeroed, so an empty status here proves that neither rejection wrote to it.
    EXPECT_STREQ(model_->np_status, "");
}

// Each row gives the scripted client its addresses and the model its earlier choices, then checks
// how many entries np_refresh_host_ip lists and which one it picks. The order of choice is the
// preferred address, then the current host address, then the first entry, each only if it is in
// the list.
TEST_F(Ops, HostAddresses) {
    const struct {
        const char *name;
        std::vector<HostAddressEntry> table;
        // local is the client's single address, which fills the list when the table is empty.
        // preferred and host are written into the model as the choices standing before the
        // refresh.
        std::string local, preferred, host;
        int count;
        const char *chosen;
    } cases[] = {
        {"distinct, non-empty, up to 8",
         {netplay_script::address("10.0.0.2", "Wi-Fi"), netplay_script::address(""),
          netplay_script::address("10.0.0.2", "again"), netplay_script::address("192.168.1.4", "Ethernet")},
         "", "192.168.1.4", "", 2, "192.168.1.4"},
        {"the host address when none is preferred",
         {netplay_script::address("10.0.0.2"), netplay_script::address("10.0.0.3")}, "", "", "10.0.0.3", 2,
         "10.0.0.3"},
        {"the first when the preferred one is gone",
         {netplay_script::address("10.0.0.2"), netplay_script::address("10.0.0.3")}, "", "172.16.0.9", "", 2,
         "10.0.0.2"},
        {"one local address", {}, "192.168.0.7", "", "", 1, "192.168.0.7"},
        {"none", {}, "", "", "10.1.1.1", 0, "Unavailable"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        script_.addresses = c.table;
        script_.local = c.local;
        std::snprintf(model_->np_preferred_ip, sizeof model_->np_preferred_ip, "%s", c.preferred.c_str());
        std::snprintf(model_->np_host_address, sizeof model_->np_host_address, "%s", c.host.c_str());
        np_refresh_host_ip(model_.get());
        EXPECT_EQ(model_->np_host_address_count, c.count);
        EXPECT_STREQ(model_->np_host_address, c.chosen);
        if (c.count > 0) {
            EXPECT_STREQ(model_->np_preferred_ip, c.chosen);
        }
        // An empty table with a count of one means the entry came from the single local address,
        // which brings no label, so a fixed one is expected.
        if (c.count == 1 && c.table.empty()) {
            EXPECT_STREQ(model_->np_host_addresses[0].label, "Local network");
        }
    }
    // Nine distinct addresses: eight kept.
    script_.addresses.clear();
    for (int i = 0; i < 9; ++i)
        script_.addresses.push_back(netplay_script::address(("10.0.0." + std::to_string(i + 1)).c_str()));
    np_refresh_host_ip(model_.get());
    EXPECT_EQ(model_->np_host_address_count, 8);
}

// Moves the process into a scratch folder for each test, so that relative paths such as
// saves/netplay land there and not in the directory the tests were started from.
class OpsFiles : public PageWorld {
protected:
    void SetUp() override {
        PageWorld::SetUp();
        ASSERT_TRUE(scratch_.ok());
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(scratch_.path());
    }
    void TearDown() override {
        // Leaves the scratch folder before scratch_ is destroyed together with the fixture.
        std::filesystem::current_path(old_cwd_);
        PageWorld::TearDown();
    }
    // Binary mode keeps the \r and \n bytes just as the test gives them. The folder is made first
    // because an ofstream does not create one, and the stream closes on return, so the text is in
    // the file before a load.
    static void write(const std::string &text) {
        std::filesystem::create_directories("saves/netplay");
        std::ofstream out(kNpNetworkSettingsPath, std::ios::binary);
        out << text;
    }
    ScratchDir scratch_{"netplay_ops"};
    std::filesystem::path old_cwd_;
};

// A round trip through the file: save, wipe the model, load, compare. The load also has to hand
// the lobby URL to the client and refresh the addresses.
TEST_F(OpsFiles, SettingsWrittenAreReadBack) {
    std::snprintf(model_->np_lobby_address, sizeof model_->np_lobby_address, "wss://lobby.example.org/v2");
    std::snprintf(model_->np_preferred_ip, sizeof model_->np_preferred_ip, "192.168.5.5");
    std::snprintf(model_->np_port, sizeof model_->np_port, "7790");
    // The test creates no saves/netplay folder beforehand, so the save has to manage without one.
    np_save_network_settings(model_.get());
    // Everything saved is wiped from the model, so the values checked below can only have come out
    // of the file.
    std::memset(model_->np_lobby_address, 0, sizeof model_->np_lobby_address);
    model_->np_preferred_ip[0] = model_->np_port[0] = model_->np_host_address[0] = 0;
    // The saved preference stands second, so simply taking the first address would fail the check.
    script_.addresses = {netplay_script::address("10.0.0.2"), netplay_script::address("192.168.5.5")};
    np_network_settings_load(model_.get());
    EXPECT_STREQ(model_->np_lobby_address, "wss://lobby.example.org/v2");
    EXPECT_STREQ(model_->np_port, "7790");
    EXPECT_STREQ(model_->np_host_address, "192.168.5.5");
    EXPECT_STREQ(model_->np_preferred_ip, "192.168.5.5");
    ASSERT_EQ(script_.urls_set.size(), 1u);
    EXPECT_EQ(script_.urls_set[0], "wss://lobby.example.org/v2");
    EXPECT_EQ(model_->np_host_address_count, 2);
}

TEST_F(OpsFiles, LinesKeysAndEmptyValues) {
    std::snprintf(model_->np_port, sizeof model_->np_port, "7777");
    write("lobby_url =wss://ignored\r\npreferred_port=\r\nno equals sign\npreferred_ip=10.9.9.9\r\n"
          "lobby_url=wss://kept\rtail\n");
    script_.addresses = {netplay_script::address("10.9.9.9"), netplay_script::address("10.0.0.1")};
    np_network_settings_load(model_.get());
    EXPECT_STREQ(model_->np_port, "7777");
    EXPECT_STREQ(model_->np_lobby_address, "wss://kept");
    EXPECT_STREQ(model_->np_host_address, "10.9.9.9");

    // Without a file only the addresses refresh.
    std::remove(kNpNetworkSettingsPath);
    const size_t urls = script_.urls_set.size();
    const int asked = script_.count("host_address_at");
    np_network_settings_load(model_.get());
    EXPECT_EQ(script_.urls_set.size(), urls);
    EXPECT_GT(script_.count("host_address_at"), asked);
}

TEST_F(OpsFiles, LongLinesGoOnAsTheirOwnLines) {
    // 319 bytes of one line, then its remainder read as the next line.
    std::string pad(319 - std::string("x=").size(), 'a');
    // "x=" and 317 letters fill the 319 bytes taken as one line, so preferred_port=9000 begins the
    // next piece and is read as a setting. Read whole, the line would only have the unknown key x
    // and the port would stay empty.
    std::string text = "x=" + pad + "preferred_port=9000\n";
    np_network_settings_apply(model_.get(), text.data(), text.size());
    EXPECT_STREQ(model_->np_port, "9000");
    // Values are cut to their fields.
    text = "preferred_port=123456789012345678901\n";
    np_network_settings_apply(model_.get(), text.data(), text.size());
    // Of the 21 digits the first 15 are kept; an overlong value is shortened, not refused.
    EXPECT_STREQ(model_->np_port, "123456789012345");
}

// np_push_blocks is called over and over and must send only when there is something new: on the
// first connected call, after a change of the list, and after a reconnect. The number of sends
// goes 0, 1, 1, 2, 3.
TEST_F(OpsFiles, BlockedAccountsPushedOnConnectChangeAndReconnect) {
    vorlin_moderation_load(".");
    vorlin_moderation_set("acct-1", "Spammer", 2);
    script_.connected = 0;
    // Without a connection nothing is sent, and the list must not count as sent either: the first
    // connected call below still has to deliver acct-1.
    np_push_blocks(model_.get());
    EXPECT_EQ(script_.blocked_sent.size(), 0u);
    script_.connected = 1;
    np_push_blocks(model_.get());
    np_push_blocks(model_.get());
    ASSERT_EQ(script_.blocked_sent.size(), 1u);
    EXPECT_EQ(script_.blocked_sent[0], "acct-1");
    vorlin_moderation_set("acct-2", "Troll", 2);
    np_push_blocks(model_.get());
    ASSERT_EQ(script_.blocked_sent.size(), 2u);
    // The whole list is sent each time, joined with semicolons, not just the account that was
    // added.
    EXPECT_EQ(script_.blocked_sent[1], "acct-1;acct-2");
    // A reconnect sends the same list again.
    script_.connected = 0;
    // This call while disconnected is what lets np_push_blocks notice the drop. Without it the
    // flag would go to 0 and back unseen, and the unchanged list would not be sent again.
    np_push_blocks(model_.get());
    script_.connected = 1;
    np_push_blocks(model_.get());
    ASSERT_EQ(script_.blocked_sent.size(), 3u);
    EXPECT_EQ(script_.blocked_sent[2], "acct-1;acct-2");
    // The moderation list lives outside the fixture, so the entries are set back to 0 to keep them
    // from later tests in the same process.
    vorlin_moderation_set("acct-1", "", 0);
    vorlin_moderation_set("acct-2", "", 0);
}

// ---- the match launch ---------------------------------------------------------------------------

int s_commit_ok = 1;
// The provider takes plain function pointers, which cannot capture a test's locals, so the test
// steers the two callbacks below through these globals.
const char *s_mod_error = "";
int commit_netplay(void *, const char *) { return s_commit_ok; }
const char *mod_error(void *) { return s_mod_error; }

// Runs np_try_launch through one record's life: nothing pending, refused twice by the mod
// provider, then taken. A refusal must leave the record pending, since the last call takes it
// without it being set up again.
TEST_F(Ops, LaunchTakenOrRefused) {
    // Zeroed, so the callbacks not set here are null. The model only borrows the pointer, and the
    // calls that use it all end before this local does.
    VorlinLauncherCModProvider mods{};
    mods.commit_netplay = commit_netplay;
    mods.error = mod_error;
    model_->mod_provider = &mods;
    // An empty record: nothing happens.
    np_try_launch(model_.get());
    EXPECT_EQ(model_->action, 0);
    EXPECT_EQ(script_.count("launch_taken"), 0);
    // A failing commit: the mod error, no launch.
    script_.launch.pending = 7;
    // A non-zero byte in the body, so the comparison at the end covers more than the pending
    // field.
    script_.launch.body[0] = 0xAB;
    s_commit_ok = 0;
    s_mod_error = "the mod wants disc 2";
    np_try_launch(model_.get());
    EXPECT_STREQ(model_->np_status, "Cannot start: the mod wants disc 2");
    // The mods page gets the provider's bare text, while the netplay status puts "Cannot start: "
    // in front of it.
    EXPECT_STREQ(model_->mods_status, "the mod wants disc 2");
    EXPECT_EQ(model_->action, 0);
    s_mod_error = "";
    np_try_launch(model_.get());
    // With an empty provider error the status falls back to a general sentence, so the player is
    // still given a reason.
    EXPECT_STREQ(model_->np_status, "Cannot start: this lobby's mods could not be applied on this machine.");
    // Taken: copied whole, acknowledged, and the run answers play.
    s_commit_ok = 1;
    np_try_launch(model_.get());
    EXPECT_EQ(std::memcmp(model_->np_launch_record, &script_.launch, sizeof script_.launch), 0);
    EXPECT_EQ(script_.count("launch_taken"), 1);
    EXPECT_EQ(model_->action, 1);
}

}  // namespace
}  // namespace netplay_pages_test
