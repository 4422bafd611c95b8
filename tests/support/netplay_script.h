// A scripted netplay client table for the launcher's netplay pages (this
// build has no netplay library): what each operation answers is set by
// the test in the script's fields, and every call is counted by name with
// its last arguments kept. One script is current at a time (the thunks
// reach it through netplay_script::current()). UI thread only.
#pragma once

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "launcher/launcher_netplay_records.h"

namespace netplay_script {

// Declared ahead because Script holds just a pointer to it; the full definition stands further
// down, before L() and lobby_table(), which reach into its fields.
struct Lobby;

// The callbacks return these fields as they stand and do little state keeping of their own, so a
// test moves the client from one state to the next by writing the fields between calls. The const
// char pointers handed out point into the strings here: changing such a string, or ending the
// script's life, invalidates a pointer the launcher still holds.
struct Script {
    // Answers.
    std::string url = "wss://lobby.example.net";
    // connect_lobby_server leaves both flags alone; the test sets them to play out a connection.
    int connected = 0, connecting = 0;
    // The count callback and the indexed callback read the same vector, so they agree without a
    // separate count to keep in step.
    std::vector<LobbyListEntry> lobbies;
    std::vector<HostAddressEntry> addresses;
    std::string local;  // local_address's answer, empty: none
    // Handed back unchanged. Neither call touches Lobby::in_lobby, so a test that scripts a
    // successful join also sets up the room itself.
    int create_result = 0, join_result = 0;
    std::string last_error, matchmaking_message;
    // sign_in_state is changed by sign_out, which puts it at 0; begin_sign_in returns its own
    // result and leaves the state for the test to advance.
    int sign_in_supported = 0, sign_in_state = 0;
    std::string account, handle, sign_in_error;
    int check_name_result = 0, set_account_name_result = 0, begin_sign_in_result = 0;
    std::vector<QueueEntry> queues;
    int automatch_state = 0, automatch_available = 0;
    // Gates offer: while it is 0, match_offer answers 0 whatever offer holds. answer_match does
    // not clear it, so the offer stands until the test withdraws it.
    int have_offer = 0;
    MatchOffer offer{};
    int launch_pending = 0;
    NetplayLaunchRecord launch{};
    int room_max_lan = 2, room_max_online = 4;
    int lobby_kind = 0, link_lobbies = 0;
    int player_count_result = 1;  // set_player_count's answer (rollback possible)
    std::vector<OnlinePlayer> players;
    // Not owned. It must point at a live Lobby before an operation that goes through L() is
    // called; the operations of table() do not use it.
    Lobby *lobby = nullptr;  // lobby_table()'s answers and records

    // What was called.
    std::map<std::string, int> calls;
    // Histories in call order, one element per call. A null URL or player name is kept as an empty
    // string, so the element count still equals the number of calls.
    std::vector<std::string> urls_set, blocked_sent, names_set;
    std::string create_name, create_endpoint, create_password;
    // -1 means create_lobby has not been called yet, which 0 could not show, since 0 is a possible
    // value of the lan argument.
    int create_lan = -1, create_players = -1;
    std::string join_target, join_password, join_bind;
    std::vector<int> answers;
    std::vector<int> scopes;
    std::vector<int> player_counts;

    // Looks up with find because operator[] would insert a zero entry for a name that was merely
    // asked about, and calls is to hold just the operations that ran.
    int count(const std::string &name) const {
        const auto it = calls.find(name);
        return it == calls.end() ? 0 : it->second;
    }
    // Sums over all names, so {pump: 3, lobby_count: 2} gives 5. Two equal readings show that no
    // counted operation ran between them; polling calls such as pump count too.
    int total() const {
        int n = 0;
        for (const auto &c : calls) n += c.second;
        return n;
    }
};

// The table's lambdas capture nothing, so they need a shared place to find the script. Being
// inline, the function has one static pointer for the whole program, and returning it by reference
// lets a test assign to it. It starts null, so a test sets it before the first callback.
inline Script *&current() {
    static Script *s = nullptr;
    return s;
}
// Counts first and returns the script afterwards, so a call is counted even when the callback then
// refuses it, for instance for an index out of range. The name must be spelled as the test passes
// it to count().
inline Script &S(const char *name) {
    ++current()->calls[name];
    return *current();
}

// The array size is deduced from the argument. Text too long is cut to N - 1 characters and still
// terminated: "abcdef" into a char[4] becomes "abc".
template <size_t N> void copy(char (&out)[N], const std::string &text) {
    std::snprintf(out, N, "%s", text.c_str());
}

// A table with every operation the pages use filled.
inline VorlinLauncherCNetplayCallbacks table() {
    // Value-initialised, so an operation not assigned below keeps its initial value; in_lobby and
    // the other room operations are filled by lobby_table().
    VorlinLauncherCNetplayCallbacks t{};
    t.lobby_server_url = [](void *) { return S("lobby_server_url").url.c_str(); };
    // Recorded without changing url, so lobby_server_url goes on giving the scripted address until
    // the test alters it.
    t.set_lobby_server_url = [](void *, const char *u) { S("set_lobby_server_url").urls_set.push_back(u ? u : ""); };
    // The comma expression counts the call through S() and then yields a fixed 0.
    t.connect_lobby_server = [](void *) { return S("connect_lobby_server"), 0; };
    t.is_connected = [](void *) { return S("is_connected").connected; };
    t.pump = [](void *) { S("pump"); };
    t.set_player_name = [](void *, const char *n) { S("set_player_name").names_set.push_back(n ? n : ""); };
    t.refresh_lobby_list = [](void *) { S("refresh_lobby_list"); };
    t.lobby_count = [](void *) { return int(S("lobby_count").lobbies.size()); };
    // With two lobbies, indexes 0 and 1 are copied out and answer 1; index 2 or -1 answers 0 and
    // leaves out untouched. The other indexed callbacks keep the same rule.
    t.lobby_at = [](void *, int i, LobbyListEntry *out) {
        Script &s = S("lobby_at");
        if (i < 0 || size_t(i) >= s.lobbies.size()) return 0;
        *out = s.lobbies[size_t(i)];
        return 1;
    };
    // An empty answer returns 0 without writing to the buffer, so the caller must go by the result
    // and not by the text.
    t.local_address = [](void *, char *out, size_t size) {
        Script &s = S("local_address");
        if (s.local.empty()) return 0;
        std::snprintf(out, size, "%s", s.local.c_str());
        return 1;
    };
    // Copies the strings, as the caller's pointers need not outlive the call. A later call
    // overwrites the fields, and the launch settings are ignored.
    t.create_lobby = [](void *, const char *name, const char *endpoint, const char *password,
                        const NetplayLaunchSettings *, int lan, int players) {
        Script &s = S("create_lobby");
        s.create_name = name;
        s.create_endpoint = endpoint;
        s.create_password = password;
        s.create_lan = lan;
        s.create_players = players;
        return s.create_result;
    };
    t.join_lobby = [](void *, const char *target, const char *password, const char *bind) {
        Script &s = S("join_lobby");
        s.join_target = target;
        s.join_password = password;
        s.join_bind = bind;
        return s.join_result;
    };
    t.launch_pending = [](void *) { return S("launch_pending").launch_pending; };
    // Clears the flag so that the next launch_pending answers 0 and one scripted launch is seen
    // once.
    t.launch_taken = [](void *) { S("launch_taken").launch_pending = 0; };
    // Copies the record whether or not a launch is pending, and does not clear the flag;
    // launch_taken does that.
    t.take_launch = [](void *, NetplayLaunchRecord *out) {
        Script &s = S("take_launch");
        *out = s.launch;
        return 1;
    };
    // No matching count is filled in the table, so the 0 for an index past the end is what tells a
    // caller that the list is over.
    t.host_address_at = [](void *, int i, HostAddressEntry *out) {
        Script &s = S("host_address_at");
        if (i < 0 || size_t(i) >= s.addresses.size()) return 0;
        *out = s.addresses[size_t(i)];
        return 1;
    };
    t.last_error = [](void *) { return S("last_error").last_error.c_str(); };
    t.clear_last_error = [](void *) { S("clear_last_error").last_error.clear(); };
    // This setter and the two after it drop their value; lobby_table() replaces them with versions
    // that record it.
    t.set_input_delay = [](void *, int) { S("set_input_delay"); };
    t.set_rollback_enabled = [](void *, int) { S("set_rollback_enabled"); };
    t.set_input_prediction = [](void *, int) { S("set_input_prediction"); };
    t.is_connecting = [](void *) { return S("is_connecting").connecting; };
    t.link_lobbies_available = [](void *) { return S("link_lobbies_available").link_lobbies; };
    t.lobby_kind = [](void *) { return S("lobby_kind").lobby_kind; };
    // Written to the field that lobby_kind reads, so the page sees its own choice on the next
    // call.
    t.set_lobby_kind = [](void *, int k) { S("set_lobby_kind").lobby_kind = k; };
    t.online_player_count = [](void *) { return int(S("online_player_count").players.size()); };
    t.online_player_at = [](void *, int i, OnlinePlayer *out) {
        Script &s = S("online_player_at");
        if (i < 0 || size_t(i) >= s.players.size()) return 0;
        *out = s.players[size_t(i)];
        return 1;
    };
    t.check_name = [](void *, const char *) { return S("check_name").check_name_result; };
    t.sign_in_supported = [](void *) { return S("sign_in_supported").sign_in_supported; };
    t.begin_sign_in = [](void *) { return S("begin_sign_in").begin_sign_in_result; };
    t.sign_in_state = [](void *) { return S("sign_in_state").sign_in_state; };
    t.account_name = [](void *) { return S("account_name").account.c_str(); };
    t.account_handle = [](void *) { return S("account_handle").handle.c_str(); };
    t.sign_in_error = [](void *) { return S("sign_in_error").sign_in_error.c_str(); };
    // Resets the state alone: account and handle keep their text until the test clears them.
    t.sign_out = [](void *) { S("sign_out").sign_in_state = 0; };
    t.set_account_name = [](void *, const char *) { return S("set_account_name").set_account_name_result; };
    t.set_blocked_accounts = [](void *, const char *ids) { S("set_blocked_accounts").blocked_sent.push_back(ids); };
    t.set_lobby_scope = [](void *, int scope) { S("set_lobby_scope").scopes.push_back(scope); };
    t.automatch_available = [](void *) { return S("automatch_available").automatch_available; };
    t.queue_count = [](void *) { return int(S("queue_count").queues.size()); };
    t.queue_at = [](void *, int i, QueueEntry *out) {
        Script &s = S("queue_at");
        if (i < 0 || size_t(i) >= s.queues.size()) return 0;
        *out = s.queues[size_t(i)];
        return 1;
    };
    t.join_queue = [](void *, const char *) { return S("join_queue"), 0; };
    t.leave_queue = [](void *) { S("leave_queue"); };
    t.automatch_state = [](void *) { return S("automatch_state").automatch_state; };
    t.match_offer = [](void *, MatchOffer *out) {
        Script &s = S("match_offer");
        if (!s.have_offer) return 0;
        *out = s.offer;
        return 1;
    };
    t.answer_match = [](void *, int accept) { S("answer_match").answers.push_back(accept); };
    t.matchmaking_message = [](void *) { return S("matchmaking_message").matchmaking_message.c_str(); };
    // With the default fields a nonzero lan gives 2 and zero gives 4.
    t.room_type_max_players = [](void *, int lan) {
        Script &s = S("room_type_max_players");
        return lan ? s.room_max_lan : s.room_max_online;
    };
    // The requested number is recorded before the scripted answer goes back, so a refused request
    // can be checked as well.
    t.set_player_count = [](void *, int n) {
        Script &s = S("set_player_count");
        s.player_counts.push_back(n);
        return s.player_count_result;
    };
    return t;
}

// Fields without a parameter are zero, except the latency, which is set to -1; a test that needs
// another value changes the returned entry. Text longer than its field is cut.
inline LobbyListEntry lobby(const char *target, const char *name, int players, int capacity, int password = 0) {
    LobbyListEntry e{};
    std::snprintf(e.target, sizeof e.target, "%s", target);
    std::snprintf(e.name, sizeof e.name, "%s", name);
    e.players = players;
    e.capacity = capacity;
    e.password = password;
    e.latency_ms = -1;
    return e;
}

inline HostAddressEntry address(const char *addr, const char *label = "") {
    HostAddressEntry e{};
    std::snprintf(e.address, sizeof e.address, "%s", addr);
    std::snprintf(e.label, sizeof e.label, "%s", label);
    return e;
}

}  // namespace netplay_script

// ---- The lobby: members, seats, swaps, chat, match settings, the host's
// mods and reports. lobby_table() is table() with these operations too.
namespace netplay_script {

// The room's half of the script, attached through Script::lobby. Requests are mostly recorded
// without being carried out, so that a test can check what the page asked for separately from what
// it shows.
struct Lobby {
    // The default is a guest already in a room; leave_lobby sets in_lobby to 0.
    int in_lobby = 1, is_host = 0;
    std::vector<LobbyMember> members;
    int room_max = 0;
    int spectators_enabled = 0, spectator_capacity = 0, spectator_base = 8, host_may_spectate = 0;
    int move_result = 0, seat_result = 0, swap_result = 0;
    std::vector<std::pair<int, int>> moves;
    std::vector<int> seat_requests, swap_requests, kicks;
    int swap_state = 0;
    // Gates pending_name and pending_seat, which are handed out while it is nonzero. answer_swap
    // resets it.
    int pending_swap = 0;
    std::string pending_name;
    int pending_seat = 0;
    std::vector<int> swap_answers;
    std::vector<ChatLine> chat;
    int chat_send_result = 0;
    std::vector<std::string> chat_sent;
    // The first three are not changed by their setters, which append to the vectors below;
    // set_multitap_analog writes its value here and keeps no history.
    int input_delay = 6, input_prediction = 8, rollback = 1, multitap_analog = 0;
    std::vector<int> delays_set, predictions_set, rollbacks_set;
    std::string public_address;  // empty: none
    std::vector<HostModEntry> host_mods;
    int downloads_supported = 0, downloading = -1, download_result = 0, download_all_result = 0, missing = 0;
    std::vector<int> downloads;
    std::string transfer_error;
    int report_result = 0;
    std::string report_id, report_note;
    // -1 tells "no report sent" from a report whose count or reason is 0.
    int report_count = -1, report_reason = -1;
    std::vector<std::pair<int, int>> card_offers;
    int guest_cards = 1;
    std::vector<int> guest_cards_set;
    int start_result = 0;
};

// Goes through S(), so room calls are counted in the same map as the others and count() and
// total() cover both.
inline Lobby &L(const char *name) { return *S(name).lobby; }

inline VorlinLauncherCNetplayCallbacks lobby_table() {
    // Must come first: the assignments below overwrite table()'s set_input_delay,
    // set_input_prediction and set_rollback_enabled, and the reverse order would lose the
    // recording versions.
    VorlinLauncherCNetplayCallbacks t = table();
    t.in_lobby = [](void *) { return L("in_lobby").in_lobby; };
    t.is_host = [](void *) { return L("is_host").is_host; };
    t.member_count = [](void *) { return int(L("member_count").members.size()); };
    // The index is the position in members, not the seat; a member in seat 3 may stand at index 0.
    t.member_at = [](void *, int i, LobbyMember *out) {
        Lobby &l = L("member_at");
        if (i < 0 || size_t(i) >= l.members.size()) return 0;
        *out = l.members[size_t(i)];
        return 1;
    };
    t.room_max_players = [](void *) { return L("room_max_players").room_max; };
    t.spectators_enabled = [](void *) { return L("spectators_enabled").spectators_enabled; };
    t.spectator_capacity = [](void *) { return L("spectator_capacity").spectator_capacity; };
    t.spectator_seat_base = [](void *, int, int) { return L("spectator_seat_base").spectator_base; };
    t.host_may_spectate = [](void *) { return L("host_may_spectate").host_may_spectate; };
    // Records the pair and leaves members as it was, so the page shows the new seating once the
    // test edits the list.
    t.host_move_member = [](void *, int from, int to) {
        Lobby &l = L("host_move_member");
        l.moves.emplace_back(from, to);
        return l.move_result;
    };
    t.request_seat = [](void *, int seat) {
        Lobby &l = L("request_seat");
        l.seat_requests.push_back(seat);
        return l.seat_result;
    };
    t.request_swap = [](void *, int seat) {
        Lobby &l = L("request_swap");
        l.swap_requests.push_back(seat);
        return l.swap_result;
    };
    // The member stays in the list; removing it is left to the test.
    t.kick_member = [](void *, int seat) { L("kick_member").kicks.push_back(seat); };
    t.swap_state = [](void *) { return L("swap_state").swap_state; };
    t.clear_swap_result = [](void *) { L("clear_swap_result").swap_state = 0; };
    t.pending_swap_request = [](void *, char *name, size_t size, int *seat) {
        Lobby &l = L("pending_swap_request");
        if (!l.pending_swap) return 0;
        std::snprintf(name, size, "%s", l.pending_name.c_str());
        *seat = l.pending_seat;
        return 1;
    };
    // Accepting and declining both end the pending request, so the next pending_swap_request
    // answers 0.
    t.answer_swap = [](void *, int accept) {
        Lobby &l = L("answer_swap");
        l.swap_answers.push_back(accept);
        l.pending_swap = 0;
    };
    t.lobby_chat_count = [](void *) { return int(L("lobby_chat_count").chat.size()); };
    t.lobby_chat_line = [](void *, int i, ChatLine *out) {
        Lobby &l = L("lobby_chat_line");
        if (i < 0 || size_t(i) >= l.chat.size()) return 0;
        *out = l.chat[size_t(i)];
        return 1;
    };
    // The text goes to chat_sent and not to chat, so the page does not see its own line until the
    // test adds it, as a server's echo would.
    t.lobby_chat_send = [](void *, const char *text) {
        Lobby &l = L("lobby_chat_send");
        l.chat_sent.push_back(text);
        return l.chat_send_result;
    };
    t.input_delay = [](void *) { return L("input_delay").input_delay; };
    t.set_input_delay = [](void *, int v) { L("set_input_delay").delays_set.push_back(v); };
    t.input_prediction = [](void *) { return L("input_prediction").input_prediction; };
    t.set_input_prediction = [](void *, int v) { L("set_input_prediction").predictions_set.push_back(v); };
    t.rollback_enabled = [](void *) { return L("rollback_enabled").rollback; };
    t.set_rollback_enabled = [](void *, int v) { L("set_rollback_enabled").rollbacks_set.push_back(v); };
    t.multitap_analog = [](void *) { return L("multitap_analog").multitap_analog; };
    t.set_multitap_analog = [](void *, int v) { L("set_multitap_analog").multitap_analog = v; };
    t.public_address = [](void *, char *out, size_t size) {
        Lobby &l = L("public_address");
        if (l.public_address.empty()) return 0;
        std::snprintf(out, size, "%s", l.public_address.c_str());
        return 1;
    };
    t.host_mod_count = [](void *) { return int(L("host_mod_count").host_mods.size()); };
    t.host_mod_at = [](void *, int i, HostModEntry *out) {
        Lobby &l = L("host_mod_at");
        if (i < 0 || size_t(i) >= l.host_mods.size()) return 0;
        *out = l.host_mods[size_t(i)];
        return 1;
    };
    t.missing_mod_count = [](void *, int) { return L("missing_mod_count").missing; };
    t.mod_downloads_supported = [](void *) { return L("mod_downloads_supported").downloads_supported; };
    t.downloading_mod_index = [](void *) { return L("downloading_mod_index").downloading; };
    // Answers -1 for every index. It uses S() directly, as no Lobby field is involved.
    t.mod_download_progress = [](void *, int) { return S("mod_download_progress"), -1; };
    t.download_mod = [](void *, int i) {
        Lobby &l = L("download_mod");
        l.downloads.push_back(i);
        return l.download_result;
    };
    t.download_all_mods = [](void *) { return L("download_all_mods").download_all_result; };
    t.cancel_mod_downloads = [](void *) { S("cancel_mod_downloads"); };
    t.mod_transfer_error = [](void *, char *out, size_t size) {
        Lobby &l = L("mod_transfer_error");
        if (l.transfer_error.empty()) return 0;
        std::snprintf(out, size, "%s", l.transfer_error.c_str());
        return 1;
    };
    t.lobby_mods_changed = [](void *) { S("lobby_mods_changed"); };
    // Keeps the full count but just the first id: three ids starting with "m4" leave report_count
    // 3 and report_id "m4". The count is tested before ids[0] is read, so an empty list gives an
    // empty id.
    t.report_message = [](void *, const char *const *ids, int count, int reason, const char *note) {
        Lobby &l = L("report_message");
        l.report_count = count;
        l.report_id = count > 0 && ids[0] ? ids[0] : "";
        l.report_reason = reason;
        l.report_note = note ? note : "";
        return l.report_result;
    };
    t.set_card_offer = [](void *, int has, int offer) { L("set_card_offer").card_offers.emplace_back(has, offer); };
    t.guest_cards_allowed = [](void *) { return L("guest_cards_allowed").guest_cards; };
    // Both recorded and applied, so guest_cards_allowed answers with the new value at once.
    t.set_guest_cards_allowed = [](void *, int v) {
        Lobby &l = L("set_guest_cards_allowed");
        l.guest_cards_set.push_back(v);
        l.guest_cards = v;
    };
    // Members, chat and the rest stay in place, so a test can set in_lobby back to 1 and find the
    // same room.
    t.leave_lobby = [](void *) { L("leave_lobby").in_lobby = 0; };
    t.start_match = [](void *, const NetplayLaunchSettings *) { return L("start_match").start_result; };
    return t;
}

// The account id is empty by default, and self and host are independent flags: a test of the
// hosting side sets is_host in Lobby as well as host here.
inline LobbyMember member(int seat, const char *name, const char *account = "", int self = 0, int host = 0) {
    LobbyMember p{};
    p.seat = seat;
    std::snprintf(p.name, sizeof p.name, "%s", name);
    std::snprintf(p.account_id, sizeof p.account_id, "%s", account);
    p.is_self = self;
    p.host = host;
    p.latency_ms = -1;
    return p;
}

// The message id is derived from the sequence, 7 giving "m7", so lines with different sequences
// have different ids and a test can predict the id a report carries.
inline ChatLine chat_line(int sequence, const char *sender, const char *sender_id, const char *text, int self = 0) {
    ChatLine c{};
    c.sequence = sequence;
    std::snprintf(c.sender, sizeof c.sender, "%s", sender);
    std::snprintf(c.sender_id, sizeof c.sender_id, "%s", sender_id);
    std::snprintf(c.message_id, sizeof c.message_id, "m%d", sequence);
    std::snprintf(c.text, sizeof c.text, "%s", text);
    c.from_self = self;
    return c;
}

}  // namespace netplay_script
