/* The launcher's interface: the flat records that pass between the host
 * and the launcher. The configuration record (the game, the host's lists,
 * callbacks and texts) and the settings record that the host fills before
 * the launcher opens; the small records through which the host's checks
 * answer the launcher (the launcher zeroes one, hands it to the host's
 * callback, and keeps a copy in its model); the attached gamepads; and the
 * two tables a host may lend, the mod pages' operations with their records
 * and the netplay client. Plain C layouts; text fields are NUL-terminated
 * within their size. */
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

/* One attached gamepad as the launcher's platform layer polls it (up to
 * eight each frame); the binding model reads the same records. */
typedef struct LauncherPadInfo {
    uint32_t instance; /* SDL joystick instance number */
    char name[64];     /* the pad's name, "Gamepad" when SDL has none */
    char guid[40];     /* the pad's GUID, 32 hexadecimal digits */
    int gyro_valid;    /* a gyro sample was read this poll */
    float gyro_rate;   /* the sample's third (z) component */
} LauncherPadInfo;

/* The mod pages' records. The provider zeroes a record and then fills it;
 * texts are cut to their field and terminated. */
typedef struct VorlinLauncherCModAuthorLink {
    char name[64];
    char url[256];
} VorlinLauncherCModAuthorLink;

/* The selected version of one package id. */
typedef struct VorlinLauncherCModPackage {
    char id[96];
    char version[32];
    char name[128];
    char author[96];
    VorlinLauncherCModAuthorLink author_links[8];
    int author_link_count;
    char description[512];
    char license[64];
    char source_name[128];
    char source_url[256];
    char extra_text[256]; /* left empty by this provider */
    int enabled;          /* a feature of the selected version is on */
    int option_count;
    int removable;        /* an installed version, not in use */
    int extra_int;        /* left 0 by this provider */
} VorlinLauncherCModPackage;

typedef struct VorlinLauncherCModVersion {
    char version[32];
    int selected;
    int removable;
} VorlinLauncherCModVersion;

/* One feature of a selected version. */
typedef struct VorlinLauncherCModFeature {
    char id[96];
    char package_id[96];
    char package_version[32];
    char package_name[128];
    char name[128];
    char author[96];
    VorlinLauncherCModAuthorLink author_links[8];
    int author_link_count;
    char description[512];
    char source_name[128];
    char source_url[256];
    char group[96];
    char diagnostic[256];
    int enabled;
    int option_count;
    int has_diagnostic;
    int extra_int; /* left 0 by this provider */
    int hidden;
    int channel;   /* 0 stable, 1 experimental, 2 developer */
} VorlinLauncherCModFeature;

typedef struct VorlinLauncherCModOption {
    char id[96];
    char label[128];
    char description[512];
    char group[96];
    char value[128];
    char default_value[128];
    int type;          /* 0 boolean, 1 choice, 2 integer */
    int align_pad;     /* keeps min at an 8-byte boundary */
    int64_t min, max, step;
    int choice_count;
    int disabled;
} VorlinLauncherCModOption;

typedef struct VorlinLauncherCModChoice {
    char value[128];
    char label[128];
} VorlinLauncherCModChoice;

typedef struct VorlinLauncherCModResource {
    char id[96];
    char label[128];
    char description[512];
    char path[1024];
    char status[256];
    char file_patterns[128];
    char file_description[128];
    int required;
    int path_ok;
    char format[64];
} VorlinLauncherCModResource;

typedef struct VorlinLauncherCModDiagnostic {
    int severity;
    char resource[192];
    char message[512];
    char related_package[96];
    char related_feature[96];
} VorlinLauncherCModDiagnostic;

/* The mod pages' operations: 31 eight-byte slots. Every operation takes
 * user_data first; results are 1 done or found, 0 not, unless said. */
typedef struct VorlinLauncherCModProvider {
    void *user_data;
    int (*package_count)(void *user);
    int (*package_get)(void *user, int index, VorlinLauncherCModPackage *out);
    int (*option_get)(void *user, const char *package_id, int index, VorlinLauncherCModOption *out);
    int (*choice_get)(void *user, const char *package_id, const char *option_id, int index,
                      VorlinLauncherCModChoice *out);
    int (*version_count)(void *user, const char *package_id);
    int (*version_get)(void *user, const char *package_id, int index, VorlinLauncherCModVersion *out);
    int (*install)(void *user, const char *archive_path);
    int (*remove)(void *user, const char *package_id, const char *version);
    int (*enable)(void *user, const char *package_id, int enabled);
    int (*select)(void *user, const char *package_id, const char *version);
    int (*set_option)(void *user, const char *package_id, const char *option_id, const char *value);
    int (*commit)(void *user, const char *disc_path);
    const char *(*error)(void *user);
    int (*feature_count)(void *user);
    int (*feature_get)(void *user, int index, VorlinLauncherCModFeature *out);
    int (*feature_option_get)(void *user, const char *package_id, const char *feature_id, int index,
                              VorlinLauncherCModOption *out);
    int (*feature_choice_get)(void *user, const char *package_id, const char *feature_id, const char *option_id,
                              int index, VorlinLauncherCModChoice *out);
    int (*feature_enable)(void *user, const char *package_id, const char *feature_id, int enabled);
    int (*feature_set_option)(void *user, const char *package_id, const char *feature_id, const char *option_id,
                              const char *value);
    int (*diagnostic_count)(void *user, const char *package_id, const char *feature_id);
    int (*diagnostic_get)(void *user, const char *package_id, const char *feature_id, int index,
                          VorlinLauncherCModDiagnostic *out);
    void *unused_22, *unused_23;
    int (*commit_netplay)(void *user, const char *ignored);
    int (*feature_resource_count)(void *user, const char *package_id, const char *feature_id);
    int (*feature_resource_get)(void *user, const char *package_id, const char *feature_id, int index,
                                VorlinLauncherCModResource *out);
    int (*feature_resource_set_path)(void *user, const char *package_id, const char *feature_id,
                                     const char *resource_id, const char *path);
    void *unused_28, *unused_29;
    int hide_hidden_features; /* an int in the slot's first four bytes */
    int hide_hidden_features_pad;
} VorlinLauncherCModProvider;

/* The records that pass through the netplay client table; their layout is
 * the netplay pages'. */
typedef struct LobbyListEntry LobbyListEntry;
typedef struct LobbyMember LobbyMember;
typedef struct HostAddressEntry HostAddressEntry;
typedef struct HostModEntry HostModEntry;
typedef struct ChatLine ChatLine;
typedef struct OnlinePlayer OnlinePlayer;
typedef struct QueueEntry QueueEntry;
typedef struct MatchOffer MatchOffer;
typedef struct NetplayLaunchRecord NetplayLaunchRecord;
typedef struct NetplayLaunchSettings NetplayLaunchSettings; /* the launcher's record handed to create and start */

/* The netplay client table: the user pointer, then 117 operation slots in
 * a fixed order (118 in all). Statuses are 0 for success; flags 0 or
 * non-zero; list getters fill a record the caller zeroed and answer a
 * flag. Slots the launcher does not use are untyped. This host lends no
 * client. */
typedef struct VorlinLauncherCNetplayCallbacks {
    void *user_data;
    const char *(*lobby_server_url)(void *user);                                       /* 1 */
    void (*set_lobby_server_url)(void *user, const char *url);                         /* 2 */
    int (*connect_lobby_server)(void *user);                                           /* 3 */
    int (*is_connected)(void *user);                                                   /* 4 */
    void (*pump)(void *user);                                                          /* 5 */
    void (*set_player_name)(void *user, const char *name);                             /* 6 */
    const char *(*suggested_player_name)(void *user, const char *saved_name);          /* 7 */
    void (*refresh_lobby_list)(void *user);                                            /* 8 */
    int (*lobby_count)(void *user);                                                    /* 9 */
    int (*lobby_at)(void *user, int index, LobbyListEntry *out);                       /* 10 */
    int (*local_address)(void *user, char *out, size_t size);                          /* 11 */
    int (*public_address)(void *user, char *out, size_t size);                         /* 12 */
    int (*create_lobby)(void *user, const char *name, const char *endpoint, const char *password,
                        const NetplayLaunchSettings *settings, int lan, int players); /* 13 */
    int (*join_lobby)(void *user, const char *target, const char *password, const char *guest_bind); /* 14 */
    void (*leave_lobby)(void *user);                                                   /* 15 */
    int (*in_lobby)(void *user);                                                       /* 16 */
    int (*is_host)(void *user);                                                        /* 17 */
    int (*member_count)(void *user);                                                   /* 18 */
    int (*member_at)(void *user, int index, LobbyMember *out);                         /* 19 */
    int (*host_move_member)(void *user, int from_seat, int to_seat);                   /* 20 */
    void *unused_21, *unused_22;                                                       /* 21, 22 */
    void (*set_mods_ready)(void *user, int ready);                                     /* 23 */
    int (*start_match)(void *user, const NetplayLaunchSettings *settings);             /* 24 */
    int (*launch_pending)(void *user);                                                 /* 25 */
    void (*launch_taken)(void *user);                                                  /* 26 */
    int (*take_launch)(void *user, NetplayLaunchRecord *out);                          /* 27 */
    int (*host_address_at)(void *user, int index, HostAddressEntry *out);              /* 28 */
    void (*kick_member)(void *user, int seat);                                         /* 29 */
    const char *(*last_error)(void *user);                                             /* 30 */
    void (*clear_last_error)(void *user);                                              /* 31 */
    int (*input_delay)(void *user);                                                    /* 32 */
    void (*set_input_delay)(void *user, int frames);                                   /* 33 */
    int (*lobby_option_a)(void *user);                                                 /* 34 */
    void *unused_35;                                                                   /* 35 */
    int (*room_max_players)(void *user);                                               /* 36 */
    int (*lobby_option_b)(void *user);                                                 /* 37 */
    void *unused_38;                                                                   /* 38 */
    int (*rollback_enabled)(void *user);                                               /* 39 */
    void (*set_rollback_enabled)(void *user, int enabled);                             /* 40 */
    int (*input_prediction)(void *user);                                               /* 41 */
    void (*set_input_prediction)(void *user, int frames);                              /* 42 */
    int (*multitap_analog)(void *user);                                                /* 43 */
    void (*set_multitap_analog)(void *user, int enabled);                              /* 44 */
    int (*is_connecting)(void *user);                                                  /* 45 */
    void *unused_46, *unused_47, *unused_48, *unused_49;                               /* 46-49 */
    void (*cancel_mod_downloads)(void *user);                                          /* 50 */
    int (*downloading_mod_index)(void *user);                                          /* 51 */
    int (*mod_transfer_error)(void *user, char *out, size_t size);                     /* 52 */
    int (*link_lobbies_available)(void *user);                                         /* 53 */
    int (*lobby_kind)(void *user);                                                     /* 54 */
    void (*set_lobby_kind)(void *user, int kind);                                      /* 55 */
    void (*lobby_mods_changed)(void *user);                                            /* 56 */
    int (*host_mod_count)(void *user);                                                 /* 57 */
    int (*host_mod_at)(void *user, int index, HostModEntry *out);                      /* 58 */
    int (*missing_mod_count)(void *user, int which);                                   /* 59 */
    int (*download_all_mods)(void *user);                                              /* 60 */
    int (*mod_downloads_supported)(void *user);                                        /* 61 */
    int (*download_mod)(void *user, int index);                                        /* 62 */
    int (*mod_download_progress)(void *user, int index);                               /* 63 */
    int (*request_seat)(void *user, int seat);                                         /* 64 */
    int (*request_swap)(void *user, int seat);                                         /* 65 */
    int (*pending_swap_request)(void *user, char *name, size_t size, int *seat);       /* 66 */
    void (*answer_swap)(void *user, int accept);                                       /* 67 */
    int (*swap_state)(void *user);                                                     /* 68 */
    void (*clear_swap_result)(void *user);                                             /* 69 */
    int (*spectators_allowed)(void *user);                                             /* 70 */
    void (*set_spectators_allowed)(void *user, int allowed);                           /* 71 */
    int (*spectators_enabled)(void *user);                                             /* 72 */
    int (*spectator_capacity)(void *user);                                             /* 73 */
    void *unused_74, *unused_75;                                                       /* 74, 75 */
    int (*spectator_seat_base)(void *user, int zero, int room_size);                   /* 76 */
    void (*set_card_offer)(void *user, int has_card, int offer);                       /* 77 */
    int (*guest_cards_allowed)(void *user);                                            /* 78 */
    void (*set_guest_cards_allowed)(void *user, int allowed);                          /* 79 */
    int (*lobby_chat_count)(void *user);                                               /* 80 */
    int (*lobby_chat_send)(void *user, const char *text);                              /* 81 */
    int (*lobby_chat_line)(void *user, int index, ChatLine *out);                      /* 82 */
    int (*host_may_spectate)(void *user);                                              /* 83 */
    int (*online_player_count)(void *user);                                            /* 84 */
    int (*online_player_at)(void *user, int index, OnlinePlayer *out);                 /* 85 */
    int (*server_chat_count)(void *user);                                              /* 86 */
    int (*server_chat_send)(void *user, const char *text);                             /* 87 */
    int (*server_chat_line)(void *user, int index, ChatLine *out);                     /* 88 */
    int (*check_name)(void *user, const char *name);                                   /* 89 */
    int (*sign_in_supported)(void *user);                                              /* 90 */
    int (*begin_sign_in)(void *user);                                                  /* 91 */
    int (*sign_in_state)(void *user);                                                  /* 92 */
    const char *(*account_name)(void *user);                                           /* 93 */
    const char *(*account_handle)(void *user);                                         /* 94 */
    const char *(*sign_in_error)(void *user);                                          /* 95 */
    void (*sign_out)(void *user);                                                      /* 96 */
    int (*set_account_name)(void *user, const char *name);                             /* 97 */
    int (*report_message)(void *user, const char *const *message_ids, int count, int reason, const char *note); /* 98 */
    void (*set_blocked_accounts)(void *user, const char *ids);                         /* 99 */
    void (*set_lobby_scope)(void *user, int scope);                                    /* 100 */
    int (*automatch_available)(void *user);                                            /* 101 */
    int (*queue_count)(void *user);                                                    /* 102 */
    int (*queue_at)(void *user, int index, QueueEntry *out);                           /* 103 */
    int (*join_queue)(void *user, const char *queue_id);                               /* 104 */
    void (*leave_queue)(void *user);                                                   /* 105 */
    int (*automatch_state)(void *user);                                                /* 106 */
    int (*queue_seconds)(void *user);                                                  /* 107 */
    int (*queue_info)(void *user);                                                     /* 108 */
    int (*match_offer)(void *user, MatchOffer *out);                                   /* 109 */
    void (*answer_match)(void *user, int accept);                                      /* 110 */
    const char *(*matchmaking_message)(void *user);                                    /* 111 */
    int (*connection_type_count)(void *user);                                          /* 112 */
    const char *(*connection_type_at)(void *user, int index, int *id);                 /* 113 */
    int (*connection_type)(void *user);                                                /* 114 */
    void (*set_connection_type)(void *user, int id);                                   /* 115 */
    int (*room_type_max_players)(void *user, int lan_or_direct);                       /* 116 */
    int (*set_player_count)(void *user, int players);                                  /* 117 */
} VorlinLauncherCNetplayCallbacks;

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
    int DeadzoneP3[6];      /* percent, players 3..8 */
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
    int ws_cells;           /* widescreen cell count 1..16, 0 meaning 8 (not used by this host) */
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
    int offers_solar;          /* the solar sensor's rows exist (another console profile) */
} VorlinLauncherCConfig;

#ifdef __cplusplus
}
static_assert(sizeof(VorlinLauncherCSettings) == 11152, "the settings record's layout is the launcher's");
static_assert(offsetof(VorlinLauncherCSettings, pad_guid) - offsetof(VorlinLauncherCSettings, netplay) == 240,
              "the netplay request block is 240 bytes");
static_assert(sizeof(VorlinLauncherCModProvider) == 31 * 8, "the mod provider table is 31 eight-byte slots");
static_assert(offsetof(VorlinLauncherCModProvider, hide_hidden_features) == 30 * 8, "slot 30 holds the int");
static_assert(sizeof(VorlinLauncherCModAuthorLink) == 320 && sizeof(VorlinLauncherCModPackage) == 4148 &&
                  sizeof(VorlinLauncherCModVersion) == 40 && sizeof(VorlinLauncherCModFeature) == 4412 &&
                  sizeof(VorlinLauncherCModOption) == 1128 && sizeof(VorlinLauncherCModChoice) == 256 &&
                  sizeof(VorlinLauncherCModResource) == 2344 && sizeof(VorlinLauncherCModDiagnostic) == 900,
              "the mod records' sizes are the provider's");
static_assert(offsetof(VorlinLauncherCModOption, min) % 8 == 0, "the option's range is 8-byte aligned");
static_assert(sizeof(VorlinLauncherCNetplayCallbacks) == 118 * sizeof(void *), "118 positions");
static_assert(offsetof(VorlinLauncherCNetplayCallbacks, set_player_count) == 117 * sizeof(void *),
              "the last position is 117");
#endif

#endif
