/* The first-run setup wizard's modal and the setup progress modal that
 * takes its place while a job runs. UI thread. */
#ifndef PSX_LAUNCHER_LAUNCHER_SETUP_WIZARD_H
#define PSX_LAUNCHER_LAUNCHER_SETUP_WIZARD_H

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"

/* Once per frame after the footer: nothing unless code generation is
 * available and setup is asked for or a job runs. */
void draw_setup_wizard_modal(LauncherModel *model, const LauncherTheme *theme);

/* The modal "Setup progress" while a job runs: the job's title, the
 * status band of two lines, the bar and the error line. The probe notes
 * the bar as "setup_bar:x,y,w,h:fraction" (screen pixels) and the band's
 * text as "tone:<colour>:<text>". */
void draw_setup_progress_modal(LauncherModel *model, const LauncherTheme *theme);

#endif
