// The Mods view's package pages under the page frame's harness
// (tests/launcher-frame/frame_world.h): a scratch mods root written in the
// manifest format, the mod runtime opened on it in the run's child, and
// the model's provider a copy of the launcher's table that records what
// the pages hand it and forwards to the real operations. A test may edit
// the records the real table fills (edit_package, edit_option: values
// and links the manifest reader would refuse) and force an answer.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "launcher/launcher_ops.h"
#include "host/host_neighbours.h"
#include "modrt/mod_provider_seams.h"
#include "modrt/mod_runtime.h"
#include "tests/launcher-frame/frame_world.h"
#include "tests/mod-catalog/catalog_tree.h"

namespace mods_test {

using frame_test::Checks;
using frame_test::Step;
using mod_catalog_tree::q;

inline const std::string kGame = "TOLV-00042";

struct Recorder {
    VorlinLauncherCModProvider table{};
    VorlinLauncherCModProvider real{};
    std::vector<std::string> calls;  // "set_option p o v", "select p v", ...
    std::function<void(int, VorlinLauncherCModPackage *)> edit_package;
    std::function<void(const char *, int, VorlinLauncherCModOption *)> edit_option;
    std::function<void(int, VorlinLauncherCModChoice *)> edit_choice;
    int answer = -1;     // -1: the real answer; else this one, not forwarded
    std::string error;   // non-empty: the error text instead of the real one
};

inline Recorder &rec() {
    static Recorder r;
    return r;
}

inline int answered(int real) { return rec().answer < 0 ? real : rec().answer; }
inline bool forwarded() { return rec().answer < 0; }

inline int r_package_get(void *u, int index, VorlinLauncherCModPackage *out) {
    const int ok = rec().real.package_get(u, index, out);
    if (ok && rec().edit_package) rec().edit_package(index, out);
    return ok;
}
inline int r_option_get(void *u, const char *p, int index, VorlinLauncherCModOption *out) {
    const int ok = rec().real.option_get(u, p, index, out);
    if (ok && rec().edit_option) rec().edit_option(p, index, out);
    return ok;
}
inline int r_feature_option_get(void *u, const char *p, const char *f, int index, VorlinLauncherCModOption *out) {
    const int ok = rec().real.feature_option_get(u, p, f, index, out);
    if (ok && rec().edit_option) rec().edit_option(p, index, out);
    return ok;
}
inline int r_choice_get(void *u, const char *p, const char *o, int index, VorlinLauncherCModChoice *out) {
    const int ok = rec().real.choice_get(u, p, o, index, out);
    if (ok && rec().edit_choice) rec().edit_choice(index, out);
    return ok;
}
inline int r_set_option(void *u, const char *p, const char *o, const char *v) {
    rec().calls.push_back(std::string("set_option ") + p + " " + o + " " + v);
    return answered(forwarded() ? rec().real.set_option(u, p, o, v) : 0);
}
inline int r_feature_set_option(void *u, const char *p, const char *f, const char *o, const char *v) {
    rec().calls.push_back(std::string("feature_set_option ") + p + " " + f + " " + o + " " + v);
    return answered(forwarded() ? rec().real.feature_set_option(u, p, f, o, v) : 0);
}
inline int r_select(void *u, const char *p, const char *v) {
    rec().calls.push_back(std::string("select ") + p + " " + v);
    return answered(forwarded() ? rec().real.select(u, p, v) : 0);
}
inline int r_remove(void *u, const char *p, const char *v) {
    rec().calls.push_back(std::string("remove ") + p + " " + v);
    return answered(forwarded() ? rec().real.remove(u, p, v) : 0);
}
inline int r_enable(void *u, const char *p, int on) {
    rec().calls.push_back(std::string("enable ") + p + " " + std::to_string(on));
    return answered(forwarded() ? rec().real.enable(u, p, on) : 0);
}
inline int r_install(void *u, const char *path) {
    rec().calls.push_back(std::string("install ") + path);
    return answered(forwarded() ? rec().real.install(u, path) : 0);
}
// error "-": the provider has no text to give.
inline const char *r_error(void *u) {
    if (rec().error == "-") return "";
    return rec().error.empty() ? rec().real.error(u) : rec().error.c_str();
}

// The recording table over the launcher's; without_features clears the
// five feature entries.
inline VorlinLauncherCModProvider *recording_table(bool without_features) {
    Recorder &r = rec();
    r.real = *mod_runtime_launcher_provider();
    r.table = r.real;
    r.table.package_get = r_package_get;
    r.table.option_get = r_option_get;
    r.table.feature_option_get = r_feature_option_get;
    r.table.choice_get = r_choice_get;
    r.table.set_option = r_set_option;
    r.table.feature_set_option = r_feature_set_option;
    r.table.select = r_select;
    r.table.remove = r_remove;
    r.table.enable = r_enable;
    r.table.install = r_install;
    r.table.error = r_error;
    if (without_features) {
        r.table.feature_count = nullptr;
        r.table.feature_get = nullptr;
        r.table.feature_option_get = nullptr;
        r.table.feature_enable = nullptr;
        r.table.feature_set_option = nullptr;
    }
    return &r.table;
}

inline std::string last_call() { return rec().calls.empty() ? std::string() : rec().calls.back(); }

// A package's manifest: id, version, name and the extra top keys, one
// target for every game, then the tables.
inline std::string manifest(const std::string &id, const std::string &version, const std::string &name,
                            const std::string &top, const std::string &tables) {
    return "format_version = 7\nid = " + q(id) + "\nversion = " + q(version) + "\nname = " + q(name) + "\n" + top +
           "[[target]]\ngame_id = \"*\"\n" + tables;
}

inline std::string feature(const std::string &id) {
    return "[[feature]]\nid = " + q(id) + "\nname = " + q("Feature " + id) + "\n";
}

inline std::string integer_option(const std::string &feature, const std::string &id, int min, int max, int step,
                                  const std::string &def, const std::string &group = "") {
    return "[[option]]\nfeature = " + q(feature) + "\nid = " + q(id) + "\nlabel = " + q("Label " + id) +
           "\ntype = \"integer\"\nmin = " + std::to_string(min) + "\nmax = " + std::to_string(max) +
           "\nstep = " + std::to_string(step) + "\ndefault = " + def +
           (group.empty() ? std::string() : "\ngroup = " + q(group)) + "\ndescription = " +
           q("About " + id) + "\n";
}

// An empty feature: an option of a package without feature tables.
inline std::string boolean_option(const std::string &feature, const std::string &id, const std::string &group = "") {
    return "[[option]]\n" + (feature.empty() ? std::string() : "feature = " + q(feature) + "\n") + "id = " + q(id) + "\nlabel = " + q("Label " + id) +
           "\ntype = \"boolean\"\ndefault = \"false\"" +
           (group.empty() ? std::string() : "\ngroup = " + q(group)) + "\n";
}

inline std::string choice_option(const std::string &feature, const std::string &id) {
    return "[[option]]\nfeature = " + q(feature) + "\nid = " + q(id) + "\nlabel = " + q("Label " + id) +
           "\ntype = \"choice\"\ndefault = \"b\"\nchoice = [{ value = \"a\", label = \"Alpha\" }, "
           "{ value = \"b\", label = \"Beta\" }, { value = \"c\", label = \"Gamma\" }]\n";
}

class ModsWorld : public frame_test::FrameWorld {
protected:
    std::filesystem::path mods_root() const { return std::filesystem::path(scratch.path()) / "mods"; }

    std::filesystem::path add(const std::string &tree, const std::string &id, const std::string &version,
                              const std::string &text) {
        return mod_catalog_tree::write_version(mods_root().string(), tree, id, version, text);
    }

    // In the child: the runtime opened on the root, the recording table
    // as the model's provider and the Mods view's installed packages.
    void open_mods(LauncherModel *m, bool without_features) {
        std::error_code ec;
        std::filesystem::create_directories(mods_root(), ec);
        mod_catalog_tree::write_text(scratch.file("game.exe"), "PS-X EXE scratch executable");
        TolvaneV4::mod_provider_seams_reset();
        std::string error;
        if (!TolvaneV4::mod_runtime_initialize(mods_root(), kGame, 0x80010000u, scratch.file("game.exe"), &error))
            std::fprintf(stderr, "mods did not open: %s\n", error.c_str());
        rec().calls.clear();
        // Room for the list, the detail pane and its rows at x = 260.
        if (SDL_Window *w = page_input::window()) SDL_SetWindowSize(w, 1200, 800);
        m->mod_provider = recording_table(without_features);
        m->mods_packages_view = 1;
        launcher_model_set_view(m, 4);
    }

    frame_test::ChildEnd run_mods(bool without_features, const std::vector<Step> &steps,
                                  const std::function<void(LauncherModel *)> &more = nullptr) {
        return run_steps(
            [&](LauncherModel *m) {
                open_mods(m, without_features);
                if (more) more(m);
            },
            steps);
    }
};

// The probe's texts joined, one a line (for messages).
inline std::string probe_texts() {
    std::string out;
    for (const std::string &t : ui_probe_last().texts) out += t + "|";
    return out;
}

// The first unlabelled item at x = 260 of a window whose name holds
// "##mod_detail" or is "feature_row": an option row's editor (the
// integer's text field, the choice combo), clicked at its centre.
inline bool click_editor() {
    for (const UiProbeItem &i : ui_probe_last().items) {
        if (!i.label.empty() || i.w <= 0 || std::fabs(i.x - 260.0f) > 1.0f) continue;
        if (i.window.find("##mod_detail") == std::string::npos && i.window != "feature_row") continue;
        const UiProbeWindow *w = frame_test::window_named(i.window);
        if (w) return page_input::button(w->x + i.x + i.w / 2, w->y + i.y + i.h / 2);
    }
    return false;
}

// The probe's item labels with their windows (for messages).
inline std::string probe_items() {
    std::string out;
    for (const UiProbeItem &i : ui_probe_last().items)
        out += "[" + i.label + "@" + i.window + " " + std::to_string(int(i.x)) + "," + std::to_string(int(i.y)) + " " +
               std::to_string(int(i.w)) + "x" + std::to_string(int(i.h)) + (i.active ? " active" : "") + "]";
    for (const UiProbeWindow &w : ui_probe_last().windows)
        out += "{" + w.name + " " + std::to_string(int(w.x)) + "," + std::to_string(int(w.y)) + "}";
    return out;
}

}  // namespace mods_test
