// The sign-in page of the netplay pages (reached only with a client):
// the account sign-in through the browser, its wait with a retry after
// ten seconds on the shell's clock, and the way back.
#include <imgui.h>

#include <cstdio>

#include "launcher/launcher_ops.h"
#include "launcher/launcher_shell_frame.h"
#include "launcher/launcher_shell_widgets.h"

namespace {

// View numbers for launcher_model_set_view: kNetplay is opened once the account is signed in,
// kNetplayMode is where the Back button leads.
enum { kNetplay = 3, kNetplayMode = 8 };
// Answers of sign_in_state that the page tells apart. Any other value, 0 included, shows the plain
// sign-in button without an error.
enum { kSignInWaiting = 1, kSignedIn = 2, kSignInFailed = 3 };

constexpr float kWrap = 776.0f;
constexpr double kRetryAfter = 10.0;

// When the sign-in wait began; 0 while not waiting.
double s_signin_waiting_since = 0.0;

// The wrap position counts from the window's left edge, so the cursor's x is added to keep the
// column kWrap wide. The text is drawn unformatted, so a percent sign in an error message prints
// as it is.
void wrapped(const LauncherColor &c, const char *text) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(c));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kWrap);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

// Restarts the wait along with the request, so a press on Retry hides the retry button for another
// ten seconds.
void begin_sign_in(VorlinLauncherCNetplayCallbacks *np) {
    if (np->begin_sign_in) np->begin_sign_in(np->user_data);
    s_signin_waiting_since = launcher_shell_clock();
}

}  // namespace

void draw_signin_page(LauncherModel *m, const LauncherTheme &th) {
    VorlinLauncherCNetplayCallbacks *np = m->netplay;
    if (!np) return;
    // A client without the state callback counts as 0 and gets the sign-in button.
    const int state = np->sign_in_state ? np->sign_in_state(np->user_data) : 0;
    if (state == kSignedIn) {
        s_signin_waiting_since = 0.0;
        std::snprintf(m->np_status, sizeof m->np_status, "%s", "Connecting to lobby server\xE2\x80\xA6");
        launcher_model_set_view(m, kNetplay);
        return;
    }
    ImGui::TextColored(theme_vec(th.accent_text), "SIGN IN");
    wrapped(th.text, "Signing in with Discord gives you a name that is yours across sessions and devices, on this "
                     "server and any other that uses it.");
    wrapped(th.text_dim, "Online play on this server needs an account. LAN and Direct IP do not \xE2\x80\x94 go back "
                         "and pick those to play without signing in.");
    if (state == kSignInWaiting) {
        // The wait can be met with no press on this page before it, so the first waiting frame
        // starts the clock. A wait begun at 50.0 offers the retry from 60.0 on.
        if (s_signin_waiting_since == 0.0) s_signin_waiting_since = launcher_shell_clock();
        wrapped(th.text, "Waiting for Discord\xE2\x80\xA6");
        wrapped(th.text_dim, "Finish signing in on the page that opened in your browser. This screen will move on by "
                             "itself.");
        if (launcher_shell_clock() - s_signin_waiting_since >= kRetryAfter) {
            wrapped(th.text_dim, "Still waiting. If the browser never opened, or you closed the page, start again:");
            if (ImGui::Button("Retry Discord Sign In", ImVec2(240.0f, 36.0f))) begin_sign_in(np);
        }
    } else {
        // Cleared before the button is drawn, so the time that a press stores in begin_sign_in
        // survives this frame.
        s_signin_waiting_since = 0.0;
        if (ImGui::Button("Sign in with Discord", ImVec2(240.0f, 40.0f))) begin_sign_in(np);
        if (state == kSignInFailed) {
            const char *error = np->sign_in_error ? np->sign_in_error(np->user_data) : nullptr;
            if (error && error[0]) wrapped(th.warn, error);
        }
    }
    if (ImGui::Button("Back", ImVec2(120.0f, 34.0f))) launcher_model_set_view(m, kNetplayMode);
}
