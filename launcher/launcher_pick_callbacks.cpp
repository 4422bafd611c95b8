// The shell's pick callbacks and the setup's platform-name test.
#include "launcher/launcher_pick_callbacks.h"

#include <cstdio>
#include <cstring>

#include "launcher/launcher_choices.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_ops_profiles.h"

// Makes the functions that carry a finished pick into the model. Each captures the model as a bare
// pointer, so the model has to outlive any pick still open, and a null path leaves it untouched.
// Apart from the toolchain zip, which is written into the model's own buffer here, the path goes
// to a launcher_model_* call. The name test at the end stands apart from the picks.
PickCallback pick_callback_toolchain_zip(LauncherModel *m) {
    return [m](const char *path) {
        if (!path || !m) return;
        std::snprintf(m->toolchain_zip, sizeof m->toolchain_zip, "%s", path);
        m->error_text[0] = 0;
    };
}

PickCallback pick_callback_prepare_disc(LauncherModel *m) {
    return [m](const char *path) {
        if (path) launcher_model_start_prepare_disc(m, path);
    };
}

PickCallback pick_callback_bios(LauncherModel *m) {
    return [m](const char *path) {
        if (path) launcher_model_request_bios_path(m, path);
    };
}

PickCallback pick_callback_rom(LauncherModel *m) {
    return [m](const char *path) {
        if (path) launcher_model_set_rom(m, path);
    };
}

PickCallback pick_callback_game_panel(LauncherModel *m) { return pick_callback_rom(m); }

PickCallback pick_callback_rom_patch(LauncherModel *m) {
    return [m](const char *path) {
        if (path) launcher_model_set_rom_patch(m, path);
    };
}

PickCallback pick_callback_disc_slot(LauncherModel *m, int index) {
    // The index is captured by value when the pick is requested and handed on without a range
    // check here.
    return [m, index](const char *path) {
        if (path) launcher_model_set_disc_path(m, index, path);
    };
}

namespace {

char fold(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

bool setup_plat_contains_ci(const char *text, const char *word) {
    if (!text || !word || !text[0]) return false;
    const size_t n = std::strlen(text), k = std::strlen(word);
    if (k > n) return false;
    // Tries each start that leaves room for the whole word. In "Linux x64" (9) with "X64" (3) the
    // last start is 6: the try at 4 fails on the space, and the one at 6 matches. An empty word
    // matches at once.
    for (size_t at = 0; at + k <= n; ++at) {
        size_t i = 0;
        while (i < k && fold(text[at + i]) == fold(word[i])) ++i;
        if (i == k) return true;
    }
    return false;
}
