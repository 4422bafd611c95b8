// The start-up's settings.toml phase: loading with its recovery, the
// overrides, the mod-owned settings and the display's environment.
#include "host/startup_settings.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "cdrom/disc_choice.h"
#include "devices/sio.h"
#include "host/runtime_files.h"
#include "host/startup_phases.h"
#include "host/startup_strings.h"

namespace fs = std::filesystem;
using TolvaneV4::Setting;
using TolvaneV4::UserSettings;

namespace {

// Carries the player's stored settings into the process globals and the StartupValues record in
// layers, where a later layer wins: the keys that are set, then the values forced back for mods,
// then environment variables. startup_settings_phase fixes that order. A key that isn't set leaves
// its target untouched, so whatever an earlier phase put there serves as the default.
constexpr int kPadDigital = 2;

// Converts to the target's own type, so a setting and the variable it feeds may differ in type;
// out keeps its earlier value when the key is unset.
template <class T, class U> void take(const Setting<T> &s, U &out) {
    if (s.set) out = U(s.value);
}

// The variable read as a decimal number (no number reads 0, values past
// int clamp); false when it is not set.
bool env_decimal(const char *name, int &out) {
    const char *v = std::getenv(name);
    if (!v) return false;
    // strtol stops at the first character that is no digit, so "60fps" gives 60, and it saturates
    // at the limits of long; the next line narrows the result where long is wider than int.
    long n = std::strtol(v, nullptr, 10);
    out = n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : int(n);
    return true;
}

void report_broken(const fs::path &path, const fs::path &bad, bool moved) {
    const std::string text =
        "settings.toml has a TOML syntax error, so ALL settings in it were ignored this run (renderer, BIOS/disc "
        "paths, everything).\n\n" +
        (moved ? "The broken file was preserved as:\n" + bad.string()
               : "The broken file was left at:\n" + path.string()) +
        "\n\nFix the syntax error and restore the file, or set your options again from the launcher (a fresh "
        "settings.toml will be written).";
    launcher_warning("Settings file ignored", text.c_str());
}

void apply_video(StartupValues &v, const UserSettings &s) {
    // The Vulkan check sits inside the test for a set key, so a renderer that was chosen elsewhere
    // is not compared with offer_vulkan here.
    if (s.renderer.set) {
        g_video_renderer = s.renderer.value;
        if (g_video_renderer == STARTUP_RENDERER_VULKAN && !v.offer_vulkan) {
            g_video_renderer = STARTUP_RENDERER_OPENGL;
            std::printf("tolvane: settings requested Vulkan, but this game does not offer Vulkan in the launcher; "
                        "using OpenGL.\n");
        }
    }
    // An empty name or address counts as not given, so a blank entry in the file can't erase the
    // earlier value.
    if (s.player_name.set && !s.player_name.value.empty()) v.player_name = s.player_name.value;
    if (s.lobby_url.set && !s.lobby_url.value.empty()) g_lnch_lobby_url = s.lobby_url.value;
    // Must come before the internal resolution is taken: a non-zero resolution beats the factor
    // when the scale is chosen, so it is cleared here. A file with supersampling 4 and internal
    // resolution 1080 still ends with 1080 in force, because the next take writes it back.
    if (s.supersampling.set) {
        g_video_scale = s.supersampling.value;
        g_video_internal_res = 0;
    }
    take(s.internal_resolution, g_video_internal_res);
    take(s.window_width, g_video_win_w);
    take(s.antialiasing, g_video_aa);
    take(s.texture_filtering, g_video_texfilter);
    take(s.fmv_filter, g_video_fmv_filter);
    take(s.geometry_correction, g_video_geometry_correction);
    take(s.perspective_texturing, g_video_perspective_texturing);
    take(s.crt_filter, g_video_screen);
    take(s.scanlines, g_video_scanlines);
    take(s.scanline_strength, g_video_scanline_strength);
    take(s.auto_skip_fmv, g_auto_skip_fmv);
    if (s.turbo_loads.set && s.turbo_loads.value)
        std::printf("tolvane: settings.toml [video] turbo_loads = true is DEPRECATED and ignored; enable the "
                    "\"Fast Loading (host pacing)\" mod instead. The stale key is dropped on the next settings "
                    "save.\n");
    take(s.fast_boot, v.fast_boot);
    take(s.bios_hle, v.bios_hle);
    take(s.fullscreen, g_fullscreen);
    // Both halves come from one setting, so the ratio is never mixed from two sources.
    if (s.aspect_ratio.set) {
        g_video_aspect_num = s.aspect_ratio.value.aspect_num;
        g_video_aspect_den = s.aspect_ratio.value.aspect_den;
    }
}

void apply_audio_rewind_hotkeys(const UserSettings &s) {
    take(s.frequency, g_audio_freq);
    take(s.spu_hq, g_audio_spu_hq);
    take(s.rewind, g_rewind_enabled);
    take(s.rewind_depth, g_rewind_depth);
    take(s.rewind_interval, g_rewind_interval);
    // The rows hold references to the record and the globals, so the loop writes straight into the
    // globals. The fallback applies only to a key that is set to an unrecognised code: rewind_pad
    // = 50 becomes 1272, while an unset key leaves the global alone.
    const struct {
        const Setting<int32_t> &key;
        int &code;
        int fallback;
    } hotkeys[] = {
        {s.rewind_pad, g_hotkey_pad_rewind, 1272},
        {s.save_state_menu_pad, g_hotkey_pad_save_state_menu, 2040},
        {s.fast_forward_pad, g_hotkey_pad_fast_forward, 1528},
        {s.fast_forward_toggle_pad, g_hotkey_pad_fast_forward_toggle, 0},
    };
    for (const auto &h : hotkeys)
        if (h.key.set) h.code = startup_hotkey_pad_code(h.key.value, h.fallback);
}

void apply_files(StartupValues &v, const UserSettings &s) {
    if (s.bios_path.set && !v.bios_chosen && !s.bios_path.value.empty()) {
        // string() returns a temporary, so the text is stored in the record before c_str() is
        // taken; that pointer holds only while settings_bios_path stays unchanged.
        v.settings_bios_path = s.bios_path.value.string();
        v.bios_path = v.settings_bios_path.c_str();
        v.bios_chosen = true;
    }
    // The path has to be in place before the disc selection below, which compares
    // default_disc_path with the roster.
    if (s.disc_path.set && !v.cli_disc_path) v.default_disc_path = normalize_disc_path_for_launch(s.disc_path.value);
    startup_settings_select_disc(v, s.disc_selected.set, s.disc_selected.value);
    take(s.memcard_dir, v.memcard_dir);
    take(s.card1, v.card1_path);
    take(s.card2, v.card2_path);
    take(s.enable1, v.card1_enabled);
    take(s.enable2, v.card2_enabled);
}

void apply_controller(StartupValues &v, const UserSettings &s) {
    take(s.multitap, v.multitap);
    // The SIO module and the record each hold this switch and must agree;
    // startup_settings_mod_owned updates the same pair.
    if (s.multitap_analog.set) {
        sio_set_multitap_analog(s.multitap_analog.value ? 1 : 0);
        v.multitap_analog = s.multitap_analog.value;
    }
    take(s.language, v.language);
    take(s.pad_device[0], v.pad_device);
    take(s.pad_mode[0], v.pad_mode);
    take(s.pad_deadzone[0], v.deadzone);
    take(s.deadzone, v.explicit_deadzone);
    g_offline_pad_count = 1;
    take(s.low_latency_input, g_low_latency_input);
    take(s.vsync, g_video_vsync);
    take(s.frame_interpolation, g_frame_interpolation);
    take(s.frame_interpolation_fps, g_frame_interpolation_fps);
}

}  // namespace

// A stored 0 is kept, not replaced, so it survives even where the fallback is non-zero. At the
// edges, 26, 111 and 1001 pass unchanged, while 27, 99, 112, 1000 and negative codes give the
// fallback.
int startup_hotkey_pad_code(int code, int fallback) {
    const bool names_shortcut = (code >= 1 && code <= 26) || (code >= 100 && code <= 111) || code > 1000;
    return code == 0 || names_shortcut ? code : fallback;
}

UserSettings startup_settings_load(const fs::path &path) {
    UserSettings s = TolvaneV4::load_user_settings(path);
    if (!s.parse_failed) return s;
    fs::path bad = path;
    // Appends to the whole name, giving "settings.toml.bad"; replacing the extension would give
    // "settings.bad".
    bad += ".bad";
    // One rename replaces an older backup in one step; when it fails both
    // stay as they were.
    std::error_code ec;
    // The error_code form reports failure through ec instead of throwing, so a folder that can't
    // be written to doesn't stop the start-up.
    fs::rename(path, bad, ec);
    report_broken(path, bad, !ec);
    // Whatever the reader had gathered in s is dropped for a fresh record, so no key from a
    // half-read file reaches startup_settings_apply.
    return UserSettings();
}

void startup_settings_apply(StartupValues &values, const UserSettings &s) {
    take(s.skip_launcher, values.skip_launcher);
    apply_video(values, s);
    apply_audio_rewind_hotkeys(s);
    apply_files(values, s);
    apply_controller(values, s);
}

// disc_number counts from 1. Without any discs nothing is changed. A path given by --disc, or a
// set of one disc, still gets a number but keeps its default path.
void startup_settings_select_disc(StartupValues &v, bool has_selected, int selected) {
    const int n = int(v.discs.size());
    if (n < 1) return;
    const bool roster_choice = !v.cli_disc_path && n > 1;
    if (has_selected) {
        // With three discs, a selection of 0 becomes 1 and 7 becomes 3, which keeps the index
        // below inside the roster.
        v.disc_number = selected < 1 ? 1 : selected > n ? n : selected;
        if (!roster_choice) return;
        const fs::path &candidate = v.discs[size_t(v.disc_number - 1)];
        // Compares file names without folder, extension or ASCII case, so "Game 2.cue" and "game
        // 2.bin" count as the same disc. The player's own path to that disc is then kept instead
        // of the roster's entry.
        const bool same = !v.default_disc_path.empty() && uppercase_ascii(v.default_disc_path.stem().string()) ==
                                                               uppercase_ascii(candidate.stem().string());
        const fs::path chosen = same ? v.default_disc_path : candidate;
        if (!chosen.empty()) v.default_disc_path = normalize_disc_path_for_launch(chosen);
    } else if (roster_choice) {
        // Adding 1 turns the roster index into a disc number; a negative index would give 0 or
        // less and is raised to disc 1 on the next line.
        v.disc_number = 1 + roster_index_for_disc(v.discs, v.default_disc_path);
        if (v.disc_number < 1) v.disc_number = 1;
    } else {
        v.disc_number = 1;
    }
}

void startup_settings_mod_owned(StartupValues &v, int game_pad_mode) {
    // Cleared first, so the flag follows the current lock alone and nothing remains from an
    // earlier call.
    g_force_digital_pads = 0;
    if (v.lock_mode) {
        v.pad_mode = game_pad_mode;
        if (game_pad_mode == kPadDigital) {
            g_force_digital_pads = 1;
            sio_set_multitap_analog(0);
            v.multitap_analog = false;
        }
    }
    if (g_auto_skip_fmv != 0) {
        std::printf("tolvane: Skip FMVs is mod-owned on PSX; ignoring the legacy Settings value\n");
        g_auto_skip_fmv = 0;
    }
    // Forces back only what is stored by now; startup_settings_environment runs afterwards, so
    // PSX_FRAME_INTERPOLATION can still switch it on.
    if (g_frame_interpolation != 0 || g_frame_interpolation_fps != 0) {
        std::printf("tolvane: Frame interpolation is mod-owned for this title; ignoring the legacy Settings value\n");
        g_frame_interpolation = 0;
        g_frame_interpolation_fps = 0;
    }
    // Compares the two parts and not the ratio, so 8:6 is rewritten to 4:3 too.
    if (g_video_aspect_num != 4 || g_video_aspect_den != 3) {
        std::printf("tolvane: widescreen is mod-owned on PSX; clamping display aspect %d:%d -> 4:3\n",
                    g_video_aspect_num, g_video_aspect_den);
        g_video_aspect_num = 4;
        g_video_aspect_den = 3;
    }
}

void startup_settings_environment(void) {
    int n = 0;
    if (env_decimal("PSX_LOW_LATENCY_INPUT", n)) g_low_latency_input = n != 0;
    if (env_decimal("PSX_VSYNC", n)) g_video_vsync = n;
    if (env_decimal("PSX_SMOOTH_60FPS", n)) g_smooth_60fps = n != 0;
    if (env_decimal("PSX_FRAME_INTERPOLATION", n)) g_frame_interpolation = n != 0;
    // 120 is taken and 0 is taken, but 60 is ignored and leaves the earlier rate in force.
    if (env_decimal("PSX_FRAME_INTERPOLATION_FPS", n) && (n == 0 || n > 89)) g_frame_interpolation_fps = n;
}

StartupPhaseAnswer startup_settings_phase(StartupValues &values) {
    const char *argv0 = values.argc > 0 && values.argv ? values.argv[0] : nullptr;
    const fs::path path = exe_dir_from_argv(argv0) / "settings.toml";
    // Published before loading, so the path is known even when the file is missing or broken.
    g_lnch_settings_path = path;
    // Must be saved before the settings are applied, since they may overwrite pad_mode; otherwise
    // a locked game would get the player's mode back instead of its own.
    const int game_pad_mode = values.pad_mode;
    startup_settings_apply(values, startup_settings_load(path));
    startup_settings_mod_owned(values, game_pad_mode);
    startup_settings_environment();
    return STARTUP_PHASE_NEXT;
}
