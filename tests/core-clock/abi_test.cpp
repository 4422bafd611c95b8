// The translated-code interface: CPUState's layout as C and C++ see it, the
// C11 unit linking against every entry point, and one translated function
// run through the body protocol.
#include <gtest/gtest.h>

#include <cstring>

#include "core/psx_cycles.h"
#include "core/psx_icache.h"
#include "fake_devices.h"
#include "translated_unit.h"

namespace {

TEST(CpuStateAbi, LayoutIsTheSameInCAndCxx) {
    // Offsets worked out from the field list: 32 + 1 + 1 + 1 + 32 + 32 + 32
    // words (524 bytes, the snapshot section), 4 bytes of padding, six
    // callbacks, two u64, 33 + 3 bytes, a u32.
    const size_t expected[] = {0,   128, 132, 136, 140, 268, 396, 528, 536, 544, 552,
                               560, 568, 576, 584, 592, 625, 626, 627, 628, 632};
    size_t c_layout[32] = {};
    size_t n = c_unit_cpustate_layout(c_layout, 32);
    ASSERT_EQ(n, sizeof expected / sizeof expected[0]);
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(c_layout[i], expected[i]) << "field " << i;
    EXPECT_EQ(offsetof(CPUState, pending_load_latency), 628u);
    EXPECT_EQ(sizeof(CPUState), 632u);
    EXPECT_EQ(offsetof(CPUState, read_word), 528u);
    EXPECT_EQ(PSX_CPU_SNAPSHOT_BYTES, 524u);
}

TEST(CpuStateAbi, EveryDeclaredEntryPointLinks) {
    // 30 functions and 21 globals, each with an address.
    EXPECT_EQ(c_unit_entry_points(), 51);
}

class TranslatedBody : public ::testing::Test {
protected:
    void SetUp() override {
        fake_reset();
        psx_icache_reset();
        g_psx_icache_active = 1;
        std::memset(ram_, 0, sizeof ram_);
        g_psx_ram = ram_;
        g_psx_ram_mask = 0x1FFFFF;
        std::memset(&cpu_, 0, sizeof cpu_);
        cpu_.pending_load_reg = PSX_NO_REG;
    }
    void TearDown() override { g_psx_ram = nullptr; }

    alignas(4) uint8_t ram_[0x200000];
    CPUState cpu_;
};

TEST_F(TranslatedBody, RunsTheBlockWithItsCyclesAndChecksAtTheBlockEnd) {
    uint32_t word = 0x000FFFFF;  // t1 = 0x100000: a 14-cycle multiply
    std::memcpy(ram_ + 0x1000, &word, 4);
    cpu_.gpr[4] = 0x80001000;
    cpu_.gpr[5] = 3;
    cpu_.gpr[31] = 0x80020000;
    cpu_.pc = 0x12345678;  // a key the function does not know: runs from the entry

    func_80010000(&cpu_);

    EXPECT_EQ(cpu_.gpr[2], 0x300000u);
    EXPECT_EQ(cpu_.pc, 0x80020000u);
    EXPECT_EQ(g_psx_last_fn_entry, 0x80010000u);
    EXPECT_EQ(g_psx_cyc_bb_defer, 0);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    // By hand: line fill at word 0 (7); lw 1 + 7; nop 1 (commits the load);
    // addiu absorbed; mult 1 -> clock 17, product ready at 31; second line
    // fill 7 -> 24; mflo 1, then waits 6 -> 31; jr 1, nop 1 -> 33.
    EXPECT_EQ(psx_cycle_count, 33u);
    ASSERT_EQ(g_fake.checks.size(), 1u);
    EXPECT_EQ(g_fake.checks[0].resume_pc, 0x80020000u);
    EXPECT_EQ(g_fake.checks[0].clock, 33u);
    EXPECT_EQ(g_fake.checks[0].batch, 0u);
}

}  // namespace
