// settings.toml's keys over game.toml's values: each key present wins, in
// the order of the table; the command line's BIOS and disc keep the file
// from choosing one; the disc of a multi-disc set.
#include "devices/sio.h"
#include "doubles.h"
#include "host/startup_cli.h"
#include "host/startup_settings.h"
#include "settings_world.h"

namespace {

// Writes a settings.toml, runs startup_settings_phase over it and checks what reached values and
// the g_ globals. Two rules, the disc choice and the pad shortcut codes, are also tested by
// calling their functions directly, which allows more cases than files would. command_line() fills
// values as the real start-up does, so a test can set the command line against the file. It
// replaces values with fresh ones, so fields standing for game.toml are set after it. The globals
// outlast a run, and tests that run the phase repeatedly either reset them or rely on that.
class Overrides : public SettingsWorld {
protected:
    void SetUp() override {
        SettingsWorld::SetUp();
        reset_doubles();
    }
    // The command line words after the program's name, read as the start-up
    // reads them.
    void command_line(std::vector<std::string> words) {
        words_ = std::move(words);
        words_.insert(words_.begin(), values.argv[0]);
        argv_.clear();
        // The parser gets pointers into the strings of words_, so that vector must not change once
        // this loop has run.
        for (std::string &w : words_) argv_.push_back(w.data());
        argv_.push_back(nullptr);
        fresh_values();
        values.keep_alive.reserve(argv_.size());
        startup_cli_read(values, int(words_.size()), argv_.data());
    }

private:
    std::vector<std::string> words_;
    std::vector<char *> argv_;
};

TEST_F(Overrides, EveryKeyPresentTakesThePlaceOfTheGameValue) {
    // One file sets keys from nine tables, so a key stored in the wrong place shows up in the
    // checks that follow.
    settings(R"([launcher]
skip_launcher = true
[video]
renderer = "software"
window_width = 1920
antialiasing = false
texture_filtering = "bilinear"
fmv_filter = "sharp"
geometry_correction = true
perspective_texturing = true
crt_filter = "composite"
scanlines = true
scanline_strength = 0.25
fast_boot = true
bios_hle = true
fullscreen = 2
rewind = true
rewind_depth = 100
rewind_interval = 4
low_latency_input = false
vsync = "adaptive"
[audio]
frequency = 48000
spu_hq = true
[netplay]
player_name = "Ilse"
lobby_url = "lobby.example:7000"
[memcard]
dir = "/cards"
card1 = "one.mcd"
card2 = "two.mcd"
enable1 = false
[controller]
p1_device = "gamepad"
p1_mode = "digital"
p1_deadzone = 1000
deadzone = 2000
multitap = false
multitap_analog = false
[localization]
language = "fr"
)");
    // The switch is turned on first, so the 0 read back from the device further down can only come
    // from multitap_analog = false.
    sio_set_multitap_analog(1);
    EXPECT_EQ(run(startup_settings_phase), STARTUP_PHASE_NEXT);
    EXPECT_EQ(err, "");
    EXPECT_TRUE(values.skip_launcher);
    EXPECT_EQ(g_video_renderer, STARTUP_RENDERER_SOFTWARE);
    EXPECT_EQ(g_video_win_w, 1920);
    EXPECT_EQ(g_video_aa, 0);
    // Named choices are stored as numbers: "bilinear" becomes 1 here, and "sharp" and "composite"
    // each become 2 in their own settings.
    EXPECT_EQ(g_video_texfilter, 1);
    EXPECT_EQ(g_video_fmv_filter, 2);
    EXPECT_EQ(g_video_geometry_correction, 1);
    EXPECT_EQ(g_video_perspective_texturing, 1);
    EXPECT_EQ(g_video_screen, 2);
    EXPECT_EQ(g_video_scanlines, 1);
    EXPECT_FLOAT_EQ(g_video_scanline_strength, 0.25f);
    EXPECT_TRUE(values.fast_boot);
    EXPECT_TRUE(values.bios_hle);
    EXPECT_EQ(g_fullscreen, 2);
    EXPECT_EQ(g_rewind_enabled, 1);
    EXPECT_EQ(g_rewind_depth, 100);
    EXPECT_EQ(g_rewind_interval, 4);
    EXPECT_EQ(g_low_latency_input, 0);
    // "adaptive" is stored as -1, so code that uses this value must not treat it as a plain on/off
    // flag.
    EXPECT_EQ(g_video_vsync, -1);
    EXPECT_EQ(g_audio_freq, 48000);
    EXPECT_EQ(g_audio_spu_hq, 1);
    EXPECT_EQ(values.player_name, "Ilse");
    EXPECT_EQ(g_lnch_lobby_url, "lobby.example:7000");
    EXPECT_EQ(values.memcard_dir, "/cards");
    EXPECT_EQ(values.card1_path, "one.mcd");
    EXPECT_EQ(values.card2_path, "two.mcd");
    EXPECT_FALSE(values.card1_enabled);
    // The file has enable1 but no enable2, so the second card stays enabled: each card has its own
    // switch.
    EXPECT_TRUE(values.card2_enabled);
    EXPECT_EQ(values.pad_device, "gamepad");
    EXPECT_EQ(values.pad_mode, 2);
    // The two dead-zone keys go to separate fields: p1_deadzone to deadzone and the plain deadzone
    // key to explicit_deadzone. Neither overwrites the other.
    EXPECT_EQ(values.deadzone, 1000);
    EXPECT_EQ(values.explicit_deadzone, 2000);
    EXPECT_FALSE(values.multitap);
    EXPECT_FALSE(values.multitap_analog);
    // The setting has to reach the emulated serial port as well as values, so both are checked.
    EXPECT_EQ(sio_get_multitap_analog(), 0);
    EXPECT_EQ(values.language, "fr");
    EXPECT_EQ(g_offline_pad_count, 1);
}

TEST_F(Overrides, SupersamplingClearsTheGamesResolutionButAResolutionKeyWins) {
    const struct {
        const char *video;
        int scale, lines;
    } cases[] = {
        {"supersampling = 4\n", 4, 0},
        {"supersampling = 4\ninternal_resolution = \"1080p\"\n", 4, 1080},
        {"internal_resolution = \"display\"\n", 1, -1},
        {"internal_resolution = 900\n", 1, 900},
    };
    for (const auto &c : cases) {
        // The scale of 4 from the first two rows would otherwise remain in the third, which has no
        // supersampling key and expects 1.
        reset_startup_globals();
        // Starting from 720 shows that the 0 in the first row comes from supersampling clearing
        // it. In the second row the file's own 1080p still stands beside the scale of 4.
        g_video_internal_res = 720;  // game.toml's
        settings(std::string("[video]\n") + c.video);
        run(startup_settings_phase);
        EXPECT_EQ(g_video_scale, c.scale) << c.video;
        EXPECT_EQ(g_video_internal_res, c.lines ? c.lines : 0) << c.video;
    }
}

// The shortcut codes: 1..26 Back with a button, 100..111 Back with a
// stick pushed, above 1000 a chord; 0 none; anything else the default.
TEST_F(Overrides, PadHotkeyCodesOutsideTheShortcutRangesGetTheDefault) {
    // The codes sit on both sides of each limit: 26 is kept and 27 is not, 99 is not and 100 is,
    // 111 is kept and 112 is not, 1000 is not and 1001 is. The second argument, 1272, is the
    // default handed back for a rejected code.
    const struct {
        int code, stored;
    } cases[] = {{30, 1272}, {105, 105}, {1000, 1272}, {1001, 1001}, {0, 0}, {-5, 1272}, {1, 1},
                 {26, 26},   {27, 1272}, {99, 1272},  {100, 100},   {111, 111}, {112, 1272}};
    for (const auto &c : cases) EXPECT_EQ(startup_hotkey_pad_code(c.code, 1272), c.stored) << c.code;

    // All four codes fall outside the ranges, and each key has its own default: 1272 for rewind,
    // 2040 for the save-state menu, 1528 for fast forward and 0, meaning none, for its toggle.
    settings("[hotkeys]\nrewind_pad = 30\nsave_state_menu_pad = 50\nfast_forward_pad = 112\n"
             "fast_forward_toggle_pad = 1000\n");
    // 7 is a valid code but none of the defaults, so a key that left its old value in place would
    // be noticed.
    g_hotkey_pad_rewind = g_hotkey_pad_save_state_menu = g_hotkey_pad_fast_forward = 7;
    g_hotkey_pad_fast_forward_toggle = 7;
    run(startup_settings_phase);
    EXPECT_EQ(g_hotkey_pad_rewind, 1272);
    EXPECT_EQ(g_hotkey_pad_save_state_menu, 2040);
    EXPECT_EQ(g_hotkey_pad_fast_forward, 1528);
    EXPECT_EQ(g_hotkey_pad_fast_forward_toggle, 0);

    // The globals are not reset before this second run, so the menu's 2040 is still the value
    // stored by the first.
    settings("[hotkeys]\nrewind_pad = 105\nfast_forward_toggle_pad = 1001\n");
    run(startup_settings_phase);
    EXPECT_EQ(g_hotkey_pad_rewind, 105);
    EXPECT_EQ(g_hotkey_pad_fast_forward_toggle, 1001);
    EXPECT_EQ(g_hotkey_pad_save_state_menu, 2040) << "absent keys leave the value";
}

TEST_F(Overrides, ABiosFromTheCommandLineWinsOverTheSettingsOne) {
    settings("[bios]\npath = \"/bios/scph1001.bin\"\n");
    // A BIOS can be named by --bios or as a bare word, and either keeps the file's path out. With
    // no words the file's path is used.
    const struct {
        std::vector<std::string> words;
        std::string bios;
    } cases[] = {
        {{"--bios", "cli.bin"}, "cli.bin"},
        {{"positional.bin"}, "positional.bin"},
        {{}, "/bios/scph1001.bin"},
    };
    for (const auto &c : cases) {
        command_line(c.words);
        run(startup_settings_phase);
        EXPECT_EQ(std::string(values.bios_path), c.bios);
        EXPECT_TRUE(values.bios_chosen);
    }
    // An empty path is treated as if the key were absent: the built-in OpenBIOS path stays and
    // bios_chosen remains false.
    settings("[bios]\npath = \"\"\n");
    command_line({});
    run(startup_settings_phase);
    EXPECT_EQ(std::string(values.bios_path), "bios/OpenBIOS.BIN");
    EXPECT_FALSE(values.bios_chosen) << "an empty path chooses nothing";
}

TEST_F(Overrides, DiscFromTheCommandLineKeepsTheSettingsDiscOut) {
    const fs::path disc = root() / "chosen.chd";
    settings("[disc]\npath = \"" + disc.string() + "\"\n");
    command_line({"--disc", "/elsewhere/cli.chd"});
    // This stands for the disc from game.toml and has to be set after command_line(), which
    // replaces values.
    values.default_disc_path = "/game/first.chd";
    run(startup_settings_phase);
    // The command line's disc is not copied into default_disc_path either; the game's own path
    // stays there.
    EXPECT_EQ(values.default_disc_path, "/game/first.chd");

    command_line({});
    values.default_disc_path = "/game/first.chd";
    run(startup_settings_phase);
    EXPECT_EQ(values.default_disc_path, disc);
}

TEST_F(Overrides, TheSelectedDiscOfAMultiDiscSet) {
    const fs::path one = root() / "Game (Disc 1).chd", two = root() / "Game (Disc 2).chd";
    // A selected number is limited to the list: with two discs 5 becomes 2, and 0 and -3 become 1.
    // The path then follows the number, unless it already names that disc in another letter case
    // or --disc was given. Without a selection the number comes from the default path's place in
    // the list, so the second disc gives 2 and a path not listed gives 1. With --disc and no
    // selection it is 1 whatever the path.
    const struct {
        bool has_selected;
        int selected;
        fs::path default_path;  // before
        bool cli_disc;
        int number;
        fs::path after;
    } cases[] = {
        {true, 5, one, false, 2, two},
        {true, 0, one, false, 1, one},
        {true, -3, two, false, 1, one},
        {true, 2, root() / "GAME (DISC 2).CHD", false, 2, root() / "GAME (DISC 2).CHD"},  // same disc: kept
        {true, 2, {}, false, 2, two},
        {true, 2, one, true, 2, one},  // --disc: the number only
        {false, 0, two, false, 2, two},
        {false, 0, root() / "other.chd", false, 1, root() / "other.chd"},
        {false, 0, two, true, 1, two},
    };
    for (const auto &c : cases) {
        fresh_values();
        values.discs = {one, two};
        values.default_disc_path = c.default_path;
        if (c.cli_disc) values.cli_disc_path = "/cli.chd";
        startup_settings_select_disc(values, c.has_selected, c.selected);
        EXPECT_EQ(values.disc_number, c.number) << c.selected << " " << c.default_path;
        EXPECT_EQ(values.default_disc_path, c.after) << c.selected << " " << c.default_path;
    }

    // One disc: selected is limited to it, the path stays.
    fresh_values();
    // With a single disc, 3 is limited to 1.
    values.discs = {one};
    values.default_disc_path = one;
    startup_settings_select_disc(values, true, 3);
    EXPECT_EQ(values.disc_number, 1);
    EXPECT_EQ(values.default_disc_path, one);

    // Through the file: [disc] selected 0 is read as 1.
    settings("[disc]\nselected = 0\n");
    fresh_values();
    values.discs = {one, two};
    // The default starts on the second disc, so ending on the first shows that the number read
    // from the file moved the path too.
    values.default_disc_path = two;
    run(startup_settings_phase);
    EXPECT_EQ(values.disc_number, 1);
    EXPECT_EQ(values.default_disc_path, one);
}

TEST_F(Overrides, VulkanOnlyWhenTheGameOffersIt) {
    const std::string line =
        "tolvane: settings requested Vulkan, but this game does not offer Vulkan in the launcher; using OpenGL.";
    settings("[video]\nrenderer = \"vulkan\"\n");
    // The request is refused without stopping the start-up: the renderer becomes OpenGL and one
    // line tells the user why.
    run(startup_settings_phase);  // no game.toml: nothing offers it
    EXPECT_EQ(g_video_renderer, STARTUP_RENDERER_OPENGL);
    EXPECT_TRUE(has_line(out, line)) << out;

    fresh_values();
    // The settings file is unchanged from the first run; only the game's offer differs, so that
    // alone decides whether the request is granted.
    values.offer_vulkan = true;
    run(startup_settings_phase);
    EXPECT_EQ(g_video_renderer, STARTUP_RENDERER_VULKAN);
    EXPECT_FALSE(has_line(out, line)) << out;
}

TEST_F(Overrides, TurboLoadsIsOnlyReportedAsDeprecated) {
    const std::string line =
        "tolvane: settings.toml [video] turbo_loads = true is DEPRECATED and ignored; enable the \"Fast Loading "
        "(host pacing)\" mod instead. The stale key is dropped on the next settings save.";
    settings("[video]\nturbo_loads = true\n");
    run(startup_settings_phase);
    // The whole output is compared, so the warning must be the only line printed.
    EXPECT_EQ(out, line + "\n");
    // A key set to false asks for nothing, so it brings no warning even though it is present.
    settings("[video]\nturbo_loads = false\n");
    run(startup_settings_phase);
    EXPECT_EQ(out, "");
}

}  // namespace
