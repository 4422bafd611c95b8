// What the Controller view's page tests share: the players' page harness
// (tests/launcher-players/players_world.h) drawing the Controller view,
// the Assist Tools view or the shell's own page, SDL's gamepad events
// taken while the window is in the background, the key-slot buttons of
// the bindings grid in drawing order, and a host naming three assist
// actions.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/launcher_controller_pages.h"
#include "launcher/launcher_shell_pages.h"
#include "tests/launcher-players/players_world.h"

namespace controller_test {

using namespace players_test;

constexpr int kUp = 0, kCross = 6, kSelect = 15;

inline void controller_view(LauncherModel *m, const LauncherTheme *theme) { draw_controller_config_view(m, *theme); }
inline void assist_view(LauncherModel *m, const LauncherTheme *theme) { draw_assist_tools(m, theme); }

// The grid's buttons in drawing order: the items of the bindings section
// before its "Map All Bindings" (the probe keeps the shown label).
inline std::vector<const UiProbeItem *> grid_buttons() {
    std::vector<const UiProbeItem *> out;
    for (const UiProbeItem *item : items_of("cfg_binds")) {
        if (item->label == "Map All Bindings") break;
        out.push_back(item);
    }
    return out;
}
// The label shown before the "###" part.
inline std::string shown(const UiProbeItem *item) {
    if (!item) return "<none>";
    const size_t at = item->label.find("###");
    return at == std::string::npos ? item->label : item->label.substr(0, at);
}
// The key slot of grid cell (row, column), slot 0 or 1.
inline const UiProbeItem *key_slot_at(int row, int column, int slot) {
    const std::vector<const UiProbeItem *> all = grid_buttons();
    const size_t at = size_t(2 * (row * 3 + column) + slot);
    return at < all.size() ? all[at] : nullptr;
}
// The gamepad cell of input (grid order).
inline const UiProbeItem *pad_cell_of(int input) {
    const std::vector<const UiProbeItem *> all = grid_buttons();
    for (int i = 0; i < LAUNCHER_MAX_BUTTONS && size_t(i) < all.size(); ++i) {
        const int row = i / 3, column = i % 3;
        if (kPsxGamepadBindOrder[row + 8 * column] == input) return all[size_t(i)];
    }
    return nullptr;
}

// The vertices in the colour inside the item's rectangle (text glyphs
// carry their colour in every vertex).
inline int vertices_inside(const UiProbeItem *item, const LauncherColor &colour) {
    if (!item) return -1;
    const UiProbeWindow *pw = window_named(item->window);
    ImGuiWindow *w = ImGui::FindWindowByName(item->window.c_str());
    if (!pw || !w || !w->DrawList) return -1;
    const ImU32 want = ImGui::GetColorU32(ImVec4(colour.r, colour.g, colour.b, colour.a));
    const float x0 = pw->x + item->x, y0 = pw->y + item->y;
    int n = 0;
    for (const ImDrawVert &v : w->DrawList->VtxBuffer)
        n += v.col == want && v.pos.x >= x0 && v.pos.x <= x0 + item->w && v.pos.y >= y0 && v.pos.y <= y0 + item->h;
    return n;
}

inline std::string read_file(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool nav_gamepad() { return (ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableGamepad) != 0; }

// The host's three assist actions.
inline void three_assist_actions(LauncherModel *m) {
    static const char *const names[] = {"Rewind", "Save menu", "Fast forward"};
    m->offers_assist = 1;
    m->offers_assist_binds = 1;
    m->host_shortcut_labels = names;
    m->host_shortcut_count = 3;
    const int keys[8] = {SDL_SCANCODE_F1, SDL_SCANCODE_F2, SDL_SCANCODE_F3};
    const int pads[8] = {1000 + 0x3, 1000 + 0x5, 1000 + 0x9};
    std::memcpy(m->shortcut_key_defaults, keys, sizeof keys);
    std::memcpy(m->shortcut_pad_defaults, pads, sizeof pads);
    std::memcpy(m->settings.shortcut_keys, keys, sizeof keys);
    std::memcpy(m->settings.shortcut_pads, pads, sizeof pads);
}

class ControllerWorld : public PlayersWorld {
protected:
    void SetUp() override {
        PlayersWorld::SetUp();
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    }
    void TearDown() override {
        unsetenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS");
        PlayersWorld::TearDown();
    }
    // The Controller view of player 1 on the keyboard.
    ChildEnd run_view(const std::function<void(LauncherModel *)> &prepare, const std::vector<Step> &steps) {
        return run_panel(1500.0f, controller_view,
                         [prepare](LauncherModel *m) {
                             m->selected_player = 0;
                             launcher_model_set_source(m, 0, 1, 0, nullptr, nullptr);
                             if (prepare) prepare(m);
                         },
                         steps);
    }
};

}  // namespace controller_test
