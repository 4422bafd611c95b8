// The present schedule of frame interpolation: a 60 Hz guest on a 144 Hz
// display at a 1 MHz counter (guest frame 16,666.67 ticks, display refresh
// 6,944.44), refusals, late polls, anchoring, the weight clamps, due
// presents, and a randomized caller that presents every yielded deadline.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "host/frame_interpolation.h"

namespace {

constexpr uint64_t kMHz = 1000000;
constexpr double kGuestFrame = 1e6 / 60.0;   // ticks
constexpr double kRefresh = 1e6 / 144.0;     // ticks
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

bool is_reset(const FrameInterpolationSchedule &s) {
    return s.source_end == 0 && s.present_slot == 0 && s.interval_start == 0 && s.interval_end == 0 &&
           s.present_period == 0 && s.weight_start == 0 && s.weight_end == 0;
}

// A 60-on-144 interval begun fresh at 1,000,000 and drained by polls at
// that time: its two presents are made, the slot 1,020,833 is left over.
FrameInterpolationSchedule drained_first_interval() {
    FrameInterpolationSchedule s{};
    EXPECT_EQ(frame_interpolation_schedule_begin(&s, 1000000, kMHz, 60, 144), 1);
    while (frame_interpolation_schedule_next(&s, 1000000, nullptr, nullptr)) {
    }
    return s;
}

TEST(InterpSchedule, SixtyOnOneFortyFourYieldsTwoPresentsThenContinuesBackToBack) {
    FrameInterpolationSchedule s{};
    ASSERT_EQ(frame_interpolation_schedule_begin(&s, 1000000, kMHz, 60, 144), 1);
    EXPECT_EQ(s.interval_start, 1000000.0);

    uint64_t at = 0;
    float w = -1;
    ASSERT_EQ(frame_interpolation_schedule_next(&s, 1000000, &at, &w), 1);
    EXPECT_EQ(at, 1006944u);
    EXPECT_NEAR(w, 0.4167, 5e-5);
    ASSERT_EQ(frame_interpolation_schedule_next(&s, 1000000, &at, &w), 1);
    EXPECT_EQ(at, 1013889u);
    EXPECT_NEAR(w, 0.8333, 5e-5);
    EXPECT_EQ(frame_interpolation_schedule_next(&s, 1000000, &at, &w), 0) << "slot 1,020,833 is past the end";
    EXPECT_EQ(frame_interpolation_schedule_end(&s), 1016667u);

    const double previous_end = s.interval_end;
    ASSERT_EQ(frame_interpolation_schedule_begin(&s, 1016667, kMHz, 60, 144), 1);
    EXPECT_EQ(s.interval_start, previous_end) << "no gap, no overlap";
    EXPECT_NEAR(s.interval_start, 1016666.67, 0.005);
    ASSERT_EQ(frame_interpolation_schedule_next(&s, 1016667, &at, &w), 1);
    EXPECT_EQ(at, 1020833u);
    EXPECT_NEAR(w, 0.25, 1e-5) << "(1,020,833.33 - 1,016,666.67) / 16,666.67";
}

struct Rates {
    const char *name;
    uint64_t frequency;
    double source_hz, target_hz;
};

void PrintTo(const Rates &r, std::ostream *os) { *os << r.name; }

class InterpRefusal : public ::testing::TestWithParam<Rates> {};

TEST_P(InterpRefusal, ResetsTheRecordAndAnswersZero) {
    const Rates &r = GetParam();
    FrameInterpolationSchedule s{};
    ASSERT_EQ(frame_interpolation_schedule_begin_phase(&s, 1000000, kMHz, 60, 144, 0.25, 0.5), 1);
    EXPECT_EQ(frame_interpolation_schedule_begin(&s, 1000000, r.frequency, r.source_hz, r.target_hz), 0);
    EXPECT_TRUE(is_reset(s));
    EXPECT_EQ(frame_interpolation_schedule_next(&s, 1000000, nullptr, nullptr), 0);
    EXPECT_EQ(frame_interpolation_schedule_end(&s), 0u);

    ASSERT_EQ(frame_interpolation_schedule_begin(&s, 1000000, kMHz, 60, 144), 1);
    EXPECT_EQ(frame_interpolation_schedule_begin_phase(&s, 1000000, r.frequency, r.source_hz, r.target_hz, 0, 1), 0);
    EXPECT_TRUE(is_reset(s));
}

INSTANTIATE_TEST_SUITE_P(
    Rates, InterpRefusal,
    ::testing::Values(Rates{"SourceAboveTarget", kMHz, 61, 60}, Rates{"HalfHertzSource", kMHz, 0.5, 60},
                      Rates{"Target1001Hz", kMHz, 60, 1001}, Rates{"Both1001Hz", kMHz, 1001, 1001},
                      Rates{"NaNSource", kMHz, kNaN, 60}, Rates{"NaNTarget", kMHz, 60, kNaN},
                      Rates{"InfiniteTarget", kMHz, 60, kInf}, Rates{"FrequencyZero", 0, 60, 144},
                      // 500 ticks a second at 1000 presents a second: half a tick each.
                      Rates{"RefreshBelowOneTick", 500, 1, 1000}),
    [](const ::testing::TestParamInfo<Rates> &i) { return std::string(i.param.name); });

TEST(InterpSchedule, InclusiveRateBoundsAreAccepted) {
    const Rates accepted[] = {{"1 on 1", kMHz, 1, 1}, {"1000 on 1000", kMHz, 1000, 1000},
                              {"one tick per refresh", 1000, 1, 1000}};
    for (const Rates &r : accepted) {
        FrameInterpolationSchedule s{};
        EXPECT_EQ(frame_interpolation_schedule_begin(&s, 5, r.frequency, r.source_hz, r.target_hz), 1) << r.name;
    }
}

TEST(InterpSchedule, NullRecordAndIdleScheduleAnswerZero) {
    EXPECT_EQ(frame_interpolation_schedule_begin(nullptr, 1000000, kMHz, 60, 144), 0);
    EXPECT_EQ(frame_interpolation_schedule_begin_phase(nullptr, 1000000, kMHz, 60, 144, 0, 1), 0);
    uint64_t at = 7;
    float w = 7;
    EXPECT_EQ(frame_interpolation_schedule_next(nullptr, 1000000, &at, &w), 0);
    EXPECT_EQ(frame_interpolation_schedule_due(nullptr, 1000000, &at, 1e9), 0);
    EXPECT_EQ(frame_interpolation_schedule_end(nullptr), 0u);
    frame_interpolation_schedule_consume(nullptr);
    frame_interpolation_schedule_reset(nullptr);

    FrameInterpolationSchedule s{};
    EXPECT_EQ(frame_interpolation_schedule_next(&s, 1000000, &at, &w), 0);
    EXPECT_EQ(frame_interpolation_schedule_due(&s, 1000000, &at, 1e9), 0);
    EXPECT_EQ(frame_interpolation_schedule_end(&s), 0u);

    ASSERT_EQ(frame_interpolation_schedule_begin(&s, 1000000, kMHz, 60, 144), 1);
    frame_interpolation_schedule_reset(&s);
    EXPECT_TRUE(is_reset(s));
    EXPECT_EQ(frame_interpolation_schedule_next(&s, 1000000, &at, &w), 0);
}

TEST(InterpSchedule, UsedUpScheduleAnswersZeroAgain) {
    FrameInterpolationSchedule s = drained_first_interval();
    EXPECT_EQ(frame_interpolation_schedule_next(&s, 1000000, nullptr, nullptr), 0);
    EXPECT_EQ(frame_interpolation_schedule_next(&s, 1016667, nullptr, nullptr), 0);
}

TEST(InterpSchedule, LatePollPresentsAtNowClampedToTheEnd) {
    FrameInterpolationSchedule s{};
    ASSERT_EQ(frame_interpolation_schedule_begin_phase(&s, 1000000, kMHz, 60, 144, 0.5, 1.0), 1);
    uint64_t at = 0;
    float w = 0;
    // 5,056 ticks after the slot 1,006,944: made at now, 12,000 ticks in.
    ASSERT_EQ(frame_interpolation_schedule_next(&s, 1012000, &at, &w), 1);
    EXPECT_EQ(at, 1012000u);
    EXPECT_NEAR(w, 0.5 + 0.5 * 0.72, 1e-6);
    // Long after the interval: at its end, with its end weight.
    ASSERT_EQ(frame_interpolation_schedule_next(&s, 1100000, &at, &w), 1);
    EXPECT_EQ(at, 1016667u);
    EXPECT_FLOAT_EQ(w, 1.0f);
    EXPECT_EQ(frame_interpolation_schedule_next(&s, 1100001, &at, &w), 0);
}

TEST(InterpSchedule, PresentAtTheEndUsesTheIntervalUp) {
    // Polled a whole second late, the first slot is made at the end; the
    // slot 1,013,889 left before the end would only repeat that present.
    FrameInterpolationSchedule s{};
    ASSERT_EQ(frame_interpolation_schedule_begin(&s, 1000000, kMHz, 60, 144), 1);
    uint64_t at = 0;
    float w = 0;
    ASSERT_EQ(frame_interpolation_schedule_next(&s, 2000000, &at, &w), 1);
    EXPECT_EQ(at, 1016667u);
    EXPECT_FLOAT_EQ(w, 1.0f);
    EXPECT_EQ(frame_interpolation_schedule_next(&s, 2000001, &at, &w), 0);

    // The grid is kept: a continued interval presents at its next instant,
    // 1,020,833, not at a slot shifted by the late poll.
    ASSERT_EQ(frame_interpolation_schedule_begin(&s, 1016667, kMHz, 60, 144), 1);
    ASSERT_EQ(frame_interpolation_schedule_next(&s, 1016667, &at, &w), 1);
    EXPECT_EQ(at, 1020833u);
}

struct Phase {
    double start, end;
    double weight_start, weight_end;
};

TEST(InterpSchedule, WeightRangeIsClampedIntoUnitAndNonDecreasing) {
    const Phase cases[] = {
        {0.25, 0.75, 0.25, 0.75}, {-1.0, 0.5, 0.0, 0.5}, {kNaN, 0.5, 0.0, 0.5},  {0.5, 2.0, 0.5, 1.0},
        {0.75, 0.25, 0.75, 0.75}, {0.5, 0.0, 0.5, 0.5},  {0.5, -1.0, 0.5, 0.5},  {0.5, kNaN, 0.5, 0.5},
        {2.0, 3.0, 1.0, 1.0},     {0.0, kInf, 0.0, 1.0}, {-kInf, kInf, 0.0, 1.0},
    };
    for (const Phase &c : cases) {
        FrameInterpolationSchedule s{};
        ASSERT_EQ(frame_interpolation_schedule_begin_phase(&s, 1000000, kMHz, 60, 144, c.start, c.end), 1);
        EXPECT_EQ(s.weight_start, c.weight_start) << c.start << ".." << c.end;
        EXPECT_EQ(s.weight_end, c.weight_end) << c.start << ".." << c.end;
    }
}

TEST(InterpSchedule, FourGuestFramesLateContinuesMoreStartsAFreshGrid) {
    // The first interval ends at 1,016,666.67; four guest frames later is
    // 1,083,333.33.
    struct Case {
        uint64_t now;
        bool fresh;
    };
    for (const Case c : {Case{1083333, false}, Case{1083334, true}}) {
        FrameInterpolationSchedule s = drained_first_interval();
        const double previous_end = s.interval_end;
        ASSERT_EQ(frame_interpolation_schedule_begin(&s, c.now, kMHz, 60, 144), 1);
        if (c.fresh) {
            EXPECT_EQ(s.interval_start, double(c.now));
            EXPECT_DOUBLE_EQ(s.present_slot, double(c.now) + kRefresh);
        } else {
            EXPECT_EQ(s.interval_start, previous_end);
        }
        EXPECT_DOUBLE_EQ(s.interval_end, s.interval_start + kGuestFrame);
    }
}

TEST(InterpSchedule, RunningMoreThanOneIntervalAheadStartsAFreshGrid) {
    FrameInterpolationSchedule s{};
    ASSERT_EQ(frame_interpolation_schedule_begin(&s, 1000000, kMHz, 60, 144), 1);
    // One tick later the next guest frame comes: it continues, ending at
    // 1,033,333.33, now two intervals ahead of the clock.
    ASSERT_EQ(frame_interpolation_schedule_begin(&s, 1000001, kMHz, 60, 144), 1);
    EXPECT_NEAR(s.interval_start, 1000000 + kGuestFrame, 1e-6);
    // The third would end further than one interval past now: fresh.
    ASSERT_EQ(frame_interpolation_schedule_begin(&s, 1000002, kMHz, 60, 144), 1);
    EXPECT_EQ(s.interval_start, 1000002.0);
    EXPECT_DOUBLE_EQ(s.present_slot, 1000002.0 + kRefresh);
    EXPECT_EQ(frame_interpolation_schedule_end(&s), 1016669u);
}

TEST(InterpSchedule, LateSlotSkipKeepsOnlyTheLatestLatePresent) {
    // Left over: the slot 1,020,833. Begun at 1,030,000, the grid instants
    // 1,020,833 and 1,027,778 are both past; only the later one remains.
    FrameInterpolationSchedule s = drained_first_interval();
    ASSERT_EQ(frame_interpolation_schedule_begin(&s, 1030000, kMHz, 60, 144), 1);
    EXPECT_NEAR(s.present_slot, 1000000 + 4 * kRefresh, 1e-6);
    uint64_t at = 0;
    float w = 0;
    ASSERT_EQ(frame_interpolation_schedule_next(&s, 1030000, &at, &w), 1);
    EXPECT_EQ(at, 1030000u);
    EXPECT_NEAR(w, 0.8, 1e-6) << "(1,030,000 - 1,016,666.67) / 16,666.67";
    EXPECT_EQ(frame_interpolation_schedule_next(&s, 1030001, &at, &w), 0) << "the next instant 1,034,722 is past the end";
}

// 6,000 ticks a second, a 20 Hz guest on 60 Hz: slots at 100, 200, 300.
FrameInterpolationSchedule three_slot_interval() {
    FrameInterpolationSchedule s{};
    EXPECT_EQ(frame_interpolation_schedule_begin(&s, 0, 6000, 20, 60), 1);
    return s;
}

TEST(InterpSchedule, DuePassesOverStaleSlotsAndConsumeMovesOn) {
    FrameInterpolationSchedule s = three_slot_interval();
    uint64_t at = 0;
    ASSERT_EQ(frame_interpolation_schedule_due(&s, 250, &at, 1000), 1);
    EXPECT_EQ(at, 200u) << "100 passed over";
    frame_interpolation_schedule_consume(&s);
    EXPECT_EQ(s.present_slot, 300.0);
    EXPECT_EQ(frame_interpolation_schedule_due(&s, 350, &at, 250), 0) << "300 lies beyond the limit";
    ASSERT_EQ(frame_interpolation_schedule_due(&s, 350, &at, 1000), 1);
    EXPECT_EQ(at, 300u);
}

TEST(InterpSchedule, DueWaitsForBothNowAndTheLimit) {
    struct Case {
        uint64_t now;
        double limit;
        int due;
        uint64_t at;
    };
    const Case cases[] = {
        {50, 1000, 0, 0},   // slot 100 not reached yet
        {100, 1000, 1, 100}, // exactly at the slot
        {250, 1000, 1, 200}, // 100 stale
        {1000, 250, 1, 200}, // the limit stops the pass at 200
        {250, 50, 0, 0},    // slot 100 beyond the limit
        {250, kNaN, 0, 0},  // no slot is before a limit that is not a number
    };
    for (const Case &c : cases) {
        FrameInterpolationSchedule s = three_slot_interval();
        uint64_t at = 0;
        EXPECT_EQ(frame_interpolation_schedule_due(&s, c.now, &at, c.limit), c.due) << c.now << " " << c.limit;
        if (c.due) {
            EXPECT_EQ(at, c.at) << c.now << " " << c.limit;
        }
    }
}

// A renderer's loop over random rates, counter frequencies and poll times:
// it begins each guest frame's interval somewhere between one interval
// early and four late, waits for each yielded deadline and spends
// a random time presenting.
TEST(InterpSchedule, RandomCallersGetTiledIntervalsAndOrderedPresents) {
    std::mt19937_64 rng(0x5C4ED01E);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    for (int trial = 0; trial < 2000; ++trial) {
        const uint64_t frequency = uint64_t(std::pow(10.0, uniform(3.0, 9.0)));
        const double source_hz = uniform(1.0, 1000.0);
        const double target_hz = uniform(source_hz, 1000.0);
        const double guest_frame = double(frequency) / source_hz;
        const double refresh = double(frequency) / target_hz;
        uint64_t now = uint64_t(uniform(1.0, 1e12));
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ": " << frequency << " ticks/s, " << source_hz
                                          << " on " << target_hz << " Hz");

        FrameInterpolationSchedule s{};
        double previous_end = 0;
        for (int interval = 0; interval < 6; ++interval) {
            ASSERT_EQ(frame_interpolation_schedule_begin_phase(&s, now, frequency, source_hz, target_hz,
                                                               uniform(-0.25, 1.25), uniform(-0.25, 1.25)),
                      1);
            const double start = s.interval_start, end = s.interval_end;
            const float ws = float(s.weight_start), we = float(s.weight_end);
            if (interval > 0) {
                ASSERT_EQ(start, previous_end) << "interval " << interval;
            }
            ASSERT_NEAR(end - start, guest_frame, 1e-3 + guest_frame * 1e-12);
            ASSERT_TRUE(0 <= s.weight_start && s.weight_start <= s.weight_end && s.weight_end <= 1);
            ASSERT_EQ(frame_interpolation_schedule_end(&s), uint64_t(std::llround(end)));

            uint64_t at = 0, last_at = 0;
            float w = 0, last_w = 0;
            int presents = 0;
            while (frame_interpolation_schedule_next(&s, now, &at, &w)) {
                ASSERT_GE(double(at), start - 0.5);
                ASSERT_LE(double(at), end + 0.5);
                ASSERT_GE(w, ws);
                ASSERT_LE(w, we);
                if (presents > 0) {
                    ASSERT_GT(at, last_at) << "present " << presents;
                    ASSERT_GE(w, last_w) << "present " << presents;
                }
                last_at = at;
                last_w = w;
                ASSERT_LE(++presents, int(guest_frame / refresh) + 2);
                now = std::max(now, at) + uint64_t(uniform(1.0, 2.5 * refresh));
            }
            previous_end = end;
            // Continued: the end at most one interval ahead, at most four behind.
            now = std::max(now, uint64_t(uniform(end - guest_frame + 1.0, end + 4.0 * guest_frame)));
        }
    }
}

} // namespace
