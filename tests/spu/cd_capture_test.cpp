// The capture buffers and SPUSTAT bit 11, and the CD-audio ring: overflow
// keeps the newest frames, a disabled SPU takes none, underflow counts only
// after a push.
#include "spu_test_util.h"

using namespace spu_test;

namespace {

// Volumes of -32768 (registers 0x4000 for voices and the main volume, whose
// register counts twice; 0x8000 for the CD, which counts once) pass a
// signal through unchanged: x * -32768 >> 15 twice.
void pass_through_main() {
    put(kMainL, 0x4000);
    put(kMainR, 0x4000);
}
void pass_through_cd() {
    put(kCdVolL, 0x8000);
    put(kCdVolR, 0x8000);
}

SpuDebugInfo info() {
    SpuDebugInfo d;
    spu_debug_info(&d);
    return d;
}

// A CD frame that tells its number (and its side).
int16_t cd_sample(uint32_t i, int side) { return int16_t(side ? -int32_t(i & 0x3FFF) : int32_t(i & 0x7FFF)); }
std::vector<int16_t> cd_frames(uint32_t first, uint32_t count) {
    std::vector<int16_t> f(2 * size_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        f[2 * i] = cd_sample(first + i, 0);
        f[2 * i + 1] = cd_sample(first + i, 1);
    }
    return f;
}

// Voice 1 heard on the left only, voice 3 on the right only, each passed
// through unchanged; CD frames taken (CD audio off, so not heard): every
// frame's CD frame and voice outputs land at 0x000, 0x400, 0x800 and 0xC00
// plus the capture position, which steps by 2 and wraps at 0x400.
TEST_F(SpuWorld, CapturesLandAtTheirAreasPlusThePosition) {
    put_block(0x2000, adpcm_block(0, 2, kLoopStart | kLoopEnd | kLoopRepeat,
                                  Nibbles{7, 6, 5, 4, 3, 2, 1, 0, -1, -2, -3, -4, -5, -6, -7, -8, -6, -4, -2, 0, 2,
                                          4, 6, 7, 5, 3, 1, -1}));
    put_block(0x2010, adpcm_block(0, 0, kLoopStart | kLoopEnd | kLoopRepeat,
                                  Nibbles{3, 3, 3, 3, 3, 3, 3, -3, -3, -3, -3, -3, -3, -3, 3, 3, 3, 3, 3, 3, 3, -3,
                                          -3, -3, -3, -3, -3, -3}));
    setup_voice(1, 0x2000, 0x1800);
    setup_voice(3, 0x2010, 0x0C00);
    put(voice(1, kVolL), 0x4000);
    put(voice(1, kVolR), 0);
    put(voice(3, kVolL), 0);
    put(voice(3, kVolR), 0x4000);
    pass_through_main();
    put(kMbase, 0xF000);
    put(kCnt, kEnable);
    put(kKeyOnLo, (1u << 1) | (1u << 3));
    const std::vector<int16_t> cd = cd_frames(0, 700);
    spu_cd_audio_push(cd.data(), 700);

    std::vector<int16_t> out;
    for (int f = 0; f < 600; ++f) {
        const std::vector<int16_t> one = render(1);
        out.insert(out.end(), one.begin(), one.end());
        const uint32_t pos = (2u * (f + 1)) & 0x3FFu;
        ASSERT_EQ(get(kStat) & 0x800u, (pos & 0x200u) << 2) << "after frame " << f;
    }
    SpuGlobalState g;
    spu_get_global_state(&g);
    EXPECT_EQ(g.capture_pos, (2u * 600) & 0x3FFu);
    for (int f = 600 - 512; f < 600; ++f) {
        const uint32_t p = (2u * f) & 0x3FFu;
        ASSERT_EQ(ram16(0x000 + p), cd_sample(f, 0)) << f;
        ASSERT_EQ(ram16(0x400 + p), cd_sample(f, 1)) << f;
        ASSERT_EQ(ram16(0x800 + p), out[2 * f]) << f;
        ASSERT_EQ(ram16(0xC00 + p), out[2 * f + 1]) << f;
    }
    EXPECT_NE(out[2 * 599], 0);
    EXPECT_NE(out[2 * 599 + 1], 0);
    EXPECT_EQ(info().cd_ring_frames, 100u);
}

TEST_F(SpuWorld, CdRingKeepsTheNewestFramesAndCountsTheRestAsOverflow) {
    const std::vector<int16_t> many = cd_frames(0, 400000);
    spu_cd_audio_push(many.data(), 400000);
    SpuDebugInfo d = info();
    EXPECT_EQ(d.cd_ring_frames, 352800u);
    EXPECT_EQ(d.cd_overflow, 47200u);
    EXPECT_EQ(d.cd_pushed, 352800u);

    put(kCnt, kEnable | kCdOn);
    pass_through_cd();
    pass_through_main();
    EXPECT_EQ(render(4), cd_frames(47200, 4));

    // Into a fuller ring: the oldest frames make room.
    const std::vector<int16_t> more = cd_frames(400000, 1000);
    spu_cd_audio_push(more.data(), 1000);
    d = info();
    EXPECT_EQ(d.cd_ring_frames, 352800u);
    EXPECT_EQ(d.cd_overflow, 47200u + 996u);
    EXPECT_EQ(render(1), cd_frames(47204 + 996, 1));
    // The end of the ring: the frames pushed last come last.
    render(352800 - 1000 - 1);
    EXPECT_EQ(render(1000), more);
    EXPECT_EQ(info().cd_ring_frames, 0u);
}

TEST_F(SpuWorld, DisabledSpuIsSilentAndTakesNoCdFrame) {
    put_block(0x2000, adpcm_block(0, 0, kLoopStart | kLoopEnd | kLoopRepeat, Nibbles{5, 5, 5, 5}));
    setup_voice(0, 0x2000);
    put(kMainL, 0x3FFF);
    put(kMainR, 0x3FFF);
    pass_through_cd();
    const std::vector<int16_t> cd = cd_frames(1, 100);
    spu_cd_audio_push(cd.data(), 100);
    put(kCnt, kCdOn | kReverbWrite);  // bit 15 clear
    key_on(0);
    EXPECT_EQ(render(50), std::vector<int16_t>(100, 0));
    const SpuDebugInfo d = info();
    EXPECT_EQ(d.cd_ring_frames, 100u);
    EXPECT_EQ(d.frames_rendered, 50u);
    EXPECT_EQ(d.frames_with_sound, 0u);
    EXPECT_EQ(voice_state(0).index_flags >> 8, 28) << "the voice stands still";
    SpuGlobalState g;
    spu_get_global_state(&g);
    EXPECT_EQ(g.capture_pos, 0u);
    EXPECT_EQ(g.reverb_pos, 0u);
    put(kCnt, kEnable | kCdOn);
    pass_through_main();
    EXPECT_EQ(render(1), cd_frames(1, 1));
}

TEST_F(SpuWorld, UnderflowCountsOnlyAfterSomethingWasPushed) {
    put(kCnt, kEnable | kCdOn);
    render(10);
    EXPECT_EQ(info().cd_underflow, 0u);
    const std::vector<int16_t> cd = cd_frames(0, 5);
    spu_cd_audio_push(cd.data(), 5);
    render(10);
    EXPECT_EQ(info().cd_underflow, 5u);
    put(kCnt, kEnable);
    render(10);
    EXPECT_EQ(info().cd_underflow, 5u) << "CD audio off";
    spu_cd_audio_reset();
    put(kCnt, kEnable | kCdOn);
    render(10);
    const SpuDebugInfo d = info();
    EXPECT_EQ(d.cd_underflow, 0u);
    EXPECT_EQ(d.cd_pushed, 0u);
    spu_cd_audio_push(nullptr, 5);
    spu_cd_audio_push(cd.data(), 0);
    EXPECT_EQ(info().cd_ring_frames, 0u);
}

}  // namespace
