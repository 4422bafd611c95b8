// Rewind's settings and their one-time resolution (the player's values
// snapped, the environment winning), the configure line, the toggle's
// refusals and the strip's slide.
#include "rewind_world.h"

using namespace rwd;

namespace {

// Adds nothing to RewindWorld; it only gives these tests a suite name of their own.
class Settings : public RewindWorld {};

// Builds the line a successful configure is expected to print. The seconds are rounded to one
// decimal, so 1 * 50 / 60.0 = 0.83 appears as "~0.8s". The space after \x94 also ends the hex
// escape; without it the F8 that follows would be read as more hex digits.
std::string on_line(unsigned interval, unsigned fmv, unsigned depth, double seconds) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "tolvane: rewind on (interval=%u fmv=%u depth=%u ~%.1fs) \xE2\x80\x94 F8 / View / L3\n",
                  interval, fmv, depth, seconds);
    return buf;
}

TEST_F(Settings, TheDefaultsGiveTheConfigureLine) {
    psx_rewind_set_enabled(1);
    const std::string line = captured_stderr([] { EXPECT_EQ(psx_rewind_configure(bxsp::kBios, bxsp::kEntry), 1); });
    // Written out in full rather than through on_line, so this one check does not depend on the
    // helper. 15 frames * 50 entries / 60 gives the 12.5 seconds.
    EXPECT_EQ(line, "tolvane: rewind on (interval=15 fmv=4 depth=50 ~12.5s) \xE2\x80\x94 F8 / View / L3\n");
    EXPECT_EQ(psx_rewind_enabled(), 1);
}

TEST_F(Settings, PlayerValuesSnapToTheAcceptedOnesTiesToTheSmaller) {
    struct Row {
        int interval, depth;
        unsigned want_interval, want_depth;
    };
    // The expected values are 1, 4, 8, 12 and 15 for the interval and 50, 100, 150 and 200 for the
    // depth. Interval 10 lies midway between 8 and 12 and gives 8; depth 75 is midway and gives
    // 50, while 76 gives 100. Values beyond either end, such as -7 or 100000, land on the nearest
    // end.
    const Row rows[] = {
        {2, 75, 1, 50}, {6, 76, 4, 100}, {10, 125, 8, 100}, {30, 126, 15, 150}, {0, 175, 1, 150},
        {3, 176, 4, 200}, {13, 0, 12, 50}, {14, 100000, 15, 200}, {-7, -3, 1, 50},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE("interval " + std::to_string(r.interval) + ", depth " + std::to_string(r.depth));
        // Settings are resolved once, so without this reset each later row would still see the
        // first row's result.
        psx_rewind_reset_for_tests();
        EXPECT_EQ(configure(r.interval, r.depth), on_line(r.want_interval, 4, r.want_depth,
                                                          r.want_interval * r.want_depth / 60.0));
    }
}

TEST_F(Settings, TheEnvironmentWinsOverThePlayersValues) {
    struct Row {
        const char *label;
        std::vector<std::pair<const char *, const char *>> vars;
        std::string line;  // "" for off
    };
    // Each row runs over player values of interval 4 and depth 100, so whatever a variable does
    // not name keeps those. Limits apply before snapping: 61 becomes 60 and then 15. A negative
    // variable ends at the upper limit, unlike a negative player value, which snaps to the
    // smallest one.
    const Row rows[] = {
        {"interval 0 reads as 1", {{"PSX_REWIND_INTERVAL", "0"}}, on_line(1, 4, 100, 100 / 60.0)},
        {"interval 61 reads as 60, snapped", {{"PSX_REWIND_INTERVAL", "61"}}, on_line(15, 4, 100, 1500 / 60.0)},
        {"a negative interval reads as 60", {{"PSX_REWIND_INTERVAL", "-2"}}, on_line(15, 4, 100, 1500 / 60.0)},
        {"interval 9 snaps to 8", {{"PSX_REWIND_INTERVAL", "9"}}, on_line(8, 4, 100, 800 / 60.0)},
        {"depth 3 reads as 4, snapped", {{"PSX_REWIND_DEPTH", "3"}}, on_line(4, 4, 50, 200 / 60.0)},
        {"depth 900 reads as 200", {{"PSX_REWIND_DEPTH", "900"}}, on_line(4, 4, 200, 800 / 60.0)},
        {"a negative depth reads as 200", {{"PSX_REWIND_DEPTH", "-1"}}, on_line(4, 4, 200, 800 / 60.0)},
        {"video interval 0 reads as 1", {{"PSX_REWIND_FMV_INTERVAL", "0"}}, on_line(4, 1, 100, 400 / 60.0)},
        {"video interval 20 reads as 16, not snapped", {{"PSX_REWIND_FMV_INTERVAL", "20"}},
         on_line(4, 16, 100, 400 / 60.0)},
        {"video interval 7 is kept", {{"PSX_REWIND_FMV_INTERVAL", "7"}}, on_line(4, 7, 100, 400 / 60.0)},
        {"empty variables count as unset", {{"PSX_REWIND_INTERVAL", ""}, {"PSX_REWIND", ""}},
         on_line(4, 4, 100, 400 / 60.0)},
        {"PSX_REWIND 0 turns rewind off over the setting", {{"PSX_REWIND", "0"}}, ""},
        {"PSX_REWIND 1 keeps it on", {{"PSX_REWIND", "1"}}, on_line(4, 4, 100, 400 / 60.0)},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.label);
        psx_rewind_reset_for_tests();
        // The variables have to be in place after the reset and before configure, which is the
        // call that reads them.
        for (const auto &[name, value] : r.vars) setenv(name, value, 1);
        EXPECT_EQ(configure(4, 100), r.line);
        EXPECT_EQ(psx_rewind_enabled(), r.line.empty() ? 0 : 1);
        // Cleared so that the next row starts without them. The checks above are EXPECTs, which
        // carry on after a failure, so this loop still runs when a row fails.
        for (const auto &[name, value] : r.vars) unsetenv(name);
    }
}

TEST_F(Settings, RewindIsOffWithoutSettingOrVariable) {
    // A configure that leaves rewind off returns 0 and prints nothing at all.
    EXPECT_EQ(captured_stderr([] { EXPECT_EQ(psx_rewind_configure(bxsp::kBios, bxsp::kEntry), 0); }), "");
    EXPECT_EQ(psx_rewind_enabled(), 0);
    setenv("PSX_REWIND", "yes", 1);  // read once: too late now
    EXPECT_EQ(psx_rewind_configure(bxsp::kBios, bxsp::kEntry), 0);
}

TEST_F(Settings, PSX_REWIND_OnWithoutTheSetting) {
    setenv("PSX_REWIND", "1", 1);
    // The variable only switches rewind on; interval and depth keep their defaults, hence 15, 50
    // and 12.5 seconds.
    EXPECT_EQ(captured_stderr([] { psx_rewind_configure(bxsp::kBios, bxsp::kEntry); }), on_line(15, 4, 50, 12.5));
    // The setting no longer changes what the variable decided.
    psx_rewind_set_enabled(0);
    EXPECT_EQ(psx_rewind_enabled(), 1);
}

TEST_F(Settings, TogglingWhileOffOrUnconfiguredRefuses) {
    EXPECT_EQ(psx_rewind_toggle(), 0);
    psx_rewind_set_enabled(1);  // on, but never configured
    EXPECT_EQ(psx_rewind_toggle(), 0);
    // Both refusals, the one while off and the one while enabled but not configured, raise this
    // same toast, so the list holds it twice.
    const Toast off{"Rewind is off \xE2\x80\x94 enable it in Settings", 1800};
    EXPECT_EQ(toasts(), (std::vector<Toast>{off, off}));
    EXPECT_EQ(psx_rewind_is_open(), 0);
    // Every strip call answers 0 while it is closed.
    EXPECT_EQ(psx_rewind_cancel(), 0);
    EXPECT_EQ(psx_rewind_accept(), 0);
    EXPECT_EQ(psx_rewind_move(-1), 0);
    EXPECT_EQ(overlay_image_none(nullptr, nullptr, nullptr), 0);
    // The three outputs start with values other than null and 0, so the checks below prove that
    // the call clears them. The pointer is a mere marker and is not read through.
    const uint32_t *pixels = reinterpret_cast<const uint32_t *>(this);
    int w = 7, h = 7;
    EXPECT_EQ(psx_rewind_overlay_image(&pixels, &w, &h), 0);
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(psx_rewind_overlay_image(nullptr, nullptr, nullptr), 0);
}

TEST_F(Settings, ShutdownForgetsTheRing) {
    // With an interval of 1 each frame is captured, so three frames give a count of 3.
    configure(1);
    frames(3);
    EXPECT_EQ(psx_rewind_view_for_tests().count, 3);
    psx_rewind_shutdown();
    EXPECT_EQ(psx_rewind_enabled(), 0);
    EXPECT_EQ(psx_rewind_view_for_tests().count, 0);
    EXPECT_EQ(psx_rewind_view_for_tests().ring, nullptr);
    frames(2);  // nothing is counted or captured any more
    EXPECT_EQ(psx_rewind_view_for_tests().count, 0);
}

// The slide of an opening and of a closing animation, 180 ms each with an
// ease-out, the strip's image shown only above a slide of 0.01.
TEST_F(Settings, TheStripSlidesInAndOut) {
    configure();
    // The toggle takes no time. The first present tick after it starts the animation, which is why
    // the step at 5000 expects a slide of exactly 0.
    ASSERT_EQ(psx_rewind_toggle(), 1);
    EXPECT_EQ(psx_rewind_needs_present(), 1);
    struct Step {
        uint64_t now;
        float slide;
    };
    // The opening follows 1 - (1 - t)^2 with t = elapsed / 180. At 90 ms t is 0.5 and the slide
    // 0.75; at 170 ms the remainder is 10/180, squared and taken from 1.
    for (const Step s : {Step{5000, 0.0f}, Step{5090, 0.75f}, Step{5170, 1.0f - (10.0f / 180) * (10.0f / 180)},
                         Step{5200, 1.0f}}) {
        psx_rewind_present_tick(s.now);
        EXPECT_NEAR(psx_rewind_slide(), s.slide, 1e-6) << "opening, " << s.now - 5000 << " ms";
    }
    psx_rewind_present_tick(5300);  // over: nothing moves
    EXPECT_FLOAT_EQ(psx_rewind_slide(), 1.0f);
    EXPECT_NE(strip_pixel(0, 0), 0u);

    ASSERT_EQ(psx_rewind_toggle(), 1);
    // The strip counts as closed from the toggle on, while its closing animation still needs
    // frames. Code that stops presenting as soon as is_open is 0 would cut the slide short.
    EXPECT_EQ(psx_rewind_is_open(), 0);
    EXPECT_EQ(psx_rewind_needs_present(), 1);
    // Closing follows (1 - t)^2: 0.25 at 90 ms, and (19/180)^2 = 0.011142 at 161 ms, still just
    // above the 0.01 limit.
    for (const Step s : {Step{9000, 1.0f}, Step{9090, 0.25f}, Step{9161, 0.0111420f}}) {
        psx_rewind_present_tick(s.now);
        EXPECT_NEAR(psx_rewind_slide(), s.slide, 1e-6) << "closing, " << s.now - 9000 << " ms";
    }
    EXPECT_NE(strip_pixel(0, 0), 0u) << "a slide above 0.01 shows the strip";
    // Two milliseconds later the slide is (17/180)^2 = 0.0089198, under the limit, so the image is
    // gone although the animation has not ended.
    psx_rewind_present_tick(9163);
    EXPECT_NEAR(psx_rewind_slide(), 0.0089198f, 1e-6);
    EXPECT_EQ(strip_pixel(0, 0), 0u) << "a slide of 0.01 or less shows nothing";
    psx_rewind_present_tick(9200);
    EXPECT_FLOAT_EQ(psx_rewind_slide(), 0.0f);
    EXPECT_EQ(psx_rewind_needs_present(), 0);

    // Times wrap at 2^32.
    ASSERT_EQ(psx_rewind_toggle(), 1);
    psx_rewind_present_tick(10000);
    psx_rewind_present_tick(10090);
    EXPECT_FLOAT_EQ(psx_rewind_slide(), 0.75f);
    ASSERT_EQ(psx_rewind_toggle(), 1);
    // The closing starts 45 ms before the wrap and is sampled 45 ms after it, so 90 ms have passed
    // and the slide is 0.25. It runs down from a full slide even though the opening was last seen
    // at 0.75; starting from there would give 0.1875.
    psx_rewind_present_tick((1ull << 32) - 45);
    psx_rewind_present_tick((1ull << 32) + 45);
    EXPECT_FLOAT_EQ(psx_rewind_slide(), 0.25f);
}

}  // namespace
