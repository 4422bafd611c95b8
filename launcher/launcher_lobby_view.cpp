// The lobby view (launcher view 7): the display choice, the client's pump
// and errors, the card offer and the launch check, then the seat tables
// (Wirebridge's two consoles or one table), P2's memory-card line, the
// spectators, the BIOS note, the swap status, the host's drag hints, the
// lobby chat beside them from 920 pixels, and the view's dialogs.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_lobby_pages.h"
#include "launcher/launcher_netplay_pages.h"
#include "launcher/launcher_shell_pages.h"
#include "launcher/launcher_shell_widgets.h"

namespace {

// Draws one frame of the joined lobby in immediate mode. draw_lobby lets the client advance first,
// leaves early if the lobby is gone, and otherwise takes a single snapshot that the seats column
// and the dialogs share, so their host flag and seat numbers agree within the frame. The seats
// column turns the snapshot into up to three seat views, and each table gets its own view together
// with the full list. In a wide window the side column takes 380 pixels and the 400 reserved for
// it include a 20 pixel gap.
constexpr float kWideView = 920.0f, kSideW = 380.0f, kSideGap = 400.0f;
constexpr const char *kSaveStateNote = "\nNote: Save states are not cross compatible with SCPH1001 and OpenBIOS sessions";

// A client without the in_lobby callback is judged by the model's LAN lobby flag instead.
bool in_lobby(const LauncherModel *m, VorlinLauncherCNetplayCallbacks *np) {
    return np->in_lobby ? np->in_lobby(np->user_data) != 0 : m->np_lan_lobby != 0;
}

void seat_table(LauncherModel *m, const LauncherTheme *th, VorlinLauncherCNetplayCallbacks *np, const char *id,
                const LobbySeatView &view, const LobbySeatView *views, int view_count, bool is_host) {
    constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingStretchProp;
    // EndTable may only be called when BeginTable returned true, so a clipped table leaves here.
    if (!ImGui::BeginTable(id, 6, kFlags)) return;
    ImGui::TableSetupColumn("##move", ImGuiTableColumnFlags_WidthFixed, 22.0f);
    ImGui::TableSetupColumn("Slot", ImGuiTableColumnFlags_WidthFixed, 44.0f);
    ImGui::TableSetupColumn("Player", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableSetupColumn("Status", ImGuiTableColumnFlags_WidthFixed, 96.0f);
    ImGui::TableSetupColumn("Latency", ImGuiTableColumnFlags_WidthFixed, 70.0f);
    ImGui::TableSetupColumn("Kick", ImGuiTableColumnFlags_WidthFixed, 48.0f);
    ImGui::TableHeadersRow();
    const float line = ImGui::GetTextLineHeight();
    // Each row gets its own view and also the whole list, since a drag may end in another table
    // than the one it started in.
    for (int r = 0; r < view.count; ++r) draw_lobby_seat_row(m, th, np, view, r, views, view_count, line, is_host);
    ImGui::EndTable();
}

LobbySeatView players_view(const LobbySnapshot &s, int first, int count) {
    // The view points into the snapshot and does not copy it, so the snapshot must outlive it. Row
    // r stands for seat first + r: with first 2, row 0 is seat 2, the third player.
    return LobbySeatView{s.seats + first, s.seat_taken + first, count, first, false, "P"};
}

// Where the host sits: a seat of the room, the spectator table or nowhere.
const LobbyMember *host_of(const LobbySnapshot &s, bool *spectating) {
    *spectating = false;
    for (int i = 0; i < s.room_size; ++i)
        if (s.seat_taken[i] && s.seats[i].host) return &s.seats[i];
    for (int i = 0; i < s.spectator_capacity; ++i)
        if (s.spectator_taken[i] && s.spectators[i].host) {
            *spectating = true;
            return &s.spectators[i];
        }
    return nullptr;
}

void bios_note(const LauncherTheme *th, const LobbySnapshot &s) {
    bool spectating = false;
    const LobbyMember *host = host_of(s, &spectating);
    // Without a seated host there is no note at all, also when the host sits at the spectator
    // table.
    if (!host || spectating) return;
    // A host whose BIOS has not been reported yet is treated like one that chose OpenBIOS.
    if (host->open_bios || !host->bios_reported) {
        ImGui::TextColored(theme_vec(th->ok), "Host has selected OpenBIOS for this session.%s", kSaveStateNote);
        return;
    }
    bool all_retail = true;
    // One seated player with an unreported or non-retail BIOS is enough to switch the note to the
    // warning. Free seats and spectators do not count.
    for (int i = 0; i < s.room_size; ++i)
        if (s.seat_taken[i] && !(s.seats[i].bios_reported && s.seats[i].retail_bios)) all_retail = false;
    if (all_retail)
        ImGui::TextColored(theme_vec(th->ok), "All users agree on proprietary BIOS SCPH1001.bin for this session.%s",
                           kSaveStateNote);
    else
        ImGui::TextColored(theme_vec(th->warn),
                           "1 or more users lacks proprietary BIOS, using OpenBIOS for this session instead.%s",
                           kSaveStateNote);
}

void swap_status(const LauncherTheme *th, VorlinLauncherCNetplayCallbacks *np) {
    void *u = np->user_data;
    const int state = np->swap_state ? np->swap_state(u) : 0;
    // States other than 1 and -1 draw nothing. The refusal stays on screen for as long as the
    // client reports -1, which is why it has a button to clear it.
    if (state == 1) {
        ImGui::TextColored(theme_vec(th->text_dim), "%s", "Waiting for the other player to accept the seat swap\xE2\x80\xA6");
    } else if (state == -1) {
        ImGui::TextColored(theme_vec(th->warn), "%s", "That player kept their seat.");
        ImGui::SameLine();
        if (ImGui::SmallButton("OK##swapres") && np->clear_swap_result) np->clear_swap_result(u);
    }
    const int left = lobby_swap_decline_seconds();
    if (left > 0) ImGui::TextColored(theme_vec(th->text_dim), "Declining seat requests for another %d s.", left);
}

void side_column(LauncherModel *m, const LauncherTheme *th, VorlinLauncherCNetplayCallbacks *np) {
    // The panel needs all three callbacks; if one is missing, the short notice below is drawn
    // instead.
    if (np->lobby_chat_count && np->lobby_chat_send && np->lobby_chat_line) {
        const ChatPanelIo io{np->user_data, np->lobby_chat_count, np->lobby_chat_send, np->lobby_chat_line};
        draw_chat_panel(m, th, io, "lobby_chat", "CHAT", "Say hello \xE2\x80\x94 everyone in the room sees this.",
                        "Message the lobby\xE2\x80\xA6", "Chat is not available in this room.", m->lobby_chat_input,
                        sizeof m->lobby_chat_input, &m->lobby_chat_seen, &m->lobby_chat_focus);
        return;
    }
    ImGui::TextColored(theme_vec(th->text_dim), "%s", "CHAT");
    ImGui::TextColored(theme_vec(th->text_dim), "%s", "This build does not have lobby chat.");
}

void seats_column(LauncherModel *m, const LauncherTheme *th, VorlinLauncherCNetplayCallbacks *np,
                  const LobbySnapshot &s) {
    void *u = np->user_data;
    ImGui::TextColored(theme_vec(th->accent_text), "%s", "PLAYERS");
    ImGui::SameLine();
    ImGui::TextColored(theme_vec(th->text_dim), "  %d / %d seated", s.seated, s.room_size);
    if (m->np_status[0]) ImGui::TextColored(theme_vec(th->warn), "%s", m->np_status);

    // Three is the maximum: two consoles and the spectators. The player views go in first, and the
    // spectator view, if there is one, comes last.
    LobbySeatView views[3];
    int view_count = 0;
    const LobbySeatView spectators{s.spectators, s.spectator_taken, s.spectator_capacity, s.spectator_base, true, "S"};
    if (s.wirebridge) {
        views[view_count++] = players_view(s, 0, 2);
        // Console B holds what is left after the first two seats, between 0 and 2 rows: a room of
        // 4 gives 2, a room of 3 gives 1 and a room of 2 gives 0.
        views[view_count++] = players_view(s, 2, std::max(0, std::min(2, s.room_size - 2)));
    } else {
        views[view_count++] = players_view(s, 0, s.room_size);
    }
    if (s.spectator_capacity > 0) views[view_count++] = spectators;
    // This count is also the index of the spectator view, because that one is added right after
    // the players: 2 for a Wirebridge lobby, otherwise 1.
    const int player_views = s.wirebridge ? 2 : 1;
    if (s.wirebridge) {
        ImGui::TextColored(theme_vec(th->text), "%s", "Wirebridge lobby");
        ImGui::SameLine(0.0f, 0.0f);
        ImGui::TextColored(theme_vec(th->text_dim), "%s", " \xE2\x80\x94 two linked consoles, 2 players each");
        ImGui::TextUnformatted("Console A \xE2\x80\x94 Players 1 & 2");
        seat_table(m, th, np, "##console_a", views[0], views, view_count, s.is_host);
        ImGui::TextUnformatted("Console B \xE2\x80\x94 Players 3 & 4");
        seat_table(m, th, np, "##console_b", views[1], views, view_count, s.is_host);
        if (s.room_size < 3 || (!s.seat_taken[2] && !s.seat_taken[3]))
            ImGui::TextColored(theme_vec(th->text_dim), "%s",
                               "Console B is empty \xE2\x80\x94 the match will start as a standard 2-player race.");
    } else {
        if (s.spectator_capacity > 0) ImGui::TextUnformatted("Players");
        seat_table(m, th, np, "##lobby_seats", views[0], views, view_count, s.is_host);
    }

    const bool ps1 = lobby_ps1_profile(m);
    const LobbyMember &p2 = s.seats[1];
    // A client without this callback is taken to allow guest cards.
    const bool guest_cards = !np->guest_cards_allowed || np->guest_cards_allowed(u);
    // The card line needs every one of these: the PS1 profile, somebody in the second seat, and a
    // card that is reported, present and offered. Dropping one would promise a slot 2 card that
    // may not be there.
    if (ps1 && s.seat_taken[1] && p2.card_reported && p2.has_card && p2.offers_card && guest_cards) {
        char shown[192];
        emoji_display(p2.name, shown, sizeof shown);
        ImGui::TextColored(theme_vec(th->ok), "P2 (%s) brings their memory card \xE2\x80\x94 it is slot 2 for everyone this match.",
                           shown);
    }

    if (s.spectator_capacity > 0) {
        ImGui::TextUnformatted("Spectators");
        seat_table(m, th, np, "##lobby_spectators", views[player_views], views, view_count, s.is_host);
        bool spectating = false;
        // Only the flag is wanted here; the returned member is ignored.
        host_of(s, &spectating);
        if (spectating && (!np->host_may_spectate || np->host_may_spectate(u))) {
            ImGui::TextColored(theme_vec(th->text_dim), "%s",
                               s.is_host ? "You are hosting from the spectator table: you keep save states and the host "
                                           "controls; your controller is not in the game."
                                         : "The host is spectating and still runs the match.");
        }
    }
    if (ps1) bios_note(th, s);
    swap_status(th, np);
    if (s.is_host && (np->host_move_member || np->kick_member))
        ImGui::TextColored(theme_vec(th->text_dim), "%s",
                           s.spectator_capacity > 0
                               ? "Drag a row to move a player; drag between the tables to move somebody in or out of play."
                               : "Drag a row to move a player to another seat.");
}

}  // namespace

void draw_lobby(LauncherModel *m, const LauncherTheme *th) {
    VorlinLauncherCNetplayCallbacks *np = np_client(m);
    if (!np) return;
    void *u = np->user_data;
    np_display_combo(m);
    // The pump runs before the error, launch and lobby checks, so they read the state it leaves
    // behind in this same frame.
    if (np->pump) np->pump(u);
    np_ingest_last_error(m, np);
    // The offer is renewed each frame from the current settings, so a card that is switched off or
    // loses its path is withdrawn without a separate event.
    if (lobby_ps1_profile(m) && np->set_card_offer) np->set_card_offer(u, lobby_has_slot1_card(m) ? 1 : 0, -1);
    // The launch is tried before the lobby check, so a pending one still gets its chance in a
    // frame where the client already reports no lobby.
    if (np->launch_pending && np->launch_pending(u)) np_try_launch(m);
    if (!in_lobby(m, np)) {
        // The dialog flags, the fetched-address mark and the decline timer belong to the lobby
        // being left. Clearing them keeps the next lobby from opening with old dialogs or a
        // running decline.
        m->lobby_settings_open = m->lobby_mods_open = 0;
        m->lobby_public_address_fetched = 0;
        lobby_swap_decline_reset();
        ImGui::TextColored(theme_vec(th->text_dim), "%s", "Leaving lobby\xE2\x80\xA6");
        return;
    }
    LobbySnapshot s;
    lobby_snapshot_take(m, np, &s);
    const float avail = ImGui::GetContentRegionAvail().x;
    // At exactly 920 pixels the seats get 520, the gap 20 and the side column 380, which fills the
    // width.
    const bool wide = avail >= kWideView;
    ImGui::BeginChild("##lobby_seats_column", ImVec2(wide ? avail - kSideGap : avail, wide ? 0.0f : 0.0f),
                      wide ? ImGuiChildFlags_None : ImGuiChildFlags_AutoResizeY);
    seats_column(m, th, np, s);
    ImGui::EndChild();
    if (wide) ImGui::SameLine(0.0f, kSideGap - kSideW);
    ImGui::BeginChild("##lobby_side_column", ImVec2(wide ? kSideW : avail, 0.0f));
    side_column(m, th, np);
    ImGui::EndChild();
    lobby_settings_dialog_draw(m, th, np, s.is_host);
    // The base can be set while the capacity is 0, so it is passed on only when there really are
    // spectator places.
    lobby_swap_request_draw(np, s.spectator_capacity > 0 ? s.spectator_base : 0);
    lobby_mods_dialog_draw(m, th, np, s.is_host);
}

// Both the profile and its id may be null and then count as not PS1.
bool lobby_ps1_profile(const LauncherModel *m) {
    return m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0;
}

bool lobby_has_slot1_card(const LauncherModel *m) {
    return m->settings.memcard_flags[0] > 0 && m->settings.memcard_path_1[0] != '\0';
}
