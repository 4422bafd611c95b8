// The launcher settings exchange (see launcher_exchange.h).
#include "host/launcher_exchange.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "cdrom/bios_find.h"
#include "cdrom/disc_choice.h"
#include "devices/sio.h"
#include "host/audio_neighbours.h"
#include "host/host_neighbours.h"
#include "host/netplay_launch.h"
#include "host/runtime_files.h"
#include "host/startup_settings.h"
#include "host/startup_video.h"

namespace fs = std::filesystem;
using TolvaneV4::UserSettings;

namespace {

// Carries settings from the running program to the launcher window and back.
// launcher_exchange_begin gathers globals and start-up values in a snapshot,
// launcher_settings_send turns it into the launcher's flat record, launcher_settings_take writes
// the answer into the same snapshot and from there into globals and start-up values, and
// launcher_exchange_save merges the snapshot into settings.toml. The calls belong in that order,
// because the take step falls back on what the begin step stored. A setting's set flag decides
// whether it replaces the file's value, so assign, which marks presence, and plain construction,
// which does not, are not interchangeable.
constexpr int kMaxLines = 8640;
constexpr int kRewindDepth = 50, kRewindInterval = 15;

// Ties one pad shortcut's member in the settings to the global the runtime reads and to the code
// used when no value is set, so the four shortcuts can be handled in loops.
struct PadShortcut {
    TolvaneV4::Setting<int32_t> UserSettings::*key;
    int *global;
    int fallback;
};
// The position in this table is the index into the record's shortcut_pads, and it matches the
// order of the host shortcut labels. The toggle's fallback is 0 where the others have a code.
const PadShortcut kPadShortcuts[] = {
    {&UserSettings::rewind_pad, &g_hotkey_pad_rewind, 1272},
    {&UserSettings::save_state_menu_pad, &g_hotkey_pad_save_state_menu, 2040},
    {&UserSettings::fast_forward_pad, &g_hotkey_pad_fast_forward, 1528},
    {&UserSettings::fast_forward_toggle_pad, &g_hotkey_pad_fast_forward_toggle, 0},
};

// text cut to the field and always terminated.
template <size_t N> void put_text(char (&field)[N], const std::string &text) {
    // The text goes through "%s" so that a percent sign in a path is copied as it is.
    std::snprintf(field, N, "%s", text.c_str());
}

// A field's text, read no further than the field.
template <size_t N> std::string field_text(const char (&field)[N]) { return std::string(field, strnlen(field, N)); }

// The path as the player will see it again: canonical when the file
// exists (weakly canonical, else absolute), else empty.
fs::path existing_canonical(const fs::path &path) {
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec)) return {};
    fs::path canonical = fs::weakly_canonical(path, ec);
    if (!ec) return canonical;
    canonical = TolvaneV4::host_absolute(path, ec);
    // If even the absolute form fails, the path is returned as given: it exists, so an empty
    // result would wrongly report it missing.
    return ec ? path : canonical;
}

// Zero and negative values both count as not given.
int rewind_or(int value, int fallback) { return value > 0 ? value : fallback; }

// Cross-multiplying compares ratios without rounding, so 32:18 equals 16:9 because 32 x 9 and 18 x
// 16 are both 288. The 64-bit products cannot overflow.
bool is_ratio(int num, int den, int w, int h) { return int64_t(num) * h == int64_t(den) * w; }

// Whole multiples of 320 columns, kept within 1 to 4: 960 gives 3, 1279 still gives 3, 1280 and
// above give 4, and 200 divides to 0 and is raised to 1.
int window_scale(int width) {
    if (width >= 1280) return 4;
    const int scale = width / 320;
    return scale < 1 ? 1 : scale;
}

// Anything outside the list on offer becomes 1, OpenGL, including 2 when Vulkan is not offered.
// Software also becomes 1 unless the settings file named it expressly.
int send_renderer(int renderer, bool offer_vulkan, bool software_chosen) {
    if (renderer < 0 || renderer > (offer_vulkan ? 2 : 1)) return 1;
    if (renderer == 0 && !software_chosen) return 1;
    return renderer;
}

int language_index(const StartupValues &v) {
    for (size_t i = 0; i < v.languages.size(); ++i)
        if (v.languages[i].code == v.language) return int(i);
    // An unknown code selects the first entry; with an empty list the index is harmless, because
    // the take step checks it against the list's size.
    return 0;
}

// A pad device text that names one pad rather than any.
bool names_one_pad(const std::string &device) {
    // launcher_source_from_device answers 2 for any text it does not know, so the general words
    // have to be excluded here by name.
    return launcher_source_from_device(device) == 2 && device != "auto" && device != "gamepad" &&
           device != "controller";
}

// Inverse of launcher_source_from_device, which loses detail. With a pad as source and no pad
// name, an old pad text is kept, so "auto" comes back as "auto", while an old "keyboard" becomes
// "gamepad".
std::string device_from_source(int source, const std::string &pad_name, const std::string &old_device) {
    if (source == 1) return "keyboard";
    if (source == 0) return "none";
    if (!pad_name.empty()) return pad_name;
    if (launcher_source_from_device(old_device) == 2) return old_device;
    return "gamepad";
}

// The internal resolution the launcher's answer leaves in force.
int internal_resolution_back(int record_value, const LauncherExchange &x) {
    // The launcher's own answer counts when it is -1 or a line count in range. Otherwise the
    // resolution in force before the launcher stays, and if that was 0 one is worked out from the
    // earlier scale, taken as at least 1.
    if ((record_value >= 1 && record_value <= kMaxLines) || record_value == -1) return record_value;
    if (x.internal_res_before != 0) return x.internal_res_before;
    return psx_ir_from_supersampling(x.scale_before > 0 ? x.scale_before : 1, g_video_ref_lines);
}

void take_video(const VorlinLauncherCSettings &r, UserSettings &s, const LauncherExchange &x) {
    s.fullscreen.assign(r.Fullscreen);
    s.window_width.assign(r.window_width);
    s.renderer.assign(r.renderer_choice);
    s.antialiasing.assign(r.antialiasing != 0);
    s.texture_filtering.assign(r.display_toggle != 0 ? 1 : 0);
    s.crt_filter.assign(r.display_choice);
    s.frame_interpolation.assign(r.frame_interp != 0);
    s.frame_interpolation_fps.assign(r.refresh_target);
    // Built without assign so that the value is carried but not marked as set; the same holds for
    // turbo_loads below.
    s.auto_skip_fmv = TolvaneV4::Setting<bool>(r.skip_fmv != 0);
    s.turbo_loads = TolvaneV4::Setting<bool>(r.turbo_loads != 0);
    s.geometry_correction.assign(r.geometry_correction != 0);
    s.perspective_texturing.assign(r.perspective_texturing != 0);
    // The record numbers the filters from 1, the settings from 0: 3 becomes 2, while 0 or 5 falls
    // back to 0.
    s.fmv_filter.assign(r.fmv_filter >= 1 && r.fmv_filter <= 4 ? r.fmv_filter - 1 : 0);
    s.scanlines.assign(r.scanlines != 0);
    // A negative strength leaves the snapshot's value alone; 50 percent is stored as 0.5.
    if (r.scanline_strength >= 0) s.scanline_strength.assign(r.scanline_strength / 100.0);
    // A DisplayAspect other than 1 or 2 leaves the ratio at the type's default.
    TolvaneV4::AspectRatio aspect;
    if (r.DisplayAspect == 1) aspect = {16, 9};
    else if (r.DisplayAspect == 2) aspect = {21, 9};
    s.aspect_ratio.assign(aspect);
    s.rewind.assign(r.rewind_enabled != 0);
    s.rewind_depth.assign(rewind_or(r.rewind_depth, kRewindDepth));
    s.rewind_interval.assign(rewind_or(r.rewind_interval, kRewindInterval));
    for (size_t i = 0; i < std::size(kPadShortcuts); ++i)
        (s.*kPadShortcuts[i].key).assign(startup_hotkey_pad_code(r.shortcut_pads[i], kPadShortcuts[i].fallback));

    // The renderer and one scale factor for its internal resolution.
    g_video_renderer = r.renderer_choice;
    const int lines = internal_resolution_back(r.internal_resolution_value, x);
    // The factor depends on the renderer, so g_video_renderer has to be updated before this call.
    const int factor = startup_scale_for_lines(lines, g_video_renderer, nullptr);
    g_video_scale = factor;
    g_video_internal_res = lines;
    // The stored supersampling stops at 4 while g_video_scale keeps the full factor: a factor of 6
    // runs as 6 and is stored as 4. The exact choice survives in internal_resolution.
    s.supersampling.assign(factor < 4 ? factor : 4);
    s.internal_resolution.assign(lines);
}

void take_audio_controller(const VorlinLauncherCSettings &r, UserSettings &s, const StartupValues &v) {
    s.frequency.assign(r.AudioFreq);
    s.spu_hq.assign(r.spu_hq != 0);
    // The volume goes straight to the host and has no place in the snapshot, so
    // launcher_exchange_save does not write it.
    host_volume_set(r.Volume);
    s.skip_launcher.assign(r.SkipLauncher != 0);
    // v.pad_device still holds the device from before the launcher here; launcher_settings_take
    // replaces it only at its end.
    s.pad_device[0].assign(device_from_source(r.player_source[0], field_text(r.pad_guid[0]), v.pad_device));
    // Percent to raw stick units, rounded down: 25 x 32767 / 100 gives 8191. The 64-bit product
    // keeps a large input from overflowing.
    const int raw = int(int64_t(r.Deadzone) * 32767 / 100);
    s.pad_deadzone[0].assign(raw);
    s.deadzone.assign(raw);
    // When a mod or the game's lock has settled the pad mode, the launcher's answer is ignored and
    // the start-up value stands.
    const bool mode_decided = g_mod_controller_mode_override >= 0 || v.lock_mode;
    s.pad_mode[0].assign(mode_decided ? v.pad_mode : r.pad_type[0]);
    s.multitap.assign(r.multitap != 0);
    s.multitap_analog.assign(r.multitap_analog != 0 && !g_force_digital_pads);
    // An index outside the list, or an empty list, leaves the snapshot's language as it was.
    if (r.language >= 0 && size_t(r.language) < v.languages.size())
        s.language.assign(v.languages[size_t(r.language)].code);
    // Zero means no choice. The member then stays unset, and the save keeps the disc number
    // already in the file.
    if (r.selected_disc > 0 && v.discs.size() > 1) s.disc_selected.assign(r.selected_disc);
}

void take_files(const VorlinLauncherCSettings &r, const char *result, UserSettings &s) {
    // Assigned even when empty: an empty text is how remember_bios_disc learns that no BIOS was
    // picked. The disc and card paths below keep their old values instead.
    s.bios_path.assign(fs::path(field_text(r.bios_path)));
    if (result && *result) s.disc_path.assign(fs::path(result));
    const std::string card1 = field_text(r.memcard_path_1), card2 = field_text(r.memcard_path_2);
    if (!card1.empty()) s.card1.assign(card1);
    if (!card2.empty()) s.card2.assign(card2);
    // Only a positive flag enables the card; both 0 and the -1 that launcher_settings_send uses
    // for off disable it.
    s.enable1.assign(r.memcard_flags[0] > 0);
    s.enable2.assign(r.memcard_flags[1] > 0);
    s.player_name.assign(field_text(r.lobby_player_name));
}

// The snapshot's values made the runtime's.
void apply_globals(const UserSettings &s, StartupValues &v) {
    g_video_aa = s.antialiasing.value ? 1 : 0;
    g_video_texfilter = s.texture_filtering.value;
    g_video_fmv_filter = s.fmv_filter.value;
    g_video_geometry_correction = s.geometry_correction.value;
    g_video_perspective_texturing = s.perspective_texturing.value;
    g_video_screen = s.crt_filter.value;
    if (s.scanlines.set) g_video_scanlines = s.scanlines.value ? 1 : 0;
    if (s.scanline_strength.set) g_video_scanline_strength = float(s.scanline_strength.value);
    // Comes after both scanline globals are settled, since it passes their current values on to
    // the renderer.
    gl_renderer_set_scanlines(g_video_scanlines, g_video_scanline_strength);
    v.fast_boot = s.fast_boot.value;
    v.bios_hle = s.bios_hle.value;
    g_fullscreen = s.fullscreen.value;
    g_frame_interpolation = s.frame_interpolation.value;
    g_frame_interpolation_fps = s.frame_interpolation_fps.value;
    g_video_aspect_num = s.aspect_ratio.value.aspect_num;
    g_video_aspect_den = s.aspect_ratio.value.aspect_den;
    g_audio_freq = s.frequency.value;
    g_audio_spu_hq = s.spu_hq.value;
    // Movie skip and turbo loads are switched off here whatever the launcher answered, because
    // they belong to the mods and not to the player's settings.
    g_auto_skip_fmv = 0;
    g_turbo_loads_enabled = 0;
    g_rewind_enabled = s.rewind.set ? s.rewind.value : 0;
    g_rewind_depth = s.rewind_depth.set ? rewind_or(s.rewind_depth.value, kRewindDepth) : kRewindDepth;
    g_rewind_interval = s.rewind_interval.set ? rewind_or(s.rewind_interval.value, kRewindInterval) : kRewindInterval;
    // An unset shortcut takes its fallback here, so the global does not keep an older binding.
    for (const PadShortcut &p : kPadShortcuts) *p.global = (s.*p.key).set ? (s.*p.key).value : p.fallback;
    v.skip_launcher = s.skip_launcher.value;
    g_video_win_w = s.window_width.value;
}

void apply_multitap_cards(const UserSettings &s, StartupValues &v) {
    g_offline_pad_count = 1;
    v.multitap = s.multitap.value;
    v.multitap_analog = s.multitap_analog.value;
    sio_set_multitap_analog(v.multitap_analog ? 1 : 0);
    // Skipped while digital pads are forced: the snapshot's value is then false by force, and
    // writing it would overwrite the game's own setting with something the player did not choose.
    if (!g_active_config_path.empty() && !g_force_digital_pads)
        TolvaneV4::upsert_game_toml_controller_bool(g_active_config_path, "multitap_analog", v.multitap_analog);
    if (s.card1.set) v.card1_path = s.card1.value;
    if (s.card2.set) v.card2_path = s.card2.value;
    v.card1_enabled = s.enable1.value;
    v.card2_enabled = s.enable2.value;
}

// The BIOS and disc the player chose, for this run and the next.
void remember_bios_disc(const UserSettings &s, bool bios_choice, const char *argv0, StartupValues &v) {
    const std::string bios = s.bios_path.value.string();
    if (bios_choice && !bios.empty()) {
        const fs::path found = existing_canonical(resolve_bios_path(bios, argv0));
        // A BIOS path that cannot be found is kept as entered rather than dropped.
        v.settings_bios_path = found.empty() ? bios : found.string();
        // Points into settings_bios_path, so that string must be assigned first and left unchanged
        // for as long as bios_path is used.
        v.bios_path = v.settings_bios_path.c_str();
        v.bios_chosen = true;
        write_cached_path(argv0, "bios.cfg", v.settings_bios_path);
    } else {
        // Also reached when the build offers no BIOS choice. The remembered path is replaced by an
        // empty one and the bundled BIOS takes over.
        write_cached_path(argv0, "bios.cfg", fs::path());
        v.bios_path = s_bundled_bios_rel.c_str();
        v.bios_chosen = false;
    }
    // The snapshot may already hold the disc from before the launcher, so this also runs, and
    // caches that disc again, when the player chose nothing new.
    if (s.disc_path.set && !s.disc_path.value.empty()) {
        v.default_disc_path = normalize_disc_path_for_launch(s.disc_path.value);
        v.cli_disc_path = nullptr;  // the launcher's choice replaced it
        write_cached_path(argv0, "disc.cfg", v.default_disc_path);
    }
}

}  // namespace

int launcher_source_from_device(const std::string &device) {
    // An empty text counts as no device, not as an unknown pad.
    if (device.empty() || device == "none") return 0;
    if (device == "keyboard") return 1;
    return 2;
}

std::string launcher_bios_preselect(const StartupValues &v, bool bios_choice, const char *argv0) {
    if (!bios_choice) return {};
    fs::path candidate;
    // A BIOS already chosen for this run goes ahead of the path remembered from an earlier one.
    if (v.bios_chosen && v.bios_path && *v.bios_path) candidate = v.bios_path;
    else candidate = read_cached_path(argv0, "bios.cfg");
    if (!candidate.empty()) {
        const fs::path found = existing_canonical(resolve_bios_path(candidate.string(), argv0));
        // A candidate that no longer exists is not reported; control falls through to the checks
        // below.
        if (!found.empty()) return found.string();
    }
    std::error_code ec;
    // The search for a retail BIOS is for a first start only: an existing bios.cfg prevents it
    // even when its path leads nowhere, and so does an error while checking.
    if (fs::exists(sidecar_cfg_path(argv0, "bios.cfg"), ec) || ec) return {};
    const fs::path retail = discover_retail_bios_near(argv0);
    if (retail.empty()) return {};
    // Recording the find makes bios.cfg the source on later starts, so the search is not repeated.
    write_cached_path(argv0, "bios.cfg", retail);
    std::fprintf(stderr, "tolvane: setup adopted retail BIOS %s\n", retail.c_str());
    return retail.string();
}

LauncherExchange launcher_exchange_begin(const StartupValues &v, const std::string &bios_text) {
    LauncherExchange x;
    const UserSettings file = TolvaneV4::load_user_settings(g_lnch_settings_path);
    // The file is read again because the global renderer cannot tell an express choice of software
    // from a default. send_renderer needs that difference.
    x.software_chosen = file.renderer.set && file.renderer.value == STARTUP_RENDERER_SOFTWARE;
    // The raw values are kept beside the snapshot, where a resolution of 0 is replaced below;
    // internal_resolution_back needs to see that 0.
    x.internal_res_before = g_video_internal_res;
    x.scale_before = g_video_scale;

    UserSettings &s = x.snapshot;
    s.renderer.assign(g_video_renderer);
    s.supersampling.assign(g_video_scale);
    s.internal_resolution.assign(g_video_internal_res != 0 ? g_video_internal_res : internal_resolution_for_launcher());
    // Without a known window width the setting's own default is assigned back, which also marks it
    // as set.
    s.window_width.assign(g_video_win_w > 0 ? g_video_win_w : s.window_width.value);
    s.antialiasing.assign(g_video_aa != 0);
    s.texture_filtering.assign(g_video_texfilter);
    s.fmv_filter.assign(g_video_fmv_filter);
    s.geometry_correction.assign(g_video_geometry_correction != 0);
    s.perspective_texturing.assign(g_video_perspective_texturing != 0);
    s.crt_filter.assign(g_video_screen);
    s.scanlines.assign(g_video_scanlines != 0);
    s.scanline_strength.assign(g_video_scanline_strength);
    s.fast_boot.assign(v.fast_boot);
    s.bios_hle.assign(v.bios_hle);
    s.fullscreen.assign(g_fullscreen);
    s.frame_interpolation.assign(g_frame_interpolation != 0);
    s.frame_interpolation_fps.assign(g_frame_interpolation_fps);
    s.aspect_ratio.assign({g_video_aspect_num, g_video_aspect_den});
    s.rewind.assign(g_rewind_enabled != 0);
    s.rewind_depth.assign(g_rewind_depth);
    s.rewind_interval.assign(g_rewind_interval);
    s.frequency.assign(g_audio_freq);
    s.spu_hq.assign(g_audio_spu_hq != 0);
    for (const PadShortcut &p : kPadShortcuts) (s.*p.key).assign(*p.global);
    s.skip_launcher.assign(v.skip_launcher);
    // Empty texts and paths are left unset from here on where guarded, so that the save does not
    // blank what the file holds.
    if (!v.player_name.empty()) s.player_name.assign(v.player_name);
    if (!g_lnch_lobby_url.empty()) s.lobby_url.assign(g_lnch_lobby_url);
    s.bios_path.assign(bios_text);
    if (!v.default_disc_path.empty()) s.disc_path.assign(v.default_disc_path);
    if (!v.memcard_dir.empty()) s.memcard_dir.assign(v.memcard_dir);
    if (!v.card1_path.empty()) s.card1.assign(v.card1_path);
    if (!v.card2_path.empty()) s.card2.assign(v.card2_path);
    s.enable1.assign(v.card1_enabled);
    s.enable2.assign(v.card2_enabled);
    s.multitap.assign(v.multitap);
    s.multitap_analog.assign(v.multitap_analog);
    s.language.assign(v.language);
    s.pad_device[0].assign(v.pad_device);
    s.pad_mode[0].assign(v.pad_mode);
    s.pad_deadzone[0].assign(v.deadzone);
    // An explicit deadzone of 0 is a valid choice, so only a negative value falls back to the
    // general one.
    s.deadzone.assign(v.explicit_deadzone >= 0 ? v.explicit_deadzone : v.deadzone);
    // Mod-owned: their values travel, never their presence.
    s.auto_skip_fmv = TolvaneV4::Setting<bool>(g_auto_skip_fmv != 0);
    s.turbo_loads = TolvaneV4::Setting<bool>(g_turbo_loads_enabled != 0);
    return x;
}

void launcher_settings_send(const LauncherExchange &x, const StartupValues &v, VorlinLauncherCSettings &r) {
    const UserSettings &s = x.snapshot;
    // Fields with no line below, such as those of further players, reach the launcher as zero.
    std::memset(&r, 0, sizeof r);
    const int num = s.aspect_ratio.value.aspect_num, den = s.aspect_ratio.value.aspect_den;
    r.OutputMethod = 2;
    r.WindowScale = window_scale(s.window_width.value);
    r.Fullscreen = s.fullscreen.value;
    r.LinearFiltering = s.texture_filtering.value != 0;
    r.widescreen = r.widescreen_host = (num == 16 && den == 9);
    r.EnableAudio = 1;
    r.AudioFreq = s.frequency.value;
    r.Volume = host_volume_get();
    r.player_source[0] = launcher_source_from_device(s.pad_device[0].value);
    // Adding 16383, half the divisor, rounds to the nearest percent and undoes the rounding down
    // in take_audio_controller: 8191 gives 835483 / 32767 = 25, where plain division would give
    // 24.
    r.Deadzone = int((int64_t(s.pad_deadzone[0].value) * 100 + 16383) / 32767);
    r.SkipLauncher = s.skip_launcher.value;
    r.pad_type[0] = s.pad_mode[0].value;
    r.DisplayAspect = is_ratio(num, den, 21, 9) ? 2 : is_ratio(num, den, 16, 9) ? 1 : 0;
    r.window_width = s.window_width.value;
    r.renderer_choice = send_renderer(s.renderer.value, v.offer_vulkan, x.software_chosen);
    r.internal_resolution = s.supersampling.value;
    r.antialiasing = s.antialiasing.value;
    r.display_toggle = s.texture_filtering.value;
    r.display_choice = s.crt_filter.value;
    r.frame_interp = s.frame_interpolation.value;
    r.refresh_target = s.frame_interpolation_fps.value;
    r.spu_hq = s.spu_hq.value;
    r.skip_fmv = s.auto_skip_fmv.value;
    r.turbo_loads = s.turbo_loads.value;
    r.language = language_index(v);
    put_text(r.bios_path, s.bios_path.value.string());
    // A card without a path of its own is shown as the standard file in the memory-card folder.
    put_text(r.memcard_path_1, (s.card1.set ? s.card1.value : v.memcard_dir / "card1.mcd").string());
    put_text(r.memcard_path_2, (s.card2.set ? s.card2.value : v.memcard_dir / "card2.mcd").string());
    r.memcard_flags[0] = s.enable1.value ? 1 : -1;
    r.memcard_flags[1] = s.enable2.value ? 1 : -1;
    put_text(r.lobby_player_name, s.player_name.set ? s.player_name.value : std::string());
    // General words such as "auto" are not sent as a pad name. The name then comes back empty and
    // device_from_source restores the old text.
    if (r.player_source[0] == 2 && names_one_pad(s.pad_device[0].value)) put_text(r.pad_guid[0], s.pad_device[0].value);
    r.geometry_correction = s.geometry_correction.value;
    r.perspective_texturing = s.perspective_texturing.value;
    r.multitap = s.multitap.value;
    r.multitap_analog = s.multitap_analog.value;
    for (size_t i = 0; i < std::size(kPadShortcuts); ++i)
        r.shortcut_pads[i] = startup_hotkey_pad_code((s.*kPadShortcuts[i].key).value, kPadShortcuts[i].fallback);
    r.rewind_depth = rewind_or(s.rewind_depth.value, kRewindDepth);
    r.rewind_interval = rewind_or(s.rewind_interval.value, kRewindInterval);
    const int fmv = s.fmv_filter.value;
    // Shifted up by one for the launcher, with values outside 0 to 3 sent as the first filter;
    // take_video shifts back.
    r.fmv_filter = (fmv >= 0 && fmv <= 3 ? fmv : 0) + 1;
    r.rewind_enabled = s.rewind.value;
    r.selected_disc = v.disc_number;
    r.scanlines = s.scanlines.value;
    // The added half rounds to the nearest percent, so a stored 0.29 that multiplies out just
    // under 29 is still sent as 29. An unset strength is sent as 50.
    r.scanline_strength = s.scanline_strength.set ? int(s.scanline_strength.value * 100.0 + 0.5) : 50;
    r.internal_resolution_value = s.internal_resolution.value;
}

void launcher_settings_take(const VorlinLauncherCSettings &r, const char *result, bool bios_choice,
                            LauncherExchange &x, StartupValues &v) {
    UserSettings &s = x.snapshot;
    // The three take steps complete the snapshot before anything is applied from it, because
    // apply_globals and its successors read the snapshot and not the record.
    take_video(r, s, x);
    take_audio_controller(r, s, v);
    take_files(r, result, s);
    netplay_take_launcher_request(r.netplay, v.netplay);
    apply_globals(s, v);
    apply_multitap_cards(s, v);
    // Without arguments argv0 is null, and it is passed on as such.
    const char *argv0 = v.argc > 0 && v.argv ? v.argv[0] : nullptr;
    remember_bios_disc(s, bios_choice, argv0, v);
    // Copied last, since the steps above compare the launcher's answers with the old start-up
    // values, the pad device and mode among them.
    v.language = s.language.value;
    v.pad_device = s.pad_device[0].value;
    v.pad_mode = s.pad_mode[0].value;
    v.deadzone = s.pad_deadzone[0].value;
    v.explicit_deadzone = s.deadzone.value;
}

bool launcher_exchange_save(const LauncherExchange &x, const char *argv0) {
    const fs::path path = exe_dir_from_argv(argv0) / "settings.toml";
    UserSettings merged = TolvaneV4::load_user_settings(path);
    // A file that could not be parsed contributes nothing; the merge then starts from defaults.
    if (merged.parse_failed) merged = UserSettings();
    const UserSettings &s = x.snapshot;
    // Every member the snapshot holds replaces the file's.
    auto over = [](auto &into, const auto &from) {
        // An unset member leaves the file's value, so a choice that was not made in this exchange
        // is not lost.
        if (from.set) into = from;
    };
    // Each setting needs its own line here: a member left out keeps the file's old value however
    // the launcher changed it.
    over(merged.renderer, s.renderer);
    over(merged.supersampling, s.supersampling);
    over(merged.internal_resolution, s.internal_resolution);
    over(merged.window_width, s.window_width);
    over(merged.antialiasing, s.antialiasing);
    over(merged.texture_filtering, s.texture_filtering);
    over(merged.fmv_filter, s.fmv_filter);
    over(merged.geometry_correction, s.geometry_correction);
    over(merged.perspective_texturing, s.perspective_texturing);
    over(merged.crt_filter, s.crt_filter);
    over(merged.scanlines, s.scanlines);
    over(merged.scanline_strength, s.scanline_strength);
    over(merged.fast_boot, s.fast_boot);
    over(merged.bios_hle, s.bios_hle);
    over(merged.fullscreen, s.fullscreen);
    over(merged.frame_interpolation, s.frame_interpolation);
    over(merged.frame_interpolation_fps, s.frame_interpolation_fps);
    over(merged.skip_launcher, s.skip_launcher);
    over(merged.player_name, s.player_name);
    over(merged.lobby_url, s.lobby_url);
    over(merged.aspect_ratio, s.aspect_ratio);
    over(merged.rewind, s.rewind);
    over(merged.rewind_depth, s.rewind_depth);
    over(merged.rewind_interval, s.rewind_interval);
    for (const PadShortcut &p : kPadShortcuts) over(merged.*p.key, s.*p.key);
    over(merged.spu_hq, s.spu_hq);
    over(merged.frequency, s.frequency);
    over(merged.bios_path, s.bios_path);
    over(merged.disc_path, s.disc_path);
    // Set by take_audio_controller for a multi-disc game with a disc picked; otherwise the number
    // in the file stays.
    over(merged.disc_selected, s.disc_selected);
    over(merged.memcard_dir, s.memcard_dir);
    over(merged.card1, s.card1);
    over(merged.card2, s.card2);
    over(merged.enable1, s.enable1);
    over(merged.enable2, s.enable2);
    over(merged.pad_device[0], s.pad_device[0]);
    over(merged.pad_mode[0], s.pad_mode[0]);
    over(merged.pad_deadzone[0], s.pad_deadzone[0]);
    over(merged.deadzone, s.deadzone);
    over(merged.multitap, s.multitap);
    over(merged.multitap_analog, s.multitap_analog);
    over(merged.language, s.language);
    // Mod-owned: never written back.
    merged.auto_skip_fmv = TolvaneV4::Setting<bool>();
    merged.turbo_loads = TolvaneV4::Setting<bool>();
    return TolvaneV4::save_user_settings(path, merged);
}
