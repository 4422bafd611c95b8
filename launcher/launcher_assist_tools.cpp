// The Assist Tools view (the host's optional assist mode, its fast-forward
// speed and its shortcuts) and the assist shortcut table it shares with
// the Controller view: each host action with its key and, for the first
// player's connected gamepad, its button, axis or chord.
#include <SDL3/SDL_keyboard.h>
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_controller_pages.h"
#include "launcher/launcher_i18n.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_shell.h"
#include "launcher/launcher_shell_pages.h"
#include "launcher/launcher_shell_widgets.h"

namespace {

// Draws the assist settings and a table of host shortcuts, and turns clicks into changes or
// capture requests on the LauncherModel it is handed. draw_assist_tools lays out the page and
// calls draw_assist_binds_table for the shortcut rows. A click on a binding starts a capture, and
// the capture fields in the model then decide which cell is highlighted and whether the listening
// line shows. Nothing is remembered here between frames: labels, codes and capture progress come
// from the model, connected gamepads from g_pads.
constexpr int kSourceGamepad = 2;
// Pad codes from 1 up to this value count as a single button for the Select hint; 0 and anything
// larger do not.
constexpr int kLastSingleCode = 999;
constexpr float kActionW = 150.0f, kBindW = 180.0f, kButtonW = 170.0f, kSpeedW = 360.0f;
constexpr const char *kDefaultDescription =
    "This optional host mode enables game-specific convenience features. The game window should disclose when it "
    "is active.";

// Each pointer is tested before it is followed, so a missing model, profile or id simply counts as
// not PlayStation.
bool psx(const LauncherModel *m) {
    return m && m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0;
}

// Bounds the loops over the shortcut rows: a count of -2 becomes 0 and 12 becomes 8, which limits
// the index used on the label, key and pad arrays.
int action_count(const LauncherModel *m) {
    const int n = m->host_shortcut_count;
    return n < 0 ? 0 : n > 8 ? 8 : n;
}

// Does no range check on row, so callers must keep it below action_count. A null table or a null
// entry shows as a question mark.
const char *action_name(const LauncherModel *m, int row) {
    return m->host_shortcut_labels && m->host_shortcut_labels[row] ? m->host_shortcut_labels[row] : "?";
}

// Leaves four colours on ImGui's style stack; the caller must pop exactly four after drawing its
// button.
void push_accent(const LauncherTheme &th) {
    ImGui::PushStyleColor(ImGuiCol_Button, theme_vec(th.accent));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, theme_vec(th.accent));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, theme_vec(th.accent_pressed));
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(th.on_accent));
}

void listening_line(const LauncherModel *m, const LauncherTheme &th) {
    if (m->capture_active && m->capture_shortcut)
        ImGui::TextColored(theme_vec(th.warn), "%s", launcher_i18n_text("Listening... (Esc cancels, Backspace unbinds)"));
}

}  // namespace

// Only the PlayStation profile can hide the column. There, player 1 must use a gamepad and that
// pad must appear in g_pads; without a model or profile the answer is true.
bool assist_pad_column_available(const LauncherModel *m) {
    if (!m || !m->profile || !psx(m)) return true;
    if (m->settings.player_source[0] != kSourceGamepad) return false;
    const char *guid = m->settings.pad_guid[0];
    for (int i = 0; i < g_pad_count; ++i) {
        // Instance 0 means no pad here, so an unassigned player does not match an empty entry.
        if (g_pads[i].instance != 0 && int(g_pads[i].instance) == m->player_pad_instance[0]) return true;
        // The GUID still finds the pad when the instance differs; two empty GUIDs are not taken as
        // a match.
        if (guid[0] && g_pads[i].guid[0] && std::strcmp(g_pads[i].guid, guid) == 0) return true;
    }
    return false;
}

// Returns at the first single-button code, so the hint appears once however many rows would call
// for it.
void draw_assist_pad_chord_hint(const LauncherModel *m, const LauncherTheme &th) {
    if (!psx(m)) return;
    for (int row = 0; row < action_count(m); ++row) {
        const int code = m->settings.shortcut_pads[row];
        if (code >= 1 && code <= kLastSingleCode) {
            ImGui::TextColored(theme_vec(th.text_dim), "%s",
                               launcher_i18n_text("Single-button shortcuts fire with Select held; capture two buttons "
                                                  "together for a chord without Select."));
            return;
        }
    }
}

void draw_assist_binds_table(LauncherModel *m, const LauncherTheme &th, bool controller_copy) {
    const bool pad_column = assist_pad_column_available(m);
    // Has to agree with the TableSetupColumn calls below, the third of which is made under the
    // same condition.
    const int columns = pad_column ? 3 : 2;
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | (controller_copy ? ImGuiTableFlags_SizingStretchProp : 0);
    if (ImGui::BeginTable(controller_copy ? "controller_assist_binds" : "assist_binds", columns, flags)) {
        const ImGuiTableColumnFlags kind =
            controller_copy ? ImGuiTableColumnFlags_WidthStretch : ImGuiTableColumnFlags_WidthFixed;
        // The last argument is a relative weight for stretched columns but a width in pixels for
        // fixed ones, hence 1.1 against 150.
        ImGui::TableSetupColumn(launcher_i18n_text("Action"), kind, controller_copy ? 1.1f : kActionW);
        ImGui::TableSetupColumn(launcher_i18n_text("Keyboard"), kind, controller_copy ? 1.0f : kBindW);
        if (pad_column) ImGui::TableSetupColumn(launcher_i18n_text("Controller"), kind, controller_copy ? 1.0f : kBindW);
        ImGui::TableHeadersRow();
        const float button_w = controller_copy ? -1.0f : kButtonW;
        for (int row = 0; row < action_count(m); ++row) {
            ImGui::TableNextRow();
            // The row number scopes the IDs below, so every row can reuse the same key and pad
            // names.
            ImGui::PushID(row);
            ImGui::TableSetColumnIndex(0);
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(launcher_i18n_text(action_name(m, row)));
            const bool row_capture = m->capture_active && m->capture_shortcut && m->capture_target == row;
            ImGui::TableSetColumnIndex(1);
            {
                // Taken before the button is drawn: a click below may start a capture, and the
                // colour pop must still match the push made under the old state.
                const bool capturing = row_capture && !m->capture_pad;
                const int code = m->settings.shortcut_keys[row];
                const char *name = code > 0 ? SDL_GetScancodeName(SDL_Scancode(code)) : "";
                if (!name || !*name) name = launcher_i18n_text("(unbound)");
                if (capturing) {
                    push_accent(th);
                    name = controller_copy ? "[ key... ]" : "[ press a key... ]";
                }
                ImGui::PushID("key");
                char id[96];
                // ImGui builds the ID from the part starting at ###, so the button keeps its
                // identity while its caption changes from a key name to the prompt.
                std::snprintf(id, sizeof id, "%s###key", name);
                if (ImGui::Button(id, ImVec2(button_w, 0.0f))) launcher_model_begin_assist_capture(m, row, 0);
                ImGui::PopID();
                if (capturing) ImGui::PopStyleColor(4);
            }
            if (pad_column) {
                ImGui::TableSetColumnIndex(2);
                const bool capturing = row_capture && m->capture_pad;
                char text[kAssistPadLabelBytes];
                assist_pad_label(m, m->settings.shortcut_pads[row], text);
                const char *shown = text;
                if (capturing) {
                    push_accent(th);
                    shown = controller_copy ? "[ button... ]" : "[ press a button... ]";
                }
                ImGui::PushID("pad");
                // The six characters of ###pad and the terminator fit in the extra 8 bytes even
                // behind a label that fills text.
                char id[kAssistPadLabelBytes + 8];
                std::snprintf(id, sizeof id, "%s###pad", shown);
                if (ImGui::Button(id, ImVec2(button_w, 0.0f))) launcher_model_begin_assist_capture(m, row, 1);
                ImGui::PopID();
                if (capturing) ImGui::PopStyleColor(4);
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (pad_column) {
        draw_assist_pad_chord_hint(m, th);
    } else {
        // pad_column is false only for a PlayStation profile, so the cause is either a pad that is
        // not connected or a source that is not a gamepad.
        const char *line = m->settings.player_source[0] == kSourceGamepad
                               ? "Controller shortcuts hidden: Player 1's gamepad is not connected."
                               : "Controller shortcuts hidden: set Player 1's input source to a gamepad.";
        ImGui::TextColored(theme_vec(th.text_dim), "%s", launcher_i18n_text(line));
    }
}

void draw_assist_tools(LauncherModel *m, const LauncherTheme *theme) {
    if (!m || !theme) return;
    const LauncherTheme &th = *theme;
    if (ImGui::BeginChild("assist_tools_page", ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY)) {
        eyebrow_tracked("ASSIST TOOLS / CHEATS");
        bool enabled = m->assist_enabled != 0;
        if (ImGui::Checkbox(launcher_i18n_text("Enable Assist Tools / Cheats"), &enabled)) m->assist_enabled = enabled;
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        const char *text = m->assist_description && m->assist_description[0] ? m->assist_description : kDefaultDescription;
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextColored(theme_vec(th.text_dim), "%s", launcher_i18n_text(text));
        ImGui::PopTextWrapPos();
        // A range whose ends are equal or reversed offers no choice, so the slider is left out.
        if (m->ff_speed_min < m->ff_speed_max) {
            ImGui::Dummy(ImVec2(0.0f, 8.0f));
            ImGui::TextColored(theme_vec(th.text), "%s", launcher_i18n_text("FAST-FORWARD SPEED"));
            ImGui::TextColored(theme_vec(th.text_dim), "%s",
                               launcher_i18n_text("Target emulation speed while Fast-forward is held or latched."));
            ImGui::SetNextItemWidth(kSpeedW);
            // AlwaysClamp holds typed values to the range too, not just dragged ones.
            ImGui::SliderInt("##assist_fast_forward_speed", &m->ff_speed, m->ff_speed_min, m->ff_speed_max, "%dx",
                             ImGuiSliderFlags_AlwaysClamp);
        }
        if (m->offers_assist_binds) {
            ImGui::Dummy(ImVec2(0.0f, 8.0f));
            if (action_count(m) > 0) {
                const bool mode = m->assist_mode != 0;
                ImGui::TextColored(theme_vec(th.text), "%s", launcher_i18n_text(mode ? "ASSIST CONTROLS" : "HOST SHORTCUTS"));
                ImGui::TextColored(theme_vec(th.text_dim), "%s",
                                   launcher_i18n_text(mode ? "Global controls; they only operate while Assist Tools is enabled."
                                                           : "Press a controller button or chord."));
                draw_assist_binds_table(m, th, false);
                if (ImGui::Button(launcher_i18n_text(mode ? "Reset Assist Controls" : "Reset Host Shortcuts")))
                    launcher_model_reset_assist_bindings(m);
                listening_line(m, th);
            }
        }
    }
    // ImGui requires EndChild whatever BeginChild returned, unlike EndTable, which belongs only to
    // a table that was opened.
    ImGui::EndChild();
}
