// The memory map: mirroring in 2 and 8 MiB, the regions beside RAM, KSEG2
// and the cache-control word, the I/O fan-out with its lanes, the register
// files kept by the bus, cache isolation, host stores at the ends of the
// arrays, the GP0 source rule and memory_init's BIOS checks.
#include <gtest/gtest.h>

#include <vector>

#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_neighbours.h"
#include "core/timers.h"
#include "neighbour_fakes.h"
#include "test_support.h"
#include "test_units.h"

namespace {

class Bus : public ::testing::Test {
protected:
    // The fakes record calls in globals, so a test has to start from an empty record.
    void SetUp() override { fakes_reset(); }
};

void use_8mb() {
    // The first call just records the wish; the RAM size changes when the second applies it.
    psx_mod_set_main_ram_8mb(1);
    psx_ram_apply_size_request();
}

// ------------------------------------------------------------- mirroring

TEST_F(Bus, TwoMegabytesAppearFourTimesInEverySegment) {
    psx_write_word(0x80000100u, 0x11223344u);
    // The three segments are views of one physical space, and 2 MiB repeats four times in the 8
    // MiB window, so twelve addresses reach the word. Bytes are little-endian: the byte at 0x101
    // is 0x33 and the halfword at 0x102 is 0x1122.
    for (uint32_t seg : {0x00000000u, 0x80000000u, 0xA0000000u}) {
        for (uint32_t mirror : {0u, 0x200000u, 0x400000u, 0x600000u}) {
            SCOPED_TRACE(seg | mirror);
            EXPECT_EQ(psx_read_word(seg | mirror | 0x100u), 0x11223344u);
            EXPECT_EQ(psx_read_half(seg | mirror | 0x102u), 0x1122u);
            EXPECT_EQ(psx_read_byte(seg | mirror | 0x101u), 0x33u);
        }
    }
    // A store through a mirror lands on the same word.
    psx_write_byte(0xA0600103u, 0xEEu);
    // 0xA0600103 without segment and mirror bits is 0x103, the top byte of the word at 0x100, so
    // 0x11 turns into 0xEE.
    EXPECT_EQ(ram_word_at(0x100), 0xEE223344u);
    EXPECT_EQ(memory_get_ram_bytes(), 0x200000u);
    EXPECT_EQ(psx_ram_8mb_active(), 0);
}

TEST_F(Bus, EightMegabytesAreEightDistinctMegabytes) {
    use_8mb();
    EXPECT_EQ(g_psx_ram_mask, 0x7FFFFFu);
    EXPECT_EQ(memory_get_ram_bytes(), 0x800000u);
    EXPECT_EQ(psx_ram_8mb_active(), 1);
    psx_write_word(0x80000100u, 0x11223344u);
    psx_write_word(0x80200100u, 0x55667788u);
    psx_write_word(0xA07FFFFCu, 0x99AABBCCu);
    EXPECT_EQ(psx_read_word(0x00000100u), 0x11223344u);
    EXPECT_EQ(psx_read_word(0x00200100u), 0x55667788u);
    // Nothing was stored at offset 0x100 of the third 2 MiB; with mirroring it would show one of
    // the stores above.
    EXPECT_EQ(psx_read_word(0x00400100u), 0u);
    EXPECT_EQ(psx_read_word(0x807FFFFCu), 0x99AABBCCu);
    EXPECT_EQ(ram_word_at(0x7FFFFC), 0x99AABBCCu);
}

TEST_F(Bus, TheSizeRequestAppliesAtTheNextInitOnly) {
    psx_mod_set_main_ram_8mb(1);
    EXPECT_EQ(memory_get_ram_bytes(), 0x200000u);  // not yet applied
    psx_ram_reset_size_request();
    psx_ram_apply_size_request();
    EXPECT_EQ(memory_get_ram_bytes(), 0x200000u);  // the reset dropped it
    EXPECT_EQ(psx_mod_set_main_ram_8mb(1), 1);
    // The init inside load_pattern_bios applies the waiting request, so the RAM grows without a
    // separate apply call.
    load_pattern_bios();
    EXPECT_EQ(memory_get_ram_bytes(), 0x800000u);
}

// ------------------------------------------------------------- regions

TEST_F(Bus, RegionsBesideRamReadAsTheMapSays) {
    load_pattern_bios();
    struct Case {
        uint32_t address;
        int width;
        uint32_t expected;
    };
    // The rows pin down what the gaps return: the empty mod pool gives all ones, cut to the access
    // width, while the empty GPU pool and the plain gaps give 0. Narrow ROM reads take their lane,
    // so the halfword at 0x12346 is the upper half of the word at 0x12344.
    const Case cases[] = {
        {0x01000010u, 4, 0u},            // nothing
        {0x1EFFFFFCu, 4, 0u},            // nothing, just below the mod pool
        {0x1F000000u, 4, 0xFFFFFFFFu},   // the empty mod pool: all ones
        {0x9F000002u, 2, 0xFFFFu},
        {0xBF000003u, 1, 0xFFu},
        {0x00800000u, 4, 0u},            // the empty GPU pool
        {0x1F800400u, 4, 0u},            // past the scratchpad
        {0x1F804000u, 4, 0u},            // past the I/O window
        {0x1FC80000u, 4, 0u},            // past the ROM
        {0x1FC00000u, 4, bios_pattern_word(0)},
        {0xBFC7FFFCu, 4, bios_pattern_word(0x7FFFC)},
        {0x9FC12346u, 2, bios_pattern_word(0x12344) >> 16},
        {0xBFC00005u, 1, bios_pattern_byte(5)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        uint32_t v = c.width == 4 ? psx_read_word(c.address) : c.width == 2 ? psx_read_half(c.address)
                                                                            : psx_read_byte(c.address);
        EXPECT_EQ(v, c.expected);
    }
    // The ROM ignores stores; nothing lands anywhere else either.
    psx_write_word(0xBFC00000u, 0u);
    EXPECT_EQ(psx_read_word(0xBFC00000u), bios_pattern_word(0));
    psx_write_word(0x01000010u, 0x12345678u);
    EXPECT_EQ(psx_read_word(0x01000010u), 0u);
}

TEST_F(Bus, TheScratchpadAnswersThroughEverySegment) {
    psx_write_word(0x1F800020u, 0xA1B2C3D4u);
    EXPECT_EQ(psx_read_word(0x9F800020u), 0xA1B2C3D4u);
    EXPECT_EQ(psx_read_word(0xBF800020u), 0xA1B2C3D4u);
    psx_write_half(0xBF800022u, 0x5566u);
    // The halfword at 0x22 is the upper half of the word at 0x20, so 0xA1B2C3D4 turns into
    // 0x5566C3D4.
    EXPECT_EQ(psx_read_word(0x1F800020u), 0x5566C3D4u);
    EXPECT_EQ(memory_get_scratchpad_ptr()[0x20], 0xD4u);
    EXPECT_EQ(ram_word_at(0x20), 0u);  // never RAM
}

TEST_F(Bus, Kseg2IsIgnoredExceptTheCacheControlWord) {
    uint64_t reads = g_kseg2_ignored_reads, writes = g_kseg2_ignored_writes;
    EXPECT_EQ(psx_read_word(0xC0000100u), 0u);
    psx_write_word(0xC0000100u, 1u);
    psx_write_word(0xFFFE0130u, 0x0001E988u);
    EXPECT_EQ(memory_get_cache_ctrl(), 0x0001E988u);
    EXPECT_EQ(psx_read_word(0xFFFE0130u), 0x0001E988u);
    // Narrow accesses there are plain KSEG2.
    psx_write_half(0xFFFE0130u, 0u);
    EXPECT_EQ(psx_read_half(0xFFFE0130u), 0u);
    EXPECT_EQ(memory_get_cache_ctrl(), 0x0001E988u);
    // Counted are the word read of 0xC0000100 and the halfword read of 0xFFFE0130, and likewise
    // two stores. The word accesses to the cache-control register are not counted.
    EXPECT_EQ(g_kseg2_ignored_reads - reads, 2u);
    EXPECT_EQ(g_kseg2_ignored_writes - writes, 2u);
    // 0xC0000100 cut to its low bits would be RAM offset 0x100, so this shows that the store was
    // not mirrored into RAM.
    EXPECT_EQ(ram_word_at(0x100), 0u);
}

TEST_F(Bus, ExpansionTwoCountsOnlyHalfwordsAsOpenBus) {
    uint64_t r0 = g_io_openbus_reads, w0 = g_io_openbus_writes, m0 = g_mmio_access_count;
    psx_write_word(0x1F802000u, 1u);
    psx_write_byte(0x1F802041u, 1u);
    EXPECT_EQ(g_io_openbus_writes, w0);
    psx_write_half(0x1F802002u, 1u);
    EXPECT_EQ(g_io_openbus_writes, w0 + 1);
    EXPECT_EQ(psx_read_word(0x1F802000u), 0u);
    EXPECT_EQ(psx_read_byte(0x1F802FFFu), 0u);
    EXPECT_EQ(g_io_openbus_reads, r0);
    EXPECT_EQ(psx_read_half(0x1F802010u), 0u);
    EXPECT_EQ(g_io_openbus_reads, r0 + 1);
    // The 4 KiB above it are ordinary open bus; every access counts as I/O.
    EXPECT_EQ(psx_read_word(0x1F803000u), 0u);
    EXPECT_EQ(g_io_openbus_reads, r0 + 2);
    EXPECT_EQ(g_mmio_access_count - m0, 7u);
    EXPECT_TRUE(g_fakes.io.empty());
}

// ----------------------------------------------------------- I/O fan-out

struct IoCase {
    const char *name;
    char kind;  // 'r' read, 'w' write
    int width;
    uint32_t address;
    uint32_t value;     // written
    uint32_t expected;  // read result
    // The device calls expected, in order; an empty list means that the access is open bus.
    std::vector<IoCall> calls;
};

// GoogleTest finds this by its name and prints the case's name in place of its raw bytes.
void PrintTo(const IoCase &c, std::ostream *os) { *os << c.name; }

class IoFanOut : public ::testing::TestWithParam<IoCase> {
protected:
    void SetUp() override { fakes_reset(); }
};

// A row makes one access and compares the device calls it caused. The DMA gets a narrow store as
// an aligned word with a mask: 0xABCD at 0x1F8010F6 becomes 0xABCD0000 with mask 0xFFFF0000 at
// 0x1F8010F4. For the MDEC the bus reads the word first and merges the lane, so 0x77 in lane 1
// turns 0xCAFEF00D into 0xCAFE770D.
TEST_P(IoFanOut, ReachesTheDeviceEntryPointWithTheLane) {
    const IoCase &c = GetParam();
    uint64_t open_reads = g_io_openbus_reads, open_writes = g_io_openbus_writes;
    if (c.kind == 'r') {
        uint32_t v = c.width == 4 ? psx_read_word(c.address) : c.width == 2 ? psx_read_half(c.address)
                                                                            : psx_read_byte(c.address);
        EXPECT_EQ(v, c.expected);
    } else if (c.width == 4) {
        psx_write_word(c.address, c.value);
    } else if (c.width == 2) {
        psx_write_half(c.address, c.value);
    } else {
        psx_write_byte(c.address, c.value);
    }
    EXPECT_EQ(g_fakes.io, c.calls);
    // An access no device takes is open bus.
    uint64_t open = (g_io_openbus_reads - open_reads) + (g_io_openbus_writes - open_writes);
    // Reads and writes are added together because a row makes one access: it counts once when no
    // device takes it, and not at all otherwise.
    EXPECT_EQ(open, c.calls.empty() ? 1u : 0u);
}

// Fake answers: serial 0x44332211, DMA 0x88776655, CD-ROM 0xA5, GPUREAD
// 0x12345678, GPUSTAT 0x1C000000, MDEC 0xCAFEF00D, SPU 0xBEEF.
INSTANTIATE_TEST_SUITE_P(
    Table, IoFanOut,
    ::testing::Values(
        IoCase{"sio_word_read", 'r', 4, 0x1F801040u, 0, 0x44332211u, {{"sio_read", 0x1F801040u, 0, 0}}},
        IoCase{"sio_half_read_exact_address", 'r', 2, 0xBF80104Au, 0, 0x2211u, {{"sio_read", 0x1F80104Au, 0, 0}}},
        IoCase{"sio_byte_read_rounded_not_shifted", 'r', 1, 0x1F801045u, 0, 0x11u, {{"sio_read", 0x1F801044u, 0, 0}}},
        IoCase{"sio_byte_read_above_0x4F_open", 'r', 1, 0x1F801054u, 0, 0u, {}},
        IoCase{"sio_word_write", 'w', 4, 0x1F801048u, 0xDEADBEEFu, 0, {{"sio_write", 0x1F801048u, 0xDEADBEEFu, 4}}},
        IoCase{"sio_half_write", 'w', 2, 0x1F80104Au, 0x00CDu, 0, {{"sio_write", 0x1F80104Au, 0x00CDu, 2}}},
        IoCase{"sio_byte_write_rounded", 'w', 1, 0x1F80104Bu, 0x7Eu, 0, {{"sio_write", 0x1F801048u, 0x7Eu, 1}}},
        IoCase{"dma_word_read", 'r', 4, 0x1F8010F0u, 0, 0x88776655u, {{"dma_read", 0x1F8010F0u, 0, 0}}},
        IoCase{"dma_half_read_upper", 'r', 2, 0x1F8010F6u, 0, 0x8877u, {{"dma_read", 0x1F8010F4u, 0, 0}}},
        IoCase{"dma_byte_read_lane_1", 'r', 1, 0x1F801081u, 0, 0x66u, {{"dma_read", 0x1F801080u, 0, 0}}},
        IoCase{"dma_word_write", 'w', 4, 0x1F8010A8u, 0x01000401u, 0, {{"dma_write", 0x1F8010A8u, 0x01000401u, 0}}},
        IoCase{"dma_half_write_upper_lane", 'w', 2, 0x1F8010F6u, 0xABCDu, 0,
               {{"dma_write_masked", 0x1F8010F4u, 0xABCD0000u, 0xFFFF0000u}}},
        IoCase{"dma_byte_write_lane_1", 'w', 1, 0x1F8010F5u, 0x12u, 0,
               {{"dma_write_masked", 0x1F8010F4u, 0x00001200u, 0x0000FF00u}}},
        IoCase{"cdrom_word_read", 'r', 4, 0x1F801800u, 0, 0xA5u, {{"cdrom_read", 0x1F801800u, 0, 0}}},
        IoCase{"cdrom_byte_read", 'r', 1, 0x1F801803u, 0, 0xA5u, {{"cdrom_read", 0x1F801803u, 0, 0}}},
        IoCase{"cdrom_half_read_open", 'r', 2, 0x1F801802u, 0, 0u, {}},
        IoCase{"cdrom_byte_write", 'w', 1, 0x1F801802u, 0x1Fu, 0, {{"cdrom_write", 0x1F801802u, 0x1Fu, 0}}},
        IoCase{"cdrom_half_write_open", 'w', 2, 0x1F801800u, 0x1Fu, 0, {}},
        IoCase{"gpuread", 'r', 4, 0x1F801810u, 0, 0x12345678u, {{"gpu_read_gpuread", 0x1F801810u, 0, 0}}},
        IoCase{"gpustat", 'r', 4, 0xBF801814u, 0, 0x1C000000u, {{"gpu_read_gpustat", 0x1F801814u, 0, 0}}},
        IoCase{"gpustat_half_open", 'r', 2, 0x1F801816u, 0, 0u, {}},
        IoCase{"gp0_word_write_with_source", 'w', 4, 0x1F801810u, 0xE1000600u, 0,
               {{"gpu_set_gp0_source", 0x1F801810u, 0, 0}, {"gpu_write_gp0", 0x1F801810u, 0xE1000600u, 0}}},
        IoCase{"gp1_word_write", 'w', 4, 0x1F801814u, 0x03000000u, 0, {{"gpu_write_gp1", 0x1F801814u, 0x03000000u, 0}}},
        IoCase{"gp0_byte_write_open", 'w', 1, 0x1F801810u, 0x01u, 0, {}},
        IoCase{"mdec_word_read", 'r', 4, 0x1F801824u, 0, 0xCAFEF00Du, {{"mdec_read", 0x1F801824u, 0, 0}}},
        IoCase{"mdec_half_read_upper", 'r', 2, 0x1F801826u, 0, 0xCAFEu, {{"mdec_read", 0x1F801824u, 0, 0}}},
        IoCase{"mdec_byte_read_lane_1", 'r', 1, 0x1F801821u, 0, 0xF0u, {{"mdec_read", 0x1F801820u, 0, 0}}},
        IoCase{"mdec_half_write_merges", 'w', 2, 0x1F801826u, 0x1234u, 0,
               {{"mdec_read", 0x1F801824u, 0, 0}, {"mdec_write", 0x1F801824u, 0x1234F00Du, 0}}},
        IoCase{"mdec_byte_write_merges", 'w', 1, 0x1F801821u, 0x77u, 0,
               {{"mdec_read", 0x1F801820u, 0, 0}, {"mdec_write", 0x1F801820u, 0xCAFE770Du, 0}}},
        IoCase{"spu_word_read_two_halves", 'r', 4, 0x1F801C00u, 0, 0xBEEFBEEFu,
               {{"spu_read", 0x1F801C00u, 0, 0}, {"spu_read", 0x1F801C02u, 0, 0}}},
        IoCase{"spu_word_write_two_halves", 'w', 4, 0x1F801D88u, 0x00FFFFFFu, 0,
               {{"spu_write", 0x1F801D88u, 0xFFFFu, 0}, {"spu_write", 0x1F801D8Au, 0x00FFu, 0}}},
        IoCase{"spu_half_read", 'r', 2, 0x1F801DAAu, 0, 0xBEEFu, {{"spu_read", 0x1F801DAAu, 0, 0}}},
        IoCase{"spu_byte_read_open", 'r', 1, 0x1F801DAAu, 0, 0u, {}},
        IoCase{"spu_half_write", 'w', 2, 0x1F801DAAu, 0xC000u, 0, {{"spu_write", 0x1F801DAAu, 0xC000u, 0}}},
        IoCase{"spu_byte_write_open", 'w', 1, 0x1F801DABu, 0xC0u, 0, {}},
        IoCase{"unlisted_port_open", 'r', 4, 0x1F801130u, 0, 0u, {}},
        IoCase{"istat_read_ticks_sio", 'r', 4, 0x1F801070u, 0, 0u, {{"sio_tick", 0, 0, 0}}}),
    [](const ::testing::TestParamInfo<IoCase> &info) { return std::string(info.param.name); });

TEST_F(Bus, EveryIoAccessSyncsAndCounts) {
    uint64_t m0 = g_mmio_access_count;
    psx_read_word(0x1F801C00u);
    psx_write_half(0x1F801C00u, 1);
    psx_read_byte(0x1F801054u);  // open bus counts too
    EXPECT_EQ(g_mmio_access_count - m0, 3u);
    g_shadow_mmio_watch = 2;
    uint64_t h0 = g_shadow_mmio_hits;
    psx_read_word(0x1F801C00u);
    EXPECT_EQ(g_shadow_mmio_hits - h0, 2u);
    g_shadow_mmio_watch = 0;
}

// --------------------------------------------- registers kept by the bus

TEST_F(Bus, MemoryControlAndRamSizeMergeNarrowWrites) {
    // Both registers merge narrow stores by lane. From 0x11223344, byte 0xAA at offset 2 gives
    // 0x11AA3344, and halfword 0xBEEF at offset 0 gives 0x11AABEEF; the narrow reads that follow
    // pick their lanes out of that word.
    for (uint32_t base : {0x1F801010u, 0x1F801060u}) {
        SCOPED_TRACE(base);
        psx_write_word(base, 0x11223344u);
        psx_write_byte(base + 2, 0xAAu);
        EXPECT_EQ(psx_read_word(base), 0x11AA3344u);
        psx_write_half(base, 0xBEEFu);
        EXPECT_EQ(psx_read_word(base), 0x11AABEEFu);
        EXPECT_EQ(psx_read_half(base + 2), 0x11AAu);
        EXPECT_EQ(psx_read_byte(base + 3), 0x11u);
        EXPECT_EQ(psx_read_byte(base + 1), 0xBEu);
    }
    // RAM_SIZE is only stored: the 2 MiB mirroring stays.
    psx_write_word(0x1F801060u, 0x00000B88u);
    psx_write_word(0x80000010u, 7u);
    // 0x80600010 is a mirror of 0x80000010, so the read finds the 7 as long as the RAM is still
    // mirrored in 2 MiB.
    EXPECT_EQ(psx_read_word(0x80600010u), 7u);
    EXPECT_TRUE(g_fakes.io.empty());
}

// A store ANDs I_STAT with the value: a 0 bit acknowledges and a 1 bit leaves the flag. For a
// narrow store the lanes outside it count as ones, or it would wipe flags it does not address.
TEST_F(Bus, IStatIsOnlyEverAcknowledged) {
    i_stat = 0x7FFu;
    uint64_t acks = g_vblank_ack_count;
    psx_write_half(0x1F801072u, 0x0000u);  // the upper lane holds no bits
    EXPECT_EQ(i_stat, 0x7FFu);
    psx_write_word(0x1F801070u, 0xFFFFFFFEu);
    EXPECT_EQ(i_stat, 0x7FEu);
    // Bit 0 is the vertical blank; clearing it while it is set counts as one acknowledge.
    EXPECT_EQ(g_vblank_ack_count, acks + 1);
    psx_write_byte(0x1F801071u, 0xFBu);  // bit 2 of lane 1 = bit 10
    EXPECT_EQ(i_stat, 0x3FEu);
    psx_write_word(0x1F801070u, 0xFFFFFFFFu);
    EXPECT_EQ(i_stat, 0x3FEu);
    i_stat = 0;
    psx_write_word(0x1F801070u, 0xFFFFFFFFu);  // writing 1 never sets
    EXPECT_EQ(i_stat, 0u);
    EXPECT_EQ(g_vblank_ack_count, acks + 1);
    // Five stores, five refreshes: Cause is refreshed even after a store that changes no bit.
    EXPECT_EQ(g_fakes.cause_refreshes, 5);
    i_stat = 0x0345u;
    EXPECT_EQ(psx_read_byte(0x1F801071u), 0x03u);
    EXPECT_EQ(psx_read_half(0x1F801070u), 0x0345u);
}

TEST_F(Bus, IMaskWritesMergeTheLaneAndTrace) {
    uint32_t index0 = 0;
    uint64_t count0 = 0;
    // The ring and the counters may hold earlier entries, so the state at the start is taken and
    // the checks use the difference.
    memory_get_imask_trace(&index0, &count0);
    uint64_t cleared0 = memory_get_imask_bit7_clear_count(), set0 = memory_get_imask_bit7_set_count();
    g_debug_last_store_pc = 0x80012340u;
    psx_write_word(0x1F801074u, 0xFFFFFFFFu);
    EXPECT_EQ(i_mask, 0x7FFu);
    psx_write_half(0x1F801076u, 0x1234u);  // bits 16-31: nothing there
    EXPECT_EQ(i_mask, 0x7FFu);
    psx_write_byte(0x1F801074u, 0x00u);
    // The byte store replaces bits 0-7 and keeps bits 8-10: 0x7FF becomes 0x700.
    EXPECT_EQ(i_mask, 0x700u);
    EXPECT_EQ(psx_read_byte(0x1F801075u), 0x07u);

    uint32_t index = 0;
    uint64_t count = 0;
    const PsxImaskTraceEntry *ring = memory_get_imask_trace(&index, &count);
    ASSERT_EQ(count - count0, 3u);
    const PsxImaskTraceEntry &first = ring[index0 % PSX_IMASK_TRACE_ENTRIES];
    const PsxImaskTraceEntry &last = ring[(index0 + 2) % PSX_IMASK_TRACE_ENTRIES];
    EXPECT_EQ(first.old_mask, 0u);
    EXPECT_EQ(first.new_mask, 0x7FFu);
    EXPECT_EQ(first.width, 32);
    EXPECT_EQ(first.bit7_set, 1);
    EXPECT_EQ(first.store_pc, 0x80012340u);
    EXPECT_EQ(ring[(index0 + 1) % PSX_IMASK_TRACE_ENTRIES].width, 16);
    EXPECT_EQ(last.old_mask, 0x7FFu);
    EXPECT_EQ(last.new_mask, 0x700u);
    EXPECT_EQ(last.width, 8);
    EXPECT_EQ(last.bit7_cleared, 1);
    // Bit 7 is counted on a change: the first store sets it, the second leaves it set and counts
    // nothing, the third clears it.
    EXPECT_EQ(memory_get_imask_bit7_set_count() - set0, 1u);
    EXPECT_EQ(memory_get_imask_bit7_clear_count() - cleared0, 1u);
    // The serial port hears every change, then Cause is refreshed.
    std::vector<IoCall> expected = {{"sio_card_handoff_on_imask", 0, 0x7FFu, 0},
                                    {"sio_card_handoff_on_imask", 0, 0x7FFu, 0x7FFu},
                                    {"sio_card_handoff_on_imask", 0, 0x700u, 0x7FFu}};
    // The last two numbers are the new and the old mask. The second store changes nothing and is
    // reported all the same, with 0x7FF twice.
    EXPECT_EQ(g_fakes.io, expected);
    EXPECT_EQ(g_fakes.cause_refreshes, 3);
}

TEST_F(Bus, RootCounterLanesGoThroughTheCounters) {
    timers_init();
    psx_write_word(0x1F801108u, 0x1234u);        // timer 0 target
    psx_write_byte(0x1F801109u, 0xABu);          // merged into the target read back
    // Lane 1 of the target 0x1234 is replaced by 0xAB and the low byte stays, which gives 0xAB34.
    EXPECT_EQ(psx_read_word(0x1F801108u), 0xAB34u);
    psx_write_half(0x1F801118u, 0x0777u);        // timer 1 target, halfword at the exact address
    EXPECT_EQ(psx_read_half(0x1F801118u), 0x0777u);
    uint64_t open = g_io_openbus_reads;
    EXPECT_EQ(psx_read_byte(0x1F801108u), 0u);   // byte reads are open bus
    EXPECT_EQ(g_io_openbus_reads, open + 1);
}

// ------------------------------------------------------- cache isolation

TEST_F(Bus, IsolatedStoresNeverReachRamOrTheCacheControlWord) {
    uint32_t sr = 0;
    // The bus reads SR through this pointer to a local variable, so a plain assignment to sr
    // switches isolation, and the pointer has to be taken back before the test returns.
    memory_set_sr_ptr(&sr);
    // The mode is chosen before the cache is isolated, since a store to this register is dropped
    // afterwards.
    psx_write_word(0xFFFE0130u, 0x80u);  // scratchpad-test mode
    sr = 1u << 16;                      // isolate the cache
    EXPECT_EQ(memory_get_sr(), 1u << 16);
    psx_write_word(0xFFFE0130u, 0x0001E988u);
    EXPECT_EQ(memory_get_cache_ctrl(), 0x80u);
    psx_write_word(0x00000404u, 0xA1B2C3D4u);
    EXPECT_EQ(ram_word_at(0x404), 0u);
    const uint8_t *pad = memory_get_scratchpad_ptr();
    // In this mode the store goes to the scratchpad at the address modulo 1 KiB: 0x404 gives
    // offset 4, with the low byte 0xD4 first.
    EXPECT_EQ(pad[4], 0xD4u);
    EXPECT_EQ(pad[7], 0xA1u);
    psx_write_word(0x1F801070u, 0u);  // nor I/O
    EXPECT_TRUE(g_fakes.io.empty());

    // Outside scratchpad-test mode nothing is written at all.
    sr = 0;
    psx_write_word(0xFFFE0130u, 0x804u);
    sr = 1u << 16;
    psx_write_word(0x00000408u, 0x11111111u);
    EXPECT_EQ(pad[8], 0u);
    EXPECT_EQ(ram_word_at(0x408), 0u);

    // Host stores and DMA are never captured.
    psx_host_write_word(0x8000040Cu, 0x22222222u);
    EXPECT_EQ(ram_word_at(0x40C), 0x22222222u);
    g_dma_exec_depth = 1;
    psx_write_word(0x80000410u, 0x33333333u);
    g_dma_exec_depth = 0;
    EXPECT_EQ(ram_word_at(0x410), 0x33333333u);
    memory_set_sr_ptr(nullptr);
}

// ------------------------------------------------------------ host stores

TEST_F(Bus, HostStoresAtTheEndOfEightMegabytesStayInside) {
    use_8mb();
    uint8_t *ram = memory_get_ram_ptr();
    // Bytes 0xDD and 0xCC fill the last two of the array; 0xBB and 0xAA belong to 0x80800000 and
    // up and must not wrap to offset 0.
    psx_host_write_word(0x807FFFFEu, 0xAABBCCDDu);
    EXPECT_EQ(ram[0x7FFFFE], 0xDDu);
    EXPECT_EQ(ram[0x7FFFFF], 0xCCu);
    EXPECT_EQ(ram[0], 0u);  // the next bytes are the (empty) GPU pool: dropped
    EXPECT_EQ(ram[1], 0u);
    psx_host_write_half(0x807FFFFFu, 0x1122u);
    EXPECT_EQ(ram[0x7FFFFF], 0x22u);
    // Three of the four bytes fit: 0x04, 0x03 and 0x02 at 0x7FFFFD to 0x7FFFFF; 0x01 is dropped.
    psx_write_word_raw(0x807FFFFDu, 0x01020304u);
    EXPECT_EQ(ram[0x7FFFFD], 0x04u);
    EXPECT_EQ(ram[0x7FFFFF], 0x02u);
    EXPECT_EQ(psx_read_word(0x807FFFFEu), 0x0203u);  // composed byte by byte
}

TEST_F(Bus, HostStoresAtTheEndOfTwoMegabytesWrapThroughTheMirror) {
    uint8_t *ram = memory_get_ram_ptr();
    // With 2 MiB the address after the last byte is a mirror of offset 0, so the upper two bytes
    // 0xBB and 0xAA land at the start of RAM.
    psx_host_write_word(0x801FFFFEu, 0xAABBCCDDu);
    EXPECT_EQ(ram[0x1FFFFE], 0xDDu);
    EXPECT_EQ(ram[0x1FFFFF], 0xCCu);
    EXPECT_EQ(ram[0], 0xBBu);
    EXPECT_EQ(ram[1], 0xAAu);
    EXPECT_EQ(ram[0x200000], 0u);  // storage beyond the active size is never touched
    EXPECT_EQ(psx_read_word(0x801FFFFEu), 0xAABBCCDDu);
}

TEST_F(Bus, HostStoresAtTheEndOfTheScratchpadStayInside) {
    uint8_t *pad = memory_get_scratchpad_ptr();
    // Nothing follows the scratchpad and it does not wrap: two bytes are kept, the other two are
    // dropped.
    psx_host_write_word(0x1F8003FEu, 0xAABBCCDDu);
    EXPECT_EQ(pad[0x3FE], 0xDDu);
    EXPECT_EQ(pad[0x3FF], 0xCCu);
    EXPECT_EQ(pad[0], 0u);
    psx_host_write_half(0x9F8003FFu, 0x1122u);
    EXPECT_EQ(pad[0x3FF], 0x22u);
    psx_write_half_raw(0x1F8003FFu, 0x3344u);
    EXPECT_EQ(pad[0x3FF], 0x44u);
    EXPECT_EQ(psx_read_word(0x1F8003FEu), 0x44DDu);
    // From 0x3FD the bytes are the untouched one, 0xDD, 0x44 and a 0 from past the end, so the
    // word is 0x0044DD00 plus that first byte.
    EXPECT_EQ(psx_read_word_raw(0x1F8003FDu), 0x0044DD00u | pad[0x3FD]);
}

TEST_F(Bus, HostStoresFeedCodeTrackingLikeGuestStores) {
    uint64_t stores = g_guest_store_count;
    psx_host_write_byte(0x80001000u, 0x5Au);
    EXPECT_EQ(memory_get_ram_ptr()[0x1000], 0x5Au);
    // A host store counts once, as a guest store does, and the host store depth is back at 0
    // afterwards.
    EXPECT_EQ(g_guest_store_count - stores, 1u);
    EXPECT_EQ(g_host_store_depth, 0);
}

// --------------------------------------------------------------- mod pools

TEST_F(Bus, ModPoolsAnswerInsideTheirUsedPart) {
    // The addresses below hold for the first allocation in the process, so the test is skipped
    // once a pool is in use.
    if (mod_memory_used || mod_gpu_dma_memory_used) GTEST_SKIP() << "needs a fresh process";
    uint32_t block = psx_mod_memory_alloc(16, 0);
    ASSERT_EQ(block, 0x9F000000u);
    psx_write_word(block + 4, 0xFEEDFACEu);
    EXPECT_EQ(psx_read_word(0x1F000004u), 0xFEEDFACEu);
    EXPECT_EQ(psx_read_word(0xBF000010u), 0xFFFFFFFFu);  // the first word past the used part
    psx_write_word(0x9F000010u, 1u);                    // dropped
    EXPECT_EQ(mod_memory[16], 0u);

    uint32_t gpu = psx_mod_gpu_dma_memory_alloc(0x100, 4);
    ASSERT_EQ(gpu, 0x80800000u);
    psx_write_word(0x808000FCu, 0x01020304u);
    EXPECT_EQ(psx_read_word(0x008000FCu), 0x01020304u);
    // Past its used part the GPU pool reads 0, unlike the other pool with its all ones.
    EXPECT_EQ(psx_read_word(0x00800100u), 0u);
    psx_write_word(0x00800100u, 5u);
    EXPECT_EQ(mod_gpu_dma_memory[0x100], 0u);
}

// ------------------------------------------------------------- GP0 source

TEST_F(Bus, Gp0SourceIsTheRamWordOfTheRetailCopyLoop) {
    load_pattern_bios();
    ASSERT_EQ(psx_bios_activate(&TB_retail_backend), 1);
    CPUState cpu{};
    // a0 already points past the word being stored, so the source is a0 - 4: 0x123458 - 4 =
    // 0x123454 as a physical address.
    cpu.gpr[4] = 0x80123458u;
    debug_cpu_ptr = &cpu;
    g_debug_last_store_pc = 0x80050B1Cu;
    // The RAM word must equal the BIOS image word at 0x38B1C, which shows that the loop is really
    // loaded; a matching store pc alone is not enough.
    put_ram_word(0x50B1C, bios_pattern_word(0x38B1C));  // the loop's code is in place
    psx_write_word(0x1F801810u, 0x01000000u);
    ASSERT_GE(g_fakes.io.size(), 1u);
    EXPECT_EQ(g_fakes.io[0], (IoCall{"gpu_set_gp0_source", 0x123454u, 0, 0}));

    struct Variant {
        const char *what;
        void (*apply)(CPUState *);
    };
    // A variant breaks one of the four conditions, and that is enough to fall back to the port
    // address 0x1F801810 as the source.
    const Variant variants[] = {
        {"other store pc", [](CPUState *) { g_debug_last_store_pc = 0x80050B20u; }},
        {"loop code changed", [](CPUState *) { put_ram_word(0x50B1C, 0); }},
        {"no registered cpu", [](CPUState *) { debug_cpu_ptr = nullptr; }},
        {"other BIOS", [](CPUState *) { psx_bios_activate(&TB_open_backend); }},
    };
    for (const Variant &v : variants) {
        SCOPED_TRACE(v.what);
        // All four conditions are put in place again for each variant, so one variant's change
        // does not carry into the next.
        psx_bios_activate(&TB_retail_backend);
        debug_cpu_ptr = &cpu;
        g_debug_last_store_pc = 0x80050B1Cu;
        put_ram_word(0x50B1C, bios_pattern_word(0x38B1C));
        v.apply(&cpu);
        g_fakes.io.clear();
        psx_write_word(0x1F801810u, 0x01000000u);
        ASSERT_GE(g_fakes.io.size(), 1u);
        EXPECT_EQ(g_fakes.io[0], (IoCall{"gpu_set_gp0_source", 0x1F801810u, 0, 0}));
    }
    // The pointer refers to a local variable, so it is cleared before the test ends.
    debug_cpu_ptr = nullptr;
}

// ------------------------------------------------------------ memory_init

TEST_F(Bus, MemoryInitLoadsTheImageAndClearsTheMachine) {
    // These areas get nonzero values first, so the zeros checked after the init are its work; the
    // cache-control word is the one that survives.
    psx_write_word(0x80000040u, 1u);
    psx_write_word(0x1F800000u, 2u);
    psx_write_word(0x1F801000u, 3u);
    i_stat = 4;
    i_mask = 5;
    psx_write_word(0xFFFE0130u, 0x804u);
    load_pattern_bios();
    EXPECT_EQ(psx_read_word(0x80000040u), 0u);
    EXPECT_EQ(psx_read_word(0x1F800000u), 0u);
    EXPECT_EQ(psx_read_word(0x1F801000u), 0u);
    EXPECT_EQ(i_stat, 0u);
    EXPECT_EQ(i_mask, 0u);
    EXPECT_EQ(memory_get_cache_ctrl(), 0x804u);  // keeps its value
    // The checksum is the sum of the image's 32-bit words, wrapping at 32 bits.
    uint32_t sum = 0;
    for (uint32_t off = 0; off < PSX_BIOS_ROM_BYTES; off += 4) sum += bios_pattern_word(off);
    EXPECT_EQ(memory_get_bios_checksum(), sum);
    EXPECT_EQ(memory_get_bios_rom_ptr()[0x1234], bios_pattern_byte(0x1234));
}

using BusDeathTest = Bus;

TEST_F(BusDeathTest, AMissingBiosFileEndsTheRun) {
    // memory_init ends the process, so it runs in a child that EXPECT_EXIT starts. The expected
    // text is a regular expression, hence the escaped dot and, in the tests below, the escaped
    // parentheses.
    EXPECT_EXIT(memory_init("/nonexistent/dir/SCPH1001.BIN"), ::testing::ExitedWithCode(1),
                "FATAL: cannot open BIOS file: /nonexistent/dir/SCPH1001\\.BIN");
}

TEST_F(BusDeathTest, AShortBiosFileEndsTheRunWithItsSize) {
    // One byte less than the 512 KiB image, the nearest smaller size that must be refused.
    std::string path = write_bios_file(524287);
    ASSERT_FALSE(path.empty());
    EXPECT_EXIT(memory_init(path.c_str()), ::testing::ExitedWithCode(1),
                "FATAL: BIOS file " + path + " is 524287 bytes \\(expected 524288\\)");
    unlink(path.c_str());
}

TEST_F(BusDeathTest, AnEmptyBiosFileEndsTheRunWithItsSize) {
    // An empty file opens without error, so the size check has to catch it and not the open.
    std::string path = write_bios_file(0);
    ASSERT_FALSE(path.empty());
    EXPECT_EXIT(memory_init(path.c_str()), ::testing::ExitedWithCode(1),
                "FATAL: BIOS file " + path + " is 0 bytes \\(expected 524288\\)");
    unlink(path.c_str());
}

}  // namespace
