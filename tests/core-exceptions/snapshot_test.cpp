// Snapshot section 4 of the interrupt controller: I_STAT, I_MASK and the
// vertical-blank phase; the older 8-byte form; every other size, any bit
// above the eleven lines and a phase no live machine holds refused with the
// state unchanged.
#include "exc_world.h"

#include "core/psx_video_timing.h"

namespace {

using Snapshot = ExcWorld;

void put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

TEST_F(Snapshot, WritesTheThreeWordsLittleEndian) {
    i_stat = 0x0405u;
    i_mask = 0x07FFu;
    interrupts_set_cycles_since_vblank(0x00012345u);
    EXPECT_EQ(interrupts_snapshot_bytes(), 12u);
    uint8_t out[12];
    ASSERT_EQ(interrupts_snapshot_write(out, sizeof out), 1);
    const uint8_t want[12] = {0x05, 0x04, 0, 0, 0xFF, 0x07, 0, 0, 0x45, 0x23, 0x01, 0};
    EXPECT_EQ(std::memcmp(out, want, 12), 0);
    EXPECT_EQ(interrupts_snapshot_write(out, 11), 0);
}

TEST_F(Snapshot, ReadsTwelveBytesAndRefreshesIp2) {
    uint8_t in[12];
    put32(in, 0x0004u);
    put32(in + 4, 0x0004u);
    put32(in + 8, 777u);
    ASSERT_EQ(interrupts_snapshot_read(in, 12), 1);
    EXPECT_EQ(i_stat, 4u);
    EXPECT_EQ(i_mask, 4u);
    EXPECT_EQ(interrupts_get_cycles_since_vblank(), 777u);
    EXPECT_TRUE(cpu.cop0[PSX_COP0_CAUSE] & (1u << 10));
}

TEST_F(Snapshot, EightBytesCarryNoVblankPhase) {
    interrupts_set_cycles_since_vblank(999u);
    uint8_t in[8];
    put32(in, 0x0001u);
    put32(in + 4, 0x0000u);
    ASSERT_EQ(interrupts_snapshot_read(in, 8), 1);
    EXPECT_EQ(i_stat, 1u);
    EXPECT_EQ(i_mask, 0u);
    EXPECT_EQ(interrupts_get_cycles_since_vblank(), 0u);
    EXPECT_FALSE(cpu.cop0[PSX_COP0_CAUSE] & (1u << 10));
}

class SnapshotRefusal : public ExcWorld, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(SnapshotRefusal, OtherSizesChangeNothing) {
    i_stat = 0x21u;
    i_mask = 0x30u;
    interrupts_set_cycles_since_vblank(4242u);
    uint8_t in[32];
    std::memset(in, 0x01, sizeof in);
    EXPECT_EQ(interrupts_snapshot_read(in, GetParam()), 0);
    EXPECT_EQ(i_stat, 0x21u);
    EXPECT_EQ(i_mask, 0x30u);
    EXPECT_EQ(interrupts_get_cycles_since_vblank(), 4242u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SnapshotRefusal, ::testing::Values(0u, 4u, 7u, 9u, 11u, 13u, 16u, 32u));

TEST_F(Snapshot, BitsAboveTheLinesAreRefused) {
    i_stat = 0x21u;
    i_mask = 0x30u;
    interrupts_set_cycles_since_vblank(4242u);
    for (int word = 0; word < 2; ++word) {
        uint8_t in[12] = {};
        put32(in + 4 * word, 0x800u);
        EXPECT_EQ(interrupts_snapshot_read(in, 12), 0);
        EXPECT_EQ(interrupts_snapshot_read(in, 8), 0);
    }
    EXPECT_EQ(interrupts_snapshot_read(nullptr, 12), 0);
    EXPECT_EQ(i_stat, 0x21u);
    EXPECT_EQ(i_mask, 0x30u);
    EXPECT_EQ(interrupts_get_cycles_since_vblank(), 4242u);
}

// A due vertical blank is held back at most while a handler runs or card
// traffic keeps the serial port moving: a phase of twelve PAL periods is the
// most a section may carry. Beyond it the section is refused before any
// field is taken, so a phase such as 0xFFFFFFFF never reaches the next
// service (which would raise some 7,600 blanks in a row).
TEST_F(Snapshot, AVblankPhaseBeyondTheHoldIsRefusedWithNothingChanged) {
    constexpr uint32_t kLimit = 12u * 677376u;
    i_stat = 0x21u;
    i_mask = 0x30u;
    interrupts_set_cycles_since_vblank(4242u);
    const uint32_t cause = cpu.cop0[PSX_COP0_CAUSE];
    for (uint32_t phase : {kLimit + 1u, 0x80000000u, 0xFFFFFFFFu}) {
        uint8_t in[12];
        put32(in, 0x0004u);  // valid registers: only the phase is wrong
        put32(in + 4, 0x0004u);
        put32(in + 8, phase);
        EXPECT_EQ(interrupts_snapshot_read(in, 12), 0) << phase;
        EXPECT_EQ(i_stat, 0x21u);
        EXPECT_EQ(i_mask, 0x30u);
        EXPECT_EQ(interrupts_get_cycles_since_vblank(), 4242u);
        EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE], cause);
    }
}

TEST_F(Snapshot, HeldVblankPhasesUpToTheLimitAreTaken) {
    constexpr uint32_t kLimit = 12u * 677376u;
    for (uint32_t phase : {g_psx_vblank_cycles, 11u * g_psx_vblank_cycles, kLimit}) {
        uint8_t in[12];
        put32(in, 0);
        put32(in + 4, 0);
        put32(in + 8, phase);
        ASSERT_EQ(interrupts_snapshot_read(in, 12), 1) << phase;
        EXPECT_EQ(interrupts_get_cycles_since_vblank(), phase);
    }
    // Eleven NTSC periods held: the next service raises those eleven.
    uint8_t in[12];
    put32(in, 0);
    put32(in + 4, 0);
    put32(in + 8, 11u * g_psx_vblank_cycles + 5u);
    ASSERT_EQ(interrupts_snapshot_read(in, 12), 1);
    const uint64_t raised = interrupts_vblank_raise_count();
    psx_advance_cycles(1);
    EXPECT_EQ(interrupts_vblank_raise_count() - raised, 11u);
    EXPECT_EQ(interrupts_get_cycles_since_vblank(), 6u);
}

TEST_F(Snapshot, RoundTrip) {
    i_stat = 0x7FFu;
    i_mask = 0x155u;
    interrupts_set_cycles_since_vblank(123456u);
    uint8_t buf[12];
    ASSERT_EQ(interrupts_snapshot_write(buf, 12), 1);
    i_stat = i_mask = 0;
    interrupts_set_cycles_since_vblank(0);
    ASSERT_EQ(interrupts_snapshot_read(buf, 12), 1);
    EXPECT_EQ(i_stat, 0x7FFu);
    EXPECT_EQ(i_mask, 0x155u);
    EXPECT_EQ(interrupts_get_cycles_since_vblank(), 123456u);
}

}  // namespace
