// The Controller view's bindings section: the PlayStation pad's 24 inputs
// in an 8 x 3 grid, edited as two key slots per input or as one gamepad
// input each, with Map All, the reset and the profile save, and the
// capture prompts; the other profiles' table with its "Auto Map All"
// sequence. The shell's frame loop completes every capture started here.
#include <SDL3/SDL_keyboard.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "input/launcher_binds.h"
#include "launcher/launcher_controller_pages.h"
#include "launcher/launcher_i18n.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_shell.h"
#include "launcher/launcher_shell_pages.h"
#include "launcher/launcher_shell_widgets.h"

// Shows the selected player's bindings and starts captures to change them. draw_binding_editor
// picks one of three tables: PlayStation keyboard, PlayStation gamepad, or generic_table for other
// profiles. A click only asks the model to begin a capture; the tables then read the capture
// fields to highlight the waiting cell and word the prompt, so input flows through the
// LauncherModel and not through return values. The Auto Map sequence keeps its place in
// s_automap_i and s_automap_player, and generic_table moves it on by at most one input per call.
// This array turns grid positions into input numbers.
const int kPsxGamepadBindOrder[LAUNCHER_MAX_BUTTONS] = {0, 1, 2,  3,  16, 17, 18, 19, 6,  5,  7,  4,
                                                        20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};

namespace {

// The product must stay 24, the number of entries in kPsxGamepadBindOrder, because the grid loops
// index that array with row and column alone.
constexpr int kRows = 8, kColumns = 3;
constexpr float kKeySlotW = 112.0f, kSlotGap = 6.0f, kPadCellW = 140.0f, kCellPad = 16.0f;
constexpr float kLabelExtra = 20.0f, kLabelMin = 90.0f, kLabelGap = 6.0f, kSaveW = 120.0f;
constexpr double kSavedShownSeconds = 2.5;
constexpr size_t kAlsoBoundBytes = 160;  // the "Also bound to" list, 159 characters
constexpr int kSourceGamepad = 2;

// Deadlines on ImGui's clock for the two save notes, one per PlayStation table. At 0.0 the note is
// hidden, since the clock has already reached it.
double s_kb_profile_saved_until = 0.0;
double s_profile_saved_until = 0.0;

// Indexed by input number, not by grid position: 6 is Cross wherever the grid places it.
const char *const kPsxInputLabels[LAUNCHER_MAX_BUTTONS] = {
    "Up",          "Down",          "Left",        "Right",        "Triangle",    "Circle",
    "Cross",       "Square",        "L1",          "L2",           "R1",          "R2",
    "L3",          "R3",            "Start",       "Select",       "L-Stick Up",  "L-Stick Down",
    "L-Stick Left", "L-Stick Right", "R-Stick Up", "R-Stick Down", "R-Stick Left", "R-Stick Right"};

// Keeps a stray selection inside the per-player arrays: -1 becomes the first player and too large
// a number the last.
int player_index(const LauncherModel *m) { return std::clamp(m->selected_player, 0, LAUNCHER_MAX_PLAYERS - 1); }

// The label of a profile input (the profile's button names, else the pad's).
const char *input_label(const LauncherModel *m, int input) {
    // Buttons are matched by their action value, not by their place in the list, and the first one
    // with a name wins.
    if (m->profile && m->profile->pad_buttons)
        for (int i = 0; i < m->profile->pad_button_count; ++i)
            if (m->profile->pad_buttons[i].action == input && m->profile->pad_buttons[i].name)
                return m->profile->pad_buttons[i].name;
    if (input >= 0 && input < LAUNCHER_MAX_BUTTONS) return kPsxInputLabels[input];
    return "?";
}

// Ignores names supplied by the profile, unlike input_label; the PlayStation prompts and the list
// in the tooltip use this one.
const char *psx_label(int input) { return input >= 0 && input < LAUNCHER_MAX_BUTTONS ? kPsxInputLabels[input] : "?"; }

// Pushes four style colours, so each use must be paired with PopStyleColor(4) once the button is
// drawn.
void push_accent(const LauncherTheme &th) {
    ImGui::PushStyleColor(ImGuiCol_Button, theme_vec(th.accent));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, theme_vec(th.accent));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, theme_vec(th.accent_pressed));
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(th.on_accent));
}

// The model may hold either an empty label or the literal English text; both mean no binding, and
// the test does not depend on the translation.
bool unbound(const char *label) { return !label[0] || std::strcmp(label, "(unbound)") == 0; }

// Measures the translated labels so that columns fit the current language. With a minimum of 90, a
// widest label of 60 pixels gives 60 + 20 = 80, raised to 90, while one of 100 gives 120.
float label_column(const LauncherModel *m, int count, float minimum) {
    float w = 0.0f;
    for (int i = 0; i < count; ++i) w = std::max(w, ImGui::CalcTextSize(launcher_i18n_text(input_label(m, i))).x);
    return std::max(w + kLabelExtra, minimum);
}

const char *map_all_suffix(const LauncherModel *m) { return m->map_all ? " \xE2\x80\x94 Map All" : ""; }

// SameLine comes after the time check, so an expired note leaves the layout of the button row
// untouched.
void saved_note(double until, const LauncherTheme &th) {
    if (ImGui::GetTime() >= until) return;
    ImGui::SameLine();
    ImGui::TextColored(theme_vec(th.text), "%s", launcher_i18n_text("Input Profile Saved!"));
}

// The inputs of the player bound to label other than the hovered slot.
std::string also_bound(const LauncherModel *m, int p, int input, int slot, const char *label) {
    std::string list;
    for (int j = 0; j < LAUNCHER_MAX_BUTTONS; ++j) {
        // Only the hovered slot itself is skipped. If Cross has the same key in both slots,
        // hovering one of them lists Cross for the other.
        const bool primary = !(j == input && slot == 0) && std::strcmp(m->key_labels[p][j], label) == 0;
        const bool alternate = !(j == input && slot == 1) && std::strcmp(m->alt_key_labels[p][j], label) == 0;
        if (!primary && !alternate) continue;
        const std::string entry = (list.empty() ? "" : ", ") + std::string(launcher_i18n_text(psx_label(j)));
        // An entry that does not fit ends the list instead of being cut: with 150 characters used,
        // adding ", Triangle" would make 160, over the limit of 159.
        if (list.size() + entry.size() > kAlsoBoundBytes - 1) break;
        list += entry;
    }
    return list;
}

// Counts over both slots of every input, including the slot being asked about, so a label used
// once gives 1 and a shared one gives 2 or more.
int label_count(const LauncherModel *m, int p, const char *label) {
    int n = 0;
    for (int j = 0; j < LAUNCHER_MAX_BUTTONS; ++j)
        n += (std::strcmp(m->key_labels[p][j], label) == 0) + (std::strcmp(m->alt_key_labels[p][j], label) == 0);
    return n;
}

// Draws one of the two key buttons of an input and handles its clicks: left starts a capture,
// right clears. The caller must have pushed the input's ID, because only the slot number is added
// here.
void key_slot(LauncherModel *m, const LauncherTheme &th, int p, int input, int slot) {
    // Pad and shortcut captures use the same target field, so they are ruled out first; otherwise
    // shortcut row 3 would light up input 3.
    const bool capturing =
        m->capture_active && !m->capture_pad && !m->capture_shortcut && m->capture_target == input && m->capture_slot == slot;
    const char *label = slot ? m->alt_key_labels[p][input] : m->key_labels[p][input];
    const bool is_unbound = unbound(label);
    ImGui::PushID(slot);
    // Remembers how many colours were pushed (4, 1 or none), so the pop after the button matches
    // whichever branch ran.
    int colours = 0;
    const char *shown = label;
    if (capturing) {
        push_accent(th);
        colours = 4;
        shown = "[ press... ]";
    } else if (is_unbound) {
        // An empty alternate is ordinary, so it gets a dim dash, while an empty primary is spelled
        // out.
        shown = slot ? "-" : launcher_i18n_text("(unbound)");
        if (slot) {
            ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(th.text_dim));
            colours = 1;
        }
    } else if (label_count(m, p, label) >= 2) {
        ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(th.warn));
        colours = 1;
    }
    char id[64];
    std::snprintf(id, sizeof id, "%s###slot", shown);
    if (ImGui::Button(id, ImVec2(kKeySlotW, 0.0f))) {
        // Choosing a single slot drops out of a running Map All, so that this capture is not
        // treated as a step of the sequence.
        m->map_all = 0;
        launcher_model_begin_capture_slot(m, input, slot);
    }
    if (colours) ImGui::PopStyleColor(colours);
    // Read after the button, so a click in this frame already counts. While something is
    // listening, the right mouse button may be the input to bind and must not also clear a slot,
    // and the tooltip stays away.
    const bool any_capture = m->capture_active || m->hotkey_capture || m->camera_capture;
    // Players are numbered from 1 in the launcher_binds calls but from 0 in the model's arrays,
    // hence p + 1; the final 0 clears the slot.
    if (!is_unbound && !any_capture && ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right))
        launcher_binds_set_button_slot(m, p + 1, input, slot, 0);
    if (!any_capture && ImGui::IsItemHovered()) {
        const char *which = launcher_i18n_text(slot ? "Alternate" : "Primary");
        const std::string list = is_unbound ? std::string() : also_bound(m, p, input, slot, label);
        const char *text_shown = is_unbound ? launcher_i18n_text("(unbound)") : label;
        if (list.empty())
            ImGui::SetTooltip("%s bind: %s\nClick to rebind (key or mouse button), right-click to clear", which,
                              text_shown);
        else
            ImGui::SetTooltip("%s bind: %s\nAlso bound to: %s\nClick to rebind (key or mouse button), right-click to clear",
                              which, text_shown, list.c_str());
    }
    ImGui::PopID();
}

// Writes the label and puts the cursor where the button begins. With a start of 10 and a width of
// 90 the button sits at 100; if the text already ends at 98, the gap of 6 moves it to 104, so the
// two never touch.
void cell_label(const LauncherTheme &th, const char *label, float label_w) {
    const float start = ImGui::GetCursorPosX();
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_vec(th.text_dim), "%s", launcher_i18n_text(label));
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::SetCursorPosX(std::max(start + label_w, ImGui::GetCursorPosX() + kLabelGap));
}

void psx_keyboard_table(LauncherModel *m, const LauncherTheme &th, int p) {
    ImGui::TextColored(theme_vec(th.text), "%s %d", launcher_i18n_text("KEYBOARD BINDINGS - PLAYER"), p + 1);
    ImGui::SameLine();
    ImGui::TextColored(theme_vec(th.text_dim), "%s",
                       launcher_i18n_text("  (click to rebind, right-click to clear; yellow = bound more than once)"));
    const float label_w = label_column(m, LAUNCHER_MAX_BUTTONS, kLabelMin);
    // Room for the label, two slots, the gap and the padding: with the minimum label width, 90 +
    // 224 + 6 + 16 = 336 pixels.
    const float column_w = label_w + 2 * kKeySlotW + kSlotGap + kCellPad;
    if (ImGui::BeginTable("psx_key_binds", kColumns, ImGuiTableFlags_SizingFixedFit)) {
        for (int c = 0; c < kColumns; ++c) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, column_w);
        for (int r = 0; r < kRows; ++r) {
            ImGui::TableNextRow();
            for (int c = 0; c < kColumns; ++c) {
                ImGui::TableSetColumnIndex(c);
                // The order array is read down the columns, although ImGui fills rows. Row 0,
                // column 1 reads entry 8, which is input 6 (Cross); row 7, column 2 reads entry
                // 23, which is input 13 (R3).
                const int input = kPsxGamepadBindOrder[r + kRows * c];
                ImGui::PushID(input);
                cell_label(th, input_label(m, input), label_w);
                key_slot(m, th, p, input, 0);
                ImGui::SameLine(0.0f, kSlotGap);
                key_slot(m, th, p, input, 1);
                ImGui::PopID();
            }
        }
        ImGui::EndTable();
    }
    if (ImGui::Button(launcher_i18n_text("Map All Bindings"))) launcher_model_begin_map_all(m);
    ImGui::SameLine();
    if (ImGui::Button(launcher_i18n_text("Reset to Defaults"))) launcher_binds_reset_player(m, p + 1);
    saved_note(s_kb_profile_saved_until, th);
    ImGui::SameLine();
    // Pushes the save button to the right edge, but never back over what is already on the line
    // when the window is narrow.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - kSaveW));
    if (ImGui::Button(launcher_i18n_text("Save Profile"), ImVec2(kSaveW, 0.0f))) {
        launcher_binds_save_psx_keyboard(m, p + 1);
        s_kb_profile_saved_until = ImGui::GetTime() + kSavedShownSeconds;
    }
    // Tested after the table and Map All button, so a capture begun by a click in this frame gets
    // its prompt at once.
    if (m->capture_active && !m->capture_pad && !m->capture_shortcut) {
        const char *what = launcher_i18n_text(m->capture_slot == 1 ? "an alternate key / mouse button" : "a key");
        ImGui::TextColored(theme_vec(th.warn), "Map %s to %s (Esc cancels, Backspace unbinds)%s", what,
                           launcher_i18n_text(psx_label(m->capture_target)), map_all_suffix(m));
    }
}

// After a click: an input still held is not taken as the binding.
void await_release_if_held(LauncherModel *m, int p) {
    // Must run after the capture has been started, since it does nothing without an active one. An
    // id of 0 means the player has no open pad to wait for; otherwise the flag turns the prompt
    // into a request to release.
    const int id = m->player_pad_instance[p];
    if (m->capture_active && id != 0 && !launcher_input_gamepad_at_rest(uint32_t(id))) m->map_all_pad = 1;
}

// Gives each input a single pad binding, without the alternate slot or right-click clearing of the
// keyboard table.
void psx_gamepad_table(LauncherModel *m, const LauncherTheme &th, int p) {
    ImGui::TextColored(theme_vec(th.text), "%s %d", launcher_i18n_text("GAMEPAD BINDINGS - PLAYER"), p + 1);
    const float label_w = label_column(m, LAUNCHER_MAX_BUTTONS, kLabelMin);
    const float column_w = label_w + kPadCellW + kCellPad;
    // Fixed before any button is drawn, so a click below changes the highlight and prompt only in
    // the next frame and the colour pushes and pops stay balanced.
    const bool pad_capture = m->capture_active && m->capture_pad && !m->capture_shortcut;
    if (ImGui::BeginTable("psx_pad_binds", kColumns, ImGuiTableFlags_SizingFixedFit)) {
        for (int c = 0; c < kColumns; ++c) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, column_w);
        for (int r = 0; r < kRows; ++r) {
            ImGui::TableNextRow();
            for (int c = 0; c < kColumns; ++c) {
                ImGui::TableSetColumnIndex(c);
                const int input = kPsxGamepadBindOrder[r + kRows * c];
                ImGui::PushID(input);
                cell_label(th, input_label(m, input), label_w);
                const bool capturing = pad_capture && m->capture_target == input;
                const char *label = m->pad_labels[p][input];
                const char *shown = label[0] ? label : launcher_i18n_text("(unbound)");
                if (capturing) {
                    push_accent(th);
                    shown = m->map_all_pad ? "[ release button... ]" : "[ press a button... ]";
                }
                char id[64];
                std::snprintf(id, sizeof id, "%s###pad", shown);
                if (ImGui::Button(id, ImVec2(kPadCellW, 0.0f))) {
                    // Both flags are cleared before the new capture, and await_release_if_held
                    // then sets the second again if a button is down. In the reverse order its
                    // result would be lost.
                    m->map_all = 0;
                    m->map_all_pad = 0;
                    launcher_model_begin_pad_capture(m, input);
                    await_release_if_held(m, p);
                }
                if (capturing) ImGui::PopStyleColor(4);
                ImGui::PopID();
            }
        }
        ImGui::EndTable();
    }
    if (ImGui::Button(launcher_i18n_text("Map All Bindings"))) {
        launcher_model_begin_map_all(m);
        // Map All can itself be started while a pad button is down, and the first input must not
        // take that press.
        await_release_if_held(m, p);
    }
    ImGui::SameLine();
    if (ImGui::Button(launcher_i18n_text("Reset to Defaults"))) launcher_binds_reset_player(m, p + 1);
    saved_note(s_profile_saved_until, th);
    ImGui::SameLine();
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - kSaveW));
    if (ImGui::Button(launcher_i18n_text("Save Profile"), ImVec2(kSaveW, 0.0f))) {
        launcher_binds_save_psx_gamepad(m, p + 1);
        s_profile_saved_until = ImGui::GetTime() + kSavedShownSeconds;
    }
    if (pad_capture) {
        // The flag separates two phases: first the pad has to come to rest, then the next press is
        // wanted for the target.
        if (m->map_all_pad)
            ImGui::TextColored(theme_vec(th.warn), "Release Button (Esc cancels, Backspace unbinds)%s", map_all_suffix(m));
        else
            ImGui::TextColored(theme_vec(th.warn), "Map an input to %s (Esc cancels, Backspace unbinds)%s",
                               launcher_i18n_text(psx_label(m->capture_target)), map_all_suffix(m));
    }
}

// ---- the other profiles -----------------------------------------------------------------------

// The host keeps its own binding tables (the NES host may).
bool host_tables(const LauncherModel *m) { return m->nes_own_binds != 0; }

// Serves every profile but PlayStation, in one of three cell layouts: one pad button, one key
// button or two key slots. After the table it also runs the Auto Map sequence, which advances only
// while this function is being called for the player that started it.
void generic_table(LauncherModel *m, const LauncherTheme &th, int p) {
    launcher_binds_refresh(m);
    const bool own = host_tables(m);
    const bool n64 = m->profile && m->profile->id && std::strcmp(m->profile->id, "n64") == 0;
    // A host with its own tables gets one slot even under the n64 profile, because that test comes
    // first.
    const int slots = own ? 1 : n64 ? 2 : 1;
    const bool pad_mode = (own || n64) && m->settings.player_source[p] == kSourceGamepad;
    ImGui::TextColored(theme_vec(th.text), "%s %d",
                       launcher_i18n_text(own || n64 ? "INPUT BINDINGS - PLAYER" : "KEYBOARD BINDINGS - PLAYER"), p + 1);
    const int n = std::clamp(launcher_model_active_button_count(m, p), 0, int(LAUNCHER_MAX_BUTTONS));
    const float label_w = label_column(m, n, 70.0f);
    const float cell_w = slots == 1 ? label_w + 160.0f + kCellPad : label_w + 118.0f + kSlotGap + 118.0f + kCellPad;
    // As many cells as fit, from 1 to 4. With a label width of 70 a single-slot cell takes 246
    // pixels, so 1000 pixels give 4 columns and 600 give 2; the lower bound keeps the count valid
    // when the window is narrower than a cell.
    const int columns = std::clamp(int(ImGui::GetContentRegionAvail().x / cell_w), 1, 4);
    const bool capture = m->capture_active && !m->capture_shortcut;
    if (ImGui::BeginTable("binds", columns)) {
        for (int i = 0; i < n; ++i) {
            ImGui::TableNextColumn();
            ImGui::PushID(i);
            cell_label(th, input_label(m, i), label_w);
            if (slots == 1 && pad_mode) {
                ImGui::PushID("pad");
                char text[96];
                const int code = own ? m->settings.pad_binds[p][i] : 0;
                // The host's own pad codes are numbers in the settings and have to be turned into
                // text here, while the model's labels are ready to show.
                if (own) settings_pad_label(code, text, sizeof text);
                else std::snprintf(text, sizeof text, "%s", m->pad_labels[p][i][0] ? m->pad_labels[p][i] : "(unbound)");
                const bool capturing = capture && m->capture_pad && m->capture_target == i;
                if (capturing) push_accent(th);
                if (ImGui::Button(capturing ? "[ press a button... ]" : text, ImVec2(160.0f, 0.0f)))
                    launcher_model_begin_pad_capture(m, i);
                if (capturing) ImGui::PopStyleColor(4);
                ImGui::PopID();
            } else if (slots == 1) {
                const char *name = nullptr;
                if (own) {
                    const int code = m->settings.key_binds[p][i];
                    // Codes of 0 or below are unbound and never reach SDL; an empty name for a
                    // code SDL cannot name is shown the same way.
                    name = code > 0 ? SDL_GetScancodeName(SDL_Scancode(code)) : "";
                    if (!name || !*name) name = "(unbound)";
                } else {
                    name = m->key_labels[p][i][0] ? m->key_labels[p][i] : "(unbound)";
                }
                const bool capturing = capture && !m->capture_pad && m->capture_target == i;
                if (capturing) push_accent(th);
                char id[64];
                std::snprintf(id, sizeof id, "%s###key", capturing ? "[ press a key... ]" : name);
                if (ImGui::Button(id, ImVec2(160.0f, 0.0f))) launcher_model_begin_capture(m, i);
                if (capturing) ImGui::PopStyleColor(4);
            } else {
                for (int slot = 0; slot < 2; ++slot) {
                    if (slot) ImGui::SameLine(0.0f, kSlotGap);
                    const char *label = slot ? m->alt_key_labels[p][i] : m->key_labels[p][i];
                    const bool capturing =
                        capture && !m->capture_pad && m->capture_target == i && m->capture_slot == slot;
                    if (capturing) push_accent(th);
                    char id[64];
                    // The slot number after ### keeps the two buttons of an input apart even when
                    // both show the same caption.
                    std::snprintf(id, sizeof id, "%s###%d", capturing ? "[ press a key... ]" : label[0] ? label : "(unbound)",
                                  slot);
                    if (ImGui::Button(id, ImVec2(118.0f, 0.0f))) launcher_model_begin_capture_slot(m, i, slot);
                    if (capturing) ImGui::PopStyleColor(4);
                }
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    // The two reset calls count players differently: the model's takes p from 0, the binds' takes
    // p + 1.
    auto reset = [&] {
        if (own) launcher_model_reset_player_bindings(m, p);
        else launcher_binds_reset_player(m, p + 1);
    };
    // An index of -1 means no sequence. One that belongs to another player counts as not running
    // here and stays paused until that player is shown again.
    const bool running = s_automap_i >= 0 && s_automap_player == p;
    if (!running) {
        if (ImGui::Button(launcher_i18n_text("Auto Map All"))) {
            // Only marks the start. running was worked out above, so the first capture begins on
            // the next call.
            s_automap_i = 0;
            s_automap_player = p;
        }
        ImGui::SameLine();
        if (ImGui::Button(launcher_i18n_text("Reset to Defaults"))) reset();
        if (m->capture_active)
            ImGui::TextColored(theme_vec(th.warn), "%s", launcher_i18n_text("Listening... (Esc cancels, Backspace unbinds)"));
        return;
    }
    const int id = m->player_pad_instance[p];
    // Keyboard mapping, or a player without a pad, has nothing to wait for and counts as at rest.
    const bool pad_rest = !pad_mode || id == 0 || launcher_input_gamepad_at_rest(uint32_t(id));
    if (ImGui::IsKeyPressed(ImGuiKey_Escape)) {
        s_automap_i = -1;
        s_automap_player = -1;
    } else if (!m->capture_active && pad_rest) {
        // With n = 3 the index goes 0, 1, 2, starting one capture each time, and at 3 the sequence
        // ends once the last capture is done.
        if (s_automap_i < n) {
            if (pad_mode) launcher_model_begin_pad_capture(m, s_automap_i);
            else launcher_model_begin_capture(m, s_automap_i);
            // From here on the index is one ahead of the input being captured, which the progress
            // line below relies on.
            ++s_automap_i;
        } else {
            s_automap_i = -1;
            s_automap_player = -1;
        }
    }
    if (ImGui::Button(launcher_i18n_text("Cancel Auto Map"))) {
        s_automap_i = -1;
        s_automap_player = -1;
    }
    ImGui::SameLine();
    if (ImGui::Button(launcher_i18n_text("Reset to Defaults"))) reset();
    if (id != 0 && pad_mode && !m->capture_active && !pad_rest) {
        ImGui::TextColored(theme_vec(th.warn), "%s", launcher_i18n_text("Auto Map - release the controller to continue"));
    } else {
        // Steps back to the input now listening: with the index at 3 the line reads 3 of n and
        // names input 2. The lower bounds matter because the code above may have just set the
        // index to -1.
        const int step = std::max(s_automap_i - 1, 0);
        ImGui::TextColored(theme_vec(th.accent), "Auto Map %d/%d - press %s%s", std::max(s_automap_i, 0), n,
                           launcher_i18n_text(input_label(m, step)), pad_mode ? " on the controller" : "");
    }
}

}  // namespace

// Does nothing without a model. A missing profile or id is treated as not PlayStation and gets the
// generic table.
void draw_binding_editor(LauncherModel *m, const LauncherTheme &th) {
    if (!m) return;
    const int p = player_index(m);
    const bool psx = m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0;
    if (!psx) {
        generic_table(m, th, p);
        return;
    }
    // A gamepad source without a chosen pad (empty GUID) still shows the keyboard table.
    if (m->settings.player_source[p] == kSourceGamepad && m->settings.pad_guid[p][0]) psx_gamepad_table(m, th, p);
    else psx_keyboard_table(m, th, p);
}
