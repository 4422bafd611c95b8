// The lobby pages' tests over the netplay pages' harness
// (tests/launcher-netplay/page_harness.h): the scripted table with its
// lobby operations (tests/support/netplay_script.h, lobby_table), the
// moderation list loaded from a scratch folder, the lobby view drawn in
// the full-display window, and the pointer dragged between items found by
// their ID inside a child window's table.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <string>

#include "launcher/launcher_lobby_pages.h"
#include "launcher/vorlin_moderation.h"
#include "tests/launcher-netplay/page_harness.h"
#include "tests/support/scratch_dir.h"

namespace lobby_test {

using netplay_script::chat_line;
using netplay_script::member;

class LobbyWorld : public netplay_pages_test::PageWorld {
protected:
    void SetUp() override {
        PageWorld::SetUp();
        table_ = netplay_script::lobby_table();
        script_.lobby = &lobby_;
        vorlin_moderation_load(home_.path().c_str());
        lobby_swap_decline_reset();
        g_lobby_settings_synced = false;
        model_->view = 7;
    }

    // The lobby view, its report dialog and nothing else.
    static void view(LauncherModel *m, const LauncherTheme *th) {
        draw_lobby(m, th);
        draw_netplay_report_modal(m, th);
    }
    void show(int n = 2) { frames(view, n); }

    // The ID of label inside the table table_id of the child window whose
    // name holds child.
    static ImGuiID table_item_id(const char *child, const char *table_id, const char *label) {
        ImGuiContext &g = *GImGui;
        for (ImGuiWindow *w : g.Windows)
            if (std::strstr(w->Name, child)) {
                const ImGuiID table = ImHashStr(table_id, 0, w->ID);
                return ImHashStr(label, 0, table);
            }
        return 0;
    }
    static const UiProbeItem *seat_item(const char *table_id, const char *label,
                                        const char *child = "##lobby_seats_column") {
        return item_by_id(table_item_id(child, table_id, label));
    }
    static ImVec2 centre(const UiProbeItem &it) {
        float ox = 0, oy = 0;
        for (const UiProbeWindow &w : ui_probe_last().windows)
            if (w.name == it.window) {
                ox = w.x;
                oy = w.y;
            }
        return ImVec2(ox + it.x + it.w / 2, oy + it.y + it.h / 2);
    }
    // Presses on from, moves the pointer in steps onto to and lets go.
    bool drag(const UiProbeItem *from, const UiProbeItem *to) {
        if (!from || !to) return false;
        const ImVec2 a = centre(*from), b = centre(*to);
        ImGuiIO &io = ImGui::GetIO();
        io.AddMousePosEvent(a.x, a.y);
        show(1);
        io.AddMouseButtonEvent(0, true);
        show(1);
        for (int i = 1; i <= 8; ++i) {
            io.AddMousePosEvent(a.x + (b.x - a.x) * i / 8.0f, a.y + (b.y - a.y) * i / 8.0f);
            show(1);
        }
        io.AddMouseButtonEvent(0, false);
        show(2);
        return true;
    }

    ScratchDir home_{"launcher-lobby"};
    netplay_script::Lobby lobby_;
};

}  // namespace lobby_test
