// The Dashboard's controller panel: one card per visible player in the
// card grid, each with its title, the pad's picture, the pad-mode row
// (hosts offering the choice), the input-source combo, Configure, the
// connection status and, on ports taking an accessory pak, the pak's
// kind.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_i18n.h"
#include "launcher/launcher_netplay_records.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_ops_profiles.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_players.h"
#include "launcher/launcher_shell.h"
#include "launcher/launcher_shell_widgets.h"
#include "launcher/launcher_ui_probe.h"

namespace {

// The least width a card may have when columns are counted. A panel narrower than this still gets
// one card, shrunk to the panel's width.
constexpr float kCardMinW = 300.0f;
constexpr float kPictureW = 120.0f, kPictureH = 78.0f;
constexpr float kModeButtonH = 28.0f, kModeGap = 4.0f;
constexpr float kConfigureH = 32.0f;
constexpr float kDotRadius = 5.0f, kDotGap = 10.0f, kDotStroke = 1.5f;
// Upper bounds for one frame's drawing: at most eight cards in the grid, and a mode row shows at
// most the first eight modes of a profile.
constexpr int kMaxCards = 8, kMaxModes = 8;
constexpr int kSourceNone = 0, kSourceKeyboard = 1;
constexpr int kPadAnalog = 1, kPadDigital = 2;

const char *tr(const char *text) { return launcher_i18n_text(text); }

// The size tests also keep picture() from dividing by a zero width or height.
bool pad_image_usable(const LauncherTexture &t) { return t.name != 0 && t.width >= 1 && t.height >= 1; }

// The first player's seat while netplay is available: the member that is
// this player (by the flag or the netplay name), its seat or place in the
// list; else 1, asking the client once to refresh.
int netplay_local_seat(LauncherModel *m) {
    // The caller must have checked that m->netplay is set. Each callback in the table may be null
    // and is tested before its use.
    VorlinLauncherCNetplayCallbacks *np = m->netplay;
    const char *me = m->np_player_name;
    // The name held in the model wins over the account's. If neither gives one, me ends as an
    // empty string, the name test below is skipped and only is_self can match.
    if (!me[0] && np->account_name) me = np->account_name(np->user_data);
    if (!me) me = "";
    const int count = np->member_count ? np->member_count(np->user_data) : 0;
    for (int i = 0; np->member_at && i < count; ++i) {
        LobbyMember member{};
        if (!np->member_at(np->user_data, i, &member)) continue;
        // Seats and list positions count from 0 but the title from 1: seat 2 gives 3, and a member
        // without a seat at list position 0 gives 1. The first match in list order ends the
        // search.
        if (member.is_self || (me[0] && std::strcmp(member.name, me) == 0)) return (member.seat >= 0 ? member.seat : i) + 1;
    }
    static bool s_refreshed = false;
    // The panel runs this every frame, so the static flag limits the request to one for the whole
    // run of the program, not one per lobby.
    if (!s_refreshed && np->refresh_lobby_list) {
        s_refreshed = true;
        np->refresh_lobby_list(np->user_data);
    }
    return 1;
}

// The pad's picture: the generic one without an analog picture; the
// digital one for a keyboard player on a profile without modes, or in
// digital mode; else the analog one.
const LauncherTexture &card_picture(const LauncherModel *m, int player) {
    const LauncherSystemProfile *pr = m->profile;
    if (!pr || !pr->pad_image_analog) return g_pad;
    const bool modes = pr->pad_modes && pr->pad_mode_count > 0;
    // The clamp makes players from the third on read the second player's mode, while player_source
    // below is read with the player's own index.
    const int mode = m->settings.pad_type[std::clamp(player, 0, 1)];
    if ((m->settings.player_source[player] == kSourceKeyboard && !modes) || mode == kPadDigital) return g_pad_digital;
    return g_pad_analog;
}

void picture(const LauncherModel *m, int player, float W) {
    const LauncherTexture &t = card_picture(m, player);
    float w = kPictureW;
    // The same scale is used for both sides, so the tighter limit decides. A 240x100 picture
    // scales by min(0.5, 0.78) to 120 wide; a 100x100 one by 0.78 to 78. Without a usable picture
    // the full box width is centred.
    if (pad_image_usable(t)) w = float(t.width) * std::min(kPictureW / float(t.width), kPictureH / float(t.height));
    if (W > w) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (W - w) / 2.0f);
    image_fit(t, kPictureW, kPictureH);
}

bool mode_button(const char *label, float w, bool current, const LauncherTheme &th) {
    // Four colours are pushed here and popped after the button under the same condition; a colour
    // added to one side must be counted on the other, or ImGui's style stack goes out of balance.
    if (current) {
        ImGui::PushStyleColor(ImGuiCol_Button, theme_vec(th.accent));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, theme_vec(th.accent));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, theme_vec(th.accent_pressed));
        ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(th.on_accent));
    }
    const bool clicked = ImGui::Button(label, ImVec2(w, kModeButtonH));
    if (current) ImGui::PopStyleColor(4);
    return clicked;
}

// Shows one button per mode of the profile, or the Analog and D-Pad pair when the profile lists
// none. A click stores the mode's id, not its position in the table, and the lit button is the one
// whose id equals the stored value.
void mode_row(LauncherModel *m, const LauncherTheme &th, int player, float W) {
    const LauncherSystemProfile *pr = m->profile;
    const int mode = m->settings.pad_type[std::clamp(player, 0, 1)];
    if (pr && pr->pad_modes && pr->pad_mode_count > 0) {
        const int n = std::min(pr->pad_mode_count, kMaxModes);
        // n buttons have n - 1 gaps between them: a width of 304 with two modes gives (304 - 4) /
        // 2 = 150 each.
        const float w = (W - float(n - 1) * kModeGap) / float(n);
        for (int i = 0; i < n; ++i) {
            const LauncherPadMode &pm = pr->pad_modes[i];
            char label[48];
            // ImGui hides what follows ## but hashes it into the widget's ID, so two modes with
            // the same translated label stay separate buttons.
            if (pm.label) std::snprintf(label, sizeof label, "%s##mode%d", tr(pm.label), i);
            else std::snprintf(label, sizeof label, "%s %d##mode%d", tr("Mode"), pm.id, i);
            if (i > 0) ImGui::SameLine(0.0f, kModeGap);
            if (mode_button(label, w, mode == pm.id, th)) launcher_model_set_pad_mode(m, player, pm.id);
        }
    } else {
        const float w = (W - kModeGap) / 2.0f;
        const bool keyboard = m->settings.player_source[player] == kSourceKeyboard;
        // A keyboard player cannot choose Analog, and the button is not lit even while the stored
        // mode is still analog. D-Pad stays clickable.
        ImGui::BeginDisabled(keyboard);
        if (mode_button(tr("Analog"), w, mode == kPadAnalog && !keyboard, th))
            launcher_model_set_pad_mode(m, player, kPadAnalog);
        ImGui::EndDisabled();
        ImGui::SameLine(0.0f, kModeGap);
        if (mode_button(tr("D-Pad"), w, mode == kPadDigital, th)) launcher_model_set_pad_mode(m, player, kPadDigital);
    }
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
}

// The dot and its word centred in the half right of Configure, on the
// button's row; the dot's centre goes to the probe's notes.
void status(const LauncherModel *m, const LauncherTheme &th, int player, ImVec2 row_min, float half, float gap) {
    const bool assigned = m->settings.player_source[player] != kSourceNone;
    const char *word = tr(assigned ? "connected" : "not assigned");
    const LauncherColor &colour = assigned ? th.ok : th.text_dim;
    const float tw = ImGui::CalcTextSize(word).x;
    const float total = 2.0f * kDotRadius + kDotGap + tw;
    // Centres dot and word in the right half: with half 140 and a total of 80 they start 30 pixels
    // in. A word too long for the half starts at its left edge instead of running back over
    // Configure.
    const float x0 = row_min.x + half + gap + std::max(0.0f, (half - total) / 2.0f);
    const float cy = row_min.y + kConfigureH / 2.0f;
    // Drawing through the draw list adds no ImGui item, so the layout cursor stays where the
    // Configure button left it.
    ImDrawList *dl = ImGui::GetWindowDrawList();
    const ImVec2 centre(x0 + kDotRadius, cy);
    if (assigned) dl->AddCircleFilled(centre, kDotRadius, theme_u32(colour), 16);
    else dl->AddCircle(centre, kDotRadius, theme_u32(colour), 16, kDotStroke);
    dl->AddText(ImVec2(x0 + 2.0f * kDotRadius + kDotGap, cy - ImGui::GetTextLineHeight() / 2.0f), theme_u32(colour), word);
    ui_probe_text(word);
    if (ui_probe_armed()) {
        char note[96];
        std::snprintf(note, sizeof note, "status_dot:%d:%s:%.1f,%.1f", player + 1, assigned ? "filled" : "hollow",
                      centre.x, centre.y);
        ui_probe_note(note);
    }
}

}  // namespace

int player_grid_columns(float W, float g, int cards, float *card_w) {
    const int n = std::max(cards, 1);
    // Adding one gap to both sides accounts for a row having one gap fewer than cards. With W 1000
    // and g 16, 1016 / 316 gives 3 columns, each (1000 - 32) / 3 = 322.7 wide. There are never
    // more columns than cards.
    const int columns = std::clamp(int((W + g) / (kCardMinW + g)), 1, n);
    float w = (W - float(columns - 1) * g) / float(columns);
    if (w < 1.0f) w = W;
    if (card_w) *card_w = w;
    return columns;
}

void draw_player_panel(LauncherModel *m, const LauncherTheme &th, int player, float width) {
    if (!m || player < 0 || player >= LAUNCHER_MAX_PLAYERS) return;
    char name[16];
    std::snprintf(name, sizeof name, "player%d", player);
    // The combo and the buttons have the same labels on every card, so the player's index keeps
    // their IDs apart.
    ImGui::PushID(player);
    if (ImGui::BeginChild(name, ImVec2(width, 0.0f), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY)) {
        const float W = ImGui::GetContentRegionAvail().x;
        char title[64];
        if (player == 0 && m->netplay)
            std::snprintf(title, sizeof title, "%s %d / %s", tr("PLAYER"), netplay_local_seat(m), tr("NETPLAY"));
        else std::snprintf(title, sizeof title, "%s %d", tr("PLAYER"), player + 1);
        eyebrow_tracked(title);
        picture(m, player, W);
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        // Offered by the host, and not locked by the game's configuration.
        if (m->offers_pad_mode_row && m->offers_analog) mode_row(m, th, player, W);
        ImGui::SetNextItemWidth(W);
        if (ImGui::BeginCombo("##src", tr(launcher_model_player_src_label(m, player)))) {
            draw_source_selectables(m, player);
            ImGui::EndCombo();
        }
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        const float gap = th.space[1];
        const float half = (W - gap) / 2.0f;
        if (ImGui::Button(tr("Configure"), ImVec2(half, kConfigureH))) launcher_model_open_config(m, player);
        // GetItemRectMin describes the last item added, so nothing that adds an item may come
        // between the button and this call.
        status(m, th, player, ImGui::GetItemRectMin(), half, gap);
        if (player < launcher_model_pak_ports(m)) {
            ImGui::Dummy(ImVec2(0.0f, 6.0f));
            pak_kind_picker(m, player, W);
        }
    }
    ImGui::EndChild();
    ImGui::PopID();
}

void panel_controller_draw(LauncherModel *m, const LauncherTheme *theme) {
    if (!m || !theme || m->controller_panel_flag) return;
    // At least one card is drawn even when the model reports no visible player.
    const int cards = std::clamp(launcher_model_visible_player_count(m), 1, kMaxCards);
    const float g = theme->space[2];
    float card_w = 0.0f;
    const int columns = player_grid_columns(ImGui::GetContentRegionAvail().x, g, cards, &card_w);
    for (int i = 0; i < cards; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "pc%d", i);
        if (ImGui::BeginChild(name, ImVec2(card_w, 0.0f), ImGuiChildFlags_AutoResizeY, ImGuiWindowFlags_NoBackground))
            draw_player_panel(m, *theme, i, card_w);
        // ImGui requires EndChild after every BeginChild, whatever it returned; only the contents
        // are skipped when it returns false.
        ImGui::EndChild();
        // Stays on the line unless the row is full or this is the last card. With 3 columns and 4
        // cards, the third and fourth cards each end a row and add the gap below it.
        if ((i + 1) % columns != 0 && i + 1 < cards) ImGui::SameLine(0.0f, g);
        else ImGui::Dummy(ImVec2(0.0f, g));
    }
}
