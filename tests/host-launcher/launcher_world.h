// The hand-off's test world: the BIOS tests' scratch tree (the
// "executable" in bin/, images of our own bytes with forced CRC-32s, the
// registry chosen), the start-up values and the globals the exchange reads
// and writes set to a run's defaults, and the launcher window's double.
#pragma once

#include <string>

#include "config/config_loader.h"
#include "host/launcher_handoff.h"
#include "host/startup_globals.h"
#include "tests/bios-choice/bios_choice_support.h"
#include "window_double.h"

class LauncherWorld : public bctest::BiosTest {
protected:
    void SetUp() override {
        bctest::BiosTest::SetUp();
        g_window = WindowDouble{};
        argv0_ = exe();
        argv_[0] = argv0_.data();
        argv_[1] = nullptr;
        values = StartupValues{};
        values.argc = 1;
        values.argv = argv_;
        values.memcard_dir = exe_dir();
        g_lnch_settings_path = exe_dir() / "settings.toml";
        g_active_config_path.clear();
        g_lnch_lobby_url.clear();
        g_force_digital_pads = 0;
        g_mod_controller_mode_override = -1;
        g_offline_pad_count = 2;
        g_video_renderer = STARTUP_RENDERER_OPENGL;
        g_video_scale = 1;
        g_video_internal_res = 0;
        g_video_ref_lines = 240;
        g_video_win_w = 0;
        g_video_aa = 1;
        g_video_texfilter = 0;
        g_video_fmv_filter = 0;
        g_video_geometry_correction = g_video_perspective_texturing = 0;
        g_video_screen = 0;
        g_video_scanlines = 0;
        g_video_scanline_strength = 0.5f;
        g_video_aspect_num = 4;
        g_video_aspect_den = 3;
        g_fullscreen = 0;
        g_frame_interpolation = g_frame_interpolation_fps = 0;
        g_auto_skip_fmv = 0;
        g_turbo_loads_enabled = 0;
        g_rewind_enabled = 0;
        g_rewind_depth = 50;
        g_rewind_interval = 15;
        g_hotkey_pad_rewind = 1272;
        g_hotkey_pad_save_state_menu = 2040;
        g_hotkey_pad_fast_forward = 1528;
        g_hotkey_pad_fast_forward_toggle = 0;
        g_audio_freq = 44100;
        g_audio_spu_hq = 0;
    }

    // The hand-off with the window's double; what it wrote to stderr.
    LauncherHandoffAnswer open_launcher(std::string *err = nullptr) {
        LauncherHandoffAnswer answer = LAUNCHER_HANDOFF_AS_READ;
        const std::string log = bctest::stderr_of([&] { answer = launcher_handoff_run(values); });
        if (err) *err = log;
        return answer;
    }

    std::string read(const std::string &rel) const {
        std::ifstream in(at(rel), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    StartupValues values;

private:
    std::string argv0_;
    char *argv_[2] = {};
};
