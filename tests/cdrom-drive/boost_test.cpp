// The savestate boost: for 180 vertical blanks after a load, a second
// response, a data stream's read countdown and an interrupt's presentation
// more than 4,096 cycles ahead come 4,096 cycles from now; XA streams and
// CD-DA keep real time. And the deadlines re-derived after a restore.
#include "drive_world.h"

using namespace drivetest;

namespace {

constexpr uint64_t kCap = 4096;

class Boost : public DriveWorld {
protected:
    void TearDown() override {
        while (cdrom_savestate_boost_vblank() > 0) {
        }
        DriveWorld::TearDown();
    }
    // XA audio sectors (file 1, channel 0, stereo at 37,800 Hz) from LBA 32.
    CdSubheader subheader_of(uint32_t lba) override {
        if (lba < 32) return data_subheader(lba);
        return CdSubheader{1, 0, kCdSubmodeRealTime | kCdSubmodeAudio | kCdSubmodeForm2, 0x01};
    }
};

// Pause while reading LBA 16 at double speed: 16 x 42,596 / 4,500 +
// 1,124,584 = 1,124,735 cycles to its second response.
TEST_F(Boost, APausesSecondResponseComes4096CyclesAfterTheLoad) {
    start_read(16, kModeDouble);
    acked_command(0x09);
    ASSERT_EQ(g_cdrom.pending.due - now(), 1124735u);
    run(100000);
    const uint64_t loaded = now();
    cdrom_accelerate_after_savestate();
    EXPECT_EQ(cdrom_savestate_boost_vblanks_remaining(), 180);
    EXPECT_EQ(cdrom_savestate_cd_wait_active(), 1) << "a second response lies ahead";
    run_to(loaded + kCap - 1);
    EXPECT_EQ(flag(), 0);
    run_to(loaded + kCap);
    EXPECT_EQ(flag(), 2);
    EXPECT_EQ(response(), Bytes{0x02});
    acknowledge();
    EXPECT_EQ(cdrom_savestate_cd_wait_active(), 0) << "nothing left to wait for";
}

TEST_F(Boost, APresentationDueLaterThan4096CyclesMovesTo4096) {
    command(0x01);  // INT3, presented 5,000 cycles on
    const uint64_t loaded = now();
    cdrom_accelerate_after_savestate();
    run_to(loaded + kCap - 1);
    EXPECT_FALSE(irq2());
    run_to(loaded + kCap);
    EXPECT_TRUE(irq2());
}

TEST_F(Boost, ADataStreamsCountdownIsCutButAnXaStreamsIsNot) {
    start_read(16, kModeDouble);  // the first sector 451,584 cycles on
    run(1000);
    const uint64_t loaded = now();
    cdrom_accelerate_after_savestate();
    EXPECT_EQ(g_cdrom.read_delay, int32_t(kCap));
    EXPECT_EQ(cdrom_savestate_cd_wait_active(), 1) << "a data stream runs";
    ASSERT_TRUE(step_until([] { return cdrom_get_delivered_lba() == 16; }));
    EXPECT_EQ(now(), loaded + kCap);
    acknowledge();

    // An XA stream plays from LBA 32: its sectors keep real time.
    start_read(32, 0xC0);
    ASSERT_TRUE(step_until([] { return cdrom_xa_stream_active() == 1; }));
    const int32_t countdown = g_cdrom.read_delay;
    ASSERT_GT(countdown, int32_t(kCap));
    cdrom_accelerate_after_savestate();
    EXPECT_EQ(g_cdrom.read_delay, countdown);
    cdrom_savestate_boost_vblank();
    EXPECT_EQ(g_cdrom.read_delay, countdown);
    EXPECT_EQ(cdrom_savestate_cd_wait_active(), 0) << "streamed audio is not a load to wait for";
}

TEST_F(Boost, CddaIsNeverShortened) {
    mount(cdtest::make_two_track_disc(scratch.path()));
    const uint64_t played = now();
    acked_command(0x03, {0x02});
    run(1000);
    cdrom_accelerate_after_savestate();
    for (int i = 0; i < 10; ++i) cdrom_savestate_boost_vblank();
    run_to(played + 451584 - 1);
    EXPECT_EQ(g_cdrom.cdda_sectors_played, 0u);
    run_to(played + 451584);
    EXPECT_EQ(g_cdrom.cdda_sectors_played, 1u) << "the first CD-DA sector a real-time period after Play";
}

TEST_F(Boost, EndsAfter180VblankStepsWhichCutDelaysUntilThen) {
    cdrom_accelerate_after_savestate();
    for (int left = 179; left >= 1; --left) ASSERT_EQ(cdrom_savestate_boost_vblank(), left);

    // One step left: it cuts ReadTOC's 30,000,000 cycles.
    acked_command(0x1E);
    uint64_t at = now();
    EXPECT_EQ(cdrom_savestate_boost_vblank(), 0);
    EXPECT_EQ(g_cdrom.pending.due, at + kCap);
    run(kCap);
    take_interrupt();

    // Over: a step changes nothing.
    acked_command(0x1E);
    at = now();
    EXPECT_EQ(cdrom_savestate_boost_vblank(), 0);
    EXPECT_EQ(cdrom_savestate_boost_vblanks_remaining(), 0);
    EXPECT_EQ(g_cdrom.pending.due, at + 30000000u);
    EXPECT_EQ(cdrom_savestate_cd_wait_active(), 0) << "outside the boost";
}

TEST_F(Boost, ANewLoadArmsTheBoostAgain) {
    cdrom_accelerate_after_savestate();
    for (int i = 0; i < 100; ++i) cdrom_savestate_boost_vblank();
    cdrom_accelerate_after_savestate();
    EXPECT_EQ(cdrom_savestate_boost_vblanks_remaining(), 180);
}

// ---- after a restore ----

TEST_F(Boost, ResyncTakesTheDueCycleFromTheCountdown) {
    start_read(16, kModeDouble);
    run(1000);
    g_cdrom_stream.next_due = 7;  // as a restore from another time left it
    cdrom_resync_deadlines_after_restore();
    EXPECT_EQ(g_cdrom_stream.next_due, now() + uint64_t(g_cdrom.read_delay));
    acked_command(0x09);
    cdrom_resync_deadlines_after_restore();
    EXPECT_EQ(g_cdrom_stream.next_due, 0u) << "not reading";
}

TEST_F(Boost, ResyncClosesAnOpenTrayWithoutAnInterrupt) {
    command(0x01);
    debug_force_cd_reinsert();  // its INT5 waits behind the INT3
    cdrom_resync_deadlines_after_restore();
    EXPECT_EQ(cdrom_has_disc(), 1);
    acknowledge();
    EXPECT_EQ(flag(), 0) << "the tray interrupt that waited is not raised";
    run(1000);
    EXPECT_EQ(flag(), 0);
    EXPECT_EQ(getstat(), 0x12) << "the shell was seen open once";
    EXPECT_EQ(getstat(), 0x02);
}

} // namespace
