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
    std::string game_name;
    std::string game_id;
    std::string region;
    int players = 1;
    std::filesystem::path boot_exe_path;
    uint32_t load_address = 0;
    uint32_t entry_pc = 0;
    uint32_t text_size = 0;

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
// A mod's pad mode override; -1 for none.
extern int32_t g_mod_controller_mode_override;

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

// The launcher's LAN lobby texts (dormant in this build).
extern std::string g_lnch_netplay_game_name;
extern std::string g_lnch_lan_endpoint;
extern std::string g_lnch_lan_player_id;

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

#endif
