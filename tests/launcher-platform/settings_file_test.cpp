// The launcher-managed settings file of the Super Nintendo profile in a
// scratch folder: loading its lines, saving what changed through the INI
// key writer, and nothing at all under the PlayStation profile.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "launcher/launcher_settings_file.h"
#include "tests/support/scratch_dir.h"

namespace {

// Checks how launcher settings travel between a record and config.ini in a scratch folder. Tests
// write INI text and load it into a record, or save an edited record against a snapshot, and then
// compare fields or the file's exact text. The config record steers both directions: its platform
// name decides whether the file is used, and its offers flags decide whether certain keys count.
// The starting values are chosen so that an ignored line leaves something recognisable behind.
class SettingsFile : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        // The members below have no initialisers, so zeroing gives both records a known state with
        // empty text fields and every offer off.
        std::memset(&config, 0, sizeof config);
        std::memset(&settings, 0, sizeof settings);
        config.platform_name = "Super Nintendo";
        path = scratch.file("config.ini");
        // Borrows the buffer of path, so path must be set before this and not changed while config
        // is in use.
        config.config_ini_path = path.c_str();
        config.offers_shader = 1;
        config.offers_vsync = 1;
        // Non-zero values, so a rejected line (77 stays 77) differs from one that was read as 0.
        settings.VSync = 1;
        settings.Volume = 77;
    }
    // Binary mode keeps "\r\n" as written, and the temporary stream is closed at the end of the
    // statement, so the text is on disk before a load. Earlier content is replaced.
    void write(const std::string &text) { std::ofstream(path, std::ios::binary) << text; }
    std::string read() const { return scratch.read("config.ini"); }

    ScratchDir scratch{"launcher_settings_file"};
    std::string path;
    VorlinLauncherCConfig config;
    VorlinLauncherCSettings settings;
};

// A missing name and a missing config both answer 0, the same as another platform's name.
TEST_F(SettingsFile, ProfileNameDecides) {
    EXPECT_EQ(launcher_settings_supported(&config), 1);
    config.platform_name = "PLAYSTATION";
    EXPECT_EQ(launcher_settings_supported(&config), 0);
    config.platform_name = nullptr;
    EXPECT_EQ(launcher_settings_supported(&config), 0);
    EXPECT_EQ(launcher_settings_supported(nullptr), 0);
}

TEST_F(SettingsFile, LinesLoadByTypeAndComment) {
    struct Case {
        const char *text;
        int VSync, Volume;
        const char *shader;
    };
    // A bad number is refused whole: 50x does not become 50, and 101 is not clamped to 100. A
    // numeric value may be followed by a ; note, whereas a text value keeps ; and # as part of
    // itself. Section and key names match without regard to case or surrounding spaces.
    const Case cases[] = {
        {"[Graphics]\nVSync = Adaptive\n", 3, 77, ""},
        {"[graphics]\r\n  vsync=false  \r\n", 2, 77, ""},
        {"[Graphics]\nVSync = yes\n", 1, 77, ""},
        {"[Sound]\nVolume = 50 ; note\n", 1, 50, ""},
        {"[Sound]\nVolume = 50x\n", 1, 77, ""},
        {"[Sound]\nVolume = 101\n", 1, 77, ""},
        {"[Sound]\n; Volume = 10\n# Volume = 11\nVolume\n", 1, 77, ""},
        {"[Graphics]\nShader = a;b\n", 1, 77, "a;b"},
        {"[Graphics]\nShader = x # kept\n", 1, 77, "x # kept"},
        {"[Graphics\nVSync = adaptive\n", 1, 77, ""},        // the section is empty: no row matches
        {"[Sound]\nVSync = adaptive\n", 1, 77, ""},           // wrong section
        {"[ Sound ]\nVolume=5", 1, 5, ""},                    // no final newline
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh copy for each case, so a value loaded by one cannot hide a failure in the next.
        VorlinLauncherCSettings s = settings;
        write(c.text);
        launcher_settings_load(&s, &config);
        EXPECT_EQ(s.VSync, c.VSync);
        EXPECT_EQ(s.Volume, c.Volume);
        EXPECT_STREQ(s.Shader, c.shader);
    }
}

TEST_F(SettingsFile, LongLineSkippedAndNextLoads) {
    // The first Volume line is 2110 characters long. It has to be dropped together with its tail,
    // so that reading resumes cleanly at Volume = 42.
    write("[Sound]\nVolume = 1" + std::string(2100, '0') + "\nVolume = 42\n[Graphics]\nShader = " +
          std::string(600, 's') + "\n");
    launcher_settings_load(&settings, &config);
    EXPECT_EQ(settings.Volume, 42);
    // The field keeps its old value instead of receiving the first part of the text.
    EXPECT_STREQ(settings.Shader, "");  // too long for its field
}

TEST_F(SettingsFile, WordsAndRowsOfEveryType) {
    // Keys behind an offers flag are ignored while it is 0, as Shader is in the gated test, so
    // these are switched on before loading.
    config.offers_display_aspect = 1;
    config.offers_rewind = 1;
    write("[Graphics]\nOutputMethod = sdl-software\nDisplayAspect = SquarePixels\nIgnoreAspectRatio = TRUE\n"
          "WindowScale = 9\nFullscreen = 2\n[Rewind]\nInterval = 30\n[Controller]\nSourceP2 = 2\n"
          "GuidP1 = 030000005e0400008e02000014010000\n[GamepadMap]\nDeadzoneP2 = 25\n");
    // Preset so that refusing 9 is told apart from clamping it, which would give 8.
    settings.WindowScale = 3;
    launcher_settings_load(&settings, &config);
    EXPECT_EQ(settings.OutputMethod, 1);
    EXPECT_EQ(settings.DisplayAspect, 1);
    EXPECT_EQ(settings.IgnoreAspectRatio, 1);
    EXPECT_EQ(settings.WindowScale, 3);  // out of 1..8
    EXPECT_EQ(settings.Fullscreen, 2);
    EXPECT_EQ(settings.rewind_interval, 30);
    // Players count from 1 in the file and from 0 in the record: SourceP2 lands in index 1, GuidP1
    // in index 0.
    EXPECT_EQ(settings.player_source[1], 2);
    EXPECT_STREQ(settings.pad_guid[0], "030000005e0400008e02000014010000");
    EXPECT_EQ(settings.DeadzoneP2, 25);
}

TEST_F(SettingsFile, GatedKeyIgnoredAndNotWritten) {
    config.offers_shader = 0;
    write("[Graphics]\nShader = a.glsl\n");
    launcher_settings_load(&settings, &config);
    EXPECT_STREQ(settings.Shader, "");
    VorlinLauncherCSettings edited = settings;
    // The record now differs from its snapshot, so the flag is what keeps the line in the file as
    // it was.
    std::strcpy(edited.Shader, "b.glsl");
    launcher_settings_save(&edited, &settings, &config);
    EXPECT_EQ(read(), "[Graphics]\nShader = a.glsl\n");
}

TEST_F(SettingsFile, SaveWritesOnlyTheChangedRows) {
    write("# mine\n[Graphics]\nVSync = 1\n");
    VorlinLauncherCSettings snapshot = settings;
    // Given a different value from the edit below, so the row counts as changed and its range is
    // what stops it.
    snapshot.AudioFreq = 44100;
    VorlinLauncherCSettings edited = snapshot;
    edited.VSync = 3;
    edited.Volume = 40;
    // One changed source yields two rows, SourceP1 = 2 and EnableGamepad1 = true.
    edited.player_source[0] = 2;
    std::strcpy(edited.Shader, "crt.glsl");
    edited.AudioFreq = 1;  // outside its range: not written
    launcher_settings_save(&edited, &snapshot, &config);
    // Existing lines are changed in place and the user's comment survives. A new key joins the end
    // of its section, and a missing section is appended after a blank line.
    EXPECT_EQ(read(), "# mine\n[Graphics]\nVSync = adaptive\nShader = crt.glsl\n\n[Sound]\nVolume = 40\n\n"
                      "[Controller]\nSourceP1 = 2\n\n[GamepadMap]\nEnableGamepad1 = true\n");

    // A source changed away from the gamepad writes false; an unchanged
    // record writes nothing; a text with a line break is skipped.
    VorlinLauncherCSettings again = edited;
    again.player_source[1] = 1;
    std::strcpy(again.Msu1Dir, "x");
    // Written out, the line break would split the value over two lines of the INI file.
    std::strcpy(again.pad_guid[1], "a\nb");
    const std::string before = read();
    // The same record on both sides has no differences, so the file must stay identical byte for
    // byte.
    launcher_settings_save(&edited, &edited, &config);
    EXPECT_EQ(read(), before);
    launcher_settings_save(&again, &edited, &config);
    EXPECT_NE(read().find("SourceP2 = 1\n"), std::string::npos);
    EXPECT_NE(read().find("EnableGamepad2 = false\n"), std::string::npos);
    EXPECT_EQ(read().find("Msu1Dir"), std::string::npos);  // gated off
    EXPECT_EQ(read().find("GuidP2"), std::string::npos);

    // An unterminated text field in either record is skipped.
    VorlinLauncherCSettings full = again;
    // Fills the whole array and leaves no terminating zero; the offer is then switched on so that
    // the gate is not what skips the row.
    std::memset(full.Renderer, 'r', sizeof full.Renderer);
    config.offers_renderer = 1;
    launcher_settings_save(&full, &again, &config);
    EXPECT_EQ(read().find("Renderer"), std::string::npos);
}

TEST_F(SettingsFile, PlayStationProfileLeavesTheFileAlone) {
    config.platform_name = "PLAYSTATION";
    VorlinLauncherCSettings edited = settings;
    edited.Volume = 5;
    edited.player_source[0] = 2;
    // There are differences to write, yet the file must not even be created.
    launcher_settings_save(&edited, &settings, &config);
    EXPECT_FALSE(std::filesystem::exists(path));
    write("[Sound]\nVolume = 9\n");
    launcher_settings_load(&edited, &config);
    // The 9 in the file is not taken over; the record keeps its own 5.
    EXPECT_EQ(edited.Volume, 5);
    launcher_settings_save(&edited, &settings, &config);
    EXPECT_EQ(read(), "[Sound]\nVolume = 9\n");
    // Null records do nothing either.
    config.platform_name = "SUPER NINTENDO";
    launcher_settings_load(nullptr, &config);
    launcher_settings_save(&edited, nullptr, &config);
    launcher_settings_save(nullptr, &settings, &config);
    EXPECT_EQ(read(), "[Sound]\nVolume = 9\n");
}

}  // namespace
