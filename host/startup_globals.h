// The start-up's values and the state that the start-up module shares with
// the launcher hand-off, the bring-up and the host frame.
//
// StartupValues holds what the early phases settle and the later phases
// read: the command line's choices first (host/startup_cli.h), then
// game.toml's and settings.toml's. Paths joined from several words live in
// its keep-alive list, which is given room for argc entries before the
// command line is read, so the pointers stored here never move. The run's
// one instance has static storage, so the stored paths stay valid through
// the exit handlers.
#ifndef PSX_HOST_STARTUP_GLOBALS_H
#define PSX_HOST_STARTUP_GLOBALS_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "config/config_loader.h"
#include "host/audio_output.h"
#include "state/netplay.h"

// Renderer numbers, as --renderer and settings name them.
enum {
    STARTUP_RENDERER_NONE = -1,
    STARTUP_RENDERER_SOFTWARE = 0,
    STARTUP_RENDERER_OPENGL = 1,
    STARTUP_RENDERER_VULKAN = 2
};

struct StartupValues {
    int argc = 0;
    char **argv = nullptr;  // argv[0] names the executable's folder for the whole run

    // The command line's (host/startup_cli.h).
    const char *bios_path = "bios/OpenBIOS.BIN";
    bool bios_chosen = false;                // from the command line (or settings.toml)
    const char *cli_game_path = nullptr;     // --game
    const char *cli_disc_path = nullptr;     // --disc
    const char *cli_memcard_dir = nullptr;   // --memcard-dir
    const char *cli_window_title = nullptr;  // --window-title, the argument itself
    int cli_renderer = STARTUP_RENDERER_NONE;
    bool force_launcher = false;             // --launcher
    bool no_launcher = false;                // --no-launcher, --headless, PSX_HEADLESS

    // Settled by game.toml and settings.toml; the command line's renderer,
    // window title and memory-card folder are applied over them after the
    // launcher.
    std::filesystem::path default_disc_path;  // game.toml's first disc, or settings.toml's
    int disc_number = 1;                      // in a multi-disc set, from 1
    std::filesystem::path memcard_dir;        // the executable's folder when nothing names one
    std::filesystem::path card1_path;
    std::filesystem::path card2_path;
    bool card1_enabled = true;
    bool card2_enabled = true;
    std::string window_title = "Brimwald - Gate of Ostermere";
    bool skip_launcher = false;               // settings.toml [launcher] skip_launcher
    std::string player_name;                  // settings.toml [netplay] player_name; empty for none
    std::string settings_bios_path;           // settings.toml [bios] path; bios_path points into it
    std::string game_name;
    std::string game_id;
    std::string region;
    int players = 1;
    std::filesystem::path boot_exe_path;
    uint32_t load_address = 0;
    uint32_t entry_pc = 0;
    uint32_t text_size = 0;

    // Settled by game.toml (host/startup_game_config.h); these defaults
    // stand without one.
    std::vector<std::filesystem::path> discs;  // the game's disc set, in order
    bool has_disc_crc = false;                 // the disc's expected CRC-32
    uint32_t disc_crc = 0;
    std::string disc_speed;                    // [runtime] disc_speed; empty when not given
    int instant_max_per_frame = 0;             // sectors per frame; 0 when not given
    std::vector<TolvaneV4::RuntimeConfig::WarmCdRoute> warm_cd_routes;
    std::string language = "en";
    std::vector<TolvaneV4::RuntimeConfig::LanguageOption> languages;
    bool fast_boot = false;                    // the BIOS boot switches
    bool bios_hle = false;
    bool bios_hle_keep_intro = false;
    bool offer_vulkan = false;                 // Vulkan may be chosen
    int pad_mode = 1;                          // player 1: 1 analog, 2 digital
    std::string pad_device = "keyboard";
    int deadzone = 3277;                       // raw stick dead zone
    int explicit_deadzone = -1;                // the one game.toml gives; -1 none
    bool lock_mode = false;                    // the launcher may not change the pad mode
    bool lock_device = false;                  // nor the pad device
    bool multitap_analog = true;               // pads on the multitap report analog
    bool multitap = true;                      // the launcher's multitap switch (settings.toml)

    // What the start-up worker prepares the overlay machinery from; set
    // only when game.toml switches [runtime] overlay_cache on.
    struct OverlayInputs {
        bool cache = false;                    // the worker runs
        std::filesystem::path project_root;    // game.toml's project root
        std::vector<uint32_t> native_block;    // [runtime] overlay_native_block
        uint32_t config_hash = 0;              // the code generator configuration hash
        std::string backend;
        bool has_autocompile_cmd = false;
        std::string autocompile_cmd;
        bool has_autocompile_cmd_tcc = false;
        std::string autocompile_cmd_tcc;
        bool capture_history = false;
        std::string capture_persist_dir;
    } overlay;

    PsxNetplayConfig netplay{};  // defaults, the environment, then the command line

    std::vector<std::string> keep_alive;  // the texts of joined path values

    int exit_code = 0;  // set by a phase that ends the start-up
};

// The run's values.
extern StartupValues g_startup_values;

// 1 for a run without windows or message boxes (--headless, PSX_HEADLESS).
extern int g_headless;

// The game.toml in use: --game, else one found beside the executable or
// above it; empty for none.
extern std::string g_active_config_path;

// Upper-cased disc file stem -> the boot serial game.toml expects of it.
extern std::unordered_map<std::string, std::string> g_disc_serials;
// Upper-cased disc file stem -> the table-of-contents fingerprint netplay
// requires of it.
extern std::unordered_map<std::string, std::string> g_disc_netplay_fps;

// The game's netplay disc requirements, from game.toml; all off at start.
extern TolvaneV4::NetplayDiscExpect g_netplay_disc_expect;

// The BIOS image kept beside the program, relative to its folder.
extern std::string s_bundled_bios_rel;
// The executable's folder, recorded by the BIOS choice for the BIOS
// module builder; empty until then.
extern std::string s_bios_exe_dir;
// The game's name in the launcher's file picker ("Tolvane" until game.toml
// names the game).
extern std::string s_picker_game_name;
// Whether the game may be played on the OpenBIOS image kept beside the
// program; true unless game.toml's [runtime] openbios forbids it.
extern bool s_openbios_allowed;
// Pads played offline: 2 until game.toml (or settings.toml) makes it 1.
extern int g_offline_pad_count;
// A mod's pad mode override; -1 for none.
extern int32_t g_mod_controller_mode_override;
// Player pads forced to digital: game.toml locks the pad mode to digital (0).
extern int g_force_digital_pads;

// The gamepad shortcuts of the host hotkeys (input/: 0 none; 1..26 Back
// with a button; 100..111 Back with a stick pushed; above 1000 a chord):
// rewind (1272), the save-state menu (2040), fast forward (1528) and its
// toggle (0).
extern int g_hotkey_pad_rewind;
extern int g_hotkey_pad_save_state_menu;
extern int g_hotkey_pad_fast_forward;
extern int g_hotkey_pad_fast_forward_toggle;

// Rewind: on (0), its depth in snapshots (50) and the frames between two
// snapshots (15).
extern int g_rewind_enabled;
extern int g_rewind_depth;
extern int g_rewind_interval;

extern std::string s_fps_base_title;
extern std::string g_bezel_path;
extern std::string g_session_disc_fp;
extern std::string g_lnch_expected_serial;
// Whether the disc chosen in the launcher satisfies the netplay
// expectation (with a fingerprint in g_session_disc_fp); false at start.
extern bool g_session_netplay_disc_ok;

// What the launcher's BIOS and disc checks read, set before it opens: the
// program's first argument (null reads as empty), whether Generate &
// rebuild is available, whether netplay is offered (never in this build),
// and the game's expected disc CRC-32 with its presence flag.
extern const char *g_lnch_argv0;
extern bool g_lnch_can_regen;
extern bool g_lnch_netplay_available;
extern uint32_t g_lnch_expected_crc;
extern bool g_lnch_has_crc;
extern std::string g_lnch_lobby_url;
extern std::string g_vui_keybinds_path;
extern std::string g_vui_config_ini_path;
extern std::filesystem::path g_lnch_settings_path;

// The launcher's LAN lobby state (dormant in this build: nothing but their
// construction and destruction touches them): texts, the remote lobby's
// state and the lobbies found on the network.
extern std::string g_lnch_netplay_game_name;
extern std::string g_lnch_lan_endpoint;
extern std::string g_lnch_lan_player_id;
struct LauncherLanLobby {
    std::string name;
    std::string endpoint;  // host:port
    int players = 0;
    int max_players = 2;
    bool open = false;
};
extern LauncherLanLobby g_lnch_remote_lan_state;
extern LauncherLanLobby g_lnch_lan_discovered[16];

// The audio output's state (host/audio_output.h), shared with the host
// frame, which gates the pump, renders the fade-out of a skipped video into
// the render buffer and starts fade-ins, and with the state loads, which
// ask for a resync. Main thread only.
extern uint32_t sdl_audio_device;  // the open stream's device; 0 runs silent
extern int16_t sdl_audio_buf[2 * AUDIO_RENDER_FRAMES];  // the SPU's render target
extern RabState s_drc;             // the resampler
extern bool s_drc_ready;           // rab_init succeeded
extern int g_audio_host_rate;      // the output rate; 44,100 until a device opens
extern int g_audio_cycle_resync;   // the next pump restarts its count of guest time
extern int g_audio_unmute_resync;  // the next pump re-bases its underrun mirror
extern int sdl_audio_fadein_left;  // frames of fade-in still to apply
extern int s_audio_gate;           // AUDIO_GATE_OPEN, _CLOSED or _SINK
extern uint64_t g_turbo_audio_sink_frames;  // frames rendered and discarded as a sink
extern uint64_t g_legacy_underruns;         // legacy queue found empty after output
extern int g_audio_spu_hq;                  // the SPU's float shadow mix (0)
extern int g_audio_freq;                    // the output rate asked for (44,100)
// Turbo loads may feed the audio sink: game.toml's opt-in, and the switch
// in force (both 0 unless [runtime] turbo_audio_sink).
extern int g_turbo_audio_sink_config_enabled;
extern int g_turbo_audio_sink_enabled;

// ---- video settings ---------------------------------------------------------------
// From game.toml and settings.toml (their defaults without either), then
// the bring-up; read by the host frame and the present paths.

typedef struct SDL_Window SDL_Window;
typedef struct SDL_Renderer SDL_Renderer;
typedef struct SDL_Texture SDL_Texture;

extern int g_video_renderer;                 // 0 software, 1 OpenGL, 2 Vulkan (1)
extern int g_video_scale;                    // internal resolution factor 1..32 (1)
extern int g_video_internal_res;             // lines: 0 not chosen, 1 native, -1 the display's (0)
extern int g_video_internal_res_env;         // the same from PSX_INTERNAL_RESOLUTION; 0 not given
extern int g_video_requested_scale;          // the factor the settings asked for (1)
extern bool g_video_scale_applies;           // it reaches the presented picture (true)
extern int g_video_ref_lines;                // the game's reference picture height (240)
extern int g_video_win_w;                    // window width; 0 not given (0)
extern uint8_t g_video_aa;                   // linear filtering of the picture (1)
extern int g_video_texfilter;                // texture filter: 0 nearest, 1 bilinear (0)
extern int g_video_vsync;                    // 0 off, else the swap interval (1)
extern int g_video_fmv_filter;               // handed to OpenGL with every CPU frame (0)
extern int g_video_geometry_correction;      // the precise-geometry switches (0)
extern int g_video_perspective_texturing;
extern int g_video_pgxp_cpu_mode;
extern float g_video_pgxp_tolerance;         // (0.5)
extern int g_video_screen;                   // screen-colour model: 0 none, 1 crt, 2 composite, 3 trinitron (0)
extern uint8_t g_video_scanlines;            // scanline overlay (0)
extern float g_video_scanline_strength;      // 0..1 (0.5)
extern int g_video_aspect_num, g_video_aspect_den;  // display aspect (4:3)
extern int g_fullscreen;                     // 0 windowed, 1 fullscreen, 2 desktop fullscreen (0)
extern int g_video_depth24_trailing_margin;  // right-edge pixels of a 24-bit row kept black (8)
extern int g_low_latency_input;              // pads sampled late in the frame (1)
extern int g_frame_interpolation;            // presentation-only interpolation on (0)
extern int g_frame_interpolation_fps;        // its presents per second, 0 the display's (0)
extern int g_frame_interpolation_blend;      // its blend kind 0..2 (0)
extern int g_smooth_60fps;                   // 60 FPS smoothing of repeated frames (0)
// Skipping the game's videos: the movie table's total and a movie's id
// (0: none), the total that marks a movie's end (3), skipping when no
// XA audio plays and for how many vblanks (0, 4), and the automatic skip (0).
extern int g_fmv_skip_total_table, g_fmv_skip_movie_id, g_fmv_skip_end_total;
extern int g_fmv_skip_no_xa, g_fmv_skip_no_xa_hold;
extern int g_auto_skip_fmv;
extern bool g_ws_engaged;                    // widescreen engaged (at game entry)
extern int g_ws_native_wide;                 // native-wide preferred over squash (1)
extern uint32_t g_ws_anchor_addr;            // the sprite anchor word's guest address (0)
extern int g_ws_hud_sprt;                    // HUD sprites squashed with the world (0)
extern int g_netplay_local_viewport;         // netplay split-screen local viewport (0)
// Its aspect preset: 0 none, 1 16:9, 2 21:9, 3 16:9 adapting up to 21:9 (0).
extern int g_netplay_local_viewport_aspect;

// ---- the window and its present path ----------------------------------------------

extern SDL_Window *sdl_window;  // the game window; null headless and before it opens
// The software present: SDL's 2D renderer and its streaming ARGB8888
// texture (grow-only), null until first needed.
extern SDL_Renderer *sdl_renderer;
extern SDL_Texture *sdl_texture;
extern int sdl_texture_width, sdl_texture_height;
// The CPU frame buffer: ARGB8888, alpha 0xFF, rows top-down, grow-only.
extern uint32_t *sdl_pixel_buf;
extern size_t sdl_pixel_buf_capacity;  // pixels
extern int g_logical_w;                // the SDL renderer's logical width (height 480 x scale)

extern bool g_gl_active, g_vk_active;  // the renderer that owns the window (at most one)
extern int g_gl_fbo_present;           // OpenGL may present from its own VRAM surfaces (1)
// Netplay presentation locks: any of them forces 1x CPU frames. The
// software GPU locked by the netplay layer (never in this build); OpenGL
// presents while the software rasteriser stays the authority; the
// simulation renders at 1x.
extern int s_netplay_sw_gpu_locked, s_netplay_gl_present, s_netplay_sim_native_scale;

extern int s_sw_scale_nearest;  // texture filter last set: -1 unknown, 1 nearest, 0 linear
// The last SDL present's texture source and logical destination (x, y, w,
// h), for showing it again while a modal view holds the guest.
extern int s_sw_hold_valid;
extern float s_sw_hold_src[4], s_sw_hold_dst[4];
extern bool s_disabled_frame_presented;  // the black frame of this display-off period is shown
extern bool s_force_present_after_load;  // the next present must happen (state loads)
extern int g_present_slow_count;         // SDL presents over 250 ms while vsync was on
extern int g_present_vsync_disabled;     // vsync switched off after slow presents, for good

// ---- display cadence ---------------------------------------------------------------

extern double g_guest_frame_period_ms;  // 20.0 PAL, 1000/59.94 NTSC; 0 uncapped
extern double g_frame_period_ms;        // what the host paces to (the panel's when synced)
extern double g_host_refresh_hz;        // the window's display, 0 unknown
extern int g_host_refresh_display_idx;  // the display it was probed on, -1 none
extern uint64_t g_host_refresh_last_probe_ms;  // SDL ticks of the last probe, 0 never
extern int g_video_timing_generation_seen;
extern bool g_mod_native_vblank_rate;   // a mod fixed the guest rate
extern int g_netplay_vsync_forced_off;

// ---- mod-owned and session state of the bring-up ------------------------------------
// Reset by every bring-up before the mod plugins run, which may set them.

extern int g_turbo_loads_enabled;           // turbo loads allowed (0)
extern int g_turbo_load_wall_multiplier;    // host speed factor under turbo loads (0)
extern int g_turbo_load_release_frames;     // frames turbo stays on after a load (6)
extern int g_mod_load_wall_multiplier;      // a mod's load acceleration; -1 none
extern int g_mod_load_release_frames;       // its release frames; -1 none
extern int g_mod_disc_speed_divisor;        // a mod's disc speed divisor; -1 none
extern int g_mod_disc_instant_rate;         // a mod's instant-read budget; -1 none
extern int g_frame_interpolation_source;    // 0 every guest vblank, 1 guest frame flips (0)
extern uint8_t g_video_hidpi_window;        // the window has high pixel density (0)
extern int g_netplay_from_lobby;            // a session started from the lobby (0)

// ---- CPU frames ----------------------------------------------------------------------

// The 24-bit cut-over detector: frames still shown black, a quiet gap seen,
// MDEC active at the last 24-bit present.
extern int s_d24_cutover_blank, s_d24_saw_gap, s_d24_prev_mdec;

// 60 FPS smoothing: the previous frame, its fingerprint and size.
struct Smooth60State {
    std::vector<uint32_t> pixels;
    uint64_t fingerprint = 0;
    uint32_t width = 0, height = 0;
    uint8_t valid = 0;
    uint8_t repeat = 0;     // the last frame repeated its predecessor
    uint8_t announced = 0;  // the "active" line was printed since the last reset
};
extern Smooth60State g_smooth_60_state;

#endif
