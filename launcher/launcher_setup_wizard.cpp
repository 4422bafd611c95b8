// The setup wizard's frame entry: the popup "First-run setup" drawn while
// setup is asked for (the progress modal in its place while a job runs),
// the values derived once per frame, and the coloured text and button
// helpers its pages share.
#include "launcher/launcher_setup_wizard.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/launcher_jobs.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_pick_callbacks.h"
#include "launcher/launcher_setup_pages.h"
#include "launcher/launcher_shell_widgets.h"
#include "launcher/launcher_ui_probe.h"

namespace {

// Draws at most one modal a frame: the progress modal while the model is busy, otherwise the setup
// popup, whose contents are the embedded file picker, the toolchain page or the media page. A
// SetupFrame derived from the model goes to the chosen page. Its job_started and finished flags,
// read once the page has drawn, decide whether the popup closes and whether the progress modal
// follows in the same frame.
const char *const kWizardPopup = "First-run setup";

bool picker_embedded() { return g_picker.open && g_picker.embedded; }

void tone_note(const SetupTone &tone, const char *text) {
    if (ui_probe_armed()) ui_probe_note(std::string("tone:") + tone.name + ":" + text);
}

}  // namespace

// The first matching group wins, so a label holding both "PS1" and "GBA" gives
// SetupKindPlayStation. Null and unmatched labels give SetupKindGeneric.
int setup_platform_kind(const char *label) {
    if (!label) return SetupKindGeneric;
    if (setup_plat_contains_ci(label, "PLAYSTATION") || setup_plat_contains_ci(label, "PSX") ||
        setup_plat_contains_ci(label, "PS1"))
        return SetupKindPlayStation;
    if (setup_plat_contains_ci(label, "GAME BOY ADVANCE") || setup_plat_contains_ci(label, "GBA")) return SetupKindGba;
    if (setup_plat_contains_ci(label, "SUPER NINTENDO") || setup_plat_contains_ci(label, "SNES")) return SetupKindSnes;
    return SetupKindGeneric;
}

// The model must not be null. Empty title and media noun get fallback words, so pages can print
// both without testing them.
SetupFrame setup_frame_derive(const LauncherModel *m) {
    SetupFrame f;
    f.kind = setup_platform_kind(m->platform_name);
    f.update_offer = m->toolchain_installed && m->toolchain_update && !m->toolchain_update_declined;
    // A BIOS step takes number 1 and moves the disc and convert steps to 2 and 3; without it they
    // are 1 and 2.
    f.step_disc = m->bios_step ? "2" : "1";
    f.step_convert = m->bios_step ? "3" : "2";
    f.title = m->title[0] ? m->title : "this game";
    f.noun = m->media_noun[0] ? m->media_noun : "ROM";
    return f;
}

void setup_text(const SetupTone &tone, const char *text) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(*tone.color));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
    tone_note(tone, text);
}

void setup_wrapped(const SetupTone &tone, const char *text) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(*tone.color));
    // Position 0 wraps at the right edge of the window's content area.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    tone_note(tone, text);
}

bool setup_button(const char *label, ImVec2 size, bool enabled, const char *disabled_tip, const char *enabled_tip) {
    ImGui::BeginDisabled(!enabled);
    const bool pressed = ImGui::Button(label, size);
    ImGui::EndDisabled();
    // A plain hover test fails on a disabled item, so without this flag disabled_tip would never
    // show.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        const char *tip = enabled ? enabled_tip : disabled_tip;
        if (tip && tip[0]) ImGui::SetTooltip("%s", tip);
    }
    return pressed && enabled;
}

void draw_setup_wizard_modal(LauncherModel *m, const LauncherTheme *theme) {
    if (!m || !theme || !m->codegen_available || !(m->setup_open || m->busy)) return;
    // Polled before busy is tested, so a change the poll makes there already counts in this frame.
    launcher_model_poll_prepare_disc(m);
    if (m->busy) {
        draw_setup_progress_modal(m, theme);
        return;
    }
    const LauncherTheme &th = *theme;
    if (m->setup_open && !ImGui::IsPopupOpen(kWizardPopup)) ImGui::OpenPopup(kWizardPopup);

    const ImGuiViewport *vp = ImGui::GetMainViewport();
    // Read once, so the width and the contents agree for the whole frame even if a page opens the
    // picker while drawing.
    const bool embedded = picker_embedded();
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // Height 0 fits the window to its contents; the constraint below caps it at 92% of the
    // viewport.
    ImGui::SetNextWindowSize(ImVec2(embedded ? 720.0f : 640.0f, 0.0f), ImGuiCond_Always);
    ImGui::SetNextWindowSizeConstraints(ImVec2(520.0f, 0.0f), ImVec2(FLT_MAX, vp->Size.y * 0.92f));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoSavedSettings;
    SetupFrame frame = setup_frame_derive(m);
    if (ImGui::BeginPopupModal(kWizardPopup, nullptr, flags)) {
        if (embedded) {
            draw_builtin_rom_picker_contents(m, theme, false);
        } else {
            if (!m->can_rebuild || m->toolchain_done) setup_draw_media_page(m, th, frame);
            else setup_draw_toolchain_page(m, th, frame);
            if (ImGui::Button("Quit", ImVec2(100.0f, 34.0f))) m->action = 2;
        }
        // Must run between BeginPopupModal and EndPopup, where the wizard is the current popup.
        if (frame.job_started || frame.finished) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    // The wizard has just closed, so the progress modal is drawn now instead of leaving one frame
    // with neither.
    if (frame.job_started && m->busy) {
        draw_setup_progress_modal(m, theme);
        return;
    }
    // Reopens a popup that closed during this frame while setup is still asked for, for example
    // when job_started was set but the model is not busy.
    if (m->setup_open && !m->busy && !ImGui::IsPopupOpen(kWizardPopup)) ImGui::OpenPopup(kWizardPopup);
}
