// Local UDP port probes and endpoint ports (see launcher_udp_port.h).
#include "launcher/launcher_udp_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// Finds bindable UDP ports, and reads or rewrites the port at the end of an endpoint text. Both
// searches go through launcher_udp_port_available, one socket for each port tried, and stop at the
// first success. The two endpoint functions work on text alone and open no socket. No state is
// kept between calls, so they can come in any order.
constexpr int kPortMax = 65535;
constexpr int kDefaultSpan = 32;
constexpr size_t kHostMax = 63;
constexpr size_t kGuestBindMin = 16;  // "0.0.0.0:65535" and its NUL, with room

bool valid_port(int port) { return port >= 1 && port <= kPortMax; }

}  // namespace

extern "C" int launcher_udp_port_available(int port) {
    if (!valid_port(port)) return 0;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return 0;
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(uint16_t(port));
    const int bound = bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0;
    close(fd);
    return bound;
}

extern "C" int launcher_udp_find_free_port(int start, int span) {
    if (!valid_port(start)) start = LAUNCHER_UDP_DEFAULT_PORT;
    if (span <= 0) span = kDefaultSpan;
    // Summed in long and capped: a start of 65530 with the default span of 32 ends at 65535, not
    // at 65561.
    const long last = long(start) + span - 1 < kPortMax ? long(start) + span - 1 : kPortMax;
    for (long port = start; port <= last; port++)
        if (launcher_udp_port_available(int(port))) return int(port);
    return -1;
}

extern "C" int launcher_udp_prepare_guest_bind(char *buffer, size_t size) {
    for (int port = LAUNCHER_UDP_GUEST_FIRST; port <= LAUNCHER_UDP_GUEST_LAST; port++) {
        if (!launcher_udp_port_available(port)) continue;
        if (!buffer || size < kGuestBindMin) return -1;
        const int n = std::snprintf(buffer, size, "0.0.0.0:%d", port);
        return n < 0 || size_t(n) >= size ? -1 : 0;
    }
    return -1;
}

extern "C" int launcher_endpoint_port(const char *endpoint) {
    if (!endpoint || !endpoint[0]) return LAUNCHER_UDP_DEFAULT_PORT;
    const char *colon = std::strrchr(endpoint, ':');
    if (!colon || !colon[1]) return LAUNCHER_UDP_DEFAULT_PORT;
    long value = 0;
    const char *p = colon + 1;
    for (; *p >= '0' && *p <= '9'; p++) {
        value = value * 10 + (*p - '0');
        // Tested after every digit, so a long run of digits leaves the loop before value can
        // overflow.
        if (value > kPortMax) return LAUNCHER_UDP_DEFAULT_PORT;
    }
    // Reading stops at the first character that is no digit: "host:80x" gives 80, while "host:x"
    // and "host:0" give the default port.
    return p == colon + 1 || !valid_port(int(value)) ? LAUNCHER_UDP_DEFAULT_PORT : int(value);
}

extern "C" int launcher_endpoint_set_port(char *endpoint, size_t size, int port) {
    if (!endpoint || size <= 3 || !valid_port(port)) return -1;
    char host[kHostMax + 1];
    const char *colon = std::strrchr(endpoint, ':');
    size_t n = colon ? size_t(colon - endpoint) : std::strlen(endpoint);
    if (n > kHostMax) n = kHostMax;
    std::memcpy(host, endpoint, n);
    host[n] = '\0';
    // The whole result is formed aside and copied only when it fits, so a
    // refusal leaves the caller's text as it was.
    char text[kHostMax + 16];
    const int len = std::snprintf(text, sizeof text, "%s:%d", host[0] ? host : "0.0.0.0", port);
    if (len < 0 || size_t(len) >= size) return -1;
    std::memcpy(endpoint, text, size_t(len) + 1);
    return 0;
}
