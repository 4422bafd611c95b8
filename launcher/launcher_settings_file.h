/* The launcher-managed settings file (config.ini) of the console profile
 * "SUPER NINTENDO": its rows loaded into the settings record before the
 * model starts, and the values the player changed written back after the
 * window closes. For every other profile both do nothing. UI thread. */
#ifndef PSX_LAUNCHER_LAUNCHER_SETTINGS_FILE_H
#define PSX_LAUNCHER_LAUNCHER_SETTINGS_FILE_H

#include <stddef.h>

#include "launcher/launcher_records.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    LAUNCHER_SETTING_INT = 0,
    LAUNCHER_SETTING_BOOL = 1,
    LAUNCHER_SETTING_TEXT = 2,
    LAUNCHER_SETTING_OUTPUT = 3, /* "SDL", "SDL-Software", "OpenGL" */
    LAUNCHER_SETTING_VSYNC = 4,  /* "adaptive" 3, "0"/"false" 2, "1"/"true" 1 */
    LAUNCHER_SETTING_ASPECT = 5, /* "4:3" 0, "8:7" 1, "1:1" 2 and their other names */
    LAUNCHER_SETTING_ROWS = 26
};

/* One row: where the value lives in the settings record, the
 * configuration flag that must be non-zero (gate_offset, or (size_t)-1 for
 * none), its type and range. */
typedef struct LauncherSettingRow {
    const char *section;
    const char *key;
    size_t field_offset;
    size_t field_size;
    size_t gate_offset;
    int type;
    int min, max;
} LauncherSettingRow;

extern const LauncherSettingRow kSettings[LAUNCHER_SETTING_ROWS];

/* 1 when the configuration's platform_name is "SUPER NINTENDO" (any case). */
int launcher_settings_supported(const VorlinLauncherCConfig *config);
/* The file's values into settings; absent or unreadable keys leave their
 * fields as they were. */
void launcher_settings_load(VorlinLauncherCSettings *settings, const VorlinLauncherCConfig *config);
/* The rows that differ between edited and snapshot written into the file,
 * with EnableGamepad1/2 for a changed pad source. */
void launcher_settings_save(const VorlinLauncherCSettings *edited, const VorlinLauncherCSettings *snapshot,
                            const VorlinLauncherCConfig *config);

#ifdef __cplusplus
}
#endif

#endif
