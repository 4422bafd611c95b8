// What the launcher row operations' tests share: a model started from the
// PlayStation host's configuration in a scratch working directory (so no
// sidecar of the build tree is picked up), with the configuration and
// settings open to each test before the start.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "launcher/launcher_ops.h"
#include "tests/support/scratch_dir.h"

namespace opstest {

namespace fs = std::filesystem;

// The PlayStation host's switches (host/launcher_config.cpp).
inline VorlinLauncherCConfig psx_config() {
    VorlinLauncherCConfig c;
    std::memset(&c, 0, sizeof c);
    c.title = "Test Game";
    c.player_count = 2;
    c.platform_name = "PLAYSTATION";
    c.has_controllers = 1;
    c.offers_analog = 1;
    c.default_pad_type = 1;
    c.offers_window_sizes = 1;
    c.offers_renderer = 1;
    c.offers_internal_resolution = 1;
    c.offers_display_toggle = 1;
    c.offers_display_choice = 1;
    c.offers_spu_quality = 1;
    c.offers_deadzone = 1;
    c.offers_rewind = 1;
    c.offers_vsync = 1;
    c.offers_fmv_filter = 1;
    c.offers_scanlines = 1;
    c.offers_shader = 1;
    c.host_shortcut_count = 4;
    return c;
}

inline VorlinLauncherCSettings psx_settings() {
    VorlinLauncherCSettings s;
    std::memset(&s, 0, sizeof s);
    s.OutputMethod = 2;
    s.WindowScale = 3;
    s.AudioFreq = 44100;
    s.Volume = 100;
    s.player_source[0] = 2;
    for (int &t : s.pad_type) t = 1;
    s.window_width = 1280;
    s.internal_resolution = 2;
    s.fmv_filter = 2;
    s.VSync = 1;
    s.rewind_depth = 100;
    s.rewind_interval = 8;
    s.selected_disc = 1;
    s.netplay_players = 2;
    return s;
}

// A test in a fresh scratch folder that builds its model there.
class OpsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        old_cwd = fs::current_path();
        fs::current_path(scratch.path());
    }
    void TearDown() override { fs::current_path(old_cwd); }

    std::string at(const std::string &rel) const { return scratch.file(rel); }

    // A model started from the configuration and settings as the test left
    // them; a second call starts a new one.
    LauncherModel *start() {
        model = std::make_unique<LauncherModel>();
        launcher_model_init(model.get(), &settings, &config, nullptr);
        return model.get();
    }

    ScratchDir scratch{"launcher_ops"};
    fs::path old_cwd;
    VorlinLauncherCConfig config = psx_config();
    VorlinLauncherCSettings settings = psx_settings();
    std::unique_ptr<LauncherModel> model;
};

// One row of a label table: the setting's value and the text its label
// shows for it.
using Label = const char *(*)(const LauncherModel *);
struct LabelCase {
    int VorlinLauncherCSettings::*field;
    int value;
    Label label;
    const char *shown;
};

template <size_t N>
void expect_labels(LauncherModel *m, const LabelCase (&cases)[N]) {
    for (const LabelCase &c : cases) {
        m->settings.*c.field = c.value;
        EXPECT_STREQ(c.label(m), c.shown) << c.value;
    }
}

}  // namespace opstest
