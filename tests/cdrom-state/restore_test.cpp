// What a read restores at a later cycle: times as distances from the new
// now, the tray, the current slot as slot 0 of an otherwise empty ring,
// and the state a read derives instead of storing.
#include "state_world.h"

using namespace statetest;

namespace {

constexpr uint64_t kLater = 1000000;
constexpr uint64_t kTrayOpen = 67737600;

// An interrupt 3,000 cycles from presentation and Init's second response
// (131,072 cycles after it, so 129,072 from the write) keep their
// distances when the section is read 1,000,000 cycles later.
TEST_F(StateWorld, TimesAreDistancesFromTheCycleOfTheRead) {
    command(0x0A);  // Init: INT3 now, INT2 131,072 cycles later
    ASSERT_EQ(flag(), 3);
    psx_cycle_count += 2000;  // no service step: the interrupt is not presented yet
    EXPECT_EQ(debug_snapshot().presentation_delay, 3000u);
    EXPECT_EQ(debug_snapshot().pending_delay, 129072u);
    const Bytes saved = section();
    EXPECT_EQ(u32_at(saved, 17), 3000u);
    EXPECT_EQ(u32_at(saved, 4900), 129072u);

    psx_cycle_count += kLater;
    ASSERT_EQ(read_section(saved), 1);
    const uint64_t at = now();
    EXPECT_EQ(debug_snapshot().presentation_delay, 3000u);
    EXPECT_EQ(debug_snapshot().pending_delay, 129072u);

    // INT3 reaches I_STAT exactly 3,000 cycles on; INT2 follows its
    // acknowledge once 129,072 cycles have passed.
    run(2999);
    EXPECT_FALSE(irq2());
    run(1);
    EXPECT_TRUE(irq2());
    acknowledge();
    i_stat = 0;
    run(at + 129071 - now());
    EXPECT_EQ(flag(), 0);
    run(1);
    EXPECT_EQ(flag(), 2);
}

// A section whose interrupt was already due or presented comes back
// presentable at once, and a second response past its time comes at once.
TEST_F(StateWorld, PassedTimesComeBackAsDueAtOnce) {
    command(0x0A);
    run(200000);  // INT3 presented; INT2 due, waiting for the acknowledge
    const Bytes saved = section();
    EXPECT_EQ(u32_at(saved, 17), 0u);
    EXPECT_EQ(u32_at(saved, 4900), 0u);
    psx_cycle_count += kLater;
    ASSERT_EQ(read_section(saved), 1);
    EXPECT_EQ(debug_snapshot().pending_active, 1);
    acknowledge();
    EXPECT_EQ(flag(), 2) << "the second response comes inside the acknowledge";
}

// Written with the tray open, read with a disc mounted: a full open
// period from the read, no new INT5, then the tray closes.
TEST_F(StateWorld, ATraySavedOpenOpensForAFreshTwoSeconds) {
    debug_force_cd_reinsert();
    ASSERT_EQ(flag(), 5);
    acknowledge();
    run(kTrayOpen / 2);
    const Bytes saved = section();
    EXPECT_EQ(saved[1], 0x11) << "the status byte shows the tray open";
    run(kTrayOpen);
    ASSERT_EQ(cdrom_has_disc(), 1) << "closed again before the read";

    psx_cycle_count += kLater;
    ASSERT_EQ(read_section(saved), 1);
    EXPECT_EQ(cdrom_has_disc(), 0);
    EXPECT_EQ(flag(), 0) << "the read raises no tray interrupt";
    run(kTrayOpen - 1);
    EXPECT_EQ(cdrom_has_disc(), 0);
    run(1);
    EXPECT_EQ(cdrom_has_disc(), 1);
    EXPECT_EQ(flag(), 0) << "the tray closes without an interrupt";
}

// Without a disc the tray stays closed whatever the status byte says; a
// shell-open bit alone is shown once more by Getstat.
TEST_F(StateWorld, TheTrayFollowsTheStatusOnlyWithADisc) {
    debug_force_cd_reinsert();
    acknowledge();
    const Bytes open = section();
    mount(fs::path(scratch.path()) / "none.bin");
    ASSERT_EQ(read_section(open), 1);
    EXPECT_EQ(g_cdrom.lid.tray_open, 0);
    EXPECT_EQ(g_cdrom.lid.shell_latch, 0);

    mount(image);
    Bytes shell = section();
    shell[1] = 0x12;  // motor on, shell opened since the last Getstat
    ASSERT_EQ(read_section(shell), 1);
    EXPECT_EQ(cdrom_has_disc(), 1);
    EXPECT_EQ(g_cdrom.lid.shell_latch, 1);
    EXPECT_EQ(acked_command(0x01), Bytes{0x12});
    EXPECT_EQ(acked_command(0x01), Bytes{0x02}) << "the latch cleared the shell bit";
}

// Slot fields the drive cannot hold: a size above 2,340 leaves the slot
// empty, a read position outside 0..size puts it back at 0.
TEST_F(StateWorld, SlotSizesAndPositionsOutOfRangeAreCorrected) {
    start_read(16, kModeDouble);
    ASSERT_TRUE(step_until([] { return flag() == 1; }));
    acknowledge();
    Bytes saved = section();
    ASSERT_EQ(u32_at(saved, 2413), 2048u);

    struct Case {
        uint32_t size, read_pos;
        int32_t want_size, want_pos;
    };
    for (const Case &c : {Case{5000, 0, 0, 0}, Case{0xFFFFFFFFu, 0, 0, 0}, Case{2048, 0xFFFFFFF0u, 2048, 0},
                          Case{2048, 2049, 2048, 0}, Case{2048, 2048, 2048, 2048}, Case{2340, 7, 2340, 7}}) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " read_pos " << c.read_pos);
        put_u32(saved, 2413, c.size);
        put_u32(saved, 2405, c.read_pos);
        ASSERT_EQ(read_section(saved), 1);
        EXPECT_EQ(debug_snapshot().sector_size, c.want_size);
        EXPECT_EQ(debug_snapshot().sector_read_pos, c.want_pos);
    }
}

// The current slot returns as slot 0 with its bytes; the other slots and
// the ring indices are empty, the deferred INT1 waits for the next
// acknowledge, the Setloc-pending flag is clear, the read countdown's due
// cycle is taken again from the new now, and the last-sector frame is 0.
TEST_F(StateWorld, ARestoredStreamHasOneSlotAndDerivesItsTimes) {
    s_frame_count = 55;
    start_read(16, kModeDouble);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(step_until([] { return flag() == 1; }));
        acknowledge();
    }
    command(0x01);  // INT3 outstanding: the next sector's INT1 is deferred
    ASSERT_TRUE(step_until([] { return g_cdrom_stream.pending_dataready != 0; }));
    g_cdrom.setloc_pending = 1;  // as after a Setloc while the stream runs
    request(0x80);
    for (int i = 0; i < 10; ++i) reg_read(2);
    ASSERT_NE(g_cdrom_stream.ring_read, 0);
    const CdromSectorSlot slot = g_cdrom_stream.ring[g_cdrom_stream.ring_read];
    const int32_t read_delay = g_cdrom.read_delay;
    EXPECT_EQ(g_cdrom_stream.last_sector_frame, 55u);
    const Bytes saved = section();

    mount(image);
    psx_cycle_count += kLater;
    ASSERT_EQ(read_section(saved), 1);
    const CdromStream &st = g_cdrom_stream;
    EXPECT_EQ(st.ring_read, 0);
    EXPECT_EQ(st.ring_write, 0);
    EXPECT_EQ(st.ring[0].size, slot.size);
    EXPECT_EQ(st.ring[0].read_pos, 10);
    EXPECT_TRUE(std::equal(slot.data, slot.data + kSlotBytes, st.ring[0].data));
    for (int k = 1; k < kSectorSlots; ++k) EXPECT_EQ(st.ring[k].size, 0) << "slot " << k;
    EXPECT_EQ(st.pending_dataready, 1);
    EXPECT_EQ(st.pending_dataready_slot, 0);
    EXPECT_EQ(st.pending_present_due, 0u);
    EXPECT_EQ(g_cdrom.setloc_pending, 0);
    EXPECT_EQ(st.next_due, now() + uint64_t(read_delay));
    CdromLastSectorInfo info;
    EXPECT_EQ(cdrom_debug_copy_last_sector(0, 0, nullptr, &info), 0);
    EXPECT_EQ(info.last_sector_frame, 0u);

    // The acknowledge of INT3 gives the deferred INT1 its time: 500 on.
    acknowledge();
    EXPECT_EQ(st.pending_present_due, now() + 500);
    run(500);
    EXPECT_EQ(flag(), 1);
}

} // namespace
