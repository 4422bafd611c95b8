// What the binding model's tests share: a launcher model under the
// PlayStation profile (the host's configuration as the launcher model's
// tests build it) whose config.ini, keybinds.ini and input.ini live in a
// scratch folder that is also the working directory, the stores' files of
// the launcher-binds tests, connected pads, and the seams withdrawn after
// every test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/file_write.h"
#include "input/binding_file.h"
#include "input/launcher_binds.h"
#include "input/launcher_hotkeys.h"
#include "launcher/launcher_ops.h"
#include "tests/launcher-binds/kb_world.h"
#include "tests/launcher-binds/pad_world.h"
#include "tests/launcher-model/model_support.h"

namespace bmtest {

namespace fs = std::filesystem;
using binds_test::kGuidA;
using binds_test::kGuidB;
inline const std::string kGuidC = "050000004c050000cc09000000810000";

inline LauncherPadInfo pad(uint32_t instance, const char *name, const std::string &guid) {
    LauncherPadInfo p;
    std::memset(&p, 0, sizeof p);
    p.instance = instance;
    std::snprintf(p.name, sizeof p.name, "%s", name);
    std::snprintf(p.guid, sizeof p.guid, "%s", guid.c_str());
    return p;
}

class ModelFolder : public lmtest::InScratch {
protected:
    void SetUp() override {
        lmtest::InScratch::SetUp();
        config_ini = at("config.ini");
        keybinds = at("keybinds.ini");
        input_ini = at("input.ini");
    }
    void TearDown() override {
        file_write_inject_failure(FILE_WRITE_STEP_NONE, 0);
        binding_file_inject_read_failure(0);
        lmtest::InScratch::TearDown();
    }

    // A model under profile id (launcher_model_init chooses "psx" for the
    // PlayStation host) with player_count players, every source none.
    void make_model(int player_count = 8, const char *profile = "psx") {
        VorlinLauncherCConfig c = lmtest::psx_config();
        c.player_count = player_count;
        VorlinLauncherCSettings s = lmtest::valid_settings();
        for (int &src : s.player_source) src = 0;
        quiet([&] { launcher_model_init(model.get(), &s, &c, nullptr); });
        ASSERT_NE(model->profile, nullptr);
        if (std::strcmp(profile, "psx") != 0) {
            profile_copy = *model->profile;
            profile_copy.id = profile;
            model->profile = &profile_copy;
        }
        ASSERT_STREQ(model->profile->id, profile);
    }
    void load() {
        quiet([&] { launcher_binds_load(model.get(), config_ini.c_str(), keybinds.c_str()); });
    }
    // Players are 1..8 here; the model keeps them 0..7.
    void gamepad(int player, int instance, const char *name, const std::string &guid) {
        launcher_model_set_source(model.get(), player - 1, 2, instance, name, guid.c_str());
    }
    void gamepad_without_pad(int player) { launcher_model_set_source(model.get(), player - 1, 2, 0, "", ""); }
    void keyboard(int player) { launcher_model_set_source(model.get(), player - 1, 1, 0, nullptr, nullptr); }

    const char *key(int player, int input) const { return model->key_labels[player - 1][input]; }
    const char *alt(int player, int input) const { return model->alt_key_labels[player - 1][input]; }
    const char *pad_label(int player, int input) const { return model->pad_labels[player - 1][input]; }
    const char *guid(int player) const { return model->settings.pad_guid[player - 1]; }
    const char *name(int player) const { return model->player_pad_name[player - 1]; }
    int instance(int player) const { return model->player_pad_instance[player - 1]; }
    int source(int player) const { return model->settings.player_source[player - 1]; }

    template <class F>
    static void quiet(F f) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        f();
        ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
    }

    std::unique_ptr<LauncherModel> model = lmtest::new_model();
    LauncherSystemProfile profile_copy{};
    std::string config_ini, keybinds, input_ini;
};

}  // namespace bmtest
