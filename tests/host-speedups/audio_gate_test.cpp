// The audio gate over the audio tests' SPU double rendering a constant
// sample, with the output opened on SDL's dummy driver: the fade-out of a
// skipped movie into the resampler, the mute that outlasts it by 8 frames
// with the SPU left alone, the fade-in after it, and the turbo sink.
#include <SDL3/SDL.h>

#include "core/interrupts.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "host/audio_output.h"
#include "tests/host-audio/audio_probe.h"
#include "tests/host-speedups/speedups_world.h"

namespace {

using namespace speedups_test;
using audio_probe::events_of;
using audio_probe::pushed;
using audio_probe::pushed_sample;

// The right value is negative and does not divide evenly, so rounding down instead of toward zero
// would show in the samples.
constexpr int16_t kLeft = 12000, kRight = -9001;
constexpr uint64_t kFrameCycles = 564480;  // an NTSC frame: 735 SPU frames
constexpr uint64_t kSpuFramesPerFrame = kFrameCycles / 768;

class AudioGate : public SpeedupsTest {
protected:
    void SetUp() override {
        SpeedupsTest::SetUp();
        spu_double::set_source([](uint64_t, int ch) { return ch == 0 ? kLeft : kRight; });
        s_frame_count = 500;
        // A fatal assertion inside the helper returns only from the helper; this wrapper makes it
        // stop SetUp() as well.
        ASSERT_NO_FATAL_FAILURE(audio_probe::open_dummy_output(48000, false));
        ASSERT_TRUE(s_drc_ready);
        pumps().clear();
    }
    void TearDown() override { audio_probe::close_output(); }

    // One vblank's audio: the guest runs a frame, the host frame gates and
    // pumps, then the cycle core pumps after the vblank.
    void frame(int fmv_skip, int turbo) {
        // Guest time moves first because the pump renders what the elapsed cycles call for:
        // 564,480 cycles at 768 per SPU frame make 735.
        psx_cycle_count += kFrameCycles;
        ++s_frame_count;
        audio_gate_frame(fmv_skip, turbo);
        sdl_audio_pump_midframe();
    }
};

// The fade-out's frame k: the sample times g - k g / 1764, toward zero.
int16_t faded(int16_t v, double g, int k) { return int16_t(v * (g - double(k) * g / 1764.0)); }

// The start gain is the volume times the part of a fade-in already done. With 441 frames left that
// part is 1323 / 1764 = 0.75, and at volume 40 the fade-out starts from 0.3, so a movie that
// begins during a fade-in causes no jump in level.
TEST_F(AudioGate, TheFirstSkippedFrameFadesOutFromWhereSoundStands) {
    struct Case {
        const char *what;
        int fadein_left, volume;
        double gain;
    };
    const Case cases[] = {
        {"full sound at full volume", 0, 100, 1.0},
        {"at half volume", 0, 50, 0.5},
        {"half-way through a fade-in", 882, 100, 0.5},
        {"both", 441, 40, 0.3},
    };
    for (const Case &c : cases) {
        // Clears the mute left by the previous case; otherwise the gate would take this as a movie
        // already muted and render nothing.
        s_audio_mute = AudioGateState{0, 0, 0};
        spu_double::g_calls.clear();
        spu_double::g_volume = c.volume;
        sdl_audio_fadein_left = c.fadein_left;
        const uint64_t before = pushed();
        const size_t mutes = events_of(AUDIO_EVENT_MUTE).size();
        // Called directly and not through frame(): no guest time passes and no pump runs, so the
        // one SPU call seen is the fade-out's own.
        audio_gate_frame(1, 0);
        EXPECT_EQ(spu_double::g_calls, std::vector<int>{1764}) << c.what;
        ASSERT_EQ(pushed() - before, 1764u) << c.what;
        for (int k = 0; k < 1764; ++k) {
            // pushed_sample() counts back from the newest sample, so frame k of the 1,764 just
            // pushed lies 1763 - k back.
            ASSERT_EQ(pushed_sample(uint64_t(1763 - k), 0), faded(kLeft, c.gain, k)) << c.what << " frame " << k;
            ASSERT_EQ(pushed_sample(uint64_t(1763 - k), 1), faded(kRight, c.gain, k)) << c.what << " frame " << k;
        }
        EXPECT_EQ(sdl_audio_fadein_left, 0);
        EXPECT_EQ(s_audio_gate, AUDIO_GATE_CLOSED);
        EXPECT_EQ(s_audio_mute.muted, 1);
        EXPECT_EQ(s_audio_mute.hangover, 8);
        const auto ev = events_of(AUDIO_EVENT_MUTE);
        ASSERT_EQ(ev.size(), mutes + 1) << c.what;
        EXPECT_EQ(ev.back().value, 1764);
        EXPECT_EQ(ev.back().extra, 0u);
        EXPECT_EQ(ev.back().frame, 500u) << "the gate notes the host frame first";
    }
    EXPECT_EQ(pushed_sample(1763, 0), kLeft * 3 / 10) << "frame 0 at the start gain";
}

TEST_F(AudioGate, TheMuteOutlastsTheMovieByEightFramesThenFadesIn) {
    frame(0, 0);
    frame(1, 0);
    for (int i = 0; i < 3; ++i) frame(1, 0);  // muted already: nothing more rendered
    EXPECT_EQ(spu_double::g_calls.back(), 1764);
    const size_t calls = spu_double::g_calls.size();
    const uint64_t pushed_muted = pushed();
    // These frames use up the hangover of 8 with the gate still closed; only the ninth frame
    // without a movie opens it.
    for (int i = 0; i < 8; ++i) {
        frame(0, 0);
        EXPECT_EQ(spu_double::g_calls.size(), calls) << "hangover frame " << i << ": the SPU stays where it is";
        EXPECT_EQ(s_audio_gate, AUDIO_GATE_CLOSED);
    }
    EXPECT_EQ(pushed(), pushed_muted);
    EXPECT_TRUE(s_audio_mute.muted);

    const size_t unmutes = events_of(AUDIO_EVENT_UNMUTE).size();
    pumps().clear();
    frame(0, 0);
    ASSERT_EQ(pumps().size(), 1u);
    EXPECT_EQ(pumps()[0], (Pump{false, 1764, 1})) << "fade-in and resync set before the frame's pump";
    EXPECT_EQ(s_audio_gate, AUDIO_GATE_OPEN);
    EXPECT_FALSE(s_audio_mute.muted);
    const auto ev = events_of(AUDIO_EVENT_UNMUTE);
    ASSERT_EQ(ev.size(), unmutes + 1);
    EXPECT_EQ(ev.back().value, 1764);
    EXPECT_EQ(ev.back().extra, 0u);

    // The guest time the mute held back comes as one buffer, faded in as
    // the pump fades in: frame n at n / 1,764.
    ASSERT_EQ(spu_double::g_calls.back(), 2048);
    // Thirteen frames of guest time, 13 x 735 = 9,555 SPU frames, have gone by since the last
    // pump, yet only 2,048 are rendered. The resync drops the rest, which is why the next frame is
    // back to 735.
    ASSERT_EQ(pushed() - pushed_muted, 2048u);
    for (int n = 0; n < 2048; ++n) {
        // The gain stops at 1,764, so the last 284 frames are at full level. Half-way, at n = 882,
        // the left sample is 6000 and the right one -4500, cut toward zero from -4500.5.
        const int gain = std::min(n, 1764);
        ASSERT_EQ(pushed_sample(uint64_t(2047 - n), 0), kLeft * gain / 1764) << n;
        ASSERT_EQ(pushed_sample(uint64_t(2047 - n), 1), kRight * gain / 1764) << n;
    }
    frame(0, 0);
    EXPECT_EQ(spu_double::g_calls.back(), int(kSpuFramesPerFrame)) << "pumping as usual again";
}

TEST_F(AudioGate, TheTurboSinkDiscardsAndLeavingItFadesIn) {
    g_turbo_audio_sink_enabled = 1;
    frame(0, 0);
    const uint64_t base = pushed();
    const size_t mutes = events_of(AUDIO_EVENT_MUTE).size();
    pumps().clear();
    for (int i = 0; i < 3; ++i) {
        const uint64_t sunk = g_turbo_audio_sink_frames;
        frame(0, 1);
        // The SPU goes on rendering in step with the guest, 735 frames a vblank, and only the
        // result is thrown away. A muted movie differs: there the SPU is not run at all.
        EXPECT_EQ(g_turbo_audio_sink_frames - sunk, kSpuFramesPerFrame) << "turbo frame " << i;
        EXPECT_EQ(s_audio_gate, AUDIO_GATE_SINK);
        EXPECT_EQ(g_turbo_audio_sink_active, 1u);
    }
    EXPECT_EQ(pushed(), base) << "nothing reaches the resampler";
    EXPECT_EQ(pumps(), (std::vector<Pump>(3, Pump{true, 0, 0})));
    const auto on = events_of(AUDIO_EVENT_MUTE);
    ASSERT_EQ(on.size(), mutes + 1) << "noted once, when the sink engages";
    EXPECT_EQ(on.back().value, 0);
    // The extra value tells the causes apart: 2 for the sink, 0 for a movie. The value of 0 goes
    // with there being no fade-out when the sink engages.
    EXPECT_EQ(on.back().extra, 2u);

    pumps().clear();
    frame(0, 0);
    EXPECT_EQ(pumps(), (std::vector<Pump>{{false, 1764, 1}}));
    EXPECT_EQ(s_audio_gate, AUDIO_GATE_OPEN);
    EXPECT_EQ(g_turbo_audio_sink_active, 0u);
    const auto off = events_of(AUDIO_EVENT_UNMUTE);
    ASSERT_FALSE(off.empty());
    EXPECT_EQ(off.back().value, 1764);
    EXPECT_EQ(off.back().extra, 2u);
    EXPECT_GT(pushed(), base);
    pumps().clear();
    frame(0, 0);
    // One pump has used 735 frames of the fade-in, leaving 1764 - 735 = 1029, and the resync flag
    // is not raised again.
    EXPECT_EQ(pumps(), (std::vector<Pump>{{false, 1764 - int(kSpuFramesPerFrame), 0}}))
        << "the fade-in goes on, started once";
}

// The turbo flag alone changes nothing: with the sink not enabled, the frame's 735 samples per
// channel still reach the resampler.
TEST_F(AudioGate, TurboWithoutTheSinkPumpsAsUsual) {
    frame(0, 0);
    const uint64_t base = pushed();
    frame(0, 1);
    EXPECT_EQ(s_audio_gate, AUDIO_GATE_OPEN);
    EXPECT_EQ(g_turbo_audio_sink_active, 0u);
    EXPECT_EQ(pushed() - base, kSpuFramesPerFrame);
}

// A movie takes precedence over the sink, and its eight frames of hangover hold even while turbo
// stays on. The ninth frame resumes into the sink, with the fade-in and resync set just as for an
// open gate.
TEST_F(AudioGate, AMovieDuringTurboMutesAndItsEndResumesIntoTheSink) {
    g_turbo_audio_sink_enabled = 1;
    frame(0, 1);
    frame(1, 1);
    EXPECT_EQ(s_audio_gate, AUDIO_GATE_CLOSED);
    for (int i = 0; i < 8; ++i) frame(0, 1);
    EXPECT_EQ(s_audio_gate, AUDIO_GATE_CLOSED);
    pumps().clear();
    frame(0, 1);
    EXPECT_EQ(s_audio_gate, AUDIO_GATE_SINK);
    EXPECT_EQ(pumps(), (std::vector<Pump>{{true, 1764, 1}}));
}

}  // namespace
