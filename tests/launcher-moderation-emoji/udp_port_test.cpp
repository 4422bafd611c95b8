// The UDP port probes against ports this test holds with its own sockets
// (the tests hold a CTest lock on 7777-7809, so no two of them run at
// once), and the endpoint texts' port parts.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_udp_port.h"

namespace {

// UDP sockets bound to 0.0.0.0 on the ports given, closed at the end.
class PortHolder {
public:
    // Closing here frees the ports even when an ASSERT or a skip leaves the test early; the tests
    // after it use the same range.
    ~PortHolder() { release(); }
    // false when the port cannot be bound (something else holds it).
    bool hold(int port) {
        // No address-reuse option is set on the socket, so a second bind to the same port fails.
        // The probes and free_now both depend on that.
        const int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        if (fd < 0) return false;
        sockaddr_in addr;
        std::memset(&addr, 0, sizeof addr);
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        addr.sin_port = htons(uint16_t(port));
        if (bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
            // A socket that could not be bound is closed at once, so fds_ has only descriptors
            // that hold a port.
            close(fd);
            return false;
        }
        fds_.push_back(fd);
        return true;
    }
    void hold_range(int first, int last) {
        for (int p = first; p <= last; p++) hold(p);  // held here or elsewhere: taken either way
    }
    void release() {
        for (int fd : fds_) close(fd);
        // Emptying the list lets release() run again from the destructor without closing the same
        // descriptor numbers twice.
        fds_.clear();
    }

private:
    std::vector<int> fds_;
};

// True when the port can be bound now (the probe's own answer is what is
// tested, so this asks the system directly).
bool free_now(int port) {
    // The socket is closed as p goes out of scope, so asking does not keep the port. The answer
    // holds only for that moment.
    PortHolder p;
    return p.hold(port);
}

TEST(UdpPort, AProbeBindsAndReleasesThePort) {
    if (!free_now(7790)) GTEST_SKIP() << "port 7790 is taken by another program";
    EXPECT_EQ(launcher_udp_port_available(7790), 1);
    EXPECT_EQ(launcher_udp_port_available(7790), 1) << "the probe closed its socket";
    PortHolder held;
    ASSERT_TRUE(held.hold(7790));
    EXPECT_EQ(launcher_udp_port_available(7790), 0);
    // Numbers outside 1 to 65535 count as unavailable. Cast to 16 bits, 65536 would become 0,
    // which asks the system to pick a port and would bind.
    for (int port : {0, -1, 65536, 100000}) EXPECT_EQ(launcher_udp_port_available(port), 0) << port;
}

TEST(UdpPort, FindFreePortSkipsHeldPorts) {
    PortHolder held;
    // Either this test holds 7777 or another program does; the search has to pass over it in both
    // cases, so only a port that is neither held nor bindable fails here.
    ASSERT_TRUE(held.hold(7777) || !free_now(7777));
    if (!free_now(7778)) GTEST_SKIP() << "port 7778 is taken by another program";
    EXPECT_EQ(launcher_udp_find_free_port(7777, 4), 7778);
    // The second argument is the number of ports tried, the start included: 1 covers 7777 alone,
    // while 4 reaches 7780.
    EXPECT_EQ(launcher_udp_find_free_port(7777, 1), -1);
}

TEST(UdpPort, StartAndSpanDefaultTo7777And32) {
    if (!free_now(7808) || !free_now(7809)) GTEST_SKIP() << "port 7808 or 7809 is taken by another program";
    PortHolder held;
    // 31 ports are held, which leaves 7808 as the last of the default 32: 7777 + 32 - 1 = 7808.
    held.hold_range(7777, 7807);
    EXPECT_EQ(launcher_udp_find_free_port(0, 0), 7808);
    // A start outside the port range falls back to 7777, and a span of zero or less to 32, so all
    // three calls make the same search.
    EXPECT_EQ(launcher_udp_find_free_port(-5, -1), 7808);
    EXPECT_EQ(launcher_udp_find_free_port(70000, 0), 7808);
    ASSERT_TRUE(held.hold(7808));
    EXPECT_EQ(launcher_udp_find_free_port(0, 0), -1) << "7809 is free but past the span";
    // One more port in the span, 33, takes the search to 7809.
    EXPECT_EQ(launcher_udp_find_free_port(0, 33), 7809);
}

// The span is cut at the highest port. From 65535 only that one port is left, whether the span is
// the default 32 or 100, and the search does not go on from low numbers.
TEST(UdpPort, TheSearchStopsAt65535) {
    PortHolder held;
    held.hold(65535);  // held here or elsewhere: taken either way
    EXPECT_EQ(launcher_udp_find_free_port(65535, 0), -1);
    EXPECT_EQ(launcher_udp_find_free_port(65535, 100), -1);
    held.release();
    if (!free_now(65535)) GTEST_SKIP() << "port 65535 is taken by another program";
    EXPECT_EQ(launcher_udp_find_free_port(65535, 0), 65535);
}

TEST(UdpPort, TheGuestBindTakesTheFirstFreePortFrom7778) {
    if (!free_now(7779)) GTEST_SKIP() << "port 7779 is taken by another program";
    PortHolder held;
    // The result is not needed: if the bind fails, another program has 7778 and the search must
    // still go on to 7779.
    held.hold(7778);
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(launcher_udp_prepare_guest_bind(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "0.0.0.0:7779");

    // The text and its terminator take 13 bytes, yet 15 are refused where 16 were accepted above.
    // The size is therefore checked against a fixed need and not against the text at hand.
    char small[15] = "untouched";
    EXPECT_EQ(launcher_udp_prepare_guest_bind(small, sizeof small), -1) << "a port is free, the buffer is short";
    EXPECT_STREQ(small, "untouched");
    EXPECT_EQ(launcher_udp_prepare_guest_bind(nullptr, 64), -1);

    // From 7778 the guest's search covers 32 ports, up to 7809, so all of them are held. 7778 is
    // held already, and its second bind just fails.
    held.hold_range(7778, 7809);
    char big[64] = "untouched";
    EXPECT_EQ(launcher_udp_prepare_guest_bind(big, sizeof big), -1);
    EXPECT_STREQ(big, "untouched");
}

TEST(Endpoint, PortIsTheNumberAfterTheLastColon) {
    struct PortCase {
        const char *text;
        int port;
    };
    // Digits are read up to the first other character, so "12ab" gives 12. Zero, negative, too
    // large or overflowing numbers give 7777, and so does an empty last part: in "a:4000:" the
    // 4000 is not after the last colon.
    const PortCase kCases[] = {
        {nullptr, 7777},      {"", 7777},         {"host", 7777},         {"host:", 7777},
        {"host:abc", 7777},   {":0", 7777},       {":70000", 7777},       {":-5", 7777},
        {"10.0.0.2:4000", 4000}, {"a:b:4000", 4000}, {":65535", 65535},   {":1", 1},
        {"h:12ab", 12},       {":99999999999999999999", 7777}, {"a:4000:", 7777},
    };
    for (const PortCase &c : kCases) EXPECT_EQ(launcher_endpoint_port(c.text), c.port) << (c.text ? c.text : "(null)");
}

TEST(Endpoint, SetPortRewritesTheHostAndPort) {
    const std::string host100(100, 'h');
    struct SetCase {
        std::string before;
        size_t size;
        int port;
        int result;
        std::string after;
    };
    const SetCase kCases[] = {
        {"10.0.0.2:7777", 64, 7780, 0, "10.0.0.2:7780"},
        {":7777", 64, 7780, 0, "0.0.0.0:7780"},
        {"", 64, 7780, 0, "0.0.0.0:7780"},
        {"lanhost", 64, 7780, 0, "lanhost:7780"},
        {"a:b:4000", 64, 1, 0, "a:b:1"},
        {host100, 128, 7780, 0, std::string(63, 'h') + ":7780"},
        {host100 + ":1", 128, 7780, 0, std::string(63, 'h') + ":7780"},
        {"10.0.0.2:7777", 14, 7780, 0, "10.0.0.2:7780"},
        // Refusals leave the text as it was.
        {"10.0.0.2:7777", 13, 7780, -1, "10.0.0.2:7777"},
        {"ab", 3, 7780, -1, "ab"},
        {"10.0.0.2:7777", 64, 0, -1, "10.0.0.2:7777"},
        {"10.0.0.2:7777", 64, 65536, -1, "10.0.0.2:7777"},
        {"10.0.0.2:7777", 64, -1, -1, "10.0.0.2:7777"},
        {"abc", 8, 7780, -1, "abc"},
        {"abc", 9, 7780, 0, "abc:7780"},
    };
    for (const SetCase &c : kCases) {
        SCOPED_TRACE(c.before + " " + std::to_string(c.size) + " " + std::to_string(c.port));
        // The buffer can be larger than the size handed to the call, as in the 13-byte case, where
        // the old text alone needs 14 with its terminator.
        std::vector<char> buffer(std::max(c.size, c.before.size() + 1), '\0');
        std::memcpy(buffer.data(), c.before.c_str(), c.before.size() + 1);
        const std::vector<char> copy = buffer;
        EXPECT_EQ(launcher_endpoint_set_port(buffer.data(), c.size, c.port), c.result);
        EXPECT_STREQ(buffer.data(), c.after.c_str());
        // The string comparison stops at the terminator; the copy also shows writes behind it.
        if (c.result != 0) {
            EXPECT_EQ(buffer, copy) << "every byte unchanged";
        }
    }
    EXPECT_EQ(launcher_endpoint_set_port(nullptr, 64, 7780), -1);
}

}  // namespace
