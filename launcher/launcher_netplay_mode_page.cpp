// The netplay mode page: LAN / direct IP or online play, with the quiet
// sign-in check's state under the cards.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>

#include "launcher/launcher_netplay_pages.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_shell_frame.h"
#include "launcher/launcher_shell_pages.h"
#include "launcher/launcher_shell_widgets.h"
#include "launcher/launcher_ui_probe.h"

namespace {

// Offers the choice between LAN and online play and sends the player to the lobby list or the
// sign-in page. Each frame reads the sign-in state first, because the online card's text, its
// disabled state and the target of a click all depend on it; the same state is then reported under
// the cards. Choosing a mode sets netplay_mode and zeroes np_listing, which makes draw_netplay
// connect anew.
enum { kNetplayView = 3, kSignInView = 9 };
// State 0 has no name here; the page uses it when the client offers no sign-in.
enum { kSignInChecking = 1, kSignedIn = 2, kSignInFailed = 3 };
constexpr float kCardH = 150.0f, kCardGap = 14.0f, kBelowCards = 190.0f;
// How long, on launcher_shell_clock, a running check may keep the online card disabled.
constexpr double kQuietCheck = 5.0;

// When the quiet check of the saved sign-in started (0: not running).
double s_check_since = 0.0;

// The status must begin with "Connecting", since draw_netplay looks for that prefix to clear the
// message once connected or replace it when the attempt ends.
void enter_online(LauncherModel *m) {
    m->netplay_mode = 2;
    m->np_listing = 0;
    std::snprintf(m->np_status, sizeof m->np_status, "%s", "Connecting to lobby server\xE2\x80\xA6");
    launcher_model_set_view(m, kNetplayView);
}

}  // namespace

// An invisible button supplies the click and hover handling, and the card is painted over its
// rectangle through the draw list. Without a theme nothing is painted, but the button still works.
// Returns 1 in the frame of a click.
int np_mode_card(const LauncherTheme *th, const char *id, const char *title, const char *text, float width,
                 bool accent) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton(id, ImVec2(width, kCardH));
    const bool hovered = ImGui::IsItemHovered();
    // Picks up a BeginDisabled made by the caller, so the card can dim itself and ignore hovering.
    const bool disabled = (ImGui::GetItemFlags() & ImGuiItemFlags_Disabled) != 0;
    if (th) {
        ImDrawList *dl = ImGui::GetWindowDrawList();
        const ImVec2 end(at.x + width, at.y + kCardH);
        const LauncherColor &edge = accent ? th->accent : th->border;
        dl->AddRectFilled(at, end, theme_u32(hovered && !disabled ? th->bg_raised_hover : th->bg_raised), 8.0f);
        dl->AddRect(at, end, theme_u32(edge, disabled ? 0.4f : 1.0f), 8.0f, 0, accent ? 2.0f : 1.0f);
        const float alpha = disabled ? 0.5f : 1.0f;
        dl->AddText(ImVec2(at.x + 20.0f, at.y + 18.0f), theme_u32(accent ? th->accent_text : th->text, alpha), title);
        // A null font and size 0 select the current ones. The text wraps at the width less 20 on
        // either side, so a 420 card wraps at 380.
        dl->AddText(nullptr, 0.0f, ImVec2(at.x + 20.0f, at.y + 50.0f), theme_u32(th->text_dim, alpha), text, nullptr,
                    width - 40.0f);
    }
    ui_probe_text(title);
    ui_probe_text(text);
    // Leaves the cursor below the card, so cards stack by default; the page moves it back up to
    // place its second card alongside.
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + kCardH + kCardGap));
    return clicked && !disabled ? 1 : 0;
}

void draw_netplay_mode_page(LauncherModel *m, const LauncherTheme *th) {
    VorlinLauncherCNetplayCallbacks *np = np_client(m);
    if (!np || !th) return;
    void *u = np->user_data;
    np_display_combo(m);
    if (np->pump) np->pump(u);
    ImGui::TextUnformatted("NETPLAY");
    ImGui::TextColored(theme_vec(th->text_dim), "%s",
                       "How do you want to play? You can change this any time by coming back here.");
    const float avail = ImGui::GetContentRegionAvail().x;
    // Narrow pages split the width evenly around a gap of 30: with 800 available each card is 385,
    // and 385 + 30 + 385 = 800. Above 900 the cards stay at 420.
    const float card_w = avail > 900.0f ? 420.0f : avail * 0.5f - 15.0f;
    const ImVec2 top = ImGui::GetCursorPos();

    const bool sign_in = np->sign_in_supported && np->sign_in_state && np->sign_in_supported(u);
    const int state = sign_in ? np->sign_in_state(u) : 0;
    if (state == kSignInChecking) {
        // The start time is stored only on the first frame of a check. Leaving the checking state
        // resets it, so a later check gets its full wait.
        if (s_check_since == 0.0) s_check_since = launcher_shell_clock();
    } else {
        s_check_since = 0.0;
    }
    // A check first seen at 12.0 holds the card until 17.0. After that the card can be clicked
    // even if the check is still running.
    const bool early = state == kSignInChecking && launcher_shell_clock() - s_check_since < kQuietCheck;

    if (np_mode_card(th, "lan", "LAN / Direct IP",
                     "Play with someone on your network, or connect straight to an address they give you. No "
                     "account, no lobby server.",
                     card_w, false)) {
        // Mode 1 makes draw_netplay ask for the LAN scope and hide the players panel and server
        // chat.
        m->netplay_mode = 1;
        m->np_listing = 0;
        m->np_status[0] = 0;
        launcher_model_set_view(m, kNetplayView);
    }
    ImGui::SetCursorPos(ImVec2(top.x + card_w + 30.0f, top.y));
    const char *online_text =
        !sign_in ? "Find players on the lobby server. This server does not offer sign-in, so you will play as a "
                   "guest."
        : early  ? "Checking your saved sign-in\xE2\x80\xA6"
                 : "Find players on the lobby server. Sign in with Discord so your name is yours across sessions.";
    ImGui::BeginDisabled(early);
    const int online = np_mode_card(th, "online", "Online Netplay", online_text, card_w, true);
    ImGui::EndDisabled();
    if (online) {
        // Play goes straight to the lobbies when there is no sign-in to do or it is done. A
        // failed, idle or overlong check leads to the sign-in page instead.
        if (!sign_in || state == kSignedIn)
            enter_online(m);
        else
            launcher_model_set_view(m, kSignInView);
    }

    ImGui::SetCursorPos(ImVec2(top.x, top.y + kBelowCards));
    // The empty item registers the moved cursor position with the window even when the function
    // returns below without drawing text.
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
    if (!sign_in) return;
    if (state == kSignedIn) {
        ImGui::TextColored(theme_vec(th->text_dim), "%s", "Signed in as");
        ImGui::SameLine();
        char shown[128];
        const char *account = np->account_name ? np->account_name(u) : nullptr;
        emoji_display(account ? account : "", shown, sizeof shown);
        ImGui::TextUnformatted(shown);
    } else if (state == kSignInChecking) {
        ImGui::TextColored(theme_vec(th->text_dim), "%s",
                           early ? "Checking your saved sign-in\xE2\x80\xA6"
                                 : "Still checking your saved sign-in \xE2\x80\x94 you can continue as a guest.");
    } else if (state == kSignInFailed) {
        const char *why = np->sign_in_error ? np->sign_in_error(u) : nullptr;
        const bool has = why && why[0];
        // The dash is printed only together with a reason; a null or empty one leaves just "Not
        // signed in".
        ImGui::TextColored(theme_vec(th->warn), "Not signed in%s%s", has ? " \xE2\x80\x94 " : "", has ? why : "");
    }
}
