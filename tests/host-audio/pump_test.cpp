// The audio pump over a recording test-double SPU and a guest clock the
// test sets, with the output opened on SDL's dummy audio driver (whose
// thread pulls from the resampler meanwhile): how much guest time becomes
// how many frames, the backlog cut, netplay's full render, the sink, the
// gate, the resync, the fade-in and the volume; and a headless run.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "core/interrupts.h"
#include "core/psx_runtime.h"
#include "devices/audio_trace.h"
#include "devices/spu.h"
#include "host/audio_output.h"
#include "host/psx_sdl_audio.h"
#include "host/startup_globals.h"
#include "audio_probe.h"
#include "spu_double.h"

namespace {

constexpr uint64_t kSecond = 33868800;  // guest cycles
constexpr uint64_t kStart = 5000 * 768 + 123;

void reset_shared() {
    s_audio_gate = AUDIO_GATE_OPEN;
    g_audio_cycle_resync = 0;
    g_audio_unmute_resync = 0;
    sdl_audio_fadein_left = 0;
    g_turbo_audio_sink_frames = 0;
    spu_double::reset();
}

using audio_probe::events_of;
using audio_probe::pushed;
using audio_probe::pushed_sample;

void pump_after(uint64_t cycles) {
    psx_cycle_count += cycles;
    sdl_audio_pump(false);
}

class Pump : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
        reset_shared();
        psx_cycle_count = kStart;
        audio_output_open(48000, false);
        ASSERT_NE(sdl_audio_device, 0u) << SDL_GetError();
        ASSERT_TRUE(s_drc_ready);
        base_ = pushed();
    }
    void TearDown() override { audio_probe::close_output(); }
    uint64_t pushed_since() const { return pushed() - base_; }
    uint64_t base_ = 0;
};

TEST_F(Pump, FirstPumpOnlyRecordsTheClockThenFramesCarryTheRest) {
    // The open pumped once, at a clock far from 0: nothing rendered.
    EXPECT_TRUE(spu_double::g_calls.empty());
    EXPECT_EQ(pushed_since(), 0u);
    pump_after(1000);  // one frame, 232 cycles carried
    EXPECT_EQ(spu_double::g_calls, std::vector<int>{1});
    pump_after(535);  // 767
    EXPECT_EQ(spu_double::g_calls, std::vector<int>{1});
    pump_after(1);  // 768
    EXPECT_EQ(spu_double::g_calls, (std::vector<int>{1, 1}));
    EXPECT_EQ(pushed_since(), 2u);
    EXPECT_EQ(pushed_sample(0, 0), 1);  // the counter's second frame
    EXPECT_EQ(pushed_sample(0, 1), -1);
    const auto pumps = events_of(AUDIO_EVENT_PUMP);
    ASSERT_GE(pumps.size(), 2u);
    EXPECT_EQ(pumps.back().value, 1);
}

TEST_F(Pump, BacklogOfASecondIsCutToOneBufferOutsideNetplay) {
    pump_after(kSecond + 500);
    EXPECT_EQ(spu_double::g_calls, std::vector<int>{2048});
    EXPECT_EQ(pushed_since(), 2048u);
    EXPECT_EQ(events_of(AUDIO_EVENT_PUMP).back().value, 2048);
    pump_after(300);  // the carry of the cut pump was dropped: 300 < 768
    EXPECT_EQ(spu_double::g_calls.size(), 1u);
}

TEST_F(Pump, NetplayRendersTheWholeBacklogAndOutputsTheLastChunk) {
    spu_double::g_netplay = 1;
    pump_after(kSecond);  // 44,100 frames = 21 x 2,048 + 1,092
    std::vector<int> want(21, 2048);
    want.push_back(1092);
    EXPECT_EQ(spu_double::g_calls, want);
    EXPECT_EQ(spu_double::g_rendered, 44100u);
    EXPECT_EQ(pushed_since(), 1092u);
    EXPECT_EQ(pushed_sample(0, 0), int16_t(44099 % 32768));
    EXPECT_EQ(pushed_sample(1091, 0), int16_t(43008 % 32768));
    EXPECT_EQ(events_of(AUDIO_EVENT_PUMP).back().value, 44100);
}

TEST_F(Pump, SinkCountsEveryFrameAndPushesNone) {
    struct Case {
        int netplay;
        uint64_t cycles;
        std::vector<int> chunks;
    };
    std::vector<int> whole(21, 2048);
    whole.push_back(1092);
    const Case cases[] = {{0, 1500 * 768, {1500}}, {0, kSecond, {2048}}, {1, kSecond, whole}};
    for (const Case &c : cases) {
        spu_double::g_calls.clear();
        spu_double::g_netplay = c.netplay;
        const uint64_t before = g_turbo_audio_sink_frames;
        s_audio_gate = AUDIO_GATE_SINK;
        psx_cycle_count += c.cycles;
        sdl_audio_pump_midframe();
        EXPECT_EQ(spu_double::g_calls, c.chunks) << c.cycles;
        const uint64_t total = std::accumulate(c.chunks.begin(), c.chunks.end(), uint64_t(0));
        EXPECT_EQ(g_turbo_audio_sink_frames - before, total);
        const auto sinks = events_of(AUDIO_EVENT_TURBO_SINK);
        ASSERT_GE(sinks.size(), c.chunks.size());
        EXPECT_EQ(sinks.back().value, c.chunks.back());
    }
    EXPECT_EQ(pushed_since(), 0u);
}

TEST_F(Pump, ClosedGateLeavesTheSpuAlone) {
    s_audio_gate = AUDIO_GATE_CLOSED;
    psx_cycle_count += 100 * 768;
    sdl_audio_pump_midframe();
    EXPECT_TRUE(spu_double::g_calls.empty());
    // Open again, the time the gate held back is rendered.
    s_audio_gate = AUDIO_GATE_OPEN;
    sdl_audio_pump_midframe();
    EXPECT_EQ(spu_double::g_calls, std::vector<int>{100});
}

TEST_F(Pump, ResyncDropsThePassedTimeAndAsksForAnUnderrunRebase) {
    pump_after(500);  // 500 cycles carried
    g_audio_cycle_resync = 1;
    pump_after(100 * 768);
    EXPECT_TRUE(spu_double::g_calls.empty());
    EXPECT_EQ(g_audio_cycle_resync, 0);
    EXPECT_EQ(g_audio_unmute_resync, 1);
    pump_after(767);  // the carry went too
    EXPECT_TRUE(spu_double::g_calls.empty());
    EXPECT_EQ(g_audio_unmute_resync, 0);  // taken by the pump's underrun mirror
    pump_after(1);
    EXPECT_EQ(spu_double::g_calls, std::vector<int>{1});
}

TEST_F(Pump, FadeInContinuesAcrossPumps) {
    spu_double::set_source([](uint64_t, int ch) { return int16_t(ch == 0 ? 10000 : -10001); });
    sdl_audio_fadein_left = AUDIO_FADEIN_FRAMES;
    const int sizes[] = {500, 500, 700, 500};
    std::vector<int16_t> left, right;
    for (int frames : sizes) {
        pump_after(uint64_t(frames) * 768);
        for (int k = frames - 1; k >= 0; --k) {
            left.push_back(pushed_sample(uint64_t(k), 0));
            right.push_back(pushed_sample(uint64_t(k), 1));
        }
    }
    EXPECT_EQ(sdl_audio_fadein_left, 0);
    ASSERT_EQ(left.size(), 2200u);
    // Frame n of the fade has the gain n / 1,764, truncated toward zero.
    for (int n = 0; n < 2200; ++n) {
        const int gain = std::min(n, 1764);
        ASSERT_EQ(left[n], 10000 * gain / 1764) << n;
        ASSERT_EQ(right[n], -10001 * gain / 1764) << n;
    }
    EXPECT_EQ(left[0], 0);
    EXPECT_EQ(right[1], -5);  // -5.67 toward zero
}

TEST_F(Pump, HostVolumeScalesTowardZero) {
    static const int16_t kSamples[] = {-3, 3, 32767, -32768, 1, -1, 199, -199};
    spu_double::set_source([](uint64_t n, int ch) { return kSamples[(2 * n + uint64_t(ch)) % 8]; });
    struct Case {
        int volume;
        std::vector<int16_t> out;
    };
    const Case cases[] = {
        {100, {-3, 3, 32767, -32768, 1, -1, 199, -199}},
        {50, {-1, 1, 16383, -16384, 0, 0, 99, -99}},
        {0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {1, {0, 0, 327, -327, 0, 0, 1, -1}},
    };
    for (const Case &c : cases) {
        spu_double::g_volume = c.volume;
        spu_double::g_rendered = 0;
        pump_after(4 * 768);
        std::vector<int16_t> got;
        for (int k = 3; k >= 0; --k)
            for (int ch = 0; ch < 2; ++ch) got.push_back(pushed_sample(uint64_t(k), ch));
        EXPECT_EQ(got, c.out) << "volume " << c.volume;
    }
}

TEST_F(Pump, StatisticsAreTheResamplersWhileItsPathIsActive) {
    pump_after(2000 * 768);
    double fill = -1, target = -1, correction = -1;
    uint64_t underruns = 1, overruns = 1;
    int legacy = -1, rate = 0;
    psx_sdl_audio_lock(sdl_audio_device);
    RabStats st;
    rab_get_stats(&s_drc, &st);
    EXPECT_EQ(psx_audio_out_stats(&fill, &target, &underruns, &overruns, &correction, &legacy, &rate), 1);
    psx_sdl_audio_unlock(sdl_audio_device);
    EXPECT_EQ(fill, st.fill_ms);
    EXPECT_EQ(target, 180.0);
    EXPECT_EQ(underruns, st.underruns);
    EXPECT_EQ(overruns, st.overruns);
    EXPECT_EQ(correction, st.correction);
    EXPECT_EQ(legacy, 0);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(g_audio_host_rate, 48000);
    EXPECT_EQ(audio_trace_tap_rate(AUDIO_TAP_HOST_OUT), 48000u);
    EXPECT_EQ(psx_audio_out_stats(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
}

TEST_F(Pump, NewResamplerUnderrunsAreTraced) {
    // The dummy device has been pulling from an empty resampler: once primed
    // those pulls count underruns; the first pump re-bases on them after a
    // resync, later ones report the growth.
    SDL_PauseAudioDevice(sdl_audio_device);
    psx_sdl_audio_lock(sdl_audio_device);
    std::vector<int16_t> frames(2 * 8000, 0);
    for (int i = 0; i < 2; ++i) rab_push(&s_drc, frames.data(), 8000);
    std::vector<int16_t> out(2 * 20000);
    rab_pull(&s_drc, out.data(), 20000);  // primed, then runs dry
    const uint64_t under = s_drc.stats.underruns;
    psx_sdl_audio_unlock(sdl_audio_device);
    ASSERT_GT(under, 0u);

    const size_t before = events_of(AUDIO_EVENT_UNDERRUN).size();
    g_audio_unmute_resync = 1;
    pump_after(768);
    EXPECT_EQ(events_of(AUDIO_EVENT_UNDERRUN).size(), before);  // re-based

    psx_sdl_audio_lock(sdl_audio_device);
    rab_pull(&s_drc, out.data(), 37);
    psx_sdl_audio_unlock(sdl_audio_device);
    pump_after(768);
    const auto ev = events_of(AUDIO_EVENT_UNDERRUN);
    ASSERT_EQ(ev.size(), before + 1);
    EXPECT_EQ(ev.back().extra, 1u);  // the resampler's
    EXPECT_GE(ev.back().value, 30);  // a frame or two of the pump's own input is filtered first
    EXPECT_LE(ev.back().value, 37);
}

// ---------------------------------------------------------- headless

TEST(PumpHeadless, RegistersAndPumpsWithoutADevice) {
    reset_shared();
    SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
    spu_init();
    spu_write(SPU_REG_BASE + 0x1AA, 0x0040);  // SPUCNT: the interrupt enable
    psx_cycle_count = 7000 * 768;
    audio_output_open(44100, true);
    EXPECT_EQ(sdl_audio_device, 0u);
    EXPECT_FALSE(s_drc_ready);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    EXPECT_TRUE(spu_double::g_calls.empty());
    // The cycle core's sample event reaches the pump, which the open already
    // ran once: one frame per boundary (rendered, then dropped).
    psx_cycle_count += 768;
    psx_spu_sample_event_service();
    EXPECT_EQ(spu_double::g_calls, std::vector<int>{1});
    double fill = -1;
    int legacy = -1, rate = 0;
    EXPECT_EQ(psx_audio_out_stats(&fill, nullptr, nullptr, nullptr, nullptr, &legacy, &rate), 0);
    EXPECT_EQ(fill, 0.0);
    EXPECT_EQ(legacy, 0);
    audio_output_close();
    psx_set_midframe_audio_pump(nullptr);
}

}  // namespace
