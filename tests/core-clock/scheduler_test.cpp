// The device service: catch-up in event-sized steps that land on every event,
// the device order, the service point, MMIO syncs, conservative stepping,
// resynchronisation after a restore.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/psx_cycles.h"
#include "fake_devices.h"

namespace {

class Scheduler : public ::testing::Test {
protected:
    void SetUp() override { fake_reset(); }
    static std::vector<FakeEventSource *> sources() {
        return {&g_fake.sio, &g_fake.cdrom, &g_fake.dma, &g_fake.vblank, &g_fake.spu};
    }
};

TEST_F(Scheduler, CatchUpStepsOneBeforeTheEventThenOntoIt) {
    // Next event 5 cycles ahead, 20 to catch up: 4, then 1, then the rest.
    g_fake.sio.events = {5};
    psx_cycle_count = 20;
    psx_devices_service_to_now();
    EXPECT_EQ(g_fake.sio.steps, (std::vector<uint32_t>{4, 1, 15}));
    EXPECT_EQ(g_fake.cdrom.steps, (std::vector<uint32_t>{4, 1, 15}));  // every device takes every step
    EXPECT_EQ(g_fake.sio.hits, 1u);
    EXPECT_EQ(psx_cycle_count, 20u);
}

TEST_F(Scheduler, DevicesAreSteppedInTheirOrder) {
    g_fake.record_order = true;
    psx_cycle_count = 3;
    psx_devices_service_to_now();
    // One step of 3; the root counters are real and sit between DMA and the
    // interrupt controller, which do not see them.
    EXPECT_EQ(g_fake.order, (std::vector<std::string>{"sio", "cdrom", "dma", "interrupts", "spu"}));
    EXPECT_GE(g_fake.scheduled_event_calls, 2u);  // before the loop and after the step
}

TEST_F(Scheduler, ANothingDueServiceOnlyMovesTheServicePoint) {
    g_fake.dma.events = {300};
    psx_devices_service_to_now();  // synced already: the devices stay untouched
    EXPECT_TRUE(g_fake.sio.steps.empty());
    EXPECT_EQ(psx_next_service_cycle, 300u);
    g_fake.dma.events = {200};
    psx_devices_service_to_now();
    EXPECT_EQ(psx_next_service_cycle, 200u);
    EXPECT_TRUE(g_fake.dma.steps.empty());
}

TEST_F(Scheduler, ServicePointIsTheNearestEventCappedAt16384) {
    psx_devices_service_to_now();
    EXPECT_EQ(psx_next_service_cycle, 0x4000u);  // no event at all
    g_fake.vblank.events = {100000};
    psx_devices_service_to_now();
    EXPECT_EQ(psx_next_service_cycle, 0x4000u);
    g_fake.spu.events = {768};
    psx_devices_service_to_now();
    EXPECT_EQ(psx_next_service_cycle, 768u);
}

TEST_F(Scheduler, RandomEventsAreAllHitExactlyAndThePointStaysClose) {
    std::mt19937_64 rng(20240611);
    for (FakeEventSource *s : sources()) {
        uint64_t t = 0;
        for (int i = 0; i < 400; ++i) {
            t += 1 + rng() % 3000;
            s->events.push_back(t);
        }
    }
    uint64_t expected_hits = 5 * 400;
    // Run the clock forward through charges of every size, the way the
    // interpreter, DMA and the translated block ends do.
    uint64_t end = 0;
    for (FakeEventSource *s : sources()) end = std::max(end, s->events.back());
    while (psx_get_cycle_count() < end + 1) {
        uint32_t kind = rng() % 4;
        if (kind == 0) {
            psx_cyc_charge(1 + rng() % 8);
        } else if (kind == 1) {
            g_psx_cyc_bb_defer = 1;  // a translated block: batch past the point, commit at the end
            for (uint32_t n = rng() % 200; n; --n) psx_cyc_charge(1);
            g_psx_cyc_bb_defer = 0;
            psx_cyc_batch_flush();
        } else if (kind == 2) {
            psx_advance_cycles(rng() % 5000);
        } else {
            psx_cyc_charge(1);
            psx_devices_mmio_sync();
        }
        ASSERT_LE(psx_next_service_cycle - psx_cycle_count, 0x4000u) << "service point too far ahead";
    }
    psx_cyc_batch_flush();
    psx_devices_mmio_sync();
    uint64_t hits = 0;
    for (FakeEventSource *s : sources()) {
        EXPECT_EQ(s->overshoots, 0u);
        hits += s->hits;
        if (s != &g_fake.spu) {
            EXPECT_EQ(s->advanced, psx_cycle_count);  // every cycle reached every device
        }
    }
    EXPECT_EQ(hits, expected_hits);
}

TEST_F(Scheduler, ChargeThatReachesThePointServicesAtOnce) {
    g_fake.cdrom.events = {50};
    psx_devices_service_to_now();
    for (int i = 0; i < 49; ++i) psx_cyc_charge(1);
    EXPECT_TRUE(g_fake.cdrom.steps.empty());
    psx_cyc_charge(1);
    EXPECT_EQ(g_fake.cdrom.hits, 1u);
    EXPECT_EQ(g_fake.cdrom.advanced, 50u);
}

TEST_F(Scheduler, MmioSyncMakesTheDevicesExact) {
    psx_next_service_cycle = 1000;
    psx_cyc_charge(3);  // batched, devices behind
    psx_advance_cycles(10);
    EXPECT_EQ(psx_cycle_count, 13u);
    EXPECT_EQ(g_fake.sio.advanced, 0u);
    psx_devices_mmio_sync();
    EXPECT_EQ(g_fake.sio.advanced, 13u);
    // Synced already: the access may have changed a device's next event.
    g_fake.sio.events = {20};
    psx_devices_mmio_sync();
    EXPECT_EQ(psx_next_service_cycle, 20u);
}

// A register write that arms an event sooner than the service point (a
// serial byte, a timer target) pulls the point in; a later event leaves it.
TEST_F(Scheduler, AWriteThatArmsASoonerEventPullsTheServicePointIn) {
    psx_devices_service_to_now();
    psx_next_service_cycle = 1000;
    g_fake.sio.events = {1200};
    psx_devices_mmio_written();
    EXPECT_EQ(psx_next_service_cycle, 1000u);
    g_fake.sio.events = {40};
    psx_devices_mmio_written();
    EXPECT_EQ(psx_next_service_cycle, 40u);
    for (int i = 0; i < 40; ++i) psx_cyc_charge(1);
    EXPECT_EQ(g_fake.sio.hits, 1u);
    EXPECT_EQ(g_fake.sio.overshoots, 0u);
}

TEST_F(Scheduler, ConservativeSteppingAdvancesOneCycleAtATime) {
    g_event_step_conservative = 1;
    psx_advance_cycles(10);
    EXPECT_EQ(g_fake.dma.steps, std::vector<uint32_t>(10, 1u));
    EXPECT_EQ(psx_next_service_cycle, 0u);
    EXPECT_EQ(psx_cycle_count, 10u);
    EXPECT_GE(g_fake.scheduled_event_calls, 11u);
}

TEST_F(Scheduler, RenderPassStopsTheDevicesNotTheClock) {
    PsxCycleFreezeState saved;
    ASSERT_EQ(psx_cycle_freeze_begin(&saved, 0, nullptr), 1);
    psx_advance_cycles(50000);
    psx_devices_service_to_now();
    psx_devices_mmio_sync();
    EXPECT_EQ(psx_cycle_count, 50000u);
    EXPECT_TRUE(g_fake.sio.steps.empty());
    EXPECT_EQ(psx_next_service_cycle, 50000u + 0x4000u);
    psx_cycle_freeze_end(&saved);
    EXPECT_EQ(psx_cycle_count, 0u);
}

TEST_F(Scheduler, ResyncAfterRestoreRebasesOnTheRestoredClock) {
    psx_cycle_count = 1000;
    psx_devices_service_to_now();
    ASSERT_EQ(g_fake.sio.advanced, 1000u);

    CPUState cpu;
    std::memset(&cpu, 0xAB, sizeof cpu);
    uint32_t acc = 17;
    g_psx_cyc_local_acc = &acc;
    g_psx_cyc_batch = 5;
    g_psx_cyc_bb_defer = 3;
    psx_in_device_service = 1;
    psx_cycle_count = 7000000;  // what the snapshot said
    psx_cycles_resync_after_restore(&cpu);

    EXPECT_EQ(acc, 0u);
    EXPECT_EQ(g_psx_cyc_local_acc, nullptr);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    EXPECT_EQ(g_psx_cyc_batch_limit, 0u);
    EXPECT_EQ(g_psx_cyc_bb_defer, 0);
    EXPECT_EQ(psx_in_device_service, 0);
    EXPECT_EQ(psx_next_service_cycle, 0u);
    for (int i = 0; i < 33; ++i) EXPECT_EQ(cpu.load_countdown[i], 0);
    EXPECT_EQ(cpu.absorb_reg, 0);
    EXPECT_EQ(cpu.prev_load_reg, PSX_NO_REG);
    EXPECT_EQ(cpu.pending_load_reg, PSX_NO_REG);
    EXPECT_EQ(cpu.pending_load_latency, 0u);
    EXPECT_EQ(cpu.muldiv_ready_cycle, 7000000u);
    EXPECT_EQ(cpu.gte_ready_cycle, 7000000u);
    EXPECT_EQ(cpu.gpr[3], 0xABABABABu);  // the registers are the snapshot's

    // The next charge services, and the devices are not asked to catch up
    // the six million cycles between the old and the restored clock.
    psx_cyc_charge(1);
    EXPECT_EQ(g_fake.sio.advanced, 1001u);
    psx_cycles_resync_after_restore(nullptr);  // a null CPU is allowed
}

TEST_F(Scheduler, ResetForBootStartsAtZero) {
    psx_cycle_count = 123;
    g_psx_cyc_batch = 4;
    psx_next_service_cycle = 500;
    g_psx_cycle_fast_limit = 9;
    psx_cycles_reset_for_boot();
    EXPECT_EQ(psx_cycle_count, 0u);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    EXPECT_EQ(psx_next_service_cycle, 0u);
    EXPECT_EQ(g_psx_cycle_fast_limit, 0u);
    psx_cyc_charge(1);  // the first charge services
    EXPECT_EQ(g_fake.sio.advanced, 1u);
}

TEST_F(Scheduler, ServiceClearsTheFastLimit) {
    g_psx_cycle_fast_limit = 1234;
    psx_devices_service_to_now();
    EXPECT_EQ(g_psx_cycle_fast_limit, 0u);
}

}  // namespace

namespace {

TEST_F(Scheduler, ClockSnapshotSectionCommitsTheBatchFirst) {
    psx_next_service_cycle = 1000;
    psx_advance_cycles(0x123);
    psx_cyc_charge(5);  // open batch
    ASSERT_EQ(psx_cycles_snapshot_bytes(), 8u);
    uint8_t section[8];
    ASSERT_EQ(psx_cycles_snapshot_write(section, sizeof section), 1);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    const uint8_t expected[8] = {0x28, 0x01, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(section, expected, 8), 0);

    const uint8_t later[8] = {0x00, 0x10, 0x32, 0x54, 0x01, 0, 0, 0};
    EXPECT_EQ(psx_cycles_snapshot_read(later, 7), 0);
    EXPECT_EQ(psx_cycles_snapshot_read(later, 9), 0);
    EXPECT_EQ(psx_cycle_count, 0x128u);
    ASSERT_EQ(psx_cycles_snapshot_read(later, 8), 1);
    EXPECT_EQ(psx_cycle_count, 0x154321000ull);
}

}  // namespace
