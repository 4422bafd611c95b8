// The launcher model's start-up, commit and getters, the renderer and
// internal-resolution reconciliations and the password save reader (see
// launcher_model.h). The image selection and the BIOS check are in
// launcher_model_media.cpp.
#include "launcher/launcher_model.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/launcher_files.h"
#include "launcher/launcher_password_record.h"

namespace {

constexpr const char *kUnbound = "(unbound)";
// Player 1's keys as the key-binding file ships them.
constexpr const char *kP1Defaults[12] = {"Up", "Down", "Left", "Right", "X", "Z",
                                         "S",  "A",    "D",    "C",     "Enter", "RShift"};
// The sets in this group are matched exactly by one_of. A value between two entries is replaced by
// the setting's default, not moved to the nearest entry: a rewind depth of 120 becomes 50.
constexpr int kRewindDepths[] = {50, 100, 150, 200};
constexpr int kRewindIntervals[] = {1, 4, 8, 12, 15, 30};
constexpr int kWindowWidths[] = {960, 1280, 1600, 1920};
constexpr int kRefreshTargets[] = {0, 90, 120, 144, 165, 240};
// Mouse buttons 1..3 by default: Cross, Circle, none.
constexpr int kDefaultMouseBinds[3] = {6, 5, -1};

// The password save record: magic, version, twelve digits 1..8, check.
constexpr const char (&kPasswordMagic)[8] = launcher_password::kMagic;
// launcher_model_password_reload indexes the record up to byte 21, so this size must not drop
// below 22: 8 bytes of magic, 1 of version, 12 digits and 1 check byte.
constexpr size_t kPasswordRecord = launcher_password::kRecordBytes;

// The capacity comes from the array type, so it cannot disagree with the field. A plain char
// pointer does not compile here.
template <size_t N>
void put(char (&field)[N], const char *text) {
    launcher_files_copy_text(field, N, text);
}

// With hi below lo the result can be hi: clamp_int(5, 0, -1) gives -1. Callers that pass a count
// minus one therefore check first that the count is positive.
int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

template <size_t N>
bool one_of(int v, const int (&set)[N]) {
    for (int x : set)
        if (x == v) return true;
    return false;
}

// Folds only A to Z, independent of the locale. The loop stops at the first terminator, and the
// last compare then demands that both texts end there, so "rom.cfg" and "ROM.CFG" match but
// "rom.cfg" and "rom.cfg2" do not.
bool same_ci(const char *a, const char *b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return *a == *b;
}

// The host's copies, callbacks, lists, limits and offers from the
// configuration, and the disc set.
void copy_config(LauncherModel *m, const VorlinLauncherCConfig *c) {
    // Texts passed through put are copied into the model. The lists, callbacks and remaining texts
    // below are kept as the host's own pointers, so the host must keep what they point to alive
    // for as long as the model is used.
    put(m->title, c->title ? c->title : "Unknown Game");
    put(m->region_text, c->region_text);
    put(m->platform_name, c->platform_name);
    put(m->rom_cache_name, c->rom_cache_name);
    m->offers_view_mode = c->offers_view_mode;
    m->offers_audio_pack = c->offers_audio_pack;
    put(m->audio_pack_source, c->audio_pack_source);
    put(m->save_path, c->save_path);
    m->offers_light_gun = c->offers_light_gun;
    m->offers_integer_scale = c->offers_integer_scale;
    m->offers_hd_pack = c->offers_hd_pack;
    m->capture_layout = c->capture_layout;
    // The password slots: a text file, a binary save, then the save's
    // size and the record's offset carried as integers.
    put(m->password_text_path, c->password_paths[0]);
    put(m->password_save_path, c->password_paths[1]);
    // These two slots hold plain numbers in pointer type and must not be dereferenced or passed on
    // as paths: a slot holding the pointer value 0x200 yields 512.
    m->password_save_size = int(reinterpret_cast<intptr_t>(c->password_paths[2]));
    m->password_save_offset = int(reinterpret_cast<intptr_t>(c->password_paths[3]));
    put(m->config_ini_path, c->config_ini_path);
    put(m->keybinds_path, c->keybinds_path);
    m->in_game = c->in_game;

    m->disc_verify = c->disc_verify;
    m->memcard_inspect = c->memcard_inspect;
    m->pak_inspect = c->pak_inspect;
    m->bios_verify = c->bios_verify;
    m->bios_verify_ex = c->bios_verify_ex;
    m->renderer_label_fn = c->renderer_label_fn;
    m->persist_setup = c->persist_setup;
    m->persist_disc_set = c->persist_disc_set;
    m->persist_user = c->persist_user;
    m->host_persists_only = c->host_persists_only;
    m->netplay_activated = c->netplay_activated;
    m->codegen_available = c->codegen_available;
    // When code generation is unavailable this group is skipped and keeps the zeros from
    // launcher_model_init. can_rebuild is then 0 too, which makes the start-up count the toolchain
    // as done.
    if (c->codegen_available) {
        m->disc_convert = c->disc_convert;
        m->regen_label = c->regen_label;
        m->regen_hint = c->regen_hint;
        m->generate = c->generate;
        m->generate_label = c->generate_label;
        m->generate_progress_text = c->generate_progress_text;
        m->generate_done_text = c->generate_done_text;
        m->bios_prepare = c->bios_prepare;
        m->bios_prepare_title = c->bios_prepare_title;
        m->bios_prepare_note = c->bios_prepare_note;
        m->bios_prepare_button = c->bios_prepare_button;
        m->bios_prepare_progress_text = c->bios_prepare_progress_text;
        m->bios_prepare_done_text = c->bios_prepare_done_text;
        m->rebuild = c->rebuild;
        m->rebuild_progress_text = c->rebuild_progress_text;
        m->rebuild_done_text = c->rebuild_done_text;
        m->pgo_optimize = c->pgo_optimize;
        m->pgo_progress_text = c->pgo_progress_text;
        m->pgo_done_text = c->pgo_done_text;
        m->fmv_timing = c->fmv_timing;
        m->fmv_timing_progress_text = c->fmv_timing_progress_text;
        m->fmv_timing_done_text = c->fmv_timing_done_text;
        m->toolchain_ready = c->toolchain_ready;
        m->ensure_toolchain = c->ensure_toolchain;
        m->toolchain_update_available = c->toolchain_update_available;
        m->toolchain_repair_note = c->toolchain_repair_note;
        m->can_generate = c->can_generate;
        m->rebuild_after_generate = c->rebuild_after_generate;
        m->relaunch_after_build = c->relaunch_after_build;
        m->sources_missing = c->sources_missing;
        m->can_rebuild = c->can_rebuild;
    }

    m->renderer_labels = c->renderer_labels;
    m->renderer_ids = c->renderer_ids;
    m->renderer_count = c->renderer_count;
    m->renderer_note = c->renderer_note;
    m->resolution_labels = c->resolution_labels;
    m->resolution_values = c->resolution_values;
    m->resolution_count = c->resolution_count;
    m->resolution_note = c->resolution_note;
    // Both the flag and the callback table are needed. Otherwise m->netplay stays null, which
    // later code tests as "no netplay", and the seat limit stays 0, which makes repair_settings
    // reset the seat to 0.
    if (c->netplay_enabled && c->netplay) {
        m->netplay = c->netplay;
        m->netplay_seat_source = c->netplay_seat_source;
        m->netplay_seat_limit = c->netplay_seat_source ? clamp_int(c->netplay_seat_limit, 0, 16) : 0;
    }
    m->mod_provider = c->mod_provider;

    // 0 stands for no count given and becomes 2, while a negative count becomes 1.
    // launcher_model_init may lower the result again to the profile's limit.
    m->player_count = c->player_count == 0 ? 2 : clamp_int(c->player_count, 1, LAUNCHER_MAX_PLAYERS);
    m->min_players = c->min_players <= 0 ? 2 : c->min_players;
    // The maximum is raised to the minimum, never the reverse, so the range is not empty: a
    // minimum of 4 with a maximum of 2 gives 4 to 4.
    m->max_players = c->max_players < m->min_players ? m->min_players : c->max_players;
    m->expected_crc32 = c->expected_crc32;
    m->has_expected_crc32 = c->has_expected_crc32;
    m->expected_sha256 = c->expected_sha256;
    // A null list forces its count to 0, here and for the other lists below that test their
    // pointer. Code that checks only the count then never indexes a null list, and
    // launcher_model_rom_verified does not demand a hash that has no list.
    m->expected_sha256_count = c->expected_sha256 ? c->expected_sha256_count : 0;
    m->expected_sha1 = c->expected_sha1;
    m->expected_sha1_count = c->expected_sha1 ? c->expected_sha1_count : 0;
    m->has_controllers = c->has_controllers;
    m->offers_analog = c->offers_analog;
    m->default_pad_type = clamp_int(c->default_pad_type, 0, 2);
    m->controller_panel_flag = c->controller_panel_flag;
    m->aspect_mask = c->aspect_mask;
    m->offers_window_sizes = c->offers_window_sizes;
    m->offers_renderer = c->offers_renderer;
    m->offers_internal_resolution = c->offers_internal_resolution;
    m->offers_screen_layout = c->offers_screen_layout;
    m->offers_display_toggle = c->offers_display_toggle;
    m->offers_display_choice = c->offers_display_choice;
    m->offers_refresh_target = c->offers_refresh_target;
    m->offers_spu_quality = c->offers_spu_quality;
    m->screen_layout_flag_a = c->screen_layout_flag_a;
    m->video_flag_b = c->video_flag_b;
    m->screen_layout_flag_b = c->screen_layout_flag_b;
    m->bios_step = c->bios_step;
    m->offers_deadzone = c->offers_deadzone;
    put(m->media_noun, c->media_noun ? c->media_noun : "ROM");
    m->languages = c->languages;
    m->language_count = c->languages ? c->language_count : 0;
    m->aspect_labels = c->aspect_labels;
    m->aspect_label_count = c->aspect_labels ? c->aspect_label_count : 0;
    m->aspect_row_text = c->aspect_row_text;
    m->aspect_row_text2 = c->aspect_row_text2;
    m->offers_experimental = c->offers_experimental;
    m->audio_devices = c->audio_devices;
    m->audio_device_extra = c->audio_device_extra;
    m->pak_ports = clamp_int(c->pak_ports, 0, 4);
    m->offers_binds_page = c->offers_binds_page;
    m->offers_mouse = c->offers_mouse;
    m->offers_adaptive_view = c->offers_adaptive_view;
    m->offers_motion = c->offers_motion;
    m->offers_scaling_filter = c->offers_scaling_filter;
    m->offers_bg_smoothing = c->offers_bg_smoothing;
    m->display_layouts = c->display_layouts;
    m->display_layout_count = c->display_layouts ? c->display_layout_count : 0;
    m->offers_rewind = c->offers_rewind;
    m->offers_vsync = c->offers_vsync;
    m->offers_assist = c->offers_assist;
    m->offers_assist_binds = c->offers_assist_binds;
    m->assist_binds = c->assist_binds;
    m->host_shortcut_labels = c->host_shortcut_labels;
    m->host_shortcut_count = clamp_int(c->host_shortcut_count, 0, 8);
    m->identity_flag = c->identity_flag;
    put(m->identity_text, c->identity_text);
    m->extra_text = c->extra_text;
    m->credits_text = c->credits_text;
    m->pages_pointer = c->pages_pointer;
    m->pages_flag = c->pages_flag;
    m->offers_shader = c->offers_shader;
    m->offers_fmv_filter = c->offers_fmv_filter;
    m->offers_rom_patch = c->offers_rom_patch;
    m->rom_patch_pointers[0] = c->rom_patch_pointers[0];
    m->rom_patch_pointers[1] = c->rom_patch_pointers[1];
    m->rom_patch_release = c->rom_patch_release;
    m->offers_virtual_stylus = c->offers_virtual_stylus;
    m->offers_solar = c->offers_solar;
    m->offers_frame_blend = c->offers_frame_blend;
    m->offers_run_ahead = c->offers_run_ahead;
    m->offers_display_aspect = c->offers_display_aspect;
    m->hotkeys_flag = c->hotkeys_flag;
    m->offers_scanlines = c->offers_scanlines;
    m->rom_patterns = c->rom_patterns;
    m->rom_pattern_count = c->rom_patterns ? c->rom_pattern_count : 0;
    m->rom_filter_label = c->rom_filter_label;
    m->bios_status_text = c->bios_status_text;
    m->bios_patterns = c->bios_patterns;
    m->bios_pattern_count = c->bios_patterns ? c->bios_pattern_count : 0;
    m->bios_filter_label = c->bios_filter_label;
    m->icon_path = c->icon_path;

    // The disc set: the leading entries that name a path, at most eight.
    if (c->discs && c->disc_count >= 1) {
        // The count ends at the first entry without a path, even if later ones have one: paths A,
        // B, none, D give two discs. Keeping the set contiguous lets a disc index address the
        // host's array directly. If the first entry has no path, the model keeps no set at all.
        int n = 0;
        while (n < c->disc_count && n < LAUNCHER_MAX_DISCS && c->discs[n].path && c->discs[n].path[0]) ++n;
        if (n > 0) {
            m->discs = c->discs;
            m->disc_count = n;
        }
    }
}

// The settings copy's values kept inside their sets.
void repair_settings(LauncherModel *m, const VorlinLauncherCConfig *c) {
    VorlinLauncherCSettings &s = m->settings;
    // A limit of 0 makes this test true for any seat, so without a seat source the seat is 0.
    if (s.netplay_seat < 0 || s.netplay_seat >= m->netplay_seat_limit) s.netplay_seat = 0;
    // selected_disc counts from 1 and disc_index from 0. With three discs, 2 gives index 1, 0
    // gives index 0 and 9 gives index 2; without a disc set the index is -1.
    m->disc_index = m->disc_count > 0 ? clamp_int(s.selected_disc - 1, 0, m->disc_count - 1) : -1;
    if (!one_of(s.rewind_depth, kRewindDepths)) s.rewind_depth = 50;
    if (!one_of(s.rewind_interval, kRewindIntervals)) s.rewind_interval = 15;
    if (m->offers_rom_patch) {
        // A patch cannot be enabled without a path. When patches are not offered at all, the
        // stored path is dropped as well.
        if (!s.rom_patch_path[0]) s.rom_patch_enabled = 0;
    } else {
        s.rom_patch_enabled = 0;
        s.rom_patch_path[0] = 0;
    }
    // Cleared whether or not patches are offered, so values the host passed in do not carry over
    // into this run.
    s.rom_patch_source[0] = 0;
    s.rom_patch_sha1[0] = 0;
    s.rom_patch_crc[0] = 0;
    if (s.netplay_players < m->min_players) s.netplay_players = m->min_players;
    if (s.netplay_players > m->max_players) s.netplay_players = m->max_players;
    // Both default tables must be given, or neither is used. A stored 0 counts as unset and takes
    // the default, so a 0 survives only where the default is 0 as well. Entries past
    // host_shortcut_count are left as they came.
    if (c && c->shortcut_key_defaults && c->shortcut_pad_defaults) {
        std::memcpy(m->shortcut_key_defaults, *c->shortcut_key_defaults, sizeof m->shortcut_key_defaults);
        std::memcpy(m->shortcut_pad_defaults, *c->shortcut_pad_defaults, sizeof m->shortcut_pad_defaults);
        for (int i = 0; i < m->host_shortcut_count; ++i) {
            if (s.shortcut_keys[i] == 0) s.shortcut_keys[i] = m->shortcut_key_defaults[i];
            if (s.shortcut_pads[i] == 0) s.shortcut_pads[i] = m->shortcut_pad_defaults[i];
        }
    } else {
        // Without the host's tables, the bindings the launcher was started with serve as the
        // defaults.
        std::memcpy(m->shortcut_key_defaults, s.shortcut_keys, sizeof m->shortcut_key_defaults);
        std::memcpy(m->shortcut_pad_defaults, s.shortcut_pads, sizeof m->shortcut_pad_defaults);
    }
    if (m->offers_scaling_filter) {
        s.LinearFiltering = s.LinearFiltering ? 1 : 0;
        // The two filters exclude each other and LinearFiltering wins: 1 and 1 become 1 and 0. It
        // has to be settled on the line before, because this one reads it.
        s.alt_filter = s.LinearFiltering ? 0 : (s.alt_filter ? 1 : 0);
    }
    if (m->offers_frame_blend) s.FrameBlend = s.FrameBlend ? 1 : 0;
    if (m->offers_run_ahead) s.RunAhead = clamp_int(s.RunAhead, 0, 4);
    // The whole 240-byte request block.
    std::memset(&s.netplay, 0, sizeof s.netplay);
    std::memset(s.netplay_reserved, 0, sizeof s.netplay_reserved);
}

// The netplay identity and the netplay pages' defaults.
void netplay_identity(LauncherModel *m) {
    VorlinLauncherCSettings &s = m->settings;
    VorlinLauncherCNetplayCallbacks *np = m->netplay;
    // The host is asked only while the settings hold no name, so a stored name wins. This comes
    // before the copy to np_player_name, which then takes either one.
    if (!s.lobby_player_name[0] && np && np->suggested_player_name) {
        put(s.lobby_player_name, np->suggested_player_name(np->user_data, s.lobby_player_name));
    }
    put(m->np_player_name, s.lobby_player_name);
    // "Ann" gives "Ann's Lobby". With no name the lobby name stays empty, as the model was zeroed.
    if (m->np_player_name[0])
        std::snprintf(m->np_lobby_name, sizeof m->np_lobby_name, "%s's Lobby", m->np_player_name);
    if (np && np->lobby_server_url) put(m->np_lobby_address, np->lobby_server_url(np->user_data));
    put(m->np_port, "7777");
    put(m->np_status, "Detecting...");
    put(m->np_direct_address, "127.0.0.1");
    put(m->np_direct_port, "7777");
    m->np_counter_a = 6;
    m->np_counter_b = 10;
    m->np_seat = -1;
    m->np_lobby_selected = -1;
}

// Pad types valid for the profile.
void repair_pad_types(LauncherModel *m) {
    VorlinLauncherCSettings &s = m->settings;
    // Without controllers the stored types are left untouched. The profile must already be chosen,
    // as its list decides which types are valid.
    if (!m->has_controllers) return;
    const LauncherSystemProfile *p = m->profile;
    for (int i = 0; i < LAUNCHER_MAX_PLAYERS; ++i) {
        // Without the analog offer the stored choice is overridden for all players, even if the
        // profile lists other types.
        if (!m->offers_analog) {
            s.pad_type[i] = m->default_pad_type;
        } else if (p && p->pad_types && p->pad_type_count > 0) {
            bool listed = false;
            for (int k = 0; k < p->pad_type_count; ++k) listed = listed || p->pad_types[k] == s.pad_type[i];
            // A type missing from the profile's list falls back to the list's first entry, so the
            // order of that list matters.
            if (!listed) s.pad_type[i] = p->pad_types[0];
        } else {
            // With no list to check against, only an unset type is filled in. The source test
            // comes second so that a player whose source is 1 ends with type 2 whatever was
            // stored.
            if (s.pad_type[i] == 0) s.pad_type[i] = 1;
            if (s.player_source[i] == 1) s.pad_type[i] = 2;
        }
    }
}

// The display aspect and layout.
void repair_display_aspect(LauncherModel *m) {
    VorlinLauncherCSettings &s = m->settings;
    // The host's labels take precedence over the mask. With neither, DisplayAspect keeps the value
    // it came with.
    if (m->aspect_labels && m->aspect_label_count > 0) {
        s.DisplayAspect = clamp_int(s.DisplayAspect, 0, m->aspect_label_count - 1);
    } else if (m->aspect_mask) {
        const int was = s.DisplayAspect;
        int v = was < 1 ? 0 : was > 2 ? 2 : was;
        // Bit v of the mask permits aspect v, and 0 needs no bit. A refused 2 falls to 1 if that
        // is permitted, otherwise to 0; a refused 1 falls to 0. With mask 2, a stored 2 becomes 1;
        // with mask 4, a stored 1 becomes 0 and a stored 2 stays.
        if (v > 0 && !(m->aspect_mask & (1 << v))) v = (m->aspect_mask & 2) && v == 2 ? 1 : 0;
        s.DisplayAspect = v;
    }
    s.display_layout = m->display_layout_count > 0 ? clamp_int(s.display_layout, 0, m->display_layout_count - 1) : 0;
}

// Video, timing, language, dead zone, mouse and seats.
void repair_video_and_input(LauncherModel *m) {
    VorlinLauncherCSettings &s = m->settings;
    if (m->offers_window_sizes && !one_of(s.window_width, kWindowWidths)) s.window_width = 960;
    if (m->offers_internal_resolution) {
        s.internal_resolution = s.internal_resolution == 0 ? 1 : clamp_int(s.internal_resolution, 1, 4);
        // internal_resolution is held to 1..4 here, while internal_resolution_value is a separate
        // field that this call checks against the host's list.
        launcher_model_apply_internal_resolution_settings(m);
    }
    if (m->offers_display_choice) {
        // The last valid index comes from the profile's choices, or is 3 when the profile lists
        // none. A profile with three choices gives a limit of 2.
        const int limit = m->profile && m->profile->display_choices && m->profile->display_choice_count > 0
                              ? m->profile->display_choice_count - 1
                              : 3;
        s.display_choice = clamp_int(s.display_choice, 0, limit);
    }
    if (m->offers_display_toggle) s.display_toggle = s.display_toggle ? 1 : 0;
    // Out of range on either side goes to 4, not to the nearer end, so an unset 0 becomes 4.
    if (m->offers_fmv_filter && (s.fmv_filter < 1 || s.fmv_filter > 4)) s.fmv_filter = 4;
    launcher_model_apply_renderer_settings(m);

    if (m->offers_refresh_target && !one_of(s.refresh_target, kRefreshTargets)) s.refresh_target = 0;
    if (m->offers_vsync && (s.VSync < 1 || s.VSync > 3)) s.VSync = 1;
    if (m->languages && m->language_count > 0) s.language = clamp_int(s.language, 0, m->language_count - 1);
    if (m->offers_deadzone) {
        // Rounds down to a multiple of 5 before clamping: 23 becomes 20, 4 becomes 0, and 58
        // becomes 55 and then 50. Player 2 takes player 1's result, so a different stored
        // DeadzoneP2 is not kept.
        const int dz = clamp_int(s.Deadzone - s.Deadzone % 5, 0, 50);
        s.Deadzone = s.DeadzoneP2 = dz;
    }
    if (m->offers_mouse) {
        // Written as a negated compare so that a NaN lands here along with zero and negative
        // values. Such a sensitivity counts as never set up, so player 1's source and the mouse
        // buttons are reset with it; a positive value outside 0.01 to 0.5 is only clamped.
        if (!(s.mouse_sensitivity > 0.0f)) {
            s.player_source[0] = 1;
            s.mouse_sensitivity = 0.06f;
            std::memcpy(s.mouse_binds, kDefaultMouseBinds, sizeof s.mouse_binds);
        } else if (s.mouse_sensitivity < 0.01f) {
            s.mouse_sensitivity = 0.01f;
        } else if (s.mouse_sensitivity > 0.5f) {
            s.mouse_sensitivity = 0.5f;
        }
    }
    if (m->offers_motion) {
        // The negated compare catches NaN too. Unset goes to 1.0, while a small positive scale
        // such as 0.1 is raised to 0.25.
        if (!(s.motion_scale > 0.0f)) s.motion_scale = 1.0f;
        else if (s.motion_scale < 0.25f) s.motion_scale = 0.25f;
        else if (s.motion_scale > 4.0f) s.motion_scale = 4.0f;
    }
    // 0 means unset and becomes 8, while other values are clamped: 40 becomes 16 and -1 becomes 1.
    // Profiles without the seat option leave the field alone.
    if (m->profile && m->profile->seat_option) s.seat_count = s.seat_count == 0 ? 8 : clamp_int(s.seat_count, 1, 16);
}

// The file a sidecar's first line names, when it opens: the sidecar under
// its own name, else beside the running executable.
bool sidecar_pick(const char *name, char *out, size_t capacity) {
    // Reading the line is not enough: the file it names must open too, so a sidecar pointing at a
    // moved image falls through to the next place. out serves as scratch space here and may hold a
    // rejected path until it is overwritten or emptied below.
    if (launcher_files_read_first_line(name, out, capacity) && launcher_files_opens(out)) return true;
    char dir[LAUNCHER_PATH_BYTES];
    if (launcher_files_exe_dir(dir, sizeof dir)) {
        char path[2 * LAUNCHER_PATH_BYTES];
        // Only the last part of the name is used beside the executable, so "cfg/rom.cfg" is looked
        // up there as "rom.cfg".
        std::snprintf(path, sizeof path, "%s/%s", dir, launcher_files_name_part(name));
        if (launcher_files_read_first_line(path, out, capacity) && launcher_files_opens(out)) return true;
    }
    out[0] = 0;
    return false;
}

// The image to select: the given path when it opens, else what a sidecar
// names (the host's cache name, then rom.cfg, then disc.cfg), else the
// given path.
void pick_image(LauncherModel *m, const char *image_path, char *out, size_t capacity) {
    if (launcher_files_opens(image_path)) {
        launcher_files_copy_text(out, capacity, image_path);
        return;
    }
    const char *cache = m->rom_cache_name[0] ? m->rom_cache_name : "rom.cfg";
    const char *cache_name = launcher_files_name_part(cache);
    if (sidecar_pick(cache, out, capacity)) return;
    // The name tests keep the same sidecar from being tried twice. Without a host cache name the
    // first try was already rom.cfg, so this line is skipped and disc.cfg comes next.
    if (!same_ci(cache_name, "rom.cfg") && sidecar_pick("rom.cfg", out, capacity)) return;
    if (!same_ci(cache_name, "disc.cfg") && sidecar_pick("disc.cfg", out, capacity)) return;
    launcher_files_copy_text(out, capacity, image_path);
}

// The two memory cards.
void inspect_memcards(LauncherModel *m) {
    if (!m->memcard_inspect) return;
    const char *paths[2] = {m->settings.memcard_path_1, m->settings.memcard_path_2};
    for (int slot = 0; slot < 2; ++slot) {
        if (!paths[slot][0]) continue;
        // The record starts zeroed, so any field the host's callback does not fill reads as not
        // formatted or not in use.
        VorlinLauncherCMemcard card{};
        // A failed inspection leaves the slot as launcher_model_init zeroed it, with inspected at
        // 0. That keeps an unreadable card distinct from one that was read but is not formatted.
        if (!m->memcard_inspect(paths[slot], &card)) continue;
        LauncherMemcardSlot &kept = m->memcard[slot];
        kept.inspected = 1;
        kept.formatted = card.formatted ? 1 : 0;
        kept.block_mask = 0;
        // Bit i stands for block i, so blocks 0 and 3 in use give a mask of 0x9. The 15 blocks fit
        // the 16-bit mask with the top bit unused.
        for (int i = 0; i < 15; ++i)
            if (card.in_use[i]) kept.block_mask = uint16_t(kept.block_mask | (1u << i));
    }
}

// The binding labels, and the captures cleared.
void fill_labels(LauncherModel *m) {
    // The profile's button count is capped at LAUNCHER_MAX_BUTTONS, the bound for the label rows.
    // The i < 12 test below guards kP1Defaults, which is shorter than a row may be; buttons past
    // it start unbound.
    const int n = m->profile ? clamp_int(m->profile->pad_button_count, 0, LAUNCHER_MAX_BUTTONS) : 12;
    for (int p = 0; p < LAUNCHER_MAX_PLAYERS; ++p) {
        for (int i = 0; i < n; ++i) {
            put(m->key_labels[p][i], p == 0 && i < 12 ? kP1Defaults[i] : kUnbound);
            put(m->alt_key_labels[p][i], kUnbound);
            put(m->pad_labels[p][i], kUnbound);
        }
    }
    std::memset(m->captures, 0, sizeof m->captures);
}

}  // namespace

extern "C" {

// Fills a zeroed model in an order that later steps depend on. The configuration comes first
// because its limits steer the settings repairs; the profile must be chosen before the pad types,
// display choices and labels; the image must be selected before the decision whether the setup
// opens, which the toolchain state then reads. settings, c and the callbacks may be absent, and a
// null model is ignored.
void launcher_model_init(LauncherModel *m, const VorlinLauncherCSettings *settings, const VorlinLauncherCConfig *c,
                         const char *image_path) {
    if (!m) return;
    std::memset(m, 0, sizeof *m);
    m->disc_index = -1;
    if (!c) {
        m->player_count = 2;
        m->min_players = m->max_players = 2;
        put(m->media_noun, "ROM");
        put(m->title, "Unknown Game");
    } else {
        copy_config(m, c);
    }
    if (settings) std::memcpy(&m->settings, settings, sizeof m->settings);
    repair_settings(m, c);
    netplay_identity(m);
    if (c && c->defaults) {
        // Kept as the host gave them, without the repairs applied to the live settings.
        // has_factory tells real defaults from the zeroed block.
        std::memcpy(&m->factory, c->defaults, sizeof m->factory);
        m->has_factory = 1;
    }

    VorlinLauncherCSettings &s = m->settings;
    // Only a negative value means off: -1 becomes 0, while 0 and 5 both become 1. Feeding the
    // repaired 0 through this line again would turn it into 1.
    for (int &flag : s.memcard_flags) flag = flag >= 0 ? 1 : 0;
    s.adaptive_view = m->offers_adaptive_view ? (s.adaptive_view ? 1 : 0) : 0;

    // The profile and the player counts.
    int limit = 2;
    m->profile = launcher_model_choose_profile(c, &limit);
    // The smaller of the host's count and the profile's limit, then kept within 1 to
    // LAUNCHER_MAX_PLAYERS: 4 players under a limit of 2 give 2.
    m->player_count = clamp_int(m->player_count < limit ? m->player_count : limit, 1, LAUNCHER_MAX_PLAYERS);
    // A single-player game still gets two netplay slots. An answer from the host below 2 is
    // ignored and one above 8 is cut to 8.
    m->np_player_slots = m->player_count == 1 ? 2 : m->player_count;
    VorlinLauncherCNetplayCallbacks *np = m->netplay;
    if (np && np->room_type_max_players) {
        const int answer = np->room_type_max_players(np->user_data, 1);
        if (answer >= 2) m->np_player_slots = answer > 8 ? 8 : answer;
    }
    // Told last, so the host receives the final slot count and not the fallback.
    if (np && np->set_player_count) np->set_player_count(np->user_data, m->np_player_slots);

    repair_pad_types(m);
    if (m->pak_inspect) {
        for (int port = 0; port < m->pak_ports; ++port) {
            if (!s.tpak_rom[port][0]) continue;
            // Marked as inspected whatever the answer, since ok carries the outcome. A port
            // without a ROM path keeps inspected at 0. The save is optional and goes to the
            // callback as null when its path is empty.
            m->pak[port].inspected = 1;
            m->pak[port].ok = m->pak_inspect(s.tpak_rom[port], s.tpak_save[port][0] ? s.tpak_save[port] : nullptr,
                                             m->pak[port].result, int(sizeof m->pak[port].result));
        }
    }
    repair_display_aspect(m);
    repair_video_and_input(m);

    char image[LAUNCHER_PATH_BYTES];
    pick_image(m, image_path, image, sizeof image);
    // Must run before the setup decision below, which reads rom_selected and rom_size_text.
    launcher_model_set_rom(m, image);
    launcher_model_password_reload(m);
    inspect_memcards(m);

    // The setup state.
    m->setup_step = 0;
    m->toolchain_auto_download = 1;
    if (!m->can_rebuild) {
        // Dropped so that neither callback can be called through the model when no rebuild is
        // possible.
        m->toolchain_ready = nullptr;
        m->toolchain_update_available = nullptr;
    }
    launcher_model_refresh_bios_status(m);

    // A netplay game started straight away.
    if (c && c->netplay_autostart && np) {
        m->netplay_active = 1;
        if (m->netplay_activated) m->netplay_activated(1);
        m->view = 3;
        put(m->np_invite, c->netplay_invite);
        // Only a sign-in state of exactly 2 counts as signed in; a host without the callback
        // counts as signed out.
        m->np_signed_in = np->sign_in_state ? np->sign_in_state(np->user_data) == 2 : 0;
        const int players = np->room_type_max_players ? np->room_type_max_players(np->user_data, 0) : 0;
        // Unlike the slot count above, this asks with 0 as the second argument, and an answer
        // below 2, or no callback, gives 6.
        m->np_lobby_players = players < 2 ? 6 : players;
    }

    // Whether the setup opens.
    if (m->codegen_available) {
        const bool bios_applies = m->bios_step && !m->bios_not_applicable;
        // The setup opens when no image is selected, when its size text is still "--", when the
        // host requires it, or when an applicable BIOS is neither usable nor merely waiting to be
        // prepared. Without code generation setup_open stays 0.
        m->setup_open = !m->rom_selected || std::strcmp(m->rom_size_text, "--") == 0 ||
                        (bios_applies && !m->bios_usable && !m->bios_needs_prepare) || (c && c->setup_required);
    }

    // The toolchain.
    if (m->can_rebuild) {
        if (m->toolchain_ready && m->toolchain_ready()) {
            m->toolchain_installed = 1;
            if (m->toolchain_update_available) {
                char local[64] = "", remote[64] = "";
                const int yes = m->toolchain_update_available(local, sizeof local, remote, sizeof remote);
                // The host fills these buffers, so the last byte is forced to zero before either
                // is read as text.
                local[sizeof local - 1] = remote[sizeof remote - 1] = 0;
                if (yes) m->toolchain_update = 1;
                // A version is also kept when there is no update, provided the host wrote one.
                // With an update both are copied, even if empty.
                if (yes || local[0]) put(m->toolchain_local_version, local);
                if (yes || remote[0]) put(m->toolchain_remote_version, remote);
            }
        } else if (m->toolchain_repair_note) {
            put(m->toolchain_note, m->toolchain_repair_note());
        }
        // Nothing is left to do if the setup stays closed. If it opens, the toolchain must be
        // installed with no update outstanding, unless that update was declined: installed with a
        // pending, undeclined update gives 0.
        m->toolchain_done = !m->setup_open ||
                            (m->toolchain_installed && (!m->toolchain_update || m->toolchain_update_declined));
    } else {
        // Without a rebuild there is nothing to install, so both flags are set and no toolchain
        // step is left waiting.
        m->toolchain_done = 1;
        m->toolchain_installed = 1;
    }

    fill_labels(m);
}

void launcher_model_commit(LauncherModel *m, VorlinLauncherCSettings *settings) {
    if (!m) return;
    // The settings go back to the host in every case. The returns below only decide whether the
    // image's path is also remembered in sidecars.
    if (settings) std::memcpy(settings, &m->settings, sizeof *settings);
    const bool cartridge = m->profile && !m->profile->is_disc;
    // Only a cartridge game with at most one disc entry and no code generation writes sidecars. A
    // missing profile does not count as a cartridge.
    if (!cartridge || m->codegen_available || m->disc_count > 1) return;
    // launcher_model_rom_verified returns 0 when the host expects no checksum, so such a game
    // writes no sidecar even with an image that opens.
    if (!m->rom_selected || !launcher_files_opens(m->rom_path) || !launcher_model_rom_verified(m)) return;
    char absolute[PATH_MAX];
    // The path is made absolute because the next start may have another working directory.
    // realpath needs a buffer of PATH_MAX bytes.
    if (!realpath(m->rom_path, absolute)) absolute[0] = 0;
    const char *name = m->rom_cache_name[0] ? m->rom_cache_name : "rom.cfg";
    launcher_files_write_sidecar(nullptr, name, absolute);
    char dir[LAUNCHER_PATH_BYTES];
    // Written in the same two places that sidecar_pick searches, with the same name rule, so the
    // next start finds it from either one.
    if (launcher_files_exe_dir(dir, sizeof dir))
        launcher_files_write_sidecar(dir, launcher_files_name_part(name), absolute);
}

const char *launcher_model_rom_path(const LauncherModel *m) { return m ? m->rom_path : ""; }

const char *launcher_model_effective_rom_path(const LauncherModel *m) {
    if (!m) return "";
    // A patched image takes precedence over the selected one; launcher_model_rom_path keeps
    // returning the unpatched path.
    return m->patched_rom_path[0] ? m->patched_rom_path : m->rom_path;
}

int launcher_model_rom_verified(const LauncherModel *m) {
    if (!m || !m->rom_selected) return 0;
    // With nothing to compare against, the image counts as unverified, not as good. Otherwise each
    // kind of checksum the host supplied must match: a matching CRC-32 with an unmatched SHA-1
    // list gives 0.
    const bool any = m->has_expected_crc32 || m->expected_sha256_count > 0 || m->expected_sha1_count > 0;
    if (!any) return 0;
    if (m->has_expected_crc32 && !m->crc32_match) return 0;
    if (m->expected_sha256_count > 0 && !m->sha256_match) return 0;
    if (m->expected_sha1_count > 0) return m->sha1_match ? 1 : 0;
    return 1;
}

int launcher_model_disc_count(const LauncherModel *m) { return m ? m->disc_count : 0; }

int launcher_model_disc_selected(const LauncherModel *m) {
    // Tested before the clamp, which would otherwise get an upper bound of -1.
    if (!m || m->disc_count <= 0) return -1;
    return clamp_int(m->disc_index, 0, m->disc_count - 1);
}

int launcher_model_disc_number(const LauncherModel *m, int i) {
    if (!m || i < 0 || i >= m->disc_count) return 0;
    // i counts from 0 and the number from 1. A number the host left at 0 or below is replaced by
    // the position, so index 1 becomes disc 2. An index out of range gives 0, which is no valid
    // number.
    return m->discs[i].number > 0 ? m->discs[i].number : i + 1;
}

const char *launcher_model_disc_label(LauncherModel *m, int i) {
    if (!m || i < 0 || i >= m->disc_count) return "";
    if (m->discs[i].label) return m->discs[i].label;
    // The text is built in a buffer the model keeps for each disc, so the pointer lives as long as
    // the model and labels of two discs can be used together. Only a null label is replaced; an
    // empty one is returned as it is.
    std::snprintf(m->disc_label_text[i], sizeof m->disc_label_text[i], "Disc %d", launcher_model_disc_number(m, i));
    return m->disc_label_text[i];
}

const char *launcher_model_disc_path(const LauncherModel *m, int i) {
    if (!m || i < 0 || i >= m->disc_count) return "";
    // A located path overrides the host's entry, and launcher_model_disc_ready tests whichever
    // path is returned here.
    if (m->disc_located[i][0]) return m->disc_located[i];
    return m->discs[i].path ? m->discs[i].path : "";
}

const char *launcher_model_disc_suggested_name(const LauncherModel *m, int i) {
    if (!m || i < 0 || i >= m->disc_count || !m->discs[i].path) return "";
    // Taken from the host's entry and not from the located path, so the suggestion does not change
    // once a disc has been located elsewhere.
    return launcher_files_name_part(m->discs[i].path);
}

int launcher_model_disc_ready(const LauncherModel *m, int i) {
    if (!m || i < 0 || i >= m->disc_count) return 0;
    // Tries the file on each call and keeps no result, so a disc that appears or vanishes is
    // noticed, at the cost of disk access for every disc counted.
    return launcher_files_opens(launcher_model_disc_path(m, i));
}

int launcher_model_discs_ready_count(const LauncherModel *m) {
    int n = 0;
    for (int i = 0; m && i < m->disc_count; ++i) n += launcher_model_disc_ready(m, i);
    return n;
}

void launcher_model_apply_renderer_settings(LauncherModel *m) {
    if (!m || !m->offers_renderer) return;
    VorlinLauncherCSettings &s = m->settings;
    // With ids, the stored id text decides and the index is derived from it, so a reordered list
    // still finds the same renderer. With ids "a" and "b", a stored "b" gives index 1; a stored
    // "c" gives index 0 and is rewritten to "a".
    if (m->renderer_ids) {
        const int count = m->renderer_count > 0 ? m->renderer_count : 0;
        int pos = 0;
        if (s.Renderer[0]) {
            for (int i = 0; i < count; ++i) {
                if (m->renderer_ids[i] && std::strcmp(m->renderer_ids[i], s.Renderer) == 0) {
                    pos = i;
                    break;
                }
            }
        }
        s.renderer_choice = pos;
        // The count is tested first because pos is 0 even for an empty list, where reading entry 0
        // would be out of bounds.
        put(s.Renderer, count > 0 && m->renderer_ids[pos] ? m->renderer_ids[pos] : "");
    } else if (m->renderer_labels && m->renderer_count > 0) {
        // With labels only, the index itself is the stored choice and is kept while in range.
        // Otherwise the first label containing "OpenGL" is taken, or entry 0 if there is none.
        if (s.renderer_choice >= 0 && s.renderer_choice < m->renderer_count) return;
        int pos = 0;
        for (int i = 0; i < m->renderer_count; ++i) {
            if (m->renderer_labels[i] && std::strstr(m->renderer_labels[i], "OpenGL")) {
                pos = i;
                break;
            }
        }
        s.renderer_choice = pos;
    } else {
        // With neither list the choice is a plain two-way switch, so any nonzero value becomes 1.
        s.renderer_choice = s.renderer_choice ? 1 : 0;
    }
}

void launcher_model_apply_internal_resolution_settings(LauncherModel *m) {
    if (!m || !m->offers_internal_resolution || !m->resolution_labels || !m->resolution_values ||
        m->resolution_count <= 0)
        return;
    VorlinLauncherCSettings &s = m->settings;
    for (int i = 0; i < m->resolution_count; ++i)
        if (m->resolution_values[i] == s.internal_resolution_value) return;
    // An unlisted value goes to the first entry, not the nearest: with 1, 2 and 4 listed, a stored
    // 3 becomes 1.
    s.internal_resolution_value = m->resolution_values[0];
}

void launcher_model_password_reload(LauncherModel *m) {
    if (!m) return;
    // Emptied first, so each early return below leaves no password instead of a stale one.
    m->password_text[0] = 0;
    // A configured binary save rules out the text file: if the save is missing or invalid, the
    // text is not tried as a fallback.
    if (!m->password_save_path[0]) {
        if (m->password_text_path[0]) launcher_files_read_first_line(m->password_text_path, m->password_text, 128);
        return;
    }
    FILE *f = std::fopen(m->password_save_path, "rb");
    if (!f) return;
    unsigned char r[kPasswordRecord];
    // A negative offset is read as the start of the file.
    const long offset = m->password_save_offset > 0 ? m->password_save_offset : 0;
    // A short read counts as failure, so the checks below never see uninitialised bytes. The file
    // is closed before any of them can return.
    const bool read = std::fseek(f, offset, SEEK_SET) == 0 && std::fread(r, 1, sizeof r, f) == sizeof r;
    std::fclose(f);
    if (!read || std::memcmp(r, kPasswordMagic, sizeof kPasswordMagic) != 0 || r[8] != 1) return;
    const unsigned char *d = r + 9;
    unsigned h = 0;
    for (int i = 0; i < 12; ++i) {
        // The digits are raw byte values 1 to 8, not characters, so an ASCII '1' (49) is refused.
        // One bad digit rejects the whole record.
        if (d[i] < 1 || d[i] > 8) return;
        // The check byte is built digit by digit and kept to 8 bits. A first digit 1 gives 0x9A ^
        // 1 = 0x9B (155); a second digit 1 gives 155 * 33 = 5115, 5115 ^ 1 = 5114, and its low
        // byte 0xFA. Whatever writes the record must use the same seed, factor and order, or it is
        // refused here.
        h = i == 0 ? (0x9Au ^ d[0]) : (((h * 33u) ^ d[i]) & 0xFFu);
    }
    if ((h & 0xFFu) != r[21]) return;
    // Three groups of four digits, such as 1234-5678-1234: 14 characters plus the terminator.
    std::snprintf(m->password_text, sizeof m->password_text, "%u%u%u%u-%u%u%u%u-%u%u%u%u", d[0], d[1], d[2], d[3],
                  d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11]);
}

}  // extern "C"
