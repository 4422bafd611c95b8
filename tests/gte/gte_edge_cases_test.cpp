// Hand-worked command cases at the edges of the rules: depth saturation,
// the IR3 flag of RTPS, the far-colour MVMVA, GPL's 32-bit wrap, FLAG bit 31.
#include <gtest/gtest.h>

#include "gte_test_util.h"

namespace {

using namespace gte_test;

constexpr uint32_t bit(int n) { return 1u << n; }

TEST(GteRtps, ZeroDepthOverflowsTheDivision) {
    Gte g;  // every register 0: MAC3 = 0, so SZ3 = 0
    g.run(kRtps | kSf);
    EXPECT_EQ(g.data(SZ3), 0u);
    EXPECT_EQ(g.flag(), bit(31) | bit(17));
    // n = 0x1FFFF; with DQA = 0 MAC0 = DQB = 0.
    EXPECT_EQ(g.data(MAC0), 0u);
    EXPECT_EQ(g.data(IR0), 0u);
}

TEST(GteRtps, NegativeDepthClampsSz3ToZero) {
    Gte g;
    g.ctrl(TRZ, 0xFFFFFFFF);  // MAC3 = -0x1000 >> 12 = -1
    g.ctrl(DQA, 1);
    g.run(kRtps | kSf);
    EXPECT_EQ(g.data(SZ3), 0u);
    EXPECT_EQ(g.data(IR3), 0xFFFFFFFFu);  // -1, in range
    EXPECT_EQ(g.flag(), bit(31) | bit(18) | bit(17));
    EXPECT_EQ(g.data(MAC0), 0x1FFFFu);
    EXPECT_EQ(g.data(IR0), 0x1Fu);
}

TEST(GteRtps, Ir3FlagFollowsTheDepthNotTheSaturation) {
    Gte g;
    g.ctrl(TRZ, 0x10);  // sf = 0: MAC3 = 0x10000, Z value 0x10
    g.run(kRtps);
    EXPECT_EQ(g.data(MAC3), 0x10000u);
    EXPECT_EQ(g.data(IR3), 0x7FFFu);
    EXPECT_EQ(g.data(SZ3), 0x10u);
    EXPECT_EQ(g.flag(), 0u);  // H = 0: no overflow, n = 0
}

TEST(GteRtps, Ir3FlagWithoutSaturation) {
    Gte g;
    g.ctrl(TRZ, 0x8000);  // sf set: MAC3 = 0x8000, IR3 saturates and flags
    g.ctrl(H, 0xFFFF);    // read back sign-extended, used unsigned
    EXPECT_EQ(g.ctrl(H), 0xFFFFFFFFu);
    g.ctrl(DQA, 1);
    g.run(kRtps | kSf);
    EXPECT_EQ(g.data(IR3), 0x7FFFu);
    EXPECT_EQ(g.data(SZ3), 0x8000u);
    EXPECT_EQ(g.data(MAC0), 0x1FFFEu);  // 0xFFFF / 0x8000 in 1.16
    EXPECT_EQ(g.flag(), bit(22));  // IR3 is not among the bits that raise bit 31
}

TEST(GteRtps, ProjectsThroughTheScreenFifo) {
    Gte g;
    // Identity rotation (1.0 = 0x1000), vertex (100, -50, 0), camera at
    // depth 0x200, H = 0x100: n = 0x8000 (one half).
    g.ctrl(RT11RT12, 0x00001000);
    g.ctrl(RT22RT23, 0x00001000);
    g.ctrl(RT33, 0x1000);
    g.ctrl(TRZ, 0x200);
    g.ctrl(H, 0x100);
    g.ctrl(OFX, 160u << 16);
    g.ctrl(OFY, 120u << 16);
    g.ctrl(DQA, 0xFFFFFF00);  // -256
    g.ctrl(DQB, 0x01000000);
    g.data(SXY1, 0x00110011);
    g.data(SXY2, 0x00220022);
    g.data(SZ3, 0x55);
    g.data(VXY0, 0xFFCE0064);  // X 100, Y -50
    g.data(VZ0, 0);
    g.run(kRtps | kSf);
    EXPECT_EQ(g.data(IR1), 100u);
    EXPECT_EQ(g.data(IR2), uint32_t(-50));
    EXPECT_EQ(g.data(IR3), 0x200u);
    EXPECT_EQ(g.data(SZ2), 0x55u);
    EXPECT_EQ(g.data(SZ3), 0x200u);
    // SX = 160 + 100 / 2, SY = 120 - 50 / 2.
    EXPECT_EQ(g.data(SXY0), 0x00110011u);
    EXPECT_EQ(g.data(SXY1), 0x00220022u);
    EXPECT_EQ(g.data(SXY2), (95u << 16) | 210u);
    EXPECT_EQ(g.data(SXYP), (95u << 16) | 210u);
    // MAC0 = 0x1000000 - 256 * 0x8000 = 0x800000, IR0 = 0x800.
    EXPECT_EQ(g.data(MAC0), 0x800000u);
    EXPECT_EQ(g.data(IR0), 0x800u);
    EXPECT_EQ(g.flag(), 0u);
}

TEST(GteRtps, IrZeroSaturationAloneDoesNotRaiseBit31) {
    Gte g;
    g.ctrl(TRZ, 0x100);
    g.ctrl(H, 0x80);
    g.ctrl(DQB, 0x2000000);  // IR0 = 0x2000 clamps to 0x1000
    g.run(kRtps | kSf);
    EXPECT_EQ(g.data(IR0), 0x1000u);
    EXPECT_EQ(g.data(MAC0), 0x2000000u);
    EXPECT_EQ(g.flag(), bit(12));
}

TEST(GteRtps, ScreenSaturation) {
    Gte g;
    g.ctrl(TRZ, 0x100);
    g.ctrl(H, 0x100);          // n = 0x10000
    g.ctrl(OFX, 0x7FFF0000);   // far right: X > 2^31 - 1 as well
    g.ctrl(OFY, 0xFC000000);   // SY = -0x400 exactly: in range
    g.ctrl(TRX, 0x10);         // IR1 = 0x10: X = 0x10 * 0x10000 + OFX
    g.run(kRtps | kSf);
    EXPECT_EQ(g.data(SXY2), 0xFC0003FFu);
    EXPECT_EQ(g.flag(), bit(31) | bit(16) | bit(14));
}

TEST(GteRtpt, ProjectsThreeVerticesAndDepthCuesOnce) {
    Gte g;
    g.ctrl(RT11RT12, 0x00001000);
    g.ctrl(RT22RT23, 0x00001000);
    g.ctrl(RT33, 0x1000);
    g.ctrl(H, 0x100);
    g.ctrl(DQA, 1);
    // Depths 0x100, 0x200, 0x400 from VZ with TRZ = 0.
    g.data(VZ0, 0x100);
    g.data(2, 0x00000002);  // VXY1: X 2
    g.data(3, 0x200);
    g.data(4, 0x00040000);  // VXY2: Y 4
    g.data(5, 0x400);
    g.data(MAC0, 0x12345678);
    g.run(kRtpt | kSf);
    EXPECT_EQ(g.data(SZ1), 0x100u);
    EXPECT_EQ(g.data(SZ2), 0x200u);
    EXPECT_EQ(g.data(SZ3), 0x400u);
    EXPECT_EQ(g.data(SXY0), 0u);
    EXPECT_EQ(g.data(SXY1), 1u);          // 2 * 0x100 / 0x200
    EXPECT_EQ(g.data(SXY2), 1u << 16);    // 4 * 0x100 / 0x400
    EXPECT_EQ(g.data(MAC0), 0x4000u);     // only the last vertex's n
    EXPECT_EQ(g.flag(), 0u);
}

TEST(GteMvmva, FarColourFirstColumnOnlyRaisesFlags) {
    Gte g;
    g.ctrl(RFC, 0x8000);        // 0x8000 * 0x1000 >> 12 = 0x8000: out of IR range
    g.data(VXY0, 0x00000001);   // V0 = (1, 0, 0)
    g.ctrl(RT11RT12, 0x00000001);
    g.run(mvmva(0, 0, 2) | kSf);
    EXPECT_EQ(g.data(MAC1), 0u);  // the result keeps columns 2 and 3 only
    EXPECT_EQ(g.data(IR1), 0u);
    EXPECT_EQ(g.flag(), bit(31) | bit(24));
}

TEST(GteMvmva, SubstituteMatrix) {
    Gte g;
    g.data(RGBC, 0x00000010);   // R = 16: row 1 is (-256, 256, IR0)
    g.data(IR0, 3);
    g.ctrl(RT13RT21, 0x00000007);  // RT13 = 7: row 2
    g.ctrl(RT22RT23, 0x00000005);  // RT22 = 5: row 3
    g.data(IR1, 1);
    g.data(IR2, 2);
    g.data(IR3, 4);
    g.run(mvmva(3, 3, 3));
    EXPECT_EQ(g.data(MAC1), uint32_t(-256 + 512 + 12));
    EXPECT_EQ(g.data(MAC2), 7u * 7u);
    EXPECT_EQ(g.data(MAC3), 5u * 7u);
    EXPECT_EQ(g.flag(), 0u);
}

TEST(GteGpl, AccumulatesIn32BitsWithoutMacFlags) {
    Gte g;
    g.data(MAC1, 0x7FFFFFFF);
    g.data(IR0, 0x1000);
    g.data(IR1, 0x1000);
    g.run(kGpl | kSf);  // MAC1 += 0x1000 * 0x1000 >> 12
    EXPECT_EQ(g.data(MAC1), 0x80000FFFu);
    EXPECT_EQ(g.data(IR1), 0xFFFF8000u);
    // IR1 saturated; the colour push sees a negative red.
    EXPECT_EQ(g.flag(), bit(31) | bit(24) | bit(21));
    EXPECT_EQ(g.data(22) & 0xFF, 0u);
}

TEST(GteAvsz3, AveragesAndSaturatesOtz) {
    Gte g;
    g.ctrl(ZSF3, 0x555);  // about 1/3 in 4.12
    g.data(SZ1, 0x300);
    g.data(SZ2, 0x600);
    g.data(SZ3, 0x900);
    g.run(kAvsz3);
    EXPECT_EQ(g.data(MAC0), 0x555u * 0x1200u);
    EXPECT_EQ(g.data(OTZ), (0x555u * 0x1200u) >> 12);
    EXPECT_EQ(g.flag(), 0u);

    g.ctrl(ZSF3, 0xFFFF);  // -1: negative average clamps to 0
    g.run(kAvsz3);
    EXPECT_EQ(g.data(OTZ), 0u);
    EXPECT_EQ(g.flag(), bit(31) | bit(18));
}

TEST(GteNclip, WindingOfTheScreenTriangle) {
    Gte g;
    g.data(SXY0, 0x00000000);
    g.data(SXY1, 0x00000010);  // (16, 0)
    g.data(SXY2, 0x00100000);  // (0, 16)
    g.run(kNclip);
    EXPECT_EQ(g.data(MAC0), 256u);
    g.data(SXY0, 0x00100000);  // reversed order
    g.data(SXY1, 0x00000010);
    g.data(SXY2, 0x00000000);
    g.run(kNclip);
    EXPECT_EQ(g.data(MAC0), uint32_t(-256));
    EXPECT_EQ(g.flag(), 0u);
}

TEST(GteCommand, FlagStartsClearedAndIgnoresBits20To24) {
    Gte g;
    g.ctrl(FLAG, 0x7FFFF000);
    g.data(SXY1, 0x10);
    g.data(SXY2, 0x00100000);
    g.run(kNclip | 0x1F00000);
    EXPECT_EQ(g.flag(), 0u);
    EXPECT_EQ(g.data(MAC0), 256u);
}

TEST(GteCommand, StartsItsLatency) {
    Gte g;
    const uint64_t before = psx_get_cycle_count();
    g.run(kRtpt);
    EXPECT_EQ(g.cpu.gte_ready_cycle, psx_get_cycle_count() + 22);
    EXPECT_EQ(psx_get_cycle_count(), before);
    // A second command waits for the first.
    g.run(kNclip);
    EXPECT_EQ(psx_get_cycle_count(), before + 22);
    EXPECT_EQ(g.cpu.gte_ready_cycle, before + 22 + 7);
}

} // namespace
