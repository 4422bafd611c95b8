// What the SPU hands the audio trace and the float shadow mix: register
// writes and CD pushes as audio events, CD frames on tap 1, the voice mix on
// tap 3, the final output on tap 0, and the shadow's per-frame records of
// what each voice played (with the canonical output standing while the
// verifier has not judged the shadow yet).
#include "spu_test_util.h"

#include <algorithm>
#include <cstdlib>

#include "core/psx_runtime.h"
#include "devices/audio_trace.h"
#include "devices/spu_shadow.h"

using namespace spu_test;

namespace {

AudioTraceStats stats() {
    AudioTraceStats s;
    audio_trace_get_stats(&s);
    return s;
}

std::vector<AudioTraceEvent> audio_events() {
    std::vector<AudioTraceEvent> e(64);
    e.resize(audio_trace_events_get(e.data(), uint32_t(e.size())));
    return e;
}

// What a tap should have counted for frames [from, to) of a buffer.
struct Counted {
    uint64_t frames = 0, with_sound = 0, loud = 0;
    int32_t peak = 0;
};
Counted count(const std::vector<int16_t> &s, size_t from, size_t to) {
    Counted c;
    for (size_t j = from; j < to; ++j) {
        const int32_t m = std::max(std::abs(int32_t(s[2 * j])), std::abs(int32_t(s[2 * j + 1])));
        ++c.frames;
        c.with_sound += (s[2 * j] | s[2 * j + 1]) != 0;
        c.loud += m > 256;
        c.peak = std::max(c.peak, m);
    }
    return c;
}

class Neighbours : public SpuWorld {
protected:
    void SetUp() override {
        unsetenv("PSX_AUDIO_SHADOW");
        spu_shadow_set_enabled(0);
        SpuWorld::SetUp();
        audio_trace_init();
    }
    void TearDown() override { spu_shadow_set_enabled(0); }
};

TEST_F(Neighbours, InitResetsTheShadow) {
    spu_shadow_set_enabled(1);
    put(kCnt, kEnable);
    render(100);
    EXPECT_EQ(spu_shadow_tap_count(), 100);
    spu_init();
    EXPECT_EQ(spu_shadow_tap_count(), 0);
    SpuShadowInfo info;
    spu_shadow_get_info(&info);
    EXPECT_EQ(info.enabled, 1u) << "the decision, made by the reset";
    EXPECT_EQ(info.trusted, 0u);
    EXPECT_EQ(info.gain, 1.0f);
}

TEST_F(Neighbours, RegisterWritesAreAudioEvents) {
    spu_write(0x1F801DAA, 0x12348000u);
    spu_write(0x1F801C06, 0x0200);
    spu_write(0x1F801E00, 0x1111);  // outside the register file: ignored
    const std::vector<AudioTraceEvent> e = audio_events();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].kind, AUDIO_EVENT_SPU_WRITE);
    EXPECT_EQ(e[0].value, int32_t(0x1F801DAA));
    EXPECT_EQ(e[0].extra, 0x8000u) << "the 16-bit value";
    EXPECT_EQ(e[1].value, int32_t(0x1F801C06));
    EXPECT_EQ(e[1].extra, 0x0200u);
    EXPECT_EQ(spu_ctrl_read(), 0x8000u);
}

// 400,000 frames at once: the first 47,200 (loud) are pushed out unheard,
// the 352,800 kept alternate between 300 and silence.
TEST_F(Neighbours, CdPushesCountOnTap1WithAnEvent) {
    std::vector<int16_t> frames(2 * 400000, 0);
    for (size_t k = 0; k < 400000; ++k) frames[2 * k] = int16_t(k < 47200 ? 30000 : (k % 2) ? 300 : 0);
    const uint32_t cycle = uint32_t(psx_get_cycle_count());
    spu_cd_audio_push(frames.data(), 400000);
    const AudioTraceStats s = stats();
    EXPECT_EQ(s.frames[AUDIO_TAP_CD_IN], 352800u) << "the frames kept";
    EXPECT_EQ(s.frames_with_sound[AUDIO_TAP_CD_IN], 176400u);
    EXPECT_EQ(s.loud_frames[AUDIO_TAP_CD_IN], 176400u);
    EXPECT_EQ(s.peak[AUDIO_TAP_CD_IN], 300);
    const std::vector<AudioTraceEvent> e = audio_events();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].kind, AUDIO_EVENT_CD_PUSH);
    EXPECT_EQ(uint32_t(e[0].value), cycle) << "the guest cycle";
    EXPECT_EQ(e[0].extra, 352800u) << "frames now in the ring";
}

// Voice 0 at -32768 volume on both sides: the voice mix is the negated
// voice output, and the main volume (also -32768) gives the output back;
// CD audio reaches the output but not the voice mix. Tap 3 keeps the first
// 2,048 frames of a call and zeros for the rest.
TEST_F(Neighbours, TapsCarryTheVoiceMixAndTheFinalOutput) {
    put_block(0x1000, adpcm_block(0, 1, kLoopStart | kLoopEnd | kLoopRepeat,
                                  Nibbles{7, 5, 3, 1, -1, -3, -5, -7, -5, -3, -1, 1, 3, 5, 7, 6, 5, 4, 3, 2, 1, 0,
                                          -1, -2, -3, -4, -5, -6}));
    setup_voice(0, 0x1000, 0x0E00);
    put(voice(0, kVolL), 0x4000);
    put(voice(0, kVolR), 0x4000);
    put(kMainL, 0x4000);
    put(kMainR, 0x4000);
    put(kCdVolL, 0x8000);
    put(kCnt, kEnable | kCdOn);
    key_on(0);
    const int16_t cd[2] = {100, 0};
    spu_cd_audio_push(cd, 1);
    const uint64_t events = audio_trace_events_total();

    const std::vector<int16_t> out = render(3000);
    ASSERT_EQ(out[0], 100) << "the CD frame, the voice still silent";
    AudioTraceStats s = stats();
    const Counted all = count(out, 0, 3000), voices = count(out, 1, 2048);
    EXPECT_EQ(s.frames[AUDIO_TAP_SPU_OUT], 3000u);
    EXPECT_EQ(s.frames_with_sound[AUDIO_TAP_SPU_OUT], all.with_sound);
    EXPECT_EQ(s.loud_frames[AUDIO_TAP_SPU_OUT], all.loud);
    EXPECT_EQ(s.peak[AUDIO_TAP_SPU_OUT], all.peak);
    EXPECT_EQ(s.frames[AUDIO_TAP_VOICE_MIX], 3000u);
    EXPECT_EQ(s.frames_with_sound[AUDIO_TAP_VOICE_MIX], voices.with_sound);
    EXPECT_EQ(s.loud_frames[AUDIO_TAP_VOICE_MIX], voices.loud);
    EXPECT_EQ(s.peak[AUDIO_TAP_VOICE_MIX], voices.peak);
    EXPECT_GT(all.with_sound, voices.with_sound) << "frames 2,048 on play, but count as silence on tap 3";
    EXPECT_EQ(audio_trace_events_total(), events) << "rendering records no event";

    put(kCnt, 0);
    render(10);
    s = stats();
    EXPECT_EQ(s.frames[AUDIO_TAP_VOICE_MIX], 3000u) << "nothing on tap 3 while the SPU is off";
    EXPECT_EQ(s.frames[AUDIO_TAP_SPU_OUT], 3010u);
}

// A ramp block on voice 2 at half speed, with volumes that tell the sides
// and voices apart.
void setup_ramp_voice() {
    Nibbles ramp{};
    for (int i = 0; i < 28; ++i) ramp[i] = (i % 16) - 8;
    put_block(0x1000, adpcm_block(0, 0, kLoopStart | kLoopEnd | kLoopRepeat, ramp));
    setup_voice(2, 0x1000, 0x0800);
    put(voice(2, kVolL), 0x2000);
    put(voice(2, kVolR), 0x1000);
    put(voice(7, kVolL), 0x0100);
    put(kMainL, 0x3FFF);
    put(kMainR, 0x2000);
    put(kCnt, kEnable);
    key_on(2);
}

// With the shadow on: each frame's records (the block's samples around the
// index, clamped at its edges, the pitch fraction, the envelope level the
// mix used, halved volumes) and trailer. Until the verifier has judged a
// window the output is the canonical one, bit for bit, and so is tap 0.
TEST_F(Neighbours, ShadowRecordsWhatEachVoicePlayed) {
    setup_ramp_voice();
    const std::vector<int16_t> canonical = render(3000);
    EXPECT_EQ(spu_shadow_tap_count(), 0) << "nothing recorded while off";

    spu_init();
    audio_trace_init();
    spu_shadow_set_enabled(1);
    setup_ramp_voice();
    const std::vector<int16_t> out = render(3000);
    EXPECT_EQ(out, canonical);
    EXPECT_EQ(stats().peak[AUDIO_TAP_SPU_OUT], count(out, 0, 3000).peak);
    ASSERT_EQ(spu_shadow_tap_count(), SPU_SHADOW_TAP_FRAMES);

    const std::array<int16_t, 28> block = decoded_samples(2);
    const uint16_t levels[] = {0, 14336, 28672};
    const SpuShadowFrame *tap = spu_shadow_tap_buffer();
    for (int j = 0; j < SPU_SHADOW_TAP_FRAMES; ++j) {
        const SpuShadowFrame &f = tap[j];
        const SpuShadowTap &t = f.voices[2];
        const int index = (j / 2) % 28;
        ASSERT_EQ(t.present, 1) << j;
        for (int k = 0; k < 4; ++k) ASSERT_EQ(t.s[k], block[std::clamp(index - 1 + k, 0, 27)]) << j << " " << k;
        ASSERT_EQ(t.pitch, (j % 2) ? 0.5f : 0.0f) << j;
        ASSERT_EQ(t.envelope, j < 3 ? levels[j] : 0x7FFF) << j;
        ASSERT_EQ(t.vol_l, 0x2000);
        ASSERT_EQ(t.vol_r, 0x1000);
        ASSERT_EQ(f.voices[7].present, 0);
        ASSERT_EQ(f.voices[7].vol_l, 0x0100) << "every voice's volumes";
        ASSERT_EQ(f.main_l, 0x3FFF);
        ASSERT_EQ(f.main_r, 0x2000);
        ASSERT_EQ(f.spu_enabled, 1);
    }

    // Off: the trailer says so, nothing else is recorded.
    put(kCnt, 0);
    render(5);
    EXPECT_EQ(spu_shadow_tap_count(), 5);
    EXPECT_EQ(tap[0].spu_enabled, 0);
    EXPECT_EQ(tap[0].voices[2].present, 0);
}

// Above a sample a frame the counter can carry whole samples past a block
// fetch; the record keeps only the fraction, so the cubic never
// extrapolates.
TEST_F(Neighbours, ShadowPitchIsTheFractionAtAnyPitch) {
    spu_shadow_set_enabled(1);
    setup_ramp_voice();
    put(voice(2, kPitch), 0x3FFF);
    render(2048);
    const SpuShadowFrame *tap = spu_shadow_tap_buffer();
    int fractions = 0;
    for (int j = 0; j < 2048; ++j) {
        const SpuShadowTap &t = tap[j].voices[2];
        ASSERT_EQ(t.present, 1);
        ASSERT_GE(t.pitch, 0.0f) << j;
        ASSERT_LT(t.pitch, 1.0f) << j;
        fractions += t.pitch > 0.0f;
    }
    EXPECT_GT(fractions, 1000);
}

// The shadow wants records of every frame, so the voice pass runs even with
// no voice playing (and voice volume sweeps step).
TEST_F(Neighbours, ShadowRunsTheVoicePassWithoutVoices) {
    put(voice(4, kVolL), 0x8010);
    put(kCnt, kEnable);
    spu_shadow_set_enabled(1);
    render(100);
    EXPECT_GT(get(voice(4, kVolL)), 0);
    spu_shadow_set_enabled(0);
    spu_init();
    put(voice(4, kVolL), 0x8010);
    put(kCnt, kEnable);
    render(100);
    EXPECT_EQ(get(voice(4, kVolL)), 0);
}

}  // namespace
