// The command set at the boot speed (divisor 1): every command byte with a
// disc and without one (first answer, second answer and when each is set,
// and the status byte afterwards), then the commands whose answers depend
// on parameters, the disc or the drive's state, and the scaled delays.
//
// The disc (cdrom_world.h): 6,000 sectors, track 1 data from LBA 0, track 2
// audio with its pregap at 5,000 and its start at 5,150, SYSTEM.CNF booting
// SLES_990.02 (PAL). Positions in answers are BCD M:S:F of LBA + 150.
#include "cdrom_world.h"

#include <optional>

using namespace cdtest;

namespace {

struct Answer {
    uint8_t code;
    Bytes bytes;
    uint64_t at;  // cycles after the command write
    bool operator==(const Answer &o) const = default;
};

void PrintTo(const Answer &a, std::ostream *os) {
    *os << "INT" << int(a.code) << " [";
    for (size_t i = 0; i < a.bytes.size(); ++i) *os << (i ? " " : "") << std::hex << int(a.bytes[i]) << std::dec;
    *os << "] at +" << a.at;
}

struct Outcome {
    Answer first;
    std::optional<Answer> second;
    uint8_t stat_after;  // the status byte once both answers are in (Getparam's first byte)
};

// Runs a command, acknowledges its first answer at once and runs until
// its second answer is set or nothing is scheduled any more.
Outcome run_command(uint8_t cmd, std::initializer_list<uint8_t> p = {}) {
    const uint64_t written = now();
    command(cmd, p);
    Outcome o;
    o.first.code = flag();
    o.first.bytes = response();
    o.first.at = now() - written;
    acknowledge();
    for (uint32_t next; (next = cdrom_cycles_to_irq(0xFF)) != 0xFFFFFFFFu;) {
        run(next ? next : 1);
        if (flag()) {
            o.second = Answer{flag(), response(), now() - written};
            acknowledge();
            break;
        }
    }
    command(0x0F);
    o.stat_after = response().at(0);
    acknowledge();
    return o;
}

// What the command table gives for a command byte on a fresh drive.
struct Expect {
    Answer first;
    std::optional<Answer> second;
    uint8_t stat_after;
};

Answer a(uint8_t code, Bytes bytes, uint64_t at = 0) { return Answer{code, std::move(bytes), at}; }

// Status 0x02: motor on, disc in.
Expect with_disc(uint8_t cmd) {
    switch (cmd) {
    case 0x01: return {a(3, {0x02}), {}, 0x02};                       // Getstat
    case 0x02: return {a(3, {0x02}), {}, 0x02};                       // Setloc, no parameters
    case 0x03: return {a(3, {0x82}), {}, 0x82};                       // Play at LBA 0: data, no audio
    case 0x06: return {a(3, {0x22}), a(1, {0x22}, 903168), 0x22};     // ReadN: its first sector
    case 0x07: return {a(5, {0x03, 0x20}), {}, 0x02};                 // MotorOn while on
    case 0x08: return {a(3, {0x02}), a(2, {0x00}, 30000), 0x00};      // Stop
    case 0x09: return {a(3, {0x02}), a(2, {0x02}, 5000), 0x02};       // Pause while idle
    case 0x0A: return {a(3, {0x02}), a(2, {0x02}, 131072), 0x02};     // Init
    case 0x0B: case 0x0C: case 0x0D: case 0x0E: return {a(3, {0x02}), {}, 0x02};
    case 0x0F: return {a(3, {0x02, 0x00, 0x00, 0x00, 0x00}), {}, 0x02};
    case 0x10: return {a(3, {0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00}), {}, 0x02};  // read position 00:00:00
    case 0x11: return {a(3, {0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), {}, 0x02};  // seek target LBA -150
    case 0x13: return {a(3, {0x02, 0x01, 0x02}), {}, 0x02};           // two tracks
    case 0x14: return {a(3, {0x02, 0x01, 0x22}), {}, 0x02};           // 6,150: 01:22
    case 0x15: case 0x16: return {a(3, {0x42}), a(2, {0x22}, 2048), 0x22};  // a near seek
    case 0x19: return {a(3, {0x02}), {}, 0x02};                       // Test without a sub-function
    case 0x1A: return {a(3, {0x02}), a(2, {0x02, 0x00, 0x20, 0x00, 'S', 'C', 'E', 'E'}, 33868), 0x02};
    case 0x1B: return {a(3, {0x22}), a(1, {0x22}, 903168), 0x22};     // ReadS
    case 0x1E: return {a(3, {0x02}), a(2, {0x02}, 30000000), 0x02};   // ReadTOC
    default: return {a(5, {0x03}), {}, 0x02};
    }
}

// Status 0x10: shell open, no disc; the errors leave it as it is.
Expect without_disc(uint8_t cmd) {
    switch (cmd) {
    case 0x01: case 0x02: return {a(3, {0x10}), {}, 0x10};
    case 0x03: case 0x06: case 0x1B: return {a(5, {0x11}), {}, 0x10};
    case 0x07: return {a(3, {0x10}), a(2, {0x12}, 30000), 0x12};
    case 0x08: return {a(3, {0x10}), a(2, {0x10}, 30000), 0x10};
    case 0x09: return {a(3, {0x10}), a(2, {0x10}, 5000), 0x10};
    case 0x0A: return {a(3, {0x10}), a(2, {0x10}, 131072), 0x10};
    case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x19: return {a(3, {0x10}), {}, 0x10};
    case 0x0F: return {a(3, {0x10, 0x00, 0x00, 0x00, 0x00}), {}, 0x10};
    case 0x10: return {a(3, {0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00}), {}, 0x10};
    case 0x11: return {a(3, {0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), {}, 0x10};
    case 0x13: return {a(3, {0x10, 0x01, 0x01}), {}, 0x10};
    case 0x14: return {a(5, {0x11, 0x80}), {}, 0x10};
    case 0x15: case 0x16: return {a(5, {0x15}), {}, 0x10};
    case 0x1A: return {a(3, {0x10}), a(5, {0x18, 0x80}, 33868), 0x10};
    case 0x1E: return {a(3, {0x10}), a(2, {0x10}, 30000000), 0x10};
    default: return {a(5, {0x11}), {}, 0x10};
    }
}

class Commands : public CdromWorld {
protected:
    void check_every_byte(Expect (*expect)(uint8_t), bool with_image) {
        for (int cmd = 0; cmd < 256; ++cmd) {
            SCOPED_TRACE(testing::Message() << "command 0x" << std::hex << cmd);
            if (with_image)
                mount(disc);
            else
                eject();
            const Expect e = expect(uint8_t(cmd));
            const Outcome o = run_command(uint8_t(cmd));
            EXPECT_EQ(o.first, e.first);
            EXPECT_EQ(o.second, e.second);
            EXPECT_EQ(o.stat_after, e.stat_after);
        }
    }
};

TEST_F(Commands, EveryCommandByteWithADisc) { check_every_byte(with_disc, true); }
TEST_F(Commands, EveryCommandByteWithoutADisc) { check_every_byte(without_disc, false); }

TEST_F(Commands, SetlocWithTwoParametersLeavesTheTargetUnchanged) {
    run_command(0x02, {0x00, 0x02, 0x16});
    ASSERT_EQ(cdrom_get_setloc_lba(), 16);
    const Outcome o = run_command(0x02, {0x00, 0x03});
    EXPECT_EQ(o.first, a(3, {0x02}));
    EXPECT_EQ(cdrom_get_setloc_lba(), 16);
    EXPECT_EQ(run_command(0x11).first.bytes, (Bytes{0x01, 0x01, 0x00, 0x00, 0x16, 0x00, 0x02, 0x16}));
}

// The old position is the previous target while no sector was read: a
// target more than 16 sectors away is a far seek.
struct SeekCase {
    const char *name;
    uint8_t from_frame, to_frame;  // 00:02:ff targets
    uint64_t delay;
};
void PrintTo(const SeekCase &c, std::ostream *os) { *os << c.name; }

class Seeks : public Commands, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(Seeks, TakeTheLongDelayOnlyBeyond16Sectors) {
    const SeekCase &c = GetParam();
    run_command(0x02, {0x00, 0x02, c.from_frame});
    run_command(0x02, {0x00, 0x02, c.to_frame});
    const Outcome o = run_command(0x15);
    EXPECT_EQ(o.first, a(3, {0x42})) << "seeking";
    EXPECT_EQ(o.second, a(2, {0x22}, c.delay)) << "read bit set, seek bit clear";
    // The head is at the target now.
    const uint8_t f = c.to_frame;
    EXPECT_EQ(run_command(0x10).first.bytes, (Bytes{0x00, 0x02, f, 0x02, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(run_command(0x16).second->at, 2048u) << "the same target again is near";
}

INSTANTIATE_TEST_SUITE_P(Distances, Seeks,
                         ::testing::Values(SeekCase{"seventeen", 0x00, 0x17, 1806336},
                                           SeekCase{"sixteen", 0x00, 0x16, 2048},
                                           SeekCase{"sixteen_back", 0x16, 0x00, 2048},
                                           SeekCase{"seventeen_back", 0x17, 0x00, 1806336}),
                         [](const ::testing::TestParamInfo<SeekCase> &i) { return std::string(i.param.name); });

TEST_F(Commands, GetTDAnswersTheImageEndOrATracksStart) {
    const struct {
        uint8_t param;
        Bytes time;
    } cases[] = {
        {0xAA, {0x01, 0x22}},  // the lead-out: 6,000 + 150 = 01:22
        {0x00, {0x01, 0x22}},
        {0x01, {0x00, 0x02}},  // track 1 at LBA 0
        {0x02, {0x01, 0x10}},  // track 2 at 5,150: 5,300 = 01:10
        {0x03, {0x00, 0x02}},  // no such track: the image answers LBA 0
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.param));
        Bytes expected = {0x02};
        expected.insert(expected.end(), c.time.begin(), c.time.end());
        EXPECT_EQ(run_command(0x14, {c.param}).first, a(3, expected));
    }
}

TEST_F(Commands, TestAnswersItsVersionOnlyForSubFunction0x20) {
    EXPECT_EQ(run_command(0x19, {0x20}).first, a(3, {0x94, 0x09, 0x19, 0xC0})) << "no status byte";
    EXPECT_EQ(run_command(0x19, {0x04}).first, a(3, {0x02}));
}

struct RegionDisc {
    const char *name;
    std::string boot;   // the boot file SYSTEM.CNF names
    char letter;        // of the licence string SCEx
};
void PrintTo(const RegionDisc &c, std::ostream *os) { *os << c.name; }

class GetId : public Commands, public ::testing::WithParamInterface<RegionDisc> {};

TEST_P(GetId, ReportsTheLicenceOfTheDiscsRegion) {
    const RegionDisc &r = GetParam();
    mount(make_iso(scratch.path(), std::string(r.name) + ".iso", system_cnf(r.boot)));
    const Outcome o = run_command(0x1A);
    EXPECT_EQ(o.first, a(3, {0x02}));
    EXPECT_EQ(o.second, a(2, {0x02, 0x00, 0x20, 0x00, 'S', 'C', 'E', uint8_t(r.letter)}, 33868));
}

INSTANTIATE_TEST_SUITE_P(
    Regions, GetId,
    ::testing::Values(RegionDisc{"pal", "SLES_123.45", 'E'}, RegionDisc{"japan", "SLPM_861.23", 'I'},
                      RegionDisc{"america", "SCUS_944.55", 'A'}, RegionDisc{"no_serial", "MAIN\\PSX.EXE", 'A'},
                      RegionDisc{"unknown_prefix", "SLKA_250.01", 'A'}),
    [](const ::testing::TestParamInfo<RegionDisc> &i) { return std::string(i.param.name); });

TEST_F(Commands, GetIdLooksAtTheDiscMountedLast) {
    mount(make_iso(scratch.path(), "jp.iso", system_cnf("SCPS_100.01")));
    mount(make_iso(scratch.path(), "us.iso", system_cnf("SLUS_900.01")));
    EXPECT_EQ(run_command(0x1A).second->bytes.back(), 'A');
    mount(make_iso(scratch.path(), "jp2.iso", system_cnf("SCPS_100.01")));
    cdrom_init(nullptr);  // the image stays, and its region with it
    EXPECT_EQ(run_command(0x1A).second->bytes.back(), 'I');
}

TEST_F(Commands, PlayInsideTheDataTrackSetsPlayAndMotorButStartsNoAudio) {
    run_command(0x02, {0x00, 0x02, 0x16});
    const Outcome o = run_command(0x03);
    EXPECT_EQ(o.first, a(3, {0x82}));
    EXPECT_FALSE(o.second);
    // Not playing: GetlocP reports track 1 at the seek target.
    EXPECT_EQ(run_command(0x11).first.bytes, (Bytes{0x01, 0x01, 0x00, 0x00, 0x16, 0x00, 0x02, 0x16}));
}

TEST_F(Commands, PlayInAnAudioTrackStartsCdDaThere) {
    // Into track 2's pregap (LBA 5,000 = 01:08:50 absolute): GetlocP counts
    // from the track's start, clamped at 0.
    run_command(0x02, {0x01, 0x08, 0x50});
    EXPECT_EQ(run_command(0x03).first, a(3, {0x82}));
    EXPECT_EQ(run_command(0x11).first.bytes, (Bytes{0x02, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x50}));
    // Track 2 by number: its INDEX 01 at 5,150 (01:10:50).
    EXPECT_EQ(run_command(0x03, {0x02}).first, a(3, {0x82}));
    EXPECT_EQ(run_command(0x11).first.bytes, (Bytes{0x02, 0x01, 0x00, 0x00, 0x00, 0x01, 0x10, 0x50}));
    // Stop ends the play: GetlocP is back on track 1.
    run_command(0x08);
    EXPECT_EQ(run_command(0x11).first.bytes.at(0), 0x01);
}

TEST_F(Commands, PlayOfATrackThatIsNotAudioFailsAndChangesNothing) {
    for (uint8_t track : {uint8_t(0x01), uint8_t(0x03), uint8_t(0x99)}) {
        SCOPED_TRACE(int(track));
        const Outcome o = run_command(0x03, {track});
        EXPECT_EQ(o.first, a(5, {0x03, 0x10}));
        EXPECT_EQ(o.stat_after, 0x02);
    }
}

TEST_F(Commands, PauseAfterPlayTakesTheDelayOfItsPositionHalvedAtDoubleSpeed) {
    // Playing with no sector read yet: from LBA 0, 1,124,584 cycles, doubled
    // at single speed; never scaled by the divisor.
    run_command(0x03);
    Outcome o = run_command(0x09);
    EXPECT_EQ(o.first, a(3, {0x02})) << "play bit cleared";
    EXPECT_EQ(o.second, a(2, {0x02}, 2 * 1124584));
    cdrom_set_speed(8);
    run_command(0x0E, {0x80});
    run_command(0x03);
    o = run_command(0x09);
    EXPECT_EQ(o.second, a(2, {0x02}, 1124584));
}

TEST_F(Commands, StopAfterPlayClearsPlayThenTheMotor) {
    run_command(0x03);
    const Outcome o = run_command(0x08);
    EXPECT_EQ(o.first, a(3, {0x02}));
    EXPECT_EQ(o.second, a(2, {0x00}, 30000));
    // With the motor off, MotorOn starts it again.
    const Outcome on = run_command(0x07);
    EXPECT_EQ(on.first, a(3, {0x00}));
    EXPECT_EQ(on.second, a(2, {0x02}, 30000));
}

TEST_F(Commands, InitKeepsModeAndFilterAndRestoresTheStatus) {
    run_command(0x0E, {0x48});
    run_command(0x0D, {0x01, 0x07});
    run_command(0x03);  // status 0x82
    const Outcome o = run_command(0x0A);
    EXPECT_EQ(o.first, a(3, {0x02}));
    EXPECT_EQ(o.second, a(2, {0x02}, 131072));
    EXPECT_EQ(run_command(0x0F).first.bytes, (Bytes{0x02, 0x48, 0x00, 0x01, 0x07}));
}

TEST_F(Commands, SetfilterAndSetmodeNeedTheirParameters) {
    run_command(0x0D, {0x05});  // one of two: nothing changes
    run_command(0x0E);
    EXPECT_EQ(run_command(0x0F).first.bytes, (Bytes{0x02, 0x00, 0x00, 0x00, 0x00}));
    run_command(0x0D, {0x05, 0x06});
    run_command(0x0E, {0xA0});
    EXPECT_EQ(run_command(0x0F).first.bytes, (Bytes{0x02, 0xA0, 0x00, 0x05, 0x06}));
}

TEST_F(Commands, ReadAnswersWithTheStatus) {
    run_command(0x02, {0x00, 0x02, 0x16});
    EXPECT_EQ(run_command(0x06).first, a(3, {0x22}));
    EXPECT_EQ(run_command(0x1B).first, a(3, {0x22}));
}

// Delays scaled by the speed divisor (1,806,336 for a far seek, 2,048 near,
// 30,000 for Stop and MotorOn) and the fixed ones.
struct ScaledCase {
    const char *name;
    int divisor;
    int rate;
    uint8_t cmd;
    bool far_seek;
    uint64_t delay;
};
void PrintTo(const ScaledCase &c, std::ostream *os) { *os << c.name; }

class Scaled : public Commands, public ::testing::WithParamInterface<ScaledCase> {};

TEST_P(Scaled, SecondResponsesComeAfterTheScaledDelay) {
    const ScaledCase &c = GetParam();
    if (c.far_seek) run_command(0x02, {0x00, 0x04, 0x00});  // LBA 150, far from the reset target
    if (c.cmd == 0x07) run_command(0x08);                   // MotorOn needs the motor off
    cdrom_set_speed(c.divisor);
    cdrom_set_instant_rate(c.rate);
    const Outcome o = run_command(c.cmd);
    ASSERT_TRUE(o.second);
    EXPECT_EQ(o.second->at, c.delay);
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, Scaled,
    ::testing::Values(ScaledCase{"far_seek_divisor_4", 4, 32, 0x15, true, 451584},
                      ScaledCase{"near_seek_divisor_2", 2, 32, 0x15, false, 1024},
                      ScaledCase{"near_seek_divisor_8_floor", 8, 32, 0x16, false, 500},
                      ScaledCase{"stop_divisor_3", 3, 32, 0x08, false, 10000},
                      ScaledCase{"motor_divisor_4", 4, 32, 0x07, false, 7500},
                      ScaledCase{"instant_rate_32", 0, 32, 0x15, true, 17640},
                      ScaledCase{"instant_rate_4096_floor", 0, 4096, 0x08, false, 500},
                      ScaledCase{"instant_rate_0_is_1", 0, 0, 0x08, false, 564480},
                      ScaledCase{"pause_unscaled", 4, 32, 0x09, false, 5000},
                      ScaledCase{"init_unscaled", 4, 32, 0x0A, false, 131072},
                      ScaledCase{"getid_unscaled", 0, 32, 0x1A, false, 33868},
                      ScaledCase{"readtoc_unscaled", 8, 32, 0x1E, false, 30000000}),
    [](const ::testing::TestParamInfo<ScaledCase> &i) { return std::string(i.param.name); });

TEST_F(Commands, TheGameSpeedTakesOverWhenTheGameStarts) {
    cdrom_set_game_speed(4);
    EXPECT_EQ(run_command(0x08).second->at, 30000u) << "the boot speed until then";
    cdrom_notify_game_started();
    EXPECT_EQ(run_command(0x08).second->at, 7500u);
    cdrom_init(nullptr);
    EXPECT_EQ(run_command(0x08).second->at, 30000u) << "cdrom_init returns to the boot speed";
    cdrom_set_game_speed(1);
}

} // namespace
