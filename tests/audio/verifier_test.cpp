// The shadow verifier fed synthetic signals, a window (65,536 samples) at
// a time: silence, a matching shadow, a tenth of the level, the doubling of
// the good windows required after each degradation, gain calibration, and
// the envelope correlation with its lag search and its flat case.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "devices/audio_shadow.h"

namespace {

constexpr int kWindow = SHADOW_VERIFIER_POINTS * SHADOW_VERIFIER_DECIMATION;
constexpr double kTwoPi = 2 * std::numbers::pi;

// A 441 Hz tone whose loudness rises and falls over `period` samples
// (inverted: falls where the other rises); the right side at 80 %.
double tone(int64_t k, double period, bool inverted = false) {
    const double swing = 0.2 * std::sin(kTwoPi * double(k) / period);
    return (0.3 + (inverted ? -swing : swing)) * std::sin(kTwoPi * 441.0 * double(k) / 44100.0);
}

struct Signal {
    double canon_scale = 1.0;
    double shadow_scale = 1.0;
    double period = 16000;  // of the loudness, in samples
    int64_t shadow_shift = 0;  // the shadow plays the canonical sample k + shift
    bool shadow_inverted = false;
};

class Verifier : public ::testing::Test {
protected:
    void SetUp() override {
        v = std::make_unique<ShadowVerifier>();
        shadow_verifier_init(v.get());
    }

    // One window; every sample but the last must give no verdict.
    int window(const Signal &s) {
        int verdict = SHADOW_VERDICT_NONE;
        for (int i = 0; i < kWindow; ++i, ++k) {
            const double c = s.canon_scale * tone(k, s.period);
            const double sh = s.shadow_scale * tone(k + s.shadow_shift, s.period, s.shadow_inverted);
            verdict = shadow_verifier_judge(v.get(), float(c), float(0.8 * c), float(sh), float(0.8 * sh));
            if (i + 1 < kWindow && verdict != SHADOW_VERDICT_NONE) {
                ADD_FAILURE() << "a verdict inside the window, at sample " << i;
                return -1;
            }
        }
        return verdict;
    }
    int matching() { return window(Signal{}); }
    int tenth() { return window(Signal{1.0, 0.1}); }
    void trust() {
        while (!v->trusted) ASSERT_EQ(matching(), SHADOW_VERDICT_GOOD);
    }
    void degrade() {
        for (int i = 0; i < 3; ++i) ASSERT_EQ(tenth(), SHADOW_VERDICT_BAD);
        ASSERT_EQ(v->trusted, 0);
    }

    std::unique_ptr<ShadowVerifier> v;
    int64_t k = 0;
};

TEST_F(Verifier, StartsUntrustedAtUnitGain) {
    EXPECT_EQ(v->trusted, 0);
    EXPECT_EQ(v->gain, 1.0f);
    EXPECT_EQ(v->good_required, 1u);
    EXPECT_EQ(v->calibrated, 0);
}

TEST_F(Verifier, SilenceNeverChangesTrust) {
    const Signal silence{0.005, 0.005};  // mean level about 0.001
    const Signal silence_off{0.005, 0.05};
    EXPECT_EQ(window(silence), SHADOW_VERDICT_NONE);
    EXPECT_EQ(v->trusted, 0);
    EXPECT_EQ(v->good_count, 0u);
    trust();
    EXPECT_EQ(tenth(), SHADOW_VERDICT_BAD);
    EXPECT_EQ(v->strikes, 1u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(window(silence_off), SHADOW_VERDICT_NONE);
    EXPECT_EQ(v->trusted, 1);
    EXPECT_EQ(v->strikes, 1u);
}

TEST_F(Verifier, MatchingShadowIsTrustedAfterItsFirstWindow) {
    EXPECT_EQ(matching(), SHADOW_VERDICT_GOOD);
    EXPECT_EQ(v->trusted, 1);
    EXPECT_NEAR(v->last_ratio, 1.0, 1e-3);
    EXPECT_NEAR(v->last_correlation, 1.0, 1e-3);
}

TEST_F(Verifier, TrustedShadowAtATenthDegradesAfterThreeBadWindows) {
    trust();
    // A good window takes a strike away.
    EXPECT_EQ(tenth(), SHADOW_VERDICT_BAD);
    EXPECT_EQ(matching(), SHADOW_VERDICT_GOOD);
    EXPECT_EQ(v->strikes, 0u);
    EXPECT_EQ(tenth(), SHADOW_VERDICT_BAD);
    EXPECT_EQ(tenth(), SHADOW_VERDICT_BAD);
    EXPECT_EQ(v->trusted, 1) << "two strikes";
    EXPECT_EQ(v->degradations, 0u);
    EXPECT_EQ(tenth(), SHADOW_VERDICT_BAD);
    EXPECT_EQ(v->trusted, 0);
    EXPECT_EQ(v->degradations, 1u);
    EXPECT_EQ(v->strikes, 0u);
    EXPECT_EQ(v->good_count, 0u);
    EXPECT_STREQ(v->reason, "shadow/canon correlation 1.00, level ratio 0.10 (driver variant or unsupported feature)");
    EXPECT_NEAR(v->last_ratio, 0.1, 1e-3);
}

TEST_F(Verifier, GoodWindowsRequiredDoubleUpTo16) {
    trust();
    for (uint32_t required : {2u, 4u, 8u, 16u, 16u}) {
        degrade();
        ASSERT_EQ(v->good_required, required);
        if (required == 4) {  // a bad window in between starts the count again
            EXPECT_EQ(matching(), SHADOW_VERDICT_GOOD);
            EXPECT_EQ(tenth(), SHADOW_VERDICT_BAD);
            EXPECT_EQ(v->good_count, 0u);
        }
        for (uint32_t i = 1; i < required; ++i) ASSERT_EQ(matching(), SHADOW_VERDICT_GOOD);
        ASSERT_EQ(v->trusted, 0) << required - 1 << " good windows of " << required;
        ASSERT_EQ(matching(), SHADOW_VERDICT_GOOD);
        ASSERT_EQ(v->trusted, 1);
    }
    EXPECT_EQ(v->degradations, 5u);
}

// A steady level ratio outside the good band calibrates the gain after
// three windows (no verdict until then), within 0.25-4; the window after
// is judged with the calibrated bounds (0.55-1.6).
struct CalibrationCase {
    const char *name;
    double ratio;
    float gain;
    int next_verdict;
};

const CalibrationCase kCalibrations[] = {
    {"ratio_1_4", 1.4, float(1 / 1.4), SHADOW_VERDICT_GOOD},
    {"ratio_4_8_gain_at_least_a_quarter", 4.8, 0.25f, SHADOW_VERDICT_BAD},
    {"ratio_0_22_gain_at_most_4", 0.22, 4.0f, SHADOW_VERDICT_BAD},
};

class Calibration : public Verifier, public ::testing::WithParamInterface<CalibrationCase> {};

TEST_P(Calibration, GainFromThreeSteadyWindows) {
    const CalibrationCase &c = GetParam();
    const Signal s{1.0, c.ratio};
    EXPECT_EQ(window(s), SHADOW_VERDICT_NONE);
    EXPECT_EQ(window(s), SHADOW_VERDICT_NONE);
    EXPECT_EQ(v->calibrated, 0);
    EXPECT_EQ(v->gain, 1.0f);
    EXPECT_EQ(window(s), SHADOW_VERDICT_NONE);
    EXPECT_EQ(v->calibrated, 1);
    EXPECT_NEAR(v->gain, c.gain, 0.1 * c.gain);
    EXPECT_GE(v->gain, 0.25f);
    EXPECT_LE(v->gain, 4.0f);
    EXPECT_EQ(window(s), c.next_verdict);
}

INSTANTIATE_TEST_SUITE_P(Cases, Calibration, ::testing::ValuesIn(kCalibrations),
                         [](const ::testing::TestParamInfo<CalibrationCase> &i) { return std::string(i.param.name); });

TEST_F(Verifier, UnsteadyRatiosNeverCalibrate) {
    for (double r : {1.3, 1.6, 2.0, 1.3, 1.6, 2.0}) EXPECT_EQ(window(Signal{1.0, r}), SHADOW_VERDICT_NONE) << r;
    EXPECT_EQ(v->calibrated, 0);
    EXPECT_EQ(v->gain, 1.0f);
    // Six samples taken: from now on 0.55-1.6 is good.
    EXPECT_EQ(window(Signal{1.0, 1.4}), SHADOW_VERDICT_GOOD);
    EXPECT_EQ(window(Signal{1.0, 2.0}), SHADOW_VERDICT_BAD);
}

TEST_F(Verifier, ALevelFarOffIsBadAtOnce) {
    EXPECT_EQ(window(Signal{1.0, 6.0}), SHADOW_VERDICT_BAD);
    EXPECT_EQ(window(Signal{1.0, 0.15}), SHADOW_VERDICT_BAD);
    EXPECT_EQ(v->calibration_count, 0u);
}

TEST_F(Verifier, AnEnvelopeThatDoesNotFollowIsBad) {
    Signal s;
    s.shadow_inverted = true;  // as loud on average, louder where the canonical mix is quiet
    EXPECT_EQ(window(s), SHADOW_VERDICT_BAD);
    EXPECT_LT(v->last_correlation, 0.5f);
    EXPECT_NEAR(v->last_ratio, 1.0, 0.05);
}

// The loudness turns every 160 points: a shadow ahead by 40 points (a
// quarter turn) is found at lag 16; one behind by as much is not looked for.
TEST_F(Verifier, TheLagSearchFindsAShadowThatLeads) {
    Signal ahead;
    ahead.period = 160 * SHADOW_VERIFIER_DECIMATION;
    ahead.shadow_shift = 40 * SHADOW_VERIFIER_DECIMATION;
    EXPECT_EQ(window(ahead), SHADOW_VERDICT_GOOD);
    EXPECT_GT(v->last_correlation, 0.99f);

    shadow_verifier_init(v.get());
    Signal behind = ahead;
    behind.shadow_shift = -ahead.shadow_shift;
    EXPECT_EQ(window(behind), SHADOW_VERDICT_BAD);
    EXPECT_LT(v->last_correlation, 0.5f);
}

// A constant canonical level (a flat envelope, its smoothed levels already
// settled) counts as correlated with any shadow of the right level.
TEST_F(Verifier, AFlatCanonicalEnvelopeCountsAsCorrelated) {
    for (float &level : v->level) level = 0.5f;
    int verdict = SHADOW_VERDICT_NONE;
    for (int i = 0; i < kWindow; ++i) {
        const float sh = float(0.5 + 0.3 * std::sin(kTwoPi * double(i) / 5000.0));
        verdict = shadow_verifier_judge(v.get(), 0.5f, -0.5f, sh, -sh);
    }
    EXPECT_EQ(verdict, SHADOW_VERDICT_GOOD);
    EXPECT_EQ(v->last_correlation, 1.0f);
    EXPECT_NEAR(v->last_ratio, 1.0, 0.01);
}

}  // namespace
