// What the players' tests share: the Settings page's harness
// (tests/launcher-settings/settings_world.h) whose own window draws the
// Settings page or, when the test names one, a panel of its own at the
// page's width; items found by label inside a named child; SDL's virtual
// gamepads plugged in for a run; and the pads input.ini remembers,
// written through the binding store.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "input/psx_pad_binds.h"
#include "launcher/launcher_players.h"
#include "launcher/launcher_settings_page.h"
#include "tests/launcher-settings/settings_world.h"
#include "tests/support/virtual_pad.h"

namespace players_test {

using namespace settings_test;

// What the page draws (null: the Settings page).
inline std::function<void(LauncherModel *, const LauncherTheme *)> &page_body() {
    static std::function<void(LauncherModel *, const LauncherTheme *)> body;
    return body;
}

inline void draw_players_page(LauncherModel *m, const LauncherTheme *theme, int) {
    draw_page_with(m, theme, page_body());
}

// The probe's items in the live child (by its name's last part) in
// drawing order, and the first one labelled label there.
inline std::vector<const UiProbeItem *> items_of(const std::string &child) {
    std::vector<const UiProbeItem *> out;
    ImGuiWindow *w = live_child(child);
    if (!w) return out;
    for (const UiProbeItem &item : ui_probe_last().items)
        if (item.window == w->Name && item.label.rfind("settings_page/", 0) != 0) out.push_back(&item);
    return out;
}
inline const UiProbeItem *item_of(const std::string &child, const std::string &label) {
    for (const UiProbeItem *item : items_of(child))
        if (item->label == label) return item;
    return nullptr;
}

// The probe's items of the open popup window whose name starts with
// prefix (a combo's list is "##Combo_00").
inline std::vector<const UiProbeItem *> popup_items(const std::string &prefix = "##Combo_") {
    std::vector<const UiProbeItem *> out;
    for (const UiProbeItem &item : ui_probe_last().items)
        if (item.window.rfind(prefix, 0) == 0) out.push_back(&item);
    return out;
}

inline std::string labels_of(const std::vector<const UiProbeItem *> &items) {
    std::string out;
    for (const UiProbeItem *item : items)
        out += "[" + item->label + (item->disabled ? " disabled" : "") + (item->selected ? " selected" : "") + "]";
    return out;
}

// Virtual gamepads plugged in inside the run's child (SDL opened by the
// platform), kept until the child ends.
inline std::vector<std::unique_ptr<VirtualPad>> &pads() {
    static std::vector<std::unique_ptr<VirtualPad>> kept;
    return kept;
}
inline VirtualPad &plug(const char *name, uint16_t product) {
    pads().push_back(std::make_unique<VirtualPad>(name, product));
    return *pads().back();
}

// The store's input.ini beside the run's keybinds.ini.
inline std::string input_ini(const LauncherModel *m) {
    const std::string path = m->keybinds_path;
    const size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "input.ini";
}

class PlayersWorld : public SettingsWorld {
protected:
    void TearDown() override {
        page_body() = nullptr;
        SettingsWorld::TearDown();
    }
    // The steps over the test's page of width pixels: body drawn in it
    // (null: the Settings page).
    ChildEnd run_panel(float width, std::function<void(LauncherModel *, const LauncherTheme *)> body,
                       const std::function<void(LauncherModel *)> &prepare, const std::vector<Step> &steps) {
        std::vector<Step> all{[](LauncherModel *, Checks &) { resize(1900, 1040); }};
        all.insert(all.end(), steps.begin(), steps.end());
        return run_steps(
            [&, width, body](LauncherModel *m) {
                page_box().width = width;
                page_body() = body;
                g_after = draw_players_page;
                m->view = 6;
                if (prepare) prepare(m);
            },
            all);
    }
};

}  // namespace players_test
