// The start-up's values and shared state, with their initial contents.
#include "host/startup_globals.h"

// Defines the start-up's shared variables once and gives them the contents they hold before any
// phase runs. These contents are working defaults: without a game.toml its phase changes none of
// the settings here, and with one it overwrites many but keeps some when a key is absent or zero.
// Where 0 is a meaningful value, -1 often stands for none or unknown. Objects are constructed in
// the order written and destroyed in reverse, so g_startup_values outlives the other objects
// defined here.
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
int g_offline_pad_count = 2;
int32_t g_mod_controller_mode_override = -1;
int g_force_digital_pads = 0;

int g_hotkey_pad_rewind = 1272;
int g_hotkey_pad_save_state_menu = 2040;
int g_hotkey_pad_fast_forward = 1528;
int g_hotkey_pad_fast_forward_toggle = 0;

int g_rewind_enabled = 0;
int g_rewind_depth = 50;
int g_rewind_interval = 15;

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
// Two 16-bit samples per frame, for left and right, so the array holds twice as many elements as
// frames.
int16_t sdl_audio_buf[2 * AUDIO_RENDER_FRAMES];
RabState s_drc;
bool s_drc_ready = false;
// Starts equal to g_audio_freq, so code that divides by the rate has a usable number before a
// device opens.
int g_audio_host_rate = 44100;
int g_audio_cycle_resync = 0;
int g_audio_unmute_resync = 0;
int sdl_audio_fadein_left = 0;
int s_audio_gate = AUDIO_GATE_OPEN;
uint64_t g_turbo_audio_sink_frames = 0;
uint64_t g_legacy_underruns = 0;
int g_audio_spu_hq = 0;
int g_audio_freq = 44100;
int g_turbo_audio_sink_config_enabled = 0;
int g_turbo_audio_sink_enabled = 0;

int g_video_renderer = STARTUP_RENDERER_OPENGL;
int g_video_scale = 1;
int g_video_internal_res = 0;
int g_video_internal_res_env = 0;
int g_video_requested_scale = 1;
bool g_video_scale_applies = true;
int g_video_ref_lines = 240;
int g_video_win_w = 0;
uint8_t g_video_aa = 1;
int g_video_texfilter = 0;
int g_video_vsync = 1;
int g_video_fmv_filter = 0;
int g_video_geometry_correction = 0;
int g_video_perspective_texturing = 0;
int g_video_pgxp_cpu_mode = 0;
float g_video_pgxp_tolerance = 0.5f;
int g_video_screen = 0;
uint8_t g_video_scanlines = 0;
float g_video_scanline_strength = 0.5f;
// One ratio in two variables; change them together, as assign_video_globals does.
int g_video_aspect_num = 4, g_video_aspect_den = 3;
int g_fullscreen = 0;
int g_video_depth24_trailing_margin = 8;
int g_low_latency_input = 1;
int g_frame_interpolation = 0;
int g_frame_interpolation_fps = 0;
int g_frame_interpolation_blend = 0;
int g_smooth_60fps = 0;
// The end total starts at 3 and survives a game.toml that gives 0, while the other two are
// overwritten even by 0.
int g_fmv_skip_total_table = 0, g_fmv_skip_movie_id = 0, g_fmv_skip_end_total = 3;
int g_fmv_skip_no_xa = 0, g_fmv_skip_no_xa_hold = 4;
int g_auto_skip_fmv = 0;
bool g_ws_engaged = false;
int g_ws_native_wide = 1;
uint32_t g_ws_anchor_addr = 0;
int g_ws_hud_sprt = 0;
int g_netplay_local_viewport = 0;
int g_netplay_local_viewport_aspect = 0;

SDL_Window *sdl_window = nullptr;
SDL_Renderer *sdl_renderer = nullptr;
SDL_Texture *sdl_texture = nullptr;
int sdl_texture_width = 0, sdl_texture_height = 0;
// Null with capacity 0 means nothing is allocated yet. Capacity counts pixels, not bytes: 640 by
// 480 needs 307,200 pixels, or 1,228,800 bytes.
uint32_t *sdl_pixel_buf = nullptr;
size_t sdl_pixel_buf_capacity = 0;
int g_logical_w = 640;

bool g_gl_active = false, g_vk_active = false;
// Allowed from the start; the game.toml phase clears it when PSX_GL_FORCE_CPU_PRESENT is on.
int g_gl_fbo_present = 1;
int s_netplay_sw_gpu_locked = 0, s_netplay_gl_present = 0, s_netplay_sim_native_scale = 0;

// Matches neither filter value, so no filter can be taken as already set.
int s_sw_scale_nearest = -1;
int s_sw_hold_valid = 0;
float s_sw_hold_src[4] = {}, s_sw_hold_dst[4] = {};
bool s_disabled_frame_presented = false;
bool s_force_present_after_load = false;
int g_present_slow_count = 0;
int g_present_vsync_disabled = 0;

// About 16.683 ms, the NTSC period. The guest and host periods start equal and are kept apart
// because the host may follow its panel instead.
double g_guest_frame_period_ms = 1000.0 / 59.94;
double g_frame_period_ms = 1000.0 / 59.94;
double g_host_refresh_hz = 0.0;
int g_host_refresh_display_idx = -1;
uint64_t g_host_refresh_last_probe_ms = 0;
int g_video_timing_generation_seen = 0;
bool g_mod_native_vblank_rate = false;
int g_netplay_vsync_forced_off = 0;

int g_turbo_loads_enabled = 0;
int g_turbo_load_wall_multiplier = 0;
int g_turbo_load_release_frames = 6;
// These four start at -1 because 0 would look like a value that a mod had set.
int g_mod_load_wall_multiplier = -1;
int g_mod_load_release_frames = -1;
int g_mod_disc_speed_divisor = -1;
int g_mod_disc_instant_rate = -1;
int g_frame_interpolation_source = 0;
uint8_t g_video_hidpi_window = 0;
int g_netplay_from_lobby = 0;

// The gap flag starts at 1, as if a quiet gap had already been seen, with no black frames pending.
int s_d24_cutover_blank = 0, s_d24_saw_gap = 1, s_d24_prev_mdec = 0;
Smooth60State g_smooth_60_state;
