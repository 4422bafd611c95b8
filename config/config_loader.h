// The configuration files: game.toml read into one GameConfig record with its
// runtime preferences (RuntimeConfig) and its code generator configuration
// hash, BIOS profiles (BiosConfig), the player's settings.toml
// (UserSettings) read and written back, one [controller] key of game.toml
// rewritten in place, game_options.toml read into GameOption records, and the
// helpers that the configuration readers share.
//
// load_game_config validates every table it knows and throws on the first
// problem, with a message that names it; no partly filled record is ever
// returned. Guest addresses and instruction words are hexadecimal strings in
// the file; a KUSEG, KSEG0 and KSEG1 form of one physical address
// (address & 0x1FFFFFFF) is one site.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace TolvaneV4 {

// ---- runtime preferences ---------------------------------------------------

// The runtime preferences of game.toml ([localization], [runtime],
// [vantrok_timing], [video], [audio], [controller]); settings.toml and the
// command line override them. A has_ flag is set exactly when its key was
// given; the value beside it counts only then.
struct RuntimeConfig {
    struct LanguageOption {
        std::string code;   // never empty
        std::string label;  // the code when the entry gives none
        bool operator==(const LanguageOption &) const = default;
    };
    // A sector route the drive serves at once when it reaches arm_lba.
    struct WarmCdRoute {
        int arm_lba = 0;                 // 0..2147483647
        std::vector<int> lbas;           // 1..64 sectors, in order
        int instant_max_per_frame = 32;  // 1..4096 sectors per frame
        bool operator==(const WarmCdRoute &) const = default;
    };

    bool has_debug_port = false;
    uint16_t debug_port = 0;
    std::string language = "en";
    std::vector<LanguageOption> languages;
    bool has_window_title = false;
    std::string window_title;
    bool has_controller = false;
    std::string controller;  // "digital" or "dualshock"
    bool has_memcard_dir = false;
    std::filesystem::path memcard_dir;  // absolute
    bool has_disc_speed = false;
    std::string disc_speed;
    bool has_instant_max_per_frame = false;
    int instant_max_per_frame = 0;
    std::vector<WarmCdRoute> warm_cd_routes;  // the deprecated single table first
    bool fast_boot = false;
    bool openbios = true;
    bool bios_hle = true;
    bool bios_hle_keep_intro = false;
    bool hide_hidden_mod_features = false;
    bool hle_scheduler = true;
    bool overlay_cache = false;
    bool overlay_capture_history = false;
    std::string overlay_capture_persist_dir;  // relative to the project, never leaving it
    bool turbo_loads = false;
    bool has_turbo_loads = false;
    bool offer_turbo_loads = false;
    bool has_offer_turbo_loads = false;
    bool turbo_audio_sink = false;
    bool idle_skip = false;
    // Shell commands that the overlay compiler runs. Only game.toml, the
    // build's own file, may set them: no player-editable or mod-supplied file
    // (settings.toml, mod manifests, translation tables) sets or extends them.
    bool has_overlay_autocompile_cmd = false;
    std::string overlay_autocompile_cmd;
    bool has_overlay_autocompile_cmd_tcc = false;
    std::string overlay_autocompile_cmd_tcc;
    std::string overlay_backend;
    bool has_overlay_region_floor = false;
    uint32_t overlay_region_floor = 0;  // as written (a KSEG0/KSEG1 form stays)
    std::vector<uint32_t> overlay_native_block;
    bool has_vantrok_timing = false;
    std::string vantrok_timing_mode = "stock";
    int extra_early = 0;  // 0..60
    int extra_late = 0;   // 0..60
    int supersampling = 1;
    int depth24_trailing_margin = 8;
    int internal_resolution = 0;  // 0 not given, 1 native, -1 display, else output lines
    int resolution_reference_lines = 240;
    int window_width = 0;  // 0 not given
    bool antialiasing = true;
    int texture_filtering = 0;  // 0 nearest, 1 bilinear
    int fmv_filter = 0;         // 0 nearest, 1 bilinear, 2 sharp, 3 bicubic
    int renderer = 1;           // 0 software, 1 opengl, 2 vulkan
    bool geometry_correction = false;
    bool perspective_texturing = false;
    bool pgxp_cpu_mode = false;
    double pgxp_tolerance = 0.5;
    bool offer_vulkan = false;
    bool low_latency_input = true;
    int vsync = 1;  // 1 on, 0 off (immediate), -1 adaptive
    bool frame_interpolation = false;
    int frame_interpolation_fps = 0;  // 0 the display rate, else at least 90
    bool offer_frame_interpolation = true;
    int crt_filter = 0;  // 0 raw, 1 crt, 2 composite, 3 trinitron
    bool scanlines = false;
    double scanline_strength = 0.5;  // 0..1
    bool auto_skip_fmv = false;
    bool offer_skip_fmv = true;
    int fmv_skip_total_table = 0;
    int fmv_skip_movie_id = 0;
    int fmv_skip_end_total = 0;
    bool fmv_skip_no_xa = false;
    int fmv_skip_no_xa_hold = 4;  // vblanks, 4..3600
    int aspect_num = 4;
    int aspect_den = 3;
    int buffer_ms = 180;
    bool spu_hq = false;
    bool has_pad_modes = false;
    int p1_mode = 1;  // 1 analog, 2 digital
    int p2_mode = 1;
    bool has_p1_device = false;
    bool has_p2_device = false;
    std::string p1_device;
    std::string p2_device;
    bool lock_mode = false;
    bool lock_device = false;
    bool has_deadzone = false;
    int deadzone = 0;
    bool has_multitap_port = false;
    int multitap_port = 1;
    bool has_multitap_analog = false;
    bool multitap_analog = true;
    bool legacy_pad_config = false;
    bool has_anti_deadzone = false;
    int anti_deadzone = 0;

    bool operator==(const RuntimeConfig &) const = default;
};

// ---- game.toml records -----------------------------------------------------

// What a disc must match before netplay may use it.
struct NetplayDiscExpect {
    bool require_cue = false;        // only a disc mounted from a complete cue sheet
    int32_t required_tracks = 0;     // below 1: no requirement
    bool has_required_leadout_lba = false;
    int32_t required_leadout_lba = 0;
    std::string required_disc_fp;    // lower-case TOC fingerprint; empty: none
    bool operator==(const NetplayDiscExpect &) const = default;
};

// One instruction patch of the code generator.
struct RecompilerPatch {
    std::string id;        // non-empty, unique in the file
    uint32_t address = 0;  // as written, 4-byte aligned, physically unique
    uint32_t expected = 0;
    uint32_t replacement = 0;
    std::string note;
    bool operator==(const RecompilerPatch &) const = default;
};

// A guest instruction loading a signed screen-edge constant (LUI, or
// ADDIU/ORI from $zero).
struct WidescreenSignedBoundSite {
    uint32_t address = 0;
    uint32_t expected = 0;
    bool operator==(const WidescreenSignedBoundSite &) const = default;
};

// A set-on-less-than comparison whose result the site keeps (0 or 1).
struct WidescreenCullKeepSite {
    uint32_t address = 0;
    uint32_t expected = 0;
    int32_t result = 0;
    bool operator==(const WidescreenCullKeepSite &) const = default;
};

// An ADDI/ADDIU loading an angle constant 1..1023 from $zero.
struct WidescreenAngleSite {
    uint32_t address = 0;
    uint32_t expected = 0;
    bool operator==(const WidescreenAngleSite &) const = default;
};

// One comparison site of the aspect-cone object culling.
struct WidescreenAspectConeSite {
    uint32_t address = 0;
    uint32_t expected = 0;  // signed SLTI, or SLT
    int32_t cosine_threshold = 0;  // 1..1023
    int32_t object_reg = 0;
    int32_t x_reg = 0;
    int32_t z_reg = 0;
    int32_t y_reg = 0;
    bool queue_guard = true;
    bool operator==(const WidescreenAspectConeSite &) const = default;
};

struct WidescreenAspectCone {
    std::vector<WidescreenAspectConeSite> sites;
    uint32_t forward_addr = 0;
    int32_t object_type_offset = 0;
    int32_t object_reg = 0;
    int32_t x_reg = 0;
    int32_t z_reg = 0;
    int32_t y_reg = 0;
    int32_t hysteresis_pixels = 0;
    int32_t queue_reserve = 0;
    std::array<uint32_t, 3> queue_count_addrs{};
    std::array<int32_t, 3> queue_capacities{};
    std::array<uint32_t, 3> queue_type_masks{};
    bool operator==(const WidescreenAspectCone &) const = default;
};

// The whole game.toml. Paths are absolute once read.
struct GameConfig {
    std::filesystem::path config_path;   // the file itself
    std::filesystem::path project_root;  // what relative names resolve against
    std::string name;
    std::string id;
    std::string region;
    int32_t players = 1;
    std::filesystem::path exe;
    uint32_t load_address = 0;
    uint32_t entry_pc = 0;
    uint32_t text_size = 0;
    uint32_t stack_base = 0x801FFFF0u;
    std::vector<std::filesystem::path> discs;
    std::vector<std::string> disc_serials;  // entry i belongs to disc i
    bool has_disc_crc = false;
    uint32_t disc_crc = 0;
    std::string disc_sha1;  // lower-case
    NetplayDiscExpect netplay_expect;
    std::vector<std::string> required_disc_fps;  // entry i belongs to disc i, lower-case
    std::string local_viewport;         // "" or "vertical_split"
    std::string local_viewport_aspect;  // "", "16:9", "21:9" or "adaptive"

    // [recompiler]
    std::filesystem::path seeds;
    std::filesystem::path bios_thunks;
    std::filesystem::path bios_config;
    std::filesystem::path out_dir;
    bool strict = true;
    std::string discovery = "whole-image";  // or "reachable"
    std::string out_stem;
    std::vector<RecompilerPatch> patches;

    RuntimeConfig runtime;

    // [widescreen]
    std::vector<uint32_t> sprite_tag_funcs;
    uint32_t sprite_anchor_addr = 0;
    bool hud_sprt_squash = false;
    bool auto_ui_squash = false;

    std::vector<uint32_t> data_shard_funcs;
    std::vector<uint32_t> mod_function_entry_funcs;
    std::vector<uint32_t> hot_funcs;
    bool load_charge_batch = false;
    std::vector<uint32_t> load_charge_batch_funcs;

    // [load_accel.vsync_query]: the game's vsync-query routine and its words
    uint32_t vsync_query_func = 0;
    uint32_t counter_addr = 0;
    uint32_t gpustat_ptr_addr = 0;
    uint32_t timer1_ptr_addr = 0;
    uint32_t timer1_cache_addr = 0;
    std::vector<uint32_t> event_horizon_sites;
    std::vector<uint32_t> event_horizon_extra_sites;
    bool event_horizon_any = false;

    // [widescreen.cull] site lists
    std::vector<uint32_t> bias_sites;
    std::vector<uint32_t> bias_lower_sites;
    std::vector<uint32_t> range_sites;
    std::vector<uint32_t> a1_sites;
    std::vector<uint32_t> screen_x_sites;
    std::vector<uint32_t> slti_sites;
    std::vector<uint32_t> slti_lower_sites;
    std::vector<uint32_t> bltz_sites;
    std::vector<uint32_t> negsub_sites;
    std::vector<uint32_t> vxrange_sites;
    std::vector<uint32_t> depth_sites;
    std::vector<uint32_t> plane_nx_sites;
    std::vector<uint32_t> xclip_load_sites;
    std::vector<uint32_t> nclip_keep_sites;
    std::vector<uint32_t> nclip_exact_sites;
    std::vector<uint32_t> branch_keep_sites;
    std::vector<WidescreenCullKeepSite> cull_keep;
    std::vector<WidescreenAngleSite> cull_angle;
    WidescreenAspectCone aspect_cone;
    int32_t guard_pixels = 0;
    int32_t activation_guard_pixels = 0;
    // The game's screen width (320, 321) and height (224, 241) immediates.
    std::vector<uint32_t> screen_w_imms{0x140, 0x141};
    std::vector<uint32_t> screen_h_imms{0xE0, 0xF1};
    std::vector<uint32_t> backdrop_x_sites;
    std::vector<uint32_t> backdrop_unsquash_funcs;
    std::vector<uint32_t> dome_call_sites;
    bool auto_screen_x = false;
    bool auto_backdrop = false;
    bool full_2d = false;
    bool gte_game_mode = false;
    bool precise_nclip = false;
    uint32_t gameplay_state_addr = 0;
    std::vector<uint32_t> gameplay_state_values;
    bool native_wide = true;
    bool nw_hud_corners = false;
    uint32_t nw_left_hud_packet_lo = 0;
    uint32_t nw_left_hud_packet_hi = 0;
    bool nw_backdrop = false;
    bool clear_reveal = false;
    bool nw_flat_backdrop = false;
    bool nw_phase_backdrop = false;
    bool nw_textured_edges = false;
    int32_t nw_textured_edge_scale = 0;
    bool nw_full_mirror = false;
    std::vector<WidescreenSignedBoundSite> signed_x_bound;
    bool offer = true;
    bool offer_vulkan = false;  // [video] "offer_vulkan"
    bool adaptive_view = false;
    bool offer_ultrawide = false;

    // [widescreen.bg2d], the background streamer: its code sites, then this
    // game's layer table, ring buffer, map size and layer stride words.
    uint32_t count_site = 0;
    uint32_t startcol_site = 0;
    uint32_t startx_site = 0;
    uint32_t stream_left_site = 0;
    uint32_t stream_right_site = 0;
    uint32_t bufbase_site = 0;
    uint32_t cap_site = 0;
    uint32_t layer_base = 0x800971F8u;
    uint32_t ring_base = 0x800A21B8u;
    uint32_t map_size_addr = 0x800CD338u;
    uint32_t layer_stride_addr = 0x8008EC10u;
    uint32_t ring_cols = 64;  // a power of two
    uint32_t layer_count = 3;
    uint32_t layer_struct_stride = 84;
    uint32_t init_func = 0;
    uint32_t packet_cap = 1000;

    std::vector<uint32_t> bgez_sites;
    std::vector<uint32_t> clip_edge_x_load_sites;
    int32_t clip_edge_width = 0;  // 0: unset

    bool operator==(const GameConfig &) const = default;
};

// Reads, validates and returns the whole of game.toml; throws
// std::runtime_error (or the TOML library's error) on the first problem.
GameConfig load_game_config(const std::filesystem::path &file);

// The code generator configuration hash: one 32-bit number for the values of
// a game.toml that change the code the code generator emits (the widescreen
// and culling sites, the aspect-cone settings, the instruction patches, the
// load-charge batching). The overlay cache folder is named after it, and the
// code generator computes the same number, so equal configurations give equal
// values, entry order never matters, and any change to a hashed value, to
// the presence of an optional list or to a record count changes it. Leaves
// config untouched; never fails.
uint32_t overlay_codegen_config_hash(const GameConfig &config);

// ---- BIOS profiles ------------------------------------------------------------

// One vector table of the BIOS's dispatcher.
struct BiosVectorTable {
    uint32_t ram_addr = 0;      // the dispatcher
    int32_t index_reg = 0;      // the register that indexes the table
    uint32_t table_rom_addr = 0;
    int32_t table_count = 0;    // entries
    uint32_t table_ram_addr = 0;  // 0: none
    bool operator==(const BiosVectorTable &) const = default;
};

// A RAM address that stands for a dispatch key.
struct BiosAlias {
    uint32_t ram_addr = 0;
    uint32_t target_key = 0;
    bool operator==(const BiosAlias &) const = default;
};

// One range of ROM code copied into RAM at start-up.
struct BiosAddrCopy {
    std::string name;
    uint32_t rom_lo = 0;
    uint32_t rom_hi = 0;
    uint32_t ram_lo = 0;
    uint32_t runtime_base = 0;
    bool dispatch_key = false;  // true: keyed by its RAM address ("ram"), false: by its ROM address ("rom")
    bool kernel_bless = false;  // the RAM kernel
    bool operator==(const BiosAddrCopy &) const = default;
};

// A RAM slot the BIOS installs code into, and how execution goes on after it.
struct BiosInstallSlot {
    uint32_t ram_addr = 0;
    uint32_t len = 0x10;
    int32_t resume = 0;  // 0 "jalr", 1 "fallthrough", 2 "none"
    bool operator==(const BiosInstallSlot &) const = default;
};

// A BIOS profile: one BIOS image as the code generator sees it. Paths are
// absolute once read; lists keep file order.
struct BiosConfig {
    std::filesystem::path config_path;  // the profile itself
    std::filesystem::path project_root;
    std::string name;
    std::string id;
    std::filesystem::path rom;  // the image, found by model token when the name is off
    uint32_t load_address = 0;
    uint32_t entry_pc = 0;
    uint32_t text_size = 0;
    std::string sha256;
    bool redistributable = false;
    std::filesystem::path seeds;
    std::filesystem::path out_dir;
    bool strict = true;
    std::string out_stem;
    std::vector<BiosVectorTable> bios_vectors;
    std::vector<BiosAlias> bios_aliases;
    std::vector<BiosAddrCopy> address_copies;
    std::vector<BiosInstallSlot> install_slots;
    uint32_t shell_entry_phys = 0;   // non-zero: the boot may skip to the shell
    uint32_t deliver_event_ret = 0;  // non-zero: kernel calls may run high-level
    bool operator==(const BiosConfig &) const = default;
};

// Reads a BIOS profile with game.toml's conventions (names relative to the
// project root, hex strings, messages led by the file's absolute path);
// throws std::runtime_error (or the TOML library's error) on the first
// problem.
BiosConfig load_bios_config(const std::filesystem::path &path);

// ---- settings.toml ----------------------------------------------------------

// One member of the player's settings: set only when the file gave an
// acceptable value; while unset, value holds the default.
template <class T> struct Setting {
    bool set = false;
    T value{};

    Setting() = default;
    explicit Setting(T fallback) : value(std::move(fallback)) {}
    void assign(T v) {
        value = std::move(v);
        set = true;
    }
    bool operator==(const Setting &) const = default;
};

struct AspectRatio {
    int32_t aspect_num = 4;
    int32_t aspect_den = 3;
    bool operator==(const AspectRatio &) const = default;
};

// settings.toml, the player's settings beside the executable. A set member
// takes the place of the game.toml preference of the same encoding; the
// command line takes the place of both. Players are entries 0 to 4.
struct UserSettings {
    bool parse_failed = false;  // the file exists but is not readable TOML

    // [video]
    Setting<int32_t> renderer{1};             // 0 software, 1 opengl, 2 vulkan
    Setting<int32_t> supersampling{1};        // 1..32
    Setting<int32_t> internal_resolution{0};  // 1 native, -1 display, else 2..8640 lines
    Setting<int32_t> window_width{1280};      // 640..7680
    Setting<bool> antialiasing{true};
    Setting<int32_t> texture_filtering{0};  // 0 nearest, 1 bilinear
    Setting<int32_t> fmv_filter{0};         // 0 nearest, 1 bilinear, 2 sharp, 3 bicubic
    Setting<bool> geometry_correction{false};
    Setting<bool> perspective_texturing{false};
    Setting<int32_t> crt_filter{0};  // 0 raw, 1 crt, 2 composite, 3 trinitron
    Setting<bool> scanlines{false};
    Setting<double> scanline_strength{0.5};  // 0..1
    Setting<bool> auto_skip_fmv{false};
    Setting<bool> turbo_loads{false};  // read, never written back
    Setting<bool> fast_boot{false};
    Setting<bool> bios_hle{false};
    Setting<int32_t> fullscreen{0};  // 0, 1 or 2
    Setting<bool> low_latency_input{true};
    Setting<int32_t> vsync{1};  // 1 on, 0 immediate, -1 adaptive
    Setting<bool> frame_interpolation{false};
    Setting<int32_t> frame_interpolation_fps{0};  // 0, or 90 and above
    // [launcher]
    Setting<bool> skip_launcher{false};
    // [netplay]
    Setting<std::string> player_name;
    Setting<std::string> lobby_url;
    // [video]
    Setting<AspectRatio> aspect_ratio;
    Setting<bool> adaptive_view{false};
    Setting<bool> rewind{false};
    Setting<int32_t> rewind_depth{50};     // 50, 100, 150 or 200
    Setting<int32_t> rewind_interval{15};  // 1, 4, 8, 12 or 15
    // [hotkeys]: pad binding codes, 0 (nothing) to 2098151
    Setting<int32_t> rewind_pad{1272};
    Setting<int32_t> save_state_menu_pad{2040};
    Setting<int32_t> fast_forward_pad{1528};
    Setting<int32_t> fast_forward_toggle_pad{0};
    // [audio]
    Setting<bool> spu_hq{false};
    Setting<int32_t> frequency{44100};  // 32000, 32040, 44100 or 48000
    // [bios], [disc], [memcard]: paths as written
    Setting<std::filesystem::path> bios_path;
    Setting<std::filesystem::path> disc_path;
    Setting<int32_t> disc_selected{1};  // at least 1
    Setting<std::filesystem::path> memcard_dir;
    Setting<std::filesystem::path> card1;
    Setting<std::filesystem::path> card2;
    Setting<bool> enable1{true};
    Setting<bool> enable2{true};
    // [controller]
    std::array<Setting<std::string>, 5> pad_device{Setting<std::string>("keyboard"), Setting<std::string>("none"),
                                                   Setting<std::string>("none"), Setting<std::string>("none"),
                                                   Setting<std::string>("none")};
    std::array<Setting<int32_t>, 5> pad_mode{Setting<int32_t>(1), Setting<int32_t>(1), Setting<int32_t>(1),
                                             Setting<int32_t>(1), Setting<int32_t>(1)};  // 1 analog, 2 digital
    std::array<Setting<int32_t>, 5> pad_deadzone{Setting<int32_t>(3277), Setting<int32_t>(3277),
                                                 Setting<int32_t>(3277), Setting<int32_t>(3277),
                                                 Setting<int32_t>(3277)};  // 0..32767
    Setting<int32_t> deadzone{3277};  // 0..32767
    Setting<bool> multitap{true};
    Setting<bool> multitap_analog{true};
    // [localization]
    Setting<std::string> language{"en"};
    // [vantrok_timing]
    Setting<std::string> vantrok_timing_mode{"stock"};  // stock, off, medium, permissive, easy, custom
    Setting<int32_t> extra_early{0};                    // 0..60
    Setting<int32_t> extra_late{0};                     // 0..60

    bool operator==(const UserSettings &) const = default;
};

// Reads settings.toml leniently: a key of another type or with a value
// outside its accepted set stays unset without a message. A missing file (or
// an empty path) gives a record with nothing set; a file that exists but is
// not valid TOML (or cannot be read) sets only parse_failed. Never throws for
// the file's content.
UserSettings load_user_settings(const std::filesystem::path &path);

// Writes the set members in the file's fixed layout (creating the parent
// folder when needed). The file is replaced whole or not at all: on failure
// it keeps its old bytes, one line naming it and the reason goes to standard
// error, and the result is false.
bool save_user_settings(const std::filesystem::path &path, const UserSettings &settings);

// ---- game.toml [controller] key ---------------------------------------------

// Sets key = true/false in game.toml's [controller] table by editing lines:
// an existing key line of the table is replaced, else the line is added at
// the end of the table's body, or a new table at the end of the file. Every
// other line keeps its bytes, except that CR LF line ends become LF. A
// missing file is created. False, with the file as it was, for a null or
// empty key, a file that exists but cannot be read whole, or a failed write
// (reported on standard error).
bool upsert_game_toml_controller_bool(const std::filesystem::path &path, const char *key, bool value);

// ---- game_options.toml ------------------------------------------------------

// One option of game_options.toml: a byte or halfword the game keeps in guest
// RAM whose value is kept from one run to the next.
struct GameOption {
    std::string name;
    uint32_t addr = 0;
    int32_t size = 1;  // 1 or 2 bytes, little-endian
    uint32_t init_store_pc = 0;  // the guest store that first writes it; 0 when not given
    bool has_range = false;      // max was given
    int64_t min = 0;             // the saved values accepted (0 and 0 without a range)
    int64_t max = 0;
    bool operator==(const GameOption &) const = default;
};

// The [[option]] tables in file order; empty for an empty path or a path that
// names nothing. Throws on a syntax error, a missing or mistyped name, addr or
// size, a bad hex text, a size other than 1 or 2, and max below min.
std::vector<GameOption> load_game_options(const std::filesystem::path &path);

// ---- shared helpers ---------------------------------------------------------

// The folder that relative names of a configuration file resolve against:
// the first of the file's own folder and its seven nearest ancestors that
// holds ".gitignore", ".git" or "CMakeLists.txt", else the file's own folder.
std::filesystem::path find_project_root(const std::filesystem::path &config_path);

// path made absolute against base (and then the working directory), without
// normalising "." or "..".
std::filesystem::path host_resolve(const std::filesystem::path &base,
                                   const std::filesystem::path &path);

// Pad modes: 1 analog, 2 digital. game.toml refuses "hybrid" (a mod policy);
// settings.toml takes it as analog. Other texts give the fallback.
int pad_mode_from_string(const std::string &text, int fallback);
int pad_mode_from_settings_string(const std::string &text, int fallback);
const char *pad_mode_to_string(int mode);

} // namespace TolvaneV4
