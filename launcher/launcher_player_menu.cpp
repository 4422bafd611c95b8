// The netplay pages' right-click menu on a player's name (ignore, block,
// report the line, the moderation list) and the "Report Message" dialog
// with its reasons.
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_netplay_pages.h"
#include "launcher/launcher_shell_pages.h"
#include "launcher/launcher_shell_widgets.h"
#include "launcher/vorlin_moderation.h"

namespace {

constexpr int kOnlineMode = 2;
constexpr float kReportW = 520.0f;

struct ReportReason {
    const char *code; /* sent to the server */
    const char *label;
};
// A reason is stored and handed on as its position here, so the order is part of the contract with
// the layer that turns positions into codes.
constexpr ReportReason kReasons[] = {
    {"harassment", "Harassment"},     {"hate_speech", "Hate speech"},       {"threats", "Threats"},
    {"sexual_content", "Sexual content"}, {"spam", "Spam"},               {"cheating_claim", "Cheating claim"},
    {"other", "Something else"},
};
constexpr int kReasonCount = int(sizeof kReasons / sizeof kReasons[0]);

// N is taken from the destination array, so longer text is cut to N - 1 characters and always
// terminated. Null becomes an empty string.
template <size_t N> void put(char (&field)[N], const char *text) { std::snprintf(field, N, "%s", text ? text : ""); }

}  // namespace

void np_player_menu(LauncherModel *m, const LauncherTheme *th, const char *account_id, const char *name,
                    const char *message_id) {
    if (!m || m->netplay_mode != kOnlineMode) return;
    // The menu attaches to the last item drawn, so the caller must draw the player's name directly
    // before this call. The popup's ID comes from the current ID stack, so several names in one
    // window need an ID scope each.
    if (!ImGui::BeginPopupContextItem("##player_menu")) return;
    char shown[192];
    emoji_display(name && name[0] ? name : "Player", shown, sizeof shown);
    ImGui::TextUnformatted(shown);
    ImGui::Separator();
    // Ignoring and blocking are stored by account id. Without one the menu only explains this, and
    // it must still close the popup it began before returning.
    if (!account_id || !account_id[0]) {
        ImGui::TextColored(theme_vec(th->text_dim), "%s", "Signed-out players cannot be ignored:");
        ImGui::TextColored(theme_vec(th->text_dim), "%s", "there is no account to remember.");
        ImGui::EndPopup();
        return;
    }
    const int level = vorlin_moderation_level(account_id);
    const bool blocked = level == VORLIN_MODERATION_BLOCKED;
    // The item toggles between ignored and 0. It is ticked at any level from ignored upwards and
    // greyed out while the player is blocked, so a click here cannot lower a block to an ignore.
    if (ImGui::MenuItem("Ignore Player", nullptr, level >= VORLIN_MODERATION_IGNORED, !blocked))
        vorlin_moderation_set(account_id, name, level == VORLIN_MODERATION_IGNORED ? 0 : VORLIN_MODERATION_IGNORED);
    // The flag lets the tooltip appear on the greyed item too; by default ImGui does not report a
    // disabled item as hovered.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", blocked ? "Already blocked, which includes this"
                                        : "Hide their chat. They can still be in your lobby.");
    if (ImGui::MenuItem("Block Player", nullptr, blocked)) {
        // Unblocking goes straight to 0, so a player who was ignored before the block is not
        // ignored afterwards. Only this item is followed by np_push_blocks; a change of ignore is
        // not.
        vorlin_moderation_set(account_id, name, blocked ? 0 : VORLIN_MODERATION_BLOCKED);
        np_push_blocks(m);
    }
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", "Hide their chat, hide them from the lists, and ask the matchmaker not to pair you.");
    VorlinLauncherCNetplayCallbacks *np = np_client(m);
    if (message_id && message_id[0] && np && np->report_message) {
        if (ImGui::MenuItem("Report Message...")) {
            // The id and name are copied into the model because the dialog is drawn in later
            // frames, when this call's arguments may be gone. Reason, note and error are cleared
            // so that nothing carries over from an earlier report.
            put(m->report_message_id, message_id);
            put(m->report_name, name);
            m->report_reason = 0;
            m->report_note[0] = '\0';
            m->report_error[0] = '\0';
            // Only a flag is set here. ImGui ties a popup to the ID stack it is opened from, so
            // draw_netplay_report_modal opens the dialog itself, in its own scope.
            m->report_open = 1;
        }
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", "Send this line to the server's moderation queue. The server records what IT "
                                    "relayed, not text from here.");
    }
    if (ImGui::MenuItem("Moderation list...")) m->moderation_open = 1;
    ImGui::EndPopup();
}

void draw_netplay_report_modal(LauncherModel *m, const LauncherTheme *th) {
    if (!m) return;
    // Turns the flag into an open popup once. The name must match the one given to BeginPopupModal
    // below, in the same ID scope.
    if (m->report_open && !ImGui::IsPopupOpen("Report Message")) ImGui::OpenPopup("Report Message");
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(kReportW, 0.0f));
    if (!ImGui::BeginPopupModal("Report Message", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoResize)) {
        // Reached whenever the dialog is not showing. Clearing the flag keeps a dialog that ImGui
        // closed from being opened again in the next frame.
        m->report_open = 0;
        return;
    }
    ImGui::TextColored(theme_vec(th->text_dim), "%s", "Reporting a message from");
    char shown[192];
    emoji_display(m->report_name, shown, sizeof shown);
    ImGui::TextUnformatted(shown);
    // The stored reason indexes kReasons in the next lines, so a value outside the table falls
    // back to the first row.
    if (m->report_reason < 0 || m->report_reason >= kReasonCount) m->report_reason = 0;
    ImGui::TextUnformatted("Reason");
    ImGui::SetNextItemWidth(-1.0f);
    if (ImGui::BeginCombo("##report_reason", kReasons[m->report_reason].label)) {
        for (int i = 0; i < kReasonCount; ++i)
            if (ImGui::Selectable(kReasons[i].label, i == m->report_reason)) m->report_reason = i;
        ImGui::EndCombo();
    }
    ImGui::TextUnformatted("Anything to add (optional)");
    ImGui::SetNextItemWidth(-1.0f);
    ImGui::InputTextWithHint("##report_note", "What happened, in a sentence", m->report_note, sizeof m->report_note);
    ImGui::TextWrapped("%s", "The server already has the message and records its own copy, along with a little of the "
                             "conversation around it. Nothing is sent from here except the reason and your note.");
    if (m->report_error[0]) ImGui::TextColored(theme_vec(th->warn), "%s", m->report_error);
    if (ImGui::Button("Cancel", ImVec2(120.0f, 0.0f))) {
        // Both steps are needed: with the flag left set, the check at the top would open the
        // dialog again in the next frame.
        m->report_open = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    VorlinLauncherCNetplayCallbacks *np = np_client(m);
    // Evaluated anew each frame, so the button greys out if the client goes away while the dialog
    // is open.
    const bool can_send = np && np->report_message && m->report_message_id[0];
    ImGui::BeginDisabled(!can_send);
    if (ImGui::Button("Send Report", ImVec2(140.0f, 0.0f)) && can_send) {
        m->report_message_id[sizeof m->report_message_id - 1] = '\0';
        const char *ids[1] = {m->report_message_id};
        // The table takes the reason as its position in kReasons; the layer
        // sends that reason's code.
        if (np->report_message(np->user_data, ids, 1, m->report_reason, m->report_note) == 0) {
            // Zero means the report was accepted, and the dialog closes with a note in the page's
            // status line.
            m->report_open = 0;
            m->report_error[0] = '\0';
            put(m->np_status, "Report sent to the moderation queue.");
            ImGui::CloseCurrentPopup();
        } else {
            // On failure the dialog stays open with the reason and note untouched for another try.
            // The error line is drawn above the buttons, so the text appears from the next frame.
            put(m->report_error, "Could not send the report. Are you still connected?");
        }
    }
    ImGui::EndDisabled();
    ImGui::EndPopup();
}
