// Hosting and joining with ports the test holds with its own UDP sockets
// (under the UDP tests' lock on 7777-7809): the LAN room's taken port,
// the online room's next free one, the create and join results' texts,
// and no free guest port.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "tests/launcher-netplay/page_harness.h"

namespace netplay_pages_test {
namespace {

// Takes real UDP ports so that the port search meets ports in use, and keeps their sockets open
// until TearDown. A test must hold its ports before the click or call that looks for one.
class Ports : public PageWorld {
protected:
    void TearDown() override {
        for (int fd : fds_) close(fd);
        PageWorld::TearDown();
    }
    void hold(int port) {
        const int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        ASSERT_GE(fd, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        // Bound to all interfaces, so that a later bind to the port conflicts whichever local
        // address it uses.
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        addr.sin_port = htons(uint16_t(port));
        if (bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
            close(fd);  // held elsewhere: taken either way
            return;
        }
        fds_.push_back(fd);
    }
    // Opens the host dialog on port 7777 with a fixed address and name. The ASSERT only leaves
    // this helper, not the test that called it.
    void open_host(bool lan) {
        std::snprintf(model_->np_port, sizeof model_->np_port, "7777");
        std::snprintf(model_->np_host_address, sizeof model_->np_host_address, "10.0.0.2");
        std::snprintf(model_->np_lobby_name, sizeof model_->np_lobby_name, "Ann's Lobby");
        model_->np_host_lan = lan;
        model_->np_host_open = 1;
        // Two frames, so the popup is open and its items are recorded before a test clicks one.
        frames(kHost, 2);
        ASSERT_TRUE(popup_open("Host Lobby"));
    }
    static void host(LauncherModel *m, const LauncherTheme *t) { draw_netplay_host_modal(m, t); }
    const Body kHost = host;
    const Body kDirect = [](LauncherModel *m, const LauncherTheme *t) { draw_netplay_direct_modal(m, t); };
    std::vector<int> fds_;
};

// A LAN room keeps to the port it was given: if that is taken, the player is told in the dialog,
// which stays open, and the client is never asked to create the lobby.
TEST_F(Ports, LanRoomNeedsItsPortFree) {
    hold(7777);
    open_host(true);
    ASSERT_TRUE(click("Create Lobby", kHost));
    EXPECT_STREQ(model_->np_host_status, "Port 7777 is already in use. Choose a different port for this LAN lobby.");
    EXPECT_TRUE(text_shown("Port 7777 is already in use."));
    EXPECT_EQ(script_.count("create_lobby"), 0);
    EXPECT_TRUE(popup_open("Host Lobby"));
}

// An online room may move instead. With 7777 held it takes 7778, and the new port must appear in
// the endpoint sent to the client, in the port field and in the stored endpoint alike.
TEST_F(Ports, OnlineRoomMovesToTheNextFreePort) {
    hold(7777);
    script_.connected = 1;
    open_host(false);
    ASSERT_TRUE(click("Create Lobby", kHost));
    ASSERT_EQ(script_.count("create_lobby"), 1);
    EXPECT_EQ(script_.create_endpoint, "10.0.0.2:7778");
    EXPECT_EQ(script_.create_name, "Ann's Lobby");
    EXPECT_EQ(script_.create_lan, 0);
    EXPECT_EQ(script_.create_players, 2);
    EXPECT_STREQ(model_->np_port, "7778");
    EXPECT_STREQ(model_->np_lan_endpoint, "10.0.0.2:7778");
    EXPECT_EQ(model_->np_lan_lobby, 0);
    EXPECT_FALSE(popup_open("Host Lobby"));
}

// The client's result decides the text: -4 means the port, worded differently for LAN and online,
// and other non-zero values share one sentence, even the positive 5. Only 0 is success.
TEST_F(Ports, CreateResults) {
    const struct {
        bool lan;
        int result;
        const char *status;
    } cases[] = {
        {true, -4, "Port 7777 is already in use. Choose a different port for this LAN lobby."},
        {false, -4, "No free UDP port near 7777. Try again."},
        {true, -1, "Could not create lobby."},
        {false, 5, "Could not create lobby."},
    };
    script_.connected = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        // No port is held in this test; the -4 comes from the script alone.
        script_.create_result = c.result;
        model_->np_host_status[0] = 0;
        open_host(c.lan);
        ASSERT_TRUE(click("Create Lobby", kHost));
        EXPECT_STREQ(model_->np_host_status, c.status);
        EXPECT_TRUE(popup_open("Host Lobby"));
        // Cancel closes the dialog and empties its status, so the next row opens it afresh.
        ASSERT_TRUE(click("Cancel", kHost));
        EXPECT_FALSE(popup_open("Host Lobby"));
        EXPECT_STREQ(model_->np_host_status, "");
    }
    // A refused lobby name.
    script_.create_result = 0;
    // The name is refused although create_result is already 0. The dialog stays open, so the next
    // click on Create Lobby needs no new open_host.
    script_.check_name_result = 1;
    open_host(true);
    ASSERT_TRUE(click("Create Lobby", kHost));
    EXPECT_STREQ(model_->np_lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
    // Accepted, LAN: the session is a LAN one.
    script_.check_name_result = 0;
    ASSERT_TRUE(click("Create Lobby", kHost));
    EXPECT_EQ(script_.create_lan, 1);
    EXPECT_EQ(model_->np_lan_lobby, 1);
    // A successful create also stores the host address as the preferred one.
    EXPECT_STREQ(model_->np_preferred_ip, "10.0.0.2");
}

// The success row has to stay last: it closes the dialog, and the session values checked after the
// loop are its own.
TEST_F(Ports, JoinDirectResults) {
    const struct {
        int result;
        const char *status;
    } cases[] = {
        {-2, "Incorrect password."},
        {-3, "No response from that IP:port. Check the host is in the LAN waiting room, UDP is forwarded, and the "
             "firewall allows the game port."},
        {-9, "Could not join (lobby full, already started, or game/version mismatch)."},
        {0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.result);
        script_.join_result = c.result;
        std::snprintf(model_->np_direct_address, sizeof model_->np_direct_address, "192.168.1.30");
        std::snprintf(model_->np_direct_port, sizeof model_->np_direct_port, "7790");
        std::snprintf(model_->np_direct_password, sizeof model_->np_direct_password, "pw");
        model_->np_direct_open = 1;
        frames(kDirect, 2);
        ASSERT_TRUE(click("Join", kDirect));
        // In the last row the status must be empty although the row before left an error there, so
        // a successful join clears it.
        EXPECT_STREQ(model_->np_status, c.status);
        EXPECT_EQ(script_.join_target, "lan:192.168.1.30:7790");
        EXPECT_EQ(script_.join_password, "pw");
        // rfind with position 0 is a test for the prefix. The port after it depends on what is
        // free on the machine, so it is not compared.
        EXPECT_EQ(script_.join_bind.rfind("0.0.0.0:", 0), 0u);
        EXPECT_EQ(popup_open("Join Direct"), c.result != 0);
    }
    EXPECT_EQ(model_->np_lan_lobby, 1);
    EXPECT_STREQ(model_->np_lan_endpoint, "192.168.1.30:7790");
    EXPECT_EQ(model_->np_room_size, 2);
}

// The lobby's endpoint decides the session: "lan:" makes a LAN one and keeps the address after the
// prefix, while "srv:" does not.
TEST_F(Ports, JoinSelected) {
    script_.lobbies = {netplay_script::lobby("lan:10.0.0.5:7777", "Alpha", 1, 1),
                       netplay_script::lobby("srv:b", "Beta", 1, 6)};
    model_->np_lobby_selected = 0;
    np_join_selected(model_.get());
    EXPECT_EQ(script_.join_target, "lan:10.0.0.5:7777");
    EXPECT_EQ(script_.join_password, "");
    EXPECT_EQ(model_->np_lan_lobby, 1);
    EXPECT_STREQ(model_->np_lan_endpoint, "10.0.0.5:7777");
    EXPECT_EQ(model_->np_room_size, 2);  // capacity 1: the LAN room's maximum
    model_->np_lobby_selected = 1;
    np_join_selected(model_.get());
    EXPECT_EQ(model_->np_lan_lobby, 0);
    // The endpoint left by the LAN join before it must be cleared, not carried into the server's
    // lobby.
    EXPECT_STREQ(model_->np_lan_endpoint, "");
    EXPECT_EQ(model_->np_room_size, 6);
    // Beta stays selected; only the scripted result changes. The text for -3 differs from the one
    // in the Join Direct dialog.
    script_.join_result = -3;
    np_join_selected(model_.get());
    EXPECT_STREQ(model_->np_status,
                 "No LAN/Direct IP lobby at that address. If the host is online, join from the server list.");
    script_.join_result = -1;
    np_join_selected(model_.get());
    EXPECT_STREQ(model_->np_status, "Could not join lobby.");
    const int joins = script_.count("join_lobby");
    // Takes the whole range in which a guest looks for a port. 7777 is not held here, yet the join
    // must still fail, so guests do not fall back to it.
    for (int p = 7778; p <= 7809; ++p) hold(p);
    np_join_selected(model_.get());
    EXPECT_STREQ(model_->np_status, "No free UDP port near 7778. Try again.");
    // Without a port the join stops before the client is called.
    EXPECT_EQ(script_.count("join_lobby"), joins);
}

}  // namespace
}  // namespace netplay_pages_test
