// The features page over a scratch mods root: the packages page's world
// (tests/launcher-mod-packages/mods_world.h) with the Mods view on its
// Features page, and the feature entries of the recording table wrapped
// so a test sees every switch and resource path, edits the records the
// real table fills and refuses chosen switches.
#pragma once

#include <string>
#include <vector>

#include "launcher/launcher_mod_features.h"
#include "tests/launcher-mod-packages/mods_world.h"

namespace features_test {

using frame_test::Checks;
using frame_test::Step;
using mods_test::q;

struct FeatureHooks {
    std::function<void(int, VorlinLauncherCModFeature *)> edit_feature;
    int refuse_switch = 0;  // the n-th switch (from 1) is refused, 0 none
    int switches = 0;
    bool fail_get = false;  // every feature fetch fails
    std::function<void(int, VorlinLauncherCModResource *)> edit_resource;
    std::vector<VorlinLauncherCModDiagnostic> diagnostics;
    bool accept_empty_path = false;  // an empty path is answered 1 here, not forwarded  // non-empty: every feature's, instead of the real ones
};

inline FeatureHooks &hooks() {
    static FeatureHooks h;
    return h;
}

inline int f_get(void *u, int index, VorlinLauncherCModFeature *out) {
    if (hooks().fail_get) return 0;
    const int ok = mods_test::rec().real.feature_get(u, index, out);
    if (ok && hooks().edit_feature) hooks().edit_feature(index, out);
    return ok;
}
inline int f_enable(void *u, const char *p, const char *f, int on) {
    mods_test::rec().calls.push_back(std::string("feature_enable ") + p + " " + f + " " + std::to_string(on));
    if (++hooks().switches == hooks().refuse_switch) return 0;
    return mods_test::rec().real.feature_enable(u, p, f, on);
}
inline int f_set_path(void *u, const char *p, const char *f, const char *r, const char *path) {
    mods_test::rec().calls.push_back(std::string("set_path ") + p + " " + f + " " + r + " [" + path + "]");
    if (hooks().accept_empty_path && !path[0]) return 1;
    return mods_test::rec().real.feature_resource_set_path(u, p, f, r, path);
}

inline int f_resource_get(void *u, const char *p, const char *f, int index, VorlinLauncherCModResource *out) {
    const int ok = mods_test::rec().real.feature_resource_get(u, p, f, index, out);
    if (ok && hooks().edit_resource) hooks().edit_resource(index, out);
    return ok;
}
inline int f_diagnostic_count(void *u, const char *p, const char *f) {
    if (!hooks().diagnostics.empty()) return int(hooks().diagnostics.size());
    return mods_test::rec().real.diagnostic_count(u, p, f);
}
inline int f_diagnostic_get(void *u, const char *p, const char *f, int index, VorlinLauncherCModDiagnostic *out) {
    if (hooks().diagnostics.empty()) return mods_test::rec().real.diagnostic_get(u, p, f, index, out);
    if (index < 0 || size_t(index) >= hooks().diagnostics.size()) return 0;
    *out = hooks().diagnostics[size_t(index)];
    return 1;
}

// A feature table with extra keys (group, channel, hidden...).
inline std::string feature(const std::string &id, const std::string &name, const std::string &more = "") {
    return "[[feature]]\nid = " + q(id) + "\nname = " + q(name) + "\n" + more;
}

class FeaturesWorld : public mods_test::ModsWorld {
protected:
    void SetUp() override {
        mods_test::ModsWorld::SetUp();
        hooks() = FeatureHooks{};
        mods_test::Recorder &r = mods_test::rec();
        r.edit_package = nullptr;
        r.edit_option = nullptr;
        r.edit_choice = nullptr;
        r.answer = -1;
        r.error.clear();
    }
    frame_test::ChildEnd run_features(const std::vector<Step> &steps,
                                      const std::function<void(LauncherModel *)> &more = nullptr) {
        return run_steps(
            [&](LauncherModel *m) {
                open_mods(m, false);
                VorlinLauncherCModProvider *t = m->mod_provider;
                t->feature_get = f_get;
                t->feature_enable = f_enable;
                t->feature_resource_set_path = f_set_path;
                t->feature_resource_get = f_resource_get;
                t->diagnostic_count = f_diagnostic_count;
                t->diagnostic_get = f_diagnostic_get;
                m->mods_packages_view = 0;
                if (more) more(m);
            },
            steps);
    }
};

// The items of the feature list top to bottom.
inline std::vector<UiProbeItem> list_items() {
    std::vector<UiProbeItem> out;
    for (const UiProbeItem &i : ui_probe_last().items)
        if (i.window.find("##mod_feature_list") != std::string::npos) out.push_back(i);
    std::stable_sort(out.begin(), out.end(), [](const UiProbeItem &a, const UiProbeItem &b) { return a.y < b.y; });
    return out;
}

// The list's row labels (two lines) top to bottom.
inline std::string row_labels() {
    std::string out;
    for (const UiProbeItem &i : list_items())
        if (i.label.find('\n') != std::string::npos) out += "[" + i.label + "]";
    return out;
}

// Clicks the item at the centre of its rectangle.
inline bool click_item(const UiProbeItem &i) {
    const UiProbeWindow *w = frame_test::window_named(i.window);
    return w && page_input::button(w->x + i.x + i.w / 2, w->y + i.y + i.h / 2);
}

// The checkbox of the row labelled label (the item before it on its line).
inline const UiProbeItem *row_box(const std::string &label) {
    const std::vector<UiProbeItem> items = list_items();
    for (size_t k = 0; k < items.size(); ++k) {
        if (items[k].label != label) continue;
        for (const UiProbeItem &i : ui_probe_last().items)
            if (i.window == items[k].window && i.label.empty() && i.y < items[k].y + items[k].h &&
                i.y + i.h > items[k].y && i.x < items[k].x && i.w < items[k].h)
                return &i;
    }
    return nullptr;
}

}  // namespace features_test
