// What the tests of the cartridge profiles' rows share: a model of a
// cartridge console started in a scratch working directory over a ROM the
// test writes, with the configuration and settings open to each test
// before the start, and the digests Python computes over files.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_ops_profiles.h"
#include "tests/launcher-model/model_support.h"

namespace carttest {

namespace fs = std::filesystem;

// A cartridge host: the Nintendo 64 profile, two players, no PlayStation
// switches.
inline VorlinLauncherCConfig cart_config() {
    VorlinLauncherCConfig c;
    std::memset(&c, 0, sizeof c);
    c.title = "Cart Game";
    c.platform_name = "NINTENDO 64";
    c.player_count = 2;
    return c;
}

inline VorlinLauncherCSettings cart_settings() {
    VorlinLauncherCSettings s;
    std::memset(&s, 0, sizeof s);
    s.rewind_depth = 50;
    s.rewind_interval = 15;
    return s;
}

class CartTest : public lmtest::InScratch {
protected:
    // A model over image (relative to the scratch folder; "" for none).
    LauncherModel *start(const std::string &image = "") {
        model = lmtest::new_model();
        const std::string path = image.empty() ? std::string() : at(image);
        launcher_model_init(model.get(), &settings, &config, path.empty() ? nullptr : path.c_str());
        return model.get();
    }

    // Python's digests of one file of the scratch folder.
    lmtest::PyDigests digests(const std::string &rel) {
        const auto d = lmtest::python_digests({{at(rel), 0}});
        return d.empty() ? lmtest::PyDigests{} : d[0];
    }

    std::vector<uint8_t> read_bytes(const std::string &path) {
        const std::string s = lmtest::read_text(path);
        return std::vector<uint8_t>(s.begin(), s.end());
    }

    VorlinLauncherCConfig config = cart_config();
    VorlinLauncherCSettings settings = cart_settings();
    std::unique_ptr<LauncherModel> model;
};

}  // namespace carttest
