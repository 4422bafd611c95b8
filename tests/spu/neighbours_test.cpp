// What the SPU hands its neighbours, against recording fakes of the audio
// trace and the float shadow mix (modules that do not exist yet): register
// writes and CD pushes as audio events, the voice mix on tap 3, CD frames
// on tap 1, the final output on tap 0 after the shadow had its say, and the
// shadow's per-frame records of what each voice played.
#include "spu_test_util.h"

#include "devices/spu_neighbours.h"

using namespace spu_test;

namespace {

struct AudioEvent {
    int kind;
    int32_t value;
    uint32_t extra;
    bool operator==(const AudioEvent &) const = default;
};

struct Fakes {
    std::vector<AudioEvent> events;
    std::vector<int16_t> taps[4];
    int tap_calls[4] = {};
    // The shadow: on or off, its buffer, and what it does to the output.
    bool shadow_on = false;
    int shadow_resets = 0;
    std::vector<SpuShadowFrame> tap_buffer = std::vector<SpuShadowFrame>(SPU_SHADOW_TAP_FRAMES);
    int begun = -1;
    int16_t replace_with = 0;  // non-zero: the shadow replaces every sample with it
    std::vector<int16_t> canonical;
};
Fakes g;

}  // namespace

extern "C" {
void audio_trace_event(int kind, int32_t value, uint32_t extra) { g.events.push_back({kind, value, extra}); }
void audio_trace_pcm(int tap, const int16_t *frames, int count) {
    if (tap < 0 || tap > 3 || !frames || count <= 0) return;
    ++g.tap_calls[tap];
    g.taps[tap].insert(g.taps[tap].end(), frames, frames + 2 * count);
}
int spu_shadow_enabled(void) { return g.shadow_on; }
int spu_shadow_reset(void) {
    ++g.shadow_resets;
    return g.shadow_on;
}
void spu_shadow_set_enabled(int flag) { g.shadow_on = flag; }
SpuShadowFrame *spu_shadow_tap_begin(int frames) {
    g.begun = frames;
    for (int i = 0; i < frames; ++i) g.tap_buffer[i] = SpuShadowFrame{};
    return g.tap_buffer.data();
}
const SpuShadowFrame *spu_shadow_tap_buffer(void) { return g.tap_buffer.data(); }
int spu_shadow_tap_count(void) { return g.begun < 0 ? 0 : g.begun; }
void spu_shadow_process(int16_t *frames, int count) {
    g.canonical.assign(frames, frames + 2 * count);
    if (g.replace_with)
        for (int i = 0; i < 2 * count; ++i) frames[i] = g.replace_with;
}
}

namespace {

class Neighbours : public SpuWorld {
protected:
    void SetUp() override {
        g = Fakes{};
        SpuWorld::SetUp();
    }
};

TEST_F(Neighbours, InitResetsTheShadow) { EXPECT_EQ(g.shadow_resets, 1); }

TEST_F(Neighbours, RegisterWritesAreAudioEvents) {
    spu_write(0x1F801DAA, 0x12348000u);
    spu_write(0x1F801C06, 0x0200);
    spu_write(0x1F801E00, 0x1111);  // outside the register file: ignored
    const std::vector<AudioEvent> want = {{1, 0x1F801DAA, 0x8000}, {1, 0x1F801C06, 0x0200}};
    EXPECT_EQ(g.events, want);
    EXPECT_EQ(spu_ctrl_read(), 0x8000u) << "the low 16 bits";
}

TEST_F(Neighbours, CdPushesCountOnTap1WithAnEvent) {
    std::vector<int16_t> frames(2 * 400000);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = int16_t(i);
    spu_cd_audio_push(frames.data(), 400000);
    ASSERT_EQ(g.taps[1].size(), 2u * 352800u) << "the frames kept";
    EXPECT_EQ(g.taps[1][0], int16_t(2 * 47200));
    ASSERT_EQ(g.events.size(), 1u);
    EXPECT_EQ(g.events[0].kind, 7);
    EXPECT_EQ(g.events[0].extra, 352800u) << "frames now in the ring";
}

// Voice 0 at -32768 volume on both sides: the voice mix is the negated
// voice output, the main volume (also -32768) gives the output back; CD
// audio reaches the output but not the voice mix.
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
    g.events.clear();

    const std::vector<int16_t> out = render(3000);
    ASSERT_EQ(g.taps[3].size(), 2u * 3000u);
    ASSERT_EQ(g.taps[0].size(), 2u * 3000u);
    EXPECT_EQ(g.taps[0], out);
    EXPECT_EQ(out[0], 100) << "the CD frame, the voice still silent";
    EXPECT_EQ(g.taps[3][0], 0);
    for (int j = 1; j < 2048; ++j) {
        ASSERT_EQ(g.taps[3][2 * j], int16_t(-out[2 * j])) << j;
        ASSERT_EQ(g.taps[3][2 * j + 1], int16_t(-out[2 * j + 1])) << j;
    }
    for (int j = 2048; j < 3000; ++j) ASSERT_EQ(g.taps[3][2 * j], 0) << "kept for the first 2,048 frames only";
    EXPECT_TRUE(g.events.empty());

    put(kCnt, 0);
    render(10);
    EXPECT_EQ(g.taps[3].size(), 2u * 3000u) << "nothing on tap 3 while the SPU is off";
    EXPECT_EQ(g.taps[0].size(), 2u * 3010u);
}

// With the shadow on: each frame's records (the block's samples around the
// index, the pitch fraction, the envelope level the mix used, halved
// volumes) and trailer; the shadow's output replaces the canonical one on
// tap 0, while the statistics keep the canonical peak.
TEST_F(Neighbours, ShadowRecordsWhatEachVoicePlayedAndMayReplaceTheOutput) {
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
    g.shadow_on = true;
    g.replace_with = 1234;

    const std::vector<int16_t> out = render(3000);
    EXPECT_EQ(g.begun, SPU_SHADOW_TAP_FRAMES);
    EXPECT_EQ(out, std::vector<int16_t>(2 * 3000, 1234));
    EXPECT_EQ(g.taps[0], out);
    SpuDebugInfo d;
    spu_debug_info(&d);
    uint32_t peak = 0;
    for (int16_t s : g.canonical) peak = std::max<uint32_t>(peak, uint32_t(std::abs(int(s))));
    EXPECT_EQ(d.last_peak, peak);
    EXPECT_GT(peak, 0u);

    const std::array<int16_t, 28> block = decoded_samples(2);
    const uint16_t levels[] = {0, 14336, 28672};
    for (int j = 0; j < SPU_SHADOW_TAP_FRAMES; ++j) {
        const SpuShadowFrame &f = g.tap_buffer[j];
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
    EXPECT_EQ(g.begun, 5);
    EXPECT_EQ(g.tap_buffer[0].spu_enabled, 0);
    EXPECT_EQ(g.tap_buffer[0].voices[2].present, 0);
}

// The shadow wants records of every frame, so the voice pass runs even with
// no voice playing (and voice volume sweeps step).
TEST_F(Neighbours, ShadowRunsTheVoicePassWithoutVoices) {
    put(voice(4, kVolL), 0x8010);
    put(kCnt, kEnable);
    g.shadow_on = true;
    render(100);
    EXPECT_GT(get(voice(4, kVolL)), 0);
    g.shadow_on = false;
    spu_init();
    put(voice(4, kVolL), 0x8010);
    put(kCnt, kEnable);
    render(100);
    EXPECT_EQ(get(voice(4, kVolL)), 0);
}

}  // namespace
