// The controller's rules, driven through its register entry points: DPCR
// enables, the ordering-table clear, slice mode with BA = 0 on the GPU and
// SPU channels, the SPU and GPU completion delays, DICR's writable bits,
// force bit, flags and master flag, completions while a flag is pending,
// cancels, the register map, and the render-pass freeze.
#include "dma_test_util.h"

#include "core/psx_neighbours.h"

using namespace dma_test;

namespace {

class DmaRules : public DmaWorld {};

// ---- DPCR enables -----------------------------------------------------------------

struct DisabledCase {
    const char *name;
    int ch;
    uint32_t bcr;
    uint32_t chcr;
};
void PrintTo(const DisabledCase &c, std::ostream *os) { *os << c.name; }

const DisabledCase kDisabled[] = {
    {"gpu_block_from_ram", 2, bcr(2, 1), chcr(true, 1)},
    {"gpu_linked_list", 2, 0, chcr(true, 2)},
    {"spu_to_ram", 4, bcr(4, 0), chcr(false, 0)},
    {"pio_to_ram", 5, bcr(4, 0), chcr(false, 0)},
    {"otc", 6, bcr(4, 0), chcr(false, 0, true)},
};

class DmaDisabled : public DmaWorld, public ::testing::WithParamInterface<DisabledCase> {};

// A start on a channel that DPCR does not enable moves nothing and stays
// busy; enabling it later starts nothing either; a new CHCR write does.
TEST_P(DmaDisabled, StartMovesNothingUntilRewrittenWhileEnabled) {
    const DisabledCase &c = GetParam();
    for (uint32_t a = 0x1000; a < 0x1040; a += 4) put_ram_word(a, 0xA5A50000u | a);
    put_ram_word(0x1010, 0x00FFFFFFu);  // GP0 no-op; the end of a list
    std::vector<uint32_t> before;
    for (uint32_t a = 0x1000; a < 0x1040; a += 4) before.push_back(ram_word(a));

    dma_write(DMA_REG_DPCR, kDpcrAllEnabled & ~dpcr_enable(c.ch));
    program(c.ch, 0x1010, c.bcr, c.chcr);
    EXPECT_EQ(dma_read(chcr_addr(c.ch)), c.chcr);
    EXPECT_EQ(dma_debug_get_trace(nullptr), 0u);  // no start recorded
    dma_write(DMA_REG_DPCR, kDpcrAllEnabled);
    dma_advance(100000);
    EXPECT_TRUE(busy(c.ch));
    std::vector<uint32_t> after;
    for (uint32_t a = 0x1000; a < 0x1040; a += 4) after.push_back(ram_word(a));
    EXPECT_EQ(after, before);
    EXPECT_EQ(dma_gpu_linked_list_active(), 0);

    dma_write(chcr_addr(c.ch), c.chcr);
    const DmaTraceEntry *ring = nullptr;
    ASSERT_GE(dma_debug_get_trace(&ring), 1u);
    EXPECT_EQ(ring[0].kind, uint32_t(DMA_TRACE_START));
    EXPECT_EQ(ring[0].channel, uint32_t(c.ch));
    dma_advance(100000);
    EXPECT_FALSE(busy(c.ch));
}

INSTANTIATE_TEST_SUITE_P(Table, DmaDisabled, ::testing::ValuesIn(kDisabled),
                         [](const ::testing::TestParamInfo<DisabledCase> &i) { return std::string(i.param.name); });

TEST_F(DmaRules, ResetValues) {
    EXPECT_EQ(dma_read(DMA_REG_DPCR), 0x07654321u);
    EXPECT_EQ(dma_read(DMA_REG_DICR), 0u);
    for (int ch = 0; ch < DMA_CHANNELS; ++ch) {
        EXPECT_EQ(dma_read(madr_addr(ch)), 0u);
        EXPECT_EQ(dma_read(chcr_addr(ch)), 0u);
    }
    // The reset DPCR enables no channel (every enable bit clear).
    dma_write(madr_addr(6), 0x100);
    dma_write(bcr_addr(6), 1);
    put_ram_word(0x100, 0x12345678u);
    dma_write(chcr_addr(6), chcr(false, 0, true));
    EXPECT_EQ(ram_word(0x100), 0x12345678u);
}

// ---- the ordering-table clear ---------------------------------------------------------

struct OtcCase {
    const char *name;
    uint32_t madr;
    uint32_t bs;
    uint32_t chcr;
    uint32_t words;  // entries expected
};
void PrintTo(const OtcCase &c, std::ostream *os) { *os << c.name; }

const OtcCase kOtc[] = {
    {"bs1", 0x80001000u, 1, chcr(false, 0, true), 1},
    {"bs4_kseg1", 0xA0002010u, 4, chcr(false, 0, true), 4},
    // Mode and direction bits do not matter.
    {"bs4_up_from_ram_slice", 0x00002010u, 4, chcr(true, 1), 4},
    {"bs0_is_65536", 0x8003FFFCu, 0, chcr(false, 0, true), 65536},
};

class DmaOtc : public DmaWorld, public ::testing::WithParamInterface<OtcCase> {};

TEST_P(DmaOtc, ClearsDownwardAndEndsWithTheMarker) {
    const OtcCase &c = GetParam();
    const uint32_t start = c.madr & 0x1FFFFCu;
    const uint32_t lowest = start - 4u * (c.words - 1);
    if (lowest >= 4) put_ram_word(lowest - 4, 0xCAFEF00Du);
    put_ram_word(start + 4, 0xBEEFBEEFu);
    dma_write(DMA_REG_DPCR, dpcr_enable(6));
    program(6, c.madr, bcr(c.bs, 0x0001), c.chcr);
    EXPECT_FALSE(busy(6));  // completes at once
    EXPECT_EQ(dma_read(madr_addr(6)), c.madr);  // MADR untouched
    for (uint32_t i = 0; i < c.words; ++i) {
        const uint32_t a = start - 4u * i;
        const uint32_t expected = i + 1 == c.words ? 0x00FFFFFFu : a - 4u;
        ASSERT_EQ(ram_word(a), expected) << "entry " << i;
    }
    if (lowest >= 4) {
        EXPECT_EQ(ram_word(lowest - 4), 0xCAFEF00Du);
    }
    EXPECT_EQ(ram_word(start + 4), 0xBEEFBEEFu);
}

INSTANTIATE_TEST_SUITE_P(Table, DmaOtc, ::testing::ValuesIn(kOtc),
                         [](const ::testing::TestParamInfo<OtcCase> &i) { return std::string(i.param.name); });

// ---- slice mode with BA = 0; SPU and GPU completion delays -------------------------------

// GPU slice mode takes BS x BA as it stands: no word moves, the channel
// completes at once and MADR is the masked start.
TEST_F(DmaRules, GpuSliceModeWithBaZeroMovesNothing) {
    put_ram_word(0x3000, 0x02FFFFFFu);  // a white fill of 16 x 16 at (0, 0)
    put_ram_word(0x3004, 0x00000000u);
    put_ram_word(0x3008, 0x00100010u);
    dma_write(DMA_REG_DPCR, dpcr_enable(2));
    dma_write(DMA_REG_DICR, kDicrMaster | dicr_enable(2));
    program(2, 0x80003000u, bcr(3, 0), chcr(true, 1));
    EXPECT_FALSE(busy(2));
    EXPECT_EQ(dma_read(madr_addr(2)), 0x3000u);
    EXPECT_EQ(gpu_get_vram()[0], 0u);
    EXPECT_TRUE(irq3_raised());
    EXPECT_EQ(dma_read(DMA_REG_DICR) & dicr_flag(2), dicr_flag(2));
}

// The same request on the SPU channel moves BS words (BA = 0 counts as 1).
TEST_F(DmaRules, SpuSliceModeWithBaZeroMovesBsWords) {
    for (uint32_t i = 0; i < 4; ++i) put_ram_word(0x3000 + 4 * i, 0x11111111u * (i + 1));
    dma_write(DMA_REG_DPCR, dpcr_enable(4));
    program(4, 0x3000, bcr(3, 0), chcr(false, 1));  // SPU to RAM: the SPU gives zeros
    EXPECT_EQ(ram_word(0x3000), 0u);
    EXPECT_EQ(ram_word(0x3008), 0u);
    EXPECT_EQ(ram_word(0x300C), 0x44444444u);
    EXPECT_EQ(dma_read(madr_addr(4)), 0x300Cu);
    EXPECT_TRUE(busy(4));  // the completion waits 3 x 48 cycles
}

struct DelayCase {
    const char *name;
    int ch;
    uint32_t bcr;
    uint32_t chcr;
    uint32_t cycles;  // until the completion
};
void PrintTo(const DelayCase &c, std::ostream *os) { *os << c.name; }

const DelayCase kDelays[] = {
    {"spu_16_words", 4, bcr(16, 0), chcr(true, 0), 16 * 48},
    {"spu_slice_16x2", 4, bcr(16, 2), chcr(true, 1), 32 * 48},
    {"spu_to_ram_1_word", 4, bcr(1, 0), chcr(false, 0), 48},
    {"gpu_block_3_words", 2, bcr(3, 0), chcr(true, 0), 3},
    {"gpu_slice_1x3", 2, bcr(1, 3), chcr(true, 1), 3},
};

class DmaDelay : public DmaWorld, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(DmaDelay, CompletesAfterItsCycles) {
    const DelayCase &c = GetParam();
    put_ram_word(0x4000, 0x02000000u);  // GP0 fill of nothing (0 x 0): three words
    put_ram_word(0x4004, 0x00000000u);
    put_ram_word(0x4008, 0x00000000u);
    dma_write(DMA_REG_DPCR, dpcr_enable(c.ch));
    dma_write(DMA_REG_DICR, kDicrMaster | dicr_enable(c.ch));
    program(c.ch, 0x4000, c.bcr, c.chcr);
    EXPECT_EQ(dma_cycles_to_internal_event(), c.cycles);
    EXPECT_EQ(dma_cycles_to_irq(1u << 3), c.cycles);
    EXPECT_EQ(dma_cycles_to_deliverable_irq(1u << 3), c.cycles);
    EXPECT_EQ(dma_cycles_to_irq(~(1u << 3)), 0xFFFFFFFFu);
    dma_advance(c.cycles - 1);
    EXPECT_TRUE(busy(c.ch));
    EXPECT_FALSE(irq3_raised());
    EXPECT_EQ(dma_cycles_to_internal_event(), 1u);
    dma_advance(1);
    EXPECT_FALSE(busy(c.ch));
    EXPECT_TRUE(irq3_raised());
    EXPECT_EQ(dma_cycles_to_internal_event(), 0xFFFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(Table, DmaDelay, ::testing::ValuesIn(kDelays),
                         [](const ::testing::TestParamInfo<DelayCase> &i) { return std::string(i.param.name); });

// A completion the DICR enables do not let through is not deliverable.
TEST_F(DmaRules, DeliverableCountsOnlyEnabledChannels) {
    dma_write(DMA_REG_DPCR, dpcr_enable(4));
    dma_write(DMA_REG_DICR, kDicrMaster | dicr_enable(2));
    program(4, 0x4000, bcr(2, 0), chcr(true, 0));
    EXPECT_EQ(dma_cycles_to_irq(0xFFFFFFFFu), 96u);
    EXPECT_EQ(dma_cycles_to_deliverable_irq(0xFFFFFFFFu), 0xFFFFFFFFu);
    dma_write(DMA_REG_DICR, dicr_enable(4));  // master enable off
    EXPECT_EQ(dma_cycles_to_deliverable_irq(0xFFFFFFFFu), 0xFFFFFFFFu);
}

// GP0 words reach the GPU inside the start; only the completion waits.
TEST_F(DmaRules, GpuBlockWordsArriveAtOnce) {
    put_ram_word(0x5000, 0x020000FFu);  // red fill
    put_ram_word(0x5004, 0x00000000u);
    put_ram_word(0x5008, 0x00010010u);  // 16 x 1
    dma_write(DMA_REG_DPCR, dpcr_enable(2));
    program(2, 0x5000, bcr(3, 0), chcr(true, 0));
    EXPECT_EQ(gpu_get_vram()[0], 0x001Fu);
    EXPECT_EQ(dma_read(madr_addr(2)), 0x500Cu);
    EXPECT_TRUE(busy(2));
}

// ---- DICR -----------------------------------------------------------------------------

TEST_F(DmaRules, DicrWritableBitsAndReadForm) {
    dma_write(DMA_REG_DICR, 0x00007F80u);  // bits 7-14 are not writable
    EXPECT_EQ(dma_read(DMA_REG_DICR), 0u);
    dma_write(DMA_REG_DICR, 0x80FF007Fu);  // bit 31 is computed, never stored
    EXPECT_EQ(dma_read(DMA_REG_DICR), 0x00FF007Fu);
    EXPECT_EQ(dma_get_dicr(), 0x00FF007Fu);
    EXPECT_FALSE(irq3_raised());
}

TEST_F(DmaRules, ForceBitRaisesAtOnceAndOnlyOnTheRisingEdge) {
    dma_write(DMA_REG_DICR, kDicrForce);
    EXPECT_TRUE(irq3_raised());
    EXPECT_EQ(dma_read(DMA_REG_DICR), kDicrForce | kDicrMasterFlag);
    i_stat = 0;
    dma_write(DMA_REG_DICR, kDicrForce | 0x1);  // still set: no new edge
    EXPECT_FALSE(irq3_raised());
    dma_write(DMA_REG_DICR, 0);
    EXPECT_EQ(dma_read(DMA_REG_DICR), 0u);
    dma_write(DMA_REG_DICR, kDicrForce);
    EXPECT_TRUE(irq3_raised());
}

// Writing 1 to a flag clears it, writing 0 keeps it.
TEST_F(DmaRules, FlagsClearOnlyWhereOneIsWritten) {
    dma_write(DMA_REG_DPCR, dpcr_enable(5) | dpcr_enable(6));
    const uint32_t enables = kDicrMaster | dicr_enable(5) | dicr_enable(6);
    dma_write(DMA_REG_DICR, enables);
    program(6, 0x100, bcr(1, 0), chcr(false, 0, true));
    program(5, 0x200, bcr(1, 0), chcr(false, 0));
    EXPECT_EQ(dma_read(DMA_REG_DICR), enables | dicr_flag(5) | dicr_flag(6) | kDicrMasterFlag);
    dma_write(DMA_REG_DICR, enables);  // zeros keep the flags
    EXPECT_EQ(dma_read(DMA_REG_DICR), enables | dicr_flag(5) | dicr_flag(6) | kDicrMasterFlag);
    dma_write(DMA_REG_DICR, enables | dicr_flag(6));
    EXPECT_EQ(dma_read(DMA_REG_DICR), enables | dicr_flag(5) | kDicrMasterFlag);
    // A byte store to the flag lane clears there and leaves the enables.
    dma_write_masked(DMA_REG_DICR, dicr_flag(5), 0xFF000000u);
    EXPECT_EQ(dma_read(DMA_REG_DICR), enables);
    // A halfword store to the upper lanes replaces the enables only there.
    dma_write_masked(DMA_REG_DICR, 0x00010000u, 0xFFFF0000u);
    EXPECT_EQ(dma_read(DMA_REG_DICR), 0x00010000u);
}

// With the master enable off no flag is set, even with the channel's own
// enable on, and turning the master enable on later raises nothing.
TEST_F(DmaRules, MasterEnableOffSetsNoFlag) {
    dma_write(DMA_REG_DPCR, dpcr_enable(6));
    dma_write(DMA_REG_DICR, dicr_enable(6));
    program(6, 0x100, bcr(1, 0), chcr(false, 0, true));
    EXPECT_EQ(dma_read(DMA_REG_DICR), dicr_enable(6));
    dma_write(DMA_REG_DICR, dicr_enable(6) | kDicrMaster);
    EXPECT_FALSE(irq3_raised());
    EXPECT_EQ(dma_read(DMA_REG_DICR), dicr_enable(6) | kDicrMaster);
}

// A flag left pending by a master enable turned off raises the interrupt
// once the master enable comes back (the master flag rises).
TEST_F(DmaRules, MasterEnableOnOverAPendingFlagRaises) {
    dma_write(DMA_REG_DPCR, dpcr_enable(6));
    dma_write(DMA_REG_DICR, kDicrMaster | dicr_enable(6));
    program(6, 0x100, bcr(1, 0), chcr(false, 0, true));
    ASSERT_TRUE(irq3_raised());
    dma_write(DMA_REG_DICR, dicr_enable(6));
    EXPECT_EQ(dma_read(DMA_REG_DICR), dicr_enable(6) | dicr_flag(6));  // no master flag
    i_stat = 0;
    dma_write(DMA_REG_DICR, dicr_enable(6) | kDicrMaster);
    EXPECT_TRUE(irq3_raised());
}

// While one flag is pending another completion sets its flag but raises no
// second interrupt; after the guest clears every flag the next one does.
TEST_F(DmaRules, CompletionWhileAFlagIsPending) {
    dma_write(DMA_REG_DPCR, dpcr_enable(5) | dpcr_enable(6));
    const uint32_t enables = kDicrMaster | dicr_enable(5) | dicr_enable(6);
    dma_write(DMA_REG_DICR, enables);
    program(6, 0x100, bcr(1, 0), chcr(false, 0, true));
    ASSERT_TRUE(irq3_raised());
    i_stat = 0;
    program(5, 0x200, bcr(1, 0), chcr(false, 0));
    EXPECT_FALSE(irq3_raised());
    EXPECT_EQ(dma_read(DMA_REG_DICR) & 0x7F000000u, dicr_flag(5) | dicr_flag(6));
    dma_write(DMA_REG_DICR, enables | 0x7F000000u);  // acknowledge all
    EXPECT_FALSE(irq3_raised());
    EXPECT_EQ(dma_read(DMA_REG_DICR), enables);
    program(5, 0x200, bcr(1, 0), chcr(false, 0));
    EXPECT_TRUE(irq3_raised());
}

// A pending force bit holds the master flag up: completions raise nothing.
TEST_F(DmaRules, ForceBitPendingSuppressesCompletionEdges) {
    dma_write(DMA_REG_DPCR, dpcr_enable(6));
    dma_write(DMA_REG_DICR, kDicrForce | kDicrMaster | dicr_enable(6));
    i_stat = 0;
    program(6, 0x100, bcr(1, 0), chcr(false, 0, true));
    EXPECT_FALSE(irq3_raised());
    EXPECT_EQ(dma_read(DMA_REG_DICR) & dicr_flag(6), dicr_flag(6));
}

// ---- cancels, restarts, the register map ------------------------------------------------

// A CHCR write with the busy bit clear drops a waiting completion: no flag,
// no interrupt, and CHCR keeps the value written.
TEST_F(DmaRules, CancelDropsTheDelayedCompletion) {
    dma_write(DMA_REG_DPCR, dpcr_enable(4));
    dma_write(DMA_REG_DICR, kDicrMaster | dicr_enable(4));
    program(4, 0x100, bcr(4, 0), chcr(true, 0));
    ASSERT_TRUE(busy(4));
    dma_write(chcr_addr(4), 0x00000201u);
    EXPECT_EQ(dma_read(chcr_addr(4)), 0x00000201u);
    EXPECT_EQ(dma_cycles_to_internal_event(), 0xFFFFFFFFu);
    dma_advance(1000);
    EXPECT_FALSE(irq3_raised());
    EXPECT_EQ(dma_read(DMA_REG_DICR) & 0x7F000000u, 0u);
}

// A narrow CHCR store that does not cover bit 24 only merges its lanes.
TEST_F(DmaRules, NarrowChcrStoreOutsideTheStartLaneStartsNothing) {
    dma_write(DMA_REG_DPCR, dpcr_enable(6));
    dma_write(madr_addr(6), 0x100);
    dma_write(bcr_addr(6), 1);
    put_ram_word(0x100, 0x5555AAAAu);
    dma_write_masked(chcr_addr(6), 0x00000002u, 0x000000FFu);
    EXPECT_EQ(ram_word(0x100), 0x5555AAAAu);
    dma_write_masked(chcr_addr(6), 0x11000000u, 0xFF000000u);  // the start lane
    EXPECT_EQ(ram_word(0x100), 0x00FFFFFFu);
    EXPECT_EQ(dma_read(chcr_addr(6)), 0x00000002u);  // busy and trigger cleared
}

TEST_F(DmaRules, TriggerBitIsClearedAtTheStart) {
    dma_write(DMA_REG_DPCR, dpcr_enable(4));
    program(4, 0x100, bcr(1, 0), chcr(true, 0) | kChcrTrigger);
    EXPECT_EQ(dma_read(chcr_addr(4)), chcr(true, 0));
}

TEST_F(DmaRules, RegisterMapAndOpenBus) {
    dma_write(madr_addr(3), 0xFFFFFFFFu);
    dma_write(bcr_addr(3), 0x89ABCDEFu);
    EXPECT_EQ(dma_read(madr_addr(3)), 0xFFFFFFFFu);  // stored whole
    EXPECT_EQ(dma_read(bcr_addr(3)), 0x89ABCDEFu);
    dma_write_masked(bcr_addr(3), 0x00001200u, 0x0000FF00u);
    EXPECT_EQ(dma_read(bcr_addr(3)), 0x89AB12EFu);
    dma_write_masked(DMA_REG_DPCR, 0x00800000u, 0x00FF0000u);
    EXPECT_EQ(dma_read(DMA_REG_DPCR), 0x07804321u);

    const uint64_t reads = g_io_openbus_reads, writes = g_io_openbus_writes;
    dma_write(madr_addr(3) + 0xC, 0x1234u);  // the fourth word of a block
    EXPECT_EQ(dma_read(madr_addr(3) + 0xC), 0u);
    EXPECT_EQ(g_io_openbus_reads, reads);
    EXPECT_EQ(g_io_openbus_writes, writes);
    EXPECT_EQ(dma_read(0x1F8010F8u), 0u);
    EXPECT_EQ(dma_read(0x1F8010FCu), 0u);
    dma_write(0x1F8010F8u, 1);
    EXPECT_EQ(g_io_openbus_reads, reads + 2);
    EXPECT_EQ(g_io_openbus_writes, writes + 1);
}

// PIO: to RAM writes zeros, MADR moves past the last word.
TEST_F(DmaRules, PioWritesZerosAndAdvancesMadr) {
    for (uint32_t a = 0x600; a < 0x614; a += 4) put_ram_word(a, 0xFFFFFFFFu);
    dma_write(DMA_REG_DPCR, dpcr_enable(5));
    program(5, 0x80000604u, bcr(3, 0), chcr(false, 0));
    EXPECT_EQ(ram_word(0x600), 0xFFFFFFFFu);
    EXPECT_EQ(ram_word(0x604), 0u);
    EXPECT_EQ(ram_word(0x60C), 0u);
    EXPECT_EQ(ram_word(0x610), 0xFFFFFFFFu);
    EXPECT_EQ(dma_read(madr_addr(5)), 0x610u);
    EXPECT_FALSE(busy(5));
}

// Transfers wrap inside RAM.
TEST_F(DmaRules, TransfersWrapInsideRam) {
    dma_write(DMA_REG_DPCR, dpcr_enable(5));
    put_ram_word(0x1FFFFC, 0xFFFFFFFFu);
    put_ram_word(0x0, 0xFFFFFFFFu);
    program(5, 0x801FFFFCu, bcr(2, 0), chcr(false, 0));
    EXPECT_EQ(ram_word(0x1FFFFC), 0u);
    EXPECT_EQ(ram_word(0x0), 0u);
    EXPECT_EQ(dma_read(madr_addr(5)), 0x4u);
}

// While the controller moves data the bus sees its context.
TEST_F(DmaRules, ContextIsPublishedOnlyDuringTheMove) {
    g_debug_last_store_pc = 0x80012340u;
    dma_write(DMA_REG_DPCR, dpcr_enable(6));
    program(6, 0x100, bcr(1, 0), chcr(false, 0, true));
    EXPECT_EQ(g_dma_exec_depth, 0);
    EXPECT_EQ(g_dma_cur_ch, -1);
    EXPECT_EQ(g_dma_initiator_pc, 0x80012340u);
    EXPECT_EQ(g_dma_cur_madr, 0x100u);
    EXPECT_EQ(g_dma_cur_bcr, 1u);
    g_debug_last_store_pc = 0;
}

// ---- the render-pass freeze -------------------------------------------------------------

TEST_F(DmaRules, RenderPassCompletesAtOnce) {
    dma_write(DMA_REG_DPCR, dpcr_enable(2) | dpcr_enable(4));
    put_ram_word(0x700, 0x00000800u);  // one empty node -> 0x800
    put_ram_word(0x800, 0x01FFFFFFu);  // one GP0 word, then the end
    put_ram_word(0x804, 0x00000000u);  // GP0 no-op
    g_psx_render_pass_active = 1;
    program(4, 0x100, bcr(2, 0), chcr(true, 0));
    EXPECT_FALSE(busy(4));
    program(2, 0x700, 0, chcr(true, 2));
    EXPECT_FALSE(busy(2));
    EXPECT_EQ(dma_gpu_linked_list_active(), 0);
    EXPECT_EQ(dma_read(madr_addr(2)), 0x00FFFFFFu);
    g_psx_render_pass_active = 0;
}

// ---- linked-list starts ---------------------------------------------------------------------

// A second start while a walk runs is counted and ignored.
TEST_F(DmaRules, SecondLinkedListStartIsRefused) {
    dma_write(DMA_REG_DPCR, dpcr_enable(2));
    put_ram_word(0x700, 0x00000704u);
    put_ram_word(0x704, 0x00FFFFFFu);
    DmaGpuOtStats before;
    dma_debug_get_gpu_ot_stats(&before);
    program(2, 0x700, 0, chcr(true, 2));
    ASSERT_EQ(dma_gpu_linked_list_active(), 1);
    dma_write(madr_addr(2), 0x704);
    dma_write(chcr_addr(2), chcr(true, 2));
    DmaGpuOtStats after;
    dma_debug_get_gpu_ot_stats(&after);
    EXPECT_EQ(after.walks_started, before.walks_started + 1);
    EXPECT_EQ(after.starts_refused, before.starts_refused + 1);
    EXPECT_EQ(after.walk_active, 1);
    dma_advance(2);  // the first walk goes on: two headers
    EXPECT_FALSE(busy(2));
    dma_debug_get_gpu_ot_stats(&after);
    EXPECT_EQ(after.walks_completed, before.walks_completed + 1);
    EXPECT_EQ(after.last_nodes, 2u);
    EXPECT_EQ(after.last_words, 2u);
}

// Clearing the busy bit stops a walk: no completion, the cancel recorded.
TEST_F(DmaRules, CancelStopsTheWalk) {
    dma_write(DMA_REG_DPCR, dpcr_enable(2));
    dma_write(DMA_REG_DICR, kDicrMaster | dicr_enable(2));
    put_ram_word(0x700, 0x00000704u);
    put_ram_word(0x704, 0x00FFFFFFu);
    program(2, 0x700, 0, chcr(true, 2));
    dma_read(chcr_addr(2));  // a poll during the walk
    dma_advance(1);
    g_debug_last_store_pc = 0x80055550u;
    dma_write(chcr_addr(2), 0x00000401u);
    g_debug_last_store_pc = 0;
    EXPECT_EQ(dma_gpu_linked_list_active(), 0);
    dma_advance(100);
    EXPECT_FALSE(irq3_raised());
    DmaGpuOtStats s;
    dma_debug_get_gpu_ot_stats(&s);
    ASSERT_GE(s.cancel_count, 1u);
    const DmaGpuOtCancel &r = s.cancels[(s.cancel_count - 1) & 7];
    EXPECT_EQ(r.store_pc, 0x80055550u);
    EXPECT_EQ(r.chcr, 0x00000401u);
    EXPECT_EQ(r.nodes, 1u);
    EXPECT_EQ(r.chcr_reads, 1u);
}

// A walk waits while DPCR disables channel 2 and resumes when enabled.
TEST_F(DmaRules, WalkWaitsWhileTheChannelIsDisabled) {
    dma_write(DMA_REG_DPCR, dpcr_enable(2));
    put_ram_word(0x700, 0x00FFFFFFu);
    program(2, 0x700, 0, chcr(true, 2));
    dma_write(DMA_REG_DPCR, 0);
    EXPECT_EQ(dma_cycles_to_internal_event(), 0xFFFFFFFFu);
    dma_advance(50);
    EXPECT_TRUE(busy(2));
    dma_write(DMA_REG_DPCR, dpcr_enable(2));
    EXPECT_EQ(dma_cycles_to_internal_event(), 1u);
    dma_advance(1);
    EXPECT_FALSE(busy(2));
}

// The debug state shows a running walk and waiting completions.
TEST_F(DmaRules, DebugStateShowsWhatRuns) {
    dma_write(DMA_REG_DPCR, dpcr_enable(2) | dpcr_enable(4));
    put_ram_word(0x700, 0x02FFFFFFu);
    program(2, 0x700, 0, chcr(true, 2));
    program(4, 0x100, bcr(2, 0), chcr(true, 0));
    dma_advance(2);  // header, then the first payload word
    DmaDebugState st;
    ASSERT_EQ(dma_debug_get_state(&st), &st);
    EXPECT_EQ(st.dpcr, dpcr_enable(2) | dpcr_enable(4));
    EXPECT_EQ(st.ch[2].busy, 1u);
    EXPECT_EQ(st.ch[2].remaining, 1u);  // one payload word left
    EXPECT_EQ(st.ch[2].cycles, 1u);
    EXPECT_EQ(st.ch[4].busy, 1u);
    EXPECT_EQ(st.ch[4].remaining, 2u);
    EXPECT_EQ(st.ch[4].cycles, 96u - 2u);
    EXPECT_EQ(st.ch[6].busy, 0u);
    EXPECT_EQ(dma_debug_get_state(nullptr), nullptr);
}

// The trace records starts, completions and DICR writes with their context.
TEST_F(DmaRules, TraceRecordsStartCompletionAndDicrWrites) {
    dma_write(DMA_REG_DPCR, dpcr_enable(6));
    dma_write(DMA_REG_DICR, kDicrMaster | dicr_enable(6));
    program(6, 0x100, bcr(1, 0), chcr(false, 0, true));
    const DmaTraceEntry *ring = nullptr;
    const uint64_t n = dma_debug_get_trace(&ring);
    ASSERT_EQ(n, 3u);
    const DmaTraceEntry &w = ring[0], &s = ring[1], &c = ring[2];
    EXPECT_EQ(w.kind, 0x57u);
    EXPECT_EQ(w.channel, 0xFFFFFFFFu);
    EXPECT_EQ(w.reg_addr, 0x1F8010F4u);
    EXPECT_EQ(w.value_written, kDicrMaster | dicr_enable(6));
    EXPECT_EQ(w.lane_mask, 0xFFFFFFFFu);
    EXPECT_EQ(w.dicr_after, kDicrMaster | dicr_enable(6));
    EXPECT_EQ(s.kind, 0x53u);
    EXPECT_EQ(s.channel, 6u);
    EXPECT_EQ(s.value, 1u);
    EXPECT_EQ(s.seq, 1u);
    EXPECT_EQ(c.kind, 0x43u);
    EXPECT_EQ(c.dicr_before, kDicrMaster | dicr_enable(6));
    EXPECT_EQ(c.dicr_after, kDicrMaster | dicr_enable(6) | dicr_flag(6) | kDicrMasterFlag);
    EXPECT_EQ(c.i_stat_before & 8u, 0u);
    EXPECT_EQ(c.i_stat_after & 8u, 8u);
    dma_debug_clear_trace();
    EXPECT_EQ(dma_debug_get_trace(nullptr), 0u);
}

}  // namespace
