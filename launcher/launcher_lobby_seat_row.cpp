// One row of the lobby's seat tables: the drop target for a dragged seat,
// the drag handle with its preview, the slot, the flag and name with the
// player menu, P2's memory-card icon, the status, the latency and the
// kick column.
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_lobby_pages.h"
#include "launcher/launcher_netplay_pages.h"
#include "launcher/launcher_shell_pages.h"
#include "launcher/launcher_shell_widgets.h"

namespace {

// The table row, the drop target and the drag handle share this height, so all three cover the
// same band of the row.
constexpr float kRowH = 42.0f, kHandleW = 18.0f;
// Each begins with a line break because it is appended to a finished tooltip; an empty string
// takes its place when a click would do nothing.
constexpr const char *kClickOff = "\nClick to turn it off.";
constexpr const char *kClickOn = "\nClick to turn it on.";

// The host test comes first, so a host sitting in the spectator table still reads "Host". The row
// and the drag preview both use this text and therefore agree.
const char *state_text(const LobbyMember &p, bool spectators) {
    if (p.host) return "Host";
    return spectators ? "Watching" : "Connected";
}

// The member whose seat number is seat in any table, or null.
const LobbyMember *find_member(const LobbySeatView *views, int view_count, int seat, const LobbySeatView **in) {
    // Seat numbers run across the tables, so the search adds each table's first seat: with a
    // spectator table starting at 8, seat 9 is its row 1. Rows not taken are passed over, which
    // makes an emptied seat come back as null.
    for (int v = 0; v < view_count; ++v)
        for (int r = 0; r < views[v].count; ++r)
            if (views[v].taken[r] && views[v].first_seat + r == seat) {
                // The out pointer is optional and is written on a match alone; after a null result
                // the caller's value is unchanged.
                if (in) *in = &views[v];
                return &views[v].members[r];
            }
    return nullptr;
}

// The row's number as shown: players by seat, spectators by place.
int shown_number(const LobbySeatView &view, int row) { return view.spectators ? row + 1 : view.first_seat + row + 1; }

// Settles a drop in a fixed order: same seat, unknown mover, host entering the spectators, host
// moving someone else, then the player's own move to a free or a taken seat. Refusals are reported
// through np_status; a guest dropping another member's row is ignored without a message.
void drop(LauncherModel *m, VorlinLauncherCNetplayCallbacks *np, const LobbySeatView &view, int row,
          const LobbySeatView *views, int view_count, int from, bool is_host) {
    void *u = np->user_data;
    const int to = view.first_seat + row;
    // Without this exit, a player letting go over their own row would reach the taken-seat branch
    // and ask to swap with themselves.
    if (from == to) return;
    // The payload holds just a seat number, so the mover is looked up at the moment of the drop.
    // If that seat has emptied during the drag, the drop is discarded.
    const LobbyMember *mover = find_member(views, view_count, from, nullptr);
    if (!mover) return;
    const bool self = mover->is_self != 0;
    // A missing host_may_spectate counts as a refusal. This has to precede the general move code,
    // which would otherwise send the host's request for a spectator seat.
    if (view.spectators && self && is_host && !(np->host_may_spectate && np->host_may_spectate(u))) {
        std::snprintf(m->np_status, sizeof m->np_status, "%s", "This room cannot run the match with the host in the spectator table.");
        return;
    }
    // The host moves others directly, without asking them, and a taken target is passed to the
    // client unchanged. Zero means success; a missing callback gives the same message as a failed
    // call.
    if (is_host && !self) {
        if (!np->host_move_member || np->host_move_member(u, from, to) != 0)
            std::snprintf(m->np_status, sizeof m->np_status, "Could not move %s to %s%d.", mover->name, view.prefix, shown_number(view, row));
        return;
    }
    if (!self) return;
    // A free seat needs no other player's consent, so the request names just the target. The
    // host's own moves come through here too.
    if (!view.taken[row]) {
        if (!np->request_seat || np->request_seat(u, to) != 0)
            std::snprintf(m->np_status, sizeof m->np_status, "Could not move to %s%d (seat refused by the host).", view.prefix,
                          shown_number(view, row));
        return;
    }
    // A taken seat can be had only by a swap its occupant agrees to; a client without swap
    // requests gets the plain "is taken" message instead.
    if (!np->request_swap) {
        std::snprintf(m->np_status, sizeof m->np_status, "%s%d is taken.", view.prefix, shown_number(view, row));
        return;
    }
    if (np->request_swap(u, to) != 0) std::snprintf(m->np_status, sizeof m->np_status, "Could not ask %s to swap seats.", view.members[row].name);
}

// Draws the grip by hand because an invisible button shows nothing. In an 18 by 42 handle at the
// origin the centre is (9, 21), so the lines run from x 4 to 14 at y 17, 21 and 25.
void handle_lines(ImVec2 min, ImVec2 max, ImU32 colour) {
    ImDrawList *dl = ImGui::GetWindowDrawList();
    const float cx = (min.x + max.x) * 0.5f, cy = (min.y + max.y) * 0.5f;
    for (int i = -1; i <= 1; ++i)
        dl->AddLine(ImVec2(cx - 5.0f, cy + i * 4.0f), ImVec2(cx + 5.0f, cy + i * 4.0f), colour, 1.5f);
}

// P2's memory-card icon: P2 offers or withdraws the card, the host allows
// or forbids guests' cards.
void card_icon(LauncherModel *m, const LauncherTheme *th, VorlinLauncherCNetplayCallbacks *np, const LobbyMember &p,
               bool is_host) {
    void *u = np->user_data;
    const bool self = p.is_self != 0;
    // A client that cannot report the host's rule is treated as allowing guest cards.
    const bool allowed = !np->guest_cards_allowed || np->guest_cards_allowed(u);
    // The icon turns green when all four conditions hold: card state reported, card present, card
    // offered and guests' cards allowed.
    const bool in = p.card_reported && p.has_card && p.offers_card && allowed;
    // Having offered is enough for a click even when the card is gone, so a player can still
    // withdraw the offer. This and host_click exclude each other through self.
    const bool self_click = self && p.card_reported && (p.has_card || p.offers_card) && np->set_card_offer;
    const bool host_click = is_host && !self && np->set_guest_cards_allowed;
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(in ? th->ok : th->text_dim));
    const bool clicked = ImGui::SmallButton("MC##p2_card");
    ImGui::PopStyleColor();
    char tip[320];
    // The order of these cases matters: card fields are consulted after the report check, and the
    // host's ban outranks any offer, so the tooltip names the reason that currently decides.
    if (!p.card_reported) {
        std::snprintf(tip, sizeof tip, "%s's launcher cannot bring a memory card (older build).", p.name);
    } else if (!allowed) {
        std::snprintf(tip, sizeof tip, "Guest memory cards are turned off by the host \xE2\x80\x94 the match uses the\nhost's slot choices only.%s",
               host_click ? kClickOn : "");
    } else if (p.has_card && p.offers_card) {
        std::snprintf(tip, sizeof tip,
               "P2's memory card is in: %s brings their slot-1 card and it becomes\nslot 2 for everyone this match. "
               "The host's slot-2 card is not used.%s",
               p.name, self_click || host_click ? kClickOff : "");
    } else if (p.has_card) {
        if (self)
            std::snprintf(tip, sizeof tip, "%s",
                   "Bring your memory card: your slot-1 card becomes slot 2 for\neveryone this match (needed for games "
                   "like Yu-Gi-Oh! where each\nplayer duels from their own card). Click to turn it on.");
        else
            std::snprintf(tip, sizeof tip, "%s has a memory card but has not offered it. Only %s can turn\nthat on.", p.name, p.name);
    } else if (self) {
        std::snprintf(tip, sizeof tip, "%s", "No memory card enabled in your slot 1. Enable one on the\ndashboard to bring it to the match.");
    } else {
        std::snprintf(tip, sizeof tip, "%s has no slot-1 memory card to bring.", p.name);
    }
    // The hover test refers to the last item submitted, so no other widget may come between the
    // button and this line.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tip);
    if (!clicked) return;
    if (self_click) {
        // The first value is read afresh from this player's own settings rather than from the
        // lobby's copy in p; the second flips the offer, so an offered card sends 0.
        np->set_card_offer(u, lobby_has_slot1_card(m) ? 1 : 0, p.offers_card ? 0 : 1);
    } else if (host_click && p.card_reported) {
        // Flips the rule for the room, not for this one player. A row whose launcher has not
        // reported card state ignores the click.
        np->set_guest_cards_allowed(u, allowed ? 0 : 1);
    }
}

// Fills the last column for taken and open rows alike: a working button where the host may kick,
// otherwise a blank disabled one whose tooltip gives the reason.
void kick_cell(VorlinLauncherCNetplayCallbacks *np, const LobbySeatView &view, int row, bool is_host) {
    const LobbyMember &p = view.members[row];
    const bool taken = view.taken[row];
    char id[16];
    std::snprintf(id, sizeof id, "%s%d", view.prefix, shown_number(view, row));
    if (is_host && taken && !p.is_self && !p.host && np->kick_member) {
        char boot[16], label[48];
        emoji_display("\xF0\x9F\xA5\xBE", boot, sizeof boot);
        // ImGui takes the widget's identity from the part after "###", so it depends on the row
        // id, such as P3, and not on the drawn symbol.
        std::snprintf(label, sizeof label, "%s###kick_%s", boot, id);
        // The client expects the seat number, not the number shown: the row labelled P3 sends 2.
        if (ImGui::Button(label)) np->kick_member(np->user_data, view.first_seat + row);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Kick player");
        return;
    }
    // The default covers guests looking at another taken row. The last case is reached when the
    // host could kick this member but the client has no kick_member.
    const char *why = "Only the host can kick";
    if (!taken) why = "Open slot";
    else if (p.host) why = "Cannot kick the host";
    else if (is_host && !p.is_self) why = "Kick unavailable";
    char label[64];
    std::snprintf(label, sizeof label, " ##nokick_%s", id);
    ImGui::BeginDisabled();
    ImGui::Button(label);
    ImGui::EndDisabled();
    // Disabled items report no hover by default; the flag is what lets the reason appear.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", why);
}

}  // namespace

// The selectable spanning the row must be submitted first and the handle, name and buttons after
// it, since they lie on top and need to receive the mouse themselves.
void draw_lobby_seat_row(LauncherModel *m, const LauncherTheme *th, VorlinLauncherCNetplayCallbacks *np,
                         const LobbySeatView &view, int row, const LobbySeatView *views, int view_count,
                         float line_height, bool is_host) {
    void *u = np->user_data;
    const LobbyMember &p = view.members[row];
    const bool taken = view.taken[row];
    const int seat = view.first_seat + row;
    char id[16];
    std::snprintf(id, sizeof id, "%s%d", view.prefix, shown_number(view, row));
    // Centres one line of text in the row: a line height of 18 gives (42 - 18) / 2 = 12 pixels
    // from the top.
    const float text_y = (kRowH - line_height) * 0.5f;

    ImGui::TableNextRow(ImGuiTableRowFlags_None, kRowH);
    // The whole row takes drops.
    ImGui::TableSetColumnIndex(0);
    // Kept because the selectable moves the cursor down; the handle returns here to lie over the
    // row's left end.
    const ImVec2 row_start = ImGui::GetCursorPos();
    char target[32];
    std::snprintf(target, sizeof target, "##seat_%s", id);
    // Spanning the columns makes the whole row a target, and allowing overlap keeps the later
    // widgets clickable. The result is unused, as a click on the row itself does nothing.
    ImGui::Selectable(target, false, ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowOverlap,
                      ImVec2(0.0f, kRowH));
    // Attaches to the item just submitted, so it has to follow the selectable directly.
    if (ImGui::BeginDragDropTarget()) {
        if (const ImGuiPayload *payload = ImGui::AcceptDragDropPayload(kLobbySeatPayload)) {
            if (payload->DataSize == int(sizeof(int))) {
                int from = 0;
                // Copied bytewise after the size check, because the payload is a raw buffer with
                // no promise of int alignment.
                std::memcpy(&from, payload->Data, sizeof from);
                drop(m, np, view, row, views, view_count, from, is_host);
            }
        }
        ImGui::EndDragDropTarget();
    }
    // Guests get a handle on their own row alone; the host gets one on the other taken rows too if
    // the client can move members.
    const bool may_drag = taken && ((p.is_self && (np->request_seat || np->request_swap || np->host_move_member)) ||
                                    (is_host && np->host_move_member));
    if (may_drag) {
        ImGui::SetCursorPos(row_start);
        char handle[32];
        std::snprintf(handle, sizeof handle, "move %s", id);  // never drawn: the probe's name
        ImGui::InvisibleButton(handle, ImVec2(kHandleW, kRowH));
        handle_lines(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                     ImGui::GetColorU32(theme_vec(ImGui::IsItemHovered() ? th->text : th->text_dim)));
        if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_None)) {
            // ImGui copies the bytes into its own storage, so passing the address of a local is
            // fine. The size matches the check made on drop.
            ImGui::SetDragDropPayload(kLobbySeatPayload, &seat, sizeof seat);
            char shown[192];
            emoji_display(p.name, shown, sizeof shown);
            ImGui::Text("%s%d", view.prefix, shown_number(view, row));
            ImGui::SameLine();
            ImGui::TextUnformatted(shown);
            ImGui::SameLine();
            ImGui::TextColored(theme_vec(th->text_dim), "%s", state_text(p, view.spectators));
            ImGui::EndDragDropSource();
        }
    }

    ImGui::TableSetColumnIndex(1);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + text_y);
    ImGui::Text("%s%d", view.prefix, shown_number(view, row));

    ImGui::TableSetColumnIndex(2);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + text_y);
    // Open rows fill the remaining columns with placeholders and leave here, so the code below can
    // count on a real member.
    if (!taken) {
        ImGui::TextColored(theme_vec(th->text_dim), "%s", view.spectators ? "Open slot" : "Open seat");
        ImGui::TableSetColumnIndex(3);
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + text_y);
        ImGui::TextColored(theme_vec(th->text_dim), "%s", "Waiting");
        ImGui::TableSetColumnIndex(4);
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + text_y);
        ImGui::TextColored(theme_vec(th->text_dim), "%s", "\xE2\x80\x94");
        ImGui::TableSetColumnIndex(5);
        kick_cell(np, view, row, is_host);
        return;
    }
    // Without a country neither flag nor SameLine is issued, and the name starts at the cell's
    // left edge.
    if (p.country[0]) {
        np_draw_country_flag(th, p.country);
        ImGui::SameLine();
    }
    char shown[192];
    emoji_display(p.name, shown, sizeof shown);
    if (p.is_self) ImGui::TextColored(theme_vec(th->accent), "%s", shown);
    else ImGui::TextUnformatted(shown);
    if (!p.is_self) np_player_menu(m, th, p.account_id, p.name, nullptr);
    // Seats count from zero, so seat 1 is P2, the one player whose card can become slot 2.
    if (!view.spectators && seat == 1 && lobby_ps1_profile(m)) card_icon(m, th, np, p, is_host);

    ImGui::TableSetColumnIndex(3);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + text_y);
    const char *state = state_text(p, view.spectators);
    ImGui::TextColored(theme_vec(p.host ? th->accent : th->text), "%s", state);
    if (ImGui::IsItemHovered() && !p.host) {
        if (view.spectators)
            ImGui::SetTooltip("%s", "Runs the match in sync. Its controllers do not reach the game.");
        else
            ImGui::SetTooltip("BIOS: %s%s", p.open_bios ? "OpenBIOS" : "SCPH-1001",
                              p.retail_bios ? "" : " (no SCPH dump)");
    }

    ImGui::TableSetColumnIndex(4);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + text_y);
    // A negative latency means there is no figure to show; it gets the same dash as the player's
    // own row and open seats.
    if (p.is_self || p.latency_ms < 0) ImGui::TextColored(theme_vec(th->text_dim), "%s", "\xE2\x80\x94");
    else ImGui::Text("%d ms", p.latency_ms);

    ImGui::TableSetColumnIndex(5);
    kick_cell(np, view, row, is_host);
    (void)u;
}
