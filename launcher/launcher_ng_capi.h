/* The launcher's entry points: one launcher run over the host's two
 * records, the quit-SDL switch for the game, and the executable that the
 * last run ending in a relaunch recorded; and the shell loop the run hands
 * its window, model and theme to. Main (UI) thread only. */
#ifndef PSX_LAUNCHER_LAUNCHER_NG_CAPI_H
#define PSX_LAUNCHER_LAUNCHER_NG_CAPI_H

#include <stddef.h>

#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_records.h"
#include "launcher/launcher_theme.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    LAUNCHER_RUN_PLAY = 0,
    LAUNCHER_RUN_QUIT = 1,
    LAUNCHER_RUN_NO_WINDOW = 2, /* or the picker self-test ran */
    LAUNCHER_RUN_RELAUNCH = 3,
    LAUNCHER_RELAUNCH_EXE_BYTES = 512,
    LAUNCHER_WINDOW_WIDTH = 1100,
    LAUNCHER_WINDOW_HEIGHT = 880,
};

/* One launcher run: the window (titled title, "Launcher" when null), the
 * model over the records, the shell loop, the settings committed. The
 * fourth argument is ignored. Answers LAUNCHER_RUN_*; out (capacity bytes)
 * gets the image to play on play and relaunch, cut to fit. */
int vorlin_launcher_run_window(const char *title, VorlinLauncherCSettings *settings,
                               const VorlinLauncherCConfig *config, const char *ignored, const char *image_path,
                               char *out, size_t capacity);
/* Non-zero: closing the launcher window leaves SDL initialised. */
void vorlin_launcher_set_preserve_sdl(int preserve);
/* 1 and the executable the last run ending in a relaunch recorded; 0 for
 * a null buffer, capacity 0 or none recorded. Cut to the capacity. */
int vorlin_launcher_relaunch_exe(char *buffer, size_t capacity);

/* The recorded relaunch executable (empty: none). */
extern char g_last_relaunch_exe[LAUNCHER_RELAUNCH_EXE_BYTES];

/* The shell loop over an open window: 1 play, 3 relaunch, anything else
 * quit (the model's action at its end). */
int launcher_backend_run(LauncherPlatform *platform, LauncherModel *model, const LauncherTheme *theme);

#ifdef __cplusplus
}
#endif

#endif
