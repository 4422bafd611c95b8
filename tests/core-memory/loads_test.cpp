// Cycle-accounted slow loads: the cost table by region and width, the
// load-delay bookkeeping they leave, the scratchpad, LWC2, and the three
// environment switches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/memory.h"
#include "core/psx_cycles.h"
#include "core/psx_slow_loads.h"
#include "neighbour_fakes.h"

namespace {

// Zero-initialising alone would leave both load registers at 0, which names R0 instead of "no
// load". PSX_NO_REG makes the next load see nothing pending, so it pays the extra 2 cycles the
// cost tests expect.
CPUState fresh_cpu() {
    CPUState cpu{};
    cpu.pending_load_reg = PSX_NO_REG;
    cpu.prev_load_reg = PSX_NO_REG;
    cpu.read_word = psx_read_word;
    return cpu;
}

class SlowLoads : public ::testing::Test {
protected:
    void SetUp() override {
        fakes_reset();
        // These globals cache the environment switches, and -1 means "not read yet". Fixed values
        // keep the caller's environment out of the tests; a test of a variable puts -1 back before
        // its first load.
        g_psx_mmio_wait = 1;
        g_psx_poll_proof = 0;
        cpu = fresh_cpu();
    }
    // Clears the variables even after a failed assertion, so a later test that resets a cache to
    // -1 does not pick up a leftover value.
    void TearDown() override {
        unsetenv("PSX_LOAD_DELAY");
        unsetenv("PSX_MMIO_WAIT");
        unsetenv("PSX_POLL_PROOF");
    }
    // Cycles a load costs, measured on the clock plus the open batch.
    template <typename F>
    uint64_t cost(F &&load) {
        uint64_t before = psx_get_cycle_count();
        load();
        return psx_get_cycle_count() - before;
    }
    CPUState cpu;
};

// One row gives the base latency B of an address for each access width. In every row the LWC2
// figure is one below the word figure.
struct CostCase {
    const char *name;
    uint32_t address;
    uint32_t word, half, byte, lwc2;  // base latency by width
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failures instead
// of the struct's raw bytes.
void PrintTo(const CostCase &c, std::ostream *os) { *os << c.name; }

class LoadCostTable : public SlowLoads, public ::testing::WithParamInterface<CostCase> {};

// For the "spu" row the word load costs 1 + 38 + 2 = 41 cycles and the halfword load right behind
// it 1 + 18 = 19. The two must run in this order on the same CPU state, because the second depends
// on the first still being pending.
TEST_P(LoadCostTable, ChargesTheBasePlusTwoWithNoLoadPending) {
    const CostCase &c = GetParam();
    // After a non-load instruction: own cycle + B + 2, the load left pending
    // with latency B.
    EXPECT_EQ(cost([&] { psx_cyc_load_word_slow(&cpu, c.address, 8, 0); }), 1 + c.word + 2u);
    EXPECT_EQ(cpu.pending_load_reg, 8);
    EXPECT_EQ(cpu.pending_load_latency, c.word);
    // Right after that load (still pending, another target): own cycle + B.
    EXPECT_EQ(cost([&] { psx_cyc_load_half_slow(&cpu, c.address, 9, 0); }), 1 + c.half);
    // The newer load takes the pending slot and moves the older target to prev_load_reg. That
    // holds for different targets, which is why the second load uses register 9.
    EXPECT_EQ(cpu.prev_load_reg, 8);
    EXPECT_EQ(cpu.pending_load_reg, 9);
    EXPECT_EQ(cpu.pending_load_latency, c.half);

    // A fresh state drops the pending load; without it the next measurement would lose its extra 2
    // cycles.
    cpu = fresh_cpu();
    EXPECT_EQ(cost([&] { psx_cyc_load_byte(&cpu, c.address, 10, 0); }), 1 + c.byte + 2u);
    cpu = fresh_cpu();
    EXPECT_EQ(cost([&] { psx_cyc_load_word_timing_only(&cpu, c.address, 11, 0); }), 1 + c.word + 2u);
    // LWC2 has no instruction step of its own and leaves nothing pending.
    cpu = fresh_cpu();
    EXPECT_EQ(cost([&] { psx_cyc_lwc2_read(&cpu, c.address); }), c.lwc2 + 2u);
    EXPECT_EQ(cpu.pending_load_reg, PSX_NO_REG);
    EXPECT_EQ(cpu.pending_load_latency, c.lwc2);
}

// Several rows probe the edges of a region: 0x1F80180C still costs the CD-ROM rate, while
// 0x1F801024 is already past the 0x1F801020 row and falls to the flat 2. The names become test
// name suffixes, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Regions, LoadCostTable,
    ::testing::Values(CostCase{"ram", 0x80001000u, 5, 5, 5, 4},
                      CostCase{"ram_mirror_kseg1", 0xA0601000u, 5, 5, 5, 4},
                      CostCase{"spu", 0x1F801C00u, 38, 18, 18, 37},
                      CostCase{"spu_last", 0xBF801FFEu, 38, 18, 18, 37},
                      CostCase{"cdrom", 0x1F801800u, 26, 14, 8, 25},
                      CostCase{"cdrom_row_end", 0x1F80180Cu, 26, 14, 8, 25},
                      CostCase{"gpu", 0x1F801814u, 3, 3, 3, 2},
                      CostCase{"mdec", 0x1F801824u, 3, 3, 3, 2},
                      CostCase{"memory_control", 0x1F801020u, 3, 3, 3, 2},
                      CostCase{"memory_control_past_row", 0x1F801024u, 2, 2, 2, 1},
                      CostCase{"serial", 0x1F801044u, 3, 3, 3, 2},
                      CostCase{"interrupts", 0x1F801074u, 3, 3, 3, 2},
                      CostCase{"dma", 0x1F8010F0u, 3, 3, 3, 2},
                      CostCase{"timers_row_end", 0x1F80113Cu, 3, 3, 3, 2},
                      CostCase{"ram_size_register", 0x1F801060u, 2, 2, 2, 1},
                      CostCase{"expansion_2", 0x1F802000u, 2, 2, 2, 1},
                      CostCase{"above_expansion_2", 0x1F803000u, 2, 2, 2, 1},
                      CostCase{"bios_rom", 0xBFC00000u, 2, 2, 2, 1},
                      CostCase{"mod_pool", 0x9F000000u, 2, 2, 2, 1},
                      CostCase{"unmapped", 0x01000000u, 2, 2, 2, 1}),
    [](const ::testing::TestParamInfo<CostCase> &info) { return std::string(info.param.name); });

// Neither a base latency nor the extra 2 cycles apply here, although no load was pending. The
// target is still recorded as pending, with latency 0. LWC2 has no cycle of its own, so its total
// is 0.
TEST_F(SlowLoads, TheScratchpadCostsOnlyTheInstruction) {
    EXPECT_EQ(cost([&] { psx_cyc_load_word_slow(&cpu, 0x1F800010u, 8, 0); }), 1u);
    EXPECT_EQ(cpu.pending_load_latency, 0u);
    EXPECT_EQ(cpu.pending_load_reg, 8);
    cpu = fresh_cpu();
    EXPECT_EQ(cost([&] { psx_cyc_lwc2_read(&cpu, 0x9F800010u); }), 0u);
}

// Memory is little-endian: with 0x8899AABB stored at 0x80002000, the byte at +1 is 0xAA and the
// halfword at +2 is 0x8899. The LWC2 read reaches the same word through its 0xA0002000 alias.
TEST_F(SlowLoads, ReadsGoThroughTheBus) {
    memory_get_scratchpad_ptr()[0x11] = 0x5Au;
    psx_write_word(0x80002000u, 0x8899AABBu);
    EXPECT_EQ(psx_cyc_load_word_slow(&cpu, 0x1F801C00u, 8, 0), g_fakes.spu_value * 0x10001u);  // two halves
    // Reads the interrupt status register, which fakes_reset left at 0.
    EXPECT_EQ(psx_cyc_load_half_slow(&cpu, 0x1F801070u, 8, 0), 0u);
    EXPECT_EQ(psx_cyc_load_byte(&cpu, 0x1F800011u, 8, 0), 0x5Au);
    EXPECT_EQ(psx_cyc_load_byte(&cpu, 0x80002001u, 8, 0), 0xAAu);
    EXPECT_EQ(psx_cyc_lwc2_read(&cpu, 0xA0002000u), 0x8899AABBu);
    EXPECT_EQ(psx_cyc_load_half_slow(&cpu, 0x80002002u, 8, 0), 0x8899u);
    // The SPU load above has already logged calls, so the log is emptied before checking that the
    // next load adds none.
    g_fakes.io.clear();
    psx_cyc_load_word_timing_only(&cpu, 0x1F801C00u, 8, 0);
    EXPECT_TRUE(g_fakes.io.empty());  // the timing-only form reads nothing
}

TEST_F(SlowLoads, TheInstructionCycleIsAbsorbedByAnOutstandingLoad) {
    psx_cyc_load_word_slow(&cpu, 0x80000000u, 8, 0);  // t0 pending
    cpu.load_countdown[cpu.absorb_reg] = 3;           // an overlap still running
    // The running overlap swallows the instruction's own cycle, and the load to register 8 is
    // still pending, so the extra 2 are not due either: 0 + 38 + 0 = 38.
    EXPECT_EQ(cost([&] { psx_cyc_load_word_slow(&cpu, 0x1F801C00u, 9, 0); }), 38u);
    EXPECT_EQ(cpu.prev_load_reg, 8);
    // The registers the instruction reads end their overlap.
    cpu = fresh_cpu();
    cpu.load_countdown[4] = 2;
    // The last argument is a bit mask of the registers read, bit n for register n; here only
    // register 4.
    psx_cyc_load_word_slow(&cpu, 0x1F801C00u, 8, (1u << 4));
    EXPECT_EQ(cpu.load_countdown[4], 0);
}

// The second load overwrites the first one's target before it lands. Redirecting the older load to
// R0, which always reads as zero, discards it.
TEST_F(SlowLoads, BackToBackLoadsToOneRegisterCommitIntoR0) {
    psx_cyc_load_word_slow(&cpu, 0x1F801C00u, 8, 0);
    psx_cyc_load_word_slow(&cpu, 0x1F801C00u, 8, 0);
    EXPECT_EQ(cpu.prev_load_reg, 0);
    EXPECT_EQ(cpu.pending_load_reg, 8);
}

TEST_F(SlowLoads, MmioWaitOffMakesEveryIoRowFlat) {
    // Undoes the value SetUp cached, so the variable set next is actually read.
    g_psx_mmio_wait = -1;
    setenv("PSX_MMIO_WAIT", "0", 1);
    EXPECT_EQ(psx_load_base_latency(0x1F801C00u, PSX_LOAD_WORD), 2u);
    EXPECT_EQ(psx_load_base_latency(0x1F801800u, PSX_LOAD_LWC2), 1u);
    EXPECT_EQ(psx_load_base_latency(0x1F801814u, PSX_LOAD_HALF), 2u);
    EXPECT_EQ(psx_load_base_latency(0x80000000u, PSX_LOAD_WORD), 5u);  // RAM keeps its cost
    // 1 + 2 + 2 = 5 cycles, against 41 for the same load with the waits on.
    EXPECT_EQ(cost([&] { psx_cyc_load_word_slow(&cpu, 0x1F801C00u, 8, 0); }), 1 + 2 + 2u);
    // Read once: changing the variable later changes nothing.
    setenv("PSX_MMIO_WAIT", "1", 1);
    EXPECT_EQ(psx_load_base_latency(0x1F801C00u, PSX_LOAD_WORD), 2u);
}

TEST_F(SlowLoads, LoadDelayOffChargesNothingButLwc2) {
    // fakes_reset stored 1 here, so without -1 the variable would be ignored.
    g_psx_load_delay = -1;
    setenv("PSX_LOAD_DELAY", "0", 1);
    // Even the instruction's own cycle is not charged in this mode.
    EXPECT_EQ(cost([&] { psx_cyc_load_word_slow(&cpu, 0x1F801C00u, 8, 0); }), 0u);
    EXPECT_EQ(cost([&] { psx_cyc_load_byte(&cpu, 0x80000000u, 8, 0); }), 0u);
    EXPECT_EQ(cost([&] { psx_cyc_load_word_timing_only(&cpu, 0x1F801C00u, 8, 0); }), 0u);
    // No load-delay state kept.
    EXPECT_EQ(cpu.pending_load_reg, PSX_NO_REG);
    EXPECT_EQ(cpu.prev_load_reg, PSX_NO_REG);
    EXPECT_EQ(cpu.pending_load_latency, 0u);
    EXPECT_EQ(cpu.absorb_reg, 0);
    EXPECT_EQ(g_psx_load_delay, 0);
    EXPECT_EQ(cost([&] { psx_cyc_lwc2_read(&cpu, 0x80000000u); }), 4 + 2u);
}

// Only the first character decides: an empty value leaves the feature on, while "0x" turns it off.
// The cache must go back to -1 before each case, or the first answer would stick.
TEST_F(SlowLoads, LoadDelayIsOnUnlessTheValueStartsWithZero) {
    for (const char *v : {"1", "", "yes"}) {
        g_psx_load_delay = -1;
        setenv("PSX_LOAD_DELAY", v, 1);
        EXPECT_EQ(psx_load_delay_enabled(), 1) << v;
    }
    g_psx_load_delay = -1;
    setenv("PSX_LOAD_DELAY", "0x", 1);
    EXPECT_EQ(psx_load_delay_enabled(), 0);
    g_psx_load_delay = -1;
    unsetenv("PSX_LOAD_DELAY");
    EXPECT_EQ(psx_load_delay_enabled(), 1);
}

TEST_F(SlowLoads, PollProofAddsToSlowLoadsFromTheRamWindowOnly) {
    g_psx_poll_proof = -1;
    setenv("PSX_POLL_PROOF", "12", 1);
    // 1 + 5 + 2 = 8 cycles as usual, plus the 12 from the variable, makes 20.
    EXPECT_EQ(cost([&] { psx_cyc_load_byte(&cpu, 0x80000100u, 8, 0); }), 1 + 5 + 2 + 12u);
    cpu = fresh_cpu();
    EXPECT_EQ(cost([&] { psx_cyc_lwc2_read(&cpu, 0x80000100u); }), 4 + 2 + 12u);
    cpu = fresh_cpu();
    EXPECT_EQ(cost([&] { psx_cyc_load_word_slow(&cpu, 0x1F801C00u, 8, 0); }), 1 + 38 + 2u);
    // The inline word load from RAM does not pay it.
    cpu = fresh_cpu();
    EXPECT_EQ(cost([&] { psx_cyc_load_word(&cpu, 0x80000100u, 8, 0); }), 1 + 7u);
    // Within the fast limit the extra goes straight onto the clock.
    cpu = fresh_cpu();
    // Flushing first moves the open batch into psx_cycle_count, so the limit below lies a full
    // 1000 cycles ahead of the present time and the 20-cycle load stays within it.
    psx_cyc_batch_flush();
    g_psx_cycle_fast_limit = psx_cycle_count + 1000;
    EXPECT_EQ(cost([&] { psx_cyc_load_byte(&cpu, 0x80000100u, 8, 0); }), 1 + 5 + 2 + 12u);
    g_psx_cycle_fast_limit = 0;
}

// "0x10" stops at the x and gives 0, and "010" is 10, not octal 8. Negative values become 0 and
// large ones stop at 65535.
TEST_F(SlowLoads, PollProofIsDecimalAndClamped) {
    struct Case {
        const char *value;
        int expected;
    } cases[] = {{"", 0}, {"0x10", 0}, {"010", 10}, {"-5", 0}, {"99999999", 65535}};
    for (const Case &c : cases) {
        g_psx_poll_proof = -1;
        setenv("PSX_POLL_PROOF", c.value, 1);
        EXPECT_EQ(psx_poll_proof_cycles(), c.expected) << c.value;
    }
}

}  // namespace
