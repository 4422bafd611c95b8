// The mod setters of presentation and loading: which arguments each takes,
// what it stores, its line on standard output, and its refusal line on
// standard error with nothing changed.
#include "services_world.h"

#include "host/host_services.h"
#include "input/controller_policy.h"

using namespace services_test;

namespace {

using Calls = std::vector<std::string>;

// The state the setters write, at a recognisable start.
void reset_mod_state() {
    // The -1 used for the load and disc values is no result of an accepted number, so a refused
    // call can be recognised by finding it still there.
    g_mod_load_wall_multiplier = g_mod_load_release_frames = -1;
    g_mod_disc_speed_divisor = g_mod_disc_instant_rate = -1;
    g_mod_native_vblank_rate = false;
    // 1000 / 59.94 is about 16.6833 ms, close to the 16.6667 ms of 60 FPS but different, so
    // choosing 60 still shows as a change.
    g_guest_frame_period_ms = g_frame_period_ms = 1000.0 / 59.94;
    g_video_vsync = 1;
    g_video_renderer = 0;
    g_frame_interpolation = 0;
    // Neither 0 nor a valid rate, because 0 is itself a value that the interpolation setter
    // stores.
    g_frame_interpolation_fps = -7;
    g_frame_interpolation_blend = 0;
    g_frame_interpolation_source = 0;
    g_auto_skip_fmv = 0;
    g_bezel_path.clear();
    g_mod_controller_mode_override = -1;
    g_mod_controller_policy = {nullptr, 1, 0};
    g_smooth_60fps = 0;
}

// Starts each test from the aspect world's state and the known mod state. Tests that make several
// accepted calls reset again where an earlier result would hide a later one.
class Setters : public AspectWorld {
protected:
    void SetUp() override {
        AspectWorld::SetUp();
        reset_mod_state();
    }
    // Runs a setter; its answer, and its lines in out and err.
    template <typename F>
    int run(F &&setter) {
        // Setters answer 0 or 1, so a -1 would mean that no answer was assigned.
        int answer = -1;
        // printed runs the lambda at once and captures both streams around it, so answer can be
        // held by reference. out and err are replaced on each run and describe the latest call
        // alone.
        const Printed p = printed([&] { answer = setter(); });
        out = p.out;
        err = p.err;
        return answer;
    }
    std::string out, err;
};

// ---- loading -------------------------------------------------------------------------------

struct DiscSpeedCase {
    // The inputs, the expected answer, and the two globals afterwards, where -1 means unset.
    uint32_t divisor, budget;
    int answer, divisor_after, rate_after;
};

// A divisor from 1 to 1024 wins and the budget beside it is ignored: 4 with 999 is accepted as
// divisor 4. The budget counts when the divisor is 0, and then it must lie from 1 to 256, so 0
// with 0 and 0 with 257 are refused.
constexpr DiscSpeedCase kDiscSpeeds[] = {
    {0, 0, 0, -1, -1},        {0, 257, 0, -1, -1},   {1025, 0, 0, -1, -1}, {4, 999, 1, 4, -1},
    {1024, 0, 1, 1024, -1},   {1, 5, 1, 1, -1},      {0, 100, 1, 0, 100},  {0, 1, 1, 0, 1},
    {0, 256, 1, 0, 256},
};

TEST_F(Setters, DiscSpeedTakesADivisorOrAnInstantBudget) {
    for (const DiscSpeedCase &c : kDiscSpeeds) {
        SCOPED_TRACE(testing::Message() << c.divisor << ", " << c.budget);
        // Needed for each row, as a refused one expects both values at -1 whatever the row before
        // it stored.
        reset_mod_state();
        EXPECT_EQ(run([&] { return psx_mod_set_disc_speed(c.divisor, c.budget); }), c.answer);
        EXPECT_EQ(g_mod_disc_speed_divisor, c.divisor_after);
        EXPECT_EQ(g_mod_disc_instant_rate, c.rate_after);
        EXPECT_EQ(out, "") << "silent when accepted";
        EXPECT_EQ(err, c.answer ? "" : "tolvane: mod rejected disc speed (divisor " + std::to_string(c.divisor) +
                                           ", instant budget " + std::to_string(c.budget) + ")\n");
    }
    // A divisor after an instant budget switches instant reading off.
    run([] { return psx_mod_set_disc_speed(0, 32); });
    // Both arguments are valid on their own here. The divisor takes precedence, so the 32 stored
    // by the previous call must go back to -1.
    run([] { return psx_mod_set_disc_speed(2, 32); });
    EXPECT_EQ(g_mod_disc_speed_divisor, 2);
    EXPECT_EQ(g_mod_disc_instant_rate, -1);
}

TEST_F(Setters, LoadAccelerationTakesUpTo1024TimesAnd60ReleaseFrames) {
    struct Case {
        uint32_t multiplier, release;
        int answer;
    };
    // Both limits are inclusive, and the refused rows exceed one limit each: 1025 is one above
    // 1024, and 61 is one above 60. A multiplier of 0 is accepted and stored as 0.
    for (const Case &c : {Case{1025, 0, 0}, Case{4, 61, 0}, Case{0, 60, 1}, Case{1024, 0, 1}, Case{4, 10, 1}}) {
        SCOPED_TRACE(testing::Message() << c.multiplier << ", " << c.release);
        reset_mod_state();
        EXPECT_EQ(run([&] { return psx_mod_set_load_acceleration(c.multiplier, c.release); }), c.answer);
        EXPECT_EQ(out, "");
        if (c.answer) {
            EXPECT_EQ(err, "");
            EXPECT_EQ(g_mod_load_wall_multiplier, int(c.multiplier));
            EXPECT_EQ(g_mod_load_release_frames, int(c.release));
        } else {
            EXPECT_EQ(err, "tolvane: mod rejected load acceleration (multiplier " + std::to_string(c.multiplier) +
                               ", release frames " + std::to_string(c.release) + ")\n");
            // Each refused row has one valid argument, and that one must not be stored either:
            // after 4 with 61, the 4 is not kept.
            EXPECT_EQ(g_mod_load_wall_multiplier, -1);
            EXPECT_EQ(g_mod_load_release_frames, -1);
        }
    }
}

// ---- guest rate and interpolation ------------------------------------------------------------

TEST_F(Setters, TheNativeVblankRateSetsBothPeriodsAndVsyncUnlessAt60) {
    // One below and one above the accepted range of 60 to 1000. The value 0 lies outside that
    // range but is accepted further down, as uncapped.
    for (uint32_t fps : {59u, 1001u}) {
        EXPECT_EQ(run([&] { return psx_mod_set_native_vblank_rate(fps); }), 0);
        EXPECT_EQ(err, "tolvane: mod rejected invalid native VBlank rate " + std::to_string(fps) + " FPS\n");
        EXPECT_FALSE(g_mod_native_vblank_rate);
        EXPECT_DOUBLE_EQ(g_frame_period_ms, 1000.0 / 59.94);
    }

    EXPECT_EQ(run([] { return psx_mod_set_native_vblank_rate(60); }), 1);
    EXPECT_EQ(out, "tolvane: mod selected native guest VBlank pacing at 60 FPS (16.6667 ms/frame)\n");
    EXPECT_TRUE(g_mod_native_vblank_rate);
    EXPECT_EQ(g_video_vsync, 1) << "60 keeps vsync";
    EXPECT_DOUBLE_EQ(g_guest_frame_period_ms, 1000.0 / 60);
    EXPECT_DOUBLE_EQ(g_frame_period_ms, 1000.0 / 60);

    // Follows the 60 FPS call without a reset, so vsync is still 1 here and the 0 below is this
    // call's doing.
    EXPECT_EQ(run([] { return psx_mod_set_native_vblank_rate(120); }), 1);
    EXPECT_EQ(out, "tolvane: mod selected native guest VBlank pacing at 120 FPS (8.3333 ms/frame)\n");
    EXPECT_EQ(g_video_vsync, 0);
    EXPECT_DOUBLE_EQ(g_guest_frame_period_ms, 1000.0 / 120);
    EXPECT_DOUBLE_EQ(g_frame_period_ms, 1000.0 / 120);

    // Puts vsync back to 1 and the periods back to 59.94 FPS. Otherwise the 0 left by the 120 FPS
    // call would satisfy the vsync check without the uncapped call doing anything.
    reset_mod_state();
    EXPECT_EQ(run([] { return psx_mod_set_native_vblank_rate(0); }), 1);
    EXPECT_EQ(out, "tolvane: mod selected uncapped native guest VBlank pacing\n");
    EXPECT_TRUE(g_mod_native_vblank_rate);
    EXPECT_EQ(g_video_vsync, 0);
    // An uncapped rate is stored as a period of 0 ms, so code that divides by these periods has to
    // handle 0 first.
    EXPECT_EQ(g_guest_frame_period_ms, 0.0);
    EXPECT_EQ(g_frame_period_ms, 0.0);
    // The upper limit itself is accepted; 1001 was refused above.
    EXPECT_EQ(run([] { return psx_mod_set_native_vblank_rate(1000); }), 1);
}

TEST_F(Setters, FrameInterpolationChoosesOpenGLAndSwitchesVsyncOff) {
    // A refusal must come before any of the side effects: the renderer and vsync are checked along
    // with the interpolation switch.
    EXPECT_EQ(run([] { return psx_mod_set_frame_interpolation(59); }), 0);
    EXPECT_EQ(err, "tolvane: mod rejected invalid interpolated frame rate 59 FPS\n");
    EXPECT_EQ(g_frame_interpolation, 0);
    EXPECT_EQ(g_video_renderer, 0);
    EXPECT_EQ(g_video_vsync, 1);

    EXPECT_EQ(run([] { return psx_mod_set_frame_interpolation(144); }), 1);
    EXPECT_EQ(out, "tolvane: mod selected presentation-only temporal blending at 144 presents/s; guest timing "
                   "remains stock (no motion vectors)\n");
    EXPECT_EQ(g_frame_interpolation, 1);
    EXPECT_EQ(g_frame_interpolation_fps, 144);
    EXPECT_EQ(g_video_renderer, 1);
    EXPECT_EQ(g_video_vsync, 0);

    // The renderer goes back to 0 and the rate to -7, so the 1 and the 0 expected below can come
    // from this call alone.
    reset_mod_state();
    EXPECT_EQ(run([] { return psx_mod_set_frame_interpolation(0); }), 1);
    EXPECT_EQ(out, "tolvane: mod selected display-refresh presentation-only temporal blending; guest timing "
                   "remains stock (no motion vectors)\n");
    EXPECT_EQ(g_frame_interpolation_fps, 0);
    EXPECT_EQ(g_video_renderer, 1);
}

TEST_F(Setters, TheInterpolationBlendAndSourceAndAutoSkipTakeTheirRanges) {
    // Indexed by the kind passed to the setter, so the order of the texts is part of what is
    // tested.
    const char *blends[] = {"linear crossfade", "motion-adaptive clarity",
                            "hold (render passes supply in-between frames)"};
    for (uint32_t kind = 0; kind < 3; ++kind) {
        // Each pass compares the complete list, so the renderer must be told exactly once per
        // accepted kind.
        g_calls.clear();
        EXPECT_EQ(run([&] { return psx_mod_set_frame_interpolation_blend(kind); }), 1);
        EXPECT_EQ(out, std::string("tolvane: frame-interpolation blend = ") + blends[kind] + "\n");
        EXPECT_EQ(g_frame_interpolation_blend, int(kind));
        EXPECT_EQ(g_calls, Calls{"gl_renderer_set_interpolation_blend(" + std::to_string(kind) + ")"});
    }
    // Cleared so that the empty list below proves the refused kind never reached the renderer.
    g_calls.clear();
    EXPECT_EQ(run([] { return psx_mod_set_frame_interpolation_blend(3); }), 0);
    EXPECT_EQ(err, "tolvane: mod rejected invalid frame-interpolation blend 3\n");
    // The value 2 is left from the last pass of the loop above.
    EXPECT_EQ(g_frame_interpolation_blend, 2);
    EXPECT_EQ(g_calls, Calls{});

    EXPECT_EQ(run([] { return psx_mod_set_frame_interpolation_source(1); }), 1);
    EXPECT_EQ(out, "tolvane: frame-interpolation source = guest frame flips\n");
    EXPECT_EQ(g_frame_interpolation_source, 1);
    EXPECT_EQ(run([] { return psx_mod_set_frame_interpolation_source(0); }), 1);
    EXPECT_EQ(out, "tolvane: frame-interpolation source = every guest VBlank\n");
    EXPECT_EQ(run([] { return psx_mod_set_frame_interpolation_source(2); }), 0);
    EXPECT_EQ(err, "tolvane: mod rejected invalid frame-interpolation source 2\n");
    // The call before the refused one stored 0, and the refused 2 must leave that in place.
    EXPECT_EQ(g_frame_interpolation_source, 0);

    EXPECT_EQ(run([] { return psx_mod_set_auto_skip_fmv(1); }), 1);
    EXPECT_EQ(out, "tolvane: mod enabled automatic FMV skipping\n");
    EXPECT_EQ(g_auto_skip_fmv, 1);
    // The argument is signed, so both sides of the accepted 0 and 1 are tried. The setting is on
    // at this point, which makes a wrongly stored or cleared value visible.
    for (int bad : {2, -1}) {
        EXPECT_EQ(run([&] { return psx_mod_set_auto_skip_fmv(bad); }), 0);
        EXPECT_EQ(err, "tolvane: mod rejected invalid auto-skip-FMV value " + std::to_string(bad) + "\n");
        EXPECT_EQ(g_auto_skip_fmv, 1);
    }
    EXPECT_EQ(run([] { return psx_mod_set_auto_skip_fmv(0); }), 1);
    EXPECT_EQ(out, "tolvane: mod disabled automatic FMV skipping\n");
    EXPECT_EQ(g_auto_skip_fmv, 0);
}

// ---- bezel, controller, smoothing ------------------------------------------------------------

TEST_F(Setters, TheBezelNeedsAPathAndChoosesOpenGL) {
    // The cast gives both list elements the type const char *; a bare nullptr beside a string
    // literal would leave the list's type undeducible. A null path and an empty one get the same
    // refusal.
    for (const char *bad : {static_cast<const char *>(nullptr), ""}) {
        EXPECT_EQ(run([&] { return psx_mod_set_bezel_artwork(bad); }), 0);
        EXPECT_EQ(err, "tolvane: mod rejected empty bezel artwork path\n");
        EXPECT_EQ(g_bezel_path, "");
        EXPECT_EQ(g_video_renderer, 0);
    }
    EXPECT_EQ(run([] { return psx_mod_set_bezel_artwork("/mods/frame.png"); }), 1);
    EXPECT_EQ(out, "tolvane: mod selected bezel artwork /mods/frame.png\n");
    EXPECT_EQ(g_bezel_path, "/mods/frame.png");
    EXPECT_EQ(g_video_renderer, 1);
}

// Serves as a policy to install. The tests compare its address and do not look at its answer.
int analog_policy(const ControllerPolicyContext *) { return 1; }

TEST_F(Setters, TheControllerSettersTakePlayer0WithMode1Or2) {
    for (uint32_t mode : {1u, 2u}) {
        EXPECT_EQ(run([&] { return psx_mod_set_controller_mode_override(0, mode); }), 1);
        EXPECT_EQ(out, "");
        EXPECT_EQ(g_mod_controller_mode_override, int(mode));
    }
    struct Bad {
        uint32_t player, mode;
    };
    // One call with a wrong player and two with modes on either side of 1 and 2. The override
    // stays at 2, the last mode the loop above stored.
    for (const Bad &b : {Bad{1, 1}, Bad{0, 3}, Bad{0, 0}}) {
        EXPECT_EQ(run([&] { return psx_mod_set_controller_mode_override(b.player, b.mode); }), 0);
        EXPECT_EQ(err, "tolvane: mod rejected controller-mode override (player " + std::to_string(b.player) +
                           ", mode " + std::to_string(b.mode) + ")\n");
        EXPECT_EQ(g_mod_controller_mode_override, 2);
    }

    EXPECT_EQ(run([] { return psx_mod_set_controller_presentation_policy(0, analog_policy, 2, 5); }), 1);
    EXPECT_EQ(g_mod_controller_policy.callback, analog_policy);
    EXPECT_EQ(g_mod_controller_policy.initial_mode, 2);
    EXPECT_EQ(g_mod_controller_policy.config_capable, 1) << "the flag as 0 or 1";
    // Leaves the capable flag at 0 on purpose: the refused calls below pass 1 for it, so a partly
    // applied policy would show in that field.
    EXPECT_EQ(run([] { return psx_mod_set_controller_presentation_policy(0, analog_policy, 1, 0); }), 1);
    EXPECT_EQ(g_mod_controller_policy.initial_mode, 1);
    EXPECT_EQ(g_mod_controller_policy.config_capable, 0);

    struct BadPolicy {
        uint32_t player;
        ControllerPolicyCallback callback;
        uint32_t mode;
    };
    // Each entry breaks one rule: the player, the mode, or the missing callback. The refusal names
    // the player and the mode, so a null callback gives a line with two valid numbers in it.
    for (const BadPolicy &b : {BadPolicy{1, analog_policy, 1}, BadPolicy{0, analog_policy, 3},
                               BadPolicy{0, nullptr, 1}}) {
        EXPECT_EQ(run([&] { return psx_mod_set_controller_presentation_policy(b.player, b.callback, b.mode, 1); }), 0);
        EXPECT_EQ(err, "tolvane: mod rejected controller-presentation policy (player " + std::to_string(b.player) +
                           ", initial mode " + std::to_string(b.mode) + ")\n");
        EXPECT_EQ(g_mod_controller_policy.callback, analog_policy) << "the installed policy stays";
        EXPECT_EQ(g_mod_controller_policy.config_capable, 0);
    }
}

TEST_F(Setters, SmoothingIsStoredAsZeroOrOne) {
    // The setter answers with the value it stored and not with success or failure: 5 is stored and
    // returned as 1, and 0 comes back as 0.
    EXPECT_EQ(psx_smooth_60fps_set(5), 1);
    EXPECT_EQ(g_smooth_60fps, 1);
    EXPECT_EQ(psx_smooth_60fps_set(0), 0);
    EXPECT_EQ(g_smooth_60fps, 0);
}

}  // namespace
