/* The dashboard and the panel registry the pages compose their columns
 * from. UI thread. */
#ifndef PSX_LAUNCHER_LAUNCHER_PANELS_H
#define PSX_LAUNCHER_LAUNCHER_PANELS_H

#include "launcher/launcher_model.h"
#include "launcher/launcher_panel_registry.h"
#include "launcher/launcher_theme.h"

/* The row of id when the profile's list names it and it is available;
 * null otherwise. */
const LauncherPanel *find_composed(const char *const *list, const char *id, const LauncherModel *model);
/* The Dashboard page's body. */
void draw_dashboard(LauncherModel *model, const LauncherTheme *theme, int width);

/* Layout flags the dashboard sets for the panels: the game panel fills
 * its column's height; the save panel fills the remaining height (the
 * panel clears it after drawing). */
extern bool g_game_fill_h;
extern bool g_save_fill_h;
/* The height the Dashboard's page offers its columns, set by the
 * dashboard each frame; the game panel's cover follows it when its own
 * height follows its content (0: the panel's own available height). */
extern float g_dashboard_avail_h;

/* The registry's draw functions and availability tests. */
void panel_game_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_controller_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_identity_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_save_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_tpak_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_video_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_audio_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_input_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_system_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_solar_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_hotkeys_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_controller_config_draw(LauncherModel *model, const LauncherTheme *theme);
int avail_identity(const LauncherModel *model);
int avail_save(const LauncherModel *model);
int avail_tpak(const LauncherModel *model);
int avail_solar(const LauncherModel *model);
int avail_input(const LauncherModel *model);
int avail_system(const LauncherModel *model);

/* The accessory-pak kinds: kind 0 "None" and kind 1 "Transfer Pak", each
 * with the function drawing its body (null: none). */
struct LauncherPakKind {
    const char *name;
    void (*body)(LauncherModel *model, const LauncherTheme *theme, int port);
};
extern const LauncherPakKind kPakKinds[2];

/* The game panel; with fill it takes its column's full height. */
void draw_game_panel(LauncherModel *model, const LauncherTheme *theme, bool fill);
/* The disc verdict: badge and headline, the disc chooser of a set, the
 * checklist and the netplay message, over width pixels. */
void draw_verdict_block(LauncherModel *model, const LauncherTheme *theme, float width);
/* One memory-card slot (0 or 1) and the battery-save row. */
void draw_memcard_slot(LauncherModel *model, const LauncherTheme &theme, int slot);
void draw_save_row(LauncherModel *model, const LauncherTheme &theme);

#endif
