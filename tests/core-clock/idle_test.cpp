// The idle-loop skipper.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_cycles.h"
#include "fake_devices.h"

namespace {

constexpr uint32_t kLoopPc = 0x80012340;

class IdleSkip : public ::testing::Test {
protected:
    void SetUp() override {
        fake_reset();
        g_idle_skip_enabled = 1;
        g_idle_note_suppress = 0;
        g_guest_store_count = 0;
        g_mmio_access_count = 0;
        i_mask = 0;
        g_idle_skip_count = 0;
        g_idle_skip_cycles = 0;
        std::memset(&cpu_, 0, sizeof cpu_);
        cpu_.pending_load_reg = PSX_NO_REG;
        psx_devices_service_to_now();
    }
    void TearDown() override {
        g_idle_skip_enabled = -1;
        g_psx_call_bail = 0;
    }
    // One pass of a polling loop: the body costs quantum cycles, the counter
    // register (if any) goes down by one, then the block end's check.
    void pass(uint32_t quantum, int counter_reg = -1, bool store = false, bool mmio = false) {
        if (counter_reg > 0) cpu_.gpr[counter_reg] -= 1;
        if (store) ++g_guest_store_count;
        if (mmio) ++g_mmio_access_count;
        psx_advance_cycles(quantum);
        psx_idle_note_check(&cpu_, kLoopPc);
    }
    CPUState cpu_;
};

TEST_F(IdleSkip, CounterLoopIsSkippedAfterFourIdenticalPassesAndKeepsTheCounterAtLeastOne) {
    g_fake.vblank.events = {200000};
    cpu_.gpr[8] = 100000;
    cpu_.gpr[9] = 0x1234;  // unchanging registers do not matter
    int passes = 0;
    while (g_idle_skip_count == 0 && passes < 20) {
        pass(40, 8);
        ++passes;
    }
    // Visit 1 starts the loop, visit 2 takes the first snapshot, visits 3-6
    // see the same pass four times; the sixth skips.
    EXPECT_EQ(passes, 6);
    ASSERT_EQ(g_idle_skip_count, 1u);
    // At the skip the clock was at 240 with the event at 200,000: ceil(199,760
    // / 40) = 4,994 passes, fewer than the counter's 99,993 left.
    EXPECT_EQ(g_idle_skip_cycles, 4994u * 40u);
    EXPECT_EQ(cpu_.gpr[8], 100000u - 6u - 4994u);
    EXPECT_EQ(psx_cycle_count, 240u + 4994u * 40u);
    EXPECT_EQ(g_idle_skip_last_pc, kLoopPc);
    EXPECT_EQ(g_idle_skip_last_quantum, 40u);
    EXPECT_EQ(g_fake.vblank.hits, 1u);  // the skip lands the clock on the event, devices caught up
}

TEST_F(IdleSkip, CounterNeverGoesBelowOne) {
    g_fake.vblank.events = {1000000};
    cpu_.gpr[8] = 20;
    for (int i = 0; i < 6; ++i) pass(40, 8);
    ASSERT_EQ(g_idle_skip_count, 1u);
    EXPECT_EQ(cpu_.gpr[8], 1u);  // 14 left before the skip: 13 passes skipped
    EXPECT_EQ(g_idle_skip_cycles, 13u * 40u);
    for (int i = 0; i < 10; ++i) pass(40, 8);  // counter now at or below 1: no further skip
    EXPECT_EQ(g_idle_skip_count, 1u);
}

TEST_F(IdleSkip, LoopThatStoresOrTouchesIoIsNeverSkipped) {
    g_fake.vblank.events = {500000};
    for (int i = 0; i < 50; ++i) pass(40, -1, /*store=*/true);
    EXPECT_EQ(g_idle_skip_count, 0u);
    for (int i = 0; i < 50; ++i) pass(40, -1, false, /*mmio=*/true);
    EXPECT_EQ(g_idle_skip_count, 0u);
}

TEST_F(IdleSkip, NoSkipAbove1200000Cycles) {
    g_fake.vblank.events = {2000000};
    for (int i = 0; i < 12; ++i) pass(100);
    EXPECT_EQ(g_idle_skip_count, 0u);  // 1,999,xxx cycles away: the loop runs normally
    EXPECT_EQ(psx_cycle_count, 1200u);

    SetUp();
    g_fake.vblank.events = {1100000};
    for (int i = 0; i < 6; ++i) pass(100);
    ASSERT_EQ(g_idle_skip_count, 1u);
    EXPECT_LE(g_idle_skip_cycles, 1200000u);
    EXPECT_EQ(psx_cycle_count, 1100000u);  // a multiple of the quantum lands on the event
}

TEST_F(IdleSkip, ChangingPatternsAreNotSkipped) {
    g_fake.vblank.events = {500000};
    for (int i = 0; i < 30; ++i) {
        cpu_.gpr[10] += 3;  // a register that grows: not a countdown
        pass(40);
    }
    EXPECT_EQ(g_idle_skip_count, 0u);
    for (int i = 0; i < 30; ++i) pass(40 + (i & 1));  // the pass length keeps changing
    EXPECT_EQ(g_idle_skip_count, 0u);
    for (int i = 0; i < 30; ++i) {
        cpu_.lo += 1;  // HI/LO move
        pass(40);
    }
    EXPECT_EQ(g_idle_skip_count, 0u);
}

TEST_F(IdleSkip, QuantumMustBeAtMost32768) {
    g_fake.vblank.events = {1000000};
    for (int i = 0; i < 10; ++i) pass(40000);
    EXPECT_EQ(g_idle_skip_count, 0u);
}

TEST_F(IdleSkip, OnlyEventsTheMaskLetsThroughCount) {
    g_fake.vblank.events = {900000};
    g_fake.dma_deliverable = 1000;  // a DMA interrupt that I_MASK does let through (the fake ignores it)
    for (int i = 0; i < 6; ++i) pass(10);
    ASSERT_EQ(g_idle_skip_count, 1u);
    EXPECT_EQ(psx_cycle_count, 60u + 1000u);
    g_fake.dma_deliverable = 0xFFFFFFFFu;

    SetUp();
    g_fake.vblank.events = {900000};
    g_fake.spu.events = {400};  // SPU sample events count only with I_MASK bit 9
    for (int i = 0; i < 6; ++i) pass(10);
    EXPECT_EQ(psx_cycle_count, 900000u);
    SetUp();
    i_mask = 1u << 9;
    g_fake.vblank.events = {900000};
    g_fake.spu.events = {400};
    for (int i = 0; i < 6; ++i) pass(10);
    EXPECT_EQ(psx_cycle_count, 400u);
}

TEST_F(IdleSkip, ConditionsThatSuspendTheDetector) {
    g_fake.vblank.events = {900000};
    struct {
        const char *name;
        int *flag;
    } switches[] = {
        {"exception handler", &g_fake.in_exception},
        {"call bail", &g_psx_call_bail},
        {"lockstep mode", &g_ls_mode},
        {"suppressed", &g_idle_note_suppress},
    };
    for (auto &s : switches) {
        SetUp();
        g_fake.vblank.events = {900000};
        *s.flag = 1;
        for (int i = 0; i < 20; ++i) pass(10);
        EXPECT_EQ(g_idle_skip_count, 0u) << s.name;
        *s.flag = 0;
    }
    SetUp();
    g_fake.vblank.events = {900000};
    for (int i = 0; i < 20; ++i) {
        psx_advance_cycles(10);
        psx_idle_note_check(&cpu_, 0);  // no resume pc
    }
    EXPECT_EQ(g_idle_skip_count, 0u);
    g_idle_skip_enabled = 0;
    for (int i = 0; i < 20; ++i) pass(10);
    EXPECT_EQ(g_idle_skip_count, 0u);
}

TEST(IdleSkipSwitch, EnvironmentDecidesWhenUndecided) {
    struct {
        const char *value;
        int on;
    } cases[] = {{"1", 1}, {"0", 0}, {"10", 1}, {"yes", 0}, {"", 0}};
    for (auto &c : cases) {
        setenv("PSX_IDLE_SKIP", c.value, 1);
        g_idle_skip_enabled = -1;
        EXPECT_EQ(psx_idle_skip_is_enabled(), c.on) << "'" << c.value << "'";
    }
    unsetenv("PSX_IDLE_SKIP");
    g_idle_skip_enabled = -1;
    EXPECT_EQ(psx_idle_skip_is_enabled(), 0);  // unset means off
    g_idle_skip_enabled = -1;
}

}  // namespace
