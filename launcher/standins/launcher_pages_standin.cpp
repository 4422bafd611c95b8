// Stand-in for the shell's page frame until it exists: it draws nothing.
#include "launcher/launcher_shell.h"

void draw_ui(LauncherModel *, const LauncherTheme *, int) {}
