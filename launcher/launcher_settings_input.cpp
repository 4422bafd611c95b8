// The Settings page's INPUT panel: the multitap, its analog sticks on the
// tap seats and the virtual stylus, each switch shown only while the
// host and profile offer it.
#include <imgui.h>

#include "launcher/launcher_i18n.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_ops_profiles.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_shell_widgets.h"

namespace {

// Draws up to three switches, each present only while its availability check on the model passes.
// Every frame reads the current state from the model, and a click calls the matching toggle
// function, so the panel keeps no state of its own.
constexpr float kControlGap = 8.0f;
constexpr float kTipWrap = 320.0f;

const char *const kMultitapTip =
    "Enable SCPH-1070 multitap for 3+ player seats. Off limits Play Local to two native controller ports. "
    "Netplay lobbies with 3 or more players always use multitap.";
const char *const kMultitapAnalogTip =
    "Allow DualShock sticks on multitap tap seats (not faithful \xE2\x80\x94 many titles expect digital taps). "
    "Saved to game.toml / settings. Netplay hosts can enforce this for the lobby.";

// A tooltip wrapped at 320 pixels after the normal hover delay.
void wrapped_tip(const char *text) {
    // Tests the item drawn last, so the call must directly follow the widget it explains.
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal)) return;
    if (ImGui::BeginTooltip()) {
        ImGui::PushTextWrapPos(kTipWrap);
        ImGui::TextUnformatted(launcher_i18n_text(text));
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
}

// One switch: a click that changes the value calls toggle.
void switch_row(LauncherModel *m, const char *label, bool on, void (*toggle)(LauncherModel *), const char *tip,
                bool *any) {
    // The gap goes before every switch but the first one shown, whichever that is, so a hidden
    // switch leaves no empty space.
    if (*any) ImGui::Dummy(ImVec2(0.0f, kControlGap));
    *any = true;
    // ImGui flips this copy; the model changes only through toggle.
    bool v = on;
    if (ImGui::Checkbox(launcher_i18n_text(label), &v) && v != on) toggle(m);
    if (tip) wrapped_tip(tip);
}

}  // namespace

// Returns 1 when at least one switch would be drawn. It repeats the three checks of
// panel_input_draw, so a new switch must be added in both places or the two will disagree.
int avail_input(const LauncherModel *m) {
    return m && (launcher_model_multitap_available(m) || launcher_model_multitap_analog_available(m) ||
                 launcher_model_virtual_stylus_available(m))
               ? 1
               : 0;
}

void panel_input_draw(LauncherModel *m, const LauncherTheme *theme) {
    if (!m || !theme) return;
    if (ImGui::BeginChild("input", ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY)) {
        eyebrow_tracked("INPUT");
        bool any = false;
        if (launcher_model_multitap_available(m))
            switch_row(m, "Multitap", launcher_model_multitap_enabled(m) != 0, launcher_model_toggle_multitap,
                       kMultitapTip, &any);
        if (launcher_model_multitap_analog_available(m))
            switch_row(m, "Multitap analog (hack)", launcher_model_multitap_analog_enabled(m) != 0,
                       launcher_model_toggle_multitap_analog, kMultitapAnalogTip, &any);
        // This switch passes no tip, which switch_row accepts as null.
        if (launcher_model_virtual_stylus_available(m))
            switch_row(m, "Virtual Stylus", launcher_model_virtual_stylus_enabled(m) != 0,
                       launcher_model_toggle_virtual_stylus, nullptr, &any);
    }
    // Called outside the if because ImGui needs it even when BeginChild returns false.
    ImGui::EndChild();
}
