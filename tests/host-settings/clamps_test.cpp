// What mods own on this console is forced back after settings.toml, and
// the display's environment overrides come last, so they can switch
// frame interpolation back on.
#include "devices/sio.h"
#include "doubles.h"
#include "host/startup_settings.h"
#include "settings_world.h"

namespace {

// Adds the recording doubles' reset to the settings world, so that each test starts with the
// doubles at their quiet defaults.
class Clamps : public SettingsWorld {
protected:
    void SetUp() override {
        SettingsWorld::SetUp();
        reset_doubles();
    }
};

// Held as constants because has_line is asked both for their presence and for their absence; a
// misspelt copy would make the absence checks pass for nothing.
const std::string kSkipLine = "tolvane: Skip FMVs is mod-owned on PSX; ignoring the legacy Settings value";
const std::string kInterpolationLine =
    "tolvane: Frame interpolation is mod-owned for this title; ignoring the legacy Settings value";

TEST_F(Clamps, AWiderAspectEndsAtFourByThreeWithTheLineNamingIt) {
    settings("[video]\naspect_ratio = \"16:9\"\n");
    run(startup_settings_phase);
    EXPECT_EQ(g_video_aspect_num, 4);
    EXPECT_EQ(g_video_aspect_den, 3);
    // The whole output is compared, so the clamp must print this line and no other.
    EXPECT_EQ(out, "tolvane: widescreen is mod-owned on PSX; clamping display aspect 16:9 -> 4:3\n");
}

TEST_F(Clamps, SkipFmvsAndFrameInterpolationAreSwitchedOffWithTheirLines) {
    // A rate of 120 without the switch is enough to bring the interpolation line. Values that are
    // already off bring no line, so a player who set nothing relevant sees no message.
    const struct {
        const char *video;
        bool skip_line, interpolation_line;
    } cases[] = {
        {"auto_skip_fmv = true\n", true, false},
        {"frame_interpolation = true\n", false, true},
        {"frame_interpolation_fps = 120\n", false, true},
        {"auto_skip_fmv = false\nframe_interpolation = false\n", false, false},
    };
    for (const auto &c : cases) {
        // The cases share the process-wide globals, so each starts again from the start-up values.
        reset_startup_globals();
        settings(std::string("[video]\n") + c.video);
        run(startup_settings_phase);
        EXPECT_EQ(has_line(out, kSkipLine), c.skip_line) << c.video << out;
        EXPECT_EQ(has_line(out, kInterpolationLine), c.interpolation_line) << c.video << out;
        // Checked for every case, with or without a line: the three values end at 0 either way.
        EXPECT_EQ(g_auto_skip_fmv, 0);
        EXPECT_EQ(g_frame_interpolation, 0);
        EXPECT_EQ(g_frame_interpolation_fps, 0);
    }
}

TEST_F(Clamps, AGameThatLocksDigitalModeForcesDigitalPadsAndMultitapAnalogOff) {
    settings("[controller]\np1_mode = \"analog\"\nmultitap_analog = true\n");
    // values holds what the game's own file decided before the phase runs. With the lock set, the
    // player's p1_mode must not replace it, although the settings ask for analog.
    values.lock_mode = true;
    values.pad_mode = 2;  // game.toml's
    run(startup_settings_phase);
    EXPECT_EQ(values.pad_mode, 2);
    EXPECT_EQ(g_force_digital_pads, 1);
    EXPECT_FALSE(values.multitap_analog);
    // The multitap choice lives in two places, the start-up values and the controller port module,
    // and the two must agree after the phase.
    EXPECT_EQ(sio_get_multitap_analog(), 0);

    // Locked to analog: the mode goes back, nothing is forced.
    fresh_values();
    // The same conflict the other way round: the player asks for digital, the game is locked to 1,
    // and the player's multitap choice passes through to the port module.
    settings("[controller]\np1_mode = \"digital\"\nmultitap_analog = true\n");
    values.lock_mode = true;
    values.pad_mode = 1;
    run(startup_settings_phase);
    EXPECT_EQ(values.pad_mode, 1);
    EXPECT_EQ(g_force_digital_pads, 0);
    EXPECT_TRUE(values.multitap_analog);
    EXPECT_EQ(sio_get_multitap_analog(), 1);

    // Not locked: the player's mode stands.
    fresh_values();
    settings("[controller]\np1_mode = \"digital\"\n");
    run(startup_settings_phase);
    // The same "digital" that the locked game refused is now stored as 2, and without the lock it
    // does not force digital pads.
    EXPECT_EQ(values.pad_mode, 2);
    EXPECT_EQ(g_force_digital_pads, 0);
}

TEST_F(Clamps, TheEnvironmentCanSwitchInterpolationBackOn) {
    settings("[video]\nframe_interpolation = true\n");
    setenv("PSX_FRAME_INTERPOLATION", "1", 1);
    run(startup_settings_phase);
    // The line proves that the clamp ran on the settings value, and the 1 below that the
    // environment was read after it. With the two steps swapped, the clamp would end at 0.
    EXPECT_TRUE(has_line(out, kInterpolationLine));
    EXPECT_EQ(g_frame_interpolation, 1);
}

// Decimal numbers; an empty or non-numeric text reads as 0.
TEST_F(Clamps, EnvironmentOverridesOfTheDisplay) {
    // The rate is taken when it is 0 or at least 90; 60, 89 and -5 leave the 200 in place. Vsync
    // keeps its number, so -1 and 7 pass through, while the other switches are reduced to 0 or 1:
    // 2 and 3 both become 1.
    const struct {
        const char *name, *value;
        int *global;
        int before, after;
    } cases[] = {
        {"PSX_FRAME_INTERPOLATION_FPS", "60", &g_frame_interpolation_fps, 200, 200},
        {"PSX_FRAME_INTERPOLATION_FPS", "89", &g_frame_interpolation_fps, 200, 200},
        {"PSX_FRAME_INTERPOLATION_FPS", "-5", &g_frame_interpolation_fps, 200, 200},
        {"PSX_FRAME_INTERPOLATION_FPS", "0", &g_frame_interpolation_fps, 200, 0},
        {"PSX_FRAME_INTERPOLATION_FPS", "90", &g_frame_interpolation_fps, 200, 90},
        {"PSX_FRAME_INTERPOLATION_FPS", "120", &g_frame_interpolation_fps, 200, 120},
        {"PSX_VSYNC", "", &g_video_vsync, 1, 0},
        {"PSX_VSYNC", "-1", &g_video_vsync, 1, -1},
        {"PSX_VSYNC", "7", &g_video_vsync, 1, 7},
        {"PSX_LOW_LATENCY_INPUT", "abc", &g_low_latency_input, 1, 0},
        {"PSX_LOW_LATENCY_INPUT", "2", &g_low_latency_input, 0, 1},
        {"PSX_SMOOTH_60FPS", "3", &g_smooth_60fps, 0, 1},
        {"PSX_SMOOTH_60FPS", "0", &g_smooth_60fps, 1, 0},
        {"PSX_FRAME_INTERPOLATION", "0", &g_frame_interpolation, 1, 0},
        {"PSX_FRAME_INTERPOLATION", "x1", &g_frame_interpolation, 1, 0},
    };
    for (const auto &c : cases) {
        // All the phase's variables are removed first, or the one set by the previous case would
        // be applied again in this one.
        for (const char *name : kPhaseEnvironment) unsetenv(name);
        *c.global = c.before;
        setenv(c.name, c.value, 1);
        // Calls the environment step by itself, so neither the settings file nor the clamps touch
        // the value under test.
        startup_settings_environment();
        EXPECT_EQ(*c.global, c.after) << c.name << "=" << c.value;
    }
    // Unset variables leave every value alone.
    for (const char *name : kPhaseEnvironment) unsetenv(name);
    // A value that is neither the start-up 1 nor a plain off, so falling back to a default would
    // be noticed.
    g_video_vsync = 3;
    startup_settings_environment();
    EXPECT_EQ(g_video_vsync, 3);
}

}  // namespace
