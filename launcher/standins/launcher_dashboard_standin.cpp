// Stand-in for the dashboard and its panel registry until they exist:
// the page draws nothing and no panel is composed.
#include "launcher/launcher_panels.h"

const LauncherPanel *find_composed(const char *const *, const char *, const LauncherModel *) { return nullptr; }
void draw_dashboard(LauncherModel *, const LauncherTheme *, int) {}
