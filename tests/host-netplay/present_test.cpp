// A netplay session's presentation against the session double: the 24-bit
// present divider, the resimulation's held and live presents, the present
// gaps of the timing report, the held re-present on SDL's renderer at most
// once per frame period, and the switch to the software GPU.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gpu/gpu_render.h"
#include "host/diagnostics_neighbours.h"
#include "host/frontend.h"
#include "host/netplay_frame.h"
#include "host/netplay_frame_seams.h"
#include "host/present.h"
#include "host/present_seams.h"
#include "host/startup_globals.h"
#include "tests/host-netplay/session_double.h"

namespace {

// The switches read once per process, on for the whole program: timing,
// and one present in three frames of 24-bit video.
const bool kSwitches = [] {
    setenv("PSX_NETPLAY_TIMING", "1", 1);
    setenv("PSX_NET_FMV_PRESENT_DIV", "3", 1);
    return true;
}();

// Two barriers admitted at once, so that at least one frame is timed and
// the timing can be taken; the session double starts afresh.
void time_frames() {
    const uint64_t now = session::g_now_ms;
    session::reset();
    session::g_script.running = 1;
    session::g_script.admit_at_pass = 0;
    netplay_barrier_admit(-1);
    netplay_barrier_admit(-1);
    session::reset();
    session::g_now_ms = now;
}

class NetplayPresent : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kSwitches);
        time_frames();
        NetplayFrameTiming drop;
        netplay_timing_take(&drop);
        session::reset();
        netplay_frame_reset_session();
        g_frame_period_ms = 1000.0 / 59.94;
        g_gl_active = g_vk_active = false;
    }
    void TearDown() override { netplay_frame_seams_reset(); }
};

int g_swaps = 0;
double counting_swap(SDL_Renderer *renderer) {
    SDL_RenderPresent(renderer);
    ++g_swaps;
    return 0.0;
}

}  // namespace

// PSX_NET_FMV_PRESENT_DIV=3: one frame in three is presented while a
// session shows 24-bit video that MDEC decoded lately; any other frame
// restarts the count.
TEST_F(NetplayPresent, TheDepth24DividerPresentsOneFrameInThree) {
    session::g_script.depth24 = 1;
    session::g_script.mdec_recent = 1;
    std::vector<int> skipped;
    for (int i = 0; i < 7; ++i) skipped.push_back(netplay_depth24_present_skip());
    EXPECT_EQ(skipped, (std::vector<int>{0, 1, 1, 0, 1, 1, 0}));

    session::g_script.mdec_recent = 0;
    EXPECT_EQ(netplay_depth24_present_skip(), 0);
    session::g_script.mdec_recent = 1;
    EXPECT_EQ(netplay_depth24_present_skip(), 0) << "a fresh count presents first";
    EXPECT_EQ(netplay_depth24_present_skip(), 1);
    netplay_frame_reset_session();
    EXPECT_EQ(netplay_depth24_present_skip(), 0) << "a new session presents first";

    session::g_script.active = 0;
    EXPECT_EQ(netplay_depth24_present_skip(), 0);
    EXPECT_EQ(netplay_depth24_present_skip(), 0);
}

// While the core resimulates: replayed ticks are held near the confirmed
// frontier and within 150 ms of a live one, new ticks are presented (and
// raise the watermark), FMV media holds both.
TEST_F(NetplayPresent, TheResimulationHoldsReplayedFrames) {
    s_netplay_present_sim_watermark = 0;
    EXPECT_EQ(netplay_resim_present_hold(), 0) << "not resimulating";
    session::g_script.resimulating = 1;
    session::g_script.episode_target = 90;
    struct Step {
        uint32_t sim, remaining;
        int fmv;
        uint64_t advance_ms;
        int held;
        uint32_t watermark;
        bool logged;
    };
    const Step steps[] = {
        {10, 40, 0, 0, 0, 10, false},    // a new tick
        {11, 40, 1, 16, 1, 11, false},   // a new tick under FMV media
        {5, 40, 0, 16, 0, 11, true},     // replayed, far from the frontier: live, logged
        {6, 40, 0, 100, 1, 11, false},   // replayed 100 ms after the live one
        {7, 40, 0, 60, 0, 11, true},     // 160 ms after it: live again
        {7, 40, 0, 200, 0, 11, false},   // the same tick: live, not logged again
        {8, 24, 0, 200, 1, 11, false},   // close to the frontier
        {9, 40, 1, 200, 1, 11, false},   // replayed under FMV media
        {0, 40, 0, 200, 0, 11, true},    // no valid tick counts as replayed
        {0xFFFFFFFFu, 40, 0, 0, 1, 11, false},
        {12, 0, 0, 16, 0, 12, false},    // new again
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.sim);
        session::g_now_ms += s.advance_ms;
        session::g_script.sim = s.sim;
        session::g_script.confirmed_remaining = s.remaining;
        session::g_script.fmv_media = s.fmv;
        testing::internal::CaptureStderr();
        EXPECT_EQ(netplay_resim_present_hold(), s.held);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(s_netplay_present_sim_watermark, s.watermark);
        if (s.logged) {
            EXPECT_EQ(err, "tolvane: rb catchup frontier_rem=" + std::to_string(s.remaining) +
                               " sim=" + std::to_string(s.sim) + " target=90 present=live\n");
        } else {
            EXPECT_EQ(err, "");
        }
    }
}

// With timing on, the gap between presents in ms, at most 128 of them per
// report, taken with the barrier's sums once a frame was timed; taking
// them starts them again. Without a session nothing is kept.
TEST_F(NetplayPresent, PresentGapsForTheTimingReport) {
    netplay_note_present();
    session::g_now_ms += 17;
    netplay_note_present();
    session::g_now_ms += 33;
    netplay_note_present();
    netplay_note_present();  // no time passed: no gap
    NetplayFrameTiming t{};
    EXPECT_EQ(netplay_timing_take(&t), 0) << "no frame timed yet";
    time_frames();
    ASSERT_EQ(netplay_timing_take(&t), 1);
    EXPECT_GE(t.frames, 1u);
    ASSERT_EQ(t.gap_count, 2u) << "kept while nothing was taken";
    EXPECT_EQ(t.gaps_ms[0], 17u);
    EXPECT_EQ(t.gaps_ms[1], 33u);
    EXPECT_EQ(netplay_timing_take(&t), 0) << "the sums start again";

    for (int i = 0; i < 200; ++i) {
        session::g_now_ms += 5;
        netplay_note_present();
    }
    time_frames();
    ASSERT_EQ(netplay_timing_take(&t), 1);
    EXPECT_EQ(t.gap_count, 128u);

    session::g_script.active = 0;
    session::g_now_ms += 5;
    netplay_note_present();
    time_frames();
    ASSERT_EQ(netplay_timing_take(&t), 1);
    EXPECT_EQ(t.gap_count, 0u);
}

// On SDL's renderer the remembered picture is shown again at most once per
// frame period (17 ms at NTSC's), each time as a present of the timing
// report; the software GPU switch takes the SDL present path and locks it.
class NetplaySdlPresent : public NetplayPresent {
protected:
    void SetUp() override {
        NetplayPresent::SetUp();
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        g_present_seams.render_present = counting_swap;
        g_swaps = 0;
        s_netplay_sw_gpu_locked = s_netplay_gl_present = s_netplay_sim_native_scale = 0;
        s_sw_hold_valid = 0;
    }
    void TearDown() override {
        frontend_close_window();
        SDL_Quit();
        s_netplay_sw_gpu_locked = s_netplay_gl_present = s_netplay_sim_native_scale = 0;
        s_sw_hold_valid = 0;
        gr_set_backend(0);
        gr_set_scale(1);
        present_seams_reset();
        NetplayPresent::TearDown();
    }
    void open_window() {
        sdl_window = SDL_CreateWindow("netplay test", 320, 240, 0);
        ASSERT_NE(sdl_window, nullptr) << SDL_GetError();
    }
};

TEST_F(NetplaySdlPresent, TheHeldPictureAtMostOncePerFramePeriod) {
    open_window();
    ASSERT_EQ(ensure_sw_sdl_present(), 0);
    netplay_hold_last_present_tick();
    EXPECT_EQ(g_swaps, 0) << "no picture remembered yet";

    s_sw_hold_valid = 1;
    const struct {
        uint64_t advance_ms;
        int swaps;
    } ticks[] = {{0, 1}, {10, 1}, {6, 1}, {1, 2}, {16, 2}, {1, 3}};
    for (const auto &t : ticks) {
        session::g_now_ms += t.advance_ms;
        netplay_hold_last_present_tick();
        EXPECT_EQ(g_swaps, t.swaps) << "at " << session::g_now_ms;
    }
    time_frames();
    NetplayFrameTiming timing{};
    ASSERT_EQ(netplay_timing_take(&timing), 1);
    ASSERT_EQ(timing.gap_count, 2u);
    EXPECT_EQ(timing.gaps_ms[0], 17u);
    EXPECT_EQ(timing.gaps_ms[1], 17u);

    // A 50 ms period holds at 33 ms; Vulkan holds nothing.
    g_frame_period_ms = 50.0;
    session::g_now_ms += 32;
    netplay_hold_last_present_tick();
    EXPECT_EQ(g_swaps, 3);
    session::g_now_ms += 1;
    netplay_hold_last_present_tick();
    EXPECT_EQ(g_swaps, 4);
    g_vk_active = true;
    session::g_now_ms += 100;
    netplay_hold_last_present_tick();
    EXPECT_EQ(g_swaps, 4);
    g_vk_active = false;
}

TEST_F(NetplaySdlPresent, TheSoftwareGpuSwitch) {
    g_video_scale = 3;
    gr_set_scale(2);
    testing::internal::CaptureStderr();
    psx_frontend_netplay_force_sw_gpu();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tolvane: netplay SW GPU forced but present path failed (expect black/empty window \xE2\x80\x94 will "
              "retry)\n")
        << "no window yet";
    EXPECT_EQ(s_netplay_sw_gpu_locked, 0);
    EXPECT_EQ(s_netplay_sim_native_scale, 1);
    EXPECT_EQ(gr_backend(), 0);
    EXPECT_EQ(gr_scale(), 1);

    open_window();
    testing::internal::CaptureStderr();
    psx_frontend_netplay_force_sw_gpu();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tolvane: netplay software GPU (CPU-authoritative VRAM; sim scale 1)\n");
    EXPECT_EQ(s_netplay_sw_gpu_locked, 1);
    EXPECT_EQ(s_netplay_gl_present, 0);
    EXPECT_NE(sdl_renderer, nullptr);
    EXPECT_NE(sdl_texture, nullptr);

    // Once switched, a call re-asserts the scale alone.
    gr_set_scale(2);
    testing::internal::CaptureStderr();
    psx_frontend_netplay_force_sw_gpu();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(gr_scale(), 1);
    g_video_scale = 1;
}
