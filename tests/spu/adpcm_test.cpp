// Voices decoding hand-made ADPCM blocks against a plain decoder of the
// hardware's formula, the loop flags and the end flags, a pitch that never
// advances, and the published Gaussian table.
#include "spu_test_util.h"

#include <random>

#include "devices/spu_state.h"

using namespace spu_test;

namespace {

// The decoder of the formula: s = (nibble * 4096) >> shift plus
// (f0 * s[-1] + f1 * s[-2] + 32) >> 6, clamped, the history running on
// across blocks; shifts above 12 count as 12, filters above 4 as 0.
struct ReferenceDecoder {
    int prev1 = 0, prev2 = 0;
    std::array<int16_t, 28> decode(const std::array<uint8_t, 16> &b) {
        static const int kF0[5] = {0, 60, 115, 98, 122}, kF1[5] = {0, 0, -52, -55, -60};
        const int shift = std::min(b[0] & 15, 12), filter = b[0] >> 4;
        const int f0 = filter < 5 ? kF0[filter] : 0, f1 = filter < 5 ? kF1[filter] : 0;
        std::array<int16_t, 28> out{};
        for (int i = 0; i < 28; ++i) {
            int nibble = (b[2 + i / 2] >> (4 * (i % 2))) & 15;
            if (nibble >= 8) nibble -= 16;
            int s = ((nibble * 4096) >> shift) + ((f0 * prev1 + f1 * prev2 + 32) >> 6);
            s = std::clamp(s, -32768, 32767);
            out[i] = int16_t(s);
            prev2 = prev1;
            prev1 = s;
        }
        return out;
    }
};

Nibbles random_nibbles(std::mt19937 &rng) {
    Nibbles n{};
    for (int &v : n) v = int(rng() % 16);
    return n;
}

Nibbles constant_nibbles(int v) {
    Nibbles n{};
    n.fill(v);
    return n;
}

struct FilterShift {
    int filter, shift;
};

// Every filter, shifts 0 and 12 and the ones used as 12, filters that act
// as 0, one block after the other so the history crosses every boundary.
const FilterShift kChain[] = {{0, 0},  {1, 4},  {2, 8}, {3, 12}, {4, 0},  {4, 13}, {1, 14},
                              {2, 15}, {5, 2},  {9, 0}, {15, 3}, {3, 6},  {4, 12}, {0, 12}};

class Adpcm : public SpuWorld {};

TEST_F(Adpcm, DecodesLikeTheFormulaAcrossBlocks) {
    std::mt19937 rng(1234);
    std::vector<std::array<uint8_t, 16>> blocks;
    for (const FilterShift &fs : kChain) blocks.push_back(adpcm_block(fs.filter, fs.shift, 0, random_nibbles(rng)));
    for (size_t k = 0; k < blocks.size(); ++k) put_block(0x1000 + 16 * uint32_t(k), blocks[k]);
    put(kCnt, kEnable);
    setup_voice(0, 0x1000);
    key_on(0);

    ReferenceDecoder ref;
    for (size_t k = 0; k < blocks.size(); ++k) {
        render(k == 0 ? 1 : 28);  // one sample a frame: block k starts at frame 28 k
        EXPECT_EQ(decoded_samples(0), ref.decode(blocks[k]))
            << "block " << k << " filter " << kChain[k].filter << " shift " << kChain[k].shift;
        EXPECT_EQ(voice_state(0).current_addr, 0x1010u + 16 * k);
    }
}

// Flags 1 (end without repeat): the end flag is set as the block starts;
// the block plays; the sample that needs the next block jumps to the
// repeat address, records the end and leaves the voice silent and inactive.
TEST_F(Adpcm, EndWithoutRepeatPlaysOnceThenStops) {
    put_block(0x1000, adpcm_block(0, 0, kLoopEnd, constant_nibbles(3)));
    put(kCnt, kEnable);
    setup_voice(0, 0x1000, 0x1000, 0x2000);
    put(kMainL, 0x3FFF);
    put(kMainR, 0x3FFF);
    key_on(0);

    std::vector<int16_t> out = render(1);
    EXPECT_EQ(get(kEndxLo) & 1u, 1u) << "set when the block starts";
    std::vector<int16_t> rest = render(27);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_EQ(voice_state(0).active, 1u);
    EXPECT_NE(out[2 * 27], 0) << "the block's last sample is heard";

    const std::vector<int16_t> last = render(1);
    EXPECT_EQ(last[0], 0);
    EXPECT_EQ(last[1], 0);
    const SpuVoiceState s = voice_state(0);
    EXPECT_EQ(s.active, 0u) << "inactive in the sample that jumps";
    EXPECT_EQ(s.current_addr, 0x2010u) << "the repeat address's block was fetched";
    const std::vector<SpuEvent> e = events();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].kind, SPU_EVENT_KEY_ON);
    EXPECT_EQ(e[0].value, 0x1000u);
    EXPECT_EQ(e[1].kind, SPU_EVENT_BLOCK_END);
    EXPECT_EQ(e[1].voice, 0);
    EXPECT_EQ(e[1].value, 0x1000u);
    EXPECT_EQ(render(100), std::vector<int16_t>(200, 0));
}

// Flags 3 (end with repeat) on the second of two blocks: back to the
// repeat address every 56 samples, with a loop event each time.
TEST_F(Adpcm, EndWithRepeatLoopsToTheRepeatAddress) {
    put_block(0x1000, adpcm_block(0, 4, 0, constant_nibbles(2)));
    put_block(0x1010, adpcm_block(0, 4, kLoopEnd | kLoopRepeat, constant_nibbles(-2)));
    put(kCnt, kEnable);
    setup_voice(0, 0x1000, 0x1000, 0x1000);
    key_on(0);

    render(1 + 28 * 2 * 10);  // ten loops
    const SpuVoiceState s = voice_state(0);
    EXPECT_EQ(s.active, 1u);
    EXPECT_EQ(s.current_addr, 0x1010u) << "the first block again";
    EXPECT_EQ(s.envelope, 0x7FFF);
    EXPECT_EQ(get(kEndxLo) & 1u, 1u);
    int loops = 0;
    for (const SpuEvent &e : events()) {
        if (e.kind != SPU_EVENT_LOOP) continue;
        ++loops;
        EXPECT_EQ(e.value, 0x1000u);
    }
    EXPECT_EQ(loops, 10);
}

// Flags 7 on one block: it becomes its own repeat address (also in the
// register) and plays for ever.
TEST_F(Adpcm, LoopStartEndAndRepeatLoopOnItselfForEver) {
    put_block(0x3000, adpcm_block(0, 0, kLoopStart | kLoopEnd | kLoopRepeat, constant_nibbles(5)));
    put(kCnt, kEnable);
    put(kMainL, 0x3FFF);
    setup_voice(0, 0x3000, 0x1000, 0x7000);
    key_on(0);

    render(1);
    EXPECT_EQ(get(voice(0, kRepeat)), 0x3000 / 8);
    EXPECT_EQ(voice_state(0).repeat_addr, 0x3000u);
    render(28 * 500);
    const SpuVoiceState s = voice_state(0);
    EXPECT_EQ(s.active, 1u);
    EXPECT_EQ(s.current_addr, 0x3010u);
    const std::vector<SpuEvent> e = events();
    ASSERT_EQ(e.size(), 1u + 500u);
    for (size_t i = 1; i < e.size(); ++i) EXPECT_EQ(e[i].value, 0x3000u);
    const std::vector<int16_t> out = render(28);
    for (int i = 0; i < 28; ++i) EXPECT_NE(out[2 * i], 0) << i;
}

TEST_F(Adpcm, Pitch4000NeverAdvances) {
    put_block(0x1000, adpcm_block(0, 0, kLoopStart | kLoopEnd | kLoopRepeat, constant_nibbles(1)));
    put(kCnt, kEnable);
    setup_voice(0, 0x1000, 0x4000);
    key_on(0);
    render(2000);
    const SpuVoiceState s = voice_state(0);
    EXPECT_EQ(s.index_flags >> 8, 0);
    EXPECT_EQ(s.pitch_counter, 0);
    EXPECT_EQ(s.current_addr, 0x1010u) << "one block fetched";
    EXPECT_EQ(events().size(), 1u) << "no loop";
}

// Entries of the table as the hardware documentation publishes it (psx-spx,
// "SPU ADPCM Pitch": first, centre and last entries), and the property that
// makes it an interpolation kernel: the four weights of any position add up
// to just under 0x8000.
TEST(GaussianTable, PublishedEntries) {
    EXPECT_EQ(k_spu_gauss[0x000], -0x001);
    EXPECT_EQ(k_spu_gauss[0x00F], -0x001);
    EXPECT_EQ(k_spu_gauss[0x010], 0x0000);
    EXPECT_EQ(k_spu_gauss[0x0FF], 0x12C7);
    EXPECT_EQ(k_spu_gauss[0x100], 0x1307);
    EXPECT_EQ(k_spu_gauss[0x180], 0x3E4C);
    EXPECT_EQ(k_spu_gauss[0x1FF], 0x59B3);
    for (int i = 0; i < 256; ++i) {
        const int sum = k_spu_gauss[255 - i] + k_spu_gauss[511 - i] + k_spu_gauss[256 + i] + k_spu_gauss[i];
        EXPECT_GE(sum, 0x7F7F) << i;
        EXPECT_LE(sum, 0x7F81) << i;
    }
}

}  // namespace
