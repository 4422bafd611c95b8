// CD-DA play on a generated disc: the frames pushed are the track's own,
// at the single-speed period whatever the speed; the run into the next
// audio track through its pregap and the stop before a data track; auto-
// pause; report mode's INT1 with its times and peak; a report skipped while
// another interrupt is outstanding; a read that fails plays silence and play
// goes on; a long service gap; Play of a data track; mute.
#include "cdda_world.h"

using namespace audiotest;

namespace {

constexpr uint8_t kStatPlaying = 0x82;  // motor and play

uint8_t bcd(uint32_t v) { return uint8_t(((v / 10) << 4) | (v % 10)); }

TEST_F(CddaWorld, FramesAreTheTracksOwnAndPlayRunsIntoTheNextAudioTrackThenStopsBeforeData) {
    const uint64_t at = play(0x02);
    EXPECT_EQ(g_spu_cd.frames, 0u);
    // Track 2, track 3's pregap, track 3: 280 sectors, then track 4 is data.
    const uint32_t sectors = (kTrack2End - kTrack2) + (kTrack3End - kTrack3Pregap);
    serve_sectors_from(at, sectors - 1);
    EXPECT_EQ(getloc_p().at(0), 0x03) << "playing track 3";
    EXPECT_EQ(flag(), 0);
    serve_sectors_from(at, sectors);
    EXPECT_EQ(flag(), 4) << "the end of play";
    EXPECT_EQ(response(), Bytes{0x02}) << "the status byte without the play bit";
    acknowledge();
    EXPECT_TRUE(take_cd_frames() == image_frames(kTrack2, sectors));
    serve(10 * kCddaPeriod);
    EXPECT_EQ(g_spu_cd.frames, 0u) << "stopped";
    EXPECT_EQ(g_cdrom.cdda_sectors_played, sectors);
}

TEST_F(CddaWorld, SectorsComeAtTheSingleSpeedPeriodWhateverTheSpeed) {
    cdrom_set_speed(4);
    acked_command(0x0E, {0x80});
    const uint64_t at = play(0x02);
    serve(at + kCddaPeriod - 1 - now());
    EXPECT_EQ(g_spu_cd.frames, 0u);
    serve(1);
    EXPECT_EQ(g_spu_cd.frames, uint32_t(kFramesPerCddaSector));
    serve(at + 3 * kCddaPeriod - 1 - now());
    EXPECT_EQ(g_spu_cd.frames, 2u * kFramesPerCddaSector);
    serve(1);
    EXPECT_EQ(g_spu_cd.frames, 3u * kFramesPerCddaSector);
}

TEST_F(CddaWorld, AutoPauseStopsAtTheEndOfTheTrackWithInt4EvenBeforeAnAudioTrack) {
    acked_command(0x0E, {kModeAutoPause});
    const uint64_t at = play(0x02);
    serve_sectors_from(at, 100);
    EXPECT_EQ(flag(), 4);
    EXPECT_EQ(response(), Bytes{0x02});
    acknowledge();
    serve(5 * kCddaPeriod);
    EXPECT_TRUE(take_cd_frames() == image_frames(kTrack2, 100));
    EXPECT_EQ(acked_command(0x01).at(0) & 0x80, 0) << "Getstat: not playing";
    EXPECT_EQ(getloc_p().at(0), 0x01) << "GetlocP no longer follows the play";
}

// The INT4 of the end waits while another interrupt is outstanding.
TEST_F(CddaWorld, TheEndsInt4WaitsForTheFlagToClear) {
    acked_command(0x0E, {kModeAutoPause});
    const uint64_t at = play(0x02);
    serve_sectors_from(at, 99);
    command(0x01);  // Getstat's INT3, left outstanding
    serve_sectors_from(at, 102);
    EXPECT_EQ(flag(), 3);
    acknowledge();
    step(1);
    EXPECT_EQ(flag(), 4);
    EXPECT_EQ(response(), Bytes{0x02});
}

// ---- report mode ----

// The report a sector raises, by the rules: at frames 0, 10, ..., 70 of
// the absolute second; absolute time at 0, 20, 40, 60; relative to the
// track's start (seconds bit 7) at 10, 30, 50, 70; the left peak of the
// sector, capped at 0x7FFF. Empty when it raises none.
Bytes expected_report(uint32_t lba, uint8_t track, uint32_t track_start) {
    const uint32_t absolute = lba + 150;
    const uint32_t f = absolute % 75;
    if (f % 10 != 0) return {};
    const uint32_t t = (f / 10) % 2 == 0 ? absolute : (lba > track_start ? lba - track_start : track_start - lba);
    int peak = 0;
    const Frames frames = image_frames(lba);
    for (int j = 0; j < kFramesPerCddaSector; ++j) peak = std::max(peak, std::abs(int(frames[2 * size_t(j)])));
    peak = std::min(peak, 0x7FFF);
    uint8_t seconds = bcd(t / 75 % 60);
    if ((f / 10) % 2) seconds |= 0x80;
    return {kStatPlaying, bcd(track), uint8_t(track_start <= lba ? 1 : 0), bcd(t / 4500), seconds, bcd(t % 75),
            uint8_t(peak), uint8_t(peak >> 8)};
}

Bytes expected_report(uint32_t lba) {
    return lba < kTrack3Pregap ? expected_report(lba, 2, kTrack2) : expected_report(lba, 3, kTrack3);
}

TEST_F(CddaWorld, ReportModeRaisesInt1EveryTenthFrameAlternatingAbsoluteAndRelativeTime) {
    acked_command(0x0E, {kModeReport});
    const uint64_t at = play(0x02);
    // Track 2 (absolute 330 to 429: frames 30 of second 4 to 54 of 5) and
    // 20 sectors of track 3's pregap (index 0, counting down to its start).
    std::vector<Bytes> got, want;
    for (uint32_t lba = kTrack2; lba < kTrack3Pregap + 20; ++lba) {
        serve_sectors_from(at, lba - kTrack2 + 1);
        if (flag() == 1) {
            got.push_back(response());
            acknowledge();
        }
        if (Bytes r = expected_report(lba); !r.empty()) want.push_back(r);
    }
    EXPECT_EQ(got, want);
    ASSERT_EQ(want.size(), 13u) << "absolute 330 to 449";
    EXPECT_EQ(want.front()[4] & 0x80, 0x80) << "frame 30: relative";
    EXPECT_EQ(want.back()[2], 0) << "in the pregap: index 0";
}

TEST_F(CddaWorld, AReportDueWhileAnotherInterruptIsOutstandingIsSkipped) {
    acked_command(0x0E, {kModeReport});
    const uint64_t at = play(0x02);
    // Absolute 330 (LBA 180) is frame 30: its report comes with the first
    // sector. It stays unacknowledged past LBA 190's.
    serve_sectors_from(at, 1);
    ASSERT_EQ(flag(), 1);
    EXPECT_EQ(response(), expected_report(kTrack2));
    serve_sectors_from(at, 15);
    EXPECT_EQ(flag(), 1);
    EXPECT_EQ(response(), Bytes{}) << "no new report replaced it";
    acknowledge();
    serve_sectors_from(at, 20);
    EXPECT_EQ(flag(), 0) << "LBA 190's report was skipped, not deferred";
    serve_sectors_from(at, 21);
    ASSERT_EQ(flag(), 1);
    EXPECT_EQ(response(), expected_report(kTrack2 + 20));
}

// ---- failures and gaps ----

// The track file loses its end while the disc is mounted: reads past it
// fail, those sectors play as silence, and play goes on to the track's end.
TEST_F(CddaWorld, AFailedReadPlaysSilenceAndPlayGoesOn) {
    const uint64_t at = play(0x02);
    fs::resize_file(fs::path(scratch.path()) / "cdda.bin", uint64_t(kTrack2 + 50) * 2352 + 1000);
    serve_sectors_from(at, 100);
    Frames want = image_frames(kTrack2, 50);
    want.resize(100 * 2 * kFramesPerCddaSector, 0);
    EXPECT_TRUE(take_cd_frames() == want);
    serve_sectors_from(at, 101);
    EXPECT_EQ(getloc_p().at(0), 0x03) << "play went on into track 3";
    EXPECT_EQ(g_spu_cd.frames, uint32_t(kFramesPerCddaSector));
}

TEST_F(CddaWorld, AfterALongServiceGapAtMost16SectorsPlayAndTheCountdownRestarts) {
    const uint64_t at = play(0x02);
    psx_cycle_count += 100 * uint64_t(kCddaPeriod);
    cdrom_advance(100 * kCddaPeriod);
    EXPECT_TRUE(take_cd_frames() == image_frames(kTrack2, 16));
    serve(kCddaPeriod - 1);
    EXPECT_EQ(g_spu_cd.frames, 0u) << "the countdown restarted at 451,584";
    serve(1);
    EXPECT_TRUE(take_cd_frames() == image_frames(kTrack2 + 16, 1));
    EXPECT_GT(now(), at);
}

// Play of a data track answers INT5 and leaves the play alone; Play
// without a track at a position in the data track starts no audio and
// leaves it alone too.
TEST_F(CddaWorld, PlayOfADataTrackLeavesARunningPlayAlone) {
    const uint64_t at = play(0x02);
    serve_sectors_from(at, 5);
    command(0x03, {0x04});
    EXPECT_EQ(flag(), 5);
    EXPECT_EQ(response(), (Bytes{uint8_t(kStatPlaying | 0x01), 0x10}));
    acknowledge();
    setloc(10);
    acked_command(0x03);
    serve_sectors_from(at, 10);
    EXPECT_TRUE(take_cd_frames() == image_frames(kTrack2, 10));
    EXPECT_EQ(getloc_p().at(0), 0x02);
}

// Muted, sectors still advance and push silence; reports still carry the
// sector's peak.
TEST_F(CddaWorld, MutedPlayAdvancesAndPushesSilence) {
    acked_command(0x0B);
    acked_command(0x0E, {kModeReport});
    const uint64_t at = play(0x02);
    serve_sectors_from(at, 1);
    EXPECT_EQ(response(), expected_report(kTrack2));
    acknowledge();
    serve_sectors_from(at, 10);
    const Frames f = take_cd_frames();
    EXPECT_EQ(f.size(), 10u * 2 * kFramesPerCddaSector);
    EXPECT_TRUE(std::all_of(f.begin(), f.end(), [](int16_t v) { return v == 0; }));
    const Bytes loc = getloc_p();
    EXPECT_EQ(Bytes(loc.begin() + 5, loc.end()), (Bytes{0x00, 0x04, 0x40})) << "absolute 340: LBA 190 next";
    acked_command(0x0C);  // Demute
    serve_sectors_from(at, 11);
    EXPECT_TRUE(take_cd_frames() == image_frames(kTrack2 + 10, 1));
}

} // namespace
