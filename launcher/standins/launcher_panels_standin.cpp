// Stand-in for the registry's panels of the player cards, the settings
// page and the controller configuration until
// they exist: they draw nothing, their tests answer 0 and no pak kind has
// a body.
#include "launcher/launcher_panels.h"

void panel_controller_draw(LauncherModel *, const LauncherTheme *) {}
void panel_tpak_draw(LauncherModel *, const LauncherTheme *) {}
void panel_input_draw(LauncherModel *, const LauncherTheme *) {}
void panel_hotkeys_draw(LauncherModel *, const LauncherTheme *) {}
void panel_controller_config_draw(LauncherModel *, const LauncherTheme *) {}
int avail_input(const LauncherModel *) { return 0; }
const LauncherPakKind kPakKinds[2] = {{"None", nullptr}, {"Transfer Pak", nullptr}};
