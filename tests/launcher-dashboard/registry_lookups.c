/* The registry's outside lookups called from C through their header:
 * the number of the row "tpak" finds (counted from the first row), or a
 * negative code for the first answer that is wrong. */
#include <stddef.h>
#include <string.h>

#include "launcher/launcher_panel_registry.h"

int registry_lookups_from_c(void) {
    const LauncherPanel *all = launcher_panels_all();
    const LauncherPanel *tpak = launcher_panel_find("tpak");
    if (!all || !tpak) return -1;
    if (launcher_panel_find("nope") != NULL || launcher_panel_find(NULL) != NULL) return -2;
    if (launcher_panel_available(NULL, NULL) != 0) return -3;
    if (launcher_panel_available(launcher_panel_find("game"), NULL) != 1) return -4;
    if (strcmp(tpak->id, "tpak") != 0) return -5;
    return (int)(tpak - all);
}
