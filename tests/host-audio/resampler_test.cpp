// The resampler's set-up, its ring, priming, fades, underruns, overruns
// and rate control, on constant and ramp inputs whose outputs follow from
// the filter's unity gain and symmetry.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "host/audio_output.h"
#include "host/audio_resampler.h"

// The sanitizers keep their own heap, which mallinfo does not see; their
// runtime answers for it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

namespace {

size_t allocated_bytes() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

RabConfig runtime_config(int output_rate = 48000) {
    RabConfig c;
    audio_output_resampler_config(&c, output_rate);
    return c;
}

// A resampler that frees itself.
struct Rab {
    RabState s{};
    explicit Rab(const RabConfig &c) { EXPECT_EQ(rab_init(&s, &c), 0); }
    ~Rab() { rab_free(&s); }
    void push_constant(int16_t v, int count) {
        std::vector<int16_t> f(2 * size_t(count), v);
        rab_push(&s, f.data(), count);
    }
    std::vector<int16_t> pull(int count) {
        std::vector<int16_t> out(2 * size_t(count));
        rab_pull(&s, out.data(), count);
        return out;
    }
};

// The output of a constant input of `v` under gain g, as the filter with
// unity gain gives it (one unit of float rounding either way).
int16_t scaled(int16_t v, double g) { return int16_t(std::lrint(double(v) * g)); }

// ------------------------------------------------------------- set-up

struct BadConfig {
    const char *what;
    bool null_state, null_config;
    void (*change)(RabConfig &);
    int code;
};

TEST(ResamplerInit, RefusesBadConfigurationsInOrder) {
    const BadConfig cases[] = {
        {"null state", true, false, [](RabConfig &) {}, 1},
        {"null configuration", false, true, [](RabConfig &) {}, 1},
        {"3 channels", false, false, [](RabConfig &c) { c.channels = 3; }, 2},
        {"0 channels", false, false, [](RabConfig &c) { c.channels = 0; }, 2},
        {"31 taps", false, false, [](RabConfig &c) { c.taps = 31; }, 3},
        {"2 taps", false, false, [](RabConfig &c) { c.taps = 2; }, 3},
        {"15 phases", false, false, [](RabConfig &c) { c.phases = 15; }, 4},
        {"input rate 0", false, false, [](RabConfig &c) { c.input_rate = 0.0; }, 5},
        {"output rate -1", false, false, [](RabConfig &c) { c.output_rate = -1.0; }, 5},
        {"output rate NaN", false, false, [](RabConfig &c) { c.output_rate = std::nan(""); }, 5},
        {"channels before taps", false, false, [](RabConfig &c) { c.channels = 3; c.taps = 31; }, 2},
        {"phases before rates", false, false, [](RabConfig &c) { c.phases = 8; c.input_rate = 0; }, 4},
    };
    for (const BadConfig &bad : cases) {
        RabConfig c = runtime_config();
        bad.change(c);
        RabState s{};
        const size_t before = allocated_bytes();
        EXPECT_EQ(rab_init(bad.null_state ? nullptr : &s, bad.null_config ? nullptr : &c), bad.code) << bad.what;
        EXPECT_EQ(allocated_bytes(), before) << bad.what;
    }
}

TEST(ResamplerInit, AllocationFailuresLeaveNothingAllocated) {
    const RabConfig c = runtime_config();
    for (int which : {1, 2}) {
        RabState s{};
        const size_t before = allocated_bytes();
        rab_inject_alloc_failure(which);
        EXPECT_EQ(rab_init(&s, &c), 5 + which);
        EXPECT_EQ(allocated_bytes(), before) << "allocation " << which;
        // The failure was taken once: the next initialisation succeeds.
        ASSERT_EQ(rab_init(&s, &c), 0);
        EXPECT_GT(allocated_bytes(), before);
        rab_free(&s);
        EXPECT_EQ(s.table, nullptr);
        EXPECT_EQ(s.ring, nullptr);
        EXPECT_EQ(allocated_bytes(), before);
    }
    rab_free(nullptr);
}

TEST(ResamplerInit, RuntimeRingAndFirstReadPosition) {
    // 280 ms of 44,100 Hz frames (12,348) plus 32 taps plus 2.
    for (int rate : {32000, 44100, 48000}) {
        Rab r(runtime_config(rate));
        EXPECT_EQ(r.s.ring_frames, 12382);
        EXPECT_EQ(r.s.read_pos, 15.0);
        EXPECT_EQ(r.s.half_taps, 16);
        EXPECT_DOUBLE_EQ(r.s.step, 44100.0 / rate);
        EXPECT_EQ(r.s.write_pos, 0u);
        EXPECT_EQ(r.s.primed, 0);
    }
}

TEST(ResamplerInit, EveryPhaseRowHasUnityGain) {
    for (int rate : {32000, 48000}) {
        Rab r(runtime_config(rate));
        for (int p = 0; p < 512; ++p) {
            double sum = 0.0;
            for (int j = 0; j < 32; ++j) sum += double(r.s.table[p * 32 + j]);
            ASSERT_NEAR(sum, 1.0, 1e-6) << "rate " << rate << " phase " << p;
        }
        // Phase 0 reads the output instant's own frame at tap 15 and is
        // symmetric about it; the outermost tap lies on the window's edge.
        EXPECT_EQ(r.s.table[31], 0.0f);
        for (int d = 1; d <= 15; ++d) EXPECT_EQ(r.s.table[15 - d], r.s.table[15 + d]) << d;
    }
}

// ------------------------------------------------- priming and fades

TEST(ResamplerPriming, SilenceUntilTheTargetThenAThreeMillisecondRamp) {
    Rab r(runtime_config(48000));
    const double ramp = 1.0 / 144.0;  // 1 / (48,000 x 0.003)
    // 7,937 frames beyond the first read position: just short of 180 ms.
    r.push_constant(16000, 15 + 7937);
    for (int k = 0; k < 4; ++k)
        for (int16_t v : r.pull(100)) ASSERT_EQ(v, 0);
    EXPECT_EQ(r.s.primed, 0);
    EXPECT_EQ(r.s.read_pos, 15.0);
    EXPECT_EQ(r.s.stats.underruns, 0u);

    r.push_constant(16000, 1);  // 7,938 frames: 180 ms
    const std::vector<int16_t> out = r.pull(200);
    EXPECT_EQ(r.s.primed, 1);
    for (int k = 0; k < 200; ++k) {
        const int16_t want = scaled(16000, std::min(1.0, (k + 1) * ramp));
        ASSERT_NEAR(out[2 * k], want, 1) << k;
        ASSERT_NEAR(out[2 * k + 1], want, 1) << k;
    }
    EXPECT_EQ(out[2 * 143], 16000);
    EXPECT_EQ(r.s.stats.frames_pulled, 600u);
    EXPECT_EQ(r.s.stats.frames_pushed, uint64_t(15 + 7938));
}

TEST(ResamplerPriming, UnderrunHoldsFadesAndCountsThenInputFadesBackIn) {
    Rab r(runtime_config(48000));
    const double ramp = 1.0 / 144.0;
    r.push_constant(-12000, 15 + 7938);
    const std::vector<int16_t> out = r.pull(9000);  // more than the input holds
    const uint64_t under = r.s.stats.underruns;
    ASSERT_GT(under, 144u);
    ASSERT_LT(under, 9000u);
    const size_t first = 9000 - size_t(under);  // the first frame without input
    EXPECT_EQ(out[2 * (first - 1)], -12000);
    for (size_t j = 0; j < 144; ++j) {
        const int16_t want = scaled(-12000, std::max(0.0, 1.0 - double(j + 1) * ramp));
        ASSERT_NEAR(out[2 * (first + j)], want, 1) << j;
    }
    for (size_t n = first + 144; n < 9000; ++n) ASSERT_EQ(out[2 * n], 0) << n;
    // The read position waits where the input ran out: its newest tap is
    // the first frame not written.
    const double held = r.s.read_pos;
    EXPECT_EQ(uint64_t(std::floor(held)) + 16, r.s.write_pos);
    for (int16_t v : r.pull(100)) ASSERT_EQ(v, 0);
    EXPECT_EQ(r.s.read_pos, held);
    EXPECT_EQ(r.s.stats.underruns, under + 100);

    // Input returns: the output fades in from the held position.
    r.push_constant(-12000, 4000);
    const std::vector<int16_t> back = r.pull(300);
    for (int k = 0; k < 300; ++k)
        ASSERT_NEAR(back[2 * k], scaled(-12000, std::min(1.0, (k + 1) * ramp)), 1) << k;
    EXPECT_NEAR(r.s.read_pos, held + 300 * r.s.step, 1e-6);
    EXPECT_EQ(r.s.stats.underruns, under + 100);
}

// ------------------------------------------------------------- overrun

TEST(ResamplerOverrun, DropsTheOldestFramesAndReadsOnFromTheOldestKept) {
    Rab r(runtime_config(48000));
    // Frame n carries n - 10,000 on the left, 10,000 - n on the right.
    constexpr int kFrames = 20000;
    std::vector<int16_t> in(2 * kFrames);
    for (int n = 0; n < kFrames; ++n) {
        in[2 * n] = int16_t(n - 10000);
        in[2 * n + 1] = int16_t(10000 - n);
    }
    rab_push(&r.s, in.data(), kFrames);
    // The fill may reach the 280 ms span of 12,348 frames; beyond that each
    // new frame drops the oldest.
    const uint64_t dropped = kFrames - 15 - 12348;
    EXPECT_EQ(r.s.stats.overruns, dropped);
    EXPECT_EQ(r.s.read_pos, 15.0 + double(dropped));
    EXPECT_EQ(r.s.write_pos, uint64_t(kFrames));

    // A linear input comes out as its value at the read position (the
    // filter is symmetric about it), under the fade-in. The filter's
    // history, 15 frames behind the read position, is still in the ring.
    const double start = r.s.read_pos;
    const std::vector<int16_t> out = r.pull(400);
    const double step = r.s.step;
    for (int k = 0; k < 400; ++k) {
        const double pos = start + k * step;
        const double gain = std::min(1.0, (k + 1) / 144.0);
        ASSERT_NEAR(out[2 * k], (pos - 10000.0) * gain, 1.5) << k;
        ASSERT_NEAR(out[2 * k + 1], (10000.0 - pos) * gain, 1.5) << k;
    }
}

// ---------------------------------------------------------- rate control

// A resampler with equal rates at a fill of `fill_frames`.
struct Filled : Rab {
    explicit Filled(double fill_frames) : Rab(config()) {
        push_constant(0, 15 + int(fill_frames));
    }
    static RabConfig config() {
        RabConfig c;
        rab_config_defaults(&c);
        return c;
    }
};

TEST(ResamplerControl, NoErrorWithinTheDeadBand) {
    struct Case {
        double offset_ms;
        bool in_band;
    };
    const Case cases[] = {{-0.9, true}, {0.0, true}, {0.9, true}, {-1.1, false}, {1.1, false}, {40.0, false}};
    for (const Case &c : cases) {
        const double fill_frames = std::floor((180.0 + c.offset_ms) * 48.0);
        Filled r(fill_frames);
        r.pull(48);  // 1 ms
        const double fill_ms = fill_frames / 48.0;
        EXPECT_DOUBLE_EQ(r.s.stats.fill_ms, fill_ms) << c.offset_ms;
        const double error = c.in_band ? 0.0 : (fill_ms - 180.0) / 180.0;
        EXPECT_DOUBLE_EQ(r.s.filtered_error, 1.0 / 76.0 * error) << c.offset_ms;
        if (c.in_band) {
            EXPECT_EQ(r.s.correction, 0.0) << c.offset_ms;
            EXPECT_EQ(r.s.step, 1.0) << c.offset_ms;
        } else {
            EXPECT_NE(r.s.correction, 0.0) << c.offset_ms;
        }
    }
}

TEST(ResamplerControl, CorrectionSlewsAtMostThreeQuartersPercentPerSecondUpToTheLimit) {
    Filled r(260.0 * 48.0);  // 80 ms above the target
    double prev = 0.0;
    bool reached = false;
    for (int call = 0; call < 300; ++call) {  // 3 s in 10 ms pulls
        const double fill_before = double(r.s.write_pos) - r.s.read_pos;
        r.pull(480);
        // Keep the fill where it was.
        const int owed = int(std::lround(fill_before - (double(r.s.write_pos) - r.s.read_pos)));
        r.push_constant(0, owed);
        const double c = r.s.correction;
        ASSERT_LE(c - prev, 0.0075 * 0.010 + 1e-12) << call;
        ASSERT_GE(c - prev, 0.0) << call;
        ASSERT_LE(c, 0.005) << call;
        ASSERT_LE(r.s.step, 1.005) << call;
        EXPECT_EQ(r.s.stats.correction, c);
        reached = reached || c == 0.005;
        prev = c;
    }
    EXPECT_TRUE(reached);
    EXPECT_DOUBLE_EQ(r.s.step, 1.005);
    // Too little buffered works the other way.
    Filled low(100.0 * 48.0);
    for (int call = 0; call < 100; ++call) low.pull(480);
    EXPECT_LT(low.s.correction, 0.0);
    EXPECT_GE(low.s.correction, -0.005);
    EXPECT_LT(low.s.step, 1.0);
}

TEST(ResamplerControl, PullPeriodCountsAsAtLeastATenthAndAtMostAHundredMilliseconds) {
    struct Case {
        int frames;
        double period_ms;
    };
    const double fill_ms = 260.0;
    const double error = (fill_ms - 180.0) / 180.0;
    for (const Case &c : {Case{1, 0.1}, Case{4, 0.1}, Case{480, 10.0}, Case{4800, 100.0}, Case{9600, 100.0}}) {
        Filled r(fill_ms * 48.0);
        r.pull(c.frames);
        const double filtered = c.period_ms / (75.0 + c.period_ms) * error;
        EXPECT_DOUBLE_EQ(r.s.filtered_error, filtered) << c.frames;
        const double slew = 0.0075 * c.period_ms / 1000.0;
        EXPECT_DOUBLE_EQ(r.s.correction, std::min(slew, 0.02 * filtered)) << c.frames;
    }
}

TEST(ResamplerControl, FillAndStatistics) {
    Rab r(runtime_config(44100));
    EXPECT_EQ(rab_fill_ms(&r.s), 0.0);  // the read position is ahead of an empty ring
    r.push_constant(100, 15 + 441);
    EXPECT_DOUBLE_EQ(rab_fill_ms(&r.s), 10.0);
    r.pull(10);
    RabStats st;
    rab_get_stats(&r.s, &st);
    EXPECT_EQ(st.frames_pushed, 456u);
    EXPECT_EQ(st.frames_pulled, 10u);
    EXPECT_EQ(st.underruns, 0u);  // not primed yet: silence, not an underrun
    EXPECT_EQ(st.overruns, 0u);
    EXPECT_DOUBLE_EQ(st.fill_ms, 10.0);
    EXPECT_EQ(st.correction, r.s.correction);
    rab_get_stats(nullptr, &st);
    rab_get_stats(&r.s, nullptr);
}

}  // namespace
