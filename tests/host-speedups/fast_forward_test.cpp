// Fast forward and the presenting branch: the multiplier from
// PSX_FAST_FORWARD_SPEED, the present dividers and waits of fast forward,
// turbo loads and FMV skipping, the messages of a held Turbo key and of
// the latch, and the window's input focus.
#include <SDL3/SDL.h>
#include <stdlib.h>

#include "host/host_speedups_seams.h"
#include "tests/host-speedups/speedups_world.h"

namespace {

using namespace speedups_test;

constexpr double kPeriod = 1000.0 / 59.94;

bool g_focused = true;
bool test_focus() { return g_focused; }

// One presenting branch per character of the result: 'P' presented, 'S'
// dropped; '+' after a presented frame that a speed-up paced.
std::string frames(int count, int turbo = 0, int fmv_skip = 0) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        int paced = 0;
        const int skipped = speedups_skip_present(turbo, fmv_skip, &paced);
        out += skipped ? "S" : paced ? "P+" : "P";
    }
    return out;
}

// Null unsets the variable. The reset has to follow the change, since a multiplier read earlier is
// kept until then, and the focus hook goes in after the reset so that the reset cannot undo it.
void use_multiplier(const char *text) {
    if (text)
        setenv("PSX_FAST_FORWARD_SPEED", text, 1);
    else
        unsetenv("PSX_FAST_FORWARD_SPEED");
    speedup_seams_reset();
    g_speedup_seams.window_focused = test_focus;
}

class FastForward : public SpeedupsTest {
protected:
    void SetUp() override {
        SpeedupsTest::SetUp();
        use_multiplier(nullptr);
        g_focused = true;
        paces().clear();
        // Set after SetUp's reset_all, which leaves the period at 0, and 0 means no waits.
        g_frame_period_ms = kPeriod;
    }
    // The environment belongs to the whole process, so the variable must not outlast the test.
    void TearDown() override { use_multiplier(nullptr); }
};

// Among these cases, whole numbers from 2 to 16 count as they are, while 0 and max, in small or
// capital letters, mean unlimited, held as -1. The rest fall back to 4 without clamping: 17 gives
// 4, not 16.
TEST(FastForwardSpeed, TextToMultiplier) {
    struct Case {
        const char *text;
        int multiplier;
    };
    const Case cases[] = {
        {nullptr, 4}, {"", 4},  {"1", 4},   {"17", 4},   {"abc", 4},  {"4x", 4},   {"-3", 4},
        {"0", -1},    {"max", -1}, {"MAX", -1}, {"2", 2},  {"16", 16}, {"5", 5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fast_forward_speed_parse(c.text), c.multiplier) << (c.text ? c.text : "(unset)");
}

TEST_F(FastForward, TheMultiplierIsReadOnce) {
    use_multiplier("max");
    EXPECT_EQ(manual_fast_forward_multiplier(), -1);
    // Changed without a reset, so the -1 read from max must still be the answer.
    setenv("PSX_FAST_FORWARD_SPEED", "8", 1);
    EXPECT_EQ(manual_fast_forward_multiplier(), -1);
}

// At 2 and 4 every second frame is presented; at 5, 16 and max every fourth. The waits are
// separate from that and fall on dropped frames too: at 2 each of the six frames waits 16.683 / 2
// = 8.342 ms.
TEST_F(FastForward, DividersAndWaitsByMultiplier) {
    struct Case {
        const char *speed;
        int frames;
        std::string presents;
        double wait;  // a period over it; 0: no wait
    };
    const Case cases[] = {
        {"2", 6, "SP+SP+SP+", 2},
        {nullptr, 6, "SP+SP+SP+", 4},
        {"5", 8, "SSSP+SSSP+", 5},
        {"16", 8, "SSSP+SSSP+", 16},
        {"max", 8, "SSSP+SSSP+", 0},
    };
    for (const Case &c : cases) {
        reset_all();
        use_multiplier(c.speed);
        g_frame_period_ms = kPeriod;
        paces().clear();
        g_manual_turbo_latched = 1;
        // The first wait anchors the pacer's deadline; the clock is read
        // from there on.
        EXPECT_EQ(frames(1), c.presents.substr(0, 1)) << (c.speed ? c.speed : "(unset)");
        const uint64_t anchored = clock_now();
        EXPECT_EQ(frames(c.frames - 1), c.presents.substr(1)) << (c.speed ? c.speed : "(unset)");
        if (c.wait == 0) {
            EXPECT_TRUE(paces().empty()) << "unlimited waits for nothing";
            EXPECT_EQ(clock_now(), anchored) << "the pacer's clock is not even read";
        } else {
            EXPECT_EQ(paces(), std::vector<double>(size_t(c.frames), kPeriod / c.wait)) << c.speed;
            // Ticks to milliseconds. At 2 the five frames after the anchor take 5 * 8.342 = 41.71
            // ms; the tolerance leaves room for whole ticks and for the tick that each read adds.
            const double waited = double(clock_now() - anchored) * 1000.0 / double(kClockFrequency);
            EXPECT_NEAR(waited, (c.frames - 1) * kPeriod / c.wait, 0.002 * c.frames) << c.speed;
        }
        EXPECT_EQ(s_presentation_fast_forward, 1);
    }
}

// A period of 0 stops the waits only. Dropping goes on, and a presented frame still reports itself
// as paced, so the plus does not prove that a wait took place.
TEST_F(FastForward, NoPeriodNoWait) {
    g_frame_period_ms = 0;
    g_manual_turbo_latched = 1;
    EXPECT_EQ(frames(4), "SP+SP+");
    EXPECT_TRUE(paces().empty());
}

TEST_F(FastForward, HoldingTurboShowsItsMessageOncePerHold) {
    world().turbo_key = 1;
    frames(5);
    // The key's state is seen only as frames run, so the released frames below are what ends the
    // first hold; without them the next press would bring no second message.
    world().turbo_key = 0;
    EXPECT_EQ(frames(2), "PP") << "released: every frame presents, unpaced";
    world().turbo_key = 1;
    frames(3);
    const std::vector<Osd> expected(2, Osd{"Fast forward: 4x", 900});
    EXPECT_EQ(world().osd, expected);
}

TEST_F(FastForward, TheStartMessageOfMax) {
    use_multiplier("MAX");
    world().turbo_key = 1;
    frames(3);
    EXPECT_EQ(world().osd, (std::vector<Osd>{{"Fast forward: max", 900}}));
}

TEST_F(FastForward, TheLatchHasItsOwnMessagesAndNoStartMessage) {
    fast_forward_toggle_flip();
    frames(3);
    world().turbo_key = 1;  // held while latched: still no start message
    frames(3);
    world().turbo_key = 0;
    fast_forward_toggle_flip();
    EXPECT_EQ(frames(2), "PP");
    use_multiplier("0");
    // The flips push their messages themselves: these two have no frame between them and still
    // give one each.
    fast_forward_toggle_flip();
    fast_forward_toggle_flip();
    const std::vector<Osd> expected = {
        {"Fast forward: 4x (locked)", 900},
        {"Fast forward: off", 900},
        {"Fast forward: max (locked)", 900},
        {"Fast forward: off", 900},
    };
    EXPECT_EQ(world().osd, expected);
}

TEST_F(FastForward, TurboNeedsTheWindowsInputFocus) {
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    SDL_Window *window = SDL_CreateWindow("speed-ups", 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_Window *saved = sdl_window;
    sdl_window = window;
    world().turbo_key = 1;
    g_focused = false;
    EXPECT_EQ(frames(3), "PPP");
    EXPECT_EQ(world().keymap_asks, 0) << "the keyboard is not even looked at";
    EXPECT_TRUE(world().osd.empty());
    g_focused = true;
    EXPECT_EQ(frames(2), "SP+");
    sdl_window = nullptr;
    g_focused = false;
    EXPECT_EQ(frames(2), "SP+") << "without a window the key always counts";
    // Put back before the window is destroyed, so that the global is not left pointing at it.
    sdl_window = saved;
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(FastForward, TurboLoadsPresentOneFrameInThirtyAndCountEveryFrame) {
    struct Case {
        int wall;
        double wait;  // 0: none
    };
    // Wall multipliers 0 and 1 add no wait; 2 and 3 wait 8.342 and 5.561 ms, on dropped frames
    // too.
    const Case cases[] = {{0, 0}, {1, 0}, {2, kPeriod / 2}, {3, kPeriod / 3}};
    for (const Case &c : cases) {
        reset_all();
        use_multiplier(nullptr);
        g_frame_period_ms = kPeriod;
        paces().clear();
        g_turbo_load_wall_multiplier = c.wall;
        const std::string got = frames(60, 1);
        EXPECT_EQ(got, std::string(29, 'S') + "P+" + std::string(29, 'S') + "P+") << c.wall;
        EXPECT_EQ(g_turbo_loads_frames, 60u);
        EXPECT_EQ(paces(), c.wait == 0 ? std::vector<double>{} : std::vector<double>(60, c.wait)) << c.wall;
    }
}

TEST_F(FastForward, FmvSkipPresentsOneFrameInThirtyPacedAsUsual) {
    // No plus: the presented frame is left for the caller to pace.
    EXPECT_EQ(frames(60, 0, 1), std::string(29, 'S') + "P" + std::string(29, 'S') + "P");
    EXPECT_TRUE(paces().empty());
}

TEST_F(FastForward, FastForwardWaitsFirstAndDropsBeforeTurbo) {
    g_turbo_load_wall_multiplier = 2;
    g_manual_turbo_latched = 1;
    // Fast forward drops every other frame before turbo counts it; the
    // frames it passes on are turbo's to divide.
    const std::string got = frames(60, 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), 'P'), 1);
    EXPECT_EQ(g_turbo_loads_frames, 30u);
    // 60 waits of fast forward plus 30 of turbo, one for each frame passed on to it.
    EXPECT_EQ(paces().size(), 90u);
    EXPECT_EQ(paces()[0], kPeriod / 4);
    // Index 0 is the first frame's only wait; the second frame has index 1 for fast forward and
    // index 2 for turbo.
    EXPECT_EQ(paces()[2], kPeriod / 2) << "turbo's wait comes on top in the same frame";
}

}  // namespace
