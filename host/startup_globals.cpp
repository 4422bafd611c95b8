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
int32_t g_mod_controller_mode_override = -1;

std::string s_fps_base_title;
std::string g_bezel_path;
std::string g_session_disc_fp;
std::string g_lnch_expected_serial;
std::string g_lnch_lobby_url;
std::string g_vui_keybinds_path;
std::string g_vui_config_ini_path;
std::filesystem::path g_lnch_settings_path;

std::string g_lnch_netplay_game_name;
std::string g_lnch_lan_endpoint;
std::string g_lnch_lan_player_id;
