// The settings exchange: the conversions into the record and back, the
// renderer and its internal resolution, the mod-owned values, the
// multitap choice in game.toml, the BIOS and disc remembered, and
// settings.toml rewritten (read back through the configuration reader).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "host/launcher_exchange.h"
#include "launcher_world.h"

namespace {

namespace fs = std::filesystem;
using TolvaneV4::UserSettings;

// Drives the exchange without a window, with the record edited in the test's own code. Changes go
// into the start-up values and globals before send(), because send() reads them at that moment.
class Exchange : public LauncherWorld {
protected:
    // Begins a fresh exchange on each call, so the snapshot and settings.toml are picked up as
    // they stand now and nothing from an earlier round trip lingers in the exchange.
    VorlinLauncherCSettings send() {
        exchange = launcher_exchange_begin(values, bios_text);
        VorlinLauncherCSettings r;
        launcher_settings_send(exchange, values, r);
        return r;
    }
    // The record sent, edited, and taken back on play.
    void round_trip(const std::function<void(VorlinLauncherCSettings &)> &edit, const char *result = "") {
        // The record goes out first, so fields the edit leaves alone come back as they were sent.
        // A test can therefore pass an empty edit to see what the conversion there and back does
        // by itself.
        record = send();
        edit(record);
        launcher_settings_take(record, result, true, exchange, values);
    }
    // The settings as the last take left them, which is how a test sees what is to be saved
    // without writing the file.
    const UserSettings &taken() const { return exchange.snapshot; }

    std::string bios_text;
    // Kept between calls because launcher_exchange_save needs the very exchange that the take has
    // filled.
    LauncherExchange exchange;
    VorlinLauncherCSettings record{};
};

TEST_F(Exchange, WindowScaleFromTheWidth) {
    // The rows fit the width divided by 320 in whole numbers and held to 1..4: 1279 gives 3, 1280
    // gives 4, 200 would give 0 and is raised to 1, 1920 would give 6 and is lowered to 4.
    for (auto [width, scale] : {std::pair{1279, 3}, {1280, 4}, {200, 1}, {1920, 4}, {960, 3}}) {
        g_video_win_w = width;
        EXPECT_EQ(send().WindowScale, scale) << width;
    }
}

TEST_F(Exchange, DeadZoneInPercent) {
    // 3277 of 32767 is sent as 10 percent, and 10 percent comes back as 3276.7 cut to 3276. An
    // unedited round trip may thus move the stored value by one, and the test pins that.
    values.deadzone = 3277;
    EXPECT_EQ(send().Deadzone, 10);
    round_trip([](VorlinLauncherCSettings &) {});
    EXPECT_EQ(values.deadzone, 3276);
    EXPECT_EQ(values.explicit_deadzone, 3276);
    // The one percentage lands in the first pad's own dead zone as well as in the common one, so
    // both keys have to agree.
    EXPECT_EQ(taken().pad_deadzone[0].value, 3276);
    EXPECT_EQ(taken().deadzone.value, 3276);
}

TEST_F(Exchange, ScanlineStrengthInPercent) {
    // 0.256 rounds to 26 percent, not down to 25, and the strength then becomes exactly what the
    // percent says, 0.26.
    g_video_scanline_strength = 0.256f;
    EXPECT_EQ(send().scanline_strength, 26);
    round_trip([](VorlinLauncherCSettings &) {});
    EXPECT_FLOAT_EQ(g_video_scanline_strength, 0.26f);
    round_trip([](VorlinLauncherCSettings &r) { r.scanline_strength = -1; });
    EXPECT_FLOAT_EQ(g_video_scanline_strength, 0.26f) << "a negative percent keeps the strength";
}

TEST_F(Exchange, PadShortcutCodesAreCheckedBothWays) {
    // 27 and 99 are refused on the way out and replaced, by 1272 in the first slot and 0 in the
    // fourth, while 1001 and 111 pass unchanged.
    g_hotkey_pad_rewind = 27;
    g_hotkey_pad_save_state_menu = 1001;
    g_hotkey_pad_fast_forward = 111;
    g_hotkey_pad_fast_forward_toggle = 99;
    const VorlinLauncherCSettings r = send();
    EXPECT_EQ(r.shortcut_pads[0], 1272);
    EXPECT_EQ(r.shortcut_pads[1], 1001);
    EXPECT_EQ(r.shortcut_pads[2], 111);
    EXPECT_EQ(r.shortcut_pads[3], 0);
    // On the way back 26 and 100 are accepted, but their neighbour 27 and the value 1000 are
    // refused. The replacement belongs to the slot: 27 turned into 1272 in the first slot above
    // and turns into 2040 in the second here.
    round_trip([](VorlinLauncherCSettings &r) {
        r.shortcut_pads[0] = 26;
        r.shortcut_pads[1] = 27;
        r.shortcut_pads[2] = 1000;
        r.shortcut_pads[3] = 100;
    });
    EXPECT_EQ(g_hotkey_pad_rewind, 26);
    EXPECT_EQ(g_hotkey_pad_save_state_menu, 2040);
    EXPECT_EQ(g_hotkey_pad_fast_forward, 1528);
    EXPECT_EQ(g_hotkey_pad_fast_forward_toggle, 100);
}

TEST_F(Exchange, FmvFilterAspectAndCards) {
    // The record counts the filter from one and the global from zero, so 3 is sent as 4. The 7 set
    // further down is out of range and is sent as 1, the first filter.
    g_video_fmv_filter = 3;
    g_video_aspect_num = 21;
    g_video_aspect_den = 9;
    values.card2_enabled = false;
    VorlinLauncherCSettings r = send();
    EXPECT_EQ(r.fmv_filter, 4);
    EXPECT_EQ(r.DisplayAspect, 2);
    EXPECT_EQ(r.widescreen, 0);
    EXPECT_EQ(r.memcard_flags[0], 1);
    // A card that is switched off is sent as -1, yet the edit below switches one off with 0, so
    // both have to be understood as off.
    EXPECT_EQ(r.memcard_flags[1], -1);
    EXPECT_EQ(std::string(r.memcard_path_1), (exe_dir() / "card1.mcd").string());
    g_video_fmv_filter = 7;
    // The denominator is still 9 from above, which makes this 16:9, the one shape here that also
    // raises the two widescreen flags.
    g_video_aspect_num = 16;
    r = send();
    EXPECT_EQ(r.fmv_filter, 1);
    EXPECT_EQ(r.DisplayAspect, 1);
    EXPECT_EQ(r.widescreen + r.widescreen_host, 2);

    round_trip([](VorlinLauncherCSettings &r) {
        // 5 lies past the last filter and falls back to the global's 0.
        r.fmv_filter = 5;
        r.DisplayAspect = 1;
        r.memcard_flags[0] = 0;
        r.memcard_flags[1] = 1;
        std::snprintf(r.memcard_path_2, sizeof r.memcard_path_2, "/cards/two.mcd");
    });
    EXPECT_EQ(g_video_fmv_filter, 0);
    // Both halves of the ratio are checked in one number: 16 * 10 + 9 is 169, and 4:3 gives 43
    // further down.
    EXPECT_EQ(g_video_aspect_num * 10 + g_video_aspect_den, 169);
    EXPECT_FALSE(values.card1_enabled);
    EXPECT_TRUE(values.card2_enabled);
    EXPECT_EQ(values.card2_path, fs::path("/cards/two.mcd"));
    // An aspect the exchange does not know falls back to 4:3 instead of keeping the 16:9 taken
    // just before.
    round_trip([](VorlinLauncherCSettings &r) { r.DisplayAspect = 5; });
    EXPECT_EQ(g_video_aspect_num * 10 + g_video_aspect_den, 43);
}

TEST_F(Exchange, TheRendererSent) {
    // Vulkan (2) is sent only where it is offered, and software (0) only where settings.toml names
    // it. Everything else, including the out-of-range -1 and 3, is sent as OpenGL (1).
    const struct {
        int renderer;
        bool vulkan, software_in_file;
        int sent;
    } cases[] = {
        {2, false, false, 1}, {2, true, false, 2}, {0, false, false, 1},
        {0, false, true, 0},  {-1, true, false, 1}, {3, true, false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.renderer);
        g_video_renderer = c.renderer;
        values.offer_vulkan = c.vulkan;
        // Written anew for each row, so the software key of one row cannot decide the next. It has
        // to be there before send(), which looks at the file.
        bctest::write_text(at("bin/settings.toml"), c.software_in_file ? "[video]\nrenderer = \"software\"\n" : "");
        EXPECT_EQ(send().renderer_choice, c.sent);
    }
}

TEST_F(Exchange, InternalResolutionTakenBack) {
    // The before_ columns are the globals ahead of the exchange, the middle two are what the
    // launcher answers, and the last three are expected. The scales fit 240 lines a step, rounded
    // up: 720 gives 3, and 1080 gives 4.5 and so 5.
    const struct {
        int before_lines, before_scale, renderer, record_lines;
        int lines, scale, supersampling;
    } cases[] = {
        {720, 1, 1, 0, 720, 3, 3},      // 0 keeps the one chosen before
        {0, 3, 1, 0, 720, 3, 3},        // none chosen: the supersampling's
        {0, 1, 1, 1080, 1080, 5, 4},    // OpenGL goes past 4x
        {0, 1, 2, 1080, 1080, 4, 4},    // Vulkan stops at 4x
        {0, 1, 1, 8641, 1, 1, 1},       // out of range: native from 1x
        {720, 1, 0, 1, 1, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.before_lines) + " " + std::to_string(c.record_lines));
        g_video_internal_res = c.before_lines;
        g_video_scale = c.before_scale;
        // Both fields are overwritten whatever was sent, so the earlier choice can matter only
        // where the record says 0 lines.
        round_trip([&](VorlinLauncherCSettings &r) {
            r.renderer_choice = c.renderer;
            r.internal_resolution_value = c.record_lines;
        });
        EXPECT_EQ(g_video_renderer, c.renderer);
        EXPECT_EQ(g_video_internal_res, c.lines);
        EXPECT_EQ(g_video_scale, c.scale);
        // The saved supersampling stays within 4 even where the running scale goes to 5, as in the
        // OpenGL row with 1080 lines.
        EXPECT_EQ(taken().supersampling.value, c.supersampling);
    }
}

TEST_F(Exchange, PadDeviceAndSource) {
    // Source 0 is no device, 1 the keyboard and 2 a gamepad. A named pad travels as source 2 plus
    // its name, while "auto" and "gamepad" are both sent as 2 without one.
    const struct {
        std::string device;
        int source;
        std::string sent_name;
        int back_source;
        std::string back_name, back_device;
    } cases[] = {
        {"keyboard", 1, "", 2, "", "gamepad"},
        {"gamepad", 2, "", 1, "", "keyboard"},
        {"03000000de280000ff11000001000000", 2, "03000000de280000ff11000001000000", 2, "",
         "03000000de280000ff11000001000000"},
        {"auto", 2, "", 2, "pad-7", "pad-7"},
        {"none", 0, "", 0, "", "none"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.device);
        values.pad_device = c.device;
        const VorlinLauncherCSettings r = send();
        EXPECT_EQ(r.player_source[0], c.source);
        EXPECT_EQ(std::string(r.pad_guid[0]), c.sent_name);
        // On the way back a name wins over the general word: source 2 with "pad-7" is stored as
        // "pad-7", and with an empty name as "gamepad".
        round_trip([&](VorlinLauncherCSettings &r) {
            r.player_source[0] = c.back_source;
            std::snprintf(r.pad_guid[0], sizeof r.pad_guid[0], "%s", c.back_name.c_str());
        });
        EXPECT_EQ(values.pad_device, c.back_device);
    }
}

TEST_F(Exchange, ThePadModeUnlessSomethingElseDecides) {
    // The launcher asks for mode 2 three times. It gets it when nothing else decides, but the mode
    // stays 1 under lock_mode and under a mod's override.
    values.pad_mode = 1;
    round_trip([](VorlinLauncherCSettings &r) { r.pad_type[0] = 2; });
    EXPECT_EQ(values.pad_mode, 2);
    values.pad_mode = 1;
    values.lock_mode = true;
    round_trip([](VorlinLauncherCSettings &r) { r.pad_type[0] = 2; });
    EXPECT_EQ(values.pad_mode, 1);
    values.lock_mode = false;
    // 0 is already an override, since -1 is the value that means none. A test for non-zero would
    // miss it.
    g_mod_controller_mode_override = 0;
    round_trip([](VorlinLauncherCSettings &r) { r.pad_type[0] = 2; });
    EXPECT_EQ(values.pad_mode, 1);
}

TEST_F(Exchange, RewindDefaultsAndLanguage) {
    // A depth or interval that is not positive is sent as the default, 50 and 15, and a language
    // missing from the list as index 0.
    g_rewind_depth = 0;
    g_rewind_interval = -3;
    values.languages = {{"en", "English"}, {"fr", "Fran\u00e7ais"}};
    values.language = "xx";
    VorlinLauncherCSettings r = send();
    EXPECT_EQ(r.rewind_depth, 50);
    EXPECT_EQ(r.rewind_interval, 15);
    EXPECT_EQ(r.language, 0);
    round_trip([](VorlinLauncherCSettings &r) {
        // The depth is checked again on the way back, so a 0 from the launcher becomes 50 too,
        // while the valid interval 8 is kept.
        r.rewind_depth = 0;
        r.rewind_interval = 8;
        r.rewind_enabled = 1;
        r.language = 1;
    });
    EXPECT_EQ(g_rewind_depth, 50);
    EXPECT_EQ(g_rewind_interval, 8);
    EXPECT_EQ(g_rewind_enabled, 1);
    EXPECT_EQ(values.language, "fr");
    round_trip([](VorlinLauncherCSettings &r) { r.language = 2; });
    EXPECT_EQ(values.language, "fr") << "an index outside the list keeps the language";
}

// The automatic video skip is off for the run and absent from the file;
// the legacy turbo-loads key the file had is dropped.
TEST_F(Exchange, ModOwnedValuesAreNeverSaved) {
    bctest::write_text(at("bin/settings.toml"), "[video]\nturbo_loads = true\nauto_skip_fmv = true\nvsync = \"off\"\n");
    // The launcher asks for both, so the zeros below show that the take overrules the record and
    // does not merely carry the old values over.
    round_trip([](VorlinLauncherCSettings &r) {
        r.skip_fmv = 1;
        r.turbo_loads = 1;
    });
    EXPECT_EQ(g_auto_skip_fmv, 0);
    EXPECT_EQ(g_turbo_loads_enabled, 0);
    ASSERT_TRUE(launcher_exchange_save(exchange, exe().c_str()));
    const UserSettings back = TolvaneV4::load_user_settings(at("bin/settings.toml"));
    EXPECT_FALSE(back.auto_skip_fmv.set);
    EXPECT_FALSE(back.turbo_loads.set);
    // The raw text is searched as well, because the reader reports only the keys it knows.
    EXPECT_EQ(read("bin/settings.toml").find("skip_fmv"), std::string::npos);
    EXPECT_EQ(read("bin/settings.toml").find("turbo"), std::string::npos);
    EXPECT_TRUE(back.vsync.set && back.vsync.value == 0) << "a key the exchange does not own is kept";
}

TEST_F(Exchange, TheSavedFileReadsBackConverted) {
    // Differs from the name the edit enters, so "Grace" in the file can only have come from the
    // record.
    values.player_name = "Ada";
    round_trip(
        [](VorlinLauncherCSettings &r) {
            r.window_width = 1600;
            r.Deadzone = 20;
            r.Fullscreen = 1;
            r.antialiasing = 0;
            r.display_toggle = 1;
            r.scanlines = 1;
            r.scanline_strength = 75;
            r.frame_interp = 1;
            r.refresh_target = 120;
            r.SkipLauncher = 1;
            r.multitap = 0;
            std::snprintf(r.lobby_player_name, sizeof r.lobby_player_name, "Grace");
        },
        "/discs/chosen.cue");
    ASSERT_TRUE(launcher_exchange_save(exchange, exe().c_str()));
    const UserSettings back = TolvaneV4::load_user_settings(at("bin/settings.toml"));
    EXPECT_EQ(back.window_width.value, 1600);
    // 20 percent of 32767 is 6553.4, cut to 6553.
    EXPECT_EQ(back.pad_deadzone[0].value, 6553);
    EXPECT_EQ(back.deadzone.value, 6553);
    EXPECT_EQ(back.fullscreen.value, 1);
    EXPECT_FALSE(back.antialiasing.value);
    EXPECT_EQ(back.texture_filtering.value, 1);
    EXPECT_TRUE(back.scanlines.value);
    EXPECT_DOUBLE_EQ(back.scanline_strength.value, 0.75);
    EXPECT_TRUE(back.frame_interpolation.value);
    EXPECT_EQ(back.frame_interpolation_fps.value, 120);
    EXPECT_TRUE(back.skip_launcher.value);
    EXPECT_FALSE(back.multitap.value);
    EXPECT_EQ(back.player_name.value, "Grace");
    EXPECT_EQ(back.disc_path.value, fs::path("/discs/chosen.cue"));
    EXPECT_EQ(back.renderer.value, 1);
    // The running program has to change along with the file, since the game starts from these
    // globals without reading settings.toml again.
    EXPECT_EQ(g_video_win_w, 1600);
    EXPECT_EQ(g_fullscreen, 1);
    EXPECT_TRUE(values.skip_launcher);
}

TEST_F(Exchange, TheBiosAndDiscRemembered) {
    // The image carries the CRC-32 of a known BIOS, and the record names it without a folder, so
    // it has to be found beside the program.
    bctest::write_image(at("bin/SCPH1001.BIN"), bctest::kScph1001Crc);
    round_trip([](VorlinLauncherCSettings &r) { std::snprintf(r.bios_path, sizeof r.bios_path, "SCPH1001.BIN"); },
               "/discs/chosen.cue");
    // The take alone writes bios.cfg and disc.cfg; launcher_exchange_save is not called in this
    // test. The full path is stored, not the bare name typed.
    EXPECT_EQ(read("bin/bios.cfg"), at("bin/SCPH1001.BIN").string() + "\n");
    EXPECT_EQ(std::string(values.bios_path), at("bin/SCPH1001.BIN").string());
    EXPECT_TRUE(values.bios_chosen);
    EXPECT_EQ(read("bin/disc.cfg"), "/discs/chosen.cue\n");
    EXPECT_EQ(values.default_disc_path, fs::path("/discs/chosen.cue"));

    // A BIOS typed that is not there is kept as typed.
    round_trip([](VorlinLauncherCSettings &r) { std::snprintf(r.bios_path, sizeof r.bios_path, "gone.bin"); });
    EXPECT_EQ(read("bin/bios.cfg"), "gone.bin\n");

    // Cleared: bios.cfg empty and the image beside the program; no disc
    // chosen leaves disc.cfg.
    round_trip([](VorlinLauncherCSettings &r) { r.bios_path[0] = 0; });
    EXPECT_EQ(read("bin/bios.cfg"), "\n");
    EXPECT_EQ(std::string(values.bios_path), "bios/openbios.bin");
    EXPECT_FALSE(values.bios_chosen);
    EXPECT_EQ(read("bin/disc.cfg"), "/discs/chosen.cue\n");
}

TEST_F(Exchange, TheMultitapChoiceReachesGameToml) {
    // A whole game configuration, not just the one key, because the rewritten file must still load
    // at the end of each row.
    const std::string game_toml =
        "[game]\nname = \"Brimwald\"\nid = \"SLUS_907.13\"\nexe = \"GAME.EXE\"\nload_address = \"0x80010000\"\n"
        "entry_pc = \"0x80010000\"\ntext_size = \"0x1000\"\nstack_base = \"0x801FFFF0\"\n\n[recompiler]\n"
        "seeds = \"seeds.toml\"\n\n[controller]\nmultitap_analog = true\n";
    // The file changes only when it is the configuration in use and the pads are not forced to
    // digital. The other two rows must leave multitap_analog at true.
    const struct {
        bool in_use, forced_digital;
        std::string expect_line;
    } cases[] = {
        {true, false, "multitap_analog = false"},
        {false, false, "multitap_analog = true"},
        {true, true, "multitap_analog = true"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.in_use) + std::to_string(c.forced_digital));
        // Restored for each row, as the first one really rewrites it.
        bctest::write_text(at("game/game.toml"), game_toml);
        g_active_config_path = c.in_use ? at("game/game.toml").string() : "";
        g_force_digital_pads = c.forced_digital;
        round_trip([](VorlinLauncherCSettings &r) { r.multitap_analog = 0; });
        // The choice holds for this run in all three rows, even where the file is left alone.
        EXPECT_FALSE(values.multitap_analog);
        EXPECT_EQ(g_offline_pad_count, 1);
        EXPECT_NE(read("game/game.toml").find(c.expect_line), std::string::npos) << read("game/game.toml");
        EXPECT_NO_THROW(TolvaneV4::load_game_config(at("game/game.toml")));
    }
}

}  // namespace
