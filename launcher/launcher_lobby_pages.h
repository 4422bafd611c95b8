/* What the lobby view is made of (the view itself is draw_lobby in
 * launcher_shell_pages.h): the lobby snapshot, the seat rows with their
 * drag and drop, and the view's dialogs. All of it acts through the
 * model's netplay client table and does nothing without one. UI thread. */
#ifndef PSX_LAUNCHER_LAUNCHER_LOBBY_PAGES_H
#define PSX_LAUNCHER_LAUNCHER_LOBBY_PAGES_H

#include <cstddef>

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"

constexpr int kLobbySeats = 8, kLobbySpectators = 4;

/* The joined lobby for one frame, indexed by seat number (players) and by
 * seat number less the spectator seat base (spectators). */
struct LobbySnapshot {
    LobbyMember seats[kLobbySeats];
    bool seat_taken[kLobbySeats];
    LobbyMember spectators[kLobbySpectators];
    bool spectator_taken[kLobbySpectators];
    int room_size;          /* 2-8 */
    int spectator_capacity; /* 0-4 */
    int spectator_base;
    int seated, not_ready;
    char not_ready_names[160]; /* ", " between names */
    bool is_host;
    bool wirebridge;        /* two linked consoles of two players */
};

/* Fills the snapshot from the client (zeroed first); also stores a room
 * maximum above 1 as the model's room size. */
void lobby_snapshot_take(LauncherModel *model, VorlinLauncherCNetplayCallbacks *client, LobbySnapshot *snapshot);

/* One table of seat rows. */
struct LobbySeatView {
    const LobbyMember *members;
    const bool *taken;
    int count;
    int first_seat;    /* the seat number of row 0 */
    bool spectators;
    const char *prefix; /* "P" players, "S" spectators */
};

constexpr const char *kLobbySeatPayload = "NETPLAY_MEMBER_SLOT"; /* the dragged row's seat, 4 bytes */

/* Row index of the view inside a table of six columns: the drop target,
 * the drag handle and the row's cells. views/view_count are every table
 * of the page (a drop finds the dragged member in them). */
void draw_lobby_seat_row(LauncherModel *model, const LauncherTheme *theme, VorlinLauncherCNetplayCallbacks *client,
                         const LobbySeatView &view, int row, const LobbySeatView *views, int view_count,
                         float line_height, bool is_host);

/* The PS1 console profile (the memory-card notes and offers). */
bool lobby_ps1_profile(const LauncherModel *model);
/* Slot 1 holds an enabled memory card with a file. */
bool lobby_has_slot1_card(const LauncherModel *model);

/* "Lobby Settings", opened by the model's lobby_settings_open. */
void lobby_settings_dialog_draw(LauncherModel *model, const LauncherTheme *theme,
                                VorlinLauncherCNetplayCallbacks *client, bool is_host);
/* A LAN endpoint split at its last colon into the address and the port
 * ("7777" without a colon). */
void lobby_endpoint_split(const char *endpoint, char *address, size_t address_size, char *port, size_t port_size);
/* "Lobby Mods", opened by the model's lobby_mods_open (a mod provider
 * needed). */
void lobby_mods_dialog_draw(LauncherModel *model, const LauncherTheme *theme,
                            VorlinLauncherCNetplayCallbacks *client, bool is_host);
/* A pending seat swap asked of this player (spectator seats from the
 * base, none below 1): answered "keep" while
 * requests are declined, else the "Swap seats?" popup. */
void lobby_swap_request_draw(VorlinLauncherCNetplayCallbacks *client, int spectator_base);
/* Whole seconds (plus one) left of the swap decline window, 0 when over. */
int lobby_swap_decline_seconds(void);
/* Ends the decline window (the lobby was left). */
void lobby_swap_decline_reset(void);

#endif
