// The netplay lobby list: the first frame's settings read and listing,
// the per-frame pump with the connection's status, the lobby table, the
// players-online panel and the server chat.
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_choices.h"
#include "launcher/launcher_netplay_pages.h"
#include "launcher/launcher_shell_netplay.h"
#include "launcher/launcher_shell_pages.h"
#include "launcher/launcher_shell_widgets.h"
#include "launcher/vorlin_moderation.h"

namespace {

// Draws the lobby browser once per frame. draw_netplay first connects if no listing is active,
// pumps the client and settles the status text, then draws the lobby table with the server chat
// below it and the players panel at the right when there is room. The model's np_status is the
// shared message line: connection handling, error handling and the join path write it, and the
// next drawing of the list prints it. Optional client callbacks are tested before use, and a join
// is carried out only after the table has been closed.
constexpr float kPlayersPanelW = 300.0f, kPanelGap = 20.0f, kWidePage = 880.0f;
// The chat takes 230 of height and is shown only when the page offers more than 430, so the lobby
// table keeps a usable share above it.
constexpr float kChatH = 230.0f, kChatRoom = 430.0f;
constexpr float kLobbyRowH = 32.0f, kPlayerRowH = 26.0f;

bool s_settings_read = false;  // the network settings file, once per run
// The chat's typing buffer, seen counter and focus flag live outside the model and are lent to
// draw_chat_panel by address, so half-typed text survives from frame to frame.
char s_chat_input[256];
int s_chat_seen = 0;
bool s_chat_focus = false;

bool starts_with(const char *text, const char *prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The tags begin with two spaces because they are printed straight after the lobby name. They are
// literals, so the caller frees nothing.
const char *lobby_tags(const LobbyListEntry &e) {
    if (e.kind == 1) return e.password ? "  [Wirebridge] [locked]" : "  [Wirebridge]";
    return e.password ? "  [locked]" : "";
}

// Lists what lobby_at returns for each index and remembers whether a join was asked for. A missing
// lobby_count callback counts as zero lobbies, and a height of 0 lets the scrolling table fill its
// child window.
void lobby_table(LauncherModel *m, const LauncherTheme *th, VorlinLauncherCNetplayCallbacks *np, float height) {
    void *u = np->user_data;
    const int count = np->lobby_count ? np->lobby_count(u) : 0;
    if (count <= 0 || !np->lobby_at) {
        ImGui::TextColored(theme_vec(th->text_dim), "%s", "No lobbies yet - host one.");
        return;
    }
    const bool disc_ok = launcher_model_netplay_disc_ok(m) != 0;
    // EndTable may be called only when BeginTable returned true, hence the early return here.
    if (!ImGui::BeginTable("##lobbies", 5, ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY, ImVec2(0, height)))
        return;
    ImGui::TableSetupColumn("Lobby", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Players", ImGuiTableColumnFlags_WidthFixed, 80.0f);
    ImGui::TableSetupColumn("Spectators", ImGuiTableColumnFlags_WidthFixed, 90.0f);
    ImGui::TableSetupColumn("Latency", ImGuiTableColumnFlags_WidthFixed, 80.0f);
    ImGui::TableSetupColumn("Join", ImGuiTableColumnFlags_WidthFixed, 80.0f);
    ImGui::TableHeadersRow();
    // Double-click and button both only set this flag. The join itself waits until after EndTable,
    // so its status changes and dialogs do not happen in the middle of the table.
    bool join = false;
    for (int i = 0; i < count; ++i) {
        LobbyListEntry e{};
        // An index the client refuses is skipped without renumbering the rest, so
        // np_lobby_selected is always a client index and not a visible row position.
        if (!np->lobby_at(u, i, &e)) continue;
        // The callback fills fixed-size arrays, so the last byte is forced to zero before the text
        // is used as a C string.
        e.name[sizeof e.name - 1] = 0;
        e.country[sizeof e.country - 1] = 0;
        // Each row reuses the labels "##row" and "Join"; the pushed index keeps their ImGui IDs
        // distinct.
        ImGui::PushID(i);
        ImGui::TableNextRow(0, kLobbyRowH);
        ImGui::TableSetColumnIndex(0);
        // The cursor is saved so the flag and name can be drawn on top of the selectable, which
        // has already moved it on.
        const ImVec2 row = ImGui::GetCursorPos();
        // The selectable spans all columns, so overlap must be allowed for the Join button in the
        // last column to receive its own clicks. The double-click flag makes it report the second
        // click as well.
        if (ImGui::Selectable("##row", m->np_lobby_selected == i,
                              ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowOverlap |
                                  ImGuiSelectableFlags_AllowDoubleClick,
                              ImVec2(0, kLobbyRowH))) {
            m->np_lobby_selected = i;
            m->np_status[0] = 0;
            if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) join = true;
        }
        ImGui::SetCursorPos(row);
        np_draw_country_flag(th, e.country);
        ImGui::SameLine();
        char shown[200];
        emoji_display(e.name[0] ? e.name : "Unnamed lobby", shown, sizeof shown);
        ImGui::Text("%s%s", shown, lobby_tags(e));
        ImGui::TableSetColumnIndex(1);
        ImGui::Text("%d/%d", e.players, e.capacity);
        ImGui::TableSetColumnIndex(2);
        // A lobby that allows spectators but has no spectator places reads "No" as well.
        if (e.spectators_allowed && e.spectator_capacity > 0)
            ImGui::Text("%d/%d", e.spectators, e.spectator_capacity);
        else
            ImGui::TextUnformatted("No");
        ImGui::TableSetColumnIndex(3);
        // A negative latency means there is no figure to show and prints a dash; 0 is printed as
        // "0 ms".
        if (e.latency_ms < 0)
            ImGui::TextUnformatted("\xE2\x80\x94");
        else
            ImGui::Text("%d ms", e.latency_ms);
        ImGui::TableSetColumnIndex(4);
        ImGui::BeginDisabled(!disc_ok);
        if (ImGui::Button("Join")) {
            m->np_lobby_selected = i;
            join = true;
        }
        ImGui::EndDisabled();
        ImGui::PopID();
    }
    ImGui::EndTable();
    if (!join) return;
    // The disabled button cannot get here without a valid disc, but a double-click on the row can,
    // so the disc is tested again and the reason goes to the status line.
    if (!disc_ok) {
        std::snprintf(m->np_status, sizeof m->np_status, "%s",
                      m->disc_check.message[0] ? m->disc_check.message : "Mount the supported .cue dump before joining.");
        return;
    }
    np_join_selected(m);
}

// Calls online_player_count and online_player_at without testing them, so the caller must have
// checked both, as draw_netplay does through its panel flag.
void players_panel(LauncherModel *m, const LauncherTheme *th, VorlinLauncherCNetplayCallbacks *np) {
    void *u = np->user_data;
    const int count = np->online_player_count(u);
    ImGui::Text("PLAYERS ONLINE  %d", count > 0 ? count : 0);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Players on the lobby server for this game.");
    if (count < 1) {
        ImGui::TextColored(theme_vec(th->text_dim), "%s", "Nobody else is online for this game.");
        return;
    }
    if (!ImGui::BeginTable("##online", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY)) return;
    ImGui::TableSetupColumn("Player", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Where", ImGuiTableColumnFlags_WidthFixed, 90.0f);
    ImGui::TableHeadersRow();
    for (int i = 0; i < count; ++i) {
        OnlinePlayer p{};
        if (!np->online_player_at(u, i, &p)) continue;
        p.name[sizeof p.name - 1] = 0;
        p.account_id[sizeof p.account_id - 1] = 0;
        p.country[sizeof p.country - 1] = 0;
        p.lobby_name[sizeof p.lobby_name - 1] = 0;
        // Blocked accounts are left out, except the player's own entry and entries with no account
        // id to look up. This comes before PushID, so skipping a row leaves the ID stack balanced.
        if (!p.is_self && p.account_id[0] && vorlin_moderation_is_blocked(p.account_id)) continue;
        ImGui::PushID(i);
        ImGui::TableNextRow(0, kPlayerRowH);
        ImGui::TableSetColumnIndex(0);
        np_draw_country_flag(th, p.country);
        ImGui::SameLine();
        char shown[128];
        emoji_display(p.name[0] ? p.name : "Player", shown, sizeof shown);
        ImGui::TextUnformatted(shown);
        if (p.is_self) {
            ImGui::SameLine();
            ImGui::TextColored(theme_vec(th->text_dim), "%s", "(you)");
        } else {
            np_player_menu(m, th, p.account_id, p.name, nullptr);
            if (p.account_id[0] && vorlin_moderation_is_ignored(p.account_id)) {
                ImGui::SameLine();
                ImGui::TextColored(theme_vec(th->text_dim), "%s", "(ignored)");
            }
        }
        ImGui::TableSetColumnIndex(1);
        // Hosting wins when both flags are set.
        ImGui::TextUnformatted(p.hosting ? "Hosting" : p.in_lobby ? "In lobby" : "Browsing");
        // The hover test refers to the last item drawn, so it must directly follow the "Where"
        // text.
        if ((p.hosting || p.in_lobby) && ImGui::IsItemHovered() && p.lobby_name[0])
            ImGui::SetTooltip("%s", p.lobby_name);
        ImGui::PopID();
    }
    ImGui::EndTable();
}

}  // namespace

void draw_netplay(LauncherModel *m, const LauncherTheme *th) {
    VorlinLauncherCNetplayCallbacks *np = np_client(m);
    if (!np || !th) return;
    void *u = np->user_data;
    np_display_combo(m);
    // The flag is set before the load, so a missing file is not tried again each frame. The load
    // must precede np_connect_and_list because it may hand the client a saved server address.
    if (!s_settings_read) {
        s_settings_read = true;
        np_network_settings_load(m);
    }
    // The prompt flag opens the name dialog once; without it a player who closes it unnamed would
    // get it again every frame.
    if (!np_effective_name(m)[0] && !m->np_name_prompted) {
        m->np_name_prompted = 1;
        np_open_name_modal(m);
    }
    // The mode page zeroes np_listing to force a fresh connection here. The selection is dropped
    // because its index belonged to the earlier list.
    if (!m->np_listing) {
        np_connect_and_list(m);
        m->np_lobby_selected = -1;
    }

    // The pump runs before errors, launch and connection state are read, so this frame draws what
    // it brought in.
    if (np->pump) np->pump(u);
    np_ingest_last_error(m, np);
    if (np->launch_pending && np->launch_pending(u)) np_try_launch(m);
    const bool connected = np->is_connected && np->is_connected(u);
    // The status text doubles as state: only a message starting with "Connecting" is cleared on
    // success or replaced on failure. Reading it after np_ingest_last_error keeps a server error
    // from being overwritten. Rewording the message elsewhere must keep that prefix.
    const bool connecting_status = starts_with(m->np_status, "Connecting");
    if (connected) {
        if (np->is_connecting) np->is_connecting(u);
        if (connecting_status) m->np_status[0] = 0;
    } else if (m->np_listing && connecting_status && !(np->is_connecting && np->is_connecting(u))) {
        std::snprintf(m->np_status, sizeof m->np_status, "%s", "Could not reach lobby server.");
    }

    const bool online = m->netplay_mode != 1;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // At the minimum width of 880 the list gets 880 - 300 - 20 = 560.
    const bool panel = np->online_player_count && np->online_player_at && online && avail.x >= kWidePage;
    const ChatPanelIo chat{u, np->server_chat_count, np->server_chat_send, np->server_chat_line};
    const bool chat_on =
        online && chat.count && chat.send && chat.line && connected && avail.y > kChatRoom;
    const float list_w = panel ? avail.x - kPlayersPanelW - kPanelGap : avail.x;

    // The group makes heading, table and chat one item, so the later SameLine puts the players
    // panel beside the whole column.
    ImGui::BeginGroup();
    ImGui::TextUnformatted("LOBBIES");
    if (m->np_status[0]) ImGui::TextColored(theme_vec(th->warn), "%s", m->np_status);
    np_push_blocks(m);
    // Scope 2 is used online and 1 for LAN, set before the table asks for its lobbies.
    if (np->set_lobby_scope) np->set_lobby_scope(u, online ? 2 : 1);
    // Measured after the heading and status line have taken their space. With 600 left and chat
    // on, the table gets 600 - 230 - 10 = 360; without chat, 0 means all that remains.
    const float table_h = chat_on ? ImGui::GetContentRegionAvail().y - kChatH - 10.0f : 0.0f;
    ImGui::BeginChild("##lobby_list", ImVec2(list_w, table_h), ImGuiChildFlags_None);
    lobby_table(m, th, np, 0.0f);
    ImGui::EndChild();
    if (chat_on) {
        ImGui::BeginChild("##server_chat_box", ImVec2(list_w, kChatH));
        draw_chat_panel(m, th, chat, "server_chat", "SERVER CHAT",
                        "Everyone online for this game sees this \xE2\x80\x94 no history, only what is said while "
                        "you are here.",
                        "Message everyone playing this game\xE2\x80\xA6", "Server chat is not available right now.",
                        s_chat_input, sizeof s_chat_input, &s_chat_seen, &s_chat_focus);
        ImGui::EndChild();
    }
    ImGui::EndGroup();
    if (panel) {
        ImGui::SameLine(0.0f, kPanelGap);
        ImGui::BeginChild("##players_online", ImVec2(kPlayersPanelW, 0.0f));
        players_panel(m, th, np);
        ImGui::EndChild();
    }
}
