// The model's start-up: the repairs of the settings copy, the console
// profile chosen by name, and the binding labels.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "model_support.h"

namespace {

using namespace lmtest;

// Feeds launcher_model_init hand-made settings and configurations and checks the state it leaves
// in the model. The repair table starts each case from valid inputs, spoils a few fields, runs the
// start-up and inspects the model's own settings copy. Other tests send valid settings on through
// the commit, choose a console profile by name, and start with no configuration at all. The last
// one reads the binding labels from a model filled with junk beforehand, so labels the start-up
// leaves unset are noticed.
class Startup : public InScratch {};

// One row of the repair table. lay changes valid inputs before the start-up, and check reads the
// model after it. They are std::function and not plain pointers because the rewind interval rows
// capture their numbers.
struct RepairCase {
    const char *name;
    std::function<void(VorlinLauncherCSettings &, VorlinLauncherCConfig &)> lay;
    std::function<void(const LauncherModel &)> check;
};

constexpr const char *kRendererIds[] = {"opengl", "vulkan"};
constexpr const char *kResolutionLabels[] = {"Native", "2x", "4x"};
// Runs parallel to kResolutionLabels: the same index names one choice in both, so a single
// resolution_count of 3 covers the two arrays.
constexpr int kResolutionValues[] = {240, 480, 960};

TEST_F(Startup, RepairsTable) {
    using S = VorlinLauncherCSettings;
    using C = VorlinLauncherCConfig;
    using M = LauncherModel;
    std::vector<RepairCase> cases;
    // Pairs of input and expected interval: 0, 2, 16 and 60 fall back to 15, while 1, 12 and 30
    // are kept. The first pair is spelled out so that the list's element type can be deduced; the
    // rest follow it.
    for (auto [in, out] : {std::pair{0, 15}, {2, 15}, {16, 15}, {60, 15}, {30, 30}, {1, 1}, {12, 12}}) {
        // The captures are written as in = in because a structured binding can't be captured by
        // plain name before C++20.
        cases.push_back({"rewind interval", [in = in](S &s, C &) { s.rewind_interval = in; },
                         [in = in, out = out](const M &m) { EXPECT_EQ(m.settings.rewind_interval, out) << in; }});
    }
    cases.push_back({"rewind depth 120", [](S &s, C &) { s.rewind_depth = 120; },
                     [](const M &m) { EXPECT_EQ(m.settings.rewind_depth, 50); }});
    // Together with the row above this shows that the depth has no simple upper limit: 120 is
    // replaced by 50, yet the larger 200 stays.
    cases.push_back({"rewind depth 200 stays", [](S &s, C &) { s.rewind_depth = 200; },
                     [](const M &m) { EXPECT_EQ(m.settings.rewind_depth, 200); }});
    cases.push_back({"window width with sizes offered", [](S &s, C &) { s.window_width = 1024; },
                     [](const M &m) { EXPECT_EQ(m.settings.window_width, 960); }});
    // The same 1024 that becomes 960 in the row above is kept once the host offers no window
    // sizes, so the repair depends on the configuration and not on the number alone.
    cases.push_back({"window width without", [](S &s, C &c) { s.window_width = 1024; c.offers_window_sizes = 0; },
                     [](const M &m) { EXPECT_EQ(m.settings.window_width, 1024); }});
    cases.push_back({"internal resolution 0", [](S &s, C &) { s.internal_resolution = 0; },
                     [](const M &m) { EXPECT_EQ(m.settings.internal_resolution, 1); }});
    // The upper end: 7 comes down to 4, as 0 comes up to 1 in the row before.
    cases.push_back({"internal resolution 7", [](S &s, C &) { s.internal_resolution = 7; },
                     [](const M &m) { EXPECT_EQ(m.settings.internal_resolution, 4); }});
    cases.push_back({"FMV filter 0", [](S &s, C &) { s.fmv_filter = 0; },
                     [](const M &m) { EXPECT_EQ(m.settings.fmv_filter, 4); }});
    cases.push_back({"VSync 5", [](S &s, C &) { s.VSync = 5; }, [](const M &m) { EXPECT_EQ(m.settings.VSync, 1); }});
    // The second player's dead zone follows the first player's: 47 becomes 45, and the 3 laid for
    // player two is overwritten with that same 45.
    cases.push_back({"dead zone 47", [](S &s, C &) { s.Deadzone = 47; s.DeadzoneP2 = 3; },
                     [](const M &m) {
                         EXPECT_EQ(m.settings.Deadzone, 45);
                         EXPECT_EQ(m.settings.DeadzoneP2, 45);
                     }});
    // Checked through DeadzoneP2, so it covers both the cap, 80 to 50, and the copy to player two.
    cases.push_back({"dead zone 80", [](S &s, C &) { s.Deadzone = 80; },
                     [](const M &m) { EXPECT_EQ(m.settings.DeadzoneP2, 50); }});
    cases.push_back({"netplay seat -1", [](S &s, C &) { s.netplay_seat = -1; },
                     [](const M &m) { EXPECT_EQ(m.settings.netplay_seat, 0); }});
    cases.push_back({"netplay request block",
                     [](S &s, C &) {
                         std::memset(&s.netplay, 0xAB, sizeof s.netplay);
                         std::memset(s.netplay_reserved, 0xCD, sizeof s.netplay_reserved);
                     },
                     [](const M &m) {
                         const auto *block = reinterpret_cast<const unsigned char *>(&m.settings.netplay);
                         // 240 is the distance from netplay to pad_guid that records_test.cpp
                         // fixes, so the loop covers the request and its reserved bytes and ends
                         // just before pad_guid.
                         for (size_t i = 0; i < 240; ++i) ASSERT_EQ(block[i], 0) << i;
                         EXPECT_EQ(m.settings.pad_guid[0][0], 0);
                     }});
    cases.push_back({"player count 0", [](S &, C &c) { c.player_count = 0; },
                     [](const M &m) { EXPECT_EQ(m.player_count, 2); }});
    // The count comes from the configuration, not from the settings, and ends up in the model: 12
    // is cut to 8, and 0 in the row above becomes 2.
    cases.push_back({"player count 12", [](S &, C &c) { c.player_count = 12; },
                     [](const M &m) { EXPECT_EQ(m.player_count, 8); }});
    cases.push_back({"a renderer the host no longer lists",
                     [](S &s, C &c) {
                         c.renderer_ids = kRendererIds;
                         c.renderer_count = 2;
                         // The name decides, not the stored index. "software" is not in the list,
                         // so the first entry is taken and renderer_choice moves from 1 to 0 to
                         // agree with it.
                         std::strcpy(s.Renderer, "software");
                         s.renderer_choice = 1;
                     },
                     [](const M &m) {
                         EXPECT_STREQ(m.settings.Renderer, "opengl");
                         EXPECT_EQ(m.settings.renderer_choice, 0);
                     }});
    cases.push_back({"a renderer the host lists",
                     [](S &s, C &c) {
                         c.renderer_ids = kRendererIds;
                         c.renderer_count = 2;
                         // Here the name is listed, and the index is derived from it: "vulkan" is
                         // entry 1.
                         std::strcpy(s.Renderer, "vulkan");
                     },
                     [](const M &m) { EXPECT_EQ(m.settings.renderer_choice, 1); }});
    cases.push_back({"an internal resolution the host does not list",
                     [](S &s, C &c) {
                         c.resolution_labels = kResolutionLabels;
                         c.resolution_values = kResolutionValues;
                         c.resolution_count = 3;
                         // 720 is not among 240, 480 and 960, so the first listed value, 240,
                         // replaces it.
                         s.internal_resolution_value = 720;
                     },
                     [](const M &m) { EXPECT_EQ(m.settings.internal_resolution_value, 240); }});
    cases.push_back({"an internal resolution the host lists",
                     [](S &s, C &c) {
                         c.resolution_labels = kResolutionLabels;
                         c.resolution_values = kResolutionValues;
                         c.resolution_count = 3;
                         s.internal_resolution_value = 960;
                     },
                     [](const M &m) { EXPECT_EQ(m.settings.internal_resolution_value, 960); }});
    // A flag ends up as 0 or 1, but not by a plain nonzero test: -3 becomes 0 while 7 becomes 1.
    cases.push_back({"memory-card flags", [](S &s, C &) { s.memcard_flags[0] = -3; s.memcard_flags[1] = 7; },
                     [](const M &m) {
                         EXPECT_EQ(m.settings.memcard_flags[0], 0);
                         EXPECT_EQ(m.settings.memcard_flags[1], 1);
                     }});
    cases.push_back({"patch texts emptied",
                     [](S &s, C &) {
                         std::strcpy(s.rom_patch_source, "a.sfc");
                         std::strcpy(s.rom_patch_sha1, "ab");
                         std::strcpy(s.rom_patch_crc, "12345678");
                         std::strcpy(s.rom_patch_path, "p.ips");
                         s.rom_patch_enabled = 1;
                     },
                     [](const M &m) {
                         EXPECT_EQ(m.settings.rom_patch_source[0], 0);
                         EXPECT_EQ(m.settings.rom_patch_sha1[0], 0);
                         EXPECT_EQ(m.settings.rom_patch_crc[0], 0);
                         // The path and the enabled flag are cleared because this configuration
                         // doesn't offer patching, which is a different reason from that of the
                         // three texts above.
                         EXPECT_EQ(m.settings.rom_patch_path[0], 0) << "patching is not offered";
                         EXPECT_EQ(m.settings.rom_patch_enabled, 0);
                     }});
    // Source 1 for the second player forces pad type 2, whatever was stored. The third player's
    // type 0 is raised to 1.
    cases.push_back({"keyboard players get digital pads", [](S &s, C &) { s.player_source[1] = 1; s.pad_type[2] = 0; },
                     [](const M &m) {
                         EXPECT_EQ(m.settings.pad_type[1], 2);
                         EXPECT_EQ(m.settings.pad_type[2], 1);
                     }});

    for (const RepairCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Settings and configuration are built anew for each row, so what one row spoils can't
        // reach the next.
        VorlinLauncherCSettings settings = valid_settings();
        VorlinLauncherCConfig config = psx_config();
        c.lay(settings, config);
        auto model = new_model();
        launcher_model_init(model.get(), &settings, &config, nullptr);
        c.check(*model);
    }
}

// The counterpart of the repair table: valid input must pass through start-up and commit with no
// byte altered. The memory-card flag is set to 1 to show that a set flag survives the repair that
// limits it.
TEST_F(Startup, ValidSettingsComeThroughUnchanged) {
    VorlinLauncherCSettings settings = valid_settings();
    settings.memcard_flags[1] = 1;
    VorlinLauncherCConfig config = psx_config();
    auto model = new_model();
    launcher_model_init(model.get(), &settings, &config, nullptr);
    VorlinLauncherCSettings back;
    launcher_model_commit(model.get(), &back);
    EXPECT_EQ(std::memcmp(&back, &settings, sizeof back), 0);
}

TEST_F(Startup, ProfileByName) {
    struct Case {
        const char *name;
        int has_controllers;
        const LauncherSystemProfile *profile;
        int player_limit;
    };
    // Names match without regard to case. An unknown or absent name falls back on has_controllers:
    // "Dreamcast" gives the PlayStation profile with 1 and the SNES profile with 0.
    const Case cases[] = {
        {"playstation", 0, &kSystemProfilePsx, 8},
        {"PlayStation", 0, &kSystemProfilePsx, 8},
        {"PLAYSTATION", 1, &kSystemProfilePsx, 8},
        {"genesis", 0, &kSystemProfileGenesis, 4},
        {"Famicom Disk System", 0, &kSystemProfileNes, 4},
        {"game boy", 0, &kSystemProfileGb, 1},
        {"Virtual Boy", 0, &kSystemProfile_vb, 2},
        {"Dreamcast", 1, &kSystemProfilePsx, 8},
        {"Dreamcast", 0, &kSystemProfileSnes, 2},
        {nullptr, 1, &kSystemProfilePsx, 8},
        {nullptr, 0, &kSystemProfileSnes, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(no name)");
        VorlinLauncherCConfig config;
        std::memset(&config, 0, sizeof config);
        config.platform_name = c.name;
        config.has_controllers = c.has_controllers;
        // 8 is at or above each limit in the table, so the resulting count shows the profile's own
        // limit, such as 4 for "genesis" and 1 for "game boy".
        config.player_count = 8;
        auto model = new_model();
        launcher_model_init(model.get(), nullptr, &config, nullptr);
        EXPECT_EQ(model->profile, c.profile);
        EXPECT_EQ(model->player_count, c.player_limit);
        int limit = 0;
        // Asking directly must give the same profile and limit that the start-up stored in the
        // model.
        EXPECT_EQ(launcher_model_choose_profile(&config, &limit), c.profile);
        EXPECT_EQ(limit, c.player_limit);
    }
}

TEST_F(Startup, PlayStationRow) {
    const LauncherSystemProfile &p = kSystemProfilePsx;
    EXPECT_STREQ(p.id, "psx");
    EXPECT_STREQ(p.platform_name, "PLAYSTATION");
    EXPECT_STREQ(p.media_noun, "Disc");
    // ASSERT, because the checks below index up to entry 23 and must not run on a shorter table.
    ASSERT_EQ(p.pad_button_count, 24);
    EXPECT_STREQ(p.pad_buttons[6].name, "Cross");
    EXPECT_STREQ(p.pad_buttons[23].name, "R-Stick Right");
    // A button's action number equals its place in the table, so reordering the rows would change
    // what each one is bound to.
    for (int i = 0; i < 24; ++i) EXPECT_EQ(p.pad_buttons[i].action, i);
    EXPECT_STREQ(p.pad_image_analog, "pad_analog.tga");
    EXPECT_EQ(p.is_disc, 1);
    ASSERT_EQ(p.file_pattern_count, 4);
    EXPECT_STREQ(p.file_patterns[3], "*.chd");
    EXPECT_STREQ(p.dashboard_panels[2], "save");
    // A null entry follows the third panel and ends the list.
    EXPECT_EQ(p.dashboard_panels[3], nullptr);
    EXPECT_STREQ(p.settings_panels[4], "hotkeys");
    EXPECT_STREQ(p.controller_panels[0], "controller_config");
    EXPECT_STREQ(p.brand_image, "brand_psx.tga");
}

TEST_F(Startup, NoConfiguration) {
    auto model = new_model();
    launcher_model_init(model.get(), nullptr, nullptr, nullptr);
    EXPECT_EQ(model->profile, &kSystemProfileSnes);
    EXPECT_STREQ(model->title, "Unknown Game");
    EXPECT_STREQ(model->media_noun, "ROM");
    EXPECT_EQ(model->player_count, 2);
    EXPECT_STREQ(model->rom_display_name, "(none)");
    EXPECT_EQ(launcher_model_disc_selected(model.get()), -1);
    EXPECT_STREQ(launcher_model_rom_path(nullptr), "");
    EXPECT_EQ(launcher_model_disc_count(nullptr), 0);
    // There is nothing to compare here; the call passes by returning from a null model.
    launcher_model_init(nullptr, nullptr, nullptr, nullptr);
}

TEST_F(Startup, BindingLabels) {
    const char *const defaults[12] = {"Up", "Down", "Left", "Right", "X", "Z", "S", "A", "D", "C", "Enter", "RShift"};
    struct Case {
        const char *name;
        bool psx;
        int buttons;
    };
    for (const Case &c : {Case{"PlayStation", true, 24}, Case{"no configuration", false, 12}}) {
        SCOPED_TRACE(c.name);
        VorlinLauncherCConfig config = psx_config();
        auto model = new_model();
        // Junk goes in first, so a label or flag the start-up doesn't write can't pass for an
        // empty one.
        std::memset(model.get(), 0x7F, sizeof *model);
        launcher_model_init(model.get(), nullptr, c.psx ? &config : nullptr, nullptr);
        // Covers eight players in both cases, although the start-up without a configuration counts
        // only two, so the labels are filled regardless of the player count.
        for (int p = 0; p < 8; ++p) {
            for (int i = 0; i < 24; ++i) {
                const char *key = p == 0 && i < 12 ? defaults[i] : "(unbound)";
                const char *other = "(unbound)";
                // Places past the profile's buttons are empty rather than "(unbound)". With 12
                // buttons, index 12 is expected to be ""; with 24 it is "(unbound)".
                if (i >= c.buttons) key = other = "";
                EXPECT_STREQ(model->key_labels[p][i], key) << p << " " << i;
                EXPECT_STREQ(model->alt_key_labels[p][i], other) << p << " " << i;
                EXPECT_STREQ(model->pad_labels[p][i], other) << p << " " << i;
            }
        }
        EXPECT_EQ(model->capture_active, 0);
    }
}

}  // namespace
