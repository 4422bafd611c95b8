// The movie fade-out in the legacy output (TOLVANE_AUDIO_LEGACY set for
// this whole program): its frames queued into the stream as they are, on
// SDL's dummy driver with the device paused so that the queue holds still.
#include <stdlib.h>

#include "devices/audio_trace.h"
#include "host/audio_output.h"
#include "host/psx_sdl_audio.h"
#include "tests/host-audio/audio_probe.h"
#include "tests/host-speedups/speedups_world.h"

namespace {

using namespace speedups_test;

// Read once, at the first use: set before any test runs.
const int g_legacy_env = [] { return setenv("TOLVANE_AUDIO_LEGACY", "1", 1); }();

class LegacyGate : public SpeedupsTest {
protected:
    void SetUp() override {
        SpeedupsTest::SetUp();
        spu_double::set_source([](uint64_t, int ch) { return int16_t(ch == 0 ? 8000 : -8000); });
        ASSERT_NO_FATAL_FAILURE(audio_probe::open_dummy_output(44100, true));
    }
    void TearDown() override { audio_probe::close_output(); }
};

TEST_F(LegacyGate, TheFadeOutIsQueuedWhole) {
    ASSERT_TRUE(audio_legacy_mode());
    const uint64_t out = audio_trace_tap_total(AUDIO_TAP_HOST_OUT);
    audio_gate_frame(1, 0);
    EXPECT_EQ(psx_sdl_audio_queued_size(), 7056u);
    EXPECT_EQ(audio_trace_tap_total(AUDIO_TAP_HOST_OUT) - out, 1764u);
    EXPECT_EQ(s_audio_gate, AUDIO_GATE_CLOSED);
    audio_gate_frame(1, 0);
    EXPECT_EQ(psx_sdl_audio_queued_size(), 7056u) << "once per movie";
}

}  // namespace
