// The SYSTEM panel: the BIOS choice in one of two forms (a host naming the
// BIOS it requires; every other host, with OpenBIOS as the PlayStation
// profile's built-in choice) and, on the PlayStation profile, the FMV
// profile-guided optimisation.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_choices.h"
#include "launcher/launcher_i18n.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_settings_page.h"
#include "launcher/launcher_shell_widgets.h"

namespace {

constexpr float kSystemButtonH = 34.0f;
constexpr float kSelectBiosW = 120.0f;
constexpr float kBrowseW = 96.0f;

const char *tr(const char *text) { return launcher_i18n_text(text); }

// A missing model profile or a profile without an id matches nothing.
bool profile_is(const LauncherModel *m, const char *id) {
    return m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}

// A button as wide as its text, 34 high.
bool text_button(const char *text) {
    // Reads the current style, so draw_system_controls must have pushed its padding first: text 60
    // wide gives 60 + 2 * 14 = 88.
    const float w = ImGui::CalcTextSize(text).x + 2.0f * ImGui::GetStyle().FramePadding.x;
    return ImGui::Button(text, ImVec2(w, kSystemButtonH));
}

// The value text shortened from the left to width, in colour.
void value_text(const char *text, float width, const LauncherColor &colour) {
    char shown[LAUNCHER_PATH_BYTES];
    elide_left(text, width, shown, sizeof shown);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_vec(colour), "%s", shown);
}

// The button of width w placed so that its right edge meets the content
// region's.
bool right_button(const char *text, float w) {
    ImGui::SameLine(0.0f, 0.0f);
    // Skips the space the button will not use: 400 free and a width of 120 moves the cursor by
    // 280. When the button does not fit it stays where the text ended.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - w));
    return ImGui::Button(text, ImVec2(w, kSystemButtonH));
}

void required_form(LauncherModel *m, const LauncherTheme &theme) {
    // Not empty here, since draw_system_controls picks this form only when the text is present.
    const char *title = m->bios_status_text;
    const bool selected = m->settings.bios_path[0] != 0;
    row_label("BIOS", theme);
    const float width = std::max(50.0f, ImGui::GetContentRegionAvail().x - kSelectBiosW - theme.space[1]);
    if (selected) value_text(m->settings.bios_path, width, theme.text);
    else value_text(tr(m->bios_usable ? "Found automatically" : "Not selected"), width, theme.text_dim);
    if (right_button(tr("Select BIOS..."), kSelectBiosW)) {
        char picker[160];
        std::snprintf(picker, sizeof picker, "Select %s", title);
        request_bios_picker(m, picker, false);
    }
    char status[320];
    const bool warn = !m->bios_usable || m->bios_mismatch;
    // The model's own status line takes precedence, and otherwise one is built from the BIOS name.
    if (m->bios_status[0]) std::snprintf(status, sizeof status, "%s", m->bios_status);
    else std::snprintf(status, sizeof status, "%s %s", title, tr(m->bios_usable ? "OK" : "required"));
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(warn ? theme.warn : theme.ok));
    ImGui::TextWrapped("%s", status);
    ImGui::PopStyleColor();
    if (selected) {
        if (text_button(tr("Clear"))) launcher_model_request_bios_path(m, "");
        char tip[320];
        std::snprintf(tip, sizeof tip,
                      "Forget this file and look for %s automatically (beside the game, then in bios/).", title);
        // Still refers to the Clear button, because building the tip submits no item.
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tip);
    }
}

bool fmv_media_ready(const LauncherModel *m) {
    // A size text of "--" stands for a size that is not known, so a selected path alone does not
    // make the disc ready.
    return m->rom_selected && m->rom_path[0] && std::strcmp(m->rom_size_text, "--") != 0;
}

void fmv_optimisation(LauncherModel *m, const LauncherTheme &theme) {
    ImGui::Dummy(ImVec2(0.0f, 14.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(theme.text_dim));
    ImGui::TextWrapped("%s", "Train this PC on the intro FMV, then rebuild with profile-guided optimization. Safe for "
                             "rollback netplay \xE2\x80\x94 each peer may optimize independently.");
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    const bool running = m->busy != 0;
    const bool enabled = fmv_media_ready(m) && !running;
    ImGui::BeginDisabled(!enabled);
    if (text_button(tr("Optimize FMV Playback"))) launcher_model_request_pgo_optimize(m);
    ImGui::EndDisabled();
    // When the button works its tip appears at once. Otherwise the delayed tip gives the reason,
    // and a running job is named first even if no disc is selected either.
    if (enabled) {
        settings_tooltip_now("Instrument \xE2\x86\x92 play intro (~3 min) \xE2\x86\x92 rebuild with PGO. Uses existing "
                             "generated C (no setup wizard).");
    } else {
        settings_tooltip(running ? "A build job is already running." : "Select a disc image first.");
    }
}

// Covers PlayStation, Game Boy Advance and the remaining profiles, which differ in the text for an
// empty path and in the button under the row.
void other_form(LauncherModel *m, const LauncherTheme &theme) {
    const bool gba = profile_is(m, "gba");
    const bool psx = profile_is(m, "psx");
    const bool selected = m->settings.bios_path[0] != 0;
    row_label("BIOS", theme);
    const float width = std::max(50.0f, ImGui::GetContentRegionAvail().x - kBrowseW - theme.space[1]);
    if (selected) value_text(m->settings.bios_path, width, theme.text);
    else value_text(gba ? tr("Retail GBA BIOS required") : "OpenBIOS", width, theme.text_dim);
    if (right_button(tr("Browse"), kBrowseW))
        request_bios_picker(m, gba ? "Select Game Boy Advance BIOS (gba_bios.bin)" : "Select BIOS file", false);
    // PlayStation shows its button even without a selection, though disabled. Elsewhere there is
    // nothing to clear, so the form ends here.
    if (!psx && !selected) return;
    const float indent = ImGui::CalcTextSize(tr("BIOS")).x + theme.space[2];
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + indent);
    if (psx) {
        ImGui::BeginDisabled(!selected);
        if (text_button(tr("Use OpenBIOS"))) launcher_model_request_bios_path(m, "");
        ImGui::EndDisabled();
        settings_tooltip(selected ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected.");
        if (m->pgo_optimize) {
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() + indent);
            // The indent moves only the first line. The group makes the lines that follow start at
            // the same x.
            ImGui::BeginGroup();
            fmv_optimisation(m, theme);
            ImGui::EndGroup();
        }
        return;
    }
    // Reached only with a stored path on a profile other than PlayStation.
    if (text_button(tr("Clear"))) launcher_model_request_bios_path(m, "");
    settings_tooltip_now(gba ? "Remove this selection. A retail GBA BIOS is required before the game can launch."
                             : "Stop using this BIOS and go back to the one included with this build.");
}

}  // namespace

int avail_system(const LauncherModel *m) { return launcher_model_bios_applies(m) ? 1 : 0; }

void panel_system_draw(LauncherModel *m, const LauncherTheme *theme) {
    if (!m || !theme) return;
    if (ImGui::BeginChild("system", ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY))
        draw_system_controls(m, theme);
    // Pairs with BeginChild whatever it answered.
    ImGui::EndChild();
}

void draw_system_controls(LauncherModel *m, const LauncherTheme *theme) {
    if (!m || !theme) return;
    eyebrow_tracked("SYSTEM");
    // Both forms run between this push and the pop below. Their early returns come back here, so
    // the style stack stays balanced.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14.0f, 8.0f));
    if (m->bios_status_text && m->bios_status_text[0]) required_form(m, *theme);
    else other_form(m, *theme);
    ImGui::PopStyleVar();
}
