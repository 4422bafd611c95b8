// The lobby view's "Lobby Mods" dialog. The host switches the listed mod
// features of its own mod provider (and tells the client the plan
// changed); a guest sees the host's plan with what is missing here and
// may ask the client to download it. The dialog itself fetches, unpacks,
// loads and runs nothing: a downloaded package reaches the game only
// through the mod provider's install path and its checks.
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_lobby_pages.h"
#include "launcher/launcher_mod_pages.h"
#include "launcher/launcher_mod_visibility.h"
#include "launcher/launcher_shell_widgets.h"

namespace {

// Draws the modal that shows a lobby's mods, redrawn from the callbacks on each frame with no list
// kept between frames. For the host it lists the mod provider's features with checkboxes and
// options and reports accepted switches to the netplay client. For a guest it compares the host's
// list with what is present here and offers downloads through the client. Both sides put failure
// texts into lobby_mods_error, which is drawn under the list until the Close button clears it,
// while lobby_mods_open asks for the popup and follows its closing.
constexpr ImGuiWindowFlags kModal = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
// Bounds the rows drawn for features, for the options of one feature and for host mods, whatever
// count the callbacks report.
constexpr int kMaxRows = 256;

// Null becomes an empty string, and a text too long for the field is cut and still terminated.
template <size_t N> void put(char (&field)[N], const char *text) { std::snprintf(field, N, "%s", text ? text : ""); }

// The provider holds the state: each row is fetched anew, so a refused switch shows its old value
// again on the next frame.
void host_list(LauncherModel *m, const LauncherTheme *th, VorlinLauncherCNetplayCallbacks *np) {
    VorlinLauncherCModProvider *mods = m->mod_provider;
    ImGui::TextWrapped("%s", "Everyone in this lobby runs the mods you pick here.");
    // Without both callbacks the count is 0 and the list ends in its nothing installed text.
    const int count = mods->feature_count && mods->feature_get ? mods->feature_count(mods->user_data) : 0;
    int listed = 0;
    for (int i = 0; i < count && i < kMaxRows; ++i) {
        VorlinLauncherCModFeature f{};
        if (!mods->feature_get(mods->user_data, i, &f)) continue;
        f.package_id[sizeof f.package_id - 1] = f.id[sizeof f.id - 1] = f.name[sizeof f.name - 1] = '\0';
        // Skipped rows are not counted in listed, which is how the closing text tells hidden
        // features from none at all.
        if (!launcher_mod_feature_listed(mods, &f) || !launcher_mod_package_listed(mods, f.package_id)) continue;
        ++listed;
        // The provider's index keeps widgets of features with equal names apart; the options push
        // their own index inside it.
        ImGui::PushID(i);
        bool on = f.enabled != 0;
        // The checkbox is drawn before feature_enable is tested, so without that callback it still
        // shows the state but a click changes nothing.
        if (ImGui::Checkbox(f.name[0] ? f.name : f.id, &on) && mods->feature_enable) {
            // Nonzero means success here, unlike the download calls further down, where 0 does.
            // The client hears of a change only after the provider took it.
            if (mods->feature_enable(mods->user_data, f.package_id, f.id, on ? 1 : 0)) {
                if (np->lobby_mods_changed) np->lobby_mods_changed(np->user_data);
            } else {
                // Asked for right after the refusal; a null or empty reason gives way to the
                // general text.
                const char *why = mods->error ? mods->error(mods->user_data) : nullptr;
                put(m->lobby_mods_error, why && why[0] ? why : "The mod operation failed.");
            }
        }
        if (f.has_diagnostic && f.diagnostic[0]) {
            ImGui::SameLine();
            ImGui::TextColored(theme_vec(th->warn), "%s", "!");
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", f.diagnostic);
        }
        ImGui::SameLine();
        ImGui::TextColored(theme_vec(th->text_dim), "(%s %s)", f.package_name[0] ? f.package_name : f.package_id,
                           f.package_version);
        if (mods->feature_option_get) {
            ImGui::Indent();
            for (int o = 0; o < f.option_count && o < kMaxRows; ++o) {
                VorlinLauncherCModOption opt{};
                if (!mods->feature_option_get(mods->user_data, f.package_id, f.id, o, &opt)) continue;
                ImGui::PushID(o);
                draw_mod_feature_option(m, f, opt);
                ImGui::PopID();
            }
            ImGui::Unindent();
        }
        ImGui::PopID();
    }
    // Nothing listed: hidden features only, or none at all.
    if (listed == 0)
        ImGui::TextColored(theme_vec(th->text_dim), "%s",
                           count > 0 ? "No mods enabled \xE2\x80\x94 vanilla match." : "No mod features installed.");
}

void download_row(LauncherModel *m, VorlinLauncherCNetplayCallbacks *np, int index, const HostModEntry &e) {
    void *u = np->user_data;
    ImGui::SameLine();
    char label[32];
    // ImGui shows only the arrow; the part after ## makes the button's identity differ from row to
    // row.
    std::snprintf(label, sizeof label, "\xE2\x86\x93##get%d", index);
    if (!ImGui::SmallButton(label)) return;
    // An index of 0 or more means a download is running. If row 2 is loading and row 5 is clicked,
    // nothing starts and the message names the mod of row 5.
    const int busy = np->downloading_mod_index ? np->downloading_mod_index(u) : -1;
    if (busy >= 0) {
        std::snprintf(m->lobby_mods_error, sizeof m->lobby_mods_error,
                      "Already downloading \xE2\x80\x94 let it finish, then get %s.", e.name);
    } else if (!np->download_mod) {
        std::snprintf(m->lobby_mods_error, sizeof m->lobby_mods_error,
                      "%s %s cannot be downloaded from the host in this build", e.name, e.version);
    } else if (np->download_mod(u, index) != 0) {
        std::snprintf(m->lobby_mods_error, sizeof m->lobby_mods_error, "Could not start the download for %s.", e.name);
    }
}

void guest_list(LauncherModel *m, const LauncherTheme *th, VorlinLauncherCNetplayCallbacks *np) {
    void *u = np->user_data;
    ImGui::TextWrapped("%s", "The host picks this lobby's mods. You will run this set when the match starts.");
    const bool downloads = np->mod_downloads_supported && np->mod_downloads_supported(u);
    const int count = np->host_mod_count && np->host_mod_at ? np->host_mod_count(u) : 0;
    const int downloading = np->downloading_mod_index ? np->downloading_mod_index(u) : -1;
    int missing = 0;
    bool other_disc = false;
    for (int i = 0; i < count && i < kMaxRows; ++i) {
        HostModEntry e{};
        if (!np->host_mod_at(u, i, &e)) continue;
        e.name[sizeof e.name - 1] = e.version[sizeof e.version - 1] = e.disc_image[sizeof e.disc_image - 1] = '\0';
        // A built-in mod counts as present even when it is not marked installed, so it is neither
        // counted as missing nor offered for download.
        const bool have = e.installed || e.built_in;
        if (!have) ++missing;
        if (e.other_disc) other_disc = true;
        ImGui::PushID(i);
        ImGui::TextColored(theme_vec(have ? th->ok : th->warn), "%s", have ? "OK" : "--");
        ImGui::SameLine();
        char state[48] = "";
        // A value of -1 means no transfer for this row; 0 and above is a percentage.
        const int progress = np->mod_download_progress ? np->mod_download_progress(u, i) : -1;
        // The order decides what shows: a running transfer hides an earlier failure, so a retried
        // mod shows its percentage. The row being downloaded without a known progress shows 0%. An
        // installed mod at rest leaves the text empty.
        if (e.built_in) std::snprintf(state, sizeof state, "%s", "  [built-in]");
        else if (i == downloading || progress >= 0)
            std::snprintf(state, sizeof state, "Downloading\xE2\x80\xA6 %d%%", progress < 0 ? 0 : progress);
        else if (e.download_failed) std::snprintf(state, sizeof state, "%s", "download failed");
        else if (!e.installed) std::snprintf(state, sizeof state, "%s", "not installed");
        // The built-in mark brings its own spacing and goes without the dash.
        if (state[0] && !e.built_in) ImGui::Text("%s %s  \xE2\x80\x94 %s", e.name, e.version, state);
        else ImGui::Text("%s %s%s", e.name, e.version, state);
        if (!have && downloads) download_row(m, np, i, e);
        if (e.disc_image[0])
            ImGui::TextColored(theme_vec(th->text_dim), "    host runs: %.*s", int(sizeof e.disc_image), e.disc_image);
        ImGui::PopID();
    }
    if (count <= 0) {
        ImGui::TextColored(theme_vec(th->text_dim), "%s", "The host has not enabled any mods \xE2\x80\x94 vanilla match.");
    } else if (missing == 0) {
        ImGui::TextColored(theme_vec(th->ok), "%s", "You have every mod this lobby needs.");
    } else {
        ImGui::TextColored(theme_vec(th->warn), "%d mod(s) unavailable. The match cannot start until they are.", missing);
    }
    if (other_disc)
        ImGui::TextWrapped("%s", "One or more mods target a different dump of this game than yours. Downloading will not "
                                 "help \xE2\x80\x94 the host and you need the same disc image.");
    // What follows concerns only missing mods.
    if (missing == 0) return;
    if (!downloads) {
        ImGui::TextWrapped("%s", "This build cannot download mods from the host yet. Install them yourself to play. You "
                                 "can stay in the lobby \xE2\x80\x94 the match simply will not start until every player "
                                 "has them.");
        return;
    }
    ImGui::TextWrapped("Download All fetches the %d missing mod(s) one after another; the arrow beside a row fetches just "
                       "that one. Downloading runs the host's code on your machine \xE2\x80\x94 only accept mods from a "
                       "host you trust.",
                       missing);
    if (downloading >= 0) {
        // Percent becomes the bar's 0 to 1 range: 45 gives 0.45, and an unknown, negative progress
        // draws an empty bar.
        const int progress = np->mod_download_progress ? np->mod_download_progress(u, downloading) : 0;
        ImGui::ProgressBar(float(progress < 0 ? 0 : progress) / 100.0f, ImVec2(260.0f, 0.0f));
        ImGui::SameLine();
        if (ImGui::Button("Cancel##mod_downloads") && np->cancel_mod_downloads) np->cancel_mod_downloads(u);
    } else if (ImGui::Button(missing == 1 ? "Download##all_mods" : "Download All##all_mods")) {
        // A missing callback and a nonzero answer end in the same message.
        if (!np->download_all_mods || np->download_all_mods(u) != 0)
            std::snprintf(m->lobby_mods_error, sizeof m->lobby_mods_error, "%s",
                          "The download did not start. Leave and re-join to be offered these mods, or install them "
                          "yourself.");
    }
}

}  // namespace

void lobby_mods_dialog_draw(LauncherModel *m, const LauncherTheme *th, VorlinLauncherCNetplayCallbacks *np,
                            bool is_host) {
    // Without a provider the request is dropped, for a guest as well, since host_list calls
    // through it unchecked.
    if (!m->mod_provider) {
        m->lobby_mods_open = 0;
        return;
    }
    // Opens the popup only on the frame where the flag is set and it is not open yet.
    if (m->lobby_mods_open && !ImGui::IsPopupOpen("Lobby Mods")) ImGui::OpenPopup("Lobby Mods");
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal("Lobby Mods", nullptr, kModal)) {
        // The popup is not showing, so the flag follows it; left set, it would open the dialog
        // again on the next frame. EndPopup belongs only to a successful begin.
        m->lobby_mods_open = 0;
        return;
    }
    if (is_host) host_list(m, th, np);
    else guest_list(m, th, np);
    char transfer[256] = {};
    // Asked for on each frame and not stored, so it shows only as long as the client reports it,
    // apart from lobby_mods_error.
    if (np->mod_transfer_error && np->mod_transfer_error(np->user_data, transfer, sizeof transfer) && transfer[0]) {
        transfer[sizeof transfer - 1] = '\0';
        ImGui::TextColored(theme_vec(th->warn), "Transfer failed: %s", transfer);
    }
    if (m->lobby_mods_error[0]) ImGui::TextColored(theme_vec(th->warn), "%s", m->lobby_mods_error);
    if (ImGui::Button("Close", ImVec2(120.0f, 0.0f))) {
        m->lobby_mods_open = 0;
        // Cleared so that an old failure does not greet the player when the dialog opens again.
        m->lobby_mods_error[0] = '\0';
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}
