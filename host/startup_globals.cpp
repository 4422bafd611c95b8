// The start-up's values and shared state, with their initial contents.
#include "host/startup_globals.h"

StartupValues g_startup_values;

int g_headless = 0;

std::string g_active_config_path;

std::unordered_map<std::string, std::string> g_disc_serials;
std::unordered_map<std::string, std::string> g_disc_netplay_fps;
TolvaneV4::NetplayDiscExpect g_netplay_disc_expect;

std::string s_bundled_bios_rel = "bios/openbios.bin";
std::string s_bios_exe_dir;
std::string s_picker_game_name = "Tolvane";
bool s_openbios_allowed = true;
int32_t g_mod_controller_mode_override = -1;

std::string s_fps_base_title;
std::string g_bezel_path;
std::string g_session_disc_fp;
std::string g_lnch_expected_serial;
bool g_session_netplay_disc_ok = false;

const char *g_lnch_argv0 = nullptr;
bool g_lnch_can_regen = false;
bool g_lnch_netplay_available = false;
uint32_t g_lnch_expected_crc = 0;
bool g_lnch_has_crc = false;
std::string g_lnch_lobby_url;
std::string g_vui_keybinds_path;
std::string g_vui_config_ini_path;
std::filesystem::path g_lnch_settings_path;

std::string g_lnch_netplay_game_name;
std::string g_lnch_lan_endpoint;
std::string g_lnch_lan_player_id;

uint32_t sdl_audio_device = 0;
int16_t sdl_audio_buf[2 * AUDIO_RENDER_FRAMES];
RabState s_drc;
bool s_drc_ready = false;
int g_audio_host_rate = 44100;
int g_audio_cycle_resync = 0;
int g_audio_unmute_resync = 0;
int sdl_audio_fadein_left = 0;
int s_audio_gate = AUDIO_GATE_OPEN;
uint64_t g_turbo_audio_sink_frames = 0;
uint64_t g_legacy_underruns = 0;
