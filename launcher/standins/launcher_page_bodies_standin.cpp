// Stand-in for the settings, mods and netplay pages until they exist:
// the bodies and modals draw nothing, the lobby snapshot is zeroed and
// every pad code is unbound.
#include <cstdio>

#include "launcher/launcher_shell_pages.h"

void draw_settings(LauncherModel *, const LauncherTheme *) {}
void draw_assist_tools(LauncherModel *, const LauncherTheme *) {}
void draw_lobby(LauncherModel *, const LauncherTheme *) {}

void draw_netplay_report_modal(LauncherModel *, const LauncherTheme *) {}

void settings_pad_label(int, char *out, size_t capacity) {
    if (out && capacity) std::snprintf(out, capacity, "%s", "(unbound)");
}

void np_lobby_snapshot(LauncherModel *, VorlinLauncherCNetplayCallbacks *, NpLobbySnapshot *snapshot) {
    if (snapshot) *snapshot = NpLobbySnapshot{};
}
