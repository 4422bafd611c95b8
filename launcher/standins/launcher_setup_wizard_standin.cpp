// Stand-in for the setup wizard until it exists: it draws nothing.
#include "launcher/launcher_setup_wizard.h"

void draw_setup_wizard_modal(LauncherModel *, const LauncherTheme *) {}
