// The footer's bars of the two netplay pages, reached only with a
// netplay client: on the Netplay page Host Lobby, Network Settings,
// Refresh and Join Direct or the automatch button (one "Actions" popup
// when the bar is narrow); on the Lobby page Leave Lobby, the room and
// mods buttons and, for the host, the lobby's PLAY with its input delay
// and prediction window.
#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "launcher/launcher_choices.h"
#include "launcher/launcher_files.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_shell_frame.h"
#include "launcher/launcher_shell_netplay.h"
#include "launcher/launcher_shell_pages.h"
#include "launcher/launcher_shell_widgets.h"

namespace {

// Turns footer presses into model flags, view changes and calls through the netplay client's
// callback table, where many entries may be null and are tested before use. The Netplay bar reads
// the automatch state once a frame and takes its label, enabling, tooltip and press action from
// that one reading; the narrow menu and the wide row share the same action helpers. The Lobby bar
// works from one lobby snapshot. The host's PLAY hands the client its rollback, delay, prediction
// and multitap values before start_match, and launches only if the client then reports a launch
// pending.
enum { kNetplay = 3, kLobby = 7 };

constexpr float kBigH = 46.0f;
// The wide row needs 190 + 12 + 170 + 12 + 120 = 504 pixels on the left and 190 on the right, 694
// in all, so at 708 a gap of 14 remains. Recompute this when a button width changes.
constexpr float kNarrowBar = 708.0f;
// Upper limits for the results of the two lobby formulas below.
constexpr int kDelayMax = 20, kPredictionMax = 16;

struct Automatch {
    bool offered = false; /* the server offers automatch */
    int state = 0;        /* the client's automatch state; 2 and up: ready, 3 queued, 4 offer open */
    // The tooltip reads 1 as nobody else waiting and speaks of others only above 1.
    int waiting = 0;
    int seconds = 0;
};

// The client pointer must not be null. A missing callback leaves its field at 0 or false, so a
// client without automatch shows a disabled button.
Automatch automatch_of(VorlinLauncherCNetplayCallbacks *np) {
    Automatch a;
    void *u = np->user_data;
    a.offered = np->automatch_available && np->automatch_available(u);
    a.state = np->automatch_state ? np->automatch_state(u) : 0;
    a.waiting = np->queue_info ? np->queue_info(u) : 0;
    a.seconds = np->queue_seconds ? np->queue_seconds(u) : 0;
    return a;
}

constexpr int kQueued = 3, kOfferOpen = 4;

// Checks run in order and the first failure ends the press: a disc that is not accepted writes its
// reason to the status line, and a missing player name opens the name modal. Only after both does
// the host dialog open.
void host_lobby(LauncherModel *m) {
    if (!launcher_model_netplay_disc_ok(m)) {
        const char *why =
            m->disc_check.message[0] ? m->disc_check.message : "Mount the supported .cue dump before hosting.";
        launcher_files_copy_text(m->np_status, sizeof m->np_status, why);
        return;
    }
    const char *name = np_effective_name(m);
    if (!name[0]) {
        np_open_name_modal(m);
        return;
    }
    // Mode 1 is LAN / direct IP, which hosts without connecting to the lobby server first.
    if (m->netplay_mode != 1) np_connect_and_list(m);
    np_refresh_host_ip(m);
    // Fills in a default only when the field is empty, so a name set earlier survives. For a
    // player called Ana it gives "Ana's Lobby", cut to the buffer if too long.
    if (!m->np_lobby_name[0]) std::snprintf(m->np_lobby_name, sizeof m->np_lobby_name, "%s's Lobby", name);
    m->np_host_lan = m->netplay_mode == 1;
    m->np_host_open = 1;
}

// Relies on its callers having returned already when there is no client. The address field is
// refilled from the client on each opening, or emptied when the client gives none.
void network_settings(LauncherModel *m) {
    VorlinLauncherCNetplayCallbacks *np = m->netplay;
    const char *url = np->lobby_server_url ? np->lobby_server_url(np->user_data) : nullptr;
    std::snprintf(m->np_lobby_address, sizeof m->np_lobby_address, "%s", url ? url : "");
    m->network_settings_open = 1;
}

void refresh(LauncherModel *m) {
    np_connect_and_list(m);
    // The selection is dropped because an index into the old list could point at another lobby
    // after the reload.
    m->np_lobby_selected = -1;
}

// One button with three actions: it leaves the queue in state 3, answers an open offer with 1 in
// state 4, and otherwise joins the "default" queue. States below 2 do not get here, since both
// bars disable the control for them.
void automatch_press(LauncherModel *m, const Automatch &a) {
    VorlinLauncherCNetplayCallbacks *np = m->netplay;
    if (a.state == kQueued) {
        if (np->leave_queue) np->leave_queue(np->user_data);
    } else if (a.state == kOfferOpen) {
        if (np->answer_match) np->answer_match(np->user_data, 1);
    } else {
        np_automatch_queue(m, "default");
    }
}

// Tests go from the broadest obstacle to the narrowest, so a client without join_queue is reported
// before a server that does not offer automatch.
const char *automatch_tip(const VorlinLauncherCNetplayCallbacks *np, const Automatch &a) {
    if (!np->join_queue) return "This build has no automatch support yet";
    if (!a.offered) return "This lobby server does not offer automatch";
    if (a.state == kOfferOpen) return "Answer the match offer to continue";
    if (a.state == kQueued)
        return a.waiting > 1 ? "Others are waiting in this queue - click to leave"
                             : "Nobody else is waiting yet - click to leave";
    return "Queue for a match against anyone else waiting";
}

}  // namespace

// Takes the latency d in milliseconds. Without rollback, d is divided by 33 and rounded up, raised
// to at least 1, then 3 is added: 100 gives 4 + 3 = 7, 0 gives 4, and from 529 on the cap of 20
// holds. With rollback the steps below run from 3 to 10, so 100 gives 6.
int np_lobby_input_delay(int d, bool rollback) {
    if (!rollback) return std::min(std::max(1, (d + 32) / 33) + 3, kDelayMax);
    if (d < 50) return 3;
    if (d < 80) return 4;
    if (d < 120) return 6;
    if (d < 160) return 7;
    if (d < 200) return 8;
    // This bound is inclusive, unlike those above: 259 gives 9 and 260 gives 10.
    if (d <= 259) return 9;
    return 10;
}

// A delay of 6 gives a window of 10, and from 12 on the cap of 16 holds. Delays under 2 get a flat
// 6, the same as a delay of 2, so the window never falls below 6.
int np_lobby_prediction_window(int delay) { return delay < 2 ? 6 : std::min(delay + 4, kPredictionMax); }

void draw_footer_netplay(LauncherModel *m, const LauncherTheme &th, float row_top, float width) {
    VorlinLauncherCNetplayCallbacks *np = m->netplay;
    if (!np) return;
    const float x0 = ImGui::GetCursorStartPos().x;
    const Automatch a = automatch_of(np);
    char automatch_label[80];
    {
        char raw[80];
        // Shows the queue time as minutes and two-digit seconds: 125 becomes 2:05.
        if (a.state == kQueued)
            std::snprintf(raw, sizeof raw, "\xE2\x9A\xA1 %s %d:%02d", "Queued", a.seconds / 60, a.seconds % 60);
        else
            std::snprintf(raw, sizeof raw, "\xE2\x9A\xA1 %s", "Automatch");
        emoji_display(raw, automatch_label, sizeof automatch_label);
    }
    const bool lan = m->netplay_mode == 1;  // the LAN / direct IP mode joins by address
    // Both conditions are needed: the server must offer automatch and the client must have reached
    // state 2.
    const bool automatch_on = a.offered && a.state >= 2;
    if (width < kNarrowBar) {
        ImGui::SetCursorPos(ImVec2(x0 + width - 160.0f, row_top));
        if (ImGui::Button("Actions##np_footer", ImVec2(160.0f, kBigH))) ImGui::OpenPopup("##netplay_footer_menu");
        if (ImGui::BeginPopup("##netplay_footer_menu")) {
            ImGui::BeginChild("##np_footer_scroll", ImVec2(220.0f, 0.0f), ImGuiChildFlags_AutoResizeY);
            if (ImGui::Selectable("Host Lobby")) host_lobby(m);
            if (ImGui::Selectable("Network Settings")) network_settings(m);
            if (ImGui::Selectable("Refresh")) refresh(m);
            if (lan) {
                if (ImGui::Selectable("Join Direct")) m->np_direct_open = 1;
            } else if (ImGui::Selectable(automatch_label, false,
                                         automatch_on ? ImGuiSelectableFlags_None : ImGuiSelectableFlags_Disabled)) {
                automatch_press(m, a);
            }
            ImGui::EndChild();
            ImGui::EndPopup();
        }
        return;
    }
    float x = x0;
    ImGui::SetCursorPos(ImVec2(x, row_top));
    if (neon_cta("##np_host", "Host Lobby", ImVec2(190.0f, kBigH), true, true)) host_lobby(m);
    x += 190.0f + 12.0f;
    ImGui::SetCursorPos(ImVec2(x, row_top));
    if (ImGui::Button("Network Settings", ImVec2(170.0f, kBigH))) network_settings(m);
    x += 170.0f + 12.0f;
    ImGui::SetCursorPos(ImVec2(x, row_top));
    if (ImGui::Button("Refresh", ImVec2(120.0f, kBigH))) refresh(m);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Reload server lobbies and rescan LAN/Direct IP");
    ImGui::SetCursorPos(ImVec2(x0 + width - 190.0f, row_top));
    if (lan) {
        if (ImGui::Button("Join Direct", ImVec2(190.0f, kBigH))) m->np_direct_open = 1;
        // LAN mode has no queue, so the automatch button and its waiting count are skipped.
        return;
    }
    ImGui::BeginDisabled(!automatch_on);
    char label[112];
    // The part after ## is not drawn but counts towards the button's ID. The longest label needs
    // 79 + 14 + 1 = 94 bytes, which fits.
    std::snprintf(label, sizeof label, "%s##np_automatch", automatch_label);
    if (ImGui::Button(label, ImVec2(190.0f, kBigH))) automatch_press(m, a);
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", automatch_tip(np, a));
    if (a.state == kQueued) {
        // Sets only the horizontal position, so the count lands on the line under the button.
        ImGui::SetCursorPosX(x0 + width - 190.0f);
        ImGui::TextColored(theme_vec(th.text_dim), "%d waiting", a.waiting);
    }
}

void draw_footer_lobby(LauncherModel *m, const LauncherTheme &th, float row_top, float width) {
    VorlinLauncherCNetplayCallbacks *np = m->netplay;
    if (!np) return;
    void *u = np->user_data;
    NpLobbySnapshot lobby{};
    // One snapshot serves the whole bar, so the labels, the tooltips and the start conditions
    // agree within a frame.
    np_lobby_snapshot(m, np, &lobby);
    const float x0 = ImGui::GetCursorStartPos().x;
    float x = x0;
    ImGui::SetCursorPos(ImVec2(x, row_top));
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.72f, 0.20f, 0.24f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.84f, 0.28f, 0.32f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.58f, 0.14f, 0.18f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    const bool leave = ImGui::Button("Leave Lobby", ImVec2(150.0f, kBigH));
    // The count must equal the four pushes above, or the red button colours would leak into later
    // widgets or the style stack would underflow.
    ImGui::PopStyleColor(4);
    if (leave) {
        if (np->leave_lobby) np->leave_lobby(u);
        // The lobby's state in the model is cleared even when the client has no leave_lobby, so
        // the next lobby does not start with open dialogs or an old room size.
        m->np_lan_lobby = 0;
        m->np_room_size = 0;
        m->lobby_settings_open = m->lobby_mods_open = 0;
        m->lobby_public_address_fetched = 0;
        launcher_model_set_view(m, kNetplay);
        // The snapshot describes a lobby just left, so nothing more is drawn from it.
        return;
    }
    x += 150.0f + 12.0f;
    ImGui::SetCursorPos(ImVec2(x, row_top));
    if (ImGui::Button(lobby.is_host ? "Settings##room" : "Room Info", ImVec2(130.0f, kBigH))) {
        g_lobby_settings_synced = false;
        m->lobby_settings_open = 1;
    }
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", lobby.is_host ? "Room address, match settings, and the mod plan"
                                              : "Room address and the settings the host chose");
    x += 130.0f + 12.0f;
    if (m->mod_provider) {
        ImGui::SetCursorPos(ImVec2(x, row_top));
        if (ImGui::Button(lobby.is_host ? "Mods##lobby" : "View Mods", ImVec2(130.0f, kBigH))) m->lobby_mods_open = 1;
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", lobby.is_host ? "Pick the mods everyone in this lobby will run"
                                                  : "See the mods the host has enabled for this lobby");
    }
    // Guests stop here; everything below runs for the host alone.
    if (!lobby.is_host) {
        ImGui::SetCursorPos(ImVec2(x0 + width - 210.0f, row_top + (kBigH - ImGui::GetTextLineHeight()) * 0.5f));
        ImGui::TextColored(theme_vec(th.text_dim), "Waiting for the host to start\xE2\x80\xA6");
        return;
    }
    const bool enough = lobby.player_count >= 2;
    // PLAY needs two players and everyone's mods ready; the tooltip names the missing player
    // first.
    const bool ready = enough && lobby.all_mods_ready;
    ImGui::SetCursorPos(ImVec2(x0 + width - 210.0f, row_top));
    const bool pressed = neon_cta("##lobby_play", "PLAY", ImVec2(210.0f, kBigH), ready, true);
    if (!ready && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", enough ? "Waiting for every player to install this lobby's mods"
                                       : "Waiting for another player to join");
    if (!pressed) return;
    if (np->set_rollback_enabled) np->set_rollback_enabled(u, lobby.rollback);
    // A fixed delay is kept as the client reports it and still feeds the prediction window below.
    int delay = np->input_delay ? np->input_delay(u) : 0;
    if (!lobby.delay_fixed) {
        // Uses the highest peer latency, so the slowest connection sets the delay. At 100 ms with
        // rollback the delay is 6, and the window below becomes 10.
        delay = np_lobby_input_delay(lobby.max_peer_latency_ms, lobby.rollback != 0);
        if (np->set_input_delay) np->set_input_delay(u, delay);
    }
    if (lobby.rollback && !lobby.prediction_fixed && np->set_input_prediction)
        np->set_input_prediction(u, np_lobby_prediction_window(delay));
    if (np->set_multitap_analog) np->set_multitap_analog(u, m->settings.multitap_analog);
    // The client's start reads the settings copy as its launch record.
    const int started =
        np->start_match ? np->start_match(u, reinterpret_cast<const NetplayLaunchSettings *>(&m->settings)) : -1;
    // A client without start_match gives -1 and lands here too. The view stays on the lobby, so
    // the host can press PLAY again.
    if (started != 0) {
        std::snprintf(m->np_status, sizeof m->np_status, "%s",
                      "Could not start lobby (need at least two players, or server rejected start).");
        return;
    }
    // A successful start launches at once only when the client already reports it pending;
    // otherwise this press ends here.
    if (np->launch_pending && np->launch_pending(u)) np_try_launch(m);
}
