// The netplay frame paths with this build's offline netplay interface: no
// session ever runs, so the barrier returns at once without touching SDL's
// event queue, nothing is held or divided, and the lockstep and start
// steps let an offline run through. And the pure rules of the held
// re-present and the 24-bit present divider.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include "host/netplay_frame.h"
#include "host/netplay_launch.h"
#include "host/startup_globals.h"

TEST(NetplayOffline, TheBarrierAdmitsAtOnceAndLeavesTheEventQueue) {
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS)) << SDL_GetError();
    SDL_Event quit{};
    quit.type = SDL_EVENT_QUIT;
    SDL_Event user{};
    user.type = SDL_EVENT_USER;
    ASSERT_TRUE(SDL_PushEvent(&quit));
    ASSERT_TRUE(SDL_PushEvent(&user));

    EXPECT_EQ(netplay_barrier_admit(-1), 0);

    SDL_Event seen[4];
    EXPECT_EQ(SDL_PeepEvents(seen, 4, SDL_PEEKEVENT, SDL_EVENT_FIRST, SDL_EVENT_LAST), 2);
    EXPECT_EQ(seen[0].type, uint32_t(SDL_EVENT_QUIT));
    EXPECT_EQ(seen[1].type, uint32_t(SDL_EVENT_USER));
    SDL_Quit();
}

TEST(NetplayOffline, NothingIsHeldDividedOrStarted) {
    EXPECT_EQ(netplay_resim_present_hold(), 0);
    EXPECT_EQ(netplay_depth24_present_skip(), 0);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(netplay_launch_lockstep(1));
    StartupValues values;
    EXPECT_TRUE(netplay_launch_start(values)) << "netplay is not enabled";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The frame period rounded to whole ms, within 8..33.
TEST(NetplayRules, HeldPresentInterval) {
    const struct {
        double period_ms;
        int interval;
    } cases[] = {{16.68, 17}, {1000.0 / 59.94, 17}, {20.0, 20}, {50.0, 33}, {4.0, 8}, {0.0, 8}, {8.4, 8}, {32.5, 33}};
    for (const auto &c : cases) EXPECT_EQ(netplay_hold_interval_ms(c.period_ms), c.interval) << c.period_ms;
}

// An unsigned decimal 1..8; anything else is the default 2.
TEST(NetplayRules, FmvPresentDivider) {
    const struct {
        const char *value;
        int divider;
    } cases[] = {{nullptr, 2}, {"", 2}, {"9", 2}, {"0", 2}, {"1", 1}, {"3", 3}, {"8", 8},
                 {"03", 3}, {"-3", 2}, {"3x", 2}, {" 3", 2}, {"99999999999999999999", 2}};
    for (const auto &c : cases)
        EXPECT_EQ(netplay_fmv_present_div_from(c.value), c.divider) << (c.value ? c.value : "null");
}
