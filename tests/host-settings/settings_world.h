// What the settings-phase tests share: a scratch folder with the program
// in bin/ (its settings.toml beside it), a clean environment, the start-up
// globals back at their built-in values, the warning box recorded, and a
// phase run with standard output and error captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/runtime_files.h"
#include "host/startup_globals.h"
#include "host/startup_phases.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

// The warning boxes shown (title: text), for runs that are not headless.
extern std::vector<std::string> g_boxes_shown;

// Every environment variable the phases read, unset before each test.
inline const char *const kPhaseEnvironment[] = {
    "PSX_LOW_LATENCY_INPUT", "PSX_VSYNC", "PSX_SMOOTH_60FPS", "PSX_FRAME_INTERPOLATION",
    "PSX_FRAME_INTERPOLATION_FPS", "PSX_NO_LAUNCHER", "PSX_INTERNAL_RESOLUTION", "PSX_GEOMETRY_CORRECTION",
    "PSX_PERSPECTIVE_TEXTURING", "PSX_PGXP_CPU_MODE", "PSX_SCANLINES", "PSX_SCANLINE_STRENGTH", "APPIMAGE",
    "SDL_VIDEO_DRIVER"};

// The video, input and hotkey globals at their built-in values.
inline void reset_startup_globals() {
    g_video_renderer = STARTUP_RENDERER_OPENGL;
    g_video_scale = 1;
    g_video_internal_res = 0;
    g_video_internal_res_env = 0;
    g_video_ref_lines = 240;
    g_video_requested_scale = 1;
    g_video_scale_applies = true;
    g_video_win_w = 0;
    g_video_aa = 1;
    g_video_texfilter = 0;
    g_video_vsync = 1;
    g_video_fmv_filter = 0;
    g_video_geometry_correction = g_video_perspective_texturing = g_video_pgxp_cpu_mode = 0;
    g_video_pgxp_tolerance = 0.5f;
    g_video_screen = 0;
    g_video_scanlines = 0;
    g_video_scanline_strength = 0.5f;
    g_video_aspect_num = 4;
    g_video_aspect_den = 3;
    g_fullscreen = 0;
    g_low_latency_input = 1;
    g_frame_interpolation = g_frame_interpolation_fps = 0;
    g_smooth_60fps = 0;
    g_auto_skip_fmv = 0;
    g_audio_freq = 44100;
    g_audio_spu_hq = 0;
    g_rewind_enabled = 0;
    g_rewind_depth = 50;
    g_rewind_interval = 15;
    g_hotkey_pad_rewind = 1272;
    g_hotkey_pad_save_state_menu = 2040;
    g_hotkey_pad_fast_forward = 1528;
    g_hotkey_pad_fast_forward_toggle = 0;
    g_force_digital_pads = 0;
    g_offline_pad_count = 2;
    g_lnch_lobby_url.clear();
    g_lnch_settings_path.clear();
    g_active_config_path.clear();
    g_ws_engaged = true;
    g_ws_native_wide = 1;
    g_ws_anchor_addr = 0;
    g_ws_hud_sprt = 0;
    g_gl_fbo_present = 1;
    s_netplay_gl_present = s_netplay_sim_native_scale = 0;
    g_headless = 1;
}

class SettingsWorld : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        for (const char *name : kPhaseEnvironment) unsetenv(name);
        reset_startup_globals();
        g_boxes_shown.clear();
        launcher_warning_set_box([](const char *title, const char *text) {
            g_boxes_shown.push_back(std::string(title) + ": " + text);
        });
        program_ = (root() / "bin" / "program").string();
        fs::create_directories(root() / "bin");
        fresh_values();
    }
    void TearDown() override {
        launcher_warning_set_box(nullptr);
        for (const char *name : kPhaseEnvironment) unsetenv(name);
    }

    fs::path root() const { return dir_.path(); }
    fs::path bin() const { return root() / "bin"; }
    // A file under the scratch folder, its folders made first.
    fs::path write(const std::string &rel, const std::string &text) const {
        const fs::path p = root() / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    std::string read(const fs::path &p) const {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    // bin/settings.toml.
    fs::path settings(const std::string &text) const { return write("bin/settings.toml", text); }

    // The start-up values as the command line leaves them for the program
    // in bin/ with no options.
    void fresh_values() {
        values = StartupValues();
        argv_[0] = program_.data();
        values.argc = 1;
        values.argv = argv_;
    }

    // phase(values) with its output in out and err.
    StartupPhaseAnswer run(StartupPhaseAnswer (*phase)(StartupValues &)) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        StartupPhaseAnswer answer = phase(values);
        out = ::testing::internal::GetCapturedStdout();
        err = ::testing::internal::GetCapturedStderr();
        return answer;
    }
    // Any call with its output in out and err.
    template <class F> void capture(F &&call) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        call();
        out = ::testing::internal::GetCapturedStdout();
        err = ::testing::internal::GetCapturedStderr();
    }

    // Whether out (or err) holds line as a whole line.
    static bool has_line(const std::string &text, const std::string &line) {
        std::istringstream lines(text);
        for (std::string l; std::getline(lines, l);)
            if (l == line) return true;
        return false;
    }

    StartupValues values;
    std::string out, err;

private:
    ScratchDir dir_{"host_settings"};
    std::string program_;
    char *argv_[2] = {nullptr, nullptr};
};
