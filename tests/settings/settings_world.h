// A scratch folder for the settings tests: files written into it, read back
// byte for byte, and the folder's listing (so a test sees a temporary file
// left behind).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/config_loader.h"
#include "core/file_write.h"
#include "tests/support/scratch_dir.h"

namespace settings_test {

class Folder {
public:
    explicit Folder(const std::string &stem = "settings_test") : dir_(stem) {}

    const std::string &path() const { return dir_.path(); }
    std::filesystem::path file(const std::string &name) const { return dir_.file(name); }

    std::filesystem::path write(const std::string &name, const std::string &bytes) const {
        const std::filesystem::path p = file(name);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    std::string read(const std::string &name) const { return dir_.read(name); }
    bool exists(const std::string &name) const { return std::filesystem::exists(file(name)); }

    // The names in the folder, sorted.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(dir_.path())) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    ScratchDir dir_;
};

// A settings.toml text loaded through a scratch file.
inline TolvaneV4::UserSettings load_text(const std::string &text) {
    Folder folder("settings_load");
    return TolvaneV4::load_user_settings(folder.write("settings.toml", text));
}

// The text that save_user_settings writes for a record.
inline std::string saved_text(const TolvaneV4::UserSettings &s) {
    Folder folder("settings_save");
    const std::filesystem::path p = folder.file("settings.toml");
    EXPECT_TRUE(TolvaneV4::save_user_settings(p, s));
    return folder.read("settings.toml");
}

// The writer's test seam withdrawn after every test.
class SeamTest : public ::testing::Test {
protected:
    void TearDown() override { file_write_inject_failure(FILE_WRITE_STEP_NONE, 0); }
};

} // namespace settings_test
