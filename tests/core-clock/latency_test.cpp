// Multiply/divide and GTE latencies and the render-pass cycle freeze.
#include <gtest/gtest.h>

#include <cstring>

#include "core/psx_cycles.h"
#include "fake_devices.h"

namespace {

// Pins down how many guest cycles multiply, divide and GTE work costs, and how a render pass sets
// the clock aside. Setting a latency stores an absolute ready cycle in the CPU state, and a later
// stall moves the global clock up to it, so the tests set, let time pass, stall and read
// psx_cycle_count. Expected values count on a clock at 0 after SetUp. The freeze tests work on the
// clock's globals and put back by hand what they changed.
class Latencies : public ::testing::Test {
protected:
    void SetUp() override {
        fake_reset();
        psx_next_service_cycle = UINT64_MAX;  // keep the devices out of the way
        std::memset(&cpu_, 0, sizeof cpu_);
        // The memset leaves 0 here, which is a register number and not the mark for "no load
        // pending".
        cpu_.pending_load_reg = PSX_NO_REG;
    }
    CPUState cpu_;
};

TEST_F(Latencies, MultiplyLatencyByOperandMagnitude) {
    // The signed column folds a negative operand by complementing it: -0x800 becomes 0x7FF and
    // costs 7, -0x801 becomes 0x800 and costs 10. Unsigned, the same bits lie above 2^20 and cost
    // 14.
    struct Case {
        uint32_t x, signed_cycles, unsigned_cycles;
    } cases[] = {
        {0, 7, 7},
        {0x7FF, 7, 7},             // below 2^11
        {0x800, 10, 10},
        {0xFFFFF, 10, 10},         // below 2^20
        {0x100000, 14, 14},
        {(uint32_t)-0x7FF, 7, 14},  // the sign does not count for MULT
        {(uint32_t)-0x800, 7, 14},  // magnitude 0x7FF after the sign fold
        {(uint32_t)-0x801, 10, 14},
        {0x80000000u, 14, 14},
        {0xFFFFFFFFu, 7, 14},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(psx_mult_latency_s(c.x), c.signed_cycles) << std::hex << c.x;
        EXPECT_EQ(psx_mult_latency_u(c.x), c.unsigned_cycles) << std::hex << c.x;
    }
}

TEST_F(Latencies, MfloWaitsForTheResult) {
    struct Case {
        uint32_t latency, issued_after, waited;
    } cases[] = {
        {7, 7, 0},   // ready
        {7, 10, 0},
        {7, 6, 0},   // one cycle early: no wait, the ready cycle moves to now
        {7, 5, 2},   // two cycles early: waits 2
        {37, 0, 37}, // DIV straight away
        {37, 30, 7},
    };
    for (const Case &c : cases) {
        // gtest runs SetUp once per test, so each row calls it again to drop the ready cycle of
        // the row before.
        SetUp();
        psx_cycle_count = 1000;
        psx_muldiv_set(&cpu_, c.latency);
        psx_cycle_count += c.issued_after;
        uint64_t before = psx_cycle_count;
        psx_muldiv_stall(&cpu_);
        EXPECT_EQ(psx_cycle_count - before, c.waited) << c.latency << " after " << c.issued_after;
        // Latency 7 read after 6 cycles: ready at 1007, now 1006. The stall leaves the clock alone
        // and lowers the ready cycle to 1006.
        if (c.issued_after + 1 == c.latency) {
            EXPECT_EQ(cpu_.muldiv_ready_cycle, before);
        }
    }
}

TEST_F(Latencies, MuldivWaitUsesUpTheLoadOverlap) {
    psx_muldiv_set(&cpu_, 37);
    cpu_.absorb_reg = 5;
    // The stall takes its wait off the countdown of the register named by absorb_reg. A wait
    // longer than the countdown stops at 0 instead of wrapping.
    cpu_.load_countdown[5] = 4;
    psx_muldiv_stall(&cpu_);  // waits 37 >= 4
    EXPECT_EQ(cpu_.load_countdown[5], 0);

    SetUp();
    psx_muldiv_set(&cpu_, 3);
    cpu_.absorb_reg = 5;
    cpu_.load_countdown[5] = 5;
    psx_muldiv_stall(&cpu_);  // waits 3 of the 5
    EXPECT_EQ(cpu_.load_countdown[5], 2);
    EXPECT_EQ(psx_cycle_count, 3u);
}

TEST_F(Latencies, MuldivSetFlushesTheBatchFirst) {
    g_psx_cyc_bb_defer = 1;
    psx_cyc_charge(12);
    // The 12 batched cycles must reach the clock before the ready cycle is worked out: 12 + 10 =
    // 22. Without the flush it would be 10, too early.
    psx_muldiv_set(&cpu_, 10);
    EXPECT_EQ(psx_cycle_count, 12u);
    EXPECT_EQ(cpu_.muldiv_ready_cycle, 22u);
    g_psx_cyc_bb_defer = 0;
}

TEST_F(Latencies, GteCommandTable) {
    // The command latencies by function code, written out from the table.
    uint8_t expected[64] = {};
    const struct {
        uint32_t code, cycles;
    } nonzero[] = {{0x00, 14}, {0x01, 14}, {0x06, 7},  {0x0C, 5},  {0x10, 7},  {0x11, 7},  {0x12, 7},  {0x13, 18},
                   {0x14, 12}, {0x16, 43}, {0x1A, 7},  {0x1B, 16}, {0x1C, 10}, {0x1E, 13}, {0x20, 29}, {0x28, 4},
                   {0x29, 7},  {0x2A, 16}, {0x2D, 4},  {0x2E, 4},  {0x30, 22}, {0x3D, 4},  {0x3E, 4},  {0x3F, 38}};
    for (const auto &e : nonzero) expected[e.code] = (uint8_t)e.cycles;
    // All 64 codes are tried, so a code left out of the list must return the 0 it got from the
    // initialiser.
    for (uint32_t code = 0; code < 64; ++code) {
        EXPECT_EQ(psx_gte_cmd_latency(code), expected[code]) << std::hex << code;
        EXPECT_EQ(psx_gte_cmd_latency(0x1F80000u | code), expected[code]) << "only the low 6 bits count";
    }
}

TEST_F(Latencies, SecondGteCommandWaitsForTheFirst) {
    psx_gte_set(&cpu_, 43);  // 0x16, NCDT
    EXPECT_EQ(cpu_.gte_ready_cycle, 43u);
    psx_cycle_count += 10;
    psx_gte_set(&cpu_, 14);  // waits the 33 left, then busy 14
    EXPECT_EQ(psx_cycle_count, 43u);
    EXPECT_EQ(cpu_.gte_ready_cycle, 57u);
    psx_gte_stall(&cpu_);
    EXPECT_EQ(psx_cycle_count, 57u);
    psx_gte_stall(&cpu_);  // idle: nothing
    EXPECT_EQ(psx_cycle_count, 57u);
}

TEST_F(Latencies, Mfc2WhileBusyIsALoadWithTheWaitAsOverlap) {
    psx_gte_set(&cpu_, 5);
    // The read first waits out the 5 cycles, then records them as the latency of the pending load,
    // without charging them twice.
    psx_gte_read(&cpu_, 12);
    EXPECT_EQ(psx_cycle_count, 5u);
    EXPECT_EQ(cpu_.pending_load_reg, 12);
    EXPECT_EQ(cpu_.pending_load_latency, 5u);
    psx_gte_read(&cpu_, 13);  // idle now
    EXPECT_EQ(psx_cycle_count, 5u);
    EXPECT_EQ(cpu_.pending_load_reg, 13);
    EXPECT_EQ(cpu_.pending_load_latency, 0u);
}

// --- render-pass freeze --------------------------------------------------

PsxCycleFreezeState g_freeze;
uint64_t g_overrun_calls;
uint64_t g_overrun_cycles;
// The callback is a plain function without a context argument, so it reports through globals.
void on_overrun(uint64_t cycles) {
    ++g_overrun_calls;
    g_overrun_cycles = cycles;
}

TEST_F(Latencies, FreezeRestoresTheClockAndBatchBitForBit) {
    uint32_t acc = 9;
    psx_cycle_count = 5000;
    psx_next_service_cycle = 5100;
    g_psx_cycle_fast_limit = 77;
    g_psx_cyc_batch = 13;
    g_psx_cyc_batch_limit = 40;
    g_psx_cyc_local_acc = &acc;
    g_psx_cyc_bb_defer = 2;
    g_overrun_calls = 0;
    // An event inside the span the pass will cover, which would step the devices if they still
    // ran.
    g_fake.sio.events = {5050};

    ASSERT_EQ(psx_cycle_freeze_begin(&g_freeze, 1000, on_overrun), 1);
    EXPECT_EQ(psx_cycle_freeze_begin(&g_freeze, 1000, on_overrun), 0);  // one pass at a time
    EXPECT_EQ(g_psx_render_pass_active, 1);
    // 5000 + 0x4000 is 21384. The loop below runs to 25000, so it crosses even this moved service
    // point.
    EXPECT_EQ(psx_next_service_cycle, 5000u + 0x4000u);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    EXPECT_EQ(g_psx_cyc_local_acc, nullptr);
    EXPECT_EQ(g_psx_cycle_fast_limit, 0u);

    // The pass runs guest code: the clock moves, the devices do not.
    g_psx_cyc_bb_defer = 0;
    for (int i = 0; i < 20000; ++i) psx_cyc_charge(1);
    psx_devices_mmio_sync();
    EXPECT_EQ(psx_cycle_count, 25000u);
    EXPECT_TRUE(g_fake.sio.steps.empty());
    EXPECT_EQ(g_overrun_calls, 1u);  // past the limit: reported once
    EXPECT_GT(g_overrun_cycles, 1000u);

    psx_cycle_freeze_end(&g_freeze);
    EXPECT_EQ(g_psx_render_pass_active, 0);
    EXPECT_EQ(psx_cycle_count, 5000u);
    EXPECT_EQ(psx_next_service_cycle, 5100u);
    EXPECT_EQ(g_psx_cycle_fast_limit, 77u);
    EXPECT_EQ(g_psx_cyc_batch, 13u);
    EXPECT_EQ(g_psx_cyc_batch_limit, 40u);
    EXPECT_EQ(g_psx_cyc_local_acc, &acc);
    // The pass cleared the accumulator pointer, so none of its charges landed in acc.
    EXPECT_EQ(acc, 9u);
    EXPECT_EQ(g_psx_cyc_bb_defer, 2);

    // acc lives on this stack frame; the global must not point to it after the test returns.
    g_psx_cyc_local_acc = nullptr;
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    g_psx_cyc_bb_defer = 0;
    EXPECT_EQ(psx_cycle_freeze_begin(nullptr, 0, nullptr), 0);
}

TEST_F(Latencies, FreezeEndWithoutStateOnlyEndsThePass) {
    ASSERT_EQ(psx_cycle_freeze_begin(&g_freeze, 0, nullptr), 1);
    psx_advance_cycles(100);
    // With no saved state there is nothing to restore, so the clock keeps the 100 cycles of the
    // pass.
    psx_cycle_freeze_end(nullptr);
    EXPECT_EQ(g_psx_render_pass_active, 0);
    EXPECT_EQ(psx_cycle_count, 100u);
}

}  // namespace
