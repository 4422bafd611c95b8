// The settings as the environment of the process gives them: the switch,
// the clamps of every number, the defaults, the enabled line with the
// resolved values, idle skipping forced off, and the refusal without the
// deterministic guest scheduler.
#include "selfcheck_world.h"

#include <cstdio>

namespace sc {
namespace {

// The defaults are what the check settles on with only its switch set. A table row names just the
// field it changes, so the same row also expects the others to keep their defaults.
struct Resolved {
    uint32_t interval = 600, span = 32;
    int fault = 0;
    uint32_t prime = 1;
    int mash = 0;
    uint32_t rate = 75, seed = 12648430u;
};

// Compared whole with the captured stderr, so the newline and the field order count, and anything
// else printed fails the test.
std::string enabled_line(const Resolved &r) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "tolvane: selfcheck enabled interval=%u span=%u fault=%d prime=%u mash=%d rate=%u seed=%u\n",
                  r.interval, r.span, r.fault, r.prime, r.mash, r.rate, r.seed);
    return line;
}

using SettingsTest = SelfCheckWorld;

TEST_F(SettingsTest, TheSwitch) {
    // The rows fit a rule on the first character: empty or starting with 0 is off, whatever
    // follows, and anything else is on, even without a digit.
    const struct {
        const char *value;
        bool on;
    } rows[] = {{"0", false}, {"0x", false}, {"", false}, {"00", false}, {"1", true}, {"yes", true}, {"2", true}};
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string("PSX_RB_SELFCHECK=\"") + row.value + "\"");
        psx_selfcheck_reset_for_tests();
        // Set again for each row, since a row that turns the check on leaves it 0.
        g_idle_skip_enabled = 1;
        setenv("PSX_RB_SELFCHECK", row.value, 1);
        // Without the fixture's defaults, which would overwrite the row's switch with 1 and set a
        // span of 8 and an interval of 120.
        const std::string printed = init({}, false);
        EXPECT_EQ(psx_selfcheck_enabled(), row.on ? 1 : 0);
        EXPECT_EQ(view().phase, row.on ? SELFCHECK_ARMED : SELFCHECK_OFF);
        if (row.on) {
            EXPECT_EQ(printed, "tolvane: selfcheck — idle_skip forced off\n" + enabled_line(Resolved{}));
            EXPECT_EQ(g_idle_skip_enabled, 0);
            // The first window is due at boundary 900 although the interval is 600, so it is not
            // simply one interval after the start.
            EXPECT_EQ(view().next_window, 900u);
        } else {
            EXPECT_EQ(printed, "");
            EXPECT_EQ(g_idle_skip_enabled, 1) << "idle skipping stays as it was";
        }
    }
    // The last row left the switch at 2, and init({}, false) sets nothing itself.
    unsetenv("PSX_RB_SELFCHECK");
    psx_selfcheck_reset_for_tests();
    EXPECT_EQ(init({}, false), "") << "unset";
    EXPECT_EQ(psx_selfcheck_enabled(), 0);
}

TEST_F(SettingsTest, NumbersAreClampedAndTheLineCarriesThem) {
    // Out of range goes to the nearest limit, while an empty value gives the default: span 2
    // becomes 4, but an empty span stays 32. Seed 4294967296 must saturate to 0xFFFFFFFF; cut to
    // 32 bits it would be 0 and end up as 1.
    const struct {
        const char *name, *value;
        Resolved want;
    } rows[] = {
        {"PSX_RB_SELFCHECK_SPAN", "2", {.span = 4}},
        {"PSX_RB_SELFCHECK_SPAN", "500", {.span = 120}},
        {"PSX_RB_SELFCHECK_SPAN", "17", {.span = 17}},
        {"PSX_RB_SELFCHECK_SPAN", "", {}},
        {"PSX_RB_SELFCHECK_INTERVAL", "50", {.interval = 120}},
        {"PSX_RB_SELFCHECK_INTERVAL", "2000000", {.interval = 1000000}},
        {"PSX_RB_SELFCHECK_INTERVAL", "777", {.interval = 777}},
        {"PSX_RB_SELFCHECK_PRIME", "0", {.prime = 0}},
        {"PSX_RB_SELFCHECK_PRIME", "9", {.prime = 4}},
        {"PSX_RB_SELFCHECK_PRIME", "3", {.prime = 3}},
        {"PSX_RB_SELFCHECK_MASH_RATE", "0", {.rate = 1}},
        {"PSX_RB_SELFCHECK_MASH_RATE", "150", {.rate = 100}},
        {"PSX_RB_SELFCHECK_MASH_SEED", "0", {.seed = 1}},
        {"PSX_RB_SELFCHECK_MASH_SEED", "4294967296", {.seed = 0xFFFFFFFFu}},
        {"PSX_RB_SELFCHECK_MASH_SEED", "4294967295", {.seed = 0xFFFFFFFFu}},
        {"PSX_RB_SELFCHECK_MASH_SEED", "77", {.seed = 77}},
        {"PSX_RB_SELFCHECK_FAULT", "0", {.fault = 0}},
        {"PSX_RB_SELFCHECK_FAULT", "2", {.fault = 1}},
        {"PSX_RB_SELFCHECK_FAULT", "", {.fault = 0}},
        {"PSX_RB_SELFCHECK_MASH", "0", {.mash = 0}},
        {"PSX_RB_SELFCHECK_MASH", "1", {.mash = 1}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.name) + "=\"" + row.value + "\"");
        psx_selfcheck_reset_for_tests();
        // Clears the variable of the row before, which would otherwise show up in this row's line.
        for (const char *name : kVariables) unsetenv(name);
        g_idle_skip_enabled = 0;  // already off: no line for it
        const std::string printed = init({{"PSX_RB_SELFCHECK", "1"}, {row.name, row.value}}, false);
        EXPECT_EQ(printed, enabled_line(row.want));
        // The values held are checked as well as those printed, so the line cannot differ from
        // what the check uses.
        const SelfCheckTestView v = view();
        EXPECT_EQ(v.interval, row.want.interval);
        EXPECT_EQ(v.span, row.want.span);
        EXPECT_EQ(v.fault, row.want.fault);
        EXPECT_EQ(v.prime, row.want.prime);
        EXPECT_EQ(v.mash, row.want.mash);
        EXPECT_EQ(v.mash_rate, row.want.rate);
        EXPECT_EQ(v.mash_seed, row.want.seed);
    }
}

// PRIME 0 goes from the recording straight to the counted replays; the
// default runs one warm-up replay first.
TEST_F(SettingsTest, PrimeDecidesTheWarmUp) {
    for (const char *prime : {"0", "1", "4"}) {
        SCOPED_TRACE(std::string("PSX_RB_SELFCHECK_PRIME=") + prime);
        psx_selfcheck_reset_for_tests();
        init({{"PSX_RB_SELFCHECK_PRIME", prime}});
        record_window();
        const SelfCheckTestView v = view();
        EXPECT_EQ(v.pass, 0u);
        EXPECT_EQ(v.warming, prime[0] != '0' ? 1 : 0);
        // Taken from the single digit of the text: "4" expects 4. None is used up yet, as the
        // first reload is still waiting.
        EXPECT_EQ(v.prime_left, uint32_t(prime[0] - '0'));
        EXPECT_EQ(v.load_after_present, 1);
    }
}

TEST_F(SettingsTest, WithoutTheDeterministicSchedulerTheCheckStaysOff) {
    setenv("PSX_HLE_SCHEDULER", "0", 1);
    // Has the mode decided again now that the variable is set; the 0 in the environment wins over
    // the default of 1 passed here.
    psx_hle_scheduler_set_default(1);
    ASSERT_EQ(psx_hle_scheduler_enabled(), 0);
    const std::string printed = init();
    EXPECT_EQ(printed, "tolvane: selfcheck disabled — requires the HLE scheduler (rewind longjmp)\n");
    EXPECT_EQ(view().phase, SELFCHECK_OFF);
    EXPECT_EQ(psx_selfcheck_enabled(), 0);
    EXPECT_EQ(g_idle_skip_enabled, 1);
    // 1000 frame ends go past boundary 900, where an enabled check would have opened its first
    // window.
    EXPECT_EQ(frames(1000), "") << "frame ends do nothing while off";
    EXPECT_EQ(view().boundary, 0u);
}

}  // namespace
}  // namespace sc
