/* The dashboard and the panel registry the pages compose their columns
 * from. UI thread. */
#ifndef PSX_LAUNCHER_LAUNCHER_PANELS_H
#define PSX_LAUNCHER_LAUNCHER_PANELS_H

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"

/* One registry row; a null id ends the table. */
struct LauncherPanel {
    const char *id;
    int page;                                   /* 0 Dashboard, 1 Settings, 2 Controller */
    int kind;
    int (*available)(const LauncherModel *model); /* null: always */
    void (*draw)(LauncherModel *model, const LauncherTheme *theme);
};

/* The row of id when the profile's list names it and it is available;
 * null otherwise. */
const LauncherPanel *find_composed(const char *const *list, const char *id, const LauncherModel *model);
/* The Dashboard page's body. */
void draw_dashboard(LauncherModel *model, const LauncherTheme *theme, int width);

#endif
