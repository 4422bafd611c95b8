/* The first-run setup wizard's modal. UI thread. */
#ifndef PSX_LAUNCHER_LAUNCHER_SETUP_WIZARD_H
#define PSX_LAUNCHER_LAUNCHER_SETUP_WIZARD_H

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"

/* Once per frame after the footer: nothing unless code generation is
 * available and setup is asked for or a job runs. */
void draw_setup_wizard_modal(LauncherModel *model, const LauncherTheme *theme);

#endif
