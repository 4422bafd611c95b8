/* Scripted launcher runs for automated checks and screenshots: the script
 * in LNG_SCRIPT (commands separated by ";") is loaded once per window and
 * run one command per frame, after the frame is drawn and before it is
 * presented; after the last command the launcher quits. UI thread. */
#ifndef PSX_LAUNCHER_LAUNCHER_DEBUG_H
#define PSX_LAUNCHER_LAUNCHER_DEBUG_H

#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Loads LNG_SCRIPT (at most 2,047 characters, 64 commands). */
void launcher_debug_init(void);
/* Runs at most one command (nothing while the model has an action pending). */
void launcher_debug_step(LauncherPlatform *platform, LauncherModel *model);
/* 1 while a script is loaded. */
int launcher_debug_active(void);
/* The current frame buffer (width x height pixels from the bottom-left)
 * written to path as an 8-bit RGB PNG, top row first; 1 when written. */
int launcher_capture_png(const char *path, int width, int height);

#ifdef __cplusplus
}
#endif

#endif
