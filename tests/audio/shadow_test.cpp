// The SPU's float shadow mix: the on/off decision, the Catmull-Rom voice
// value and the frame mix from hand-worked records, the records the SPU
// writes at a block's edges, and what spu_shadow_process does to a render
// call's output before and after the verifier trusts the shadow.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "devices/spu.h"
#include "devices/spu_shadow.h"

namespace {

constexpr uint32_t kBase = SPU_REG_BASE;

// Leaves the decision to the configured value, off.
void shadow_default() {
    unsetenv("PSX_AUDIO_SHADOW");
    spu_shadow_set_enabled(0);
}

class Shadow : public ::testing::Test {
protected:
    void SetUp() override { shadow_default(); }
    void TearDown() override {
        shadow_default();
        spu_shadow_reset();
    }
};

// ---- the decision ---------------------------------------------------------------------------

struct DecisionCase {
    const char *name;
    const char *env;  // null: unset
    int configured;
    int on;
};

const DecisionCase kDecisions[] = {
    {"zero_beats_the_setting", "0", 1, 0},
    {"one", "1", 0, 1},
    {"yes", "yes", 0, 1},
    {"On", "On", 0, 1},
    {"t", "t", 0, 1},
    {"True", "True", 0, 1},
    {"Y", "Y", 0, 1},
    {"empty_is_off", "", 1, 0},
    {"no", "no", 1, 0},
    {"two", "2", 1, 0},
    {"off", "off", 1, 0},
    {"OFF", "OFF", 1, 0},
    {"unset_setting_on", nullptr, 1, 1},
    {"unset_setting_off", nullptr, 0, 0},
};

class Decision : public Shadow, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(Decision, EnvironmentOverTheSetting) {
    const DecisionCase &c = GetParam();
    if (c.env) setenv("PSX_AUDIO_SHADOW", c.env, 1);
    spu_shadow_set_enabled(c.configured);
    EXPECT_EQ(spu_shadow_enabled(), c.on);
    EXPECT_EQ(spu_shadow_reset(), c.on);
    SpuShadowInfo info;
    spu_shadow_get_info(&info);
    EXPECT_EQ(info.enabled, uint32_t(c.on));
    EXPECT_EQ(info.gain, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Cases, Decision, ::testing::ValuesIn(kDecisions),
                         [](const ::testing::TestParamInfo<DecisionCase> &i) { return std::string(i.param.name); });

TEST_F(Shadow, TheDecisionIsCachedUntilTheSettingIsStoredAgain) {
    setenv("PSX_AUDIO_SHADOW", "1", 1);
    spu_shadow_set_enabled(0);
    EXPECT_EQ(spu_shadow_enabled(), 1);
    setenv("PSX_AUDIO_SHADOW", "0", 1);
    EXPECT_EQ(spu_shadow_enabled(), 1) << "read once";
    EXPECT_EQ(spu_shadow_reset(), 1) << "the reset keeps a decision made";
    spu_shadow_set_enabled(1);
    EXPECT_EQ(spu_shadow_enabled(), 0) << "decided again";
    unsetenv("PSX_AUDIO_SHADOW");
    EXPECT_EQ(spu_shadow_enabled(), 0);
    spu_shadow_set_enabled(1);
    EXPECT_EQ(spu_shadow_enabled(), 1);
}

// ---- the mix --------------------------------------------------------------------------------

struct CubicCase {
    float p0, p1, p2, p3, t, value;
};

TEST_F(Shadow, VoiceValueFromHandWorkedPoints) {
    const CubicCase cases[] = {
        {-700, 1200, -300, 50, 0.0f, 1200},   // t = 0: p1
        {-700, 1200, -300, 50, 1.0f, -300},   // t = 1: p2
        {0, 0, 100, 100, 0.5f, 50},           // half way up a step
        {0, 10, 20, 30, 0.25f, 12.5f},        // a line stays a line
        {-100, 100, 100, 100, 0.5f, 112.5f},  // overshoot after an edge: 1 + t(1 - t)^2
        {500, 500, 500, 500, 0.75f, 500},     // a constant stays constant
    };
    for (const CubicCase &c : cases)
        EXPECT_FLOAT_EQ(spu_shadow_cubic(c.p0, c.p1, c.p2, c.p3, c.t), c.value)
            << c.p0 << " " << c.p1 << " " << c.p2 << " " << c.p3 << " at " << c.t;
}

SpuShadowTap voice(int16_t p0, int16_t p1, int16_t p2, int16_t p3, float t, uint16_t envelope, int16_t vol_l,
                   int16_t vol_r) {
    SpuShadowTap v{};
    v.s[0] = p0;
    v.s[1] = p1;
    v.s[2] = p2;
    v.s[3] = p3;
    v.pitch = t;
    v.envelope = envelope;
    v.vol_l = vol_l;
    v.vol_r = vol_r;
    v.present = 1;
    return v;
}

// Voice 3: 1000 at half envelope, full left, half inverted right (500 and
// -250); voice 9: 50 half way up a step at full envelope, half volume (25,
// 25); voice 12 is not present. Main: full left, half right; gain 2.
TEST_F(Shadow, FrameMixFromHandWorkedRecords) {
    std::vector<SpuShadowFrame> f(2);
    f[0] = SpuShadowFrame{};
    f[0].voices[3] = voice(1000, 1000, 1000, 1000, 0.3f, 0x4000, 16384, -8192);
    f[0].voices[9] = voice(0, 0, 100, 100, 0.5f, 0x8000, 8192, 8192);
    f[0].voices[12] = voice(30000, 30000, 30000, 30000, 0, 0x7FFF, 16000, 16000);
    f[0].voices[12].present = 0;
    f[0].main_l = 16384;
    f[0].main_r = 8192;
    f[0].spu_enabled = 1;
    f[1] = f[0];
    f[1].spu_enabled = 0;
    float out[4] = {9, 9, 9, 9};
    spu_shadow_mix(f.data(), 2, 2.0f, out);
    EXPECT_FLOAT_EQ(out[0], 525.0f * 2.0f / 32768.0f);
    EXPECT_FLOAT_EQ(out[1], -225.0f * 0.5f * 2.0f / 32768.0f);
    EXPECT_EQ(out[2], 0.0f) << "the SPU disabled";
    EXPECT_EQ(out[3], 0.0f);
}

// ---- the records at a block's edges ---------------------------------------------------------

void reg(uint32_t offset, uint32_t value) { spu_write(kBase + offset, value); }

// One block played a sample a frame: frame j plays sample j, and the
// records' neighbours are clamped to the block (filter 0, shift 0: a sample
// is its nibble times 4096).
TEST_F(Shadow, RecordedSamplesAreClampedToTheBlock) {
    spu_shadow_set_enabled(1);
    spu_init();
    uint8_t block[16] = {0x00, 0x07};  // loop start, end, repeat
    int nibble[28];
    for (int i = 0; i < 28; ++i) {
        nibble[i] = (i % 15) - 7;
        block[2 + i / 2] |= uint8_t((nibble[i] & 0xF) << (4 * (i % 2)));
    }
    std::memcpy(spu_get_ram_ptr() + 0x2000, block, 16);
    reg(0x0, 0x3FFF);
    reg(0x2, 0x3FFF);
    reg(0x4, 0x1000);
    reg(0x6, 0x2000 / 8);
    reg(0xE, 0x2000 / 8);
    reg(0x8, 0x00FF);
    reg(0xA, 0x1FC0);
    reg(0x180, 0x3FFF);
    reg(0x182, 0x3FFF);
    reg(0x1AA, 0x8000);
    reg(0x188, 1);
    std::vector<int16_t> out(2 * 28);
    spu_render(out.data(), 28);
    ASSERT_EQ(spu_shadow_tap_count(), 28);
    const SpuShadowFrame *tap = spu_shadow_tap_buffer();
    auto sample = [&](int i) { return int16_t(nibble[i < 0 ? 0 : i > 27 ? 27 : i] * 4096); };
    for (int j = 0; j < 28; ++j) {
        const SpuShadowTap &t = tap[j].voices[0];
        ASSERT_EQ(t.present, 1);
        EXPECT_EQ(t.pitch, 0.0f);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(t.s[k], sample(j - 1 + k)) << "frame " << j << " point " << k;
    }
    EXPECT_EQ(tap[0].voices[0].s[0], tap[0].voices[0].s[1]) << "the first sample repeated";
    EXPECT_EQ(tap[27].voices[0].s[3], tap[27].voices[0].s[1]) << "the last sample repeated";
}

// ---- the output of a render call ------------------------------------------------------------

constexpr int kCall = 2048;
constexpr int kWindowCalls = 65536 / kCall;

// A render call's canonical output: a tone whose loudness rises and falls,
// so the envelopes have a shape to correlate.
std::vector<int16_t> canonical_call(int call) {
    std::vector<int16_t> out(2 * kCall);
    for (int j = 0; j < kCall; ++j) {
        const double k = double(call) * kCall + j;
        const double level = 0.3 + 0.2 * std::sin(2 * std::numbers::pi * k / 16000.0);
        const double s = level * std::sin(2 * std::numbers::pi * 441.0 * k / 44100.0);
        out[2 * j] = int16_t(std::lround(s * 32767));
        out[2 * j + 1] = int16_t(std::lround(-s * 24000));
    }
    return out;
}

// Records whose shadow mix is the canonical output scaled by volume /
// 16,384: one voice holding the sample (any pitch fraction gives it back),
// at full envelope, under a main volume of 1.0.
void record_as(const std::vector<int16_t> &canonical, int16_t volume) {
    SpuShadowFrame *tap = spu_shadow_tap_begin(kCall);
    ASSERT_NE(tap, nullptr);
    for (int j = 0; j < kCall; ++j) {
        SpuShadowFrame &f = tap[j];
        f.voices[0] = voice(canonical[2 * j], canonical[2 * j], canonical[2 * j], canonical[2 * j], 0.5f, 0x8000,
                            volume, 0);
        f.voices[1] = voice(canonical[2 * j + 1], canonical[2 * j + 1], canonical[2 * j + 1],
                            canonical[2 * j + 1], 0.5f, 0x8000, 0, volume);
        f.main_l = f.main_r = 16384;
        f.spu_enabled = 1;
    }
}

int16_t saturated_trunc(double v) {
    const double t = std::trunc(v);
    return int16_t(t < -32768 ? -32768 : t > 32767 ? 32767 : t);
}

// 17/16 of the canonical level passes as good: the first window (the
// 32nd call of 2,048 frames) earns trust, and from that call on the output
// is the shadow's, times 32,768, truncated toward zero and saturated.
TEST_F(Shadow, TrustedShadowReplacesTheOutput) {
    spu_shadow_set_enabled(1);
    spu_shadow_reset();
    const int16_t volume = 17408;  // 17/16
    for (int call = 0; call < kWindowCalls - 1; ++call) {
        const std::vector<int16_t> canonical = canonical_call(call);
        std::vector<int16_t> out = canonical;
        record_as(canonical, volume);
        spu_shadow_process(out.data(), kCall);
        ASSERT_EQ(out, canonical) << "call " << call << ": untrusted, the canonical output stands";
    }
    SpuShadowInfo info;
    spu_shadow_get_info(&info);
    EXPECT_EQ(info.trusted, 0u);

    for (int call = kWindowCalls - 1; call < kWindowCalls + 2; ++call) {
        std::vector<int16_t> canonical = canonical_call(call);
        if (call == kWindowCalls) {  // edges of the conversion
            const int16_t edge[] = {31000, -31000, 101, -101, 32767, -32768};
            for (int i = 0; i < 6; ++i) canonical[2 * (100 + i)] = edge[i];
        }
        std::vector<int16_t> out = canonical;
        record_as(canonical, volume);
        spu_shadow_process(out.data(), kCall);
        for (int i = 0; i < 2 * kCall; ++i)
            ASSERT_EQ(out[i], saturated_trunc(canonical[i] * 17.0 / 16.0)) << "call " << call << " sample " << i;
    }
    spu_shadow_get_info(&info);
    EXPECT_EQ(info.enabled, 1u);
    EXPECT_EQ(info.trusted, 1u);
    EXPECT_EQ(info.degradations, 0);
    EXPECT_NEAR(info.last_ratio, 17.0 / 16.0, 0.01);
    EXPECT_GT(info.last_correlation, 0.99f);
    EXPECT_EQ(info.gain, 1.0f);
}

// Trusted, then a tenth of the level: three bad windows later the shadow is
// degraded with one line on standard error, and the canonical output
// stands again; more bad windows print nothing more.
TEST_F(Shadow, DegradationRevertsToTheCanonicalMixWithOneLine) {
    spu_shadow_set_enabled(1);
    spu_shadow_reset();
    int call = 0;
    for (; call < kWindowCalls; ++call) {
        const std::vector<int16_t> canonical = canonical_call(call);
        std::vector<int16_t> out = canonical;
        record_as(canonical, 16384);
        spu_shadow_process(out.data(), kCall);
    }
    SpuShadowInfo info;
    spu_shadow_get_info(&info);
    ASSERT_EQ(info.trusted, 1u);

    testing::internal::CaptureStderr();
    int degraded_at = -1;
    bool canonical_after = true;
    for (; call < 6 * kWindowCalls; ++call) {
        const std::vector<int16_t> canonical = canonical_call(call);
        std::vector<int16_t> out = canonical;
        record_as(canonical, 1638);  // a tenth
        spu_shadow_process(out.data(), kCall);
        spu_shadow_get_info(&info);
        if (info.trusted) continue;
        if (degraded_at < 0) degraded_at = call;
        canonical_after = canonical_after && out == canonical;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string reason =
        "shadow/canon correlation 1.00, level ratio 0.10 (driver variant or unsupported feature)";
    EXPECT_EQ(err, "[spu_shadow] DEGRADED: reverting to canon SPU mix — " + reason + "\n");
    EXPECT_EQ(degraded_at, 4 * kWindowCalls - 1) << "at the end of the third bad window";
    EXPECT_TRUE(canonical_after);
    EXPECT_EQ(info.degradations, 1);
    EXPECT_EQ(info.trusted, 0u);
    EXPECT_EQ(std::string(info.reason), reason);
}

// Off: nothing recorded, nothing changed.
TEST_F(Shadow, OffLeavesTheOutputAlone) {
    spu_shadow_reset();
    const std::vector<int16_t> canonical = canonical_call(0);
    std::vector<int16_t> out = canonical;
    record_as(canonical, 30000);
    spu_shadow_process(out.data(), kCall);
    EXPECT_EQ(out, canonical);
    SpuShadowInfo info;
    spu_shadow_get_info(&info);
    EXPECT_EQ(info.enabled, 0u);
}

}  // namespace
