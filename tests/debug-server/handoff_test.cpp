// The handoff under short limits: busy, late and withdrawn requests, a
// client that stops reading, a client that sends nothing, and shutdown
// from each place the I/O thread waits.
#include <sys/socket.h>
#include <unistd.h>

#include <future>

#include "server_world.h"

namespace {

using debug_client::Reply;
using Clock = std::chrono::steady_clock;

// Carries "err" and no id, where the dispatch's refusals carry "error" and the request's id, so
// the tests compare the whole text.
const char kBusy[] = "{\"ok\":false,\"err\":\"emu busy or frozen\"}\n";

class DebugHandoff : public ServerTest {
protected:
    // Waits (bounded) until pred holds.
    template <typename Pred>
    static bool eventually(Pred pred, int bound_ms = 30000) {
        const auto end = Clock::now() + std::chrono::milliseconds(bound_ms);
        while (Clock::now() < end) {
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // One last check, so a condition that came true during the final sleep still counts.
        return pred();
    }
    static long ms_since(Clock::time_point t) {
        return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
    }
};

TEST_F(DebugHandoff, BusyThenTheNextClientGetsItsOwnReply) {
    seam::limits[DEBUG_LIMIT_BUSY_MS] = 1500;
    ASSERT_TRUE(start()) << out;
    start_polling();
    seam::block_held = true;
    // The busy reply comes although the command has already begun: the wait ends after 1500 ms
    // while seam_block is still held, and block_runs is already 1.
    const Reply a = ask("\"cmd\":\"seam_block\",\"id\":1");
    EXPECT_EQ(a.text, kBusy);
    EXPECT_EQ(seam::block_runs.load(), 1);
    // B waits for the slot that A's late command still holds.
    auto b = std::async(std::launch::async, [&] { return ask("\"cmd\":\"seam_count\",\"id\":2"); });
    // Gives B time to connect and queue while A's command is still held. 100 ms is far below the
    // 1500 ms busy limit, so B should not time out itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    seam::block_held = false;
    const Reply rb = b.get();
    JsonValue v;
    ASSERT_TRUE(debug_client::parse(rb.text, &v)) << rb.text;
    EXPECT_EQ(v["id"].number, 2);
    EXPECT_TRUE(v["ok"].boolean);
    // Together with the id, this shows that A's late reply was discarded and not handed to B.
    EXPECT_FALSE(v.has("blocked"));
    EXPECT_EQ(seam::count_runs.load(), 1);
}

TEST_F(DebugHandoff, WithdrawnRequestNeverRuns) {
    seam::limits[DEBUG_LIMIT_BUSY_MS] = 300;
    ASSERT_TRUE(start()) << out;
    start_polling();
    // With polling paused the request cannot start within its 300 ms, unlike seam_block above,
    // which is overtaken while running.
    paused = true;
    EXPECT_EQ(ask("\"cmd\":\"seam_count\",\"id\":3").text, kBusy);
    paused = false;
    const long seen = polls.load();
    // More than 50 further polls give a request left in the slot ample chance to run; without them
    // a count of 0 would prove nothing.
    ASSERT_TRUE(eventually([&] { return polls.load() > seen + 50; }));
    EXPECT_EQ(seam::count_runs.load(), 0);
    // The slot is free again.
    const Reply r = ask("\"cmd\":\"seam_count\",\"id\":4");
    // A count of 1 makes this the first run; had id 3 run late, it would read 2.
    EXPECT_EQ(r.text, "{\"id\":4,\"ok\":true,\"count\":1}\n");
}

TEST_F(DebugHandoff, SlowReaderCostsNoPollsAndIsDropped) {
    seam::limits[DEBUG_LIMIT_BUDGET_MS] = 1500;  // one blocked send keeps its 2 s
    ASSERT_TRUE(start()) << out;
    start_polling();
    // Baselines for both counters, so the checks below measure what this client adds.
    const uint32_t drops = debug_server_get_tcp_drops();
    const uint64_t stall = debug_server_get_tcp_stall_ms();
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    // Set before connect, because the receive buffer bounds the window TCP offers. With so little
    // room, a 10 MiB reply (10485760 bytes) cannot drain into the socket buffers and the server's
    // send has to block.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_TRUE(debug_client::send_bytes(
        fd, debug_client::with_token(token, "\"cmd\":\"seam_len\",\"len\":10485760,\"id\":5")));
    // The reply is on its way and not read: the polling goes on.
    ASSERT_TRUE(eventually([&] { return debug_server_get_tcp_stall_ms() > stall; }));
    const long seen = polls.load();
    ASSERT_TRUE(eventually([&] { return polls.load() > seen + 100; }));
    ASSERT_TRUE(eventually([&] { return debug_server_get_tcp_drops() == drops + 1; }));
    // The drop comes once the 1500 ms budget is spent, so the counter must have grown by at least
    // that much.
    EXPECT_GE(debug_server_get_tcp_stall_ms() - stall, 1500u);
    // Closed after the drop is counted, so the drop cannot be the result of the client hanging up.
    close(fd);
    // The next client is served.
    EXPECT_EQ(ask("\"cmd\":\"seam_count\",\"id\":6").text, "{\"id\":6,\"ok\":true,\"count\":1}\n");
}

TEST_F(DebugHandoff, SilentClientIsDroppedAndTheNextServed) {
    seam::limits[DEBUG_LIMIT_RECEIVE_MS] = 300;
    ASSERT_TRUE(start()) << out;
    start_polling();
    const int silent = debug_client::connect_to(port);
    ASSERT_GE(silent, 0);
    // Runs on its own thread so that both connections can be open together while this thread waits
    // for the silent one to be closed.
    auto next = std::async(std::launch::async, [&] { return ask("\"cmd\":\"ping\""); });
    const Reply dropped = debug_client::read_all(silent, 30000);
    EXPECT_TRUE(dropped.closed);
    // The server closes without sending an error line.
    EXPECT_EQ(dropped.text, "");
    close(silent);
    EXPECT_EQ(next.get().text, "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n");
}

// Shutdown returns within a second wherever the I/O thread waits.
enum class Place { kAccept, kReceive, kBusyWait, kSend };

// The parameter picks the wait the I/O thread is brought into before shutdown is timed.
class DebugShutdown : public DebugHandoff, public testing::WithParamInterface<Place> {};

TEST_P(DebugShutdown, ReturnsWithinASecond) {
    ASSERT_TRUE(start()) << out;  // the server's own limits
    start_polling();
    // These defaults, -1 and an empty future, tell the cleanup at the end that a case opened no
    // socket or sent no request.
    int fd = -1;
    std::future<Reply> pending;
    switch (GetParam()) {
    case Place::kAccept: break;
    case Place::kReceive:
        fd = debug_client::connect_to(port);
        // No counter is watched for this state, so a fixed pause lets the server accept the
        // connection and start reading.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        break;
    case Place::kBusyWait:
        seam::block_held = true;
        pending = std::async(std::launch::async, [&] { return ask("\"cmd\":\"seam_block\",\"id\":1"); });
        // Once the command has begun it stays held, which leaves the I/O thread waiting for a
        // reply that does not come.
        ASSERT_TRUE(eventually([] { return seam::block_runs.load() == 1; }));
        break;
    case Place::kSend: {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        const uint64_t stall = debug_server_get_tcp_stall_ms();
        debug_client::send_bytes(fd, debug_client::with_token(token, "\"cmd\":\"seam_len\",\"len\":10485760"));
        // A rising stall count is the sign that the send is blocked on the unread reply.
        ASSERT_TRUE(eventually([&] { return debug_server_get_tcp_stall_ms() > stall; }));
        break;
    }
    }
    const auto t = Clock::now();
    // seam_block is still held during this call, so a shutdown that waited for the command to
    // finish would not return.
    debug_server_shutdown();
    EXPECT_LT(ms_since(t), 1000);
    EXPECT_TRUE(server_world::thread_gone("psx-dbg-io"));
    // Must come before pending.get(): the held command keeps the polling side busy until it is
    // released.
    seam::block_held = false;
    if (pending.valid()) pending.get();
    if (fd >= 0) close(fd);
}

INSTANTIATE_TEST_SUITE_P(Places, DebugShutdown,
                         testing::Values(Place::kAccept, Place::kReceive, Place::kBusyWait, Place::kSend));

}  // namespace
