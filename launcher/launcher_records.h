/* The flat records that pass between the host and the launcher: the
 * configuration record (the game, the host's lists, callbacks and texts)
 * and the settings record that the host fills before the launcher opens,
 * and the small records through which the host's checks answer the
 * launcher (the launcher zeroes one, hands it to the host's callback, and
 * keeps a copy in its model). Plain C layouts; text fields are
 * NUL-terminated within their size. */
#ifndef PSX_LAUNCHER_LAUNCHER_RECORDS_H
#define PSX_LAUNCHER_LAUNCHER_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A chosen disc image as the host's disc check saw it. */
typedef struct VorlinLauncherCDiscVerify {
    char serial[16];      /* boot serial of the disc as identified */
    char region[8];       /* region text */
    int identified;       /* non-zero when an ISO9660 volume was found */
    int verdict;          /* 1 verified, 2 verified with warnings, 3 mismatch or failure */
    int tracks;           /* track count (netplay hosts only) */
    int netplay_ok;       /* the disc satisfies the netplay expectation */
    char fingerprint[65]; /* table-of-contents fingerprint, 64 hex digits */
    char message[160];    /* explanation shown under the verdict */
    char reserved[32];
} VorlinLauncherCDiscVerify;

/* A chosen BIOS image as the host's BIOS check saw it. */
typedef struct VorlinLauncherCBiosVerify {
    int usable;        /* the BIOS can be used without preparation */
    int mismatch;      /* a BIOS, but not the one this build expects */
    char message[160]; /* explanation shown to the player */
    int needs_prepare; /* a step the player can take (preparing it, Generate & rebuild) makes it usable */
    int not_applicable; /* no BIOS is needed; treated as usable */
} VorlinLauncherCBiosVerify;

/* A netplay session the player asked for on the launcher's netplay pages
 * (part of the settings record the launcher hands back on play). The
 * address fields need not be terminated: their readers stop at the field's
 * end. */
typedef struct VorlinLauncherCNetplayRequest {
    int requested;          /* non-zero: start a session */
    int slot;               /* the local player's slot */
    int input_player;       /* the pad the local player drives; -1 the slot's own */
    int delay;              /* input delay in frames */
    char bind[64];          /* local address:port */
    char peer[64];          /* the peer's address:port, or empty */
    unsigned session_id;
    unsigned mask;          /* the seated players, one bit each */
    int second_player;      /* a second player is seated: two slots */
    int slot_count;         /* above 0: the slot count, over second_player */
    int player_table_valid; /* player_table holds the lobby's values */
    int player_table[9];    /* one value per player (the netplay library's meaning) */
    /* Passed on to the netplay configuration as they are. */
    unsigned flag_a;
    unsigned value_a;
    int prediction;
    unsigned flag_b;
    unsigned force_turn;
    unsigned mode;          /* 0 delay, 1 rollback */
    unsigned guest_memcard;
} VorlinLauncherCNetplayRequest;

/* The BIOS preparation's progress: a fraction from 0 to 1 (negative: no
 * new fraction) and a line of text; called on the launcher's job thread. */
typedef void (*VorlinLauncherCBiosPrepareProgress)(void *user, float fraction, const char *text);

/* One disc of the host's multi-disc set. */
typedef struct VorlinLauncherCDisc {
    int number;        /* shown to the player; 0 or less: its position plus 1 */
    const char *label; /* null: "Disc %d" */
    const char *path;  /* where the host expects the disc (may be null) */
} VorlinLauncherCDisc;

/* A memory-card image as the host's card inspection saw it. */
typedef struct VorlinLauncherCMemcard {
    int formatted;              /* a card image with its header */
    int blocks_used;            /* blocks in use, of block_count */
    unsigned char in_use[15];   /* per block, block 1 first */
    int block_count;            /* 15 */
} VorlinLauncherCMemcard;

/* Tables the host may lend the launcher (the mod pages' operations, a
 * netplay client); this host lends no netplay client. */
typedef struct VorlinLauncherCModProvider VorlinLauncherCModProvider;
typedef struct VorlinLauncherCNetplayCallbacks VorlinLauncherCNetplayCallbacks;

/* The settings record: the host fills it before the launcher opens; the
 * launcher edits a copy and copies it back whole when its window closes.
 * Members marked "host" are the host's own; the launcher only carries
 * them. Text fields are NUL-terminated within their size. */
typedef struct VorlinLauncherCSettings {
    int OutputMethod;       /* 0 SDL, 1 SDL-Software, 2 OpenGL (this host: 2) */
    int WindowScale;        /* 1..8 */
    int Fullscreen;         /* 0 off, 1 borderless, 2 exclusive */
    int IgnoreAspectRatio;
    int LinearFiltering;
    int widescreen;         /* fixed 16:9 widescreen */
    int widescreen_host;    /* host */
    int EnableAudio;
    int AudioFreq;          /* 8000..96000 */
    int Volume;             /* 0..100 */
    int player_source[8];   /* per player: 0 none, 1 keyboard, 2 gamepad */
    int Deadzone, DeadzoneP2; /* percent */
    int host_ints_a[6];     /* host */
    int SkipLauncher;
    int Msu1Enabled;
    char Msu1Dir[512];
    int pad_type[8];        /* controller type per player */
    int DisplayAspect;
    int window_width;
    int renderer_choice;
    int internal_resolution; /* supersampling factor */
    int antialiasing;
    int display_toggle;     /* texture filtering */
    int display_choice;     /* screen-colour model */
    int frame_interp;
    int refresh_target;     /* frame interpolation's presents per second, 0 the display's */
    int spu_hq;
    int skip_fmv;
    int turbo_loads;
    int language;           /* index into the host's language list */
    char bios_path[512];    /* empty: the built-in OpenBIOS */
    char memcard_path_1[512];
    char memcard_path_2[512];
    int memcard_flags[2];   /* per slot: above 0 in use */
    char audio_device[128];
    char tpak_rom[4][512];
    char tpak_save[4][512];
    int tpak_state[4];
    int mouse_enabled;
    float mouse_sensitivity;
    int mouse_invert_x, mouse_invert_y;
    int mouse_binds[3];
    int integer_scale;
    int hdpack_enabled;
    char hdpack_dir[512];
    int seat_count;
    int adaptive_view;
    char lobby_player_name[64];
    VorlinLauncherCNetplayRequest netplay; /* zeroed by the launcher on quit */
    char netplay_reserved[240 - sizeof(VorlinLauncherCNetplayRequest)];
    char pad_guid[8][40];   /* controller identifier per player (GuidP1, GuidP2, ...) */
    float motion_scale;
    int alt_filter;
    int bg_smoothing;
    char solar_zip[16];
    char solar_country[8];
    int solar_source, solar_manual_step, solar_full_sun;
    int display_layout;
    int geometry_correction, perspective_texturing, multitap;
    int multitap_analog;
    int netplay_players;
    int key_binds[8][24];
    int pad_binds[8][24];
    int shortcut_keys[8];
    int shortcut_pads[8];   /* rewind, save-state menu, fast forward, its toggle, ... */
    int host_int_b;         /* host */
    int rewind_depth;
    int rewind_interval;
    char identity_name[64];
    char Shader[512];
    int fmv_filter;         /* 1..4 */
    int VSync;
    int rom_patch_enabled;
    char rom_patch_path[512];
    char rom_patch_source[512];
    char rom_patch_sha1[41];
    char rom_patch_crc[9];
    int rewind_enabled;
    int selected_disc;      /* from 1 */
    int stylus;
    int FrameBlend;
    int RunAhead;
    char Renderer[64];
    int pad_instance[8];
    int scanlines, scanline_strength; /* strength in percent */
    int netplay_seat;
    int internal_resolution_value; /* in lines, one of the host's resolution values */
} VorlinLauncherCSettings;

typedef void (*VorlinLauncherCProgressFn)(void *user, const char *text, float fraction);
typedef int (*VorlinLauncherCJobFn)(const char *disc, char *out, size_t out_size, char *msg, size_t msg_size,
                                    VorlinLauncherCProgressFn progress, void *user);

/* The configuration record: the host zeroes it, fills it and keeps it
 * (and every text and table it points to) alive for the launcher's call.
 * Callbacks answer non-zero for success. */
typedef struct VorlinLauncherCConfig {
    const char *title;      /* null: "Unknown Game" */
    const char *region_text;
    uint32_t expected_crc32;
    int has_expected_crc32;
    const uint8_t (*expected_sha256)[32];
    size_t expected_sha256_count;
    const char *const *expected_sha1;
    size_t expected_sha1_count;
    int offers_view_mode;
    int player_count;
    int offers_audio_pack;
    const void *capture_layout;
    const char *audio_pack_source;
    const char *save_path;
    const char *platform_name; /* selects the console profile */
    const char *theme_key;
    const char *config_ini_path;
    const char *keybinds_path;
    int has_controllers;
    int offers_analog;         /* the pad mode may be chosen */
    int default_pad_type;      /* the game's pad mode */
    int controller_panel_flag; /* the pad device is locked */
    int aspect_mask;
    int offers_window_sizes;
    int offers_renderer;
    int offers_internal_resolution;
    int offers_screen_layout;
    int offers_display_toggle;
    int offers_display_choice;
    int offers_refresh_target;
    int offers_spu_quality;
    int screen_layout_flag_a, video_flag_b;
    int bios_step;             /* a BIOS may be chosen */
    int offers_deadzone;
    const char *media_noun;    /* null: "ROM" */
    const char *const *languages;
    int language_count;
    int (*disc_verify)(const char *path, VorlinLauncherCDiscVerify *out);
    int (*memcard_inspect)(const char *path, VorlinLauncherCMemcard *out);
    const void *pages_pointer;
    const char *const *aspect_labels;
    int aspect_label_count;
    int offers_experimental;
    const char *const *audio_devices;
    const char *const *audio_device_extra;
    const char *const *renderer_labels;
    int renderer_count;
    const char *const *renderer_ids;
    const char *renderer_note;
    int pak_ports;
    int (*pak_inspect)(const char *image, const char *save, void *out, int size);
    int offers_binds_page, offers_mouse;
    int offers_integer_scale;
    int offers_hd_pack;
    const char *password_paths[4];
    const char *extra_text;
    int offers_light_gun;
    int pages_flag;
    int offers_adaptive_view;
    int netplay_enabled;
    VorlinLauncherCNetplayCallbacks *netplay;
    int netplay_autostart;
    const char *netplay_invite;
    int setup_required;
    int (*bios_verify)(const char *path, VorlinLauncherCBiosVerify *out);
    int (*disc_convert)(const char *in, char *out, size_t out_size, char *msg, size_t msg_size);
    const char *regen_label, *regen_hint; /* the conversion button's label and note */
    const char *rom_cache_name;
    int (*persist_setup)(void *user, const char *disc, const char *bios);
    void *persist_user;
    VorlinLauncherCModProvider *mod_provider;
    int offers_motion, offers_scaling_filter, offers_bg_smoothing;
    const char *const *display_layouts;
    int display_layout_count;
    int can_generate;
    const char *generate_label, *generate_progress_text, *generate_done_text;
    VorlinLauncherCJobFn generate;
    VorlinLauncherCJobFn rebuild;
    int rebuild_after_generate, relaunch_after_build;
    const char *rebuild_progress_text, *rebuild_done_text;
    VorlinLauncherCJobFn pgo_optimize;
    const char *pgo_progress_text, *pgo_done_text;
    VorlinLauncherCJobFn fmv_timing;
    const char *fmv_timing_progress_text, *fmv_timing_done_text;
    int sources_missing;
    int can_rebuild;
    int (*toolchain_ready)(void);
    int (*ensure_toolchain)(int mode, const char *zip, char *msg, size_t msg_size, VorlinLauncherCProgressFn progress,
                            void *user);
    int screen_layout_flag_b;
    int offers_rewind;
    int offers_vsync;
    int codegen_available;
    int (*toolchain_update_available)(char *local, size_t local_size, char *remote, size_t remote_size);
    const char *(*toolchain_repair_note)(void);
    const void *aspect_row_text, *aspect_row_text2;
    const VorlinLauncherCSettings *defaults;
    int offers_assist;
    const void *assist_binds;
    const char *credits_text;
    int offers_assist_binds;   /* the host shortcut rows exist */
    const char *const *host_shortcut_labels;
    int host_shortcut_count;
    int identity_flag;
    const char *identity_text;
    int offers_shader;
    int offers_fmv_filter;
    const int (*shortcut_key_defaults)[8];
    const int (*shortcut_pad_defaults)[8];
    int min_players, max_players;
    int offers_rom_patch;
    const void *rom_patch_pointers[2];
    const char *rom_patch_release;
    const VorlinLauncherCDisc *discs;
    int disc_count;
    const char *icon_path;
    int (*persist_disc_set)(void *user, const char *const *discs, int count, const char *bios);
    int offers_virtual_stylus;
    int offers_frame_blend;
    int offers_run_ahead;
    int offers_display_aspect;
    int in_game;
    int hotkeys_flag;
    int offers_scanlines;
    const void *netplay_seat_source;
    int netplay_seat_limit;
    const char *const *rom_patterns;
    int rom_pattern_count;
    const char *rom_filter_label;
    const char *bios_status_text;
    const char *const *bios_patterns;
    int bios_pattern_count;
    const char *bios_filter_label;
    int (*bios_verify_ex)(void *user, const char *bios, const char *image, VorlinLauncherCBiosVerify *out);
    const char *(*renderer_label_fn)(int index);
    int host_persists_only;
    const char *const *resolution_labels;
    const int *resolution_values;
    int resolution_count;
    const char *resolution_note;
    void (*netplay_activated)(int active);
    int (*bios_prepare)(const char *bios, char *msg, size_t msg_size, VorlinLauncherCBiosPrepareProgress progress,
                        void *user);
    const char *bios_prepare_title, *bios_prepare_note, *bios_prepare_button, *bios_prepare_progress_text,
        *bios_prepare_done_text;
} VorlinLauncherCConfig;

#ifdef __cplusplus
}
static_assert(sizeof(VorlinLauncherCSettings) == 11152, "the settings record's layout is the launcher's");
static_assert(offsetof(VorlinLauncherCSettings, pad_guid) - offsetof(VorlinLauncherCSettings, netplay) == 240,
              "the netplay request block is 240 bytes");
#endif

#endif
