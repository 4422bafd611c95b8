// The joined lobby read from the client once per frame: the room size,
// the spectator places, the members by seat, the seated and not-ready
// counts, and the footer's view of it (players, latency, mods, the host's
// fixed delay and prediction window).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_lobby_pages.h"
#include "launcher/launcher_shell_pages.h"

namespace {

// Gathers the lobby state through the client's callbacks, where a missing callback gives a default
// instead of an error. lobby_snapshot_take settles the room size first, because the spectator seat
// base is asked for with it, then sorts the members into player and spectator places and counts
// the seated ones. np_lobby_snapshot takes a snapshot of its own and reduces it to the footer's
// figures.
constexpr int kMinRoom = 2;

// Takes the client's size if it is above 1 and keeps it in the model, so a later frame in which
// the client reports 0 or 1 still gets the last known size. The room type decides only when
// neither is known.
int room_size_of(LauncherModel *m, VorlinLauncherCNetplayCallbacks *np) {
    void *u = np->user_data;
    int size = np->room_max_players ? np->room_max_players(u) : 0;
    if (size > 1) {
        m->np_room_size = size;
    } else if (m->np_room_size > 1) {
        size = m->np_room_size;
    } else {
        const int lan = m->netplay_mode == 1 || m->np_lan_lobby;
        size = np->room_type_max_players ? np->room_type_max_players(u, lan) : kMinRoom;
    }
    // The seat loops index up to this size, so it must not pass kLobbySeats.
    return std::clamp(size, kMinRoom, kLobbySeats);
}

void append_name(char *out, size_t cap, const char *name) {
    const size_t used = std::strlen(out);
    if (used >= cap - 1) return;
    std::snprintf(out + used, cap - used, "%s%s", used ? ", " : "", name);
}

}  // namespace

void lobby_snapshot_take(LauncherModel *m, VorlinLauncherCNetplayCallbacks *np, LobbySnapshot *s) {
    *s = LobbySnapshot{};
    if (!np) return;
    void *u = np->user_data;
    s->is_host = np->is_host && np->is_host(u);
    s->room_size = room_size_of(m, np);
    if (np->spectators_enabled && np->spectators_enabled(u)) {
        s->spectator_capacity = np->spectator_capacity ? std::clamp(np->spectator_capacity(u), 0, kLobbySpectators) : 0;
        s->spectator_base = np->spectator_seat_base ? np->spectator_seat_base(u, 0, s->room_size) : 0;
        // A base below 1 would share seat numbers with the players.
        if (s->spectator_base < 1) s->spectator_capacity = 0;
    }
    const int count = np->member_count && np->member_at ? np->member_count(u) : 0;
    for (int i = 0; i < count; ++i) {
        LobbyMember rec{};
        if (!np->member_at(u, i, &rec)) continue;
        rec.name[sizeof rec.name - 1] = '\0';
        rec.account_id[sizeof rec.account_id - 1] = '\0';
        rec.country[sizeof rec.country - 1] = '\0';
        // A record without a name is stored but leaves its place free. If two records carry the
        // same seat, the later one wins.
        const bool named = rec.name[0] != '\0';
        const int spot = rec.seat - s->spectator_base;
        // With base 4 and capacity 2, seat 5 lands in spectators[1] and seat 6 is dropped, while
        // seat 3 falls through to the player branch.
        if (s->spectator_capacity > 0 && rec.seat >= s->spectator_base) {
            if (spot < s->spectator_capacity) {
                s->spectators[spot] = rec;
                s->spectator_taken[spot] = named;
            }
        } else if (rec.seat >= 0 && rec.seat < kLobbySeats) {
            s->seats[rec.seat] = rec;
            s->seat_taken[rec.seat] = named;
        }
    }
    for (int seat = 0; seat < s->room_size; ++seat) {
        if (!s->seat_taken[seat]) continue;
        ++s->seated;
        const LobbyMember &p = s->seats[seat];
        if (!p.ready && !p.host) {
            ++s->not_ready;
            append_name(s->not_ready_names, sizeof s->not_ready_names, p.name);
        }
    }
    const int kind = np->lobby_kind ? np->lobby_kind(u) : 0;
    s->wirebridge = s->room_size > 3 && kind == 1;
    // This second source does not look at the room size, so a linked lobby may have fewer than
    // four places; seats_column clamps Console B's row count for that.
    if (!s->wirebridge && np->link_lobbies_available) s->wirebridge = np->link_lobbies_available(u) != 0;
}

void np_lobby_snapshot(LauncherModel *m, VorlinLauncherCNetplayCallbacks *np, NpLobbySnapshot *out) {
    if (!out) return;
    *out = NpLobbySnapshot{};
    if (!m || !np) return;
    LobbySnapshot s;
    lobby_snapshot_take(m, np, &s);
    void *u = np->user_data;
    out->room_size = s.room_size;
    out->player_count = s.seated;
    out->is_host = s.is_host;
    out->all_mods_ready = !np->missing_mod_count || np->missing_mod_count(u, 1) <= 0;
    int latency = 0;
    for (int seat = 0; seat < kLobbySeats; ++seat)
        if (s.seat_taken[seat] && !s.seats[seat].is_self) latency = std::max(latency, s.seats[seat].latency_ms);
    for (int i = 0; i < kLobbySpectators; ++i)
        if (s.spectator_taken[i] && !s.spectators[i].is_self) latency = std::max(latency, s.spectators[i].latency_ms);
    out->max_peer_latency_ms = latency;
    out->delay_fixed = m->manual_delay;
    out->prediction_fixed = m->manual_prediction;
    out->rollback = m->np_rollback_flag;
}
