// The Mods pages' list filters (see launcher_mod_visibility.h).
#include "launcher/launcher_mod_visibility.h"

#include <cstring>

namespace {

bool hiding(const VorlinLauncherCModProvider *p) { return p && p->hide_hidden_features != 0; }

// A provider lacking either callback is not walked: its packages all stay listed and its feature
// count is 0.
bool readable(const VorlinLauncherCModProvider *p) { return p && p->feature_count && p->feature_get; }

}  // namespace

extern "C" {

int launcher_mod_feature_concealed(const VorlinLauncherCModProvider *p, const VorlinLauncherCModFeature *f) {
    return f && f->hidden && hiding(p) ? 1 : 0;
}

int launcher_mod_feature_listed(const VorlinLauncherCModProvider *p, const VorlinLauncherCModFeature *f) {
    if (!f) return 0;
    if (!f->hidden) return 1;
    return !hiding(p) && f->enabled ? 1 : 0;
}

int launcher_mod_package_listed(const VorlinLauncherCModProvider *p, const char *id) {
    if (!readable(p) || !id || !hiding(p)) return 1;
    const int count = p->feature_count(p->user_data);
    bool hidden_seen = false;
    for (int i = 0; i < count; ++i) {
        VorlinLauncherCModFeature f;
        std::memset(&f, 0, sizeof f);
        if (!p->feature_get(p->user_data, i, &f)) continue;
        // The compare is bounded by the size of the package_id field, so a match does not rely on
        // a terminator beyond it.
        if (std::strncmp(f.package_id, id, sizeof f.package_id) != 0) continue;
        // One visible feature settles the answer, while a 0 needs the whole walk.
        if (!f.hidden) return 1;
        hidden_seen = true;
    }
    // With no matching feature hidden_seen stays false, so an unknown id is listed too.
    return hidden_seen ? 0 : 1;
}

int launcher_mod_listed_feature_count(const VorlinLauncherCModProvider *p) {
    if (!readable(p)) return 0;
    const int count = p->feature_count(p->user_data);
    int listed = 0;
    for (int i = 0; i < count; ++i) {
        VorlinLauncherCModFeature f;
        std::memset(&f, 0, sizeof f);
        // A feature the provider fails to fetch is left out of the count, so the result can be
        // below feature_count.
        if (p->feature_get(p->user_data, i, &f) && launcher_mod_feature_listed(p, &f)) ++listed;
    }
    return listed;
}

}  // extern "C"
