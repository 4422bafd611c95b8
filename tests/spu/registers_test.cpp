// The register map as the guest sees it (SPUSTAT, the read-only windows,
// the repeat-address write, the latches), the noise generator, the output
// stage's saturation, and the debug records.
#include "spu_test_util.h"

using namespace spu_test;

namespace {

TEST_F(SpuWorld, SpustatMirrorsSpucntAndTheFlags) {
    put(kCnt, 0x803F);
    EXPECT_EQ(get(kStat), 0x003F | 0x0080) << "bits 0-5, and bit 5 again as bit 7";
    // Only bits 0-5 come through, so SPUCNT's bit 15 does not show; with bit 5 clear here, bit 7
    // reads 0 as well.
    put(kCnt, 0x8015);
    EXPECT_EQ(get(kStat), 0x0015);
    put(kStat, 0xFFFF);
    EXPECT_EQ(get(kStat), 0x0015) << "read only";
    EXPECT_EQ(spu_ctrl_read(), 0x8015u);
}

TEST_F(SpuWorld, ReadsOutsideTheWindowsAnswer0AndWritesThereAreIgnored) {
    // A fixed volume is stored halved: 0x1234 takes effect as 0x2468, which the window at
    // 0x1F801E00 shows before any frame is rendered.
    put(voice(0, kVolL), 0x1234);
    EXPECT_EQ(spu_read(0x1F801E00), 0x2468u) << "voice 0's left volume in effect";
    spu_write(0x1F801E00, 0x7777);
    EXPECT_EQ(spu_read(0x1F801E00), 0x2468u);
    // 24 voices of 4 bytes fill 0x60 bytes, so 0x1F801E60 is the first address past the volume
    // window.
    EXPECT_EQ(spu_read(0x1F801E60), 0u);
    EXPECT_EQ(spu_read(0x1F801FFE), 0u);
    EXPECT_EQ(spu_read(0x1F801BFE), 0u);
    // Stored registers read back as written.
    put(voice(7, kPitch), 0xBEEF);
    put(0x1C4, 0x8001);
    put(kXferCtrl, 0x0004);
    EXPECT_EQ(get(voice(7, kPitch)), 0xBEEF);
    EXPECT_EQ(get(0x1C4), 0x8001);
    EXPECT_EQ(get(kXferCtrl), 0x0004);
}

TEST_F(SpuWorld, RepeatAddressWriteRoundsTo16Bytes) {
    // 0x0123 * 8 = 0x918, which falls inside a 16-byte ADPCM block and is cut to 0x910; the
    // register itself keeps the unrounded value.
    put(voice(3, kRepeat), 0x0123);  // 0x918
    EXPECT_EQ(voice_state(3).repeat_addr, 0x910u);
    EXPECT_EQ(get(voice(3, kRepeat)), 0x0123);
}

TEST_F(SpuWorld, KeyOnLatchAndEndFlags) {
    put_block(0x1000, adpcm_block(0, 0, kLoopStart | kLoopEnd | kLoopRepeat, Nibbles{}));
    for (int v : {0, 15, 16, 23}) setup_voice(v, 0x1000);
    put(kCnt, kEnable);
    put(kKeyOnLo, 0x8001);
    put(kKeyOnHi, 0xFF81);  // voices 16 and 23; bits 8-15 name no voice
    // The first frame fetches each voice's block, and its end flag sets ENDX; the repeat flag
    // keeps the voices active for the mask below.
    render(1);
    EXPECT_EQ(get(kEndxLo), 0x8001);
    EXPECT_EQ(get(kEndxHi), 0x0081);
    SpuGlobalState g;
    spu_get_global_state(&g);
    EXPECT_EQ(g.kon_latch, 0x818001u);
    EXPECT_EQ(g.active_mask, 0x818001u);
    EXPECT_EQ(g.endx, 0x818001u);
    put(kEndxLo, 0);
    EXPECT_EQ(get(kEndxLo), 0x8001) << "writes are stored only";
    // No frame is rendered after this, so the block is not fetched again and bit 15 stays clear.
    key_on(15);
    EXPECT_EQ(get(kEndxLo), 0x0001) << "a key on clears the voice's flag";
    SpuDebugInfo d;
    spu_debug_info(&d);
    EXPECT_EQ(d.key_on_count, 5u);
}

// The noise generator shifts in NOT (bit 15 XOR 12 XOR 11 XOR 10) each time
// its timer runs out; with step 7 (bits 8-9 = 3) and reload 4 (shift 15)
// that is once a frame. A noise voice plays its value.
TEST_F(SpuWorld, NoiseVoicePlaysTheShiftRegister) {
    // The block is all zeros, so what is heard can only be noise.
    put_block(0x1000, adpcm_block(0, 0, kLoopStart | kLoopEnd | kLoopRepeat, Nibbles{}));
    setup_voice(0, 0x1000);
    // 0x4000 is -32,768 in effect; the voice and main volumes negate the sample twice and cancel
    // out. The full envelope limits the sample to -32,767, so neither negation saturates.
    put(voice(0, kVolL), 0x4000);
    put(voice(0, kVolR), 0x4000);
    put(kMainL, 0x4000);
    put(kMainR, 0x4000);
    put(kNoise, 1);
    put(kCnt, kEnable | 0x3F00);
    key_on(0);
    render(4);  // the envelope reaches 0x7FFF
    SpuGlobalState g;
    spu_get_global_state(&g);
    uint16_t n = g.noise;
    for (int f = 0; f < 2000; ++f) {
        const std::vector<int16_t> out = render(1);
        // A frame plays the value from before its own shift, so the model is compared first and
        // stepped afterwards.
        ASSERT_EQ(out[0], (int16_t(n) * 0x7FFF) >> 15) << f;
        // From 0 the bits XOR to 0 and a 1 is shifted in, so an all-zero register does not stick.
        const int bit = ~((n >> 15) ^ (n >> 12) ^ (n >> 11) ^ (n >> 10)) & 1;
        n = uint16_t(n << 1 | bit);
    }
    spu_get_global_state(&g);
    EXPECT_EQ(g.noise, n);
}

// The output stage: the sum clamped, times the main volume, saturated, so
// -32,768 times -32,768 gives 32,767.
TEST_F(SpuWorld, OutputSaturates) {
    Nibbles low{};
    low.fill(-8);
    put_block(0x1000, adpcm_block(0, 0, kLoopStart | kLoopEnd | kLoopRepeat, low));
    setup_voice(0, 0x1000);
    // One voice falls just short of -32,768 after envelope and volume; two together pass it and
    // reach the clamp.
    setup_voice(1, 0x1000);
    put(kMainL, 0x4000);
    put(kMainR, 0x3FFF);
    put(kCnt, kEnable);
    put(kKeyOnLo, 3);
    // The last of the 20 frames is checked, once the attack has brought the envelope to full.
    const std::vector<int16_t> out = render(20);
    EXPECT_EQ(out[2 * 19], 32767);
    // The right side stays in range: -32,768 * 0x7FFE >> 15 = -32,766.
    EXPECT_EQ(out[2 * 19 + 1], (-32768 * 0x7FFE) >> 15);
    SpuDebugInfo d;
    spu_debug_info(&d);
    EXPECT_EQ(d.last_peak, 32767u);
    EXPECT_EQ(d.main_vol_l, -0x4000) << "the 15-bit register sign-extended";
    EXPECT_EQ(d.main_vol_r, 0x3FFF);
    EXPECT_EQ(d.active_mask, 3u);
}

TEST_F(SpuWorld, RamPeekCutsAtTheEnd) {
    put(kXferAddr, 0xFFFE);  // 0x7FFF0
    // Both bytes of a halfword are equal, so the bytes read back are 1, 1, 2, 2 and so on to 8, 8.
    for (uint32_t i = 0; i < 8; ++i) put(kXferData, 0x0101u * (i + 1));
    uint8_t buf[32] = {};
    // 32 bytes are asked for, but only 0x80000 - 0x7FFF0 = 16 are left.
    EXPECT_EQ(spu_ram_peek(0x7FFF0, buf, 32), 16u);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[15], 8);
    EXPECT_EQ(spu_ram_peek(0x80000, buf, 4), 0u);
    EXPECT_EQ(spu_ram_peek(0, nullptr, 4), 0u);
    EXPECT_EQ(spu_get_ram_bytes(), 0x80000u);
    EXPECT_EQ(spu_get_ram(), spu_get_ram_ptr());
}

TEST_F(SpuWorld, VoiceRecordsAndEvents) {
    put_block(0x1000, adpcm_block(0, 0, kLoopStart | kLoopEnd | kLoopRepeat, Nibbles{}));
    setup_voice(9, 0x1000, 0x1234);
    put(voice(9, kAdsrLo), 0x00FF);
    put(voice(9, kAdsrHi), 0x1FC0);
    put(kCnt, kEnable);
    key_on(9);
    render(2);
    const SpuVoiceState s = voice_state(9);
    EXPECT_EQ(s.active, 1u);
    EXPECT_EQ(s.pitch, 0x1234);
    EXPECT_EQ(s.start, 0x1000 / 8);
    // The address has already moved past the 16-byte block being played.
    EXPECT_EQ(s.current_addr, 0x1010u);
    EXPECT_EQ(s.index_flags, 2 * 256 + 7) << "two samples in, flags 7";
    // Two steps of 0x1234 make 0x2468: two whole samples, counted in the index, and the fraction
    // 0x468.
    EXPECT_EQ(s.pitch_counter, (2 * 0x1234) & 0xFFF);
    EXPECT_EQ(s.vol_l_now, 0x7FFE);
    EXPECT_EQ(voice_state(24).active, 0u);
    const std::vector<SpuEvent> e = events();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].seq, 0u);
    EXPECT_EQ(e[0].voice, 9);
    EXPECT_EQ(e[0].pitch, 0x1234);
    EXPECT_EQ(e[0].adsr, 0x1FC000FFu);
    // The event holds the register's halved volume, while the voice state above gives the doubled
    // one, 0x7FFE.
    EXPECT_EQ(e[0].vol_l, 0x3FFF);
    key_off(9);
    SpuEvent last[3];
    // Events come oldest first, so the key off is at index 1.
    EXPECT_EQ(spu_event_get(last, 3), 2u) << "no more than recorded";
    EXPECT_EQ(last[1].kind, SPU_EVENT_KEY_OFF);
    EXPECT_EQ(last[1].value, 0x1010u);
    EXPECT_EQ(spu_event_get(nullptr, 3), 0u);
    spu_event_reset();
    EXPECT_EQ(spu_event_total(), 0u);
    EXPECT_EQ(spu_event_get(last, 3), 0u) << "nothing from before the reset";
    key_off(9);
    ASSERT_EQ(spu_event_get(last, 3), 1u);
    EXPECT_EQ(last[0].seq, 0u);
    EXPECT_EQ(last[0].kind, SPU_EVENT_KEY_OFF);
}

}  // namespace
