// A stream under an active warm route: sectors 564,480 / rate cycles apart
// from the first, held while the guest has not taken the last one (and no
// DMA drains the ring), counted in the route's statistics and its burst;
// XA and filtered streams keep real time.
#include "drive_world.h"

using namespace drivetest;

namespace {

// Route: armed at LBA 10, then LBA 16, at 64 sectors a frame: a sector
// every 564,480 / 64 = 8,820 cycles.
constexpr int32_t kRate = 64;
constexpr uint64_t kInterval = 8820;

class WarmPace : public DriveWorld {
protected:
    // Registers the route and follows it to LBA 16; Setmode, then ReadN;
    // the cycle of the ReadN write.
    uint64_t follow_and_read(uint8_t mode) {
        const int32_t lbas[] = {16};
        cdrom_register_warm_route(10, lbas, 1, kRate);
        acked_command(0x0E, {mode});
        setloc(10);
        setloc(16);
        EXPECT_EQ(warm_values().at("active"), 1);
        const uint64_t at = now();
        acked_command(0x06);
        return at;
    }
    // Cycles after `from` of each of the next `count` sectors, every
    // interrupt acknowledged as soon as it is set.
    std::vector<uint64_t> sector_times(uint64_t from, size_t count) {
        std::vector<uint64_t> times;
        int32_t seen = cdrom_get_delivered_lba();
        while (times.size() < count && now() < from + 20000000) {
            step();
            if (cdrom_get_delivered_lba() != seen) {
                seen = cdrom_get_delivered_lba();
                times.push_back(now() - from);
            }
            if (flag()) acknowledge();
        }
        return times;
    }
};

struct PaceCase {
    const char *name;
    uint8_t mode;
    std::vector<uint64_t> times;
};
void PrintTo(const PaceCase &c, std::ostream *os) { *os << c.name; }

class RoutePace : public WarmPace, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(RoutePace, SectorsComeAtTheRoutesRateUnlessTheStreamIsRealTime) {
    const PaceCase &c = GetParam();
    const uint64_t at = follow_and_read(c.mode);
    EXPECT_EQ(sector_times(at, c.times.size()), c.times);
}

// Data at either speed: 8,820 apart from the first. The XA filter or the
// XA-ADPCM bit: real time (the first sector after two periods).
INSTANTIATE_TEST_SUITE_P(
    Modes, RoutePace,
    ::testing::Values(PaceCase{"single_speed", 0x00, {8820, 17640, 26460, 35280}},
                      PaceCase{"double_speed", 0x80, {8820, 17640, 26460}},
                      PaceCase{"filter_real_time", 0x08, {903168, 1354752}},
                      PaceCase{"xa_adpcm_real_time", 0xC0, {451584, 677376}}),
    [](const ::testing::TestParamInfo<PaceCase> &i) { return std::string(i.param.name); });

TEST_F(WarmPace, TheStreamHoldsWhileInt1IsNotTakenAndCountsTheWait) {
    s_frame_count = 100;  // a burst of its own, after any earlier test's
    enable_irqs(0);  // INT1 is set but never presented: only the stream asks for time
    const uint64_t at = follow_and_read(0x80);
    ASSERT_TRUE(step_until([] { return cdrom_get_delivered_lba() == 16; }));
    const uint64_t first = now();
    EXPECT_EQ(first - at, kInterval);
    ASSERT_EQ(flag(), 1);

    EXPECT_EQ(cdrom_cycles_to_irq(0xFF), 0xFFFFFFFFu) << "the held countdown is left out";
    run_to(first + 1000000);
    EXPECT_EQ(cdrom_get_delivered_lba(), 16) << "held";
    const uint64_t held = now() - first;

    acknowledge();
    const uint64_t taken = now();
    ASSERT_TRUE(step_until([] { return cdrom_get_delivered_lba() == 17; }));
    EXPECT_EQ(now() - taken, kInterval) << "the countdown did not run while held";
    acknowledge();

    CdromBurst burst;
    ASSERT_EQ(cdrom_get_bursts(&burst, 1), 1);
    EXPECT_EQ(burst.sectors, 2u);
    EXPECT_EQ(burst.rate, uint32_t(kRate));
    EXPECT_EQ(burst.divisor, 0u);

    EXPECT_EQ(warm_stats(), "\"configured\":1,\"enabled\":1,\"armed\":0,\"active\":1,\"routes\":1,"
                            "\"active_route\":0,\"arm_lba\":10,\"route_entries\":1,\"next_entry\":1,\"rate\":64,"
                            "\"matches\":1,\"mismatches\":0,\"sectors\":2,\"consumer_waits\":1,"
                            "\"consumer_wait_cycles\":" +
                                std::to_string(held));
}

TEST_F(WarmPace, WithoutAnActiveRouteTheGeneralSpeedApplies) {
    const int32_t lbas[] = {16};
    cdrom_register_warm_route(10, lbas, 1, kRate);
    acked_command(0x0E, {0x80});
    setloc(16);  // not armed: no route
    const uint64_t at = now();
    acked_command(0x06);
    EXPECT_EQ(sector_times(at, 2), (std::vector<uint64_t>{451584, 677376}));
    EXPECT_EQ(warm_values().at("sectors"), 0);
}

} // namespace
