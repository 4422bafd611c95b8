// The three player files written through the shared writer: a failure at any
// step (injected through its test seam: a full disk, a failed flush or a lost
// rename cannot be had on demand, and permissions do not stop root) leaves
// the old file byte-identical and no temporary file, and one line names the
// file and the reason. A game.toml that exists but cannot be read is left
// alone.
#include "options_world.h"

#include <cerrno>
#include <cstring>
#include <functional>

using namespace settings_test;

namespace {

struct StepCase {
    const char *name;
    FileWriteStep step;
    int error;
};
void PrintTo(const StepCase &c, std::ostream *os) { *os << c.name; }

const StepCase kSteps[] = {
    {"Write", FILE_WRITE_STEP_WRITE, ENOSPC},
    {"Flush", FILE_WRITE_STEP_SYNC, EIO},
    {"Close", FILE_WRITE_STEP_CLOSE, EDQUOT},
    {"Rename", FILE_WRITE_STEP_RENAME, EXDEV},
};

class FailedWrite : public OptionsWorld, public ::testing::WithParamInterface<StepCase> {
protected:
    // Runs the write with the step failing; the file and the folder must be
    // as they were, and standard error must hold the one line.
    void expect_kept(const std::string &name, const std::string &old, const std::function<void()> &write) {
        const std::vector<std::string> before = folder.listing();
        file_write_inject_failure(GetParam().step, GetParam().error);
        testing::internal::CaptureStderr();
        write();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(folder.read(name), old);
        EXPECT_EQ(folder.listing(), before) << "a temporary file was left";
        EXPECT_EQ(err, "tolvane: " + folder.file(name).string() + ": not saved (" +
                           std::strerror(GetParam().error) + "); the file keeps its previous contents\n");
    }
};

TEST_P(FailedWrite, KeepsSettingsToml) {
    const std::string old = "[video]\nrenderer = \"vulkan\"\n";
    folder.write("settings.toml", old);
    TolvaneV4::UserSettings s;
    s.renderer.assign(0);
    expect_kept("settings.toml", old,
                [&] { EXPECT_FALSE(TolvaneV4::save_user_settings(folder.file("settings.toml"), s)); });
    ASSERT_TRUE(TolvaneV4::save_user_settings(folder.file("settings.toml"), s)) << "the seam fails once";
    EXPECT_EQ(TolvaneV4::load_user_settings(folder.file("settings.toml")).renderer.value, 0);
}

TEST_P(FailedWrite, KeepsGameToml) {
    const std::string old = "[game]\nname = \"Brimwald\"\n\n[controller]\nmultitap_analog = true\n";
    folder.write("game.toml", old);
    expect_kept("game.toml", old, [&] {
        EXPECT_FALSE(TolvaneV4::upsert_game_toml_controller_bool(folder.file("game.toml"), "multitap_analog", false));
    });
    ASSERT_TRUE(TolvaneV4::upsert_game_toml_controller_bool(folder.file("game.toml"), "multitap_analog", false));
    EXPECT_NE(folder.read("game.toml").find("multitap_analog = false"), std::string::npos);
}

TEST_P(FailedWrite, KeepsTheSavedOptions) {
    const std::string old = "format_version=1\nvolume=3\n";
    arm_with_saved({option("volume", 0x80040000u)}, old);
    poke(0x80040000u, {9});
    expect_kept("game.options", old, [] { game_options_save_now(); });
    game_options_save_now();
    EXPECT_NE(folder.read("game.options").find("volume=9\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(PlayerFiles, FailedWrite, ::testing::ValuesIn(kSteps),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(OptionsWorld, UnreadableGameTomlIsNotRewritten) {
    // A folder in the file's place opens but cannot be read.
    std::filesystem::create_directories(folder.file("game.toml/inside"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(TolvaneV4::upsert_game_toml_controller_bool(folder.file("game.toml"), "multitap_analog", true));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::filesystem::is_directory(folder.file("game.toml/inside")));
    EXPECT_EQ(folder.listing(), std::vector<std::string>{"game.toml"});
    EXPECT_EQ(err, "tolvane: " + folder.file("game.toml").string() + ": cannot be read (" + std::strerror(EISDIR) +
                       "); [controller] multitap_analog is not saved\n");
}

TEST_F(OptionsWorld, SettingsInAFolderThatCannotBeMadeFail) {
    folder.write("blocker", "a file where a folder would go");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(TolvaneV4::save_user_settings(folder.file("blocker/settings.toml"), TolvaneV4::UserSettings{}));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("tolvane: " + folder.file("blocker/settings.toml").string() + ": not saved (", 0), 0u) << err;
    EXPECT_EQ(folder.read("blocker"), "a file where a folder would go");
}

} // namespace
