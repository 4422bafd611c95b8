// settings.toml beside the program: a file that is not readable TOML is
// renamed over settings.toml.bad and the warning names where it went; an
// empty or missing file changes nothing and says nothing.
#include <cerrno>
#include <cstring>

#include "doubles.h"
#include "host/startup_settings.h"
#include "settings_world.h"

namespace {

const std::string kHead =
    "Settings file ignored: settings.toml has a TOML syntax error, so ALL settings in it were ignored this run "
    "(renderer, BIOS/disc paths, everything).\n\n";
const std::string kTail =
    "\n\nFix the syntax error and restore the file, or set your options again from the launcher (a fresh "
    "settings.toml will be written).\n";

class Recovery : public SettingsWorld {
protected:
    void SetUp() override {
        SettingsWorld::SetUp();
        reset_doubles();
    }
    std::string preserved() const { return kHead + "The broken file was preserved as:\n" + bad().string() + kTail; }
    std::string left() const { return kHead + "The broken file was left at:\n" + good().string() + kTail; }
    fs::path good() const { return bin() / "settings.toml"; }
    fs::path bad() const { return bin() / "settings.toml.bad"; }
};

TEST_F(Recovery, AnUnclosedTableHeaderIsMovedOverTheOlderBackup) {
    settings("[video\n");
    write("bin/settings.toml.bad", "older backup\n");
    EXPECT_EQ(run(startup_settings_phase), STARTUP_PHASE_NEXT);
    EXPECT_EQ(g_lnch_settings_path, good());
    EXPECT_FALSE(fs::exists(good()));
    EXPECT_EQ(read(bad()), "[video\n");
    EXPECT_EQ(err, preserved());
    EXPECT_EQ(out, "");
    EXPECT_TRUE(g_boxes_shown.empty()) << "headless: no box";
}

TEST_F(Recovery, NothingOfABrokenFileApplies) {
    settings("[launcher]\nskip_launcher = true\n[video]\nrenderer = \"software\"\nsupersampling = 4\n[video\n");
    run(startup_settings_phase);
    EXPECT_EQ(g_video_renderer, STARTUP_RENDERER_OPENGL);
    EXPECT_EQ(g_video_scale, 1);
    EXPECT_FALSE(values.skip_launcher);
    EXPECT_EQ(err, preserved());
}

TEST_F(Recovery, OutsideHeadlessRunsTheWarningIsAlsoABox) {
    g_headless = 0;
    settings("[video\n");
    run(startup_settings_phase);
    ASSERT_EQ(g_boxes_shown.size(), 1u);
    EXPECT_EQ(g_boxes_shown[0] + "\n", preserved());
    EXPECT_EQ(err, preserved());
}

// A folder of that name cannot be read as a file (even by root), so it is
// handled like a broken file.
TEST_F(Recovery, AnUnreadableSettingsFileIsMovedAsideToo) {
    fs::create_directories(good());
    write("bin/settings.toml/inside", "x");
    run(startup_settings_phase);
    EXPECT_FALSE(fs::exists(good()));
    EXPECT_EQ(read(bad() / "inside"), "x");
    EXPECT_EQ(err, preserved());
}

// A folder cannot replace a regular file: the rename fails, and both stay
// as they were.
TEST_F(Recovery, WhenTheRenameFailsBothFilesStayAsTheyWere) {
    fs::create_directories(good());
    const std::string older = "[video]\nrenderer = \"software\"\n\x01\xFF";
    write("bin/settings.toml.bad", older);
    run(startup_settings_phase);
    EXPECT_TRUE(fs::is_directory(good()));
    EXPECT_EQ(read(bad()), older);
    EXPECT_EQ(err, left());
}

TEST_F(Recovery, AnEmptyOrMissingFileChangesNothing) {
    for (bool present : {true, false}) {
        reset_startup_globals();
        fresh_values();
        if (present) settings("");
        else fs::remove(good());
        EXPECT_EQ(run(startup_settings_phase), STARTUP_PHASE_NEXT);
        EXPECT_EQ(out, "") << present;
        EXPECT_EQ(err, "") << present;
        EXPECT_FALSE(fs::exists(bad())) << present;
        EXPECT_EQ(g_video_renderer, STARTUP_RENDERER_OPENGL);
        EXPECT_EQ(values.bios_path, std::string("bios/OpenBIOS.BIN"));
        EXPECT_EQ(g_offline_pad_count, 1) << "set again whatever the file holds";
        EXPECT_EQ(g_lnch_settings_path, good());
    }
}

}  // namespace
