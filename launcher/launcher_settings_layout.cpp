// The Settings page's layout: DISPLAY in the left column and AUDIO in the
// right one when two columns of the widest row fit (else one column),
// the profile's further right-column panels below AUDIO, the PlayStation
// profile's HOTKEYS among them and other profiles' HOTKEYS full width at
// the bottom; and the choice tables and tooltip helpers the rows share.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_panels.h"
#include "launcher/launcher_settings_page.h"
#include "launcher/launcher_shell_pages.h"

// The page is laid out afresh each frame: draw_settings measures the free width, settles on one or
// two columns, stores the answer here, and only then draws panels, because the panels read this
// flag to choose their frame. The video and audio panels come first, each in a column child that
// reports its bottom edge in screen space. Those edges then place the further right-column panels,
// and a hotkeys panel not placed by then is drawn last. The profile's panel list gives the order
// of the stacked panels.
unsigned char g_settings_two_col = 1;

const SettingsChoice kScaleChoices[6] = {{1, "1x"}, {2, "2x"}, {3, "3x"}, {4, "4x"}, {5, "5x"}, {6, "6x"}};
const SettingsChoice kFullscreenChoices[3] = {{0, "Off"}, {1, "Borderless"}, {2, "Exclusive"}};
const SettingsChoice kRunAheadChoices[5] = {
    {0, "Off"}, {1, "1 frame"}, {2, "2 frames"}, {3, "3 frames"}, {4, "4 frames"}};
const SettingsChoice kVsync[3] = {{2, "Off"}, {1, "On"}, {3, "Adaptive"}};

namespace {

constexpr float kShortColumnH = 240.0f;  // a two-column child without tall panels
constexpr int kRightColumn = 1;          // the registry's kind of a right-column panel

void draw_panel(const LauncherPanel *panel, LauncherModel *m, const LauncherTheme *theme) {
    if (panel && panel->draw) panel->draw(m, theme);
}

// A column child with a transparent background: fixed height when short,
// else fitted to its content. Its bottom edge in screen space.
float column_child(const char *id, float width, bool short_column, const LauncherPanel *panel, LauncherModel *m,
                   const LauncherTheme *theme) {
    // The colour stays pushed until after EndChild, so bordered children that a panel opens inside
    // the column are transparent too unless they push their own.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    if (short_column) ImGui::BeginChild(id, ImVec2(width, kShortColumnH), ImGuiChildFlags_None);
    else ImGui::BeginChild(id, ImVec2(width, 0.0f), ImGuiChildFlags_AutoResizeY);
    draw_panel(panel, m, theme);
    ImGui::EndChild();
    ImGui::PopStyleColor();
    // EndChild makes the child the last item, and popping a colour submits none, so this rectangle
    // is still the column's.
    return ImGui::GetItemRectMax().y;
}

}  // namespace

bool settings_panel_begin(const char *id, bool fit) {
    if (fit) return ImGui::BeginChild(id, ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
    return ImGui::BeginChild(id, ImVec2(0, 0), ImGuiChildFlags_Borders,
                             ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
}

bool settings_audio_tall(const LauncherModel *m) {
    return m && (m->offers_spu_quality || m->language_count > 0 || settings_audio_device_count(m) > 0);
}

int settings_audio_device_count(const LauncherModel *m) {
    if (!m || !m->audio_devices) return 0;
    int n = 0;
    while (m->audio_devices[n]) ++n;
    return n;
}

void settings_tooltip(const char *text) {
    // The test is about the item submitted last, so call this straight after the widget. The "%s"
    // keeps a percent sign in the text from being read as a format.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal | ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", text);
}

void settings_tooltip_now(const char *text) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

void draw_settings(LauncherModel *m, const LauncherTheme *theme) {
    if (!m || !theme) return;
    const float gap = theme->space[2];
    const float avail = ImGui::GetContentRegionAvail().x;
    // The narrowest usable column holds this label, one control and three gaps. With a gap of 12
    // and a label 180 wide that is 180 + 150 + 36 = 366, so two columns need 2 * 366 + 12 = 744.
    const float min_column = ImGui::CalcTextSize("Affine background smoothing").x + kSettingsControlW + 3.0f * gap;
    const float column = (avail - gap) / 2.0f;
    const bool two = column >= min_column;
    g_settings_two_col = two ? 1 : 0;
    const float column_w = two ? column : avail;
    const bool display_tall = settings_display_tall(m);
    const bool audio_tall = settings_audio_tall(m);

    const char *const *list = m->profile ? m->profile->settings_panels : nullptr;
    const bool psx = m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0;
    const LauncherPanel *video = find_composed(list, "video", m);
    const LauncherPanel *audio = find_composed(list, "audio", m);
    const LauncherPanel *hotkeys = find_composed(list, "hotkeys", m);

    // Both bottom edges start at the origin, so a missing panel counts as a column without height.
    const ImVec2 x0 = ImGui::GetCursorScreenPos();
    float left_bottom = x0.y;
    float right_bottom = x0.y;
    float right_x = x0.x;
    if (video) left_bottom = column_child("set_l", column_w, two && !display_tall, video, m, theme);
    if (audio) {
        if (video) {
            if (two) ImGui::SameLine(0.0f, gap);
            else ImGui::SetCursorScreenPos(ImVec2(x0.x, left_bottom + gap));
        }
        // Read after the cursor has moved, so the panels stacked later line up with AUDIO. In one
        // column this equals the left edge.
        right_x = ImGui::GetCursorScreenPos().x;
        right_bottom = column_child("set_r", column_w, two && !audio_tall, audio, m, theme);
    }

    bool placed_any = false;
    bool hotkeys_placed = false;
    for (const char *const *at = list; at && *at; ++at) {
        const char *id = *at;
        // These two are drawn above, and an empty id names no panel.
        if (!id[0] || std::strcmp(id, "video") == 0 || std::strcmp(id, "audio") == 0) continue;
        const bool is_hotkeys = std::strcmp(id, "hotkeys") == 0;
        if (is_hotkeys && !psx) continue;
        const LauncherPanel *panel = find_composed(list, id, m);
        // HOTKEYS is accepted whatever its kind, while other panels need the right-column kind.
        if (!panel || (!is_hotkeys && panel->kind != kRightColumn)) continue;
        placed_any = true;
        if (is_hotkeys) hotkeys_placed = true;
        if (audio) {
            char child[48];
            // The child's name must be unique within the window. The buffer keeps 41 characters of
            // the id after the prefix, so ids have to differ within those.
            std::snprintf(child, sizeof child, "set_r_%s", id);
            ImGui::SetCursorScreenPos(ImVec2(right_x, right_bottom + gap));
            right_bottom = column_child(child, column_w, false, panel, m, theme);
        } else {
            draw_panel(panel, m, theme);
        }
    }
    // Placing panels by screen position leaves the cursor under the right column. It goes below
    // the taller one: bottoms of 500 and 620 with a gap of 12 give 632.
    if (placed_any && audio) {
        ImGui::SetCursorScreenPos(ImVec2(x0.x, std::max(left_bottom, right_bottom) + gap));
        ImGui::Dummy(ImVec2(0.0f, 0.0f));  // the window grows to the moved cursor
    }
    if (hotkeys && !hotkeys_placed) draw_panel(hotkeys, m, theme);
}
