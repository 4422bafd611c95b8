// The frame pacer through its clock seam (a counter in microseconds that
// moves one tick per read, and sleeps that move it by what they ask for),
// its sleep rule, and the host clock's sleeps through the nanosleep seam
// and for real, with a signal arriving during the sleep.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "host/frame_pacing.h"
#include "host/host_time.h"

namespace {

constexpr uint64_t kFrequency = 1000000;  // ticks per second: one tick a microsecond
constexpr double kNtscMs = 16.683;
constexpr uint64_t kNtscTicks = 16683;  // trunc(16.683 / 1000 * 1e6)

uint64_t g_now = 0;
uint64_t g_reads = 0;
std::vector<uint32_t> g_sleeps;

uint64_t fake_counter() {
    ++g_reads;
    return g_now++;
}
uint64_t fake_frequency() { return kFrequency; }
void fake_sleep(uint32_t ms) {
    g_sleeps.push_back(ms);
    g_now += uint64_t(ms) * 1000;
}

class Pacer : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 5000000;
        g_reads = 0;
        g_sleeps.clear();
        g_frame_pacer_clock = {fake_counter, fake_frequency, fake_sleep};
    }
    void TearDown() override { frame_pacer_clock_reset(); }

    // The first call anchors the deadline one period ahead.
    uint64_t anchored() {
        uint64_t deadline = 0;
        frame_pacer_wait(&deadline, kNtscMs);
        return deadline;
    }
};

TEST_F(Pacer, FirstCallAnchorsOnePeriodAheadWithoutWaiting) {
    const uint64_t start = g_now;
    uint64_t deadline = 0;
    frame_pacer_wait(&deadline, kNtscMs);
    EXPECT_EQ(deadline, start + kNtscTicks);
    EXPECT_TRUE(g_sleeps.empty());
    EXPECT_EQ(g_reads, 1u);
}

TEST_F(Pacer, FivePeriodsLateCatchesUpBackToBackOnePeriodEach) {
    uint64_t deadline = anchored();
    const uint64_t first = deadline;
    g_now = first + 5 * kNtscTicks;  // five periods past the deadline
    int immediate = 0;
    for (;;) {
        const uint64_t before = deadline;
        const uint64_t reads = g_reads;
        frame_pacer_wait(&deadline, kNtscMs);
        ASSERT_EQ(deadline, before + kNtscTicks) << "every call moves the deadline by exactly one period";
        if (g_reads - reads != 1) break;  // it waited
        ++immediate;
    }
    // The late call and the five after it return at once, until the
    // deadline lies ahead of the clock again and the pacer waits.
    EXPECT_EQ(immediate, 6);
    EXPECT_FALSE(g_sleeps.empty());
}

TEST_F(Pacer, ThirteenPeriodsLateReanchors) {
    uint64_t deadline = anchored();
    g_now = deadline + 13 * kNtscTicks;
    const uint64_t now = g_now;
    frame_pacer_wait(&deadline, kNtscMs);
    EXPECT_EQ(deadline, now + kNtscTicks);
    EXPECT_TRUE(g_sleeps.empty());
}

TEST_F(Pacer, TwelvePeriodsLateStillCatchesUp) {
    uint64_t deadline = anchored();
    const uint64_t old = deadline;
    g_now = deadline + 12 * kNtscTicks - 1;
    frame_pacer_wait(&deadline, kNtscMs);
    EXPECT_EQ(deadline, old + kNtscTicks);
}

TEST_F(Pacer, OneAndAHalfMillisecondsLeftSpinsWithoutSleeping) {
    uint64_t deadline = anchored();
    const uint64_t target = deadline;
    g_now = target - 1500;
    frame_pacer_wait(&deadline, kNtscMs);
    EXPECT_TRUE(g_sleeps.empty());
    EXPECT_GE(g_now, target);
    EXPECT_LE(g_now, target + 2);
    EXPECT_EQ(deadline, target + kNtscTicks);
}

TEST_F(Pacer, TenPointTwoMillisecondsLeftSleepsNineAndSpinsTheRest) {
    uint64_t deadline = anchored();
    const uint64_t target = deadline;
    g_now = target - 10200;
    frame_pacer_wait(&deadline, kNtscMs);
    EXPECT_EQ(g_sleeps, std::vector<uint32_t>{9});
    EXPECT_GE(g_now, target);
    EXPECT_LE(g_now, target + 2);
    EXPECT_EQ(deadline, target + kNtscTicks) << "the deadline moves from its old value, not from the wake-up";
}

TEST_F(Pacer, HundredPalFramesTakeAHundredPeriods) {
    const uint64_t start = g_now;
    uint64_t deadline = 0;
    frame_pacer_wait(&deadline, 20.0);
    for (int i = 0; i < 100; ++i) frame_pacer_wait(&deadline, 20.0);
    // No drift: the waits end on the anchored grid.
    EXPECT_GE(g_now - start, 100 * 20000u);
    EXPECT_LE(g_now - start, 100 * 20000u + 3);
}

TEST(PacerSleepRule, Table) {
    struct Case {
        uint64_t now, deadline, frequency, cap;
        uint32_t ms;
    };
    const Case cases[] = {
        {100, 50, 1000, 10, 0},                 // past the deadline
        {0, 10000, 1000000, 20000, 9},          // 10 ms left within a 20 ms cap
        {0, 10000, 1000000, 5000, 4},           // the cap holds it to 5 ms
        {0, 10000, 0, 20000, 0},                // no counter
        {0, 1999, 1000000, 20000, 0},           // under 2 ms: spin
        {0, 2000, 1000000, 20000, 1},           // exactly 2 ms
        {50, 50, 1000, 10, 0},                  // at the deadline
    };
    for (const Case &c : cases)
        EXPECT_EQ(frame_pacing_sleep_ms(c.now, c.deadline, c.frequency, c.cap), c.ms)
            << c.now << " " << c.deadline << " " << c.frequency << " " << c.cap;
}

// ---- the host clock's sleeps -------------------------------------------------------

struct Request {
    time_t seconds;
    long nanoseconds;
};
std::vector<Request> g_requests;
// Scripted answers: an errno to fail with (0: succeed), and the time left
// to report with EINTR.
std::vector<int> g_fail_with;
timespec g_left = {0, 0};

int recording_nanosleep(const timespec *request, timespec *remaining) {
    g_requests.push_back({request->tv_sec, request->tv_nsec});
    const size_t n = g_requests.size() - 1;
    if (n < g_fail_with.size() && g_fail_with[n] != 0) {
        if (remaining) *remaining = g_left;
        errno = g_fail_with[n];
        return -1;
    }
    return 0;
}

class HostSleep : public ::testing::Test {
protected:
    void SetUp() override {
        g_requests.clear();
        g_fail_with.clear();
        g_host_nanosleep = recording_nanosleep;
    }
    void TearDown() override { g_host_nanosleep = nanosleep; }
};

TEST_F(HostSleep, ZeroReturnsAtOnceAndLongSleepsAreClamped) {
    psx_host_sleep_ms(0);
    psx_host_sleep_micros(0);
    EXPECT_TRUE(g_requests.empty());

    psx_host_sleep_ms(2000000);
    ASSERT_EQ(g_requests.size(), 1u);
    EXPECT_EQ(g_requests[0].seconds, 1000);
    EXPECT_EQ(g_requests[0].nanoseconds, 0);

    g_requests.clear();
    psx_host_sleep_ms(1500);
    ASSERT_EQ(g_requests.size(), 1u);
    EXPECT_EQ(g_requests[0].seconds, 1);
    EXPECT_EQ(g_requests[0].nanoseconds, 500000000);

    g_requests.clear();
    psx_host_sleep_micros(2500001);  // no clamp in microseconds
    ASSERT_EQ(g_requests.size(), 1u);
    EXPECT_EQ(g_requests[0].seconds, 2);
    EXPECT_EQ(g_requests[0].nanoseconds, 500001000);
}

TEST_F(HostSleep, AnInterruptionResumesWithTheTimeLeftAndOtherErrorsEndTheSleep) {
    g_fail_with = {EINTR, EINTR, 0};
    g_left = {0, 123456789};
    psx_host_sleep_ms(800);
    ASSERT_EQ(g_requests.size(), 3u);
    EXPECT_EQ(g_requests[0].nanoseconds, 800000000);
    EXPECT_EQ(g_requests[1].nanoseconds, 123456789);
    EXPECT_EQ(g_requests[2].nanoseconds, 123456789);

    g_requests.clear();
    g_fail_with = {EINVAL, 0};
    psx_host_sleep_micros(300);
    EXPECT_EQ(g_requests.size(), 1u);
}

std::atomic<int> g_signals{0};
void count_signal(int) { g_signals.fetch_add(1); }

TEST(HostSleepReal, ASignalDuringTheSleepDoesNotShortenIt) {
    struct sigaction action = {};
    action.sa_handler = count_signal;  // no SA_RESTART: nanosleep sees EINTR
    sigemptyset(&action.sa_mask);
    struct sigaction old;
    ASSERT_EQ(sigaction(SIGUSR2, &action, &old), 0);

    const pthread_t sleeper = pthread_self();
    std::thread poke([sleeper] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pthread_kill(sleeper, SIGUSR2);
    });
    const auto start = std::chrono::steady_clock::now();
    const int64_t mono_start = psx_host_mono_ms();
    psx_host_sleep_ms(200);
    const auto slept = std::chrono::steady_clock::now() - start;
    const int64_t mono_slept = psx_host_mono_ms() - mono_start;
    poke.join();
    sigaction(SIGUSR2, &old, nullptr);

    EXPECT_EQ(g_signals.load(), 1);
    EXPECT_GE(slept, std::chrono::milliseconds(200));
    EXPECT_GE(mono_slept, 199);
}

}  // namespace
