// The reverb unit: one pair of frames from a prepared work area and register
// set against a plain model of the hardware's steps, cell for cell and
// sample for sample, with writes on and off; the smallest work area.
#include "spu_test_util.h"

#include <random>

using namespace spu_test;

namespace {

// The reverb registers, named as the hardware documentation names them.
struct Regs {
    int16_t vLOUT, vROUT, vIIR, vCOMB1, vCOMB2, vCOMB3, vCOMB4, vWALL, vAPF1, vAPF2, vLIN, vRIN;
    uint16_t mBASE, dAPF1, dAPF2, mLSAME, mRSAME, mLCOMB1, mRCOMB1, mLCOMB2, mRCOMB2, dLSAME, dRSAME, mLDIFF,
        mRDIFF, mLCOMB3, mRCOMB3, mLCOMB4, mRCOMB4, dLDIFF, dRDIFF, mLAPF1, mRAPF1, mLAPF2, mRAPF2;

    void write() const {
        const std::pair<uint32_t, uint16_t> regs[] = {
            {0x184, uint16_t(vLOUT)},  {0x186, uint16_t(vROUT)},  {0x1C0, dAPF1},  {0x1C2, dAPF2},
            {0x1C4, uint16_t(vIIR)},   {0x1C6, uint16_t(vCOMB1)}, {0x1C8, uint16_t(vCOMB2)},
            {0x1CA, uint16_t(vCOMB3)}, {0x1CC, uint16_t(vCOMB4)}, {0x1CE, uint16_t(vWALL)},
            {0x1D0, uint16_t(vAPF1)},  {0x1D2, uint16_t(vAPF2)},  {0x1D4, mLSAME}, {0x1D6, mRSAME},
            {0x1D8, mLCOMB1}, {0x1DA, mRCOMB1}, {0x1DC, mLCOMB2}, {0x1DE, mRCOMB2}, {0x1E0, dLSAME},
            {0x1E2, dRSAME},  {0x1E4, mLDIFF},  {0x1E6, mRDIFF},  {0x1E8, mLCOMB3}, {0x1EA, mRCOMB3},
            {0x1EC, mLCOMB4}, {0x1EE, mRCOMB4}, {0x1F0, dLDIFF},  {0x1F2, dRDIFF},  {0x1F4, mLAPF1},
            {0x1F6, mRAPF1},  {0x1F8, mLAPF2},  {0x1FA, mRAPF2},  {0x1FC, uint16_t(vLIN)},
            {0x1FE, uint16_t(vRIN)},   {0x1A2, mBASE}};
        for (const auto &[offset, value] : regs) put(offset, value);
    }
};

int clamp16(int64_t v) { return int(std::clamp<int64_t>(v, -32768, 32767)); }
// A 32-bit signed product (wrapping as 32-bit arithmetic does), shifted
// right by 15.
int mul(int a, int b) { return int32_t(uint32_t(a) * uint32_t(b)) >> 15; }

// The steps of one reverb run over a copy of sound RAM.
struct Model {
    Regs r;
    std::vector<uint8_t> ram;
    uint32_t cur;
    int out_l = 0, out_r = 0;

    uint32_t base() const { return uint32_t(r.mBASE) * 8; }
    uint32_t at(uint16_t reg, int k) const {
        const int64_t size = 0x80000 - base();
        int64_t a = (int64_t(cur) - base() + int64_t(reg) * 8 + k) % size;
        if (a < 0) a += size;
        return uint32_t(base() + a) & ~1u;
    }
    int rd(uint16_t reg, int k = 0) const { return int16_t(ram[at(reg, k)] | ram[at(reg, k) + 1] << 8); }
    void wr(uint16_t reg, int v) {
        const uint16_t s = uint16_t(clamp16(v));
        ram[at(reg, 0)] = uint8_t(s);
        ram[at(reg, 0) + 1] = uint8_t(s >> 8);
    }

    void step(int lin, int rin, bool w) {
        const int apf1 = -int(r.dAPF1) * 8, apf2 = -int(r.dAPF2) * 8;
        const int a = rd(r.mLSAME, -2), g = rd(r.dLSAME);
        const int lv = mul(lin, r.vLIN), rv = mul(r.vRIN, rin);
        if (w) {
            wr(r.mLSAME, a + mul(r.vIIR, mul(g, r.vWALL) + lv - a));
            const int b = rd(r.mRSAME, -2), m = rd(r.dRSAME);
            wr(r.mRSAME, b + mul(r.vIIR, rv + mul(r.vWALL, m) - b));
            const int ld = rd(r.mLDIFF, -2);
            wr(r.mLDIFF, ld + mul(r.vIIR, lv + mul(r.vWALL, rd(r.dRDIFF)) - ld));
            const int rdiff = rd(r.mRDIFF, -2);
            wr(r.mRDIFF, rdiff + mul(r.vIIR, rv + mul(r.vWALL, rd(r.dLDIFF)) - rdiff));
        }
        int L = mul(r.vCOMB1, rd(r.mLCOMB1)) + mul(r.vCOMB2, rd(r.mLCOMB2)) + mul(r.vCOMB3, rd(r.mLCOMB3)) +
                mul(r.vCOMB4, rd(r.mLCOMB4)) - mul(r.vAPF1, rd(r.mLAPF1, apf1));
        int R = mul(r.vCOMB1, rd(r.mRCOMB1)) + mul(r.vCOMB2, rd(r.mRCOMB2)) + mul(r.vCOMB3, rd(r.mRCOMB3)) +
                mul(r.vCOMB4, rd(r.mRCOMB4));
        int L2 = mul(r.vAPF1, clamp16(L));
        if (w) wr(r.mLAPF1, L);
        L2 += rd(r.mLAPF1, apf1);
        R -= mul(r.vAPF1, rd(r.mRAPF1, apf1));
        if (w) wr(r.mRAPF1, R);
        int R2 = rd(r.mRAPF1, apf1) + mul(r.vAPF1, clamp16(R));
        L2 -= mul(r.vAPF2, rd(r.mLAPF2, apf2));
        int L3 = mul(r.vAPF2, clamp16(L2));
        if (w) wr(r.mLAPF2, L2);
        L3 += rd(r.mLAPF2, apf2);
        R2 -= mul(r.vAPF2, rd(r.mRAPF2, apf2));
        if (w) wr(r.mRAPF2, R2);
        const int R3 = clamp16(rd(r.mRAPF2, apf2) + mul(r.vAPF2, clamp16(R2)));
        out_l = mul(clamp16(L3), r.vLOUT);
        out_r = mul(R3, r.vROUT);
        cur = std::max(base(), (cur + 2) & 0x7FFFEu);
    }
};

// A 64 KiB work area from 0x70000; cells chosen so that some wrap at the
// end of the area (mLSAME - 2 at the start, mRCOMB4 past the end) and the
// all-pass distances reach back.
const Regs kRegs = {0x6000, 0x5000, 0x5000, 0x4000, -0x3000, 0x2800, 0x1800, 0x6000, 0x5800, 0x5000, 0x7000,
                    0x6800, 0xE000, 0x0200, 0x0100, 0x0000, 0x0404, 0x0810, 0x0A20, 0x0C30, 0x0E40, 0x1050,
                    0x1260, 0x1470, 0x1680, 0x1890, 0x1AA0, 0x1CB0, 0x2100, 0x0380, 0x0390, 0x1400, 0x1500,
                    0x1700, 0x1800};

class Reverb : public SpuWorld, public ::testing::WithParamInterface<bool> {};

// Three frames with CD audio as the only reverb input: the first holds its
// input and adds the last output (0), the second runs a step on the pair's
// mean and adds the mean of the old and new outputs, the third adds the
// new output.
TEST_P(Reverb, OnePairEqualsTheHardwareSteps) {
    const bool w = GetParam();
    std::mt19937 rng(99);
    for (uint32_t a = 0x70000; a < 0x80000; a += 2) {
        const int16_t v = int16_t(rng());
        put_ram(a, &v, 2);
    }
    kRegs.write();
    put(kMainL, 0x3FFF);
    put(kMainR, 0x3FFF);
    put(kCdVolL, 0x7FFF);
    put(kCdVolR, 0x6000);
    put(kCnt, kEnable | kCdOn | kCdReverb | (w ? kReverbWrite : 0));
    const int16_t cd[6] = {12000, -9000, 20000, 15000, -3000, 7000};
    spu_cd_audio_push(cd, 3);

    Model m{kRegs, std::vector<uint8_t>(spu_get_ram(), spu_get_ram() + SPU_RAM_BYTES), 0x70000};
    const std::vector<int16_t> out = render(3);

    auto in_l = [&](int f) { return (cd[2 * f] * 0x7FFF) >> 15; };
    auto in_r = [&](int f) { return (cd[2 * f + 1] * 0x6000) >> 15; };
    auto main_out = [](int64_t sum) { return clamp16((clamp16(sum) * 0x7FFE) >> 15); };
    m.step(clamp16((in_l(0) + in_l(1)) >> 1), clamp16((in_r(0) + in_r(1)) >> 1), w);
    const std::vector<int16_t> expected = {
        int16_t(main_out(in_l(0))),                  int16_t(main_out(in_r(0))),
        int16_t(main_out(in_l(1) + (m.out_l >> 1))), int16_t(main_out(in_r(1) + (m.out_r >> 1))),
        int16_t(main_out(in_l(2) + m.out_l)),        int16_t(main_out(in_r(2) + m.out_r)),
    };
    EXPECT_EQ(out, expected);
    EXPECT_NE(m.out_l, 0);
    EXPECT_NE(m.out_r, 0);

    for (uint32_t a = 0x70000; a < 0x80000; a += 2)
        ASSERT_EQ(ram16(a), int16_t(m.ram[a] | m.ram[a + 1] << 8)) << std::hex << "cell 0x" << a;
    SpuGlobalState g;
    spu_get_global_state(&g);
    EXPECT_EQ(g.reverb_pos, 0x70002u);
    EXPECT_EQ(g.reverb_base, 0x70000u);
    const std::vector<uint8_t> initial = [] {
        std::mt19937 again(99);
        std::vector<uint8_t> bytes(0x10000);
        for (size_t i = 0; i < bytes.size(); i += 2) {
            const uint16_t v = uint16_t(again());
            bytes[i] = uint8_t(v);
            bytes[i + 1] = uint8_t(v >> 8);
        }
        return bytes;
    }();
    EXPECT_EQ(std::memcmp(initial.data(), spu_get_ram() + 0x70000, 0x10000) == 0, !w) << "written only with bit 7";
}

INSTANTIATE_TEST_SUITE_P(Writes, Reverb, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "on" : "off"; });

// SPUCNT bit 7 clear: the whole of RAM stays as it was but for the capture
// areas, however long the reverb runs on a voice's input.
TEST_F(SpuWorld, ReverbWithoutBit7NeverWrites) {
    std::mt19937 rng(7);
    std::vector<uint8_t> before(SPU_RAM_BYTES);
    for (uint8_t &b : before) b = uint8_t(rng());
    put_ram(0, before.data(), before.size());
    Regs regs = kRegs;
    regs.write();
    put_block(0x2000, adpcm_block(0, 0, kLoopStart | kLoopEnd | kLoopRepeat,
                                  Nibbles{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, -7, -7, -7, -7, -7, -7, -7,
                                          -7, -7, -7, -7, -7, -7, -7}));
    std::memcpy(before.data() + 0x2000, spu_get_ram() + 0x2000, 16);
    setup_voice(0, 0x2000);
    put(kReverbIn, 1);
    put(kMainL, 0x3FFF);
    put(kMainR, 0x3FFF);
    put(kCnt, kEnable);
    key_on(0);
    render(4000);
    EXPECT_EQ(std::memcmp(before.data() + 0x1000, spu_get_ram() + 0x1000, SPU_RAM_BYTES - 0x1000), 0);
    put(kCnt, kEnable | kReverbWrite);
    render(2);
    EXPECT_NE(std::memcmp(before.data() + 0x70000, spu_get_ram() + 0x70000, 0x10000), 0) << "bit 7 writes";
}

// mBASE 0xFFFE: a 16-byte work area at 0x7FFF0. Whatever the cell and
// distance registers hold, every access lands inside it: the rest of RAM
// (but for the capture areas) keeps its bytes, and an interrupt address
// just below the area never fires while one inside it does.
TEST_F(SpuWorld, SmallestWorkAreaKeepsEveryAccessInside) {
    std::mt19937 rng(3);
    std::vector<uint8_t> before(SPU_RAM_BYTES);
    for (uint8_t &b : before) b = uint8_t(rng());
    put_ram(0, before.data(), before.size());
    for (uint32_t off = 0x1C0; off < 0x200; off += 2) put(off, rng());
    put(0x184, 0x7FFF);
    put(0x186, 0x7FFF);
    put(kMbase, 0xFFFE);
    put(kCdVolL, 0x7FFF);
    put(kCdVolR, 0x7FFF);
    std::vector<int16_t> cd(2 * 3000);
    for (int16_t &s : cd) s = int16_t(rng());
    spu_cd_audio_push(cd.data(), 3000);
    put(kIrqAddr, 0x7FFE8 / 8);
    put(kCnt, kEnable | kCdOn | kCdReverb | kReverbWrite | kIrqEnable);
    render(3000);
    EXPECT_FALSE(irq9());
    EXPECT_EQ(std::memcmp(before.data() + 0x1000, spu_get_ram() + 0x1000, 0x7FFF0 - 0x1000), 0);
    EXPECT_NE(std::memcmp(before.data() + 0x7FFF0, spu_get_ram() + 0x7FFF0, 16), 0);
    SpuGlobalState g;
    spu_get_global_state(&g);
    EXPECT_GE(g.reverb_pos, 0x7FFF0u);
    EXPECT_LE(g.reverb_pos, 0x7FFFEu);

    put(kCnt, kEnable | kReverbWrite);
    put(kIrqAddr, 0x7FFF8 / 8);
    put(kCnt, kEnable | kReverbWrite | kIrqEnable);
    render(16);
    EXPECT_TRUE(irq9());
}

}  // namespace
