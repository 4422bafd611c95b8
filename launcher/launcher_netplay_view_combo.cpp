// The "Your display" choice heading the netplay pages: the host's display
// choices for a netplay session, of which the player picks one for their
// own view only.
#include <imgui.h>

#include "launcher/launcher_netplay_pages.h"

void np_display_combo(LauncherModel *m) {
    if (!m || !m->np_view_choices || m->np_view_choice_count < 2) return;
    const int n = m->np_view_choice_count;
    if (m->np_view_choice < 0 || m->np_view_choice >= n) m->np_view_choice = 0;
    const char *shown = m->np_view_choices[m->np_view_choice];
    ImGui::SetNextItemWidth(260.0f);
    if (ImGui::BeginCombo("Your display##netplay_view", shown ? shown : "")) {
        for (int i = 0; i < n; ++i) {
            const char *label = m->np_view_choices[i];
            ImGui::PushID(i);
            if (ImGui::Selectable(label ? label : "", i == m->np_view_choice)) m->np_view_choice = i;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Only changes your view. Other players can use a different size.");
}
