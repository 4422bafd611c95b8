// The AUDIO panel: sample rate, the volume's "-" and "+" around its value,
// the output device, high-quality SPU, the streamed-music folder of the
// profiles offering it, and the UI language.
#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "launcher/launcher_i18n.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_ops_profiles.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_settings_page.h"
#include "launcher/launcher_shell_widgets.h"
#include "launcher/launcher_ui_probe.h"

namespace {

// Draws the sound settings and, when the model has languages, the language button.
// panel_audio_draw opens the framed child and runs draw_audio_controls only while it is visible;
// the controls can also be drawn without that frame. Rows read the model afresh each frame and
// send clicks straight to launcher_model calls, so nothing is kept here between frames.
constexpr float kStepButtonW = 32.0f;  // the volume's "-" and "+"
constexpr float kValueSlotW = 74.0f;
constexpr float kStepGap = 6.0f;
constexpr float kBrowseW = 78.0f;

const char *tr(const char *text) { return launcher_i18n_text(text); }

void row_volume(LauncherModel *m, const LauncherTheme &theme) {
    const int volume = m->settings.Volume;  // the frame's value, shown even in the frame of a click
    row_label_right("Volume", theme, kSettingsControlW);
    ImGui::BeginGroup();
    ImGui::PushID("vol");
    if (ImGui::Button("-", ImVec2(kStepButtonW, kSettingsButtonH))) launcher_model_volume_delta(m, -5);
    ImGui::SameLine(0.0f, kStepGap);
    // Start of the fixed slot between the buttons. Text and "+" are both placed from it, so "+"
    // stays put when the value goes from "5%" to "100%".
    const float slot = ImGui::GetCursorPosX();
    char text[16];
    std::snprintf(text, sizeof text, "%d%s", volume, "%");
    // Centres the value: a text 30 wide starts (74 - 30) / 2 = 22 into the slot.
    ImGui::SetCursorPosX(slot + (kValueSlotW - ImGui::CalcTextSize(text).x) / 2.0f);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text);
    ImGui::SameLine(0.0f, 0.0f);
    // SameLine first returns to the row, then the cursor jumps past the whole slot whatever the
    // text's width.
    ImGui::SetCursorPosX(slot + kValueSlotW + kStepGap);
    if (ImGui::Button("+", ImVec2(kStepButtonW, kSettingsButtonH))) launcher_model_volume_delta(m, +5);
    ImGui::PopID();
    ImGui::EndGroup();
}

void row_audio_device(LauncherModel *m, const LauncherTheme &theme) {
    row_label("Output device", theme);
    ImGui::SetNextItemWidth(-1.0f);
    const char *stored = m->settings.audio_device;
    if (ImGui::BeginCombo("##audiodev", tr(launcher_model_audio_device_label(m)))) {
        // An empty stored name stands for the system default; picking that entry passes null to
        // the model instead of a name.
        const bool none = stored[0] == 0;
        if (ImGui::Selectable(tr("(system default)"), none)) launcher_model_set_audio_device(m, nullptr);
        ui_probe_mark_selected(none);
        // The list must end with a null pointer, the loop's only stop.
        for (const char *const *name = m->audio_devices; *name; ++name) {
            // An empty entry would compare equal to an empty stored name and show as selected
            // beside the system default.
            if (!(*name)[0]) continue;
            const bool selected = std::strcmp(*name, stored) == 0;
            if (ImGui::Selectable(*name, selected)) launcher_model_set_audio_device(m, *name);
            ui_probe_mark_selected(selected);
        }
        ImGui::EndCombo();
    }
}

void row_streamed_music(LauncherModel *m, const LauncherTheme &theme) {
    bool on = m->settings.Msu1Enabled != 0;
    if (ImGui::Checkbox(tr("Enable MSU-1 music"), &on)) launcher_model_toggle_msu1(m);
    const char *help = m->extra_text;
    if (help && help[0]) {
        ImGui::SameLine(0.0f, 6.0f);
        // The mark is the last item when IsItemHovered runs, so only hovering "(?)" opens the
        // help, not the checkbox.
        ImGui::TextColored(theme_vec(theme.accent), "%s", "(?)");
        if (ImGui::IsItemHovered()) {
            ImGui::BeginTooltip();
            ImGui::PushTextWrapPos(360.0f);
            ImGui::TextUnformatted(help);
            ImGui::PopTextWrapPos();
            ImGui::EndTooltip();
        }
    }
    ImGui::SameLine(0.0f, 14.0f);
    char shown[LAUNCHER_PATH_BYTES];
    const char *dir = m->settings.Msu1Dir[0] ? m->settings.Msu1Dir : "(not set)";
    // Leaves room for Browse and a gap, with 50 as the least: 300 left and a gap of 8 give the
    // path 214.
    elide_left(dir, std::max(50.0f, ImGui::GetContentRegionAvail().x - kBrowseW - theme.space[1]), shown,
               sizeof shown);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_vec(theme.text_dim), "%s", shown);
    ImGui::SameLine(0.0f, 0.0f);
    // Moves Browse to the right edge by the width still free: with 120 left after the path, it
    // shifts by 42. The max stops it from moving left over the text.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - kBrowseW));
    if (ImGui::Button(tr("Browse"), ImVec2(kBrowseW, kSettingsButtonH)))
        ui_pick_folder(m, "Select MSU-1 music folder", [m](const char *picked) {
            if (picked) launcher_model_set_msu1_dir(m, picked);
        });
}

}  // namespace

void panel_audio_draw(LauncherModel *m, const LauncherTheme *theme) {
    if (!m || !theme) return;
    // A tall panel, or any panel in the one-column page, asks settings_panel_begin for the fit
    // variant.
    const bool fit = settings_audio_tall(m) || !g_settings_two_col;
    const bool visible = settings_panel_begin("audio", fit);
    if (visible) draw_audio_controls(m, theme);
    // Runs for a hidden panel too, since ImGui needs an EndChild for each BeginChild whatever it
    // returned.
    ImGui::EndChild();
}

void draw_audio_controls(LauncherModel *m, const LauncherTheme *theme) {
    if (!m || !theme) return;
    const LauncherTheme &th = *theme;
    eyebrow_tracked("AUDIO");
    row_label_right("Sample rate", th, kSettingsControlW);
    if (ImGui::Button(tr(launcher_model_freq_label(m)), ImVec2(kSettingsControlW, kSettingsButtonH)))
        launcher_model_cycle_freq(m);
    row_volume(m, th);
    // Without devices the whole row is dropped, so even the system default entry isn't offered.
    if (settings_audio_device_count(m) > 0) row_audio_device(m, th);
    if (m->offers_spu_quality) {
        row_label_right("High-quality SPU", th, ImGui::GetFrameHeight());
        bool on = m->settings.spu_hq != 0;
        if (ImGui::Checkbox("##spuhq", &on)) launcher_model_toggle_spu_hq(m);
    }
    if (m->offers_audio_pack) row_streamed_music(m, th);
    // Needs both the table and a positive count; otherwise the heading goes as well as the button.
    if (m->languages && m->language_count > 0) {
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        eyebrow_tracked("LOCALIZATION");
        row_label_right("Language", th, kSettingsControlW);
        if (ImGui::Button(tr(launcher_model_language_label(m)), ImVec2(kSettingsControlW, kSettingsButtonH)))
            launcher_model_cycle_language(m);
    }
}
