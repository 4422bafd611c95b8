// The legacy output (TOLVANE_AUDIO_LEGACY set for this whole program): the
// SPU's frames queued into the stream as they are, on SDL's dummy audio
// driver with the device paused so that the queue holds still; the queue
// ceiling, the underrun count, the resync and the statistics.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <stdlib.h>

#include <cstdint>
#include <vector>

#include "core/interrupts.h"
#include "core/psx_runtime.h"
#include "devices/audio_trace.h"
#include "host/audio_output.h"
#include "host/psx_sdl_audio.h"
#include "host/startup_globals.h"
#include "audio_probe.h"
#include "spu_double.h"

namespace {

// Read once, at the first use: set before any test runs.
const int g_legacy_env = [] { return setenv("TOLVANE_AUDIO_LEGACY", "1", 1); }();

using audio_probe::events_of;

// A frame is 768 guest cycles (33,868,800 / 44,100), so advancing by whole frames leaves no
// remainder and the SPU double is asked for exactly this many.
void pump_frames(uint64_t frames) {
    psx_cycle_count += frames * 768;
    sdl_audio_pump(false);
}

// The device stays paused for the whole of each test, so nothing drains the queue and its size can
// be checked to the byte.
class Legacy : public ::testing::Test {
protected:
    void SetUp() override {
        spu_double::reset();
        // These globals outlive a test, and opening the output already pumps once, so they are
        // cleared before the open.
        g_audio_cycle_resync = 0;
        g_audio_unmute_resync = 0;
        g_legacy_underruns = 0;
        // A fatal assertion inside the helper only returns from the helper; the wrapper makes
        // SetUp stop as well.
        ASSERT_NO_FATAL_FAILURE(audio_probe::open_dummy_output(44100, true));
    }
    void TearDown() override { audio_probe::close_output(); }
};

TEST_F(Legacy, QueuesTheSpuFramesWithoutAResampler) {
    EXPECT_TRUE(audio_legacy_mode());
    EXPECT_FALSE(s_drc_ready);
    const uint64_t tap_before = audio_trace_tap_total(AUDIO_TAP_HOST_OUT);
    pump_frames(300);
    EXPECT_EQ(spu_double::g_calls, std::vector<int>{300});
    // 300 frames of two 16-bit samples, 4 bytes each.
    EXPECT_EQ(psx_sdl_audio_queued_size(), 1200u);
    EXPECT_EQ(audio_trace_tap_total(AUDIO_TAP_HOST_OUT) - tap_before, 300u);
}

TEST_F(Legacy, AQueueAboveTwoHundredMillisecondsRendersAndDrops) {
    struct Case {
        uint32_t queued;
        bool dropped;
    };
    const std::vector<uint8_t> filler(40000, 0);
    // 200 ms at 44,100 Hz is 8,820 frames or 35,280 bytes. Exactly that much still accepts more;
    // one frame above it, 35,284, drops.
    for (const Case &c : {Case{35284, true}, Case{40000, true}, Case{35280, false}, Case{0, false}}) {
        psx_sdl_audio_clear();
        if (c.queued) {
            ASSERT_EQ(psx_sdl_audio_queue(sdl_audio_device, filler.data(), c.queued), 0);
        }
        spu_double::g_calls.clear();
        // The trace keeps events from earlier cases, so only the growth in their number counts.
        const size_t skips = events_of(AUDIO_EVENT_PUMP_SKIP).size();
        pump_frames(100);
        // The SPU renders even when its frames are dropped, so its state keeps up with guest time.
        EXPECT_EQ(spu_double::g_calls, std::vector<int>{100}) << c.queued;
        // The ceiling is tested before queuing: 35,280 bytes grow to 35,680.
        EXPECT_EQ(psx_sdl_audio_queued_size(), c.queued + (c.dropped ? 0u : 400u)) << c.queued;
        const auto ev = events_of(AUDIO_EVENT_PUMP_SKIP);
        ASSERT_EQ(ev.size(), skips + (c.dropped ? 1 : 0)) << c.queued;
        if (c.dropped) {
            EXPECT_EQ(uint32_t(ev.back().value), c.queued);
        }
        EXPECT_EQ(events_of(AUDIO_EVENT_PUMP).back().extra, c.queued) << "the level is the queue";
    }
}

TEST_F(Legacy, AnEmptyQueueAfterOutputCountsOneUnderrunPerPump) {
    pump_frames(10);  // the queue was empty, but nothing had been queued yet
    EXPECT_EQ(g_legacy_underruns, 0u);
    for (uint64_t n = 1; n <= 3; ++n) {
        // Each pump leaves its own 10 frames queued, so the queue must be emptied again for the
        // next underrun.
        psx_sdl_audio_clear();
        pump_frames(10);
        EXPECT_EQ(g_legacy_underruns, n);
        const auto ev = events_of(AUDIO_EVENT_UNDERRUN);
        ASSERT_FALSE(ev.empty());
        EXPECT_EQ(ev.back().value, 0);
        EXPECT_EQ(ev.back().extra, 0u);  // the legacy path's
    }
    pump_frames(10);  // the queue holds the last pump's frames
    EXPECT_EQ(g_legacy_underruns, 3u);
}

TEST_F(Legacy, ResyncEmptiesTheQueue) {
    pump_frames(500);
    ASSERT_EQ(psx_sdl_audio_queued_size(), 2000u);
    g_audio_cycle_resync = 1;
    pump_frames(500);
    EXPECT_EQ(psx_sdl_audio_queued_size(), 0u);
    EXPECT_EQ(g_audio_unmute_resync, 0);
    // Only the first pump rendered; the 500 frames of time before the resync are discarded.
    EXPECT_EQ(spu_double::g_calls, std::vector<int>{500});
}

TEST_F(Legacy, StatisticsGiveTheQueueInMilliseconds) {
    const std::vector<uint8_t> filler(17640, 0);
    ASSERT_EQ(psx_sdl_audio_queue(sdl_audio_device, filler.data(), 17640), 0);  // 100 ms
    g_legacy_underruns = 7;
    // The starting values differ from the expected ones, so a result left unwritten fails.
    double fill = -1, target = -1, correction = -1;
    uint64_t underruns = 0, overruns = 1;
    int legacy = -1, rate = 0;
    EXPECT_EQ(psx_audio_out_stats(&fill, &target, &underruns, &overruns, &correction, &legacy, &rate), 1);
    EXPECT_DOUBLE_EQ(fill, 100.0);
    EXPECT_EQ(target, 0.0);
    EXPECT_EQ(underruns, 7u);
    EXPECT_EQ(overruns, 0u);
    EXPECT_EQ(correction, 0.0);
    EXPECT_EQ(legacy, 1);
    EXPECT_EQ(rate, 44100);

    audio_output_close();
    EXPECT_EQ(psx_audio_out_stats(&fill, &target, &underruns, &overruns, &correction, &legacy, &rate), 0);
    EXPECT_EQ(fill, 0.0);
    // The mode is still reported with the output closed, though the call returns 0.
    EXPECT_EQ(legacy, 1);
}

}  // namespace
