// The automatch dialogs: the queue choice and the found match's offer with
// its answer.
#include <imgui.h>

#include <cstdio>

#include "launcher/launcher_netplay_pages.h"
#include "launcher/launcher_shell_netplay.h"
#include "launcher/launcher_shell_pages.h"
#include "launcher/launcher_shell_widgets.h"

namespace {

// The automatch_state values that count as an offer; with any other value the match dialog stays
// closed.
enum { kMatchFound = 2, kWaitingForOpponent = 3 };
constexpr int kUrgentSeconds = 5;
constexpr ImGuiWindowFlags kModal = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;

void centre_on_open() {
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    // The 0.5 pivot puts the window's middle on the viewport's centre. The Appearing condition
    // applies this only as the window opens, so the player can move it afterwards.
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
}

void queue_dialog(LauncherModel *m, const LauncherTheme *th, VorlinLauncherCNetplayCallbacks *np) {
    const char *title = "Automatch";
    // The request is cleared as it is served. Left set, it would open the popup again on the next
    // frame after Cancel.
    if (m->np_automatch_open) {
        ImGui::OpenPopup(title);
        m->np_automatch_open = 0;
    }
    centre_on_open();
    // The wrapped text needs a fixed width to wrap at, so this dialog starts 520 wide, with height
    // 0 meaning fit to content, and does not use kModal's auto-resize.
    ImGui::SetNextWindowSize(ImVec2(520.0f, 0.0f), ImGuiCond_Appearing);
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_NoSavedSettings)) return;
    void *u = np->user_data;
    ImGui::TextWrapped("%s", "Pick a queue. The server owns these settings for the whole match -- both players "
                             "agreed to them by queueing here, so neither side can change them once a pair is found.");
    // Both hooks are needed to list anything; if either is absent the count is 0 and the dialog
    // says there are no queues.
    const int count = np->queue_count && np->queue_at ? np->queue_count(u) : 0;
    if (count <= 0) ImGui::TextColored(theme_vec(th->text_dim), "%s", "This server has no automatch queues.");
    for (int i = 0; i < count; ++i) {
        QueueEntry q{};
        // An entry that cannot be read is skipped before PushID, which keeps the ID stack
        // balanced.
        if (!np->queue_at(u, i, &q)) continue;
        // The entry is filled by the client, so each text is terminated at its last byte before it
        // is read as a C string.
        q.id[sizeof q.id - 1] = 0;
        q.display_name[sizeof q.display_name - 1] = 0;
        q.description[sizeof q.description - 1] = 0;
        q.release[sizeof q.release - 1] = 0;
        // The index is part of the button's ID, so two queues with the same display name remain
        // separate buttons.
        ImGui::PushID(i);
        // A queue without a display name is shown by its id. The width of -1 stretches the button
        // to the right edge.
        if (ImGui::Button(q.display_name[0] ? q.display_name : q.id, ImVec2(-1.0f, 0.0f))) {
            np_automatch_queue(m, q.id);
            ImGui::CloseCurrentPopup();
        }
        if (q.description[0]) ImGui::TextColored(theme_vec(th->text_dim), "%s", q.description);
        if (q.release[0]) ImGui::TextColored(theme_vec(th->text_dim), "Release %s", q.release);
        ImGui::PopID();
    }
    if (ImGui::Button("Cancel", ImVec2(120.0f, 0.0f))) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void match_found(LauncherModel *m, const LauncherTheme *th, VorlinLauncherCNetplayCallbacks *np) {
    const char *title = "Match found";
    void *u = np->user_data;
    const int state = np->automatch_state ? np->automatch_state(u) : 0;
    const bool offered = state == kMatchFound || state == kWaitingForOpponent;
    // np_match_found_shown lets the popup open once per offer. Going from state 2 to state 3 keeps
    // the same popup, and the flag clears when the offer ends so the next one can open it again.
    if (offered && !m->np_match_found_shown) {
        m->np_match_found_shown = 1;
        ImGui::OpenPopup(title);
    }
    if (!offered) m->np_match_found_shown = 0;
    centre_on_open();
    if (!ImGui::BeginPopupModal(title, nullptr, kModal)) return;
    // The offer can end while the popup is on screen. It has to be closed between Begin and End,
    // because CloseCurrentPopup acts on the popup being drawn.
    if (!offered) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    // Starts zeroed, so the texts read as empty when the hook is absent.
    MatchOffer o{};
    const bool have = np->match_offer && np->match_offer(u, &o);
    o.opponent[sizeof o.opponent - 1] = 0;
    o.handle[sizeof o.handle - 1] = 0;
    o.country[sizeof o.country - 1] = 0;
    o.queue[sizeof o.queue - 1] = 0;
    if (have) {
        np_draw_country_flag(th, o.country);
        ImGui::SameLine();
        char shown[128];
        emoji_display(o.opponent[0] ? o.opponent : "Opponent", shown, sizeof shown);
        ImGui::TextUnformatted(shown);
        if (o.handle[0]) ImGui::TextColored(theme_vec(th->text_dim), "@%s", o.handle);
        if (o.queue[0]) ImGui::Text("Queue: %s", o.queue);
        // A negative latency stands for unknown, while 0 is a real value and shows as "~0 ms".
        if (o.latency_ms >= 0)
            ImGui::Text("Estimated latency: ~%d ms", o.latency_ms);
        else
            ImGui::TextUnformatted("Estimated latency: unknown");
    } else {
        ImGui::TextUnformatted("An opponent is ready.");
    }
    // Once this side has accepted, the buttons are gone and only the wait for the other player is
    // shown.
    if (state == kWaitingForOpponent) {
        ImGui::Text("Waiting for %s to accept...", have && o.opponent[0] ? o.opponent : "the other player");
        ImGui::TextColored(theme_vec(th->text_dim), "%s",
                           "If they decline you go back to the front of the queue, not the back.");
    } else {
        // Without offer details the countdown reads 0. The warning colour starts at 5 seconds: 6
        // is still drawn in the normal colour, 5 is not.
        const int left = have ? o.seconds_left : 0;
        ImGui::TextColored(theme_vec(left <= kUrgentSeconds ? th->warn : th->text), "Auto-declines in %ds", left);
        // Answering does not close the dialog; it follows automatch_state on the next frames.
        // ImGui::Button stands first in the condition so that the button is drawn even without an
        // answer_match hook.
        if (ImGui::Button("Accept", ImVec2(120.0f, 0.0f)) && np->answer_match) np->answer_match(u, 1);
        ImGui::SameLine();
        if (ImGui::Button("Decline", ImVec2(120.0f, 0.0f)) && np->answer_match) np->answer_match(u, 0);
        ImGui::TextColored(theme_vec(th->text_dim), "%s",
                           "Declining or letting this lapse puts you on a short queue cooldown.");
    }
    ImGui::EndPopup();
}

}  // namespace

// Meant to be called every frame, even with both dialogs closed, since match_found watches the
// automatch state and opens its popup by itself.
void draw_netplay_automatch_modal(LauncherModel *m, const LauncherTheme *th) {
    VorlinLauncherCNetplayCallbacks *np = np_client(m);
    if (!np || !th) return;
    queue_dialog(m, th, np);
    match_found(m, th, np);
}
