/* The editors of one mod option row as the Mods view's pages share them:
 * the switch, the choice combo over a choice fetch, and the editor the
 * option's kind chooses with its description tooltip. Each writes a new
 * value text (kModValueBytes bytes) and answers whether it changed. */
#ifndef PSX_LAUNCHER_LAUNCHER_MOD_OPTION_ROW_H
#define PSX_LAUNCHER_LAUNCHER_MOD_OPTION_ROW_H

#include <functional>

#include "launcher/launcher_mod_pages.h"

/* Fills choice index i; false when it cannot be fetched. */
using ModChoiceFetch = std::function<bool(int index, VorlinLauncherCModChoice *out)>;

/* A checkbox with the option's label, ticked only for exactly "true". */
bool mod_draw_switch(const VorlinLauncherCModOption &option, char *value);
/* The label and the "##choice" combo: the preview is the matching
 * choice's label (its value when the label is empty) or the value text;
 * picking any choice, the current one too, is a change. */
bool mod_draw_choice(const VorlinLauncherCModOption &option, char *value, const ModChoiceFetch &fetch);
/* The editor by kind (0 switch, 1 choice, 3 text, else integer), then the
 * description as a tooltip wrapped at 420 while it is hovered. */
bool mod_draw_option_editor(const VorlinLauncherCModOption &option, char *value, const ModChoiceFetch &fetch);

#endif
