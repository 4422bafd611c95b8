/* The shell's functions over the host's netplay client, shared by the
 * netplay pages, the top bar and the footer. Without a client (this
 * system's host lends none) they fall back to the launcher's own state or
 * do nothing. UI thread. */
#ifndef PSX_LAUNCHER_LAUNCHER_SHELL_NETPLAY_H
#define PSX_LAUNCHER_LAUNCHER_SHELL_NETPLAY_H

#include <cstddef>

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"

/* Relative to the program's working folder; the name holds a space. */
constexpr const char *kNpNetworkSettingsPath = "saves/netplay/network settings";

/* The lobby settings were handed to the lobby page's panel; cleared when
 * the lobby is entered or left. */
extern bool g_lobby_settings_synced;

/* The name other players see: the account name when signed in with one,
 * else the typed player name. */
const char *np_effective_name(const LauncherModel *model);
/* A read-only field whose text can be selected and copied. */
void np_copyable_readonly_input(const char *label, char *text, size_t capacity, const LauncherTheme &theme);
/* Connects to the lobby server when needed and asks for the lobby list. */
void np_connect_and_list(LauncherModel *model);
/* Joins the named automatch queue; a refusal's reason in the status line. */
void np_automatch_queue(LauncherModel *model, const char *queue);
/* Writes the lobby address and the advertised address and port to
 * kNpNetworkSettingsPath (whole: the old file stays when writing fails). */
void np_save_network_settings(LauncherModel *model);
/* The player-name modal asked to open with the effective name. */
void np_open_name_modal(LauncherModel *model);

#endif
