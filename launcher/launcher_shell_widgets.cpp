// Small shell functions the pages share: the mods status line.
#include <cstdio>

#include "launcher/launcher_shell.h"

void mod_note_error(LauncherModel *model) {
    if (!model) return;
    const VorlinLauncherCModProvider *mods = model->mod_provider;
    const char *text = mods && mods->error ? mods->error(mods->user_data) : nullptr;
    if (!text || !text[0]) text = "The mod operation failed.";
    std::snprintf(model->mods_status, sizeof model->mods_status, "%s", text);
}
