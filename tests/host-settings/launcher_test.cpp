// Whether the launcher opens: --launcher first, then PSX_NO_LAUNCHER (its
// presence alone), the no-launcher flag and the skip setting; SDL is
// initialised (SDL's own offscreen driver here) only when it opens, and an
// SDL that cannot start counts as skipped.
#include <SDL3/SDL.h>

#include "doubles.h"
#include "host/startup_cli.h"
#include "settings_world.h"

namespace {

// Runs launcher_handoff_phase against a doubled launcher window, whose answer a test sets and
// whose calls it counts. command_line() parses made-up words into values, and the phase then reads
// those together with the environment. Because command_line() starts from fresh values, a test
// sets single fields such as skip_launcher after it. SDL and the environment belong to the whole
// process, so SetUp picks the driver again for each test and TearDown shuts SDL down.
class Launcher : public SettingsWorld {
protected:
    void SetUp() override {
        SettingsWorld::SetUp();
        reset_doubles();
        setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
    }
    void TearDown() override {
        SDL_Quit();
        SettingsWorld::TearDown();
    }
    // The start-up values for the command line words.
    void command_line(std::vector<std::string> words) {
        words_ = std::move(words);
        words_.insert(words_.begin(), "program");
        argv_.clear();
        // The pointers go into the strings' own buffers, so words_ must be complete before this
        // loop and stay unchanged afterwards. Both vectors are members so that the pointers
        // outlast this call.
        for (std::string &w : words_) argv_.push_back(w.data());
        argv_.push_back(nullptr);
        fresh_values();
        // Room for one entry per argument is set aside before the read, so adding that many does
        // not move entries already stored.
        values.keep_alive.reserve(argv_.size());
        // The count leaves out the closing null: for --launcher alone it is 2, while argv_ holds 3
        // entries.
        startup_cli_read(values, int(words_.size()), argv_.data());
    }

private:
    std::vector<std::string> words_;
    std::vector<char *> argv_;
};

const std::vector<std::string> kOpened = {"host:before_sdl_init", "host:after_sdl_init"};

TEST_F(Launcher, TheDecisionTable) {
    const char *kUnset = nullptr;
    const struct {
        std::vector<std::string> words;
        const char *no_launcher_env;
        bool skip_setting;
        bool opens;
    } cases[] = {
        {{}, kUnset, false, true},
        {{"--launcher"}, "", false, true},
        {{}, "", false, false},
        {{}, "0", false, false},
        {{"--launcher", "--no-launcher"}, kUnset, false, true},
        {{"--no-launcher"}, kUnset, false, false},
        {{"--headless"}, kUnset, false, false},
        {{}, kUnset, true, false},
        {{"--launcher"}, kUnset, true, true},
    };
    for (const auto &c : cases) {
        std::string name;
        for (const std::string &w : c.words) name += w + " ";
        name += c.no_launcher_env ? std::string("PSX_NO_LAUNCHER=") + c.no_launcher_env : "";
        if (c.skip_setting) name += " skip_launcher";
        SCOPED_TRACE(name);
        // Calls and marks add up across runs, so each row has to start from zero for the exact
        // counts below.
        reset_doubles();
        command_line(c.words);
        values.skip_launcher = c.skip_setting;
        // An empty string is still set, which is what the rows with "" test. Other rows must unset
        // the variable, since it would stay from the row before.
        if (c.no_launcher_env) setenv("PSX_NO_LAUNCHER", c.no_launcher_env, 1);
        else unsetenv("PSX_NO_LAUNCHER");
        EXPECT_EQ(run(launcher_handoff_phase), STARTUP_PHASE_NEXT);
        EXPECT_EQ(g_handoff_calls, c.opens ? 1 : 0);
        EXPECT_EQ(g_marks, c.opens ? kOpened : std::vector<std::string>());
        EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO) != 0, c.opens) << "SDL only for the launcher";
        // Without this, a row that opens the launcher would leave video initialised and fail the
        // next row that expects none.
        SDL_Quit();
    }
}

TEST_F(Launcher, AnSdlThatCannotStartCountsAsSkipped) {
    setenv("SDL_VIDEO_DRIVER", "no-such-driver", 1);
    EXPECT_EQ(run(launcher_handoff_phase), STARTUP_PHASE_NEXT);
    EXPECT_EQ(g_handoff_calls, 0);
    // The second mark is missing because it is set only after SDL has started.
    EXPECT_EQ(g_marks, std::vector<std::string>{"host:before_sdl_init"});
    EXPECT_EQ(out + err, "") << "not reported here";
}

TEST_F(Launcher, ALauncherThatEndsTheRunEndsTheStartUp) {
    g_handoff_answer = LAUNCHER_HANDOFF_END;
    EXPECT_EQ(run(launcher_handoff_phase), STARTUP_PHASE_END);
    EXPECT_EQ(values.exit_code, 7);
    g_handoff_answer = LAUNCHER_HANDOFF_PLAY;
    EXPECT_EQ(run(launcher_handoff_phase), STARTUP_PHASE_NEXT);
}

}  // namespace
