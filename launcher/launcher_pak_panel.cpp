// Accessory paks: the kinds a port can carry, the kind chooser of the
// player cards and the Controller view, the Dashboard's pak panel (one
// card per port holding a pak with a body) and the Transfer Pak's body
// with its Game Boy cartridge and battery save.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_i18n.h"
#include "launcher/launcher_ops_profiles.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_players.h"
#include "launcher/launcher_shell.h"
#include "launcher/launcher_shell_widgets.h"
#include "launcher/launcher_ui_probe.h"

// Draws the accessory paks of the ports and lets the player change them. A port's kind is an index
// into this table: the picker changes it through the model, and the panel gives a card to each
// port whose row has a body function, up to four, and calls that function inside the card. The
// Transfer Pak's body reads the cartridge and save paths from the settings, adds what the
// inspection found, and passes file choices back to the model through picker callbacks.
const LauncherPakKind kPakKinds[2] = {{"None", nullptr}, {"Transfer Pak", pak_body_transfer}};

namespace {

constexpr int kMaxPakCards = 4;
constexpr float kWideBody = 420.0f, kWideArea = 320.0f;
constexpr float kTextColumn = 100.0f;

const char *tr(const char *text) { return launcher_i18n_text(text); }

// The result indexes kPakKinds, so it must stay within its two rows.
int port_kind(const LauncherModel *m, int port) { return launcher_model_tpak_enabled(m, port) ? 1 : 0; }

// Accepts both slash styles. A path without a separator comes back whole, and one that ends in a
// separator gives an empty name.
const char *after_separator(const char *path) {
    const char *name = path;
    for (const char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

// The port's cartridge record, null unless the inspection answered.
const LauncherPakCart *cart_of(const LauncherModel *m, int port) {
    if (!m->pak[port].inspected || !m->pak[port].ok) return nullptr;
    // The record is a view of the model's result bytes, not a copy, so it is valid only as long as
    // they are.
    return reinterpret_cast<const LauncherPakCart *>(m->pak[port].result);
}

void elided_text(const char *text, float width, const LauncherColor &colour) {
    char shown[LAUNCHER_PATH_BYTES];
    elide_left(text, width, shown, sizeof shown);
    // The text goes through "%s" because a file name may contain a percent sign.
    ImGui::TextColored(theme_vec(colour), "%s", shown);
}

// Changes only a to z, so the bytes of multi-byte UTF-8 letters in a translated title stay intact.
void upper_ascii(char *text) {
    for (; *text; ++text)
        if (*text >= 'a' && *text <= 'z') *text = char(*text - 'a' + 'A');
}

}  // namespace

void pak_kind_picker(LauncherModel *m, int port, float width) {
    if (!m) return;
    // This ID does not contain the port, so a caller drawing several pickers in one window must
    // give each its own ID scope.
    ImGui::PushID("pak");
    const int kind = port_kind(m, port);
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo("##pakkind", tr(kind ? "Transfer Pak" : "None"))) {
        for (int k = 0; k < 2; ++k) {
            const bool clicked = ImGui::Selectable(tr(kPakKinds[k].name), k == kind);
            ui_probe_mark_selected(k == kind);
            // A toggle is enough to select a kind because there are just two. Without the k !=
            // kind test, choosing the current entry again would switch to the other one.
            if (clicked && k != kind) launcher_model_toggle_tpak(m, port);
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();
}

void panel_tpak_draw(LauncherModel *m, const LauncherTheme *theme) {
    if (!m || !theme) return;
    const int ports = launcher_model_pak_ports(m);
    int shown[kMaxPakCards];
    int cards = 0;
    // The limit on cards keeps the writes inside shown; further ports get no card.
    for (int port = 0; port < ports && cards < kMaxPakCards; ++port)
        if (kPakKinds[port_kind(m, port)].body) shown[cards++] = port;
    if (cards == 0) return;
    const float g = theme->space[2];
    float card_w = 0.0f;
    // Also fills in card_w. The column count must be at least 1, since the row test below takes a
    // remainder by it.
    const int columns = player_grid_columns(ImGui::GetContentRegionAvail().x, g, cards, &card_w);
    for (int i = 0; i < cards; ++i) {
        const int port = shown[i];
        const LauncherPakKind &kind = kPakKinds[port_kind(m, port)];
        char name[16];
        std::snprintf(name, sizeof name, "pk%d", port);
        if (ImGui::BeginChild(name, ImVec2(card_w, 0.0f), ImGuiChildFlags_AutoResizeY, ImGuiWindowFlags_NoBackground)) {
            ImGui::PushID(port);
            // The buffer can be reused because ImGui has already derived the outer child's ID from
            // it.
            std::snprintf(name, sizeof name, "pak%d", port);
            if (ImGui::BeginChild(name, ImVec2(card_w, 0.0f), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY)) {
                char title[96];
                // Ports count from 0 but players from 1, so port 0 is titled player 1.
                std::snprintf(title, sizeof title, "%s %d - %s", tr("PLAYER"), port + 1, tr(kind.name));
                upper_ascii(title);
                eyebrow_tracked(title);
                kind.body(m, theme, port);
            }
            // ImGui requires EndChild even when BeginChild returned false, so both calls stand
            // outside their if blocks.
            ImGui::EndChild();
            ImGui::PopID();
        }
        ImGui::EndChild();
        // With 2 columns and 3 cards, the second card stays beside the first, then the spacer ends
        // the row and the third starts a new one.
        if ((i + 1) % columns != 0 && i + 1 < cards) ImGui::SameLine(0.0f, g);
        else ImGui::Dummy(ImVec2(0.0f, g));
    }
}

void pak_body_transfer(LauncherModel *m, const LauncherTheme *theme, int port) {
    if (!m || !theme || port < 0 || port >= 4) return;
    const LauncherTheme &th = *theme;
    float W = ImGui::GetContentRegionAvail().x;
    // In a narrow card the right column takes what the 100-pixel picture column leaves, at least
    // 80: a width of 300 gives 200. Above 420 both widths are fixed.
    float A = std::max(80.0f, W - kTextColumn);
    if (W > kWideBody) {
        W = kWideBody;
        A = kWideArea;
    }
    // Every position below is an offset from this point, so the body can be drawn anywhere in a
    // window.
    const ImVec2 o = ImGui::GetCursorPos();
    const char *rom = m->settings.tpak_rom[port];
    const bool inserted = rom[0] != 0;
    // An inspection result is used only while a cartridge is set, so an empty slot shows no title.
    const LauncherPakCart *cart = inserted ? cart_of(m, port) : nullptr;
    image_fit(g_tpak, 88.0f, 112.0f);
    ImGui::SetCursorPos(ImVec2(o.x + kTextColumn, o.y));
    // Keeps the index into g_cart within 0 to 4; 0 also serves when there is no record.
    const int colour = cart && cart->colour >= 1 && cart->colour <= 4 ? cart->colour : 0;
    image_fit(g_cart[colour], 28.0f, 28.0f);
    ImGui::SetCursorPos(ImVec2(o.x + 132.0f, o.y + 2.0f));
    char text[LAUNCHER_PATH_BYTES];
    if (inserted) {
        std::snprintf(text, sizeof text, "%s", cart && cart->name[0] ? cart->name : after_separator(rom));
        // The text starts 32 pixels into the right column, so its width shrinks by the same
        // amount.
        elided_text(text, A - 32.0f, th.text);
    } else {
        elided_text(tr("Empty"), A - 32.0f, th.text_dim);
    }
    ImGui::SetCursorPos(ImVec2(o.x + 132.0f, o.y + 2.0f + ImGui::GetTextLineHeight() + 4.0f));
    if (cart && cart->title[0]) {
        if (cart->id[0]) std::snprintf(text, sizeof text, "%s  \xC2\xB7  ID %s", cart->title, cart->id);
        else std::snprintf(text, sizeof text, "%s", cart->title);
    } else {
        std::snprintf(text, sizeof text, "%s", tr(inserted ? "No save data" : "No cartridge"));
    }
    elided_text(text, A - 32.0f, th.text_dim);
    ImGui::SetCursorPos(ImVec2(o.x + kTextColumn, o.y + 48.0f));
    if (ImGui::Button(tr(inserted ? "Change cartridge..." : "Insert cartridge..."), ImVec2(A, 28.0f)))
        ui_pick_file(m, "Select Game Boy cartridge", {"*.gb", "*.gbc"}, "Game Boy cartridge (.gb .gbc)",
                     [m, port](const char *path) {
                         // The lambda holds copies of the model pointer and port, so it does not
                         // depend on this call's locals, but the model must outlive the picker. A
                         // null path changes nothing.
                         if (path) launcher_model_set_tpak_rom(m, port, path);
                     });
    if (!inserted) {
        ImGui::SetCursorPos(ImVec2(o.x, o.y + 122.0f));
        // Moving the cursor alone does not extend an ImGui window; this empty item makes the
        // auto-sized card reach below the 112-pixel picture.
        ImGui::Dummy(ImVec2(0.0f, 0.0f));
        return;
    }
    ImGui::SetCursorPos(ImVec2(o.x + kTextColumn, o.y + 80.0f));
    if (ImGui::Button(tr("Remove"), ImVec2(A, 26.0f))) {
        launcher_model_clear_tpak(m, port);
        // Keeps the Transfer Pak in the port after its cartridge is removed. The test is needed
        // because a toggle on an enabled pak would turn it off.
        if (!launcher_model_tpak_enabled(m, port)) launcher_model_toggle_tpak(m, port);
    }
    ImGui::SetCursorPos(ImVec2(o.x, o.y + 122.0f));
    ImGui::TextColored(theme_vec(th.text_dim), "%s", tr("Battery save"));
    const char *save = m->settings.tpak_save[port];
    elided_text(save[0] ? after_separator(save) : tr("Default (runtime chooses)"), W, th.text);
    // Splits the width around the gap: with W at 420, a gap of 8 gives two buttons of 206.
    const float bw = (W - th.space[1]) / 2.0f;
    if (ImGui::Button(tr("Browse save..."), ImVec2(bw, 26.0f)))
        ui_pick_file(m, "Select battery save", {"*.srm"}, "Game Boy battery save (.srm)", [m, port](const char *path) {
            if (path) launcher_model_set_tpak_save(m, port, path);
        });
    ImGui::SameLine(0.0f, th.space[1]);
    if (ImGui::Button(tr("Use default"), ImVec2(bw, 26.0f))) launcher_model_set_tpak_save(m, port, "");
}
