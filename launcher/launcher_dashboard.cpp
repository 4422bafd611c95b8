// The Dashboard page: its panels looked up in the profile's dashboard
// list and laid out in one column (narrow windows) or two (the game panel
// on the left, the player cards and the saves on the right), and the
// online identity panel.
#include <imgui.h>

#include <algorithm>

#include "launcher/launcher_i18n.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_shell_widgets.h"

namespace {

// Each frame, draw_dashboard looks up the page's panels, any of which may be missing, and hands
// them to one of three layouts: a single column, two columns with a save panel, or two columns
// without one. The layouts talk to the panels through shared globals: g_game_fill_h, g_save_fill_h
// and g_dashboard_avail_h must be set before the panel that reads them is drawn.
// panel_identity_draw is a panel of its own and edits the player name directly in the model's
// settings.
constexpr int kNarrowWidth = 819;    // this wide or less: one column
constexpr float kLeftColumnW = 400.0f;
constexpr float kCardsReserve = 300.0f; // height kept under the multitap's player cards
// A floor keeps the computed height above zero: BeginChild reads zero as "fill the rest" and a
// negative size as a distance from the far edge.
constexpr float kCardsMinH = 100.0f;
constexpr float kRightMinH = 80.0f;

// Accepts a missing panel or one without a draw function, so callers test a panel only when
// spacing or layout depends on it.
void draw_row(const LauncherPanel *row, LauncherModel *m, const LauncherTheme *th) {
    if (row && row->draw) row->draw(m, th);
}

// The result may be ignored here because ImGui wants EndChild after each BeginChild, even one that
// returned false.
bool begin_child(const char *id, ImVec2 size, ImGuiChildFlags flags, ImGuiWindowFlags window_flags = 0) {
    return ImGui::BeginChild(id, size, flags, window_flags);
}

void draw_narrow(LauncherModel *m, const LauncherTheme *th, const LauncherPanel *game, const LauncherPanel *ctrl,
                 const LauncherPanel *save, const LauncherPanel *tpak, const LauncherPanel *identity) {
    if (game) {
        g_game_fill_h = false;
        draw_row(game, m, th);
    }
    if (ctrl) {
        if (game) ImGui::Spacing();
        draw_row(ctrl, m, th);
    }
    // Unlike the controller panel, these rows get their spacing even when nothing was drawn above
    // them.
    for (const LauncherPanel *row : {tpak, identity, save}) {
        if (!row) continue;
        ImGui::Spacing();
        draw_row(row, m, th);
    }
}

// The right column's panels after the player cards, each after a gap.
void draw_right_rest(LauncherModel *m, const LauncherTheme *th, float gap, const LauncherPanel *tpak,
                     const LauncherPanel *identity, const LauncherPanel *save, bool fill_save) {
    for (const LauncherPanel *row : {tpak, identity}) {
        if (!row) continue;
        ImGui::Dummy(ImVec2(0.0f, gap));
        draw_row(row, m, th);
    }
    if (save) {
        ImGui::Dummy(ImVec2(0.0f, gap));
        // Raised for this one draw and lowered straight after, so a save panel drawn in another
        // layout does not inherit it.
        if (fill_save) g_save_fill_h = true;
        draw_row(save, m, th);
        g_save_fill_h = false;
    }
}

}  // namespace

void draw_dashboard(LauncherModel *m, const LauncherTheme *theme, int width) {
    if (!m || !theme) return;
    const char *const *list = m->profile ? m->profile->dashboard_panels : nullptr;
    const LauncherPanel *game = find_composed(list, "game", m);
    const LauncherPanel *ctrl = find_composed(list, "controller", m);
    const LauncherPanel *save = find_composed(list, "save", m);
    const LauncherPanel *tpak = find_composed(list, "tpak", m);
    const LauncherPanel *identity = find_composed(list, "identity", m);
    const float gap = theme->space[2];
    // Taken before any panel moves the cursor, so it is the height of the whole page area; it goes
    // back to zero once the page is done.
    g_dashboard_avail_h = ImGui::GetContentRegionAvail().y;
    // The column children only position things, so their background is transparent and the page
    // shows through.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    if (width <= kNarrowWidth) {
        draw_narrow(m, theme, game, ctrl, save, tpak, identity);
    } else if (save) {
        // Ends up true exactly when there is a controller panel, so both right column branches
        // below can rely on ctrl.
        bool go_on = true;
        if (game) {
            g_game_fill_h = false;
            begin_child("dash_l", ImVec2(kLeftColumnW, 0.0f), ImGuiChildFlags_AutoResizeY);
            draw_row(game, m, theme);
            ImGui::EndChild();
            if (ctrl) ImGui::SameLine(0.0f, gap);
            else go_on = false;
        } else if (!ctrl) {
            go_on = false;
        }
        if (go_on && launcher_model_visible_player_count(m) > 2) {
            const float h = std::max(ImGui::GetContentRegionAvail().y, kRightMinH);
            begin_child("dash_r", ImVec2(0.0f, h), ImGuiChildFlags_None,
                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
            // With 700 available and a gap of 8 the cards get 700 - 300 - 8 = 392; with 400
            // available the sum is 92, so the floor of 100 applies. The column itself does not
            // scroll; the cards' own child does.
            const float cards = std::max(ImGui::GetContentRegionAvail().y - kCardsReserve - gap, kCardsMinH);
            begin_child("dash_ctrl", ImVec2(0.0f, cards), ImGuiChildFlags_None);
            draw_row(ctrl, m, theme);
            ImGui::EndChild();
            draw_right_rest(m, theme, gap, tpak, identity, save, true);
            ImGui::EndChild();
        } else if (go_on) {
            begin_child("dash_r", ImVec2(0.0f, 0.0f), ImGuiChildFlags_AutoResizeY);
            draw_row(ctrl, m, theme);
            draw_right_rest(m, theme, gap, tpak, identity, save, false);
            ImGui::EndChild();
        }
    } else if (game) {
        // Height 0 without AutoResizeY makes this child take all the remaining height, which the
        // flag lets the game panel use.
        g_game_fill_h = true;
        begin_child("dash_l", ImVec2(kLeftColumnW, 0.0f), ImGuiChildFlags_None);
        draw_row(game, m, theme);
        ImGui::EndChild();
        g_game_fill_h = false;
        if (ctrl) {
            ImGui::SameLine(0.0f, gap);
            begin_child("dash_r", ImVec2(0.0f, 0.0f), ImGuiChildFlags_AutoResizeY);
            draw_row(ctrl, m, theme);
            draw_right_rest(m, theme, gap, tpak, identity, nullptr, false);
            ImGui::EndChild();
        }
    }
    ImGui::PopStyleColor();
    g_dashboard_avail_h = 0.0f;
}

void panel_identity_draw(LauncherModel *m, const LauncherTheme *theme) {
    if (!m || !theme) return;
    ImGui::BeginChild("identity", ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
    eyebrow_tracked("ONLINE");
    ImGui::TextUnformatted(launcher_i18n_text("Player name"));
    ImGui::SetNextItemWidth(-1.0f);
    // ImGui writes into the settings buffer as the user types. The size is right only while
    // identity_name is an array; for a pointer, sizeof would give the pointer's size.
    ImGui::InputTextWithHint("##identity_name", launcher_i18n_text("console default"), m->settings.identity_name,
                             sizeof m->settings.identity_name);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", launcher_i18n_text("The name other players see online (the console nickname). "
                                                   "Leave empty for the default."));
    if (m->identity_text[0]) {
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(theme->text_dim));
        ImGui::TextWrapped("%s", m->identity_text);
        ImGui::PopStyleColor();
    }
    ImGui::EndChild();
}
