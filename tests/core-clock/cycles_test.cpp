// The cycle helpers: load-delay overlap, batching and the commit rule, the
// routing of loads to the slow path, the local accumulator.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/psx_cycles.h"
#include "fake_devices.h"

namespace {

// One instruction of a sequence: a plain step with its register mask, or a
// RAM word load to rt.
struct Op {
    enum Kind { kStep, kLoad } kind;
    uint32_t rt;
    uint32_t regmask;
};
Op step(uint32_t regmask = 0) { return {Op::kStep, 0, regmask}; }
Op load(uint32_t rt, uint32_t regmask = 0) { return {Op::kLoad, rt, regmask}; }

struct LoadDelayCase {
    const char *name;
    std::vector<Op> ops;
    std::vector<uint32_t> cycles;  // charged by each op, worked out by hand
};

class CycleHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        fake_reset();
        std::memset(ram_, 0, sizeof ram_);
        g_psx_ram = ram_;
        g_psx_ram_mask = 0x1FFFFF;
        std::memset(&cpu_, 0, sizeof cpu_);
        cpu_.pending_load_reg = PSX_NO_REG;
    }
    void TearDown() override {
        g_psx_ram = nullptr;
        g_psx_cyc_bb_defer = 0;
        g_psx_cyc_local_acc = nullptr;
    }
    uint32_t run(const Op &op) {
        uint64_t before = psx_get_cycle_count();
        if (op.kind == Op::kStep) {
            psx_cyc_step(&cpu_, op.regmask);
        } else {
            psx_cyc_load_word(&cpu_, 0x80000100, op.rt, op.regmask);
        }
        return (uint32_t)(psx_get_cycle_count() - before);
    }

    alignas(4) uint8_t ram_[0x200000];
    CPUState cpu_;
};

TEST_F(CycleHelpers, LoadDelayTable) {
    const LoadDelayCase cases[] = {
        {"load after a non-load: own cycle + 7", {step(), load(5)}, {1, 8}},
        {"load right after a load: own cycle + 5", {load(5), load(6)}, {8, 6}},
        {"five free instructions after the commit, the sixth pays",
         {load(5), step(), step(), step(), step(), step(), step(), step()},
         {8, 1, 0, 0, 0, 0, 0, 1}},
        {"naming the loaded register ends the overlap after its own free cycle",
         {load(5), step(), step(), step(1u << 5), step(), step()},
         {8, 1, 0, 0, 1, 1}},
        {"a load to r0 keeps counting: bit 0 never clears it in a step",
         {load(0), step(), step(1u), step(1u), step(1u), step(1u), step(1u), step(1u)},
         {8, 1, 0, 0, 0, 0, 0, 1}},
        {"but a load naming r0 clears it (after its own cycle was absorbed)",
         {load(0), step(), load(7, 1u), step()},
         {8, 1, 7, 1}},
        {"back-to-back loads to one register: 1 + 5, and the overlap is spent",
         {load(5), load(5), step(), step(), step(), step(), step(), step(), step()},
         {8, 6, 1, 0, 0, 0, 0, 0, 1}},
        {"an outstanding load absorbs the next load's own cycle",
         {load(5), step(), load(6), step()},
         {8, 1, 7, 1}},
    };
    for (const LoadDelayCase &c : cases) {
        SetUp();
        g_psx_cyc_bb_defer = 1;  // inside translated code: every charge stays in the batch
        ASSERT_EQ(c.ops.size(), c.cycles.size()) << c.name;
        for (size_t i = 0; i < c.ops.size(); ++i) EXPECT_EQ(run(c.ops[i]), c.cycles[i]) << c.name << ", op " << i;
        g_psx_cyc_bb_defer = 0;
    }
}

TEST_F(CycleHelpers, LoadLeavesTheNewLoadPendingWithLatencyFive) {
    g_psx_cyc_bb_defer = 1;
    psx_cyc_load_word(&cpu_, 0x80000100, 9, 1u << 4);
    EXPECT_EQ(cpu_.pending_load_reg, 9);
    EXPECT_EQ(cpu_.pending_load_latency, 5u);
    EXPECT_EQ(cpu_.absorb_reg, 0);
    EXPECT_EQ(cpu_.prev_load_reg, PSX_NO_REG);
    psx_cyc_step(&cpu_, 0);
    EXPECT_EQ(cpu_.load_countdown[9], 5);
    EXPECT_EQ(cpu_.absorb_reg, 9);
    EXPECT_EQ(cpu_.prev_load_reg, 9);
    EXPECT_EQ(cpu_.pending_load_reg, PSX_NO_REG);
}

TEST_F(CycleHelpers, LoadDelayOffCostsNothingAndKeepsTheFields) {
    g_psx_load_delay = 0;
    uint32_t word = 0xCAFEF00D;
    std::memcpy(ram_ + 0x100, &word, 4);
    CPUState before = cpu_;
    EXPECT_EQ(psx_cyc_load_word(&cpu_, 0x80000100, 5, 1u << 4), 0xCAFEF00Du);
    EXPECT_EQ(psx_cyc_load_half(&cpu_, 0x80000102, 5, 1u << 4), 0xCAFEu);
    EXPECT_EQ(psx_get_cycle_count(), 0u);
    EXPECT_EQ(std::memcmp(&before, &cpu_, sizeof cpu_), 0);
}

TEST_F(CycleHelpers, SwitchIsReadOnFirstUse) {
    g_psx_load_delay = -1;  // the stand-in answers the shipped default, on
    g_psx_cyc_bb_defer = 1;
    psx_cyc_load_word(&cpu_, 0x80000100, 5, 0);
    EXPECT_EQ(g_psx_load_delay, 1);
    EXPECT_EQ(psx_get_cycle_count(), 8u);
}

TEST_F(CycleHelpers, RamLoadsReadThroughTheMaskFromEverySegment) {
    uint32_t word = 0x11223344;
    std::memcpy(ram_ + 0x1000, &word, 4);
    for (uint32_t addr : {0x00001000u, 0x80001000u, 0xA0001000u, 0x80201000u, 0x00601000u}) {
        EXPECT_EQ(psx_cyc_load_word(&cpu_, addr, 1, 0), 0x11223344u) << std::hex << addr;
        EXPECT_EQ(psx_cyc_load_half(&cpu_, addr + 2, 1, 0), 0x1122u) << std::hex << addr;
    }
    EXPECT_TRUE(g_fake.slow_loads.empty());
}

TEST_F(CycleHelpers, EverythingElseTakesTheSlowPathWithItsArguments) {
    struct Case {
        uint32_t addr;
        int ls_mode, ds_recording;
    } cases[] = {
        {0x1F800010, 0, 0},  // scratchpad
        {0x1F801C00, 0, 0},  // SPU
        {0xBFC00100, 0, 0},  // BIOS ROM
        {0x80800000, 0, 0},  // above 8 MiB of RAM
        {0xC0000100, 0, 0},  // KSEG2 reads 0 through the bus, not RAM
        {0x80001000, 1, 0},  // lockstep recording
        {0x80001000, 0, 1},  // data-shard capture
    };
    for (const Case &c : cases) {
        g_fake.slow_loads.clear();
        g_ls_mode = c.ls_mode;
        g_ds_recording = c.ds_recording;
        EXPECT_EQ(psx_cyc_load_word(&cpu_, c.addr, 7, 0x90), 0xDEADBEEFu);
        EXPECT_EQ(psx_cyc_load_half(&cpu_, c.addr, 8, 0x10), 0xBEEFu);
        ASSERT_EQ(g_fake.slow_loads.size(), 2u) << std::hex << c.addr;
        EXPECT_EQ(g_fake.slow_loads[0].kind, 'w');
        EXPECT_EQ(g_fake.slow_loads[0].addr, c.addr);
        EXPECT_EQ(g_fake.slow_loads[0].rt, 7u);
        EXPECT_EQ(g_fake.slow_loads[0].regmask, 0x90u);
        EXPECT_EQ(g_fake.slow_loads[1].kind, 'h');
        EXPECT_EQ(g_fake.slow_loads[1].rt, 8u);
    }
    g_ls_mode = 0;
    g_ds_recording = 0;
    EXPECT_EQ(psx_get_cycle_count(), 0u);  // the fakes charge nothing; nor may the inline path
}

// --- batching and the commit rule ---------------------------------------

TEST_F(CycleHelpers, OutsideTranslatedCodeTheTenthCycleServicesOnThatCycle) {
    psx_next_service_cycle = 10;  // the first service (at boot) already ran
    uint64_t services = g_plp_svc_calls;
    g_plp_cycle_diag = 1;
    for (int i = 1; i <= 9; ++i) {
        psx_cyc_charge(1);
        EXPECT_EQ(psx_cycle_count, 0u) << "cycle " << i << " stays in the batch";
        EXPECT_EQ(g_psx_cyc_batch, (uint32_t)i);
    }
    EXPECT_EQ(g_plp_svc_calls, services);
    psx_cyc_charge(1);
    EXPECT_EQ(psx_cycle_count, 10u);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    EXPECT_EQ(g_plp_svc_calls, services + 1);
    g_plp_cycle_diag = 0;
}

struct BatchCase {
    uint64_t next_service;   // service point before the charges (clock at 0)
    uint32_t charges;        // one-cycle charges outside translated code
    uint64_t clock_after;    // committed clock afterwards
    uint32_t batch_after;
};

TEST_F(CycleHelpers, BatchLimitTable) {
    const BatchCase cases[] = {
        {100, 63, 0, 63},    // a batch holds up to 63 ...
        {100, 64, 64, 0},    // ... and commits at 64
        {100, 64 + 35, 64, 35},
        {100, 100, 100, 0},  // the second batch's limit is the 36 cycles left
        {0, 1, 1, 0},        // due already: every charge commits
        {0, 3, 3, 0},
        {2, 2, 2, 0},
    };
    for (const BatchCase &c : cases) {
        SetUp();
        psx_next_service_cycle = c.next_service;
        for (uint32_t i = 0; i < c.charges; ++i) {
            psx_cyc_charge(1);
            // A charge that reaches the service point services the devices,
            // which move it on; put it back to keep the case's geometry.
            psx_next_service_cycle = c.next_service;
        }
        EXPECT_EQ(psx_cycle_count, c.clock_after) << "next " << c.next_service << " charges " << c.charges;
        EXPECT_EQ(g_psx_cyc_batch, c.batch_after) << "next " << c.next_service << " charges " << c.charges;
    }
}

TEST_F(CycleHelpers, InsideTranslatedCodeTheBatchGrowsPastTheServicePoint) {
    g_fake.sio.events = {10, 70};
    psx_devices_service_to_now();  // places the service point on the event at 10
    ASSERT_EQ(psx_next_service_cycle, 10u);
    g_psx_cyc_bb_defer = 1;
    for (int i = 0; i < 100; ++i) psx_cyc_charge(1);
    EXPECT_EQ(psx_cycle_count, 0u);
    EXPECT_EQ(g_psx_cyc_batch, 100u);
    EXPECT_TRUE(g_fake.sio.steps.empty());
    EXPECT_EQ(psx_get_cycle_count(), 100u);
    psx_cyc_batch_flush();  // the block end
    EXPECT_EQ(psx_cycle_count, 100u);
    EXPECT_EQ(g_fake.sio.hits, 2u);  // the catch-up still lands on both events
    EXPECT_EQ(g_fake.sio.overshoots, 0u);
    EXPECT_EQ(g_fake.sio.advanced, 100u);
}

TEST_F(CycleHelpers, DeferEndFlushesOnlyAtTheOutermostLevel) {
    psx_next_service_cycle = 1000;
    g_psx_cyc_bb_defer = 2;
    psx_cyc_charge(5);
    psx_cyc_bb_defer_end();
    EXPECT_EQ(g_psx_cyc_bb_defer, 1);
    EXPECT_EQ(psx_cycle_count, 0u);
    psx_cyc_bb_defer_end();
    EXPECT_EQ(g_psx_cyc_bb_defer, 0);
    EXPECT_EQ(psx_cycle_count, 5u);
    psx_cyc_charge(3);
    psx_cyc_bb_defer_end();  // already at 0: flushes
    EXPECT_EQ(g_psx_cyc_bb_defer, 0);
    EXPECT_EQ(psx_cycle_count, 8u);
}

TEST_F(CycleHelpers, AdvanceFoldsTheBatchAndSurvivesA32BitOverflow) {
    psx_next_service_cycle = UINT64_MAX;
    g_psx_cyc_bb_defer = 1;
    psx_cyc_charge(0xFFFFFFF0u);
    psx_advance_cycles(0x20);
    EXPECT_EQ(psx_cycle_count, 0x100000010ull);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    EXPECT_EQ(g_psx_cyc_batch_limit, 0u);
    psx_cyc_charge(0xFFFFFFF0u);
    psx_cyc_charge(0x20);  // the batch itself would overflow
    EXPECT_EQ(psx_get_cycle_count(), 0x200000020ull);
}

TEST_F(CycleHelpers, InDeviceServiceChargesGoStraightOnTheClock) {
    psx_next_service_cycle = 0;
    psx_in_device_service = 1;
    psx_cyc_charge(7);
    psx_advance_cycles(3);
    EXPECT_EQ(psx_cycle_count, 10u);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    EXPECT_TRUE(g_fake.sio.steps.empty());
    psx_in_device_service = 0;
}

TEST_F(CycleHelpers, LocalAccumulatorTakesChargesAndFlushFoldsIt) {
    uint32_t acc = 0;
    psx_next_service_cycle = UINT64_MAX;
    g_psx_cyc_bb_defer = 1;
    psx_cyc_charge(4);  // into the batch
    g_psx_cyc_local_acc = &acc;
    psx_cyc_charge(10);
    EXPECT_EQ(acc, 10u);
    EXPECT_EQ(g_psx_cyc_batch, 4u);
    EXPECT_EQ(psx_get_cycle_count(), 14u);
    psx_cyc_batch_flush();
    EXPECT_EQ(psx_cycle_count, 14u);
    EXPECT_EQ(acc, 0u);
    EXPECT_EQ(g_psx_cyc_local_acc, &acc);  // stays installed
    acc = 0x0FFFFFF0u;
    psx_cyc_charge(0x20);  // would pass 0x0FFFFFFF: the old content is committed
    EXPECT_EQ(psx_cycle_count, 14u + 0x0FFFFFF0u);
    EXPECT_EQ(acc, 0x20u);
}

TEST_F(CycleHelpers, ConservativeSteppingAndReplayTakeTheSlowPath) {
    g_event_step_conservative = 1;
    g_fake.record_order = true;
    psx_cyc_charge(10);
    EXPECT_EQ(psx_cycle_count, 10u);
    EXPECT_EQ(g_fake.sio.steps, std::vector<uint32_t>(10, 1u));  // ten single steps
    EXPECT_EQ(psx_next_service_cycle, 0u);
    g_event_step_conservative = 0;

    // A lockstep replay adds nothing unless cycle replay is active.
    g_ls_replay_active = 1;
    psx_cyc_charge(5);
    EXPECT_EQ(psx_cycle_count, 10u);
    ASSERT_EQ(psx_cycle_replay_begin(1000), 1);
    EXPECT_EQ(psx_cycle_replay_begin(2000), 0);  // already active
    psx_cyc_charge(5);
    EXPECT_EQ(psx_cycle_count, 1005u);
    EXPECT_EQ(psx_cycle_replay_end(), 1005u);
    EXPECT_EQ(psx_cycle_count, 10u);
    g_ls_replay_active = 0;
    EXPECT_EQ(psx_cycle_replay_begin(1000), 0);  // only during a lockstep replay
}

TEST_F(CycleHelpers, ExactTimeIncludesTheBatchAndTheAccumulator) {
    uint32_t acc = 6;
    psx_cycle_count = 100;
    g_psx_cyc_batch = 20;
    g_psx_cyc_local_acc = &acc;
    EXPECT_EQ(psx_get_cycle_count(), 126u);
    g_psx_cyc_batch = 0;
}

}  // namespace
