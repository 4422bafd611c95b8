// A loopback client of the debug server for the tests: the token read from
// the server's token file, one request line sent to 127.0.0.1, the reply
// read to the end of the stream under a deadline and parsed whole with the
// tests' strict parser (the protocol's line feeds fall between tokens).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "tests/core-clock/json_lite.h"

namespace debug_client {

// A port the kernel had free a moment ago.
inline int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0) close(fd);
    return port;
}

// The token of the server on port, read from dir's token file ("" when absent).
inline std::string token(const std::string &dir, int port) {
    std::ifstream in(dir + "/psx_debug_" + std::to_string(port) + ".token");
    std::string t;
    std::getline(in, t);
    return t;
}

// A connection to 127.0.0.1:port, -1 when refused.
inline int connect_to(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

inline bool send_bytes(int fd, const std::string &bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

struct Reply {
    bool closed = false;  // the server closed the stream before the deadline
    std::string text;
};

// Everything until the server closes the stream, or until the deadline.
inline Reply read_all(int fd, int deadline_ms = 60000) {
    Reply r;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
    char buf[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return r;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0) continue;
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            r.closed = true;
            return r;
        }
        r.text.append(buf, size_t(n));
    }
}

// Sends bytes on a new connection and reads the answer to its end.
inline Reply exchange(int port, const std::string &bytes, int deadline_ms = 60000) {
    const int fd = connect_to(port);
    if (fd < 0) return {};
    send_bytes(fd, bytes);
    Reply r = read_all(fd, deadline_ms);
    close(fd);
    return r;
}

// A request object with the token put in front of the other keys.
inline std::string with_token(const std::string &token, const std::string &keys) {
    return "{\"token\":\"" + token + "\"" + (keys.empty() ? "" : ",") + keys + "}\n";
}

// The reply parsed as one JSON value (empty JsonValue and false when it is
// not exactly one).
inline bool parse(const std::string &text, JsonValue *out) {
    std::string error;
    return json_parse(text, out, &error);
}

}  // namespace debug_client
