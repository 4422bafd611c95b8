/* The netplay pages' shared functions (the lobby list, its dialogs and the
 * mode page): the server's error codes into messages, the network
 * settings file's reader, the advertised addresses, the blocked accounts'
 * push, the selected lobby's join and the match launch. Every one acts
 * through the model's netplay client table and does nothing without one.
 * UI thread. The page bodies and dialogs are in launcher_shell_pages.h. */
#ifndef PSX_LAUNCHER_LAUNCHER_NETPLAY_PAGES_H
#define PSX_LAUNCHER_LAUNCHER_NETPLAY_PAGES_H

#include <cstddef>

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"

/* The client's table when netplay is available and one is lent, else null. */
VorlinLauncherCNetplayCallbacks *np_client(const LauncherModel *model);

/* Reads the server's last error, shows it (status line or its dialog) and
 * clears it. */
void np_ingest_last_error(LauncherModel *model, VorlinLauncherCNetplayCallbacks *client);

/* The network settings text (the file's contents, size bytes) into the
 * model: lines of up to 319 bytes, exact keys, empty values ignored. */
void np_network_settings_apply(LauncherModel *model, const char *text, size_t size);
/* Reads kNpNetworkSettingsPath when present, hands a non-empty lobby
 * address to the client, then refreshes the advertised addresses. */
void np_network_settings_load(LauncherModel *model);

/* Sends the blocked accounts on each new connection and on change. */
void np_push_blocks(LauncherModel *model);
/* Joins the lobby at the listing's selection. */
void np_join_selected(LauncherModel *model);
/* "Your display": the host's netplay display choices when it offers more
 * than one; picking sets the model's choice (this player's view only). */
void np_display_combo(LauncherModel *model);
/* One clickable card of the mode page: 1 when clicked. */
int np_mode_card(const LauncherTheme *theme, const char *id, const char *title, const char *text, float width,
                 bool accent);

/* One chat (the lobby's or the server's) with its log, input and Send;
 * a refused send puts failure_text into the status line. */
void draw_chat_panel(LauncherModel *model, const LauncherTheme *theme, const ChatPanelIo &io, const char *id,
                     const char *title, const char *empty_text, const char *hint, const char *failure_text,
                     char *input, size_t input_size, int *last_seen, bool *focus);
/* The right-click menu on the last drawn name, online mode only. */
void np_player_menu(LauncherModel *model, const LauncherTheme *theme, const char *account_id, const char *name,
                    const char *message_id);

#endif
