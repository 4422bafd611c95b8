// What the game.toml tests share: a scratch folder for fixture files, a
// clean environment, the start-up globals back at their built-in values,
// and the phase or the spread run with standard output captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "config/config_loader.h"
#include "core/dirty_ram_interp.h"
#include "core/psx_cycles.h"
#include "host/startup_game_config.h"
#include "host/startup_globals.h"
#include "host/startup_phases.h"
#include "input/host_pad.h"
#include "recorders.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

class GameConfigWorld : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        for (const char *name : {"PSX_IDLE_SKIP", "PSX_GL_FORCE_CPU_PRESENT", "PSX_OVERLAY_REGION_FLOOR", "APPIMAGE"})
            unsetenv(name);
        g_setter_calls.clear();
        g_overlay_region_floor = 0x98000;
        g_text_image_lo = 0x10000;
        g_idle_skip_enabled = -1;
        g_gl_fbo_present = 1;
        g_turbo_audio_sink_config_enabled = g_turbo_audio_sink_enabled = 0;
        // The globals a game.toml sets only when it gives a value.
        g_fmv_skip_end_total = 3;
        g_video_win_w = 0;
        controller_anti_deadzone = 0;
        g_disc_serials.clear();
        g_disc_netplay_fps.clear();
        s_picker_game_name = "Tolvane";
        g_active_config_path.clear();
    }

    fs::path root() const { return dir_.path(); }
    // A file under the scratch folder, its folders made first.
    fs::path write(const std::string &rel, const std::string &text) const {
        const fs::path p = root() / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    // A fixture of tests/host-gameconfig/data copied to rel.
    fs::path fixture(const std::string &name, const std::string &rel) const {
        std::ifstream in(fs::path(PSX_GAMECONFIG_DATA) / name, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_FALSE(text.empty()) << name;
        return write(rel, text);
    }

    // The phase for --game game (null: none) as the executable argv0
    // would run it; its standard output in out.
    StartupPhaseAnswer run_phase(const char *game, const std::string &argv0) {
        argv0_ = argv0;
        argv_[0] = argv0_.data();
        values = StartupValues();
        values.argc = 1;
        values.argv = argv_;
        values.cli_game_path = game;
        ::testing::internal::CaptureStdout();
        StartupPhaseAnswer answer = startup_game_config_phase(values);
        out = ::testing::internal::GetCapturedStdout();
        return answer;
    }
    // The spread of an in-memory configuration; its standard output in out.
    void spread(const TolvaneV4::GameConfig &cfg) {
        values = StartupValues();
        ::testing::internal::CaptureStdout();
        startup_game_config_spread(values, cfg);
        out = ::testing::internal::GetCapturedStdout();
    }
    // The widescreen hand-off alone.
    void widescreen(const TolvaneV4::GameConfig &cfg) { startup_apply_widescreen_config(cfg); }

    // The line of out that starts with prefix, without its line feed;
    // "<none>" when there is none.
    std::string line_starting(const std::string &prefix) const {
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(prefix, 0) == 0) return line;
        return "<none>";
    }

    StartupValues values;
    std::string out;

private:
    ScratchDir dir_{"host_gameconfig"};
    std::string argv0_;
    char *argv_[2] = {nullptr, nullptr};
};
