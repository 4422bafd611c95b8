// The Settings page's HOTKEYS panel: the host hotkeys the profile offers,
// each with its name and a button showing its key that starts a capture
// (the shell's frame loop takes the next key).
#include <imgui.h>

#include <algorithm>
#include <cstdint>

#include "launcher/launcher_i18n.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_players.h"
#include "launcher/launcher_shell_widgets.h"

namespace {

// Works out which hotkeys to offer as a bit mask, one bit per hotkey index, and draws them as a
// table of names and key buttons. The same mask drives both the measuring of the names and the
// drawing of the rows. A click only asks the model to begin a capture; the button then shows a
// prompt for as long as the model reports that hotkey as the capture target.
constexpr float kColumnW = 280.0f;   // one table column per 280 pixels, at most three
constexpr float kKeyButtonW = 130.0f;
constexpr float kNameGap = 16.0f;
constexpr uint32_t kNoProfileMask = 0x7FF;        // hotkeys 0-10
constexpr uint32_t kSolarHotkeys = 0x7u << 11;    // solar level up, down, resume live
constexpr uint32_t kLauncherHotkey = 1u << 16;    // open the launcher

}  // namespace

uint32_t hotkeys_visible_mask(const LauncherModel *m) {
    if (!m) return 0;
    uint32_t mask = kNoProfileMask;
    // A profile mask of zero counts as unset and keeps the default, so it can't be used to hide
    // every hotkey.
    if (m->profile && m->profile->hotkey_mask) mask = m->profile->hotkey_mask;
    if (m->offers_solar) mask |= kSolarHotkeys;
    if (m->hotkeys_flag) mask |= kLauncherHotkey;
    // Drops bits at or above the hotkey count; the shift needs that count to stay below 32.
    return mask & ((1u << LAUNCHER_HOTKEYS) - 1u);
}

void panel_hotkeys_draw(LauncherModel *m, const LauncherTheme *theme) {
    if (!m || !theme) return;
    if (ImGui::BeginChild("hotkeys", ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY)) {
        eyebrow_tracked("HOTKEYS");
        const uint32_t mask = hotkeys_visible_mask(m);
        // The widest visible translated name sets where the buttons start, so they line up within
        // each column.
        float name_w = 0.0f;
        for (int i = 0; i < LAUNCHER_HOTKEYS; ++i)
            if (mask & (1u << i))
                name_w = std::max(name_w, ImGui::CalcTextSize(launcher_i18n_text(launcher_hotkey_name(i))).x);
        // A width of 700 gives 2 columns; 200 gives 0, raised to 1 because a table needs at least
        // one column.
        const int columns = std::clamp(int(ImGui::GetContentRegionAvail().x / kColumnW), 1, 3);
        if (ImGui::BeginTable("hk", columns)) {
            for (int i = 0; i < LAUNCHER_HOTKEYS; ++i) {
                if (!(mask & (1u << i))) continue;
                ImGui::TableNextColumn();
                // Several buttons can share a label such as "(unbound)", so the index keeps their
                // ImGui IDs apart.
                ImGui::PushID(i);
                const float start = ImGui::GetCursorPosX();
                ImGui::AlignTextToFramePadding();
                ImGui::TextColored(theme_vec(theme->text_dim), "%s", launcher_i18n_text(launcher_hotkey_name(i)));
                ImGui::SameLine(0.0f, 0.0f);
                ImGui::SetCursorPosX(start + name_w + kNameGap);
                // Held in a local so the style pushes and pops below agree, even if the click
                // changes the capture state in between.
                const bool capturing = m->hotkey_capture && m->hotkey_target == i;
                const char *key = m->hotkey_labels[i];
                const char *shown = capturing ? "[ press... ]" : key[0] ? key : launcher_i18n_text("(unbound)");
                if (capturing) {
                    ImGui::PushStyleColor(ImGuiCol_Button, theme_vec(theme->accent));
                    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, theme_vec(theme->accent));
                    ImGui::PushStyleColor(ImGuiCol_ButtonActive, theme_vec(theme->accent_pressed));
                    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(theme->on_accent));
                }
                ImGui::PushID("key");
                if (ImGui::Button(shown, ImVec2(kKeyButtonW, 0.0f))) launcher_model_begin_hk_capture(m, i);
                ImGui::PopID();
                if (capturing) ImGui::PopStyleColor(4);
                ImGui::PopID();
            }
            ImGui::EndTable();
        }
    }
    // ImGui requires EndChild whatever BeginChild returned, while EndTable belongs only to a table
    // that opened.
    ImGui::EndChild();
}
