// The netplay pages' shared functions over the client table: the server's
// error codes, the network settings file's reader, the advertised
// addresses, the blocked accounts' push, the selected lobby's join and
// the match launch.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "launcher/launcher_choices.h"
#include "launcher/launcher_netplay_pages.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_shell.h"
#include "launcher/launcher_shell_netplay.h"
#include "launcher/launcher_shell_pages.h"
#include "launcher/launcher_udp_port.h"
#include "launcher/vorlin_moderation.h"

namespace {

// Carries out the actions the netplay pages share, between the launcher model and the client's
// callback table. np_client is the common gate: when netplay is inactive it yields null and the
// functions give up. Results are reported mostly by writing np_status or opening a dialog through
// model flags. Joining and launching are separate steps: np_join_selected enters a lobby, while
// np_try_launch later takes the launch record, applies mods and sets the model's action. The pages
// call several of these every frame, so errors are cleared once handled and block lists are sent
// only when needed.
constexpr size_t kBlockListBytes = 10496;
// Bounds the indices asked of host_address_at, and so the entries written to np_host_addresses,
// which must have room for this many.
constexpr int kMaxAddresses = 8;

// The last list sent and whether the client was connected when it was.
char s_pushed_blocks[kBlockListBytes];
bool s_was_connected = false;

// Copies at most N - 1 bytes and always terminates; null becomes an empty string. N comes from the
// array type, so a plain pointer is rejected at compile time. The source must not overlap the
// field, because memcpy does the copying.
template <size_t N> void put(char (&field)[N], const char *text) {
    if (!text) text = "";
    const size_t n = std::min(std::strlen(text), N - 1);
    std::memcpy(field, text, n);
    field[n] = 0;
}

struct ErrorText {
    const char *code;
    const char *text;
};

// Codes are matched whole and case-sensitively. A code missing from this table is still shown, as
// "Lobby error:" plus the code. The name rejections and the cooldown are handled before the lookup
// and need no entry.
const ErrorText kServerErrors[] = {
    {"password_invalid", "That password can't be used. Use a shorter one without control characters."},
    {"need_players", "Need two players before starting."},
    {"missing_endpoints", "Peer connection info missing \xE2\x80\x94 have guests rejoin, then retry Play."},
    {"relay_unavailable",
     "Lobby UDP SFU is unavailable. Fix INPUT_RELAY_* on the lobby server (online matches require it)."},
    {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats."},
    {"not_host", "Only the host can start the match."},
    {"not_all_ready", "Lobby server is outdated (ready gate). Retry Play, or redeploy vorlin-net-server main."},
    {"connect_timeout_ice", "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
    {"connect_timeout_lan",
     "LAN connection timed out. Check the address, firewall, and that both players are still in the lobby."},
    {"peer_disconnected", "The other player stopped responding. Rejoin to retry."},
    {"transport_unavailable", "Online transport could not start. This build must include ICE/NAT traversal."},
    {"netplay_start_failed", "Netplay could not start. Check the log and retry."},
    {"disc_mismatch", "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump."},
    {"version_mismatch", "Game version does not match the lobby."},
    {"game_mismatch", "This lobby is for a different game."},
    {"peer_needs_mods",
     "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or turn the mod off."},
    {"need_mods", "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
    {"mod_offer_too_large", "Too many mods installed to announce to the lobby. Remove some and try again."},
};

bool connected(VorlinLauncherCNetplayCallbacks *np) { return np->is_connected && np->is_connected(np->user_data); }

}  // namespace

// Returns the model's own pointer, not a copy, so callers must not free it.
VorlinLauncherCNetplayCallbacks *np_client(const LauncherModel *m) {
    return m && m->netplay_active && m->netplay ? m->netplay : nullptr;
}

// Turns one pending error code into a dialog or a status message, then clears it. Without a
// pending error the model is left untouched, so this can run every frame.
void np_ingest_last_error(LauncherModel *m, VorlinLauncherCNetplayCallbacks *np) {
    if (!m || !np || !np->last_error) return;
    void *u = np->user_data;
    const char *raw = np->last_error(u);
    if (!raw || !raw[0]) return;
    char code[128];
    put(code, raw);  // the layer's text is read at once, never kept
    if (std::strcmp(code, "name_rejected") == 0) {
        // The refused name is emptied before the dialog asks for another, so it does not stay in
        // the settings.
        m->settings.lobby_player_name[0] = 0;
        np_open_name_modal(m);
        put(m->np_name_message, "That name can't be used. Please pick another one.");
    } else if (std::strcmp(code, "lobby_name_rejected") == 0) {
        // Reopens the host dialog with the message beside the lobby name instead of using the
        // status line.
        m->np_host_open = 1;
        put(m->np_lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
    } else if (std::strcmp(code, "cooldown") == 0) {
        const char *why = np->matchmaking_message ? np->matchmaking_message(u) : nullptr;
        std::snprintf(m->np_status, sizeof m->np_status, "Matchmaking: %s",
                      why && why[0] ? why : "Cooldown For Declining");
    } else {
        const char *text = nullptr;
        for (const ErrorText &e : kServerErrors)
            if (std::strcmp(code, e.code) == 0) text = e.text;
        if (text)
            put(m->np_status, text);
        else
            std::snprintf(m->np_status, sizeof m->np_status, "Lobby error: %s", code);
    }
    // Clearing comes last, after matchmaking_message has been read. Without it the same error
    // would be handled again on the next frame and reopen its dialog.
    if (np->clear_last_error) np->clear_last_error(u);
}

void np_network_settings_load(LauncherModel *m) {
    if (!m) return;
    std::ifstream in(kNpNetworkSettingsPath, std::ios::binary);
    if (in) {
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        np_network_settings_apply(m, text.data(), text.size());
        VorlinLauncherCNetplayCallbacks *np = np_client(m);
        // The address is passed on only when it is not empty, so otherwise the client keeps the
        // server it has.
        if (np && m->np_lobby_address[0] && np->set_lobby_server_url)
            np->set_lobby_server_url(np->user_data, m->np_lobby_address);
    }
    // Runs whether or not the file could be opened, so the advertised addresses are filled in
    // either way.
    np_refresh_host_ip(m);
}

// Rebuilds the list of addresses from the client, then chooses the one to advertise: the preferred
// address if it is listed, else the current one, else the first entry.
void np_refresh_host_ip(LauncherModel *m) {
    VorlinLauncherCNetplayCallbacks *np = np_client(m);
    if (!np) return;
    void *u = np->user_data;
    std::memset(m->np_host_addresses, 0, sizeof m->np_host_addresses);
    int count = 0;
    if (np->host_address_at) {
        for (int i = 0; i < kMaxAddresses; ++i) {
            HostAddressEntry e{};
            // A refused index ends the list, whereas an entry with an empty address is merely
            // passed over.
            if (!np->host_address_at(u, i, &e)) break;
            e.address[sizeof e.address - 1] = 0;
            e.label[sizeof e.label - 1] = 0;
            if (!e.address[0]) continue;
            bool seen = false;
            // Duplicates keep their first entry and label: A, B, A gives a count of 2.
            for (int k = 0; k < count; ++k) seen = seen || std::strcmp(m->np_host_addresses[k].address, e.address) == 0;
            if (!seen) m->np_host_addresses[count++] = e;
        }
    }
    if (count == 0 && np->local_address) {
        char local[64] = {};
        // The comma expression terminates the buffer before its first byte is tested, so an empty
        // answer leaves the count at 0.
        if (np->local_address(u, local, sizeof local) && (local[sizeof local - 1] = 0, local[0])) {
            put(m->np_host_addresses[0].address, local);
            put(m->np_host_addresses[0].label, "Local network");
            count = 1;
        }
    }
    m->np_host_address_count = count;
    if (count == 0) {
        // The preferred address is left alone here, so it can be matched again once addresses
        // return.
        put(m->np_host_address, "Unavailable");
        return;
    }
    char want[64];
    // Copied to a local because both source fields are rewritten below.
    put(want, m->np_preferred_ip[0] ? m->np_preferred_ip : m->np_host_address);
    // Index 0 stands when nothing matches. With A, B, C listed, wanting C picks 2, and wanting D
    // picks 0.
    int pick = 0;
    for (int k = 0; k < count; ++k)
        if (std::strcmp(m->np_host_addresses[k].address, want) == 0) {
            pick = k;
            break;
        }
    put(m->np_host_address, m->np_host_addresses[pick].address);
    // The preference follows the choice, so a preferred address that is no longer listed is
    // replaced by the first one.
    put(m->np_preferred_ip, m->np_host_addresses[pick].address);
}

// Sends the blocked accounts when the list has changed or the client has newly connected;
// otherwise a call costs only a rebuild and a comparison.
void np_push_blocks(LauncherModel *m) {
    VorlinLauncherCNetplayCallbacks *np = np_client(m);
    if (!np) return;
    if (!connected(np)) {
        // Forgetting the connection makes the next connected call send the list even if it has not
        // changed.
        s_was_connected = false;
        return;
    }
    static char list[kBlockListBytes];
    // Starts from zeros so nothing from the previous call's longer list is left behind in the
    // static buffer.
    std::memset(list, 0, sizeof list);
    vorlin_moderation_blocked_list(list, sizeof list);
    if (s_was_connected && std::strcmp(list, s_pushed_blocks) == 0) return;
    if (np->set_blocked_accounts) np->set_blocked_accounts(np->user_data, list);
    std::memcpy(s_pushed_blocks, list, sizeof list);
    s_was_connected = true;
}

// Returns 1 and fills the outputs when the selected lobby can still be read. Either output pointer
// may be null, and a target longer than the capacity is cut.
int np_selected_lobby_target(LauncherModel *m, char *target, size_t capacity, int *room_size) {
    // Outputs are reset before any check, so a caller that gets 0 back sees an empty target and
    // size 0.
    if (target && capacity) target[0] = 0;
    if (room_size) *room_size = 0;
    VorlinLauncherCNetplayCallbacks *np = np_client(m);
    if (!np || !np->lobby_at || m->np_lobby_selected < 0) return 0;
    LobbyListEntry e{};
    if (!np->lobby_at(np->user_data, m->np_lobby_selected, &e)) return 0;
    e.target[sizeof e.target - 1] = 0;
    if (target && capacity) std::snprintf(target, capacity, "%s", e.target);
    if (room_size) *room_size = e.capacity;
    return 1;
}

// Joins the lobby at np_lobby_selected, or opens the password dialog for a locked one. Apart from
// a client without join_lobby, each failure leaves its reason in np_status.
void np_join_selected(LauncherModel *m) {
    VorlinLauncherCNetplayCallbacks *np = np_client(m);
    if (!np) return;
    void *u = np->user_data;
    if (m->np_lobby_selected < 0) {
        put(m->np_status, "Select a lobby from the server list.");
        return;
    }
    LobbyListEntry e{};
    // The entry is fetched again by index at this moment, because the list may have shrunk since
    // the row was selected.
    if (!np->lobby_at || !np->lobby_at(u, m->np_lobby_selected, &e)) {
        put(m->np_status, "Selected lobby is no longer available.");
        return;
    }
    e.target[sizeof e.target - 1] = 0;
    // A locked lobby is not joined here. The dialog is opened with the earlier password and error
    // emptied.
    if (e.password) {
        m->np_join_password[0] = 0;
        m->np_join_error[0] = 0;
        m->join_lobby_open = 1;
        return;
    }
    char bind[32];
    // The local address to bind must be ready before joining, since it is passed to join_lobby; a
    // nonzero result means none was found.
    if (launcher_udp_prepare_guest_bind(bind, sizeof bind) != 0) {
        put(m->np_status, "No free UDP port near 7778. Try again.");
        return;
    }
    if (!np->join_lobby) return;
    const int r = np->join_lobby(u, e.target, "", bind);
    if (r == 0) {
        // The prefix is four characters long, so target + 4 is the bare endpoint: "lan:host" gives
        // "host". For other lobbies the stored endpoint is emptied, so none is left from an
        // earlier join.
        const bool lan = std::strncmp(e.target, "lan:", 4) == 0;
        m->np_lan_lobby = lan;
        put(m->np_lan_endpoint, lan ? e.target + 4 : "");
        // A capacity of 4 is used as it is; 0 or 1 cannot describe a match, so the model's maximum
        // for the LAN or online mode is used.
        m->np_room_size = e.capacity > 1 ? e.capacity : launcher_model_netplay_room_max_players(m, lan ? 1 : 0);
    } else if (r == -3) {
        put(m->np_status, "No LAN/Direct IP lobby at that address. If the host is online, join from the server list.");
    } else {
        put(m->np_status, "Could not join lobby.");
    }
}

// Takes the client's launch record and prepares the model to start the match. The record counts
// only if take_launch succeeds and its pending field is nonzero.
void np_try_launch(LauncherModel *m) {
    VorlinLauncherCNetplayCallbacks *np = np_client(m);
    if (!np || !np->take_launch) return;
    NetplayLaunchRecord record{};
    if (!np->take_launch(np->user_data, &record) || record.pending == 0) return;
    const VorlinLauncherCModProvider *mods = m->mod_provider;
    // The lobby's mods are applied before anything is committed to the launch. On failure the
    // function returns with the reason in np_status, without calling launch_taken or setting the
    // action.
    if (mods && mods->commit_netplay) {
        const char *path = launcher_model_rom_path(m);
        if (!mods->commit_netplay(mods->user_data, path ? path : "")) {
            mod_note_error(m);
            const char *why = mods->error ? mods->error(mods->user_data) : nullptr;
            std::snprintf(m->np_status, sizeof m->np_status, "Cannot start: %s",
                          why && why[0] ? why : "this lobby's mods could not be applied on this machine.");
            return;
        }
    }
    // Copies the raw bytes, so np_launch_record must be at least as large as NetplayLaunchRecord.
    std::memcpy(m->np_launch_record, &record, sizeof record);
    if (np->launch_taken) np->launch_taken(np->user_data);
    // Set last, so whoever acts on it finds the launch record already stored in the model.
    m->action = 1;
}
