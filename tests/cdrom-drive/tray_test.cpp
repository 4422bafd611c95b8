// The tray and the disc roster: a swap or a forced reinsert opens the tray
// (INT5 0x11, 0x08, now or after the outstanding interrupt's acknowledge),
// the status byte reads 0x11 and commands that need a disc answer as
// without one for the 67,737,600 cycles (two seconds) it stays open; it
// closes without an interrupt, Getstat then shows the shell bit once
// (0x12, then 0x02), or 0x10 for good onto an empty drive.
#include "drive_world.h"

using namespace drivetest;

namespace {

const Bytes kTrayInt5 = {0x11, 0x08};

class Tray : public DriveWorld {};

// The start cycle is taken before the swap, so the test pins the close to the exact cycle. It asks
// one cycle early and again on the cycle itself, which works because taking an interrupt and
// sending Getstat move no guest time.
TEST_F(Tray, GetstatAnswers11WhileOpenThen12And02AfterClosingWithADisc) {
    roster({raw, disc_a});
    ASSERT_EQ(getstat(), 0x02);
    const uint64_t opened = now();
    ASSERT_EQ(cdrom_disc_select(2), 1);
    const Interrupt tray = take_interrupt();
    EXPECT_EQ(tray.code, 5);
    EXPECT_EQ(tray.bytes, kTrayInt5);
    EXPECT_EQ(cdrom_has_disc(), 0);
    EXPECT_EQ(getstat(), 0x11);

    run_to(opened + kTrayOpen - 1);
    EXPECT_EQ(getstat(), 0x11);
    EXPECT_EQ(cdrom_has_disc(), 0);
    // Clears what the earlier commands and the tray's INT5 latched, so that irq2() below tells of
    // the closing alone.
    i_stat = 0;
    run_to(opened + kTrayOpen);
    EXPECT_EQ(flag(), 0) << "closing raises no interrupt";
    EXPECT_FALSE(irq2());
    EXPECT_EQ(cdrom_has_disc(), 1);
    EXPECT_EQ(getstat(), 0x12);
    EXPECT_EQ(getstat(), 0x02);
    // A third Getstat shows that 0x02 is the settled state, since the first one after the closing
    // used up the shell bit.
    EXPECT_EQ(getstat(), 0x02);
}

// The roster takes the path without opening it, so the failure shows at the select, which returns
// 0 after the old disc is already out.
TEST_F(Tray, ASwapToAnImageThatDoesNotOpenClosesOntoAnEmptyDrive) {
    roster({raw, fs::path(scratch.path()) / "missing.cue"});
    const uint64_t opened = now();
    EXPECT_EQ(cdrom_disc_select(2), 0);
    EXPECT_EQ(take_interrupt().bytes, kTrayInt5) << "the tray opened all the same";
    EXPECT_EQ(cdrom_disc_selected(), 0);
    EXPECT_EQ(cdrom_mounted_sector_count(), 0);
    EXPECT_EQ(cdrom_mounted_track_count(), 0);
    // A swap that fails hands the savestate slots no scope, so the fixture's value is still there.
    EXPECT_EQ(disc_scope(), kUntouchedScope);
    EXPECT_EQ(getstat(), 0x11);
    run_to(opened + kTrayOpen);
    EXPECT_EQ(getstat(), 0x10);
    EXPECT_EQ(getstat(), 0x10) << "no disc: the shell stays open";
    // The shell bit 0x10 plus the error bit 0x01 that ReadN's refusal adds to its own answer;
    // Getstat just before read 0x10.
    EXPECT_EQ(refused(0x06), Bytes{0x11});
}

TEST_F(Tray, ASwapWhileInt3IsOutstandingRaisesTheTrayInt5AfterTheAcknowledge) {
    roster({raw, disc_a});
    command(0x01);
    ASSERT_EQ(flag(), 3);
    const uint64_t opened = now();
    ASSERT_EQ(cdrom_disc_select(2), 1);
    EXPECT_EQ(cdrom_has_disc(), 0) << "the tray opens at once";
    EXPECT_EQ(flag(), 3);
    EXPECT_EQ(response(), Bytes{0x02}) << "Getstat's answer, from before the swap";

    // Longer than the INT3's own 5,000-cycle presentation, so the INT3 has been presented while
    // the tray's INT5 waits. The INT5's delay must then count from the acknowledge, not from the
    // swap.
    run_to(opened + 20000);
    acknowledge();
    const uint64_t acked = now();
    EXPECT_EQ(flag(), 5);
    EXPECT_EQ(response(), kTrayInt5);
    // The INT3 latched its interrupt during the wait above; left set, it would hide when the INT5
    // is presented.
    i_stat = 0;
    run_to(acked + cdtest::kPresent - 1);
    EXPECT_FALSE(irq2());
    run_to(acked + cdtest::kPresent);
    EXPECT_TRUE(irq2()) << "presented 5,000 cycles after it was set";
    acknowledge();

    run_to(opened + kTrayOpen - 1);
    EXPECT_EQ(getstat(), 0x11) << "the open period counts from the swap";
    run_to(opened + kTrayOpen);
    EXPECT_EQ(getstat(), 0x12);
}

TEST_F(Tray, AReinsertDuringTheOpenPeriodStartsANewFullPeriod) {
    const uint64_t first = now();
    debug_force_cd_reinsert();
    EXPECT_EQ(take_interrupt().bytes, kTrayInt5);
    // The second reinsert comes at 30,000,000 of the 67,737,600 cycles. The first period's end
    // must then pass with the tray still open, and the closing moves to 30,000,000 + 67,737,600 =
    // 97,737,600 cycles after the first.
    run_to(first + 30000000);
    const uint64_t second = now();
    debug_force_cd_reinsert();
    EXPECT_EQ(take_interrupt().bytes, kTrayInt5);
    run_to(first + kTrayOpen);
    EXPECT_EQ(getstat(), 0x11);
    run_to(second + kTrayOpen - 1);
    EXPECT_EQ(getstat(), 0x11);
    run_to(second + kTrayOpen);
    EXPECT_EQ(getstat(), 0x12);
    EXPECT_EQ(cdrom_mounted_sector_count(), int(kImageSectors)) << "the disc stayed in";
}

// No disc while the tray is open: the error bits go into the answer only.
TEST_F(Tray, CommandsThatNeedADiscAnswerAsWithoutOneWhileOpen) {
    debug_force_cd_reinsert();
    take_interrupt();
    // The open tray's status 0x11 already holds the error bit 0x01, so these three refusals look
    // like plain Getstat answers. SeekL adds 0x04 (0x11 becomes 0x15) and GetID 0x08 (0x11 becomes
    // 0x19).
    EXPECT_EQ(refused(0x03), Bytes{0x11}) << "Play";
    EXPECT_EQ(refused(0x06), Bytes{0x11}) << "ReadN";
    EXPECT_EQ(refused(0x1B), Bytes{0x11}) << "ReadS";
    EXPECT_EQ(refused(0x15), Bytes{0x15}) << "SeekL";
    EXPECT_EQ(refused(0x14), (Bytes{0x11, 0x80})) << "GetTD";
    // GetID is accepted first and fails in its second response, so refused(), which expects INT5
    // at once, does not fit here.
    acked_command(0x1A);
    ASSERT_TRUE(step_until([] { return flag() != 0; }));
    EXPECT_EQ(flag(), 5) << "GetID's second answer";
    EXPECT_EQ(response(), (Bytes{0x19, 0x80}));
    acknowledge();
    EXPECT_EQ(getstat(), 0x11) << "the status byte did not take the error bits";
}

TEST_F(Tray, OpeningStopsTheStreamAndTheStatusLosesReadAndPlay) {
    start_read(16, kModeDouble);
    ASSERT_TRUE(step_until([] { return cdrom_get_delivered_lba() == 16; }));
    acknowledge();
    debug_force_cd_reinsert();
    take_interrupt();
    EXPECT_EQ(g_cdrom.reading, 0);
    // Time for more than eight sectors at double speed (225,792 cycles apiece), yet well short of
    // the tray's closing, so the last Getstat still reads 0x11.
    run(2000000);
    EXPECT_EQ(cdrom_get_delivered_lba(), 16) << "no sector after the tray opened";
    EXPECT_EQ(flag(), 0);
    EXPECT_EQ(getstat(), 0x11);
}

TEST_F(Tray, OpeningStopsCdda) {
    const fs::path two_tracks = cdtest::make_two_track_disc(scratch.path());
    mount(two_tracks);
    acked_command(0x03, {0x02});
    ASSERT_EQ(g_cdrom.cdda_playing, 1);
    debug_force_cd_reinsert();
    take_interrupt();
    EXPECT_EQ(g_cdrom.cdda_playing, 0);
    // More than two CD-DA sector periods of 451,584 cycles, so a track still playing would have
    // counted a sector.
    run(1000000);
    EXPECT_EQ(g_cdrom.cdda_sectors_played, 0u);
    EXPECT_EQ(getstat(), 0x11);
}

// ---- the roster ----

struct RosterCase {
    const char *name;
    int given;                          // paths handed over (-1: a null list)
    std::vector<int> null_at;           // indices given as null
    std::vector<std::pair<int, size_t>> long_at;  // index, path length
    // A number from 1 that counts the kept entries, not the given ones: with the third of four
    // paths null, 3 selects disc4.cue and 4 selects nothing.
    int selected;
    std::vector<std::string> kept;      // the roster's paths in order
    // 0 when no entry is selected.
    int selected_after;
};
// GoogleTest finds this overload through the parameter's namespace and prints the case's name
// instead of its raw bytes.
void PrintTo(const RosterCase &c, std::ostream *os) { *os << c.name; }

class Roster : public DriveWorld, public ::testing::WithParamInterface<RosterCase> {};

TEST_P(Roster, KeepsUpToEightPresentPathsBelow1024Characters) {
    const RosterCase &c = GetParam();
    std::vector<std::string> texts;
    for (int i = 0; i < std::max(c.given, 0); ++i) texts.push_back("disc" + std::to_string(i + 1) + ".cue");
    // Long paths replace their entries before the pointers are taken below; changing a string
    // afterwards could leave its pointer dangling.
    for (const auto &[i, length] : c.long_at) texts[size_t(i)] = std::string(length, 'x');
    std::vector<const char *> list;
    for (const std::string &t : texts) list.push_back(t.c_str());
    for (int i : c.null_at) list[size_t(i)] = nullptr;
    // The count goes in as given, -1 included, so the null-list case hands over a null pointer and
    // a negative count together.
    cdrom_disc_roster_set(c.given < 0 ? nullptr : list.data(), c.given, c.selected);

    std::vector<std::string> kept;
    for (int n = 1; n <= cdrom_disc_roster_count(); ++n) kept.push_back(cdrom_disc_roster_path(n));
    std::vector<std::string> expected = c.kept;
    for (std::string &e : expected)
        if (e[0] == '#') e = std::string(std::stoul(e.substr(1)), 'x');
    EXPECT_EQ(kept, expected);
    EXPECT_EQ(cdrom_disc_selected(), c.selected_after);
    EXPECT_EQ(cdrom_disc_roster_path(0), nullptr);
    EXPECT_EQ(cdrom_disc_roster_path(-1), nullptr);
    EXPECT_EQ(cdrom_disc_roster_path(cdrom_disc_roster_count() + 1), nullptr);
}

// "#N": a path of N 'x' characters.
INSTANTIATE_TEST_SUITE_P(
    Sets, Roster,
    ::testing::Values(
        RosterCase{"ten_paths_keep_eight", 10, {}, {}, 8,
                   {"disc1.cue", "disc2.cue", "disc3.cue", "disc4.cue", "disc5.cue", "disc6.cue", "disc7.cue",
                    "disc8.cue"},
                   8},
        RosterCase{"a_null_third_moves_the_fourth_up", 4, {2}, {}, 3, {"disc1.cue", "disc2.cue", "disc4.cue"}, 3},
        RosterCase{"selection_past_the_kept_entries", 4, {2}, {}, 4, {"disc1.cue", "disc2.cue", "disc4.cue"}, 0},
        RosterCase{"1024_characters_dropped_1023_kept", 3, {}, {{0, 1024}, {1, 1023}}, 1, {"#1023", "disc3.cue"},
                   1},
        RosterCase{"selection_0", 2, {}, {}, 0, {"disc1.cue", "disc2.cue"}, 0},
        RosterCase{"a_null_list", -1, {}, {}, 1, {}, 0},
        RosterCase{"a_count_of_0", 0, {}, {}, 1, {}, 0}),
    [](const ::testing::TestParamInfo<RosterCase> &i) { return std::string(i.param.name); });

class Swap : public DriveWorld {};

TEST_F(Swap, SavestatesAreScopedPerDiscOnlyOnAMultiDiscRoster) {
    roster({raw});
    EXPECT_EQ(cdrom_disc_select(1), 1);
    // The fixture starts from scope 7, so 0 shows that the swap itself handed over the unscoped
    // value.
    EXPECT_EQ(disc_scope(), 0);
    roster({raw, disc_a});
    EXPECT_EQ(cdrom_disc_select(2), 1);
    EXPECT_EQ(cdrom_disc_selected(), 2);
    EXPECT_EQ(disc_scope(), 2);
    // No time has passed since the previous swap, so this one is accepted with the tray still open
    // and its INT5 not acknowledged.
    EXPECT_EQ(cdrom_disc_select(1), 1);
    EXPECT_EQ(cdrom_disc_selected(), 1);
    EXPECT_EQ(disc_scope(), 1);
}

TEST_F(Swap, NumbersOutsideTheRosterAndEmptyEntriesChangeNothing) {
    const std::string empty;
    const std::string a = disc_a.string();
    const char *list[] = {a.c_str(), empty.c_str()};
    cdrom_disc_roster_set(list, 2, 1);
    // 2 names the empty path; 0, -1 and 3 lie outside the list. Unlike a path that fails to open,
    // these are turned down before the tray moves.
    for (int n : {0, -1, 2, 3}) {
        EXPECT_EQ(cdrom_disc_select(n), 0) << n;
        EXPECT_EQ(flag(), 0) << "no tray cycle for " << n;
        EXPECT_EQ(cdrom_has_disc(), 1);
    }
    EXPECT_EQ(cdrom_disc_selected(), 1);
    EXPECT_EQ(cdrom_mounted_sector_count(), int(kImageSectors)) << "the raw image stayed mounted";
    EXPECT_EQ(disc_scope(), kUntouchedScope);
}

TEST_F(Swap, TheNewDiscsRegionSizeAndEmptyRingAreWhatTheDriveKnowsAfterwards) {
    roster({disc_a, disc_b});
    // Setting the roster mounts nothing, even with its first entry selected; the fixture's raw
    // image stays in until this select.
    ASSERT_EQ(cdrom_disc_select(1), 1);
    take_interrupt();
    run(kTrayOpen);
    acked_command(0x1A);
    ASSERT_TRUE(step_until([] { return flag() == 2; }));
    EXPECT_EQ(response().back(), 'E');
    acknowledge();
    EXPECT_EQ(cdrom_mounted_sector_count(), 24);
    EXPECT_EQ(cdrom_mounted_track_count(), 1);

    // A sector read and wanted, then the swap.
    start_read(16, kModeDouble);
    ASSERT_TRUE(step_until([] { return cdrom_get_delivered_lba() == 16; }));
    acknowledge();
    // Asks for the sector's data, so that status bit 0x40 reports bytes to take. The swap has to
    // drop both the buffered sector and this request bit.
    request(0x80);
    ASSERT_TRUE(status() & 0x40);
    const uint64_t opened = now();
    ASSERT_EQ(cdrom_disc_select(2), 1);
    // -1 stands for no sector delivered and no Setloc position, so nothing from the old disc
    // carries over.
    EXPECT_EQ(cdrom_get_delivered_lba(), -1);
    EXPECT_EQ(cdrom_get_setloc_lba(), -1);
    EXPECT_FALSE(status() & 0x40) << "no data left to take";
    EXPECT_EQ(g_cdrom.request_reg & 0x80, 0);
    EXPECT_EQ(cdrom_mounted_sector_count(), 40);

    take_interrupt();
    // GetID has to wait for the closing; while the tray is open its second response is the no-disc
    // INT5, and the step below would not find an INT2.
    run_to(opened + kTrayOpen);
    acked_command(0x1A);
    ASSERT_TRUE(step_until([] { return flag() == 2; }));
    EXPECT_EQ(response().back(), 'I') << "GetID tells the new disc's region";
    acknowledge();
}

} // namespace
