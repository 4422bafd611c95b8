// ADSR envelopes and volume sweeps against a plain model of the envelope
// generator's rules, sample by sample; read-back of sweeping volumes; key
// off of a voice that is not playing.
#include "spu_test_util.h"

using namespace spu_test;

namespace {

// The generator: rate r has shift r / 4 and step bits r % 4; the step is
// 7 - bits up or -8 + bits down, scaled by 2^(11 - shift) below shift 11,
// where the counter gains 0x8000 a sample (else 0x8000 >> (shift - 11));
// exponential decrease scales the step by level / 0x8000, exponential
// increase from 0x6000 up runs four times slower; an increment of 0 counts
// as 1 except at rate 127, which never moves. A step happens when the
// counter reaches bit 15, which starts it again from 0.
struct Generator {
    int level = 0;
    int counter = 0;
    void tick(int rate, bool decrease, bool exponential) {
        if (rate == 127) return;
        const int shift = rate / 4, bits = rate % 4;
        int step = decrease ? bits - 8 : 7 - bits;
        int inc = 0x8000;
        if (shift < 11) step *= 1 << (11 - shift);
        else inc = 0x8000 >> (shift - 11);
        if (exponential && decrease) step = step * level / 32768 - ((step * level) % 32768 != 0 ? 1 : 0);
        if (exponential && !decrease && level >= 0x6000) {
            if (shift < 10) step /= 4;
            else if (shift == 10) step /= 2, inc /= 2;
            else inc /= 4;
        }
        if (inc == 0) inc = 1;
        counter += inc;
        if (counter >= 0x8000) {
            counter = 0;
            level = std::clamp(level + step, 0, 0x7FFF);
        }
    }
};

// The ADSR phases over the generator.
struct Adsr {
    uint16_t lo, hi;
    Generator g;
    int phase = 0;  // attack, decay, sustain, release
    bool active = true;
    void key_off() {
        phase = 3;
        g.counter = 0;
    }
    void sample() {
        if (phase == 0 && g.level == 0x7FFF) phase = 1;
        switch (phase) {
        case 0: g.tick((lo >> 8) & 0x7F, false, lo & 0x8000); break;
        case 1:
            g.tick(((lo >> 4) & 15) * 4, true, true);
            if (g.level < ((lo & 15) + 1) * 0x800) phase = 2;
            break;
        case 2: g.tick((hi >> 6) & 0x7F, hi & 0x4000, hi & 0x8000); break;
        default:
            if ((hi & 31) != 31) g.tick((hi & 31) * 4, true, hi & 0x20);
            if (g.level == 0) active = false;
        }
    }
};

struct AdsrCase {
    const char *name;
    uint16_t lo, hi;
    int key_off_at;  // sample, or -1
    int samples;
};
void PrintTo(const AdsrCase &c, std::ostream *os) { *os << c.name; }

const AdsrCase kAdsr[] = {
    // Linear attack, decay shift 4 into sustain level 8, exponential sustain
    // decrease, linear release to 0.
    {"attack_decay_sustain_release", 0x0048, 0xD00A, 2000, 4000},
    // Exponential attack: shift 8 (step / 4 above 0x6000), shift 10 (step
    // and increment / 2), shift 12 (increment / 4).
    {"exp_attack_shift8", 0xA0FF, 0x1FC0, -1, 1500},
    {"exp_attack_shift10", 0xA8FF, 0x1FC0, -1, 6000},
    {"exp_attack_shift12", 0xB1FF, 0x1FC0, -1, 22000},
    // Decay (shift 11) down to sustain level 0, slow linear sustain increase.
    {"decay_to_level0_sustain_up", 0x00B0, 0x0C05, -1, 20000},
    // Attack rate 127 never moves; release shift 31 never moves.
    {"attack_rate_127", 0x7FFF, 0x1FC0, -1, 5000},
    {"release_shift_31", 0x00FF, 0x1FDF, 100, 5000},
    // Exponential release, slow exponential sustain decrease.
    {"exp_release", 0x0AFF, 0x5F28, 300, 5000},
};

class Envelopes : public SpuWorld, public ::testing::WithParamInterface<AdsrCase> {};

TEST_P(Envelopes, LevelsFollowTheGeneratorRules) {
    const AdsrCase &c = GetParam();
    put_block(0x1000, adpcm_block(0, 0, kLoopStart | kLoopEnd | kLoopRepeat, Nibbles{}));
    put(kCnt, kEnable);
    setup_voice(0, 0x1000);
    put(voice(0, kAdsrLo), c.lo);
    put(voice(0, kAdsrHi), c.hi);
    key_on(0);
    Adsr ref{c.lo, c.hi, {}};
    for (int n = 0; n < c.samples; ++n) {
        if (n == c.key_off_at) {
            key_off(0);
            ref.key_off();
        }
        render(1);
        ref.sample();
        ASSERT_EQ(get(voice(0, kEnvelope)), ref.g.level) << "after sample " << n << " in phase " << ref.phase;
        ASSERT_EQ(voice_state(0).active, ref.active ? 1u : 0u) << "after sample " << n;
        if (!ref.active) break;
    }
    EXPECT_EQ(voice_state(0).phase, ref.phase);
}

INSTANTIATE_TEST_SUITE_P(Table, Envelopes, ::testing::ValuesIn(kAdsr),
                         [](const ::testing::TestParamInfo<AdsrCase> &i) { return std::string(i.param.name); });

TEST_F(SpuWorld, AttackReachesFullThenReleaseEndsTheVoice) {
    put_block(0x1000, adpcm_block(0, 0, kLoopStart | kLoopEnd | kLoopRepeat, Nibbles{}));
    put(kCnt, kEnable);
    setup_voice(0, 0x1000);
    put(voice(0, kAdsrHi), 0x1FC0 | 4);  // release shift 4
    key_on(0);
    render(10);
    EXPECT_EQ(get(voice(0, kEnvelope)), 0x7FFF);
    key_off(0);
    render(16);  // 0x7FFF in steps of 8 << 7
    EXPECT_EQ(get(voice(0, kEnvelope)), 0x7FFF - 16 * 1024);
    render(16);
    EXPECT_EQ(get(voice(0, kEnvelope)), 0);
    EXPECT_EQ(voice_state(0).active, 0u);
    int key_offs = 0;
    for (const SpuEvent &e : events()) key_offs += e.kind == SPU_EVENT_KEY_OFF;
    EXPECT_EQ(key_offs, 1);
}

// Sweeps: a volume register with bit 15 set, stepping once a sample (the
// main volume whenever the SPU runs, a voice's volume while a voice plays),
// read back as its current level.
struct Sweep {
    int16_t level = 0;
    Generator g;
    void tick(uint16_t reg) {
        const bool negative = reg & 0x1000;
        g.level = std::clamp(negative ? -int(level) : int(level), 0, 0x7FFF);
        g.tick(reg & 0x7F, reg & 0x2000, reg & 0x4000);
        level = int16_t(negative ? -g.level : g.level);
    }
};

struct SweepCase {
    const char *name;
    uint16_t fixed;  // written first: the level it starts from (register * 2)
    uint16_t sweep;
    int samples;
};
void PrintTo(const SweepCase &c, std::ostream *os) { *os << c.name; }

const SweepCase kSweeps[] = {
    {"linear_up", 0x0000, 0x8010, 3000},
    {"linear_down", 0x3FFF, 0xA00C, 3000},
    {"exp_up_slows_above_6000", 0x0000, 0xC028, 8000},
    {"exp_down", 0x3FFF, 0xE018, 6000},
    {"negative_phase_up", 0x0000, 0x9014, 3000},
    {"negative_phase_exp_down", 0x4000, 0xF020, 6000},
    {"rate_127_holds", 0x2000, 0x807F, 500},
};

class Sweeps : public SpuWorld, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(Sweeps, MainVolumeReadsItsCurrentLevel) {
    const SweepCase &c = GetParam();
    put(kCnt, kEnable);
    put(kMainL, c.fixed);
    EXPECT_EQ(get(kMainL), c.fixed) << "a fixed volume reads as written";
    put(kMainL, c.sweep);
    Sweep ref{int16_t(uint16_t(c.fixed << 1)), {}};
    for (int n = 0; n < c.samples; ++n) {
        render(1);
        ref.tick(c.sweep);
        ASSERT_EQ(int16_t(get(kMainL)), ref.level) << "after sample " << n;
        ASSERT_EQ(int16_t(get(kMainNowL)), ref.level) << "after sample " << n;
    }
}

TEST_P(Sweeps, VoiceVolumeReadsItsCurrentLevel) {
    const SweepCase &c = GetParam();
    put_block(0x1000, adpcm_block(0, 0, kLoopStart | kLoopEnd | kLoopRepeat, Nibbles{}));
    put(kCnt, kEnable);
    setup_voice(2, 0x1000);
    key_on(2);
    put(voice(2, kVolR), c.fixed);
    put(voice(2, kVolR), c.sweep);
    Sweep ref{int16_t(uint16_t(c.fixed << 1)), {}};
    for (int n = 0; n < c.samples; ++n) {
        render(1);
        ref.tick(c.sweep);
        ASSERT_EQ(int16_t(get(voice(2, kVolR))), ref.level) << "after sample " << n;
        ASSERT_EQ(int16_t(spu_read(0x1F801E00u + 4 * 2 + 2)), ref.level) << "after sample " << n;
    }
    EXPECT_EQ(voice_state(2).vol_r_now, ref.level);
}

INSTANTIATE_TEST_SUITE_P(Table, Sweeps, ::testing::ValuesIn(kSweeps),
                         [](const ::testing::TestParamInfo<SweepCase> &i) { return std::string(i.param.name); });

// A voice's volume sweep waits for a voice to play; the main volume's does
// not. A write with bit 15 clear sets the level at once.
TEST_F(SpuWorld, SweepsStepOnlyWhereTheyRun) {
    put(kCnt, kEnable);
    put(voice(5, kVolL), 0x8010);
    put(kMainL, 0x8010);
    render(100);
    EXPECT_EQ(get(voice(5, kVolL)), 0) << "no voice played";
    EXPECT_GT(get(kMainL), 0);
    put(kMainL, 0x1234);
    EXPECT_EQ(get(kMainNowL), 0x2468);
    put(kCnt, 0);
    put(kMainL, 0x8010);
    render(100);
    EXPECT_EQ(get(kMainL), 0x2468) << "nothing steps while the SPU is off";
}

TEST_F(SpuWorld, KeyOffOfAnInactiveVoiceRecordsNothing) {
    put(kCnt, kEnable);
    key_off(5);
    key_off(20);
    EXPECT_EQ(spu_event_total(), 0u);
    EXPECT_EQ(voice_state(5).phase, 0);
    SpuGlobalState g;
    spu_get_global_state(&g);
    EXPECT_EQ(g.koff_latch, 0x100020u) << "the latches keep the written masks";
}

}  // namespace
