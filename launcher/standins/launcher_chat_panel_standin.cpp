// Stand-in for the lobby view's chat panel and player menu until they
// exist: both draw nothing.
#include "launcher/launcher_netplay_pages.h"

void draw_chat_panel(LauncherModel *, const LauncherTheme *, const ChatPanelIo &, const char *, const char *,
                     const char *, const char *, const char *, char *, size_t, int *, bool *) {}
void np_player_menu(LauncherModel *, const LauncherTheme *, const char *, const char *, const char *) {}
