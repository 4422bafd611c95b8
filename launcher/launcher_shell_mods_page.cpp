// The shell's own pages: Mods (the ROM patch block, the packages that
// failed to load, and the features or installed packages) and Credits.
#include <imgui.h>

#include <cstdio>

#include "launcher/launcher_ops_profiles.h"
#include "launcher/launcher_pick_callbacks.h"
#include "launcher/launcher_shell_frame.h"
#include "launcher/launcher_shell_pages.h"
#include "launcher/launcher_shell_widgets.h"

namespace {

// The block keeps this height whatever it holds; ImGui scrolls the child when the description and
// status need more.
constexpr float kPatchBlockH = 170.0f;
// Limits only the shortened path on screen; the tooltip shows the full one.
constexpr size_t kPatchPathBytes = 384;

void draw_rom_patch(LauncherModel *m, const LauncherTheme &th) {
    ImGui::BeginChild("##rom_patch", ImVec2(0.0f, kPatchBlockH), ImGuiChildFlags_Borders);
    eyebrow_tracked("ROM PATCH");
    // The checkbox works on a copy. A click asks the model to toggle, and the next frame reads the
    // setting back, so the model stays the one holder of the state.
    bool on = m->settings.rom_patch_enabled != 0;
    if (ImGui::Checkbox("Enable ROM patch", &on)) launcher_model_toggle_rom_patch(m);
    ImGui::SameLine();
    if (ImGui::Button("Browse...", ImVec2(95.0f, 28.0f)))
        ui_pick_file(m, "Select ROM patch", {"*.ips", "*.ips32", "*.bps"}, "ROM patches", pick_callback_rom_patch(m));
    ImGui::SameLine();
    const char *path = m->settings.rom_patch_path;
    ImGui::BeginDisabled(!path[0]);
    if (ImGui::Button("Clear", ImVec2(70.0f, 28.0f))) launcher_model_clear_rom_patch(m);
    ImGui::EndDisabled();
    if (path[0]) {
        char shown[kPatchPathBytes];
        // The path is fitted to the width left on the row after the buttons, hence the call after
        // SameLine and Clear.
        elide_left(path, ImGui::GetContentRegionAvail().x, shown, sizeof shown);
        ImGui::TextColored(theme_vec(th.text_dim), "%s", shown);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", path);
    } else {
        ImGui::TextColored(theme_vec(th.text_dim), "No patch selected");
    }
    // The second pointer slot is read as text, so whatever fills it must be a zero-terminated
    // string or null.
    const char *description = static_cast<const char *>(m->rom_patch_pointers[1]);
    if (description && description[0]) ImGui::TextWrapped("%s", description);
    if (m->rom_status[0]) {
        ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(th.accent));
        ImGui::TextWrapped("%s", m->rom_status);
        ImGui::PopStyleColor();
    }
    ImGui::EndChild();
}

// Requires a provider, which draw_mods_page checks first. The two functions come from generically
// named slots and are cast to their types, so a host must store functions of exactly these
// signatures there. If either is null, nothing is drawn.
void draw_load_failures(LauncherModel *m, const LauncherTheme &th) {
    VorlinLauncherCModProvider *mods = m->mod_provider;
    const auto count = reinterpret_cast<ModLoadFailureCountFn>(mods->unused_28);
    const auto get = reinterpret_cast<ModLoadFailureGetFn>(mods->unused_29);
    if (!count || !get) return;
    const int n = count(mods->user_data);
    if (n <= 0) return;
    char header[96];
    // The header text is also the widget's ID, so a changed count gives a new header that starts
    // open again.
    std::snprintf(header, sizeof header, n == 1 ? "%d mod package could not be loaded"
                                                : "%d mod packages could not be loaded",
                  n);
    if (ImGui::CollapsingHeader(header, ImGuiTreeNodeFlags_DefaultOpen)) {
        ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(th.text_dim));
        ImGui::TextWrapped("These are not installed. Fix the manifest and restart, or run: tolmod validate <path>");
        ImGui::PopStyleColor();
        for (int i = 0; i < n; ++i) {
            // Cleared for each entry, so no text from the previous package can carry over.
            char package[256] = {}, message[512] = {};
            if (!get(mods->user_data, i, package, sizeof package, message, sizeof message)) continue;
            ImGui::TextColored(theme_vec(th.warn), "%s", package);
            ImGui::TextWrapped("%s", message);
        }
    }
    // Drawn even when the header is collapsed, but not when there are no failures.
    ImGui::Separator();
}

}  // namespace

void draw_mods_page(LauncherModel *m, const LauncherTheme &th) {
    if (m->offers_rom_patch) draw_rom_patch(m, th);
    VorlinLauncherCModProvider *mods = m->mod_provider;
    // The ROM patch block above needs no provider; everything below does.
    if (!mods) return;
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    draw_load_failures(m, th);
    // All five callbacks must be present for the features view to be offered.
    const bool features = mods->feature_count && mods->feature_get && mods->feature_option_get &&
                          mods->feature_enable && mods->feature_set_option;
    if (!features) {
        // Stores the forced choice too, so the model agrees with the view drawn.
        m->mods_packages_view = 1;
        draw_mod_packages(m, &th);
        return;
    }
    if (ImGui::RadioButton("Features", m->mods_packages_view == 0)) m->mods_packages_view = 0;
    ImGui::SameLine();
    if (ImGui::RadioButton("Installed packages", m->mods_packages_view != 0)) m->mods_packages_view = 1;
    // Read after the radio buttons, so a click changes the view in the same frame.
    if (m->mods_packages_view) draw_mod_packages(m, &th);
    else draw_mod_features(m, &th);
}

// AutoResizeY lets the bordered box grow with the text instead of scrolling inside itself. Null
// and empty credits both give the fallback sentence.
void draw_credits_page(LauncherModel *m, const LauncherTheme &th) {
    ImGui::BeginChild("credits_page", ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
    eyebrow_tracked("CREDITS");
    const char *text = m->credits_text && m->credits_text[0] ? m->credits_text
                                                             : "Credits have not been supplied for this title.";
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(th.text));
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
    ImGui::EndChild();
}
