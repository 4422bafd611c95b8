/* The launcher model: the whole state of one launcher run (copies of the
 * host's configuration, the console profile, the selected image and its
 * verification, the disc set, the edited settings, the setup and job
 * state, the netplay page state and the binding labels), its start-up,
 * its commit back to the host, the image and disc getters, the image
 * selection with the BIOS check, and the two start-up reconciliations of
 * the renderer and the internal resolution.
 *
 * Operations take the model first, accept a null model (answering 0, -1
 * or ""), and never throw. UI thread only. */
#ifndef PSX_LAUNCHER_LAUNCHER_MODEL_H
#define PSX_LAUNCHER_LAUNCHER_MODEL_H

#include <stddef.h>
#include <stdint.h>

#include "launcher/launcher_records.h"
#include "launcher/launcher_netplay_records.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    LAUNCHER_MAX_PLAYERS = 8,
    LAUNCHER_MAX_BUTTONS = 24,
    LAUNCHER_MAX_DISCS = 8,
    LAUNCHER_LABEL_BYTES = 32,
    LAUNCHER_HOTKEYS = 18,
    LAUNCHER_CAMERA_BINDS = 12,
    LAUNCHER_CAPTURES = 16,
    LAUNCHER_PATH_BYTES = 512
};

/* One pad button of a console profile: its name and its action number
 * (the index into key_binds and pad_binds). */
typedef struct LauncherPadButton {
    const char *name;
    int action;
} LauncherPadButton;

/* One pad mode of a profile that offers several: its identifier (the
 * value kept in pad_type) and its button count. */
typedef struct LauncherPadMode {
    int id;
    int button_count;
    const char *label; /* the pad-mode row's button (null: "Mode <id>") */
} LauncherPadMode;

/* A console profile: one constant row per console. */
typedef struct LauncherSystemProfile {
    const char *id;
    const char *platform_name;
    const char *theme_key;
    const char *media_noun;
    const LauncherPadButton *pad_buttons;
    int pad_button_count;
    const char *pad_image, *pad_image_analog, *pad_image_digital;
    /* Counts and capability switches read by the panels. */
    int ws_cells;              /* offers a widescreen cell count */
    const char *renderer_names[2]; /* null: the built-in "Software" and "OpenGL" */
    const char *const *screen_kinds;
    int screen_kind_count;
    const LauncherPadMode *pad_modes;
    int pad_mode_count;
    int pak_every_port;        /* an accessory pak sits on every port */
    int (*memcard_hook)(int slot); /* block mask of an uninspected card slot */
    const int *pad_types;
    int pad_type_count;
    const int *display_choices;
    int display_choice_count;
    int seat_option;           /* the settings' seat count is kept in 1..16 */
    int is_disc;               /* the image is a disc: verified, never hashed */
    int (*verify_hook)(const char *path, VorlinLauncherCDiscVerify *out);
    const char *const *dashboard_panels; /* null-terminated panel ids */
    const char *const *settings_panels;
    const char *const *controller_panels;
    const char *const *file_patterns;
    int file_pattern_count;
    const char *picker_label;
    const char *brand_image;
    int save_kind;             /* 1 battery save, 2 memory-card slots; 0 none */
    int memcard_slot_count;    /* memory-card slots (save kind 2) */
    unsigned hotkey_mask;      /* bit i: host hotkey i is listed (0: hotkeys 0-10) */
} LauncherSystemProfile;

extern const LauncherSystemProfile kSystemProfilePsx, kSystemProfileSnes, kSystemProfileN64, kSystemProfileGenesis,
    kSystemProfileGba, kSystemProfileNes, kSystemProfileGbc, kSystemProfileGb, kSystemProfileNds,
    kSystemProfile_smsgg, kSystemProfile_vb;

/* The profile a platform name chooses (compared without regard to case)
 * and its player limit: an unknown or missing name gives the PlayStation
 * profile when the configuration offers controllers, window sizes, a
 * renderer, a BIOS step or an internal resolution, else the Super
 * Nintendo one, which is also the answer without a configuration. */
const LauncherSystemProfile *launcher_model_choose_profile(const VorlinLauncherCConfig *config, int *player_limit);

/* One memory-card slot as inspected at start. */
typedef struct LauncherMemcardSlot {
    unsigned char inspected, formatted, created;
    uint16_t block_mask; /* bit i: block i + 1 in use */
} LauncherMemcardSlot;

typedef struct LauncherModel {
    /* 1. Host copies. */
    char title[256];
    char region_text[64];
    char platform_name[64];
    char rom_cache_name[256];
    int offers_view_mode;
    int offers_audio_pack;
    char audio_pack_source[LAUNCHER_PATH_BYTES];
    char save_path[LAUNCHER_PATH_BYTES];
    int offers_light_gun;
    int offers_integer_scale;
    int offers_hd_pack;
    const void *capture_layout;
    char password_text_path[LAUNCHER_PATH_BYTES];
    char password_save_path[LAUNCHER_PATH_BYTES];
    int password_save_size, password_save_offset;
    char config_ini_path[LAUNCHER_PATH_BYTES];
    char keybinds_path[LAUNCHER_PATH_BYTES];
    int in_game;
    int nes_own_binds;      /* the host keeps its own bindings of that console */

    /* 2. Host callbacks and their texts. */
    int (*disc_verify)(const char *path, VorlinLauncherCDiscVerify *out);
    int (*memcard_inspect)(const char *path, VorlinLauncherCMemcard *out);
    int (*pak_inspect)(const char *image, const char *save, void *out, int size);
    int (*bios_verify)(const char *path, VorlinLauncherCBiosVerify *out);
    int (*bios_verify_ex)(void *user, const char *bios, const char *image, VorlinLauncherCBiosVerify *out);
    const char *(*renderer_label_fn)(int index);
    int (*persist_setup)(void *user, const char *disc, const char *bios);
    int (*persist_disc_set)(void *user, const char *const *discs, int count, const char *bios);
    void *persist_user;
    int host_persists_only;
    int (*disc_convert)(const char *in, char *out, size_t out_size, char *msg, size_t msg_size);
    const char *regen_label, *regen_hint;
    VorlinLauncherCJobFn generate;
    const char *generate_label, *generate_progress_text, *generate_done_text;
    int (*bios_prepare)(const char *bios, char *msg, size_t msg_size, VorlinLauncherCBiosPrepareProgress progress,
                        void *user);
    const char *bios_prepare_title, *bios_prepare_note, *bios_prepare_button, *bios_prepare_progress_text,
        *bios_prepare_done_text;
    VorlinLauncherCJobFn rebuild;
    const char *rebuild_progress_text, *rebuild_done_text;
    VorlinLauncherCJobFn pgo_optimize;
    const char *pgo_progress_text, *pgo_done_text;
    VorlinLauncherCJobFn fmv_timing;
    const char *fmv_timing_progress_text, *fmv_timing_done_text;
    int (*toolchain_ready)(void);
    int (*ensure_toolchain)(int mode, const char *zip, char *msg, size_t msg_size, VorlinLauncherCProgressFn progress,
                            void *user);
    int (*toolchain_update_available)(char *local, size_t local_size, char *remote, size_t remote_size);
    const char *(*toolchain_repair_note)(void);
    void (*netplay_activated)(int active);
    int can_generate, rebuild_after_generate, relaunch_after_build, sources_missing, can_rebuild;

    /* 3. The job result. */
    int job_finished;
    char job_result_path[LAUNCHER_PATH_BYTES];

    /* 4. The patched image and the patch state. */
    char patched_rom_path[LAUNCHER_PATH_BYTES];
    char patched_rom_sha1[41];
    char rom_status[256];
    char password_text[128];

    /* 5. Accessory-pak inspection, one entry per port. */
    struct {
        int inspected, ok;
        unsigned char result[160]; /* a cartridge's: LauncherPakCart (launcher_players.h) */
    } pak[4];

    /* 6. Renderer, resolution, netplay client and mod provider. */
    const char *const *renderer_labels;
    const char *const *renderer_ids;
    int renderer_count;
    const char *renderer_note;
    const char *const *resolution_labels;
    const int *resolution_values;
    int resolution_count;
    const char *resolution_note;
    VorlinLauncherCNetplayCallbacks *netplay;  /* null unless netplay is enabled and a client is lent */
    int netplay_seat_limit;
    const void *netplay_seat_source;
    VorlinLauncherCModProvider *mod_provider;
    int codegen_available;

    /* 7. Limits and capability flags. */
    int player_count;
    int min_players, max_players;
    uint32_t expected_crc32;
    int has_expected_crc32;
    const uint8_t (*expected_sha256)[32];
    size_t expected_sha256_count;
    const char *const *expected_sha1;
    size_t expected_sha1_count;
    int has_controllers, offers_analog, default_pad_type, controller_panel_flag;
    int offers_pad_mode_row; /* the player cards' pad-mode buttons (no host record sets it: 0) */
    int aspect_mask;
    int offers_window_sizes, offers_renderer, offers_internal_resolution, offers_screen_layout;
    int offers_display_toggle, offers_display_choice, offers_refresh_target, offers_spu_quality;
    int screen_layout_flag_a, video_flag_b, screen_layout_flag_b;
    int bios_step;
    int offers_deadzone;
    char media_noun[32];
    const char *const *languages;
    int language_count;
    const char *const *aspect_labels;
    int aspect_label_count;
    const void *aspect_row_text, *aspect_row_text2;
    int offers_experimental;
    const char *const *audio_devices;
    const char *const *audio_device_extra;
    int pak_ports;
    int offers_binds_page, offers_mouse;
    int offers_adaptive_view;
    int offers_motion, offers_scaling_filter, offers_bg_smoothing;
    const char *const *display_layouts;
    int display_layout_count;
    int offers_rewind, offers_vsync;
    int offers_assist, offers_assist_binds;
    const void *assist_binds;
    const char *const *host_shortcut_labels;
    int host_shortcut_count;
    int shortcut_key_defaults[8], shortcut_pad_defaults[8];
    /* The Assist Tools view's host mode (this system's host sets none of
     * these: the view keeps its default text and hides the speed row). */
    int assist_mode;          /* the shortcuts act only while assist tools are on */
    int assist_enabled;       /* the host's assist mode is switched on */
    const char *assist_description;
    int ff_speed, ff_speed_min, ff_speed_max; /* fast-forward target speed, multiples */
    int identity_flag;
    char identity_text[256];
    const char *extra_text;
    const char *credits_text;
    const void *pages_pointer;
    int pages_flag;
    int offers_shader, offers_fmv_filter;
    int offers_rom_patch;
    const void *rom_patch_pointers[2];
    const char *rom_patch_release;
    int offers_virtual_stylus, offers_frame_blend, offers_run_ahead, offers_display_aspect;
    int offers_solar;       /* the solar sensor's rows */
    int hotkeys_flag, offers_scanlines;
    const char *const *rom_patterns;
    int rom_pattern_count;
    const char *rom_filter_label;
    const char *bios_status_text;
    const char *const *bios_patterns;
    int bios_pattern_count;
    const char *bios_filter_label;
    const char *icon_path;
    const LauncherSystemProfile *profile;

    /* 8. The selected image. */
    int rom_selected;
    char rom_path[LAUNCHER_PATH_BYTES];
    char rom_sha1[41];
    char rom_display_name[128];
    char rom_size_text[48];
    int crc32_match, sha256_match, sha1_match;
    int audio_pack_applies;
    int audio_pack_off;     /* the player switched the pack off */
    int audio_pack_handled; /* the offer was answered: patched or skipped */

    /* 9. The disc set. */
    const VorlinLauncherCDisc *discs;
    int disc_count;
    int disc_index;         /* -1 without a set */
    char disc_located[LAUNCHER_MAX_DISCS][LAUNCHER_PATH_BYTES];
    char disc_label_text[LAUNCHER_MAX_DISCS][32];

    /* 10. The disc verdict. */
    VorlinLauncherCDiscVerify disc_check;

    /* 11. The settings copy. */
    VorlinLauncherCSettings settings;

    /* 12. The factory settings. */
    VorlinLauncherCSettings factory;
    int has_factory;

    /* 13. Setup and job state. */
    int action;             /* 0 none, 1 play, 2 quit, 3 relaunch */
    int view;               /* the current page, 0..9 */
    int settings_file_managed;
    int setup_open, setup_step;
    int toolchain_done, toolchain_installed, toolchain_update, toolchain_update_declined;
    int toolchain_auto_download;
    char toolchain_zip[LAUNCHER_PATH_BYTES];
    char toolchain_local_version[64], toolchain_remote_version[64];
    char toolchain_note[256];
    int bios_usable, bios_mismatch, bios_needs_prepare, bios_not_applicable;
    char bios_status[256];
    int bios_rejected;
    int bios_switch_pending; /* "Switch BIOS?" */
    char bios_pending_path[LAUNCHER_PATH_BYTES];
    int bios_switching;
    char bios_previous_path[LAUNCHER_PATH_BYTES];
    int bios_play_prompt;    /* "BIOS not ready to Play" */
    int setup_chain;
    int pgo_confirm, fmv_timing_confirm, skip_confirm, restore_confirm;
    int busy;
    char job_title[128];
    float progress_value, progress_fraction;
    char progress_title[256];
    char error_text[256];
    char done_text[256];
    char mods_status[256];  /* the Mods page's status line (a failed commit's message) */
    int relaunch_requested;
    char relaunch_exe[LAUNCHER_PATH_BYTES];
    int selected_player;
    LauncherMemcardSlot memcard[2];

    /* 14. Netplay page state. */
    int netplay_active;
    int network_settings_open, join_lobby_open, moderation_open;
    char np_player_name[64];
    char np_lobby_name[96];
    char np_lobby_address[256];
    char np_port[16];
    char np_status[160];       /* the netplay pages' one status line */
    char np_direct_address[64];
    char np_direct_port[16];
    int np_counter_a, np_counter_b; /* the match's input delay and prediction window (frames) */
    int np_seat;
    int np_player_slots;
    char np_invite[96];
    int np_signed_in;
    int np_lobby_players;
    int np_listing;         /* the Netplay page shows its lobby listing */
    char np_host_address[64];  /* the host-lobby modal's address field */
    char np_preferred_ip[64];  /* the advertised address chosen for hosting; empty: the host-address field */
    int np_lan_lobby;          /* joined a LAN or direct lobby (the client has no in-lobby answer then) */
    int np_room_size;          /* players of the joined room, 0 before */
    int np_lobby_selected;     /* the listing's selected row, -1 for none */
    int np_name_open;          /* the player-name modal is asked to open */
    char np_name_edit[64];     /* its edit field */
    char np_name_message[128]; /* its message line */
    char np_join_password[64]; /* the "Join Lobby" modal's password field */
    char np_join_error[128];   /* its error line */
    /* The lobby list, its dialogs and the mode page (the netplay pages). */
    int netplay_mode;                 /* 1 LAN / direct IP, 2 online */
    int np_name_prompted;             /* the player-name modal opened once by itself */
    int np_host_open, np_host_lan;    /* the Host Lobby dialog, for a LAN / direct room */
    char np_lobby_name_error[128];
    char np_host_password[64];
    char np_host_status[160];         /* the Host Lobby dialog's own line */
    int np_room_players;              /* 2-8 */
    int np_direct_open;               /* the Join Direct dialog */
    char np_direct_password[64];
    int np_automatch_open, np_match_found_shown;
    int np_rollback_flag;             /* rollback is possible at the room's player count */
    HostAddressEntry np_host_addresses[8];
    int np_host_address_count;
    char np_lan_endpoint[96];         /* the LAN room joined or hosted */
    unsigned char np_launch_record[240]; /* the taken launch, whole, for the host */
    /* The host's display choices for a netplay session (labels, count) and
     * the one picked; it changes only this player's view. */
    const char *const *np_view_choices;
    int np_view_choice_count;
    int np_view_choice;
    int mods_packages_view;    /* the Mods page shows the installed packages, not the features */
    int mods_selected_package; /* index into the mod provider's package list */
    int mods_selected_feature; /* index into its feature list */
    char mods_search[96];      /* the Mods pages' search text */
    /* The lobby view's dialogs and chat, and the "Report Message" dialog. */
    int lobby_settings_open, lobby_mods_open;
    char lobby_public_address[64];
    int lobby_public_address_fetched;  /* asked once per lobby */
    int online_option_a, online_option_b;
    int manual_delay, manual_prediction; /* the host fixed the delay / the prediction window */
    char lobby_mods_error[256];
    char lobby_chat_input[256];
    int lobby_chat_seen;               /* the last chat sequence scrolled to */
    bool lobby_chat_focus;
    int report_open;
    char report_message_id[40];
    char report_name[64];
    int report_reason;                 /* 0-6 */
    char report_note[512];
    char report_error[128];

    /* 15. Binding labels and the players' pads. */
    int player_pad_instance[LAUNCHER_MAX_PLAYERS]; /* live SDL instance, 0 when not connected */
    char player_pad_name[LAUNCHER_MAX_PLAYERS][64];
    char key_labels[LAUNCHER_MAX_PLAYERS][LAUNCHER_MAX_BUTTONS][LAUNCHER_LABEL_BYTES];
    char alt_key_labels[LAUNCHER_MAX_PLAYERS][LAUNCHER_MAX_BUTTONS][LAUNCHER_LABEL_BYTES];
    char pad_labels[LAUNCHER_MAX_PLAYERS][LAUNCHER_MAX_BUTTONS][LAUNCHER_LABEL_BYTES];
    char hotkey_labels[LAUNCHER_HOTKEYS][LAUNCHER_LABEL_BYTES];
    char camera_labels[LAUNCHER_CAMERA_BINDS][LAUNCHER_LABEL_BYTES];
    unsigned char zapper_mouse, zapper_crosshair;

    /* 16. Captures. */
    struct {
        int kind, target, code;
    } captures[LAUNCHER_CAPTURES];
    unsigned char capture_active;
    int capture_target;
    int capture_slot;
    unsigned char capture_pad;
    unsigned char map_all;
    unsigned char map_all_pad;
    int map_all_step;
    unsigned char capture_mouse_ok;
    unsigned char camera_capture;
    int camera_target;
    unsigned char capture_shortcut;
    unsigned char hotkey_capture;
    int hotkey_target;
} LauncherModel;

/* Start-up: the model zeroed and filled from the records, the settings
 * copy repaired, the profile chosen, the image picked and selected, the
 * BIOS checked and the labels filled. */
void launcher_model_init(LauncherModel *model, const VorlinLauncherCSettings *settings,
                         const VorlinLauncherCConfig *config, const char *image_path);

/* The settings copy into the host's record (when non-null); a cartridge
 * image that verified is remembered in its sidecar. */
void launcher_model_commit(LauncherModel *model, VorlinLauncherCSettings *settings);

const char *launcher_model_rom_path(const LauncherModel *model);
const char *launcher_model_effective_rom_path(const LauncherModel *model);
int launcher_model_rom_verified(const LauncherModel *model);
int launcher_model_disc_count(const LauncherModel *model);
int launcher_model_disc_selected(const LauncherModel *model);
int launcher_model_disc_number(const LauncherModel *model, int index);
const char *launcher_model_disc_label(LauncherModel *model, int index);
const char *launcher_model_disc_path(const LauncherModel *model, int index);
const char *launcher_model_disc_suggested_name(const LauncherModel *model, int index);
int launcher_model_disc_ready(const LauncherModel *model, int index);
int launcher_model_discs_ready_count(const LauncherModel *model);

/* Selects an image (null or empty: none): display name, size text,
 * digests of a cartridge, the disc of the set, the disc verdict, the
 * audio pack, and the BIOS check when the host's check sees the image. */
void launcher_model_set_rom(LauncherModel *model, const char *path);

/* Checks the current BIOS and sets the BIOS status. */
void launcher_model_refresh_bios_status(LauncherModel *model);

/* The BIOS at path checked as the model's BIOS would be, into the four
 * flags and the status text (status_size bytes, may be null). */
void launcher_model_verify_bios(const LauncherModel *model, const char *path, int *usable, int *mismatch,
                                int *needs_prepare, int *not_applicable, char *status, size_t status_size);

/* Start-up reconciliations of the renderer choice and the internal
 * resolution value with the host's lists. */
void launcher_model_apply_renderer_settings(LauncherModel *model);
void launcher_model_apply_internal_resolution_settings(LauncherModel *model);

/* Reads the password save of a profile that keeps one into the model's
 * password text. */
void launcher_model_password_reload(LauncherModel *model);

#ifdef __cplusplus
}
#endif

#endif
