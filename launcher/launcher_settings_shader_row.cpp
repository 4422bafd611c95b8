// The DISPLAY panel's Shader row for hosts offering shaders: the preset
// combo (None, the presets found this frame, Custom for a stored path no
// preset matches), Browse with the file picker, Folder opening the shader
// folder in the desktop's file manager, and Clear.
#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "launcher/launcher_i18n.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_settings_page.h"
#include "launcher/launcher_shader_presets.h"
#include "launcher/launcher_shell.h"
#include "launcher/launcher_shell_widgets.h"
#include "launcher/launcher_ui_probe.h"

namespace {

// Each frame the row rereads the preset list, matches the stored path against it to name the
// combo's preview, and draws the combo and three buttons on one line. A choice, a picked file and
// a clear all reach the settings through launcher_model_ calls, so nothing is kept here between
// frames. The list must be refreshed before the combo is drawn, since both the preview and the
// rows come from g_shader_presets.
constexpr float kBrowseW = 78.0f;
constexpr float kFolderW = 72.0f;
constexpr float kClearW = 64.0f;
constexpr float kMinComboW = 120.0f;

const char *tr(const char *text) { return launcher_i18n_text(text); }

void store_preset(LauncherModel *m, const ShaderPresetEntry &preset) {
    const std::string text = shader_preset_stored_text(preset.path, m->platform_name);
    launcher_model_set_shader_path(m, text.c_str());
}

void preset_combo(LauncherModel *m, float width) {
    const char *stored = m->settings.Shader;
    const char *custom = tr("Custom");
    // This is the fallback, and the loop replaces it with the name of the first preset that
    // matches the stored path.
    const char *preview = stored[0] ? custom : tr("None");
    for (const ShaderPresetEntry &preset : g_shader_presets)
        if (shader_path_matches(preset.path, stored)) {
            preview = preset.name.c_str();
            break;
        }
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo("##shader_preset", preview)) {
        // The list again: the preview's name may point into the old one.
        const bool unmatched = stored[0] && preview == custom;
        refresh_shader_presets();
        if (ImGui::Selectable(tr("None"), stored[0] == 0)) launcher_model_clear_shader_path(m);
        ui_probe_mark_selected(stored[0] == 0);
        for (size_t i = 0; i < g_shader_presets.size(); ++i) {
            const ShaderPresetEntry &preset = g_shader_presets[i];
            const bool selected = shader_path_matches(preset.path, m->settings.Shader);
            // The index keeps rows apart for ImGui when two presets share a name.
            ImGui::PushID(int(i));
            const bool clicked = ImGui::Selectable(preset.name.c_str(), selected);
            ui_probe_mark_selected(selected);
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal)) ImGui::SetTooltip("%s", preset.path.c_str());
            ImGui::PopID();
            if (clicked) store_preset(m, preset);
        }
        // Shown chosen but disabled, because there is no listed preset behind it to store.
        if (unmatched) {
            ImGui::BeginDisabled();
            ImGui::Selectable(custom, true);
            ui_probe_mark_selected(true);
            ImGui::EndDisabled();
        }
        ImGui::EndCombo();
    }
    if (m->settings.Shader[0] && ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal))
        ImGui::SetTooltip("%s", m->settings.Shader);
}

void open_shader_folder() {
    const std::string folder = asset("assets/shaders");
    // With an error code a failed creation does not throw, and the folder is still handed to the
    // opener.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    ImGuiPlatformIO &io = ImGui::GetPlatformIO();
    // The hook may be null, and the button then does nothing.
    if (io.Platform_OpenInShellFn) io.Platform_OpenInShellFn(ImGui::GetCurrentContext(), folder.c_str());
}

}  // namespace

void draw_shader_row(LauncherModel *m, const LauncherTheme *theme) {
    if (!m || !theme || !m->offers_shader) return;
    const float gap = theme->space[1];
    row_label("Shader", *theme);
    // The combo takes what the buttons leave: 500 wide with gaps of 8 gives 500 - 78 - 72 - 64 -
    // 24 = 262. At 300 only 62 would remain, so the minimum of 120 applies.
    const float width = std::max(kMinComboW, ImGui::GetContentRegionAvail().x - kBrowseW - kFolderW - kClearW - 3.0f * gap);
    refresh_shader_presets();
    preset_combo(m, width);

    ImGui::SameLine(0.0f, gap);
    // A null pick leaves the setting alone. The callback holds the bare model pointer, so the
    // model must outlive the picker.
    if (ImGui::Button(tr("Browse"), ImVec2(kBrowseW, kSettingsButtonH)))
        ui_pick_file(m, "Select GLSL shader", {"*.glsl", "*.glslp"}, "GLSL shader (.glsl .glslp)",
                     [m](const char *picked) {
                         if (picked) launcher_model_set_shader_path(m, picked);
                     });
    ImGui::SameLine(0.0f, gap);
    if (ImGui::Button(tr("Folder"), ImVec2(kFolderW, kSettingsButtonH))) open_shader_folder();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal))
        ImGui::SetTooltip("%s", tr("Open assets/shaders to add presets."));
    ImGui::SameLine(0.0f, gap);
    ImGui::BeginDisabled(m->settings.Shader[0] == 0);
    if (ImGui::Button(tr("Clear"), ImVec2(kClearW, kSettingsButtonH))) launcher_model_clear_shader_path(m);
    ImGui::EndDisabled();
}
