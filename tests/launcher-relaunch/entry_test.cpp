// The launcher's entry point on the tests' X server, each run in a process
// of its own with the loop double: the answers and the out path, the
// recorded relaunch executable, the netplay request block on quit, the
// window title, the boot-timing marks; and the failures (no video driver,
// the picker self-test), a null configuration and the settings file of
// the Super Nintendo profile.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <stdlib.h>

#include <cstddef>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/launcher-relaunch/relaunch_world.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/xvfb_display.h"

namespace relaunch_test {
namespace {

// Mismatches found in the child, one a line.
struct Checks {
    // Mismatches gather as text because the child has to hand its result back as a string. An
    // empty text means every check held, which is why the tests compare the report with "".
    std::ostringstream out;
    template <class A, class B>
    void eq(const A &got, const B &want, const char *what) {
        if (!(got == want)) out << what << ": got [" << got << "] want [" << want << "]\n";
    }
    std::string text() const { return out.str(); }
};

// SetUp prepares the record and the configuration in the test's own process, and each child then
// works on its own copy. What a child does to the settings, the environment, the loop or its call
// count is gone when it ends, so expectations have to travel back through the report, the error
// output or files in the scratch folder.
class Entry : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        std::string why;
        ASSERT_TRUE(xvfb_use_display(PSX_XVFB_DIR, &why)) << why;
        setenv("SDL_VIDEO_DRIVER", "x11", 1);
        // Values inherited from the caller's shell would turn on the self-test or the timing marks
        // in tests that don't ask for them. A test that needs one sets it inside its child.
        for (const char *name : {"VORLIN_UI_PICKER_SELFTEST", "PSX_LAUNCHER_BOOT_TIMING", "LNG_BOOT_TIMING"})
            unsetenv(name);
        config_ini = scratch.file("config.ini");
        keybinds = scratch.file("keybinds.ini");
        config.title = "Brimwald";
        config.platform_name = "PLAYSTATION";
        config.theme_key = "psx";
        // The configuration holds bare pointers into the two strings, so neither string may be
        // reassigned while the configuration is in use.
        config.config_ini_path = config_ini.c_str();
        config.keybinds_path = keybinds.c_str();
        config.player_count = 2;
        // A record of recognisable bytes, the netplay request block included.
        std::memset(&settings, 0, sizeof settings);
        settings.WindowScale = 2;
        settings.Volume = 60;
        settings.AudioFreq = 44100;
        std::memset(reinterpret_cast<char *>(&settings) + offsetof(VorlinLauncherCSettings, netplay), 0x5a, 240);
    }
    void TearDown() override { unsetenv("SDL_VIDEO_DRIVER"); }

    ScratchDir scratch{"launcher_entry"};
    std::string config_ini, keybinds;
    VorlinLauncherCConfig config{};
    VorlinLauncherCSettings settings;
};

// The loop double returns 1 for play, which the entry point turns into answer 0. The capacity
// counts the terminator: with 8, seven characters of the path and a zero remain.
TEST_F(Entry, PlayWritesTheImageCutToTheCapacity) {
    const std::string image = scratch.file("disc_image_of_the_game.cue");
    struct Case {
        const char *name;
        const char *image;
        size_t capacity;
        std::string want;
    };
    const Case cases[] = {
        {"no image and no selection", nullptr, 64, ""},
        {"the image given, whole", image.c_str(), 1024, image},
        {"the image given, cut to 8", image.c_str(), 8, image.substr(0, 7)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ChildEnd end = in_child(scratch.path(), [&] {
            g_loop = [](LauncherPlatform *, LauncherModel *, const LauncherTheme *) { return 1; };
            char out[1024];
            // The buffer starts without any terminator, so the empty result of the first case can
            // only be read if the entry point itself wrote a zero at the front.
            std::memset(out, 'x', sizeof out);
            Checks checks;
            checks.eq(vorlin_launcher_run_window("Brimwald", &settings, &config, "ignored", c.image, out, c.capacity),
                      0, "answer");
            checks.eq(std::string(out), c.want, "out");
            checks.eq(g_loop_calls, 1, "loop runs");
            return checks.text();
        });
        EXPECT_TRUE(end.exited && end.status == 0) << end.err;
        EXPECT_EQ(end.report, "") << end.err;
    }
}

// The loop double returns 3 in both cases, and the answer stays 3 even when the model names no
// executable. Only the recorded path tells the two apart: the getter answers 1 for a path and 0
// for an empty one.
TEST_F(Entry, RelaunchRecordsTheModelsExecutable) {
    struct Case {
        const char *exe;
        int recorded;
    };
    for (const Case &c : {Case{"/opt/game/build-release/Brimwald___Gate_of_Ostermere", 1}, Case{"", 0}}) {
        SCOPED_TRACE(c.exe);
        const ChildEnd end = in_child(scratch.path(), [&] {
            Checks checks;
            // A stale record from an earlier run is cleared first.
            std::snprintf(g_last_relaunch_exe, sizeof g_last_relaunch_exe, "/stale");
            g_loop = [&](LauncherPlatform *, LauncherModel *model, const LauncherTheme *) {
                std::snprintf(model->relaunch_exe, sizeof model->relaunch_exe, "%s", c.exe);
                return 3;
            };
            char out[1024] = "";
            checks.eq(vorlin_launcher_run_window("Brimwald", &settings, &config, nullptr, nullptr, out, sizeof out),
                      3, "answer");
            char exe[512] = "unchanged";
            checks.eq(vorlin_launcher_relaunch_exe(exe, sizeof exe), c.recorded, "relaunch_exe");
            if (c.recorded) checks.eq(std::string(exe), std::string(c.exe), "recorded");
            // A short buffer still gets answer 1, with the path cut to seven characters and a
            // terminator, here "/opt/ga". The result therefore doesn't tell a caller that the path
            // was cut.
            char small[8] = "";
            checks.eq(vorlin_launcher_relaunch_exe(small, sizeof small), c.recorded, "small buffer");
            if (c.recorded) checks.eq(std::string(small), std::string(c.exe).substr(0, 7), "cut");
            // With the first case a path is on record at this point, so the 0 comes from the
            // unusable buffer and not from a missing record.
            checks.eq(vorlin_launcher_relaunch_exe(nullptr, 512), 0, "null buffer");
            checks.eq(vorlin_launcher_relaunch_exe(exe, 0), 0, "capacity 0");
            return checks.text();
        });
        EXPECT_TRUE(end.exited && end.status == 0) << end.err;
        EXPECT_EQ(end.report, "") << end.err;
    }
}

// Quit zeroes the 240 bytes of the netplay request block and nothing
// else; play leaves the block as committed.
TEST_F(Entry, QuitZeroesExactlyTheNetplayRequestBlock) {
    // Loop action 2 is quit and gives answer 1; action 1 is play and gives answer 0. The same
    // request bytes go through both, so the only difference expected is in the block.
    for (int action : {2, 1}) {
        SCOPED_TRACE(action);
        const ChildEnd end = in_child(scratch.path(), [&] {
            VorlinLauncherCSettings committed;
            g_loop = [&](LauncherPlatform *, LauncherModel *model, const LauncherTheme *) {
                model->settings.Volume = 33;  // an edit the commit carries
                // A netplay request the run made (the model starts without one).
                std::memset(reinterpret_cast<char *>(&model->settings) + offsetof(VorlinLauncherCSettings, netplay),
                            0x5a, 240);
                // The snapshot has to come after both edits, as the last step of the loop, since
                // it stands for the record the commit should deliver. Copying raw bytes lets the
                // comparison below cover every byte of the record.
                std::memcpy(&committed, &model->settings, sizeof committed);
                return action;
            };
            char out[64] = "";
            const int answer =
                vorlin_launcher_run_window("Brimwald", &settings, &config, nullptr, nullptr, out, sizeof out);
            Checks checks;
            checks.eq(answer, action == 2 ? 1 : 0, "answer");
            const auto *got = reinterpret_cast<const unsigned char *>(&settings);
            const auto *want = reinterpret_cast<const unsigned char *>(&committed);
            const size_t first = offsetof(VorlinLauncherCSettings, netplay), last = first + 240;
            int differ = 0, block_nonzero = 0;
            for (size_t i = 0; i < sizeof settings; ++i) {
                if (i >= first && i < last) {
                    // On quit this counts block bytes that aren't zero; on play it counts those
                    // that differ from the snapshot. In both cases the expected count is 0,
                    // despite the counter's name.
                    if (action == 2 ? got[i] != 0 : got[i] != want[i]) ++block_nonzero;
                } else if (got[i] != want[i]) {
                    ++differ;
                }
            }
            checks.eq(differ, 0, "bytes outside the block that differ from the commit");
            checks.eq(block_nonzero, 0, "block bytes not as expected");
            checks.eq(settings.Volume, 33, "the edit");
            // Without this check the quit case could pass with a block that was zero all along,
            // which would prove nothing about the clearing.
            checks.eq(int(want[first]), 0x5a, "the block was set before the quit");
            return checks.text();
        });
        EXPECT_TRUE(end.exited && end.status == 0) << end.err;
        EXPECT_EQ(end.report, "") << end.err;
    }
}

// With no title argument the window is called "Launcher", even though the configuration carries a
// title of its own. The loop double copies the title while the window is still open.
TEST_F(Entry, NullTitleOpensLauncherAndTheMarksComeInOrder) {
    const ChildEnd end = in_child(scratch.path(), [&] {
        setenv("PSX_LAUNCHER_BOOT_TIMING", "1", 1);
        std::string title;
        g_loop = [&](LauncherPlatform *platform, LauncherModel *, const LauncherTheme *) {
            title = SDL_GetWindowTitle(platform->window);
            return 2;
        };
        char out[64] = "";
        vorlin_launcher_run_window(nullptr, &settings, &config, nullptr, nullptr, out, sizeof out);
        return title;
    });
    EXPECT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "Launcher");
    size_t at = 0;
    // Each search starts where the previous mark was found, so a mark that exists but was printed
    // too early fails just like a missing one.
    for (const char *mark : {"vui:run_window:enter", "vui:platform_open:begin", "vui:platform_open:window+gl_ready",
                             "vui:model+binds_ready", "vui:platform_closed"}) {
        const size_t found = end.err.find(std::string("ms  ") + mark + "\n", at);
        ASSERT_NE(found, std::string::npos) << mark << "\n" << end.err;
        at = found;
    }
}

TEST_F(Entry, NoVideoDriverAnswersTwoAndTouchesNothing) {
    const ChildEnd end = in_child(scratch.path(), [&] {
        // This replaces, in the child only, the x11 driver chosen in SetUp, so that opening the
        // window fails before the loop is reached.
        setenv("SDL_VIDEO_DRIVER", "no-such-driver", 1);
        VorlinLauncherCSettings before;
        std::memcpy(&before, &settings, sizeof before);
        char out[64], out_before[64];
        std::memset(out, 'q', sizeof out);
        std::memcpy(out_before, out, sizeof out);
        Checks checks;
        checks.eq(vorlin_launcher_run_window("Brimwald", &settings, &config, nullptr, "/x.cue", out, sizeof out), 2,
                  "answer");
        checks.eq(std::memcmp(&before, &settings, sizeof before), 0, "settings record");
        // The buffer is filled with 'q' and has no terminator, so it is compared as memory and not
        // as a string. An image path is passed too, which shows that a failed start doesn't copy
        // it out.
        checks.eq(std::memcmp(out, out_before, sizeof out), 0, "out buffer");
        checks.eq(g_loop_calls, 0, "loop runs");
        return checks.text();
    });
    EXPECT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
    EXPECT_FALSE(std::ifstream(config_ini).good()) << "nothing is written";
}

TEST_F(Entry, PickerSelfTestAnswersTwoWithoutAWindow) {
    const ChildEnd end = in_child(scratch.path(), [&] {
        setenv("VORLIN_UI_PICKER_SELFTEST", "1", 1);
        // Timing is switched on so that the missing "vui:" marks below mean something: they show
        // that the self-test ends before the first mark, not that marks were off.
        setenv("PSX_LAUNCHER_BOOT_TIMING", "1", 1);
        char out[64] = "";
        Checks checks;
        checks.eq(vorlin_launcher_run_window("Brimwald", &settings, &config, nullptr, nullptr, out, sizeof out), 2,
                  "answer");
        checks.eq(g_loop_calls, 0, "loop runs");
        checks.eq(SDL_WasInit(SDL_INIT_VIDEO), SDL_InitFlags(0), "SDL video");
        return checks.text();
    });
    EXPECT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
    for (const char *line : {"[picker-selftest] native_available=", "[picker-selftest] result=",
                             "[picker-selftest] builtin_fallback="})
        EXPECT_NE(end.err.find(line), std::string::npos) << line << "\n" << end.err;
    EXPECT_EQ(end.err.find("vui:"), std::string::npos) << end.err;
}

TEST_F(Entry, NullConfigurationRunsWithTheModelsDefaults) {
    const ChildEnd end = in_child(scratch.path(), [&] {
        std::string seen;
        g_loop = [&](LauncherPlatform *, LauncherModel *model, const LauncherTheme *theme) {
            // The model's values are gathered during the run and the answer is added afterwards.
            // In the expected line, 18.000000 is the theme size as std::to_string prints it, and
            // the last 1 is the answer to a quit. The title argument doesn't become the model's
            // title.
            seen = std::string(model->title) + "|" + model->media_noun + "|" +
                   std::to_string(model->settings_file_managed) + "|" + std::to_string(theme->sizes[3]);
            return 2;
        };
        char out[64] = "";
        const int answer = vorlin_launcher_run_window("Brimwald", &settings, nullptr, nullptr, nullptr, out, sizeof out);
        return seen + "|" + std::to_string(answer);
    });
    EXPECT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "Unknown Game|ROM|0|18.000000|1");
}

// Under the Super Nintendo profile the launcher loads config.ini itself
// and writes back only the rows changed during the run.
TEST_F(Entry, SuperNintendoWritesBackOnlyTheChangedRows) {
    const std::string original = "[Graphics]\nWindowScale = 3\n\n[Sound]\nVolume = 50\nAudioFreq = 32000\n";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // child starts.
    std::ofstream(config_ini, std::ios::binary) << original;
    config.platform_name = "Super Nintendo";
    const ChildEnd end = in_child(scratch.path(), [&] {
        std::string seen;
        g_loop = [&](LauncherPlatform *, LauncherModel *model, const LauncherTheme *) {
            // The file's 3 and 50 differ from the 2 and 60 that SetUp puts in the record, so the
            // report shows which source the model took.
            seen = std::to_string(model->settings_file_managed) + "|" + std::to_string(model->settings.WindowScale) +
                   "|" + std::to_string(model->settings.Volume);
            model->settings.Volume = 80;
            return 2;
        };
        char out[64] = "";
        vorlin_launcher_run_window("Brimwald", &settings, &config, nullptr, nullptr, out, sizeof out);
        return seen;
    });
    EXPECT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "1|3|50");
    std::string want = original;
    // Only the eleven characters of the volume row change. Comparing the whole file also catches
    // lost blank lines, reordered sections or a rewritten AudioFreq row. The run ends as a quit,
    // so the edit is saved without play.
    want.replace(want.find("Volume = 50"), 11, "Volume = 80");
    EXPECT_EQ(slurp(config_ini), want);
}

}  // namespace
}  // namespace relaunch_test
