// The game.toml phase in this process: without a game.toml, and with the
// fixture that sets every table, against the setters' call log.
#include "gameconfig_world.h"

#include <algorithm>
#include <vector>

namespace {

using Phase = GameConfigWorld;

// First in the binary: it checks the values built into the program, so it
// must run before any other test changes them (CTest runs each test in a
// process of its own anyway).
TEST_F(Phase, WithoutGameTomlNothingChangesAndNothingIsRead) {
    // These three would leave visible traces if the phase read them without a game.toml: idle skip
    // would leave -1, the CPU present would turn g_gl_fbo_present to 0, and the floor would move
    // to 0x100000.
    setenv("PSX_IDLE_SKIP", "1", 1);
    setenv("PSX_GL_FORCE_CPU_PRESENT", "1", 1);
    setenv("PSX_OVERLAY_REGION_FLOOR", "0x100000", 1);
    // No game.toml beside the executable, and no project above it.
    EXPECT_EQ(run_phase(nullptr, (root() / "bin" / "program").string()), STARTUP_PHASE_NEXT);

    EXPECT_EQ(g_active_config_path, "");
    EXPECT_EQ(g_video_renderer, 1);
    EXPECT_EQ(g_video_scale, 1);
    EXPECT_EQ(g_video_aspect_num, 4);
    EXPECT_EQ(g_video_aspect_den, 3);
    // -1 is the built-in value from before any configuration. Once a game.toml is spread the
    // result is 0 or 1, so -1 here shows that neither the key nor PSX_IDLE_SKIP was consulted.
    EXPECT_EQ(g_idle_skip_enabled, -1);
    // Still the built-in floor, not the 0x100000 from the environment.
    EXPECT_EQ(g_overlay_region_floor, 0x98000u);
    EXPECT_EQ(g_text_image_lo, 0x10000u);
    EXPECT_EQ(g_offline_pad_count, 2);
    EXPECT_EQ(g_gl_fbo_present, 1);
    EXPECT_TRUE(s_openbios_allowed);
    EXPECT_EQ(s_picker_game_name, "Tolvane");
    EXPECT_EQ(values.window_title, "Brimwald - Gate of Ostermere");
    EXPECT_FALSE(values.bios_hle);
    EXPECT_FALSE(values.overlay.cache);
    // An empty log is a stronger check than the globals above: a setter called with its default
    // value would change nothing visible but would still appear here.
    EXPECT_TRUE(setter_names().empty());
    EXPECT_EQ(out, "");
}

// The third table's order, with the two site lists once per entry.
const std::vector<std::string> kEveryTableCalls = {
    "text_xlate_init",
    "psx_precise_slice_init_from_env",
    "psx_vsync_query_hle_add_event_horizon_site",
    "psx_vsync_query_hle_add_event_horizon_site",
    "psx_vsync_query_hle_add_extra_event_horizon_site",
    "gpu_ws_set_auto_ui_squash",
    "gpu_ws_set_full_2d",
    "gpu_ws_bg2d_configure",
    "gpu_ws_set_gte_game_mode",
    "gpu_ws_set_precise_nclip",
    "gpu_ws_set_gameplay_state_gate",
    "gpu_ws_set_nw_hud_corners",
    "gpu_ws_set_nw_left_hud_packet_range",
    "gpu_ws_set_nw_backdrop",
    "gpu_ws_set_nw_flat_backdrop",
    "gpu_ws_set_nw_phase_backdrop",
    "gpu_ws_set_nw_textured_edges",
    "gl_renderer_set_wide_fast",
    "gpu_ws_set_signed_x_bound_sites",
    "gpu_ws_set_clear_reveal",
    "gpu_ws_set_cull_guard_pixels",
    "gpu_ws_set_activation_guard_pixels",
    "gpu_ws_set_explicit_cull_sites",
    "gpu_ws_set_slti_lower_cull_sites",
    "gpu_ws_set_bias_lower_cull_sites",
    "gpu_ws_set_negsub_cull_sites",
    "gpu_ws_set_vxrange_cull_sites",
    "gpu_ws_set_depth_cull_sites",
    "gpu_ws_set_plane_nx_sites",
    "gpu_ws_set_xclip_load_sites",
    "gpu_ws_set_branch_cull_sites",
    "gpu_ws_set_clip_edge_x_load_sites",
    "gpu_ws_set_cull_keep_sites",
    "gpu_ws_set_angle_sites",
    "gpu_ws_set_aspect_cone",
    "gte_ws_configure_dome_sites",
    "gpu_ws_set_auto_hooks",
    "gpu_ws_set_cull_imms",
    "psx_ws_set_backdrop_sites",
    "sio_set_multitap_port",
    "sio_set_multitap_analog",
    "sio_set_legacy_cfg",
    "mod_runtime_set_hide_hidden_features",
    "psx_hle_scheduler_set_default",
};

// Gives the whole first entry of that name, including the globals captured with it, where
// setter_args gives the text alone. The pointer leads into g_setter_calls and goes stale when the
// log grows or is cleared. A name that was not called gives nullptr, so callers that dereference
// the result must first know that the call is in the log.
const SetterCall *call(const std::string &name) {
    for (const SetterCall &c : g_setter_calls)
        if (c.name == name) return &c;
    return nullptr;
}

TEST_F(Phase, EveryTableReachesItsSetterInOrder) {
    const fs::path game = fixture("every_table.toml", "game/game.toml");
    ASSERT_EQ(run_phase(game.c_str(), (root() / "bin" / "program").string()), STARTUP_PHASE_NEXT);
    // Compares the complete sequence, so a missing, extra, repeated or swapped call fails. It has
    // to be an ASSERT: the code further down indexes the log at 2 and 3 and dereferences call()
    // without checking for null.
    ASSERT_EQ(setter_names(), kEveryTableCalls);

    // Each with the fixture's values as the setters take them.
    const std::string folder = (root() / "game").string();
    // The expected text follows the recorders' format: hex for numbers, brackets for lists, and
    // decimal for the clip-edge width alone. For example, 0x96 is 150 and 0x7D0 is 2000. Setters
    // left out of this table, such as gpu_ws_set_full_2d, are checked for their place in the order
    // but not for their argument.
    const std::pair<const char *, std::string> args[] = {
        {"text_xlate_init", folder + " de"},
        {"psx_vsync_query_hle_add_extra_event_horizon_site", "0x80022000"},
        {"gpu_ws_set_auto_ui_squash", "0x1"},
        {"gpu_ws_bg2d_configure", "0x80090000 0x800A0000 0x800C0010 0x80080010 0x80 0x4 0x60 0x7D0"},
        {"gpu_ws_set_gameplay_state_gate", "0x800C0000 [0x3, 0x5]"},
        {"gpu_ws_set_nw_left_hud_packet_range", "0x800D0000 0x800D0400"},
        {"gpu_ws_set_nw_textured_edges", "0x1 0x96"},
        {"gl_renderer_set_wide_fast", "0x0"},  // nw_full_mirror
        {"gpu_ws_set_signed_x_bound_sites", "[0x80050000, 0x80050008] [0x3C02FFFF, 0x2402FF60]"},
        {"gpu_ws_set_cull_guard_pixels", "0x10"},
        {"gpu_ws_set_activation_guard_pixels", "0x20"},
        {"gpu_ws_set_explicit_cull_sites", "[0x80060000] [0x80060014] [0x80060008]"},
        {"gpu_ws_set_slti_lower_cull_sites", "[0x80060018]"},
        {"gpu_ws_set_bias_lower_cull_sites", "[0x80060004]"},
        {"gpu_ws_set_negsub_cull_sites", "[0x80060020]"},
        {"gpu_ws_set_vxrange_cull_sites", "[0x80060024]"},
        {"gpu_ws_set_depth_cull_sites", "[0x80060028]"},
        {"gpu_ws_set_plane_nx_sites", "[0x8006002C]"},
        {"gpu_ws_set_xclip_load_sites", "[0x80060030]"},
        {"gpu_ws_set_branch_cull_sites", "[0x8006001C] [0x80060040] [0x8006003C]"},
        {"gpu_ws_set_clip_edge_x_load_sites", "[0x80060044] 384"},
        {"gpu_ws_set_cull_keep_sites", "[0x80040000] [0x85102B] [0x1]"},
        {"gpu_ws_set_angle_sites", "[0x80041000] [0x240203FF]"},
        // The SLTI site's threshold is its immediate (512); the SLT site
        // gives its own registers, the other site takes the cone's.
        {"gpu_ws_set_aspect_cone",
         "[0x80042000, 0x80042008] [0x28820200, 0x85102A] [0x200, 0x3FF] [0x10, 0x11] [0x8, 0x0] [0x9, 0x1F] "
         "[0xA, 0xC] [0x1, 0x0] 0x800B0002 0x28 0x18 0x9 [0x800B0010, 0x800B0012, 0x800B0014] [0xA, 0x7FFF, 0xC] "
         "[0x1, 0x6, 0x8]"},
        {"gte_ws_configure_dome_sites", "[0x80074000]"},
        {"gpu_ws_set_auto_hooks", "0x1 0x1"},
        {"gpu_ws_set_cull_imms", "[0x170] [0xF0, 0xE0]"},
        {"psx_ws_set_backdrop_sites", "[0x80072000, 0x80072004]"},
        {"sio_set_multitap_port", "0x1"},  // port 2
        {"sio_set_multitap_analog", "0x0"},
        {"sio_set_legacy_cfg", "0x1"},
        {"mod_runtime_set_hide_hidden_features", "0x1"},
        {"psx_hle_scheduler_set_default", "0x0"},
    };
    // The name is added to the message because a failure in this loop would otherwise not tell
    // which entry was wrong.
    for (const auto &[name, want] : args) EXPECT_EQ(setter_args(name), want) << name;
    // setter_args finds the first call of a name, so the two event-horizon sites are read by
    // position. Indexes 2 and 3 follow from kEveryTableCalls, where two other setters come first;
    // adding a setter ahead of them shifts both.
    EXPECT_EQ(g_setter_calls[2].args, "0x80021000");
    EXPECT_EQ(g_setter_calls[3].args, "0x80021010");

    // The video globals are assigned after the event-horizon sites and
    // before the first widescreen setter; s_openbios_allowed between the
    // mod pages' setter and the thread scheduler's.
    EXPECT_EQ(call("psx_vsync_query_hle_add_extra_event_horizon_site")->video_scale, 1);
    // The scale captured here is 4 while the entry above captured 1, so the assignment fell
    // between those two calls. The final value of g_video_scale could not show that.
    EXPECT_EQ(call("gpu_ws_set_auto_ui_squash")->video_scale, 4);
    EXPECT_TRUE(call("mod_runtime_set_hide_hidden_features")->openbios_allowed);
    // Captured as false, while the entry before it in this check was true: the scheduler's setter
    // must already see the configured value.
    EXPECT_FALSE(call("psx_hle_scheduler_set_default")->openbios_allowed);
}

TEST_F(Phase, EveryTableSettlesTheStartUpValuesAndGlobals) {
    const fs::path game = fixture("every_table.toml", "game/game.toml");
    ASSERT_EQ(run_phase(game.c_str(), (root() / "bin" / "program").string()), STARTUP_PHASE_NEXT);
    const fs::path folder = root() / "game";

    EXPECT_EQ(g_active_config_path, game.string());
    EXPECT_EQ(values.game_name, "Brimwald - Gate of Ostermere");
    EXPECT_EQ(values.game_id, "SLUS_907.13");
    EXPECT_EQ(values.region, "NTSC-U");
    EXPECT_EQ(values.players, 2);
    // Relative paths from the configuration are joined to the folder that holds game.toml, not to
    // the working directory or the executable's folder. The disc and memory card paths below
    // follow the same rule.
    EXPECT_EQ(values.boot_exe_path, folder / "generated/SLUS_907.13");
    EXPECT_EQ(values.load_address, 0x80010000u);
    EXPECT_EQ(values.entry_pc, 0x80012340u);
    EXPECT_EQ(values.text_size, 0x80000u);
    ASSERT_EQ(values.discs.size(), 2u);
    // The first of the two discs becomes the default.
    EXPECT_EQ(values.default_disc_path, folder / "discs/Brimwald (Disc 1).cue");
    EXPECT_TRUE(values.has_disc_crc);
    EXPECT_EQ(values.disc_crc, 0x1234ABCDu);
    EXPECT_EQ(values.window_title, "Brimwald (test)");
    EXPECT_EQ(values.memcard_dir, folder / "cards");
    EXPECT_EQ(values.language, "de");
    EXPECT_EQ(values.languages.size(), 2u);
    EXPECT_EQ(values.disc_speed, "2x");
    EXPECT_EQ(values.instant_max_per_frame, 64);
    ASSERT_EQ(values.warm_cd_routes.size(), 1u);
    EXPECT_EQ(values.warm_cd_routes[0].arm_lba, 1000);
    EXPECT_TRUE(values.fast_boot);
    // False is also what this field holds when no game.toml is found, so this line alone does not
    // prove an assignment. The minimal.toml test, which expects true, does.
    EXPECT_FALSE(values.bios_hle);
    EXPECT_TRUE(values.bios_hle_keep_intro);
    EXPECT_TRUE(values.offer_vulkan);
    EXPECT_EQ(values.pad_mode, 2);
    EXPECT_EQ(values.pad_device, "gamepad");
    EXPECT_EQ(values.deadzone, 5000);
    // Kept apart from deadzone so that a value given in the file can be told from a default:
    // without the key this one is -1.
    EXPECT_EQ(values.explicit_deadzone, 5000);
    EXPECT_TRUE(values.lock_mode);
    EXPECT_TRUE(values.lock_device);
    EXPECT_FALSE(values.multitap_analog);
    EXPECT_EQ(controller_anti_deadzone, 1200);

    const StartupValues::OverlayInputs &o = values.overlay;
    EXPECT_TRUE(o.cache);
    EXPECT_EQ(o.project_root, folder);
    EXPECT_EQ(o.native_block, (std::vector<uint32_t>{0x80090000u, 0x80091000u}));
    // The hash is worked out again from the same file, so editing the fixture needs no new
    // constant here. The check covers that the phase passes on the hash of this configuration, not
    // that the hash function itself is right.
    EXPECT_EQ(o.config_hash, TolvaneV4::overlay_codegen_config_hash(TolvaneV4::load_game_config(game)));
    EXPECT_EQ(o.backend, "tcc");
    // A flag goes with each command text, so a command that was given can be told from one that
    // was left out.
    EXPECT_TRUE(o.has_autocompile_cmd);
    EXPECT_EQ(o.autocompile_cmd, "make overlays");
    EXPECT_TRUE(o.has_autocompile_cmd_tcc);
    EXPECT_EQ(o.autocompile_cmd_tcc, "tcc -shared");
    EXPECT_TRUE(o.capture_history);
    // Unlike memcard_dir, this directory stays as written and is not joined to the folder of
    // game.toml.
    EXPECT_EQ(o.capture_persist_dir, "captures");

    // The built-in count is 2, so 1 shows that the configuration was applied. It is separate from
    // values.players, which is 2 in the same run.
    EXPECT_EQ(g_offline_pad_count, 1);
    EXPECT_TRUE(g_netplay_disc_expect.require_cue);
    EXPECT_EQ(g_netplay_disc_expect.required_tracks, 2);
    EXPECT_EQ(g_netplay_disc_expect.required_leadout_lba, 4500);
    EXPECT_EQ(g_netplay_disc_expect.required_disc_fp, "aabbccdd");
    EXPECT_EQ(g_netplay_local_viewport, 1);
    EXPECT_EQ(g_netplay_local_viewport_aspect, 2);
    // Keys are the disc file names without extension, in upper case: "Brimwald (Disc 1).cue" is
    // found as "BRIMWALD (DISC 1)". Using at() makes a missing key throw, where operator[] would
    // quietly add an empty serial.
    EXPECT_EQ(g_disc_serials.at("BRIMWALD (DISC 1)"), "SLUS_907.13");
    EXPECT_EQ(g_disc_serials.at("BRIMWALD (DISC 2)"), "SLUS_907.14");
    EXPECT_EQ(g_disc_netplay_fps.at("BRIMWALD (DISC 2)"), "55667788");

    // Renderer, scale and aspect all differ here from the built-in 1, 1 and 4:3 that the first
    // test checks, so a skipped assignment cannot pass unnoticed.
    EXPECT_EQ(g_video_renderer, 2);
    EXPECT_EQ(g_video_scale, 4);
    EXPECT_EQ(g_video_depth24_trailing_margin, 12);
    EXPECT_EQ(g_video_internal_res, 1080);
    EXPECT_EQ(g_video_ref_lines, 224);
    EXPECT_EQ(g_video_win_w, 1920);
    EXPECT_EQ(g_video_aa, 0);
    EXPECT_EQ(g_video_texfilter, 1);
    EXPECT_EQ(g_video_fmv_filter, 3);
    EXPECT_EQ(g_video_geometry_correction, 1);
    EXPECT_EQ(g_video_perspective_texturing, 1);
    EXPECT_EQ(g_video_pgxp_cpu_mode, 1);
    // Compared with a small rounding tolerance, as the value passes from text to float; 0.25 and
    // the 0.75 below are exact in binary.
    EXPECT_FLOAT_EQ(g_video_pgxp_tolerance, 0.25f);
    EXPECT_EQ(g_video_screen, 3);
    EXPECT_EQ(g_video_scanlines, 1);
    EXPECT_FLOAT_EQ(g_video_scanline_strength, 0.75f);
    EXPECT_EQ(g_video_aspect_num, 16);
    EXPECT_EQ(g_video_aspect_den, 9);
    EXPECT_EQ(g_low_latency_input, 0);
    EXPECT_EQ(g_video_vsync, -1);
    EXPECT_EQ(g_frame_interpolation, 1);
    EXPECT_EQ(g_frame_interpolation_fps, 120);
    EXPECT_EQ(g_fmv_skip_total_table, 17);
    EXPECT_EQ(g_fmv_skip_movie_id, 5);
    EXPECT_EQ(g_fmv_skip_end_total, 9);
    EXPECT_EQ(g_fmv_skip_no_xa, 1);
    EXPECT_EQ(g_fmv_skip_no_xa_hold, 30);
    EXPECT_EQ(g_auto_skip_fmv, 1);
    EXPECT_EQ(g_audio_spu_hq, 1);
    // Two globals have to agree here: one holds the configured choice and the other the state in
    // force, and the spread sets both.
    EXPECT_EQ(g_turbo_audio_sink_config_enabled, 1);
    EXPECT_EQ(g_turbo_audio_sink_enabled, 1);
    // The value comes from the key: the message checked below reads "idle_skip enabled" without
    // the "(environment override)" that a set PSX_IDLE_SKIP would add.
    EXPECT_EQ(g_idle_skip_enabled, 1);
    EXPECT_EQ(g_ws_anchor_addr, 0x800E0000u);
    EXPECT_EQ(g_ws_hud_sprt, 1);
    EXPECT_EQ(g_ws_native_wide, 0);
    EXPECT_FALSE(s_openbios_allowed);
    // Holds as long as PSX_GL_FORCE_CPU_PRESENT does not ask for the CPU present; with "1" in it
    // the spread would store 0.
    EXPECT_EQ(g_gl_fbo_present, 1);
    // The text ends at 0x90000; [runtime] overlay_region_floor moves the
    // floor to 0xC0000; a load address of 0x10000 leaves text_image_lo.
    EXPECT_EQ(g_overlay_region_floor, 0xC0000u);
    EXPECT_EQ(g_text_image_lo, 0x10000u);
    EXPECT_EQ(s_picker_game_name, "Brimwald - Gate of Ostermere");

    // The whole output is compared, so the order of the messages matters and an additional line
    // fails the test. The deprecation notice comes first and the loaded-config line last.
    EXPECT_EQ(out,
              "tolvane: game.toml [runtime] turbo_loads / offer_turbo_loads is DEPRECATED and ignored; load "
              "acceleration is off unless the player enables the \"Fast Loading (host pacing)\" mod. Remove the "
              "key from game.toml.\n"
              "tolvane: turbo_audio_sink enabled (opt-in)\n"
              "tolvane: idle_skip enabled\n"
              "tolvane: overlay_region_floor = 0xC0000 (game text end), text_image_lo = 0x10000\n"
              "tolvane: loaded game config " + game.string() + " (Brimwald - Gate of Ostermere, SLUS_907.13)\n");
}

// Without the keys, the setters that run only when a key is given stay
// away; the screen immediates keep the reader's defaults and go over.
TEST_F(Phase, KeysLeftOutKeepTheirOnlyWhenSettersAway) {
    const fs::path game = fixture("minimal.toml", "game/game.toml");
    ASSERT_EQ(run_phase(game.c_str(), (root() / "bin" / "program").string()), STARTUP_PHASE_NEXT);
    const std::vector<std::string> names = setter_names();
    // The names are compared as strings by std::count, so the literals match by content, not by
    // address.
    for (const char *absent : {"psx_vsync_query_hle_add_event_horizon_site",
                               "psx_vsync_query_hle_add_extra_event_horizon_site", "sio_set_multitap_port",
                               "sio_set_multitap_analog", "psx_ws_set_backdrop_sites"})
        EXPECT_EQ(std::count(names.begin(), names.end(), absent), 0) << absent;
    // The reader's defaults: widths 320 and 321, heights 224 and 241. The every-table run replaces
    // them with 368 and with 240 and 224.
    EXPECT_EQ(setter_args("gpu_ws_set_cull_imms"), "[0x140, 0x141] [0xE0, 0xF1]");
    // An empty site list is still sent, unlike the setters checked above. The width 320 comes from
    // the first default screen width, 0x140.
    EXPECT_EQ(setter_args("gpu_ws_set_clip_edge_x_load_sites"), "[] 320");
    // This and the next two values are the reverse of what the every-table run logs, so both
    // states of these settings are covered between the two tests.
    EXPECT_EQ(setter_args("sio_set_legacy_cfg"), "0x0");
    EXPECT_EQ(setter_args("psx_hle_scheduler_set_default"), "0x1");
    EXPECT_EQ(setter_args("gl_renderer_set_wide_fast"), "0x1");
    // Five names are missing but six calls: the every-table run calls
    // psx_vsync_query_hle_add_event_horizon_site twice. A new setter that depends on a key changes
    // this number.
    EXPECT_EQ(names.size(), kEveryTableCalls.size() - 6);
    // The reader's defaults where game.toml is silent, subsystem 5's BIOS
    // high-level emulation (on) among them.
    EXPECT_TRUE(values.bios_hle);
    EXPECT_EQ(values.window_title, "Brimwald - Gate of Ostermere");
    EXPECT_EQ(values.multitap_analog, true);
    EXPECT_EQ(values.explicit_deadzone, -1);
    EXPECT_FALSE(values.overlay.cache);
    // 0 and not the built-in -1: once a game.toml is loaded, a missing key settles the setting as
    // off.
    EXPECT_EQ(g_idle_skip_enabled, 0);
    EXPECT_EQ(g_fmv_skip_end_total, 3);  // 0 in the file keeps the built-in 3
    EXPECT_EQ(g_video_win_w, 0);
}

TEST_F(Phase, EmptyScreenImmediateListsSendNone) {
    const fs::path game = fixture("minimal.toml", "game/game.toml");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // run_phase reads the file. minimal.toml must not hold a [widescreen.cull] table of its own,
    // because TOML forbids defining a table twice.
    std::ofstream(game, std::ios::app) << "[widescreen.cull]\nscreen_w_imms = []\nscreen_h_imms = []\n";
    ASSERT_EQ(run_phase(game.c_str(), (root() / "bin" / "program").string()), STARTUP_PHASE_NEXT);
    // With both lists empty the setter is not called at all; a call would have been logged as "[]
    // []".
    EXPECT_EQ(setter_args("gpu_ws_set_cull_imms"), "<absent>");
    // The same 320 as in the minimal run, but reached another way: there is no screen width left
    // to take, so the fixed fallback applies.
    EXPECT_EQ(setter_args("gpu_ws_set_clip_edge_x_load_sites"), "[] 320");
}

}  // namespace
