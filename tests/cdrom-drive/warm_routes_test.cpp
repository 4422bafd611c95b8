// Warm routes: registration and its limits, the matcher that every
// three-parameter Setloc feeds, and the statistics fragment.
#include <cstring>

#include "drive_world.h"

using namespace drivetest;

namespace {

// No LBA belongs to both routes, so the outcome of a Setloc shows which route took it. The order
// of registration gives the indexes 0 and 1 that the tests expect in active_route.
class WarmRoutes : public DriveWorld {
protected:
    // Route 0: armed at 100, then 200, 210, 220 at 64 sectors a frame;
    // route 1: armed at 300, then 400, 410 at 128.
    void register_two() {
        // These lists end with this call, while the tests match against the routes afterwards, so
        // nothing may read them through these pointers later.
        const int32_t first[] = {200, 210, 220};
        const int32_t second[] = {400, 410};
        cdrom_register_warm_route(100, first, 3, 64);
        cdrom_register_warm_route(300, second, 2, 128);
    }
};

// Compared as a whole string, so a renamed, added or reordered field fails here. It also serves as
// the expected state after a refused registration and after a fresh mount. -1 marks "no route" and
// "no arm LBA", since 0 is valid for both.
const char kNoRoutes[] =
    "\"configured\":0,\"enabled\":0,\"armed\":0,\"active\":0,\"routes\":0,\"active_route\":-1,\"arm_lba\":-1,"
    "\"route_entries\":0,\"next_entry\":0,\"rate\":0,\"matches\":0,\"mismatches\":0,\"sectors\":0,"
    "\"consumer_waits\":0,\"consumer_wait_cycles\":0";

TEST_F(WarmRoutes, StatisticsWithoutRoutes) { EXPECT_EQ(warm_stats(), kNoRoutes); }

// Ten bytes leave room for nine characters and the terminator, so the text ends in the middle of
// the first key.
TEST_F(WarmRoutes, StatisticsAreCutAsFormattedOutputCutsThemAndNeedABuffer) {
    char buf[10];
    cdrom_warm_route_stats_json(buf, sizeof buf);
    EXPECT_STREQ(buf, std::string(kNoRoutes).substr(0, 9).c_str());

    // The fourth byte ends the string for the comparison below. With a size of zero or less not
    // even a terminator may be written, or the x's would be cut short.
    char untouched[4] = {'x', 'x', 'x', 0};
    cdrom_warm_route_stats_json(untouched, 0);
    cdrom_warm_route_stats_json(untouched, -5);
    EXPECT_STREQ(untouched, "xxx");
    cdrom_warm_route_stats_json(nullptr, 64);  // nothing to write into
}

// One registration and its outcome. stored_rate is read only when kept is true; the refused rows
// fill it with 0.
struct Registration {
    const char *name;
    int arm_lba;
    int count;  // LBAs given (from a list of 65)
    bool null_list;
    int rate;
    bool kept;
    int stored_rate;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's namespace;
// without it a failure would print the raw bytes of the case.
void PrintTo(const Registration &c, std::ostream *os) { *os << c.name; }

class Register : public WarmRoutes, public ::testing::WithParamInterface<Registration> {};

TEST_P(Register, KeepsRoutesOfOneTo64LbasWithTheirRateClamped) {
    const Registration &c = GetParam();
    int32_t lbas[65];
    // All 65 entries are real, so the oversized case is refused for its count and not for a short
    // list.
    for (int i = 0; i < 65; ++i) lbas[i] = 1000 + i;
    cdrom_register_warm_route(c.arm_lba, c.null_list ? nullptr : lbas, c.count, c.rate);
    // A refused route must leave no trace at all: "configured" and "enabled" stay 0 too.
    if (!c.kept) {
        EXPECT_EQ(warm_stats(), kNoRoutes);
        return;
    }
    const auto v = warm_values();
    EXPECT_EQ(v.at("configured"), 1);
    // Nothing here switches routes on; the first registration does.
    EXPECT_EQ(v.at("enabled"), 1);
    EXPECT_EQ(v.at("routes"), 1);
    EXPECT_EQ(v.at("arm_lba"), c.arm_lba);
    EXPECT_EQ(v.at("route_entries"), c.count);
    EXPECT_EQ(v.at("rate"), c.stored_rate);
}

// Rates are clamped to 1..4096, but a bad count, list or arm LBA refuses the whole route: 65 LBAs
// are not cut to 64. Arm LBA 0 is valid, -1 is not.
INSTANTIATE_TEST_SUITE_P(
    Limits, Register,
    ::testing::Values(Registration{"one_lba", 5, 1, false, 32, true, 32},
                      Registration{"sixty_four_lbas", 5, 64, false, 32, true, 32},
                      Registration{"arm_lba_0", 0, 2, false, 32, true, 32},
                      Registration{"rate_0_stored_as_1", 5, 2, false, 0, true, 1},
                      Registration{"negative_rate_stored_as_1", 5, 2, false, -3, true, 1},
                      Registration{"rate_10000_stored_as_4096", 5, 2, false, 10000, true, 4096},
                      Registration{"sixty_five_lbas", 5, 65, false, 32, false, 0},
                      Registration{"no_lbas", 5, 0, false, 32, false, 0},
                      Registration{"a_null_list", 5, 3, true, 32, false, 0},
                      Registration{"a_negative_arm_lba", -1, 3, false, 32, false, 0}),
    [](const ::testing::TestParamInfo<Registration> &i) { return std::string(i.param.name); });

// The sixteen arm LBAs are 10 to 25, all different from 99, so the last call is refused for lack
// of room and not as a duplicate.
TEST_F(WarmRoutes, ASeventeenthRouteIsIgnored) {
    const int32_t lbas[] = {50};
    for (int i = 0; i < 16; ++i) cdrom_register_warm_route(10 + i, lbas, 1, 8);
    const std::string sixteen = warm_stats();
    cdrom_register_warm_route(99, lbas, 1, 8);
    EXPECT_EQ(warm_stats(), sixteen);
    EXPECT_EQ(warm_values().at("routes"), 16);
}

// ---- the matcher ----

// The state after one Setloc.
struct After {
    // next_entry is the list index expected next; matches and mismatches add up over the whole
    // script.
    int32_t lba;
    int armed, active, active_route, next_entry, matches, mismatches;
};

struct Script {
    const char *name;
    std::vector<After> steps;
};
void PrintTo(const Script &c, std::ostream *os) { *os << c.name; }

class Matcher : public WarmRoutes, public ::testing::WithParamInterface<Script> {};

// In the first script 100 arms route 0 and 200 activates it (matches 1, next_entry 1). A second
// 200 changes nothing, and 210 moves next_entry to 2 without another match, as matches counts
// activations. 500 drops the route: active_route -1, next_entry 0, mismatches 1.
TEST_P(Matcher, FollowsTheSetlocsOfARoute) {
    register_two();
    for (const After &a : GetParam().steps) {
        setloc(uint32_t(a.lba));
        const auto v = warm_values();
        const std::string at = "after Setloc " + std::to_string(a.lba);
        EXPECT_EQ(v.at("armed"), a.armed) << at;
        EXPECT_EQ(v.at("active"), a.active) << at;
        EXPECT_EQ(v.at("active_route"), a.active_route) << at;
        EXPECT_EQ(v.at("next_entry"), a.next_entry) << at;
        EXPECT_EQ(v.at("matches"), a.matches) << at;
        EXPECT_EQ(v.at("mismatches"), a.mismatches) << at;
    }
}

//              LBA  armed active route next matches mismatches
INSTANTIATE_TEST_SUITE_P(
    Scripts, Matcher,
    ::testing::Values(
        Script{"arm_activate_repeat_advance_leave",
               {{100, 1, 0, -1, 0, 0, 0},
                {200, 0, 1, 0, 1, 1, 0},
                {200, 0, 1, 0, 1, 1, 0},
                {210, 0, 1, 0, 2, 1, 0},
                {500, 0, 0, -1, 0, 1, 1}}},
        Script{"another_routes_arm_lba_rearms_without_a_mismatch",
               {{100, 1, 0, -1, 0, 0, 0},
                {200, 0, 1, 0, 1, 1, 0},
                {300, 1, 0, -1, 0, 1, 0},
                {400, 0, 1, 1, 1, 2, 0},
                {410, 0, 1, 1, 2, 2, 0}}},
        Script{"a_target_after_the_list_is_a_mismatch",
               {{100, 1, 0, -1, 0, 0, 0},
                {200, 0, 1, 0, 1, 1, 0},
                {210, 0, 1, 0, 2, 1, 0},
                {220, 0, 1, 0, 3, 1, 0},
                {220, 0, 1, 0, 3, 1, 0},
                {230, 0, 0, -1, 0, 1, 1}}},
        Script{"skipping_an_entry_is_a_mismatch",
               {{100, 1, 0, -1, 0, 0, 0}, {200, 0, 1, 0, 1, 1, 0}, {220, 0, 0, -1, 0, 1, 1}}},
        Script{"armed_then_another_routes_first_entry_is_a_mismatch",
               {{100, 1, 0, -1, 0, 0, 0}, {400, 0, 0, -1, 0, 0, 1}, {410, 0, 0, -1, 0, 0, 1}}},
        Script{"rearming_while_armed",
               {{100, 1, 0, -1, 0, 0, 0}, {300, 1, 0, -1, 0, 0, 0}, {200, 0, 0, -1, 0, 0, 1}}},
        Script{"unarmed_targets_change_nothing", {{200, 0, 0, -1, 0, 0, 0}, {400, 0, 0, -1, 0, 0, 0}}}),
    [](const ::testing::TestParamInfo<Script> &i) { return std::string(i.param.name); });

TEST_F(WarmRoutes, ASetlocWithTwoParametersIsNotSeen) {
    register_two();
    setloc(100);
    const std::string armed = warm_stats();
    // LBA 200, the entry the armed route waits for, is 00:04:50, so these are its minute and
    // second without the frame. Taken as a target, they would show as a match or a mismatch.
    acked_command(0x02, {0x00, 0x04});
    EXPECT_EQ(warm_stats(), armed);
}

TEST_F(WarmRoutes, DisabledRoutesLeaveStateAndCountersAlone) {
    register_two();
    setloc(100);
    setloc(200);
    cdrom_warm_route_set_enabled(0);
    auto v = warm_values();
    EXPECT_EQ(v.at("enabled"), 0);
    EXPECT_EQ(v.at("active"), 0) << "switching off disarms";
    EXPECT_EQ(v.at("active_route"), -1);
    // Taken after the switch, which itself changes "enabled" and the active state. The loop then
    // sends arm LBAs, list entries and a foreign target.
    const std::string off = warm_stats();
    for (int32_t lba : {100, 200, 210, 300, 999}) setloc(uint32_t(lba));
    EXPECT_EQ(warm_stats(), off);

    cdrom_warm_route_set_enabled(1);
    setloc(300);
    setloc(400);
    v = warm_values();
    EXPECT_EQ(v.at("active_route"), 1);
    // One match from before the switch and one after it: the counter and both registrations
    // outlast being disabled.
    EXPECT_EQ(v.at("matches"), 2);
}

TEST_F(WarmRoutes, ADiscSwapDisarmsAndKeepsTheRegistrations) {
    register_two();
    setloc(100);
    setloc(200);
    roster({raw, disc_a});
    // The swap comes while route 0 is active, so there is a state to drop.
    ASSERT_EQ(cdrom_disc_select(2), 1);
    const auto v = warm_values();
    EXPECT_EQ(v.at("active"), 0);
    EXPECT_EQ(v.at("armed"), 0);
    EXPECT_EQ(v.at("active_route"), -1);
    EXPECT_EQ(v.at("routes"), 2);
    EXPECT_EQ(v.at("enabled"), 1);
    EXPECT_EQ(v.at("matches"), 1);
    EXPECT_EQ(v.at("mismatches"), 0) << "a disarm is no mismatch";
}

TEST_F(WarmRoutes, CdromInitDropsTheRegistrationsAndCounters) {
    register_two();
    setloc(100);
    setloc(200);
    mount(raw);
    EXPECT_EQ(warm_stats(), kNoRoutes);
    // This would arm route 0 if its registration had survived the mount, which the zeroed fragment
    // alone might not reveal.
    setloc(100);
    EXPECT_EQ(warm_stats(), kNoRoutes) << "nothing registered: nothing seen";
}

} // namespace
