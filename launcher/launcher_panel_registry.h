/* The panel registry's outside interface: every panel the pages can
 * compose, with its page, kind, availability test and draw function, and
 * the three lookups over it. C linkage; nothing in this program calls the
 * lookups (the pages use find_composed, launcher_panels.h). */
#ifndef PSX_LAUNCHER_LAUNCHER_PANEL_REGISTRY_H
#define PSX_LAUNCHER_LAUNCHER_PANEL_REGISTRY_H

#ifdef __cplusplus
extern "C" {
#endif

struct LauncherModel;
struct LauncherTheme;

/* One registry row; a null id ends the table. */
typedef struct LauncherPanel {
    const char *id;
    int page;                                   /* 0 Dashboard, 1 Settings, 2 Controller */
    int kind;                                   /* 0, 1 or 2; carried, read by no drawing code */
    int (*available)(const struct LauncherModel *model); /* null: always */
    void (*draw)(struct LauncherModel *model, const struct LauncherTheme *theme);
} LauncherPanel;

/* The first row of the table. */
const LauncherPanel *launcher_panels_all(void);
/* The row with that id; null for a null id or an id not in the table. */
const LauncherPanel *launcher_panel_find(const char *id);
/* 0 for a null row; 1 when the row has no test or its test answers
 * non-zero; else 0. */
int launcher_panel_available(const LauncherPanel *panel, const struct LauncherModel *model);

#ifdef __cplusplus
}
#endif

#endif
