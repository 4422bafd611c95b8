// The shell's functions over the host's netplay client: the name others
// see, a copyable read-only field, the lobby server's connect and list,
// the automatch queue, the network settings file and the player-name
// modal's opening. Without a client each falls back to the launcher's
// own state or does nothing.
#include <imgui.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "core/file_write.h"
#include "launcher/launcher_shell_netplay.h"
#include "launcher/launcher_shell_widgets.h"

bool g_lobby_settings_synced = false;

namespace {

// The one sign_in_state result that lets the account name win; any other state leaves the typed
// name in use.
constexpr int kSignedIn = 2;
constexpr float kReadonlyFrameShade = 0.65f;

// Scales the colour and keeps its alpha: a channel of 0.40 at 0.65 becomes 0.26.
ImVec4 shaded(const LauncherColor &c, float k) { return ImVec4(c.r * k, c.g * k, c.b * k, c.a); }

// Cuts text that is too long at size - 1 characters and terminates it; null becomes an empty
// field.
void put(char *field, size_t size, const char *text) { std::snprintf(field, size, "%s", text ? text : ""); }

}  // namespace

// The result belongs to the client or the model, so a caller that keeps it should copy it. An
// account name that is null or empty falls through to the typed one.
const char *np_effective_name(const LauncherModel *m) {
    if (!m) return "";
    const VorlinLauncherCNetplayCallbacks *np = m->netplay;
    if (np && np->sign_in_state && np->account_name && np->sign_in_state(np->user_data) == kSignedIn) {
        const char *account = np->account_name(np->user_data);
        if (account && account[0]) return account;
    }
    return m->settings.lobby_player_name;
}

void np_copyable_readonly_input(const char *label, char *text, size_t capacity, const LauncherTheme &th) {
    const ImVec4 frame = shaded(th.bg_raised, kReadonlyFrameShade);
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(th.text_dim));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, frame);
    // The same shade for all three states keeps the field from reacting like an editable one. The
    // pop count below must match these four pushes.
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, frame);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, frame);
    ImGui::InputText(label, text, capacity, ImGuiInputTextFlags_ReadOnly);
    ImGui::PopStyleColor(4);
}

void np_connect_and_list(LauncherModel *m) {
    if (!m || !m->netplay) return;
    VorlinLauncherCNetplayCallbacks *np = m->netplay;
    void *u = np->user_data;
    const char *typed = m->settings.lobby_player_name;
    // The name goes to the client before any connection is started.
    if (typed[0] && np->set_player_name) np->set_player_name(u, typed);
    const bool connected = np->is_connected && np->is_connected(u);
    const bool local_mode = np->lobby_kind && np->lobby_kind(u) != 0;
    // No connection is made when the lobby kind is non-zero, the client has no server address
    // callback, or it is already connected. The list is only refreshed, and the status line is
    // left alone.
    if (local_mode || !np->lobby_server_url || connected) {
        if (np->refresh_lobby_list) np->refresh_lobby_list(u);
        m->np_listing = 1;
        return;
    }
    const char *url = np->lobby_server_url(u);
    if (np->set_lobby_server_url) np->set_lobby_server_url(u, url ? url : "");
    if (np->connect_lobby_server) np->connect_lobby_server(u);
    if (np->refresh_lobby_list) np->refresh_lobby_list(u);
    m->np_listing = 1;
    put(m->np_status, sizeof m->np_status, "Connecting to lobby server\xE2\x80\xA6");
}

void np_automatch_queue(LauncherModel *m, const char *queue) {
    if (!m || !m->netplay || !m->netplay->join_queue) return;
    VorlinLauncherCNetplayCallbacks *np = m->netplay;
    // Zero means the queue was joined, which clears any older message.
    if (np->join_queue(np->user_data, queue ? queue : "") == 0) {
        m->np_status[0] = 0;
        return;
    }
    const char *error = np->last_error ? np->last_error(np->user_data) : nullptr;
    put(m->np_status, sizeof m->np_status, error && error[0] ? error : "Could not join the automatch queue.");
}

void np_save_network_settings(LauncherModel *m) {
    if (!m) return;
    // mkdir creates one level at a time, so the parent comes first. A folder that already exists
    // is fine; any other error gives up on saving.
    for (const char *folder : {"saves", "saves/netplay"})
        if (mkdir(folder, 0755) != 0 && errno != EEXIST) return;
    char text[512];
    // The preferred address falls back to the host address when it is empty.
    const int n = std::snprintf(text, sizeof text, "lobby_url=%s\npreferred_ip=%s\npreferred_port=%s\n",
                                m->np_lobby_address, m->np_preferred_ip[0] ? m->np_preferred_ip : m->np_host_address,
                                m->np_port);
    // snprintf returns the length it needed, so 512 or more means the text was cut; it is dropped
    // rather than saved incomplete.
    if (n < 0 || size_t(n) >= sizeof text) return;
    // Written whole under a temporary name: a failed write keeps the old
    // file, and nothing is reported.
    char reason[128];
    file_write_all(kNpNetworkSettingsPath, text, size_t(n), 0, reason, sizeof reason);
}

void np_open_name_modal(LauncherModel *m) {
    if (!m) return;
    // Editing works on this copy, so the name in use is not touched while the user types.
    put(m->np_name_edit, sizeof m->np_name_edit, np_effective_name(m));
    m->np_name_message[0] = 0;
    m->np_name_open = 1;
}
