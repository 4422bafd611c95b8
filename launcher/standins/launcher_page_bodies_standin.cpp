// Stand-in for the settings, mods and netplay pages until they exist:
// the bodies and modals draw nothing, the lobby snapshot is zeroed and
// every pad code is unbound.
#include <cstdio>

#include "launcher/launcher_shell_pages.h"

void draw_settings(LauncherModel *, const LauncherTheme *) {}
void draw_assist_tools(LauncherModel *, const LauncherTheme *) {}
void draw_netplay(LauncherModel *, const LauncherTheme *) {}
void draw_lobby(LauncherModel *, const LauncherTheme *) {}
void draw_netplay_mode_page(LauncherModel *, const LauncherTheme *) {}
void draw_mod_features(LauncherModel *, const LauncherTheme *) {}

void draw_netplay_player_modal(LauncherModel *, const LauncherTheme *) {}
void draw_netplay_host_modal(LauncherModel *, const LauncherTheme *) {}
void draw_netplay_direct_modal(LauncherModel *, const LauncherTheme *) {}
void draw_netplay_automatch_modal(LauncherModel *, const LauncherTheme *) {}
void draw_netplay_report_modal(LauncherModel *, const LauncherTheme *) {}

void settings_pad_label(int, char *out, size_t capacity) {
    if (out && capacity) std::snprintf(out, capacity, "%s", "(unbound)");
}

void np_lobby_snapshot(LauncherModel *, VorlinLauncherCNetplayCallbacks *, NpLobbySnapshot *snapshot) {
    if (snapshot) *snapshot = NpLobbySnapshot{};
}
void np_refresh_host_ip(LauncherModel *) {}
void np_try_launch(LauncherModel *) {}
int np_selected_lobby_target(LauncherModel *, char *target, size_t capacity, int *room_size) {
    if (target && capacity) target[0] = 0;
    if (room_size) *room_size = 0;
    return 0;
}
