// The start-up's game.toml phase: finding, loading and spreading.
#include "host/startup_game_config.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "core/dirty_ram_interp.h"
#include "core/psx_cycles.h"
#include "core/psx_precise_slice.h"
#include "core/psx_vsync_query_hle.h"
#include "core/traps.h"
#include "devices/sio.h"
#include "host/host_neighbours.h"
#include "host/runtime_files.h"
#include "host/startup_phases.h"
#include "host/startup_strings.h"
#include "input/host_pad.h"

namespace fs = std::filesystem;
using TolvaneV4::GameConfig;
using TolvaneV4::RuntimeConfig;

namespace {

// Drops the top three address bits, so the cached, uncached and physical views of one place
// compare equal: 0x80018000, 0xA0018000 and 0x00018000 all become 0x18000.
constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;
// The kernel's area ends at 0x10000; text and overlays lie above it.
constexpr uint32_t kKernelEnd = 0x10000u;

// Non-empty and not starting with "0".
bool env_switch_on(const char *name) {
    const char *v = std::getenv(name);
    // The null and empty tests must come before the look at the first character. Only that
    // character counts: "0" and "01" are off, while "1", "yes" and even "false" are on.
    return v && *v && *v != '0';
}

// Gives the preset number kept in g_netplay_local_viewport_aspect. The match is exact, and other
// text, empty included, falls to 0 without a message.
int local_viewport_aspect(const std::string &text) {
    if (text == "16:9") return 1;
    if (text == "21:9") return 2;
    if (text == "adaptive") return 3;
    return 0;
}

// Disc i's entry, keyed by its file stem in upper case: two names that
// differ only in case are one disc, the later entry winning.
void fill_disc_map(std::unordered_map<std::string, std::string> &map, const std::vector<fs::path> &discs,
                   const std::vector<std::string> &values) {
    // Entries of an earlier fill would otherwise survive for discs that are no longer listed.
    map.clear();
    // The lists are paired by index, so the shorter one ends the walk. An empty value adds nothing
    // but still takes its place, and it does not erase an earlier entry with the same stem. For
    // example "iso/Game1.cue" is keyed as "GAME1".
    for (size_t i = 0; i < discs.size() && i < values.size(); i++)
        if (!values[i].empty()) map[uppercase_ascii(discs[i].stem().string())] = values[i];
}

// Tests whether the keys are present, not what they hold, so turbo_loads = false is reported too.
void report_deprecated_load_keys(const RuntimeConfig &rc) {
    if (!rc.has_turbo_loads && !rc.has_offer_turbo_loads) return;
    std::printf("tolvane: game.toml [runtime] %s%s%s is DEPRECATED and ignored; load acceleration is off unless "
                "the player enables the \"Fast Loading (host pacing)\" mod. Remove the key from game.toml.\n",
                rc.has_turbo_loads ? "turbo_loads" : "",
                rc.has_turbo_loads && rc.has_offer_turbo_loads ? " / " : "",
                rc.has_offer_turbo_loads ? "offer_turbo_loads" : "");
}

// PSX_IDLE_SKIP, when set at all, decides: on exactly when it starts
// with "1".
void settle_idle_skip(const RuntimeConfig &rc) {
    const char *env = std::getenv("PSX_IDLE_SKIP");
    // Stricter than env_switch_on: "yes" or an empty value turns idle skip off here, even when
    // game.toml asks for it.
    if (env) g_idle_skip_enabled = env[0] == '1' ? 1 : 0;
    else g_idle_skip_enabled = rc.idle_skip ? 1 : 0;
    std::printf("tolvane: idle_skip %s%s\n", g_idle_skip_enabled ? "enabled" : "disabled",
                env ? " (environment override)" : "");
}

// Copies unconditionally except for the window width and the video-skip end total. What rc holds
// for a key therefore replaces the initial contents from startup_globals.cpp, and only those two
// can keep theirs.
void assign_video_globals(const RuntimeConfig &rc) {
    g_video_scale = rc.supersampling;
    g_video_depth24_trailing_margin = rc.depth24_trailing_margin;
    g_video_internal_res = rc.internal_resolution;
    g_video_ref_lines = rc.resolution_reference_lines;
    // Zero or a negative width leaves the current one in place, initially 0 for not given.
    if (rc.window_width > 0) g_video_win_w = rc.window_width;
    g_video_aa = rc.antialiasing ? 1 : 0;
    g_video_pgxp_tolerance = float(rc.pgxp_tolerance);
    g_video_scanline_strength = float(rc.scanline_strength);
    g_video_texfilter = rc.texture_filtering;
    g_video_fmv_filter = rc.fmv_filter;
    g_video_geometry_correction = rc.geometry_correction ? 1 : 0;
    g_video_perspective_texturing = rc.perspective_texturing ? 1 : 0;
    g_video_pgxp_cpu_mode = rc.pgxp_cpu_mode ? 1 : 0;
    g_video_renderer = rc.renderer;
    g_video_screen = rc.crt_filter;
    g_video_scanlines = rc.scanlines ? 1 : 0;
    g_video_aspect_num = rc.aspect_num;
    g_video_aspect_den = rc.aspect_den;
    g_low_latency_input = rc.low_latency_input ? 1 : 0;
    g_video_vsync = rc.vsync;
    g_frame_interpolation = rc.frame_interpolation ? 1 : 0;
    g_frame_interpolation_fps = rc.frame_interpolation_fps;
    g_fmv_skip_total_table = rc.fmv_skip_total_table;
    g_fmv_skip_movie_id = rc.fmv_skip_movie_id;
    // Zero counts as not given, so the initial end total of 3 stays.
    if (rc.fmv_skip_end_total != 0) g_fmv_skip_end_total = rc.fmv_skip_end_total;
    g_fmv_skip_no_xa = rc.fmv_skip_no_xa ? 1 : 0;
    g_fmv_skip_no_xa_hold = rc.fmv_skip_no_xa_hold;
}

void assign_controller_values(StartupValues &v, const RuntimeConfig &rc) {
    // Without pad modes in game.toml this goes back to 1 (analog), whereas the device below keeps
    // its current value.
    v.pad_mode = rc.has_pad_modes ? rc.p1_mode : 1;
    if (rc.has_p1_device) v.pad_device = rc.p1_device;
    // Stored twice so that a dead zone given in game.toml can be told from the built-in one: a
    // given 3277 sets explicit_deadzone to 3277, while an absent key leaves it at -1 beside the
    // same deadzone.
    if (rc.has_deadzone) {
        v.deadzone = rc.deadzone;
        v.explicit_deadzone = rc.deadzone;
    }
    v.lock_mode = rc.lock_mode;
    v.lock_device = rc.lock_device;
    v.multitap_analog = rc.multitap_analog;
    if (rc.has_anti_deadzone) controller_anti_deadzone = rc.anti_deadzone;
}

// The mixed dispatch's window (physical): the game's text from its load
// address (when above the kernel's area) to the overlay region's floor at
// the text's end, unless [runtime] overlay_region_floor or
// PSX_OVERLAY_REGION_FLOOR names another floor (values below 0x10000 are
// ignored).
void settle_overlay_region(const GameConfig &cfg) {
    // The mask is applied after the sum, which brings the text's end into physical form. Load
    // address 0x80018000 with text size 0x88000 ends at 0x800A0000 and gives the floor 0xA0000.
    const uint32_t floor = (cfg.load_address + cfg.text_size) & kPhysicalMask;
    if (floor > kKernelEnd) g_overlay_region_floor = floor;
    const uint32_t lo = cfg.load_address & kPhysicalMask;
    // Both bounds are strict. A load address at or below 0x10000, or not below the floor, leaves
    // g_text_image_lo as it was.
    if (lo > kKernelEnd && lo < g_overlay_region_floor) g_text_image_lo = lo;
    const RuntimeConfig &rc = cfg.runtime;
    // The mask tests for a physical address of at least 0x10000: 0x8000F000 gives 0 and is
    // ignored, 0x800A0000 passes and is stored as 0xA0000.
    if (rc.has_overlay_region_floor && (rc.overlay_region_floor & 0x1FFF0000u))
        g_overlay_region_floor = rc.overlay_region_floor & kPhysicalMask;
    // Read after game.toml's floor so that the environment wins. The fallback of 0 fails the test
    // below and changes nothing.
    const uint32_t env = env_u32_or("PSX_OVERLAY_REGION_FLOOR", 0);
    if (env & 0x1FFF0000u) g_overlay_region_floor = env & kPhysicalMask;
    std::printf("tolvane: overlay_region_floor = 0x%05X (game text end), text_image_lo = 0x%05X\n",
                g_overlay_region_floor, g_text_image_lo);
}

// Copies what the overlay worker needs, because cfg is gone once startup_game_config_phase
// returns. The hash is computed here for the same reason, as it takes the whole configuration. The
// caller has already checked overlay_cache, hence the constant true.
void record_overlay_inputs(StartupValues::OverlayInputs &o, const GameConfig &cfg) {
    const RuntimeConfig &rc = cfg.runtime;
    o.cache = true;
    o.project_root = cfg.project_root;
    o.native_block = rc.overlay_native_block;
    o.config_hash = TolvaneV4::overlay_codegen_config_hash(cfg);
    o.backend = rc.overlay_backend;
    o.has_autocompile_cmd = rc.has_overlay_autocompile_cmd;
    o.autocompile_cmd = rc.overlay_autocompile_cmd;
    o.has_autocompile_cmd_tcc = rc.has_overlay_autocompile_cmd_tcc;
    o.autocompile_cmd_tcc = rc.overlay_autocompile_cmd_tcc;
    o.capture_history = rc.overlay_capture_history;
    o.capture_persist_dir = rc.overlay_capture_persist_dir;
}

}  // namespace

fs::path startup_game_config_find(const char *cli_game_path, const char *argv0) {
    if (cli_game_path) {
        const fs::path given(cli_game_path);
        if (given.is_absolute()) return given;
        fs::path found = resolve_existing_runtime_path(cli_game_path, argv0);
        // A failed lookup still returns the name as given, so the phase tries to load that file
        // rather than going on as if no game had been named.
        return found.empty() ? given : found;
    }
    const fs::path folder = project_folder_holding("game.toml", argv0);
    // The empty test is needed because an empty folder joined with "game.toml" would be a relative
    // path, which means the working folder.
    return folder.empty() ? fs::path() : folder / "game.toml";
}

// Runs after a successful load and only reads cfg. Values guarded by a has_ flag keep their
// earlier contents when the key is absent; the others are overwritten.
void startup_game_config_spread(StartupValues &v, const GameConfig &cfg) {
    const RuntimeConfig &rc = cfg.runtime;

    v.game_name = cfg.name;
    v.game_id = cfg.id;
    v.region = cfg.region;
    v.players = cfg.players;
    v.boot_exe_path = cfg.exe;
    v.load_address = cfg.load_address;
    v.entry_pc = cfg.entry_pc;
    v.text_size = cfg.text_size;
    v.discs = cfg.discs;
    v.has_disc_crc = cfg.has_disc_crc;
    v.disc_crc = cfg.disc_crc;
    v.fast_boot = rc.fast_boot;
    v.bios_hle = rc.bios_hle;
    v.bios_hle_keep_intro = rc.bios_hle_keep_intro;
    v.offer_vulkan = cfg.offer_vulkan;
    g_offline_pad_count = 1;
    g_netplay_disc_expect = cfg.netplay_expect;
    // Only the exact text "vertical_split" turns the split on; other text gives 0.
    g_netplay_local_viewport = cfg.local_viewport == "vertical_split" ? 1 : 0;
    g_netplay_local_viewport_aspect = local_viewport_aspect(cfg.local_viewport_aspect);

    fill_disc_map(g_disc_serials, cfg.discs, cfg.disc_serials);
    fill_disc_map(g_disc_netplay_fps, cfg.discs, cfg.required_disc_fps);
    // front() needs a non-empty list; without discs the earlier default path stays.
    if (!cfg.discs.empty()) v.default_disc_path = cfg.discs.front();

    if (rc.has_window_title) v.window_title = rc.window_title;
    if (rc.has_memcard_dir) v.memcard_dir = rc.memcard_dir;
    text_xlate_init(cfg.project_root.c_str(), rc.language.c_str());
    v.language = rc.language;
    v.languages = rc.languages;
    // An absent key resets this to empty, which later phases read as not given, unlike the guarded
    // title and folder above.
    v.disc_speed = rc.has_disc_speed ? rc.disc_speed : std::string();
    v.instant_max_per_frame = rc.has_instant_max_per_frame ? rc.instant_max_per_frame : 0;
    v.warm_cd_routes = rc.warm_cd_routes;

    report_deprecated_load_keys(rc);
    // Only ever switches on: both globals start at 0 and are left alone when the key is off.
    if (rc.turbo_audio_sink) {
        g_turbo_audio_sink_config_enabled = 1;
        g_turbo_audio_sink_enabled = 1;
        std::printf("tolvane: turbo_audio_sink enabled (opt-in)\n");
    }
    settle_idle_skip(rc);

    psx_precise_slice_init_from_env();
    for (uint32_t site : cfg.event_horizon_sites) psx_vsync_query_hle_add_event_horizon_site(site);
    for (uint32_t site : cfg.event_horizon_extra_sites) psx_vsync_query_hle_add_extra_event_horizon_site(site);
    assign_video_globals(rc);
    startup_apply_widescreen_config(cfg);
    g_audio_spu_hq = rc.spu_hq ? 1 : 0;
    g_auto_skip_fmv = rc.auto_skip_fmv ? 1 : 0;
    assign_controller_values(v, rc);
    // Turns the port number into the setter's argument: 2 becomes 1, and other values become 0.
    if (rc.has_multitap_port) sio_set_multitap_port(rc.multitap_port == 2 ? 1 : 0);
    if (rc.has_multitap_analog) sio_set_multitap_analog(rc.multitap_analog ? 1 : 0);
    sio_set_legacy_cfg(rc.legacy_pad_config ? 1 : 0);
    if (env_switch_on("PSX_GL_FORCE_CPU_PRESENT")) g_gl_fbo_present = 0;
    TolvaneV4::mod_runtime_set_hide_hidden_features(rc.hide_hidden_mod_features);
    s_openbios_allowed = rc.openbios;
    psx_hle_scheduler_set_default(rc.hle_scheduler ? 1 : 0);

    settle_overlay_region(cfg);
    // When the cache is off, v.overlay keeps its defaults, with cache false.
    if (rc.overlay_cache) record_overlay_inputs(v.overlay, cfg);

    std::printf("tolvane: loaded game config %s (%s, %s)\n", cfg.config_path.c_str(), cfg.name.c_str(),
                cfg.id.c_str());
    // A game without a name leaves the picker's initial "Tolvane".
    if (!v.game_name.empty()) s_picker_game_name = v.game_name;
}

StartupPhaseAnswer startup_game_config_phase(StartupValues &values) {
    const char *argv0 = values.argc > 0 && values.argv ? values.argv[0] : nullptr;
    const fs::path path = startup_game_config_find(values.cli_game_path, argv0);
    // Set before the test below, so it is empty when no file was found and already names the file
    // when loading fails.
    g_active_config_path = path.string();
    if (path.empty()) return STARTUP_PHASE_NEXT;

    // Declared outside the try block so that it outlives it. Only loading is guarded: a failure
    // ends the start-up with exit code 1 before anything is spread, and an exception thrown while
    // spreading is not caught here.
    TolvaneV4::GameConfig cfg;
    try {
        cfg = TolvaneV4::load_game_config(path);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tolvane: failed to load --game %s: %s\n", path.c_str(), e.what());
        values.exit_code = 1;
        return STARTUP_PHASE_END;
    }
    startup_game_config_spread(values, cfg);
    return STARTUP_PHASE_NEXT;
}
