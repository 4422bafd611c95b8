// Stand-in for the settings, mods and netplay pages until they exist:
// the bodies draw nothing and every pad code is unbound.
#include <cstdio>

#include "launcher/launcher_shell_pages.h"

void draw_assist_tools(LauncherModel *, const LauncherTheme *) {}

void settings_pad_label(int, char *out, size_t capacity) {
    if (out && capacity) std::snprintf(out, capacity, "%s", "(unbound)");
}
