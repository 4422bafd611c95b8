// Stand-in for the Settings page's shader preset row until it exists: it
// draws nothing.
#include "launcher/launcher_settings_page.h"

void draw_shader_row(LauncherModel *, const LauncherTheme *) {}
