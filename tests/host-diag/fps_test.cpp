// The FPS readout on a window of SDL's offscreen video driver, timed by
// the diagnostics' clock seam: the title and the on-screen status after a
// second of frames, the display rate of frame interpolation, PAL, the
// toggle and its messages, a restart after a state load, headless runs,
// the netplay core's load barrier and the netplay barrier's timing
// figures. The on-screen display and the netplay barrier do not exist yet:
// doubles record and answer for them (by --wrap).
#include <SDL3/SDL.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "core/psx_video_timing.h"
#include "diag_world.h"
#include "host/diagnostics_neighbours.h"
#include "host/startup_globals.h"

namespace {

using namespace diag_test;

struct Osd {
    std::string text;
    int ms;
    bool operator==(const Osd &o) const { return text == o.text && ms == o.ms; }
};
std::vector<Osd> s_pushed;
std::vector<std::string> s_status;  // "" for a clear
int s_load_barrier = 0;
std::function<int(NetplayFrameTiming *)> s_timing;
uint64_t s_replay_ticks = 0;

}  // namespace

extern "C" {
void __wrap_host_osd_push(const char *text, int ms) { s_pushed.push_back({text, ms}); }
int __wrap_host_osd_set_status(const char *text) {
    s_status.push_back(text ? text : "");
    return text ? int(std::strlen(text)) : 0;
}
int __wrap_psx_netplay_in_load_barrier(void) { return s_load_barrier; }
int __wrap_netplay_timing_take(NetplayFrameTiming *out) { return s_timing ? s_timing(out) : 0; }
uint64_t __wrap_psx_netplay_rb_take_replay_ticks(void) { return s_replay_ticks; }
}

namespace {

constexpr const char *kBase = "Brimwald - Gate of Ostermere";

class FpsReadout : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        sdl_window = SDL_CreateWindow(kBase, 320, 240, 0);
        ASSERT_NE(sdl_window, nullptr) << SDL_GetError();
        use_test_clock();
        g_headless = 0;
        s_pushed.clear();
        s_status.clear();
        // Off (PSX_FPS_TELEMETRY is not set): the key turns it on.
        fps_readout_toggle();
        ASSERT_EQ(s_pushed, (std::vector<Osd>{{"FPS readout on", 1500}}));
        s_pushed.clear();
    }
    void TearDown() override {
        fps_readout_toggle();  // every test leaves it on
        g_frame_interpolation = 0;
        g_gl_active = false;
        g_host_refresh_hz = 0;
        psx_video_timing_set_pal(0);
        s_timing = nullptr;
        s_load_barrier = 0;
        SDL_DestroyWindow(sdl_window);
        sdl_window = nullptr;
        s_fps_base_title.clear();
        SDL_Quit();
        diag_clock_reset();
    }

    static std::string title() { return SDL_GetWindowTitle(sdl_window); }

    // n frames at the NTSC rate; the standard error they printed.
    static std::string frames(int n, uint64_t us = kNtscFrameUs) {
        testing::internal::CaptureStderr();
        for (int i = 0; i < n; ++i) frame(us);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(FpsReadout, ASecondOfNtscFramesReadsSixtyAtFullSpeed) {
    EXPECT_EQ(frames(1), "") << "the measurement starts";
    const std::string early = frames(59);
    EXPECT_EQ(early, "") << "59 frames are less than a second";
    EXPECT_EQ(title(), kBase);
    EXPECT_TRUE(s_status.empty());

    const std::string err = frames(1);
    EXPECT_EQ(title(), std::string(kBase) + "  [Game 60 fps 1.00x]");
    EXPECT_EQ(s_status, std::vector<std::string>{"Game 60 FPS  1.00x"});
    const double fps = 60.0 / (60.0 * kNtscFrameUs / 1e6);
    EXPECT_EQ(err, format("[FPS] game: %.1f fps (%.2fx) | frames: %llu\n", fps, fps / 59.94,
                          (unsigned long long)s_frame_count));

    // The next second measures from there: half speed at 30 frames.
    s_status.clear();
    g_now_us += kNtscFrameUs;  // the first of them two frame periods after it
    EXPECT_EQ(frames(29, kNtscFrameUs * 2), "");
    const std::string half = frames(1, kNtscFrameUs * 2);
    EXPECT_EQ(s_status, std::vector<std::string>{"Game 30 FPS  0.50x"});
    EXPECT_EQ(title(), std::string(kBase) + "  [Game 30 fps 0.50x]");
    EXPECT_NE(half.find("(0.50x)"), std::string::npos) << half;
}

TEST_F(FpsReadout, TheDisplayRateOfFrameInterpolation) {
    struct Case {
        int interpolation, fps;
        bool gl;
        double refresh;
        const char *title, *status;  // after the game's figures
    };
    const Case cases[] = {
        {1, 120, true, 144.0, " | Display 120 fps]", " | Display 120 FPS"},
        {1, 0, true, 144.0, " | Display 144 fps]", " | Display 144 FPS"},
        {1, 0, true, 0.0, "]", ""},      // no known display rate
        {1, 120, false, 144.0, "]", ""}, // not OpenGL
        {0, 120, true, 144.0, "]", ""},  // interpolation off
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.title);
        g_frame_interpolation = k.interpolation;
        g_frame_interpolation_fps = k.fps;
        g_gl_active = k.gl;
        g_host_refresh_hz = k.refresh;
        fps_readout_restart();
        s_status.clear();
        frames(61);
        EXPECT_EQ(title(), std::string(kBase) + "  [Game 60 fps 1.00x" + k.title);
        EXPECT_EQ(s_status, std::vector<std::string>{std::string("Game 60 FPS  1.00x") + k.status});
    }
}

TEST_F(FpsReadout, PalRunsAtFiftyFramesASecond) {
    psx_video_timing_set_pal(1);
    frames(51, 20000);
    EXPECT_EQ(title(), std::string(kBase) + "  [Game 50 fps 1.00x]");
    fps_readout_restart();
    frames(101, 10000);
    EXPECT_EQ(title(), std::string(kBase) + "  [Game 100 fps 2.00x]");
}

TEST_F(FpsReadout, TheToggleRestoresTheTitleAndClearsTheStatus) {
    frames(61);
    ASSERT_NE(title(), kBase);
    s_status.clear();
    fps_readout_toggle();
    EXPECT_EQ(title(), kBase);
    EXPECT_EQ(s_status, std::vector<std::string>{""});
    EXPECT_EQ(s_pushed, (std::vector<Osd>{{"FPS readout off", 1500}}));
    EXPECT_EQ(frames(200), "") << "off";
    EXPECT_EQ(title(), kBase);

    // On again: the base is taken anew (the window's title may have changed).
    SDL_SetWindowTitle(sdl_window, "Renamed");
    fps_readout_toggle();
    frames(61);
    EXPECT_EQ(title(), "Renamed  [Game 60 fps 1.00x]");
}

TEST_F(FpsReadout, AStateLoadRestartsTheMeasurement) {
    frames(40);
    fps_readout_restart();  // as a state load does
    EXPECT_EQ(frames(1), "") << "the measurement starts again";
    EXPECT_EQ(frames(59), "");
    EXPECT_NE(frames(1), "");
}

TEST_F(FpsReadout, HeadlessOnlyTheLineIsPrinted) {
    SDL_DestroyWindow(sdl_window);
    sdl_window = nullptr;
    g_headless = 1;
    const std::string err = frames(61);
    EXPECT_EQ(lines_with(err, "[FPS] game: ").size(), 1u) << err;
    EXPECT_TRUE(s_status.empty());
}

TEST_F(FpsReadout, WithoutAWindowOnlyTheStatusIsSet) {
    SDL_DestroyWindow(sdl_window);
    sdl_window = nullptr;
    frames(61);
    EXPECT_EQ(s_status, std::vector<std::string>{"Game 60 FPS  1.00x"});
}

TEST_F(FpsReadout, NothingWhileTheNetplayCoreHoldsAStateLoad) {
    s_load_barrier = 1;
    EXPECT_EQ(frames(300), "");
    EXPECT_EQ(title(), kBase);
    s_load_barrier = 0;
    EXPECT_EQ(frames(61).empty(), false);
}

// With the barrier's timing: the per-frame figures, the 95th percentile
// and the largest of the present gaps; nothing timed: the plain line.
TEST_F(FpsReadout, TheNetplayTimingLine) {
    int takes = 0;
    s_timing = [&takes](NetplayFrameTiming *t) {
        ++takes;
        *t = NetplayFrameTiming{};
        t->frames = 50;
        t->guest_ticks = 50 * 12000;  // 12 ms a frame
        t->admit_ticks = 50 * 2500;
        t->gap_count = 40;
        for (uint32_t i = 0; i < 40; ++i) t->gaps_ms[i] = (i * 7) % 40 + 1;  // 1..40, shuffled
        return 1;
    };
    s_replay_ticks = 10;
    const std::string err = frames(61);
    const double fps = 60.0 / (60.0 * kNtscFrameUs / 1e6);
    // Index (40 * 95 - 95) / 100 = 37 of the sorted gaps: 38.
    EXPECT_EQ(err, format("[FPS] game: %.1f fps (%.2fx) | frames: %llu | guest=12.00 ms/f admit=2.50 ms/f "
                          "replay=20%% present_gap_p95=38 ms max=40 ms (n=50)\n",
                          fps, fps / 59.94, (unsigned long long)s_frame_count));
    EXPECT_EQ(takes, 1);

    s_timing = [](NetplayFrameTiming *t) {
        *t = NetplayFrameTiming{};
        t->frames = 3;
        return 1;
    };
    const std::string no_gaps = frames(61);
    EXPECT_NE(no_gaps.find("present_gap_p95=0 ms max=0 ms (n=3)"), std::string::npos) << no_gaps;
}

// PSX_FPS_TELEMETRY, read once: set and not starting with "0" turns the
// readout on without the key.
TEST(FpsReadoutSwitch, TheVariableTurnsItOn) {
    struct Case {
        const char *value;
        bool on;
    };
    for (const Case &k : {Case{"1", true}, Case{"yes", true}, Case{"0", false}, Case{"", false}}) {
        SCOPED_TRACE(k.value);
        in_child([&] {
            Child c;
            setenv("PSX_FPS_TELEMETRY", k.value, 1);
            use_test_clock();
            g_headless = 1;
            testing::internal::CaptureStderr();
            for (int i = 0; i < 61; ++i) frame(kNtscFrameUs);
            const std::string err = testing::internal::GetCapturedStderr();
            c.check(lines_with(err, "[FPS] game: ").size() == (k.on ? 1u : 0u), "lines: " + err);
            // The key flips it relative to the variable.
            fps_readout_toggle();
            testing::internal::CaptureStderr();
            for (int i = 0; i < 61; ++i) frame(kNtscFrameUs);
            const std::string flipped = testing::internal::GetCapturedStderr();
            c.check(lines_with(flipped, "[FPS] game: ").size() == (k.on ? 0u : 1u), "after the key: " + flipped);
            c.finish();
        });
    }
}

}  // namespace
