/* The in-game overlay's Dear ImGui renderer takes its colours and metrics
 * from the launcher's themes: the theme a name chooses, the same one the
 * launcher's entry point builds for that key. */
#ifndef PSX_LAUNCHER_RUNTIME_UI_IMGUI_H
#define PSX_LAUNCHER_RUNTIME_UI_IMGUI_H

#include "launcher/launcher_theme.h"
#include "launcher/vorlin_runtime_ui.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Fills theme with the palette and metrics of that name (null or unknown:
 * the default palette) and returns it; null theme: null. */
LauncherTheme *launcher_theme_by_name(LauncherTheme *theme, const char *name);

#ifdef __cplusplus
}
#endif

#endif
