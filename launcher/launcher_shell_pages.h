/* What the shell calls of the settings, mods and netplay pages: the page
 * bodies drawn inside the shell's "body" child, the netplay modals drawn
 * by the page frame every frame (each opens itself from its own flag),
 * the emoji display text with the fields' callback and the country flag,
 * the pad binding labels and the lobby page's helpers. UI thread. */
#ifndef PSX_LAUNCHER_LAUNCHER_SHELL_PAGES_H
#define PSX_LAUNCHER_LAUNCHER_SHELL_PAGES_H

#include <cstddef>

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"

struct ImGuiInputTextCallbackData;

void draw_settings(LauncherModel *model, const LauncherTheme *theme);
void draw_assist_tools(LauncherModel *model, const LauncherTheme *theme);
void draw_netplay(LauncherModel *model, const LauncherTheme *theme);
void draw_lobby(LauncherModel *model, const LauncherTheme *theme);
void draw_netplay_mode_page(LauncherModel *model, const LauncherTheme *theme);
void draw_mod_packages(LauncherModel *model, const LauncherTheme *theme);
void draw_mod_features(LauncherModel *model, const LauncherTheme *theme);

void draw_netplay_player_modal(LauncherModel *model, const LauncherTheme *theme);
void draw_netplay_host_modal(LauncherModel *model, const LauncherTheme *theme);
void draw_netplay_direct_modal(LauncherModel *model, const LauncherTheme *theme);
void draw_netplay_automatch_modal(LauncherModel *model, const LauncherTheme *theme);
void draw_netplay_report_modal(LauncherModel *model, const LauncherTheme *theme);

/* UTF-8 text with every emoji sequence made one sprite glyph (out is
 * always terminated). */
void emoji_display(const char *text, char *out, size_t capacity);
/* The name and chat fields' edit callback: a typed or pasted emoji
 * sequence becomes its glyph, the caret after it; answers 0. */
int emoji_input_callback(ImGuiInputTextCallbackData *data);
/* The flag of a two-letter country code (either case) on the current
 * line, its letters as the tooltip, or the letters in brackets when the
 * sheet has no such flag; nothing for another code. */
void np_draw_country_flag(const LauncherTheme *theme, const char *code);
/* The text of a pad binding code: 1..99 a button, 100..999 an axis with
 * its sign, 1000 and up a chord, else "(unbound)". */
void settings_pad_label(int code, char *out, size_t capacity);

/* The joined lobby as the footer's lobby bar reads it, for one frame. */
struct NpLobbySnapshot {
    int room_size;        /* seats of the room */
    int player_count;     /* players in it */
    int is_host;
    int all_mods_ready;   /* every player holds the lobby's mods */
    int max_peer_latency_ms; /* the highest latency reported for the other members */
    int delay_fixed;      /* the host fixed the input delay */
    int prediction_fixed; /* the host fixed the prediction window */
    int rollback;         /* the lobby plays with rollback */
};
void np_lobby_snapshot(LauncherModel *model, VorlinLauncherCNetplayCallbacks *client, NpLobbySnapshot *snapshot);
/* The advertisable host addresses rebuilt; called when hosting starts. */
void np_refresh_host_ip(LauncherModel *model);
/* Takes over when the lobby's match starts. */
void np_try_launch(LauncherModel *model);
/* The listing's selected lobby as the client's join takes it: its
 * address into target and its room size; 0 when none is selected. */
int np_selected_lobby_target(LauncherModel *model, char *target, size_t capacity, int *room_size);

#endif
