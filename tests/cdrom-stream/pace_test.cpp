// When sectors come: the first-sector delay and the period at single and
// double speed, scaled by the speed divisor or spread at the instant rate
// over a 564,480-cycle frame (never below 500 cycles), the accelerated hold
// while the guest has not taken its sector, the real-time modes, the
// game's divisor, and the commands' delays at the scaled speeds. Every
// time is worked out from 33,868,800 cycles a second: 75 sectors a second
// at single speed (451,584 cycles), 150 at double (225,792), the first
// sector after two periods.
#include "stream_world.h"

using namespace streamtest;

namespace {

// The cycles after the ReadN write at which the next `count` sectors are
// read. With `take`, every interrupt is acknowledged as soon as it is set;
// without, INT1 stays unacknowledged (and no DMA runs).
std::vector<uint64_t> sector_times(uint64_t readn_at, size_t count, bool take) {
    std::vector<uint64_t> times;
    int32_t seen = cdrom_get_delivered_lba();
    const uint64_t end = now() + 20000000;
    while (times.size() < count && now() < end) {
        step();
        if (cdrom_get_delivered_lba() != seen) {
            seen = cdrom_get_delivered_lba();
            times.push_back(now() - readn_at);
        }
        const uint8_t f = flag();
        if (f && (take || f != 1)) acknowledge();
    }
    return times;
}

struct PaceCase {
    const char *name;
    int divisor;  // 1 real time, 0 instant, n faster
    int rate;     // instant rate
    uint8_t mode;
    bool take;    // INT1 acknowledged at once
    std::vector<uint64_t> times;
};
void PrintTo(const PaceCase &c, std::ostream *os) { *os << c.name; }

class Pace : public StreamWorld, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(Pace, SectorsComeAtTheScheduleTheSpeedGives) {
    const PaceCase &c = GetParam();
    cdrom_set_speed(c.divisor);
    cdrom_set_instant_rate(c.rate);
    const uint64_t at = start_read(16, c.mode);
    EXPECT_EQ(sector_times(at, c.times.size(), c.take), c.times);
}

// Divisor 4 at double speed: a first delay of 451,584 / 4 = 112,896 and a
// period of 56,448; an untaken INT1 holds the stream one real-time period
// (225,792) before the countdown runs: 282,240. At single speed 225,792,
// then 112,896 + 451,584 = 564,480. Instant rate 32: 564,480 / 32 =
// 17,640 for the first sector and each further one; 4,096 would give 137,
// below the floor of 500.
INSTANTIATE_TEST_SUITE_P(
    Speeds, Pace,
    ::testing::Values(
        PaceCase{"boot_double_taken", 1, 32, 0x80, true, {451584, 677376, 903168, 1128960}},
        PaceCase{"boot_double_untaken", 1, 32, 0x80, false, {451584, 677376, 903168, 1128960}},
        PaceCase{"boot_single_taken", 1, 32, 0x00, true, {903168, 1354752, 1806336}},
        PaceCase{"boot_single_untaken", 1, 32, 0x00, false, {903168, 1354752, 1806336}},
        PaceCase{"divisor_4_double_taken", 4, 32, 0x80, true, {112896, 169344, 225792, 282240}},
        PaceCase{"divisor_4_double_untaken", 4, 32, 0x80, false, {112896, 395136, 677376}},
        PaceCase{"divisor_4_single_untaken", 4, 32, 0x00, false, {225792, 790272, 1354752}},
        PaceCase{"instant_rate_32", 0, 32, 0x80, true, {17640, 35280, 52920}},
        PaceCase{"instant_rate_4096_floor", 0, 4096, 0x80, true, {500, 1000, 1500}},
        PaceCase{"instant_single_speed_same", 0, 32, 0x00, true, {17640, 35280}},
        PaceCase{"xa_adpcm_real_time", 4, 32, 0xC0, true, {451584, 677376, 903168}},
        PaceCase{"xa_adpcm_real_time_untaken", 4, 32, 0xC0, false, {451584, 677376, 903168}},
        PaceCase{"filter_real_time_instant", 0, 4096, 0x88, true, {451584, 677376, 903168}},
        PaceCase{"filter_real_time_single", 8, 32, 0x08, true, {903168, 1354752}},
        // Whole sectors: accelerated, but never held.
        PaceCase{"whole_sector_untaken_not_held", 4, 32, 0xA0, false, {112896, 169344, 225792}}),
    [](const ::testing::TestParamInfo<PaceCase> &i) { return std::string(i.param.name); });

class PaceRules : public StreamWorld {};

TEST_F(PaceRules, TheGamesDivisorActsOnlyOnceTheGameHasStarted) {
    cdrom_set_game_speed(4);
    mount(raw);  // the boot speed until the game starts
    uint64_t at = start_read(16, kModeDouble);
    EXPECT_EQ(sector_times(at, 2, true), (std::vector<uint64_t>{451584, 677376}));
    cdrom_notify_game_started();
    at = start_read(40, kModeDouble);
    EXPECT_EQ(sector_times(at, 2, true), (std::vector<uint64_t>{112896, 169344}));
    mount(raw);
    at = start_read(16, kModeDouble);
    EXPECT_EQ(sector_times(at, 1, true), (std::vector<uint64_t>{451584})) << "cdrom_init returns to the boot speed";
}

TEST_F(PaceRules, TheInstantRateIsClampedToOneTo4096) {
    const std::pair<int, int> cases[] = {{0, 1}, {-7, 1}, {1, 1}, {64, 64}, {4096, 4096}, {5000, 4096}};
    for (const auto &[given, kept] : cases) {
        cdrom_set_instant_rate(given);
        EXPECT_EQ(cdrom_get_instant_rate(), kept) << "given " << given;
    }
}

TEST_F(PaceRules, ReadNWhileReadingWithoutANewSetlocKeepsTheSchedule) {
    const uint64_t at = start_read(16, kModeDouble);
    run_to(at + 300000);
    acked_command(0x06);
    EXPECT_EQ(sector_times(at, 2, true), (std::vector<uint64_t>{451584, 677376}));
}

TEST_F(PaceRules, ReadNAtANewSetlocStartsAgain) {
    start_read(16, kModeDouble);
    step_until([&] { return cdrom_get_delivered_lba() == 16; });
    acknowledge();
    setloc(30);
    const uint64_t at = now();
    acked_command(0x06);
    EXPECT_EQ(sector_times(at, 1, true), (std::vector<uint64_t>{451584}));
    EXPECT_EQ(cdrom_get_delivered_lba(), 30);
}

// A command's second answer, cycles after its write (its INT3 taken at once).
uint64_t second_answer_after(uint8_t cmd) {
    const uint64_t at = now();
    command(cmd);
    EXPECT_EQ(flag(), 3);
    acknowledge();
    while (flag() != 2) step();
    const uint64_t after = now() - at;
    acknowledge();
    return after;
}

struct DelayCase {
    const char *name;
    int divisor;
    uint8_t cmd;
    bool far;  // a Setloc far from the last sector first
    uint64_t delay;
};
void PrintTo(const DelayCase &c, std::ostream *os) { *os << c.name; }

class ScaledDelays : public StreamWorld, public ::testing::WithParamInterface<DelayCase> {};

// Stop: 30,000 / 4 = 7,500; far SeekL: 1,806,336 / 4 = 451,584; instant
// mode at rate 32: 17,640 for both.
TEST_P(ScaledDelays, CommandsTakeTheirDelayAtTheActiveSpeed) {
    const DelayCase &c = GetParam();
    if (c.far) setloc(1000);
    cdrom_set_speed(c.divisor);
    EXPECT_EQ(second_answer_after(c.cmd), c.delay);
}

INSTANTIATE_TEST_SUITE_P(Commands, ScaledDelays,
                         ::testing::Values(DelayCase{"stop_divisor_4", 4, 0x08, false, 7500},
                                           DelayCase{"stop_instant", 0, 0x08, false, 17640},
                                           DelayCase{"far_seekl_divisor_4", 4, 0x15, true, 451584},
                                           DelayCase{"far_seekl_instant", 0, 0x15, true, 17640}),
                         [](const ::testing::TestParamInfo<DelayCase> &i) { return std::string(i.param.name); });

// From the read position's LBA n: n x 42,596 / 4,500 + 1,124,584, doubled
// at single speed, whatever the divisor.
TEST_F(PaceRules, PauseWhileReadingAtLba0AtSingleSpeedTakesTwiceTheBaseDelay) {
    cdrom_set_speed(4);
    start_read(0, 0x00);
    EXPECT_EQ(second_answer_after(0x09), 2u * 1124584u);
}

} // namespace
