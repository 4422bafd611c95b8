// The launcher's four answers, each in a process of its own: the
// program's own main with doubles of the window, the relaunch, the
// worker's body and the bring-up (host-launcher-probe), started through a
// link in a scratch folder that holds the player's files.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/config_loader.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

// What one run of the probe left behind, with both streams read back from files in the scratch
// folder.
struct Process {
    int status = -1;  // exit status, -1 when it did not exit
    std::string out, err;
};

// 960 and 3277 differ from the 1600 and 20 percent the probe enters on play, so a test can tell
// values as read from values taken back. The text is also compared byte for byte, so it must stay
// exactly what SetUp writes.
const std::string kSettings = "[video]\nwindow_width = 960\n\n[controller]\ndeadzone = 3277\n";

class Answers : public ::testing::Test {
protected:
    // The link puts the program beside these files, where it looks for its settings. Neither
    // old-bios.bin nor old.cue is created, so both remembered choices point at nothing.
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        std::error_code ec;
        fs::create_symlink(PSX_PROBE_PATH, dir_.file("program"), ec);
        ASSERT_FALSE(ec) << ec.message();
        write("settings.toml", kSettings);
        write("bios.cfg", "old-bios.bin\n");
        write("disc.cfg", dir_.file("old.cue") + "\n");
    }
    void write(const std::string &name, const std::string &text) {
        std::ofstream(dir_.file(name), std::ios::binary) << text;
    }
    std::string read(const std::string &name) const { return dir_.read(name); }

    // The given assignments go to the shell as they are, separated by spaces. The three PSX_
    // variables are removed first, so the caller's environment cannot change how the launcher
    // opens, and the offscreen and dummy drivers spare the test a display and a sound device.
    Process run(const std::string &env) const {
        const std::string cmd = "cd " + shell_word(dir_.path()) +
                                "&& env -u PSX_HEADLESS -u PSX_NO_LAUNCHER -u PSX_LAUNCHER_BOOT_TIMING "
                                "SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy " +
                                env + " ./program --launcher >out.txt 2>err.txt";
        const int st = std::system(cmd.c_str());
        Process p;
        p.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        p.out = dir_.read("out.txt");
        p.err = dir_.read("err.txt");
        return p;
    }
    void expect_files_untouched() const {
        EXPECT_EQ(read("settings.toml"), kSettings);
        EXPECT_EQ(read("bios.cfg"), "old-bios.bin\n");
        EXPECT_EQ(read("disc.cfg"), dir_.file("old.cue") + "\n");
    }

    ScratchDir dir_{"host_launcher"};
};

// Compares the first place of each text. It is false when either is missing, so one expectation
// covers both presence and order.
bool before(const std::string &text, const std::string &first, const std::string &second) {
    const size_t a = text.find(first), b = text.find(second);
    return a != std::string::npos && b != std::string::npos && a < b;
}

// The worker needs 300 ms, far longer than the double of the window. Its last line appears only if
// the program waits for it before ending; the missing bring-up line shows that no game was
// started.
TEST_F(Answers, QuitEndsWithZeroAfterTheWorkerAndWritesNothing) {
    const Process p = run("PROBE_ANSWER=1 PROBE_WORKER=1");
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_NE(p.out.find("tolvane: launcher closed; exiting.\n"), std::string::npos) << p.out;
    EXPECT_NE(p.err.find("probe: launcher 'Brimwald - Launcher'"), std::string::npos) << p.err;
    EXPECT_NE(p.err.find("probe: worker done"), std::string::npos) << p.err;
    EXPECT_EQ(p.err.find("probe: bring-up"), std::string::npos) << p.err;
    expect_files_untouched();
}

TEST_F(Answers, RelaunchHandsOnTheChosenDiscAfterTheWorker) {
    Process p = run("PROBE_ANSWER=3 PROBE_WORKER=1 PROBE_RESULT=/discs/new.cue");
    // The 1 comes from the relaunch double, which ends the process itself.
    EXPECT_EQ(p.status, 1);
    EXPECT_NE(p.out.find("tolvane: relaunch after generate/rebuild\n"), std::string::npos) << p.out;
    EXPECT_TRUE(before(p.err, "probe: worker done", "probe: relaunch with '/discs/new.cue'")) << p.err;
    expect_files_untouched();

    // Without a choice of the launcher: the disc it was given (none here,
    // as the remembered one is missing).
    p = run("PROBE_ANSWER=3");
    EXPECT_EQ(p.status, 1);
    EXPECT_NE(p.err.find("probe: relaunch with ''"), std::string::npos) << p.err;
}

TEST_F(Answers, NoWindowStartsWithTheValuesAsRead) {
    const Process p = run("PROBE_ANSWER=2");
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_NE(p.err.find("probe: bring-up width 960 dead zone 3277"), std::string::npos) << p.err;
    expect_files_untouched();
    std::string marks;
    // Walks through the marks in the order they were printed; at + 1 steps past the current one,
    // or the same mark would be found again.
    for (size_t at = p.err.find("probe: mark host:"); at != std::string::npos;
         at = p.err.find("probe: mark host:", at + 1)) {
        const std::string line = p.err.substr(at, p.err.find('\n', at) - at);
        // Keeps the marks around SDL, the setup checks and the window and passes over the others,
        // so a new mark elsewhere in the start-up does not break the test.
        if (line.find("sdl_init") != std::string::npos || line.find("window") != std::string::npos ||
            line.find("setup_checks") != std::string::npos)
            marks += line.substr(std::strlen("probe: mark ")) + " ";
    }
    EXPECT_EQ(marks, "host:before_sdl_init host:after_sdl_init host:setup_checks_done host:before_run_window "
                     "host:after_run_window ");
}

TEST_F(Answers, PlayTakesTheRecordBackAndSaves) {
    // chosen.cue is not created either: the launcher's choice reaches the bring-up and both files
    // just as it was given.
    const Process p = run("PROBE_ANSWER=0 PROBE_RESULT=" + dir_.file("chosen.cue"));
    EXPECT_EQ(p.status, 0) << p.err;
    // The bring-up prints the live values, so this shows the record was taken back before the game
    // starts: 20 percent has become 6553.
    EXPECT_NE(p.err.find("probe: bring-up width 1600 dead zone 6553 disc '" + dir_.file("chosen.cue") + "'"),
              std::string::npos)
        << p.err;
    const TolvaneV4::UserSettings back = TolvaneV4::load_user_settings(dir_.file("settings.toml"));
    EXPECT_EQ(back.window_width.value, 1600);
    EXPECT_EQ(back.pad_deadzone[0].value, 6553);
    EXPECT_EQ(back.disc_path.value, fs::path(dir_.file("chosen.cue")));
    // Asks only that the remembered BIOS, which does not exist, has been replaced, not by what.
    EXPECT_NE(read("bios.cfg"), "old-bios.bin\n");
    EXPECT_EQ(read("disc.cfg"), dir_.file("chosen.cue") + "\n");
}

}  // namespace
