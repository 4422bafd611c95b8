// The screenshot mailbox: refusals, the path kept, the sequence and the
// result, and the debug server's protocol across two threads.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "host/present_shot.h"
#include "host/startup_globals.h"

namespace {

// The mailbox is shared by the whole process, so the fixture resets the two switches that make it
// refuse requests and empties it before each test.
class ShotMailbox : public ::testing::Test {
protected:
    void SetUp() override {
        g_headless = 0;
        g_vk_active = false;
        char drain[8];
        // The path may be cut to fit the 8 bytes; only the removal of a leftover request matters.
        present_shot_take(drain, sizeof drain);
    }
    void TearDown() override {
        g_headless = 0;
        g_vk_active = false;
    }
};

TEST_F(ShotMailbox, RequestsThatCannotBeServedAreRefused) {
    const uint32_t seq = present_shot_seq();
    EXPECT_EQ(present_shot_request(nullptr), 0);
    EXPECT_EQ(present_shot_request(""), 0);
    g_headless = 1;
    EXPECT_EQ(present_shot_request("/tmp/a.png"), 0) << "headless";
    g_headless = 0;
    g_vk_active = true;
    EXPECT_EQ(present_shot_request("/tmp/a.png"), 0) << "the Vulkan present takes none";
    char buf[64];
    EXPECT_EQ(present_shot_take(buf, sizeof buf), 0) << "nothing pending";
    // Refused requests are not attempts, so the sequence must not move.
    EXPECT_EQ(present_shot_seq(), seq);
}

TEST_F(ShotMailbox, ThePathIsKeptUpTo511Characters) {
    const std::string path = "/tmp/" + std::string(595, 'x');
    ASSERT_EQ(path.size(), 600u);
    ASSERT_EQ(present_shot_request(path.c_str()), 1);
    char buf[1024];
    ASSERT_EQ(present_shot_take(buf, sizeof buf), 1);
    // 511 characters and the terminator make 512 bytes; the rest of the 600 is cut off without an
    // error.
    EXPECT_EQ(std::string(buf), path.substr(0, 511));
    EXPECT_EQ(present_shot_take(buf, sizeof buf), 0) << "taken";

    ASSERT_EQ(present_shot_request("/tmp/shot.png"), 1);
    // A take without a usable buffer must not use up the request.
    EXPECT_EQ(present_shot_take(nullptr, 10), 0);
    EXPECT_EQ(present_shot_take(buf, 0), 0);
    // Six bytes hold five characters and the terminator.
    char small[6];
    ASSERT_EQ(present_shot_take(small, sizeof small), 1) << "still pending after the refusals";
    EXPECT_EQ(std::string(small), "/tmp/");
}

TEST_F(ShotMailbox, ANewerRequestReplacesAnUnservedOne) {
    ASSERT_EQ(present_shot_request("/tmp/first.png"), 1);
    ASSERT_EQ(present_shot_request("/tmp/second.png"), 1);
    char buf[64];
    ASSERT_EQ(present_shot_take(buf, sizeof buf), 1);
    EXPECT_EQ(std::string(buf), "/tmp/second.png");
    EXPECT_EQ(present_shot_take(buf, sizeof buf), 0);
}

TEST_F(ShotMailbox, EveryFinishedAttemptCountsAndTellsItsResult) {
    const uint32_t seq = present_shot_seq();
    EXPECT_EQ(present_shot_done(1), 1);
    EXPECT_EQ(present_shot_seq(), seq + 1);
    EXPECT_EQ(present_shot_ok(), 1);
    EXPECT_EQ(present_shot_done(0), 0);
    EXPECT_EQ(present_shot_seq(), seq + 2);
    EXPECT_EQ(present_shot_ok(), 0);
    // Any non-zero result is stored and returned as 1.
    EXPECT_EQ(present_shot_done(7), 1);
    EXPECT_EQ(present_shot_ok(), 1);
}

// The debug server's side waits for the sequence after each request; the
// present path takes requests and finishes them, odd numbers failing.
TEST_F(ShotMailbox, TheProtocolAcrossThreads) {
    std::atomic<bool> stop{false};
    std::thread present([&] {
        char buf[64];
        while (!stop.load(std::memory_order_acquire)) {
            if (!present_shot_take(buf, sizeof buf)) continue;
            // Dropping the five characters of "/tmp/" leaves the number: "/tmp/7" gives 7, which
            // is odd and reported as failed.
            present_shot_done(std::stoi(std::string(buf).substr(5)) % 2 == 0);
        }
    });
    int wrong = 0;
    for (int i = 0; i < 2000; ++i) {
        // Read before the request: the other thread might finish first, and the wait below would
        // then never see a change.
        const uint32_t seq = present_shot_seq();
        ASSERT_EQ(present_shot_request(("/tmp/" + std::to_string(i)).c_str()), 1);
        while (present_shot_seq() == seq) std::this_thread::yield();
        // No new request is made until this is read, so the result belongs to request i.
        wrong += present_shot_ok() != (i % 2 == 0);
    }
    stop.store(true, std::memory_order_release);
    // The thread uses stop by reference, so it must end before this scope does.
    present.join();
    EXPECT_EQ(wrong, 0);
}

}  // namespace
