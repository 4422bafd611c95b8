// The lobby view's "Lobby Settings" dialog (the room's addresses or lobby
// server, and the match settings the host sets: connection type, input
// delay, prediction window, multitap analog) and the seat swap asked of
// this player with its 30-second decline window on the shell's clock.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_lobby_pages.h"
#include "launcher/launcher_shell_frame.h"
#include "launcher/launcher_shell_netplay.h"
#include "launcher/launcher_shell_widgets.h"

namespace {

// Bounds in frames, applied both to values read from the client and to values typed into the
// fields.
constexpr int kDelayMin = 2, kDelayMax = 20, kPredictionMin = 2, kPredictionMax = 16;
constexpr double kDeclineSeconds = 30.0;
constexpr const char *kDefaultPort = "7777";
// Auto-resize fits the window to whichever rows are shown, and leaving out saved settings keeps
// its place and size out of ImGui's ini file.
constexpr ImGuiWindowFlags kModal = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;

// A point on the shell's clock, not a duration. It outlives the popup, which is how later requests
// get declined without one.
double s_decline_until = 0.0;  // swap requests are answered "keep" until then

constexpr const char *kPortForwardHelp =
    "Direct IP over the internet needs UDP port forwarding on your router.\n\n1. On your router, forward the Port shown "
    "above (UDP) from the Public IP Address to this PC's LAN IP Address.\n2. Remote friends Join Direct with your "
    "Public IP and that Port.\n3. Players on your local network can keep using the LAN IP Address.\n\nRouter menus "
    "differ (Port Forwarding, Virtual Server, or NAT). Leave the lobby open while they connect.";
constexpr const char *kDelayTip =
    "Off (default): at match start the host sets input delay from the highest peer latency in the lobby.\n\nOn: use "
    "the frame value to the right for every player.";
// The literal is split after some escapes because a hex escape takes in every hex digit that
// follows: "\xA7" joined to "59" would be read as one oversized character.
constexpr const char *kDelayHelp =
    "Committed input delay D (send lead / buffer).\n\nWith rollback (Disable Rollback off), auto D from max peer RTT "
    "(\xC2\xA7" "59/\xC2\xA7" "60 WAN-aware):\n  0\xE2\x80\x93" "50 ms \xE2\x86\x92 3, 50\xE2\x80\x93" "80 \xE2\x86\x92 4, "
    "80\xE2\x80\x93" "120 \xE2\x86\x92 6,\n  120\xE2\x80\x93" "160 \xE2\x86\x92 7, then steps up (floor 3).\nForced "
    "TURN floors at 6 (lobby RTT underestimates the relay path).\n\nWith delay-sync (Disable Rollback on), auto D "
    "covers one-way RTT at 60 Hz plus a 3-frame jitter pad:\n  D = ceil(RTT_ms / 33.3) + 3  (min 3, max 20)\n\nToo "
    "low stalls when packets arrive late. Too high adds input lag for everyone.";
constexpr const char *kPredictionTip =
    "Rollback invent runway P. Off (default): host sets P from peer RTT at match start. On: use the frame value to "
    "the right.\n\nLocked when Disable Rollback is on (delay-sync).";
constexpr const char *kPredictionHelp =
    "How far ahead of the remote tip a peer may invent hold-last inputs before stalling (phase_lock).\n\nTip: "
    "prediction should be 4 + delay.\n\nAuto (checkbox off): P = 4 + D (clamped 6..16).\nManual: keep the same "
    "relationship unless you are deliberately tuning.\n\nOutside this window the fast peer freezes until the buffer "
    "refills; sustained freezes raise delay.";
constexpr const char *kMultitapTip =
    "Host-enforced DualShock sticks on multitap tap seats for this match (match_caps.multitap_analog). Off = "
    "faithful digital taps. Peers apply the host setting at launch.";

// The button is a hover spot and its click is ignored. The flag keeps the help readable for
// guests, whose match settings are drawn disabled. Ids such as "?##input_delay_help" show the same
// "?" yet stay distinct.
void help_button(const char *id, const char *text) {
    ImGui::SameLine();
    ImGui::SmallButton(id);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

void room_section(LauncherModel *m, const LauncherTheme *th, VorlinLauncherCNetplayCallbacks *np) {
    void *u = np->user_data;
    ImGui::TextColored(theme_vec(th->accent_text), "%s", "ROOM");
    // Direct and LAN rooms show what a friend must type to join; other rooms name the lobby server
    // and leave the address lookup alone.
    if (m->np_lan_lobby || m->netplay_mode == 1) {
        static char ip[96], port[16];
        lobby_endpoint_split(m->np_lan_endpoint, ip, sizeof ip, port, sizeof port);
        if (!m->lobby_public_address_fetched) {
            // Set before the call so that a failed lookup is not repeated on every frame. Another
            // attempt needs this flag cleared.
            m->lobby_public_address_fetched = 1;
            m->lobby_public_address[0] = '\0';
            // A failed call may have left something in the buffer, so it is emptied again; empty
            // is what the display below takes as unknown.
            if (!np->public_address || !np->public_address(u, m->lobby_public_address, sizeof m->lobby_public_address))
                m->lobby_public_address[0] = '\0';
        }
        static char public_ip[64];
        // The placeholder goes into a separate buffer, so the model's field never holds
        // "Unavailable" as if it were an address.
        std::snprintf(public_ip, sizeof public_ip, "%s", m->lobby_public_address[0] ? m->lobby_public_address : "Unavailable");
        np_copyable_readonly_input("LAN IP Address", ip, sizeof ip, *th);
        np_copyable_readonly_input("Port", port, sizeof port, *th);
        np_copyable_readonly_input("Public IP Address", public_ip, sizeof public_ip, *th);
        help_button("?##port_forward_help", kPortForwardHelp);
        return;
    }
    // The client's own answer comes first, then the address stored in the model, then a generic
    // label, so the field is not blank when the client gives no URL.
    const char *url = np->lobby_server_url ? np->lobby_server_url(u) : nullptr;
    static char server[256];
    std::snprintf(server, sizeof server, "%s",
                  url && url[0] ? url : (m->np_lobby_address[0] ? m->np_lobby_address : "lobby server"));
    np_copyable_readonly_input("Lobby Server", server, sizeof server, *th);
}

// The match settings read from the client the first time the dialog shows.
void sync_match_settings(LauncherModel *m, VorlinLauncherCNetplayCallbacks *np) {
    // While the flag is set the model's values belong to the user's edits; reading the client on
    // every frame could overwrite them. Clearing it makes the next draw load them again.
    if (g_lobby_settings_synced) return;
    g_lobby_settings_synced = true;
    void *u = np->user_data;
    // Values outside the range are pulled in, so a reported delay of 0 becomes 2 and 25 becomes
    // 20. A missing getter leaves the model's value as it was.
    if (np->input_delay) m->np_counter_a = std::clamp(np->input_delay(u), kDelayMin, kDelayMax);
    if (np->input_prediction) m->np_counter_b = std::clamp(np->input_prediction(u), kPredictionMin, kPredictionMax);
    if (np->rollback_enabled) m->np_rollback_flag = np->rollback_enabled(u) ? 1 : 0;
    // These two are read for mode 2 rooms that are not LAN lobbies; elsewhere the model keeps what
    // it has.
    if (m->netplay_mode == 2 && !m->np_lan_lobby) {
        if (np->lobby_option_a) m->online_option_a = np->lobby_option_a(u) ? 1 : 0;
        if (np->lobby_option_b) m->online_option_b = np->lobby_option_b(u) ? 1 : 0;
    }
}

void connection_type(VorlinLauncherCNetplayCallbacks *np) {
    // The list cannot be drawn without all three getters. The setter is optional: without it the
    // choices are shown but picking one has no effect.
    if (!np->connection_type_count || !np->connection_type_at || !np->connection_type) return;
    void *u = np->user_data;
    const int current = np->connection_type(u);
    const int count = np->connection_type_count(u);
    // Stays in place when the current id is not in the client's list or its entry has no name.
    const char *preview = "Unsupported connection type";
    // The closed combo has to show the current name, so the list is searched once before the combo
    // begins.
    for (int i = 0; i < count; ++i) {
        int id = -1;
        const char *name = np->connection_type_at(u, i, &id);
        if (name && id == current) preview = name;
    }
    ImGui::TextUnformatted("Connection type");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(220.0f);
    if (!ImGui::BeginCombo("##connection_type", preview)) return;
    for (int i = 0; i < count; ++i) {
        int id = -1;
        const char *name = np->connection_type_at(u, i, &id);
        if (!name) continue;
        // The index keeps two entries with the same name from sharing an ImGui identity.
        ImGui::PushID(i);
        // The client gets the entry's id, which need not equal its place in the list.
        if (ImGui::Selectable(name, id == current) && np->set_connection_type) np->set_connection_type(u, id);
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

// A checkbox enabling a frame field kept within lo..hi, sent on change and
// when editing ends.
void frame_row(const char *label, const char *check_id, const char *field_id, const char *tip, const char *help_id,
               const char *help, int *manual, int *value, int lo, int hi, void (*send)(void *, int), void *u) {
    ImGui::TextUnformatted(label);
    ImGui::SameLine();
    ImGui::TextDisabled("%s", "(frames)");
    ImGui::SameLine();
    bool on = *manual != 0;
    // Ticking the box changes the manual flag in the model and sends nothing by itself; send
    // carries the frame value alone.
    if (ImGui::Checkbox(check_id, &on)) *manual = on ? 1 : 0;
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", tip);
    ImGui::SameLine();
    // An unticked row still shows its number but refuses edits.
    ImGui::BeginDisabled(!on);
    ImGui::SetNextItemWidth(110.0f);
    // Editing a copy means the model never receives an out-of-range number: typing 35 for the
    // delay gives v = 35, which is clamped to 20 and then stored.
    int v = *value;
    const bool changed = ImGui::InputInt(field_id, &v, 1, 1);
    // Asks about the last item, so it must stay directly after the input field and ahead of the
    // help button.
    const bool ended = ImGui::IsItemDeactivatedAfterEdit();
    v = std::clamp(v, lo, hi);
    if (changed) *value = v;
    // Sending again when editing ends repeats the stored, clamped value, so the client finishes
    // with the number the model holds.
    if ((changed || ended) && send) send(u, *value);
    ImGui::EndDisabled();
    help_button(help_id, help);
}

void match_section(LauncherModel *m, const LauncherTheme *th, VorlinLauncherCNetplayCallbacks *np, bool is_host) {
    void *u = np->user_data;
    ImGui::TextColored(theme_vec(th->accent_text), "%s", "MATCH SETTINGS");
    if (!is_host) {
        ImGui::SameLine(0.0f, 0.0f);
        ImGui::TextColored(theme_vec(th->text_dim), "%s", " (set by the host)");
    }
    // Has to run before the widgets, so the first frame already shows the client's values rather
    // than stale ones.
    sync_match_settings(m, np);
    // Guests see the same settings greyed out. Tooltips inside still work because they ask for
    // hover on disabled items.
    ImGui::BeginDisabled(!is_host);
    connection_type(np);
    frame_row("Manual Input Delay", "##manual_delay", "##input_delay", kDelayTip, "?##input_delay_help", kDelayHelp,
              &m->manual_delay, &m->np_counter_a, kDelayMin, kDelayMax, np->set_input_delay, u);
    // Prediction applies to rollback, so it locks when that is off. Nested disabling adds up: for
    // a guest this block stays disabled even with rollback on.
    ImGui::BeginDisabled(!m->np_rollback_flag);
    frame_row("Manual Input Prediction", "##manual_prediction", "##input_prediction", kPredictionTip,
              "?##input_prediction_help", kPredictionHelp, &m->manual_prediction, &m->np_counter_b, kPredictionMin,
              kPredictionMax, np->set_input_prediction, u);
    ImGui::EndDisabled();
    // Shown when multitap is on in this player's settings and the client knows the option. The
    // value is read from the client on each frame instead of being kept in the model, so a click
    // shows as accepted once the getter returns it.
    if (m->settings.multitap && np->multitap_analog) {
        bool analog = np->multitap_analog(u) != 0;
        if (ImGui::Checkbox("Multitap analog (hack)", &analog) && np->set_multitap_analog)
            np->set_multitap_analog(u, analog ? 1 : 0);
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", kMultitapTip);
    }
    ImGui::EndDisabled();
}

}  // namespace

void lobby_settings_dialog_draw(LauncherModel *m, const LauncherTheme *th, VorlinLauncherCNetplayCallbacks *np,
                                bool is_host) {
    // The model's flag is the request and ImGui holds the real popup state. The check stops the
    // popup from being opened anew on every frame while the flag stays set.
    if (m->lobby_settings_open && !ImGui::IsPopupOpen("Lobby Settings")) ImGui::OpenPopup("Lobby Settings");
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    // The half pivot puts the window's middle on the centre of the viewport. The condition applies
    // it on appearing, so the user can drag the window afterwards.
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // A false result means there is no popup to draw, and EndPopup must not be called then.
    if (!ImGui::BeginPopupModal("Lobby Settings", nullptr, kModal)) {
        m->lobby_settings_open = 0;
        return;
    }
    room_section(m, th, np);
    ImGui::Spacing();
    match_section(m, th, np, is_host);
    ImGui::Spacing();
    if (ImGui::Button("Close", ImVec2(120.0f, 0.0f))) {
        // Both steps are needed: closing the popup with the flag still set would open it again on
        // the next draw.
        m->lobby_settings_open = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Splits inside the caller's buffer: "host:7001" gives "host" and "7001", "host" alone gets the
// default port, and null gives an empty address with the default port. Using the last colon keeps
// earlier ones in the address. address_size must be at least 1, since the copy is searched as a
// string.
void lobby_endpoint_split(const char *endpoint, char *address, size_t address_size, char *port, size_t port_size) {
    std::snprintf(address, address_size, "%s", endpoint ? endpoint : "");
    char *colon = std::strrchr(address, ':');
    if (colon) {
        // A trailing colon, as in "host:", yields an empty port rather than the default.
        std::snprintf(port, port_size, "%s", colon + 1);
        *colon = '\0';
    } else {
        std::snprintf(port, port_size, "%s", kDefaultPort);
    }
}

void lobby_swap_request_draw(VorlinLauncherCNetplayCallbacks *np, int spectator_base) {
    // Both callbacks are required, as a request that could not be answered should not be shown.
    if (!np->pending_swap_request || !np->answer_swap) return;
    void *u = np->user_data;
    // Name and seat are static because the request is read once, when the popup opens, while the
    // text is drawn on each later frame.
    static char name[64];
    static int seat = 0;
    const bool popup = ImGui::IsPopupOpen("Swap seats?");
    // The client is not polled while the popup is up, so a newer request cannot change the
    // question under the player's mouse.
    if (!popup) {
        char asked[64] = {};
        int from = 0;
        if (np->pending_swap_request(u, asked, sizeof asked, &from)) {
            if (lobby_swap_decline_seconds() > 0) {
                // Answered at once without a popup. This does not restart the window, so repeated
                // requests cannot prolong it.
                np->answer_swap(u, 0);
            } else {
                std::snprintf(name, sizeof name, "%s", asked);
                seat = from;
                ImGui::OpenPopup("Swap seats?");
            }
        }
    }
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal("Swap seats?", nullptr, kModal)) return;
    ImGui::Text("%s wants to swap seats with you.", name[0] ? name : "Another player");
    // A base below 1 means there are no spectator seats, so the seat is worded as a player's. Seat
    // 2 reads P3; with a base of 8, seat 9 reads S2.
    if (spectator_base < 1 || seat < spectator_base)
        ImGui::Text("They are in P%d; you would move there.", seat + 1);
    else
        ImGui::Text("They are watching from S%d; you would move there and they would take your seat.",
                    seat - spectator_base + 1);
    if (ImGui::Button("Swap", ImVec2(140.0f, 0.0f))) {
        np->answer_swap(u, 1);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Keep my seat", ImVec2(140.0f, 0.0f))) {
        np->answer_swap(u, 0);
        // Pressing this button is what starts the window; accepting a swap leaves it untouched.
        s_decline_until = launcher_shell_clock() + kDeclineSeconds;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

int lobby_swap_decline_seconds(void) {
    const double left = s_decline_until - launcher_shell_clock();
    // Rounding up this way keeps the result above zero until time is really over, which the swap
    // request check relies on: 12.7 seconds left gives 13, 0.4 gives 1.
    return left > 0.0 ? int(left) + 1 : 0;
}

// Back to the starting value, so a refusal in one lobby does not silence requests in the next.
void lobby_swap_decline_reset(void) { s_decline_until = 0.0; }
