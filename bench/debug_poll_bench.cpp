// Nanoseconds per idle debug_server_poll with the server stopped (target:
// 2 ns: a heartbeat and a null test) and started (40 ns: one uncontended
// lock and unlock besides), the server listening on a free loopback port
// from a scratch working directory (its token file lives there).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "debug/debug_server_io.h"
#include "debug/debug_server_start.h"

namespace {

template <typename F>
double ns_per(uint64_t count, F &&body) {
    auto t0 = std::chrono::steady_clock::now();
    body();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return s * 1e9 / (double)count;
}

int free_port() {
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

}  // namespace

int main() {
    char dir[] = "/tmp/debug_poll_bench_XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) {
        std::fprintf(stderr, "debug_poll_bench: no scratch folder\n");
        return 1;
    }
    const uint64_t n = 50000000;
    void (*volatile poll)(void) = debug_server_poll;
    const double stopped = ns_per(n, [&] {
        for (uint64_t i = 0; i < n; ++i) poll();
    });
    int listening = 0;
    for (int attempt = 0; attempt < 20 && !listening; ++attempt) {
        debug_server_init(free_port());
        debug_server_get_status(&listening, nullptr, nullptr);
    }
    if (!listening) {
        std::fprintf(stderr, "debug_poll_bench: the server did not start\n");
        return 1;
    }
    const uint64_t m = 10000000;
    const double started = ns_per(m, [&] {
        for (uint64_t i = 0; i < m; ++i) poll();
    });
    debug_server_shutdown();
    rmdir(dir);
    std::printf("debug_server_poll idle, server stopped: %.2f ns (target 2 ns)\n", stopped);
    std::printf("debug_server_poll idle, server started: %.2f ns (target 40 ns)\n", started);
    return 0;
}
