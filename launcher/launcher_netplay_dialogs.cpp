// The netplay pages' dialogs before a lobby: "Player Name" with the
// sign-in, "Host Lobby" with its room settings and the create, and
// "Join Direct" by address.
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/launcher_choices.h"
#include "launcher/launcher_netplay_pages.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_shell_netplay.h"
#include "launcher/launcher_shell_pages.h"
#include "launcher/launcher_shell_widgets.h"
#include "launcher/launcher_udp_port.h"

namespace {

// The sign_in_state values told apart here; any other value shows the plain sign-in offer.
enum { kSignInWaiting = 1, kSignedIn = 2, kSignInFailed = 3 };
// The span handed to launcher_udp_find_free_port when an online lobby looks for a port near the
// typed one.
constexpr int kPortSpan = 32;
constexpr int kSpectatorSeats = 4;
constexpr ImGuiWindowFlags kModal = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
constexpr const char *kNameRefused = "That name can't be used. Please pick another one.";

// Cuts the text to the field, always terminates it, and takes null as empty.
template <size_t N> void put(char (&field)[N], const char *text) { std::snprintf(field, N, "%s", text ? text : ""); }

void centre_on_open() {
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
}

// A port text of decimal digits giving 1-65535.
bool port_ok(const char *text) {
    // At most five characters keeps v at 99999 or less, so the sum cannot overflow. Leading zeros
    // are accepted: "00080" gives 80.
    if (!text || !text[0] || std::strlen(text) > 5) return false;
    long v = 0;
    for (const char *p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
    }
    // "0" and "65536" are made of digits but fall outside the port range.
    return v >= 1 && v <= 65535;
}

const char *disc_message(const LauncherModel *m, const char *fallback) {
    return m->disc_check.message[0] ? m->disc_check.message : fallback;
}

// Caps the model's answer at 8, the same upper limit room_settings puts on the chosen player
// count.
int room_max(const LauncherModel *m, bool lan) {
    const int n = launcher_model_netplay_room_max_players(m, lan ? 1 : 0);
    return n > 8 ? 8 : n;
}

// ---- Player Name ---------------------------------------------------------------------------------

void save_name(LauncherModel *m, VorlinLauncherCNetplayCallbacks *np, bool signed_in) {
    void *u = np->user_data;
    const char *name = m->np_name_edit;
    // The name check runs first, and the account is asked only if it passes. A refusal leaves the
    // popup open with the typed name, and nothing has been stored in the settings yet.
    if ((np->check_name && np->check_name(u, name) != 0) ||
        (signed_in && np->set_account_name && np->set_account_name(u, name) != 0)) {
        put(m->np_name_message, kNameRefused);
        return;
    }
    // A signed-in player's name goes to the account and the client; the guest name in the settings
    // stays as it was.
    if (signed_in) {
        if (np->set_player_name) np->set_player_name(u, name);
    } else {
        // The old default has to be built before the setting is overwritten. If the guest name
        // goes from "Ann" to "Bob", a lobby still called "Ann's Lobby" becomes "Bob's Lobby",
        // while a lobby name the player typed is kept.
        char old_default[96];
        std::snprintf(old_default, sizeof old_default, "%s's Lobby", m->settings.lobby_player_name);
        const bool rename = !m->np_lobby_name[0] || std::strcmp(m->np_lobby_name, old_default) == 0;
        std::snprintf(m->settings.lobby_player_name, sizeof m->settings.lobby_player_name, "%s", name);
        // Asked for after the setting is written, so that the new name can take effect in it.
        if (rename) std::snprintf(m->np_lobby_name, sizeof m->np_lobby_name, "%s's Lobby", np_effective_name(m));
        if (np->set_player_name) np->set_player_name(u, m->settings.lobby_player_name);
    }
    ImGui::CloseCurrentPopup();
}

int name_edited(ImGuiInputTextCallbackData *data) {
    // A message about the previous text goes away with the first edit. Each event, edit or not, is
    // then passed on to the emoji handling, whose result ImGui gets.
    if (data->EventFlag == ImGuiInputTextFlags_CallbackEdit)
        static_cast<LauncherModel *>(data->UserData)->np_name_message[0] = 0;
    return emoji_input_callback(data);
}

// ---- Host Lobby ----------------------------------------------------------------------------------

void create_lobby(LauncherModel *m, VorlinLauncherCNetplayCallbacks *np) {
    // Every failure below writes its message and returns with the dialog still open, so the player
    // can correct the entry and try again. The port and address are saved only once the lobby
    // exists.
    void *u = np->user_data;
    // An empty name is not checked, since "Netplay Lobby" takes its place further down.
    if (np->check_name && m->np_lobby_name[0] && np->check_name(u, m->np_lobby_name) != 0) {
        put(m->np_lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
        return;
    }
    if (!launcher_model_netplay_disc_ok(m)) {
        put(m->np_host_status, disc_message(m, "Disc TOC not valid for netplay."));
        return;
    }
    const bool lan = m->np_host_lan != 0;
    // An online lobby first tries to get a server connection. The result is not used here; the
    // connection is asked about again after the create.
    if (!lan && !(np->is_connected && np->is_connected(u))) np_connect_and_list(m);
    char port[16];
    // Works on a copy, so a failed attempt leaves the player's typed port in the field.
    put(port, m->np_port[0] ? m->np_port : "7777");
    char endpoint[96];
    std::snprintf(endpoint, sizeof endpoint, "%s:%s", m->np_host_address[0] ? m->np_host_address : "127.0.0.1", port);
    if (lan) {
        // A LAN lobby uses exactly the typed port or fails, because guests enter that number by
        // hand.
        if (!launcher_udp_port_available(std::atoi(port))) {
            std::snprintf(m->np_host_status, sizeof m->np_host_status,
                          "Port %s is already in use. Choose a different port for this LAN lobby.", port);
            return;
        }
    } else {
        // An online lobby may move to another port. With 7777 typed and 7779 found, the endpoint
        // is rewritten to end in 7779, and the port text follows so that the saved value and the
        // messages agree with it.
        const int free_port = launcher_udp_find_free_port(std::atoi(port), kPortSpan);
        if (free_port < 0 || launcher_endpoint_set_port(endpoint, sizeof endpoint, free_port) != 0) {
            std::snprintf(m->np_host_status, sizeof m->np_host_status, "No free UDP port near %s. Try again.", port);
            return;
        }
        std::snprintf(port, sizeof port, "%d", free_port);
    }
    const char *name = m->np_lobby_name[0] ? m->np_lobby_name : "Netplay Lobby";
    const int max = room_max(m, lan);
    // The count is bounded again for the kind of room being created: 6 players with a maximum of 4
    // become 4, and a count below 2 becomes 2.
    const int players = m->np_room_players > max ? max : m->np_room_players < 2 ? 2 : m->np_room_players;
    // The rollback, prediction and delay choices reach the client before the create call, so they
    // are in place when the lobby is made. Each hook is optional.
    if (np->set_rollback_enabled) np->set_rollback_enabled(u, m->np_rollback_flag);
    if (np->set_input_prediction) np->set_input_prediction(u, m->np_counter_b);
    if (np->set_input_delay) np->set_input_delay(u, m->np_counter_a);
    if (!np->create_lobby) return;
    const int r = np->create_lobby(u, name, endpoint, m->np_host_password, nullptr, lan ? 1 : 0, players);
    // The result -4 is reported as a port conflict. The probe above does not rule it out, as
    // another program can take the port between the probe and the create.
    if (r == -4) {
        if (lan)
            std::snprintf(m->np_host_status, sizeof m->np_host_status,
                          "Port %s is already in use. Choose a different port for this LAN lobby.", port);
        else
            std::snprintf(m->np_host_status, sizeof m->np_host_status, "No free UDP port near %s. Try again.", port);
        return;
    }
    if (r != 0) {
        put(m->np_host_status, "Could not create lobby.");
        return;
    }
    // Stores what was really used, which for an online lobby can be a different port from the
    // typed one.
    put(m->np_port, port);
    put(m->np_lan_endpoint, endpoint);
    put(m->np_preferred_ip, m->np_host_address);
    np_save_network_settings(m);
    m->np_room_size = players;
    // A lobby created without a server connection is treated as a LAN lobby even if online was
    // chosen.
    if (lan || !(np->is_connected && np->is_connected(u))) m->np_lan_lobby = 1;
    m->np_host_status[0] = 0;
    ImGui::CloseCurrentPopup();
}

// The counterpart of name_edited for the lobby name, clearing that field's own error on an edit.
int lobby_name_edited(ImGuiInputTextCallbackData *data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackEdit)
        static_cast<LauncherModel *>(data->UserData)->np_lobby_name_error[0] = 0;
    return emoji_input_callback(data);
}

void room_settings(LauncherModel *m, const LauncherTheme *th, VorlinLauncherCNetplayCallbacks *np) {
    void *u = np->user_data;
    const bool lan = m->np_host_lan != 0;
    bool fixed_by_kind = false;
    int kind = 0;
    // When the client offers link lobbies, the lobby type decides the player count and the count
    // box below is locked.
    if (np->link_lobbies_available && np->link_lobbies_available(u)) {
        kind = np->lobby_kind ? np->lobby_kind(u) : 0;
        static const char *const kKinds[] = {"Standard \xE2\x80\x94 1 console, 2 players",
                                             "Wirebridge \xE2\x80\x94 2 consoles, 4 players"};
        ImGui::SetNextItemWidth(320.0f);
        // The kind is read from the client on each frame, so a pick lasts only through
        // set_lobby_kind; without that hook the box falls back on the next frame.
        if (ImGui::Combo("Lobby Type", &kind, kKinds, 2) && np->set_lobby_kind) np->set_lobby_kind(u, kind);
        if (kind == 1) ImGui::TextColored(theme_vec(th->text_dim), "%s", "P1/P2 on console A, P3/P4 on console B");
        // Written on every frame, not just on a change, so the count cannot drift from the type: 4
        // players for kind 1, otherwise 2.
        m->np_room_players = kind == 1 ? 4 : 2;
        fixed_by_kind = true;
    }
    const int max = room_max(m, lan);
    const int online_max = room_max(m, false);
    if (m->np_room_players < 2) m->np_room_players = 2;
    if (m->np_room_players > 8) m->np_room_players = 8;
    // Switching from online to LAN can lower the maximum, and a count of 6 then drops to 4 if that
    // is the new limit. A maximum below 2 is ignored here, so the count does not fall under 2.
    if (m->np_room_players > max && max >= 2) m->np_room_players = max;
    // With a maximum under 3 there is just one possible count, so the box is shown but cannot be
    // opened.
    const bool disabled = fixed_by_kind || max < 3;
    ImGui::BeginDisabled(disabled);
    char current[8];
    std::snprintf(current, sizeof current, "%d", m->np_room_players);
    ImGui::SetNextItemWidth(90.0f);
    if (ImGui::BeginCombo("Max Players", current)) {
        for (int n = 2; n <= max; ++n) {
            char item[8];
            std::snprintf(item, sizeof item, "%d", n);
            if (ImGui::Selectable(item, n == m->np_room_players)) {
                m->np_room_players = n;
                // The client answers a new player count with the rollback setting to use. A
                // negative answer, or no hook, leaves the present setting alone.
                const int rollback = np->set_player_count ? np->set_player_count(u, n) : -1;
                if (rollback >= 0) m->np_rollback_flag = rollback;
            }
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
    // Puts the hint beside the box. When there is no hint, the NewLine in the last branch undoes
    // this, so the next item does not land on the same line.
    ImGui::SameLine();
    if (lan && max < online_max) {
        ImGui::TextColored(theme_vec(th->text_dim), "(LAN / Direct IP rooms are %d-player)", max);
        ImGui::TextColored(theme_vec(th->text_dim), "Host online for up to %d players.", online_max);
    } else if (disabled) {
        ImGui::TextColored(theme_vec(th->text_dim), "%s",
                           fixed_by_kind ? (kind == 1 ? "(set by lobby type)" : "(one console seats 2)")
                                         : "(this game is 2-player)");
    } else {
        ImGui::NewLine();
    }
    // Spectators are offered for online rooms only, and only when the choice can be both read and
    // written. The box holds no state of its own: it is read from the client on each frame.
    if (!lan && np->spectators_allowed && np->set_spectators_allowed) {
        bool allow = np->spectators_allowed(u) != 0;
        if (ImGui::Checkbox("Allow Spectators", &allow)) np->set_spectators_allowed(u, allow ? 1 : 0);
        ImGui::SameLine();
        ImGui::TextColored(theme_vec(th->text_dim), "up to %d, on top of the players", kSpectatorSeats);
    }
}

void address_fields(LauncherModel *m, const LauncherTheme *th) {
    ImGui::TextUnformatted("Advertised IP Address");
    ImGui::SetNextItemWidth(320.0f);
    // A list makes sense only with a choice of two or more; otherwise the address is shown in a
    // read-only field for copying.
    if (m->np_host_address_count >= 2) {
        if (ImGui::BeginCombo("##host_address", m->np_host_address)) {
            // No more than eight rows are read, whatever the count says.
            for (int i = 0; i < m->np_host_address_count && i < 8; ++i) {
                const HostAddressEntry &e = m->np_host_addresses[i];
                char item[160];
                // ImGui hides what follows "##" but uses it for the item's ID, so rows with equal
                // text stay distinct.
                if (e.label[0])
                    std::snprintf(item, sizeof item, "%s (%s)##a%d", e.label, e.address, i);
                else
                    std::snprintf(item, sizeof item, "%s##a%d", e.address, i);
                if (ImGui::Selectable(item, std::strcmp(e.address, m->np_host_address) == 0)) {
                    // The pick becomes both the address for this lobby and the remembered
                    // preference, and is saved at once.
                    put(m->np_host_address, e.address);
                    put(m->np_preferred_ip, e.address);
                    np_save_network_settings(m);
                }
            }
            ImGui::EndCombo();
        }
    } else {
        np_copyable_readonly_input("##host_address", m->np_host_address, sizeof m->np_host_address, *th);
    }
    ImGui::TextUnformatted("Port");
    ImGui::SetNextItemWidth(120.0f);
    // CharsDecimal also lets through signs and the decimal point, so port_ok still has to judge
    // the text before a lobby can be created.
    ImGui::InputText("##host_port", m->np_port, sizeof m->np_port, ImGuiInputTextFlags_CharsDecimal);
    // Saves once when the player leaves the field after a change, not on each keystroke.
    if (ImGui::IsItemDeactivatedAfterEdit()) np_save_network_settings(m);
}

}  // namespace

void draw_netplay_player_modal(LauncherModel *m, const LauncherTheme *th) {
    VorlinLauncherCNetplayCallbacks *np = np_client(m);
    if (!np || !th) return;
    void *u = np->user_data;
    const char *title = "Player Name";
    // Serves the open request once; the popup then stays open by ImGui's own state until it is
    // closed from inside.
    if (m->np_name_open) {
        ImGui::OpenPopup(title);
        m->np_name_open = 0;
    }
    centre_on_open();
    if (!ImGui::BeginPopupModal(title, nullptr, kModal)) return;
    // Both hooks are required, since the state is read on every frame. Without them the state is 0
    // and only the guest name field is shown.
    const bool sign_in = np->sign_in_supported && np->sign_in_state && np->sign_in_supported(u);
    const int state = sign_in ? np->sign_in_state(u) : 0;
    const char *label = "Player name";
    if (sign_in && state == kSignedIn) {
        const char *account = np->account_name ? np->account_name(u) : nullptr;
        const char *handle = np->account_handle ? np->account_handle(u) : nullptr;
        char shown[128];
        emoji_display(account && account[0] ? account : "Signed in", shown, sizeof shown);
        ImGui::TextColored(theme_vec(th->text_dim), "%s", "Signed in as");
        ImGui::SameLine();
        ImGui::TextUnformatted(shown);
        if (handle && handle[0]) ImGui::TextColored(theme_vec(th->text_dim), "@%s", handle);
        if (ImGui::Button("Sign out")) {
            if (np->sign_out) np->sign_out(u);
            m->np_name_message[0] = 0;
        }
        label = "Display name (other players see this)";
    } else if (sign_in && state == kSignInWaiting) {
        ImGui::TextUnformatted("Waiting for Discord\xE2\x80\xA6");
        ImGui::TextColored(theme_vec(th->text_dim), "%s",
                           "Finish signing in on the page that opened in your browser, then come back here.");
    } else if (sign_in) {
        ImGui::TextWrapped("%s", "Sign in with Discord so your name is yours across sessions. Optional \xE2\x80\x94 "
                                 "you can play as a guest.");
        // begin_sign_in only starts the process; its progress shows up through sign_in_state on
        // later frames. A failure to start is kept in np_name_message because the state need not
        // change for it.
        if (ImGui::Button("Sign in with Discord") && np->begin_sign_in) {
            if (np->begin_sign_in(u) != 0) {
                const char *why = np->sign_in_error ? np->sign_in_error(u) : nullptr;
                put(m->np_name_message, why && why[0] ? why : "Could not start the sign-in.");
            } else {
                m->np_name_message[0] = 0;
            }
        }
        // A sign-in that started and then failed is reported from the client's own text, for as
        // long as the state says so.
        if (state == kSignInFailed) {
            const char *why = np->sign_in_error ? np->sign_in_error(u) : nullptr;
            if (why && why[0]) ImGui::TextColored(theme_vec(th->warn), "%s", why);
        }
    }
    ImGui::TextUnformatted(label);
    ImGui::SetNextItemWidth(320.0f);
    // With EnterReturnsTrue the call gives true on Enter and not on ordinary edits, so Enter acts
    // like the Save button. The model is passed along for name_edited to clear the message.
    const bool enter = ImGui::InputText(
        "##player_name", m->np_name_edit, sizeof m->np_name_edit,
        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackEdit, name_edited, m);
    if (m->np_name_message[0]) ImGui::TextColored(theme_vec(th->warn), "%s", m->np_name_message);
    if (ImGui::Button("Cancel", ImVec2(120.0f, 0.0f))) {
        // Cancel throws away the typed text. If there is no earlier name to return to, the player
        // is sent back to view 0, as the dialog leaves no way on without a name.
        put(m->np_name_edit, np_effective_name(m));
        if (!m->np_name_edit[0]) {
            m->np_name_prompted = 0;
            launcher_model_set_view(m, 0);
        }
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(!m->np_name_edit[0]);
    const bool save = ImGui::Button("Save", ImVec2(120.0f, 0.0f));
    ImGui::EndDisabled();
    // Disabling the button does not stop the Enter key, so the empty name is tested again here.
    if ((save || enter) && m->np_name_edit[0]) save_name(m, np, sign_in && state == kSignedIn);
    ImGui::EndPopup();
}

void draw_netplay_host_modal(LauncherModel *m, const LauncherTheme *th) {
    VorlinLauncherCNetplayCallbacks *np = np_client(m);
    if (!np || !th) return;
    const char *title = "Host Lobby";
    if (m->np_host_open) {
        ImGui::OpenPopup(title);
        m->np_host_open = 0;
    }
    centre_on_open();
    if (!ImGui::BeginPopupModal(title, nullptr, kModal)) return;
    ImGui::TextUnformatted("Lobby name");
    ImGui::SetNextItemWidth(320.0f);
    ImGui::InputText("##lobby_name", m->np_lobby_name, sizeof m->np_lobby_name, ImGuiInputTextFlags_CallbackEdit,
                     lobby_name_edited, m);
    if (m->np_lobby_name_error[0]) ImGui::TextColored(theme_vec(th->warn), "%s", m->np_lobby_name_error);
    // Runs ahead of the create button, so the player count has been brought into range for the
    // current kind of room before create_lobby reads it.
    room_settings(m, th, np);
    address_fields(m, th);
    ImGui::TextUnformatted("Password (optional)");
    ImGui::SetNextItemWidth(320.0f);
    ImGui::InputText("##host_password", m->np_host_password, sizeof m->np_host_password,
                     ImGuiInputTextFlags_Password);
    if (m->np_host_status[0]) ImGui::TextColored(theme_vec(th->warn), "%s", m->np_host_status);
    if (ImGui::Button("Cancel", ImVec2(120.0f, 0.0f))) {
        m->np_host_open = 0;
        m->np_host_status[0] = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    const bool disc_ok = launcher_model_netplay_disc_ok(m) != 0;
    const char *address = m->np_host_address;
    // The address field can hold the words "Unavailable" or "Detecting..." in place of an address;
    // neither may become part of an endpoint.
    const bool ready = port_ok(m->np_port) && address[0] && std::strcmp(address, "Unavailable") != 0 &&
                       std::strcmp(address, "Detecting...") != 0 && disc_ok;
    ImGui::BeginDisabled(!ready);
    const bool create = ImGui::Button("Create Lobby", ImVec2(160.0f, 0.0f));
    ImGui::EndDisabled();
    // A disabled item does not count as hovered unless this flag is given. The test refers to the
    // last item drawn, so it has to come right after the button.
    if (!disc_ok && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", disc_message(m, "Mount the supported .cue dump for netplay."));
    if (create && ready) create_lobby(m, np);
    ImGui::EndPopup();
}

void draw_netplay_direct_modal(LauncherModel *m, const LauncherTheme *th) {
    VorlinLauncherCNetplayCallbacks *np = np_client(m);
    if (!np || !th) return;
    const char *title = "Join Direct";
    if (m->np_direct_open) {
        ImGui::OpenPopup(title);
        m->np_direct_open = 0;
    }
    centre_on_open();
    ImGui::SetNextWindowSize(ImVec2(560.0f, 0.0f), ImGuiCond_Appearing);
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_NoSavedSettings)) return;
    ImGui::TextWrapped("%s",
                       "Join a LAN/Direct IP lobby by IP (or pick a LAN row from the lobby list after Refresh "
                       "\xE2\x80\x94 hosts announce via UDP broadcast). The host must create with LAN/Direct IP Only "
                       "checked and keep the waiting room open. Use their LAN IP on the same network, or their "
                       "Public IP with UDP port-forwarded to the host PC. Online (Quib) lobbies: join from the "
                       "server list instead.");
    ImGui::SetNextItemWidth(260.0f);
    ImGui::InputText("Host IP", m->np_direct_address, sizeof m->np_direct_address);
    ImGui::SetNextItemWidth(120.0f);
    ImGui::InputText("Port##direct", m->np_direct_port, sizeof m->np_direct_port, ImGuiInputTextFlags_CharsDecimal);
    ImGui::SetNextItemWidth(260.0f);
    ImGui::InputText("Password (optional)##direct", m->np_direct_password, sizeof m->np_direct_password,
                     ImGuiInputTextFlags_Password);
    if (m->np_status[0]) ImGui::TextColored(theme_vec(th->warn), "%s", m->np_status);
    if (ImGui::Button("Cancel", ImVec2(120.0f, 0.0f))) ImGui::CloseCurrentPopup();
    ImGui::SameLine();
    // Join needs a typed host and a valid port; the password may stay empty.
    const bool ready = m->np_direct_address[0] && port_ok(m->np_direct_port);
    ImGui::BeginDisabled(!ready);
    const bool join = ImGui::Button("Join", ImVec2(120.0f, 0.0f));
    ImGui::EndDisabled();
    if (join && ready && np->join_lobby) {
        char target[96], bind[32];
        // The "lan:" prefix marks a direct address for join_lobby. Host "mypc" and port 7777 give
        // "lan:mypc:7777".
        std::snprintf(target, sizeof target, "lan:%s:%s", m->np_direct_address[0] ? m->np_direct_address : "127.0.0.1",
                      m->np_direct_port[0] ? m->np_direct_port : "7777");
        // The guest needs a local UDP port of its own, and it is prepared before the join so that
        // bind can be passed along.
        if (launcher_udp_prepare_guest_bind(bind, sizeof bind) != 0) {
            put(m->np_status, "No free UDP port near 7778. Try again.");
        } else {
            // 0 is success, -2 a wrong password and -3 no answer; other results share the last
            // message. On a failure the dialog stays open with its fields, so the player can try
            // again.
            const int r = np->join_lobby(np->user_data, target, m->np_direct_password, bind);
            if (r == 0) {
                m->np_lan_lobby = 1;
                // Skips the four characters of "lan:", so the stored endpoint is plain host and
                // port, the same form create_lobby stores.
                put(m->np_lan_endpoint, target + 4);
                // The host's chosen size is not returned by the join, so the LAN maximum is taken.
                m->np_room_size = room_max(m, true);
                m->np_status[0] = 0;
                ImGui::CloseCurrentPopup();
            } else if (r == -2) {
                put(m->np_status, "Incorrect password.");
            } else if (r == -3) {
                put(m->np_status, "No response from that IP:port. Check the host is in the LAN waiting room, UDP is "
                                  "forwarded, and the firewall allows the game port.");
            } else {
                put(m->np_status, "Could not join (lobby full, already started, or game/version mismatch).");
            }
        }
    }
    ImGui::EndPopup();
}
