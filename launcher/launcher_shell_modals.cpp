// The page frame's modal dialogs, in their order: "Switch BIOS?", "BIOS
// not ready to Play", the two FMV optimisations, the built-in file
// browser's host, the skip confirmation, the netplay modals (player
// name, network settings, host, join, direct, automatch, ignored and
// blocked, report) and the restore confirmation. A model flag opens its
// modal on the next frame; the BIOS and FMV modals close themselves once
// their flag is cleared, the others only through their buttons. Each is
// centred on the viewport when it opens and sized to its content.
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_choices.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_shell_frame.h"
#include "launcher/launcher_shell_netplay.h"
#include "launcher/launcher_shell_pages.h"
#include "launcher/launcher_shell_widgets.h"
#include "launcher/launcher_udp_port.h"
#include "launcher/vorlin_moderation.h"

namespace {

// AlwaysAutoResize refits the window to its content on each frame, and NoSavedSettings keeps its
// place out of ImGui's settings file. The network settings and ignored list leave the first flag
// out, because they open at a width of their own and can then be resized.
constexpr ImGuiWindowFlags kModal = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
// Only the picker's width is fixed; its height is passed as 0, which lets ImGui fit it.
constexpr float kPickerW = 720.0f;

// The escaped bytes are the UTF-8 form of the ellipsis. A hex escape takes in any hex digits that
// follow it, so text added after it must not begin with one.
constexpr const char *kGenerateLabel = "Generate & rebuild\xE2\x80\xA6";
constexpr const char *kGenerateMissing =
    "Generate is unavailable (project/SDK not found).\nLaunch from Ambrel Launcher, or run the game from its source "
    "tree (src/current).";

// Must come just before BeginPopupModal, which uses up the position even when the popup is closed.
// The pivot of 0.5 puts the window's middle on the point: on a 1280x720 viewport at the origin, a
// 440x200 modal starts at (420, 260). The Appearing condition applies it only when the window
// shows up, so the user can drag it afterwards.
void centre_on_open() {
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
}

// Opens the popup while its flag is raised (once: opening an open popup
// changes nothing).
void open_while(int flag, const char *name) {
    // ImGui derives a popup's ID from the name and the current ID stack, so this has to run at the
    // same stack level as the BeginPopupModal call with the same name.
    if (flag && !ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
}

// Wraps at a fixed width rather than at the window's edge, since an auto-resizing window takes its
// own width from the text. A null colour keeps the current text colour.
void wrapped_at(float width, const char *text, const LauncherColor *colour = nullptr) {
    if (colour) ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(*colour));
    // The wrap position is local to the window, so the cursor's x is added: with the cursor at 8
    // and a width of 420, lines break at 428.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    // Repeats the test made before the push, so the style stack stays balanced.
    if (colour) ImGui::PopStyleColor();
}

// The BIOS modals' primary button: the preparation's button when the host
// prepares BIOS images, else "Generate & rebuild…", which needs a disc
// and a generate or conversion callback.
bool bios_primary(const LauncherModel *m) {
    // The preparation's button is not tied to the disc selection; that condition holds only for
    // the generate button below.
    if (m->bios_prepare) return ImGui::Button(launcher_model_bios_prepare_button(m), ImVec2(200.0f, 32.0f));
    const bool can_generate = m->generate || m->disc_convert;
    // Both halves are needed, and the tooltip tells them apart: with a callback but no disc it
    // asks for a disc, and without a callback it explains why generating is unavailable.
    const bool enabled = can_generate && m->rom_selected;
    ImGui::BeginDisabled(!enabled);
    const bool pressed = ImGui::Button(kGenerateLabel, ImVec2(200.0f, 32.0f));
    ImGui::EndDisabled();
    // ImGui reports a disabled item as not hovered unless this flag is given, and the tooltip is
    // wanted exactly while the button is disabled.
    if (!enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", can_generate ? "Select a disc image first" : kGenerateMissing);
    return pressed && enabled;
}

// Takes up no line when the status is empty. The text goes through "%s" because TextColored
// expects a format string, and a percent sign in the status must print as it is.
void bios_status_line(const LauncherModel *m, const LauncherTheme &th) {
    if (m->bios_status[0]) ImGui::TextColored(theme_vec(th.warn), "%s", m->bios_status);
}

// The buttons only call the model and never close the popup themselves. It goes away on a later
// draw that finds bios_switch_pending at zero, so the flag alone decides whether the modal stays.
void switch_bios(LauncherModel *m, const LauncherTheme &th) {
    const char *name = "Switch BIOS?";
    open_while(m->bios_switch_pending, name);
    centre_on_open();
    if (!ImGui::BeginPopupModal(name, nullptr, kModal)) return;
    // This test has to sit inside the begun popup, because CloseCurrentPopup acts on the popup
    // being drawn. EndPopup is still due, since BeginPopupModal returned true.
    if (!m->bios_switch_pending) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    wrapped_at(420.0f, m->bios_prepare ? launcher_model_bios_prepare_note(m)
                                       : "This retail BIOS is not compiled into the current build yet. Generate & "
                                         "rebuild will emit its BIOS C and rebuild the game binary with your current "
                                         "disc and toolchain. OpenBIOS switches never need this \xE2\x80\x94 use Use "
                                         "OpenBIOS instead.");
    // An empty pending path stands for OpenBIOS, so there is no file to show.
    if (m->bios_pending_path[0]) {
        ImGui::TextColored(theme_vec(th.text_dim), "Selected:");
        ImGui::SameLine();
        ImGui::TextUnformatted(m->bios_pending_path);
    } else {
        ImGui::TextColored(theme_vec(th.text_dim), "Selected: OpenBIOS");
    }
    bios_status_line(m, th);
    if (bios_primary(m)) launcher_model_bios_confirm_accept(m);
    ImGui::SameLine();
    // The pending switch is cancelled before the new request is made. In the opposite order the
    // cancel would act on the request just placed.
    if (ImGui::Button("Use OpenBIOS", ImVec2(130.0f, 32.0f))) {
        launcher_model_bios_confirm_cancel(m);
        launcher_model_request_bios_path(m, "");
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(100.0f, 32.0f))) launcher_model_bios_confirm_cancel(m);
    ImGui::EndPopup();
}

// Shaped like switch_bios but driven by bios_play_prompt. It shows the path held in the settings
// instead of a pending one, and its buttons go to the model's bios_play operations.
void bios_not_ready(LauncherModel *m, const LauncherTheme &th) {
    const char *name = "BIOS not ready to Play";
    open_while(m->bios_play_prompt, name);
    centre_on_open();
    if (!ImGui::BeginPopupModal(name, nullptr, kModal)) return;
    // Closes from inside the popup, with the EndPopup that a successful begin requires.
    if (!m->bios_play_prompt) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    wrapped_at(440.0f, m->bios_prepare ? launcher_model_bios_prepare_note(m)
                                       : "The selected retail BIOS is not compiled into this build. Generate & rebuild "
                                         "with it (same disc and toolchain), switch to OpenBIOS to Play without "
                                         "rebuilding, or cancel and keep the current selection.");
    if (m->settings.bios_path[0]) {
        ImGui::TextColored(theme_vec(th.text_dim), "Current selection:");
        ImGui::SameLine();
        ImGui::TextUnformatted(m->settings.bios_path);
    } else {
        ImGui::TextColored(theme_vec(th.text_dim), "Current selection: OpenBIOS");
    }
    bios_status_line(m, th);
    // The button is the one switch_bios uses, with the same disc condition, but a press here goes
    // to the Play prompt's own operation.
    if (bios_primary(m)) launcher_model_bios_play_generate(m);
    ImGui::SameLine();
    if (ImGui::Button("Use OpenBIOS", ImVec2(130.0f, 32.0f))) launcher_model_bios_play_use_openbios(m);
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(100.0f, 32.0f))) launcher_model_bios_play_cancel(m);
    ImGui::EndPopup();
}

// What sets one FMV modal apart from the other. The name is both the window's title and its popup
// ID, so the two must differ. warn and dim are drawn in the theme colours of those kinds, and
// accept_w is the accept button's width in pixels. The struct only points at its texts, which must
// outlive the call.
struct Confirm {
    const char *name;
    const char *text, *warn, *dim;
    const char *accept;
    float accept_w;
};

// The two FMV optimisation modals: a flag, three texts, accept and cancel.
void fmv_modal(LauncherModel *m, const LauncherTheme &th, int flag, const Confirm &c, void (*accept)(LauncherModel *),
               void (*cancel)(LauncherModel *)) {
    // The flag is a copy taken when the call was made, so a change made by accept or cancel is
    // seen on the next frame.
    open_while(flag, c.name);
    centre_on_open();
    if (!ImGui::BeginPopupModal(c.name, nullptr, kModal)) return;
    if (!flag) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    wrapped_at(460.0f, c.text);
    wrapped_at(460.0f, c.warn, &th.warn);
    wrapped_at(460.0f, c.dim, &th.text_dim);
    if (ImGui::Button(c.accept, ImVec2(c.accept_w, 32.0f))) accept(m);
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(100.0f, 32.0f))) cancel(m);
    ImGui::EndPopup();
}

// Draws the built-in file browser in a modal only while it is open and not marked embedded; an
// embedded one gets no popup from here.
void picker_host(LauncherModel *m, const LauncherTheme &th) {
    if (!g_picker.open || g_picker.embedded) return;
    const char *name = "##builtin_picker_modal";
    if (!ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
    // The Always condition recentres the window on every frame, so it stays in the middle while
    // its fitted height changes with the content. It also goes with NoMove: the user has no
    // position of their own to lose.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(kPickerW, 0.0f), ImGuiCond_Always);
    if (ImGui::BeginPopupModal(name, nullptr, kModal | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoTitleBar)) {
        draw_builtin_rom_picker_contents(m, &th, true);
        ImGui::EndPopup();
    }
}

// The skip and restore confirmations: open until a button is pressed.
void two_button_modal(LauncherModel *m, int flag, const char *name, const char *text, const char *first, float first_w,
                      void (*first_op)(LauncherModel *), const char *second, float second_w,
                      void (*second_op)(LauncherModel *)) {
    // The flag only opens this modal, and lowering it does not close it. Both operations must
    // leave the flag down, or the popup closed by the button would open again on the next frame.
    open_while(flag, name);
    centre_on_open();
    if (!ImGui::BeginPopupModal(name, nullptr, kModal)) return;
    ImGui::TextUnformatted(text);
    if (ImGui::Button(first, ImVec2(first_w, 0.0f))) {
        first_op(m);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button(second, ImVec2(second_w, 0.0f))) {
        second_op(m);
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Netplay only: the lobby server's address.
void network_settings(LauncherModel *m, const LauncherTheme &th) {
    VorlinLauncherCNetplayCallbacks *np = m->netplay;
    const char *name = "Network Settings";
    // The request is used up as the popup opens, and ImGui keeps the popup open from then on. If
    // the flag stayed up, OpenPopup would run on every frame and a closed modal would come
    // straight back.
    if (np && m->network_settings_open) {
        ImGui::OpenPopup(name);
        m->network_settings_open = 0;
    }
    centre_on_open();
    // Width 520 with a fitted height, applied only as the window appears, so a later resize by the
    // user is kept.
    ImGui::SetNextWindowSize(ImVec2(520.0f, 0.0f), ImGuiCond_Appearing);
    if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_NoSavedSettings)) return;
    ImGui::TextColored(theme_vec(th.text_dim), "Lobby server URL");
    ImGui::SetNextItemWidth(440.0f);
    // Typing changes the model's address directly, which is why Cancel has to restore it. With
    // EnterReturnsTrue the result is true only when Enter is pressed, not on each edit.
    const bool enter = ImGui::InputText("##lobby_server_url", m->np_lobby_address, 256,
                                        ImGuiInputTextFlags_EnterReturnsTrue);
    if (ImGui::Button("Cancel", ImVec2(120.0f, 0.0f))) {
        // Undoes the typing by reading the address back from the client. The field ends up empty
        // when there is no client, no callback or no address.
        const char *url = np && np->lobby_server_url ? np->lobby_server_url(np->user_data) : nullptr;
        std::snprintf(m->np_lobby_address, sizeof m->np_lobby_address, "%s", url ? url : "");
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    const bool filled = m->np_lobby_address[0] != 0;
    ImGui::BeginDisabled(!filled);
    const bool save = ImGui::Button("Save", ImVec2(120.0f, 0.0f));
    ImGui::EndDisabled();
    // Enter in the text field does not pass through the disabled Save button, so the address is
    // tested again here.
    if (filled && (save || enter)) {
        // The client gets the address first, because np_connect_and_list connects to the address
        // the client reports and not to the edited field.
        if (np && np->set_lobby_server_url) np->set_lobby_server_url(np->user_data, m->np_lobby_address);
        np_save_network_settings(m);
        np_connect_and_list(m);
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Netplay only: the selected lobby's password and the join.
void join_lobby(LauncherModel *m, const LauncherTheme &th) {
    VorlinLauncherCNetplayCallbacks *np = m->netplay;
    const char *name = "Join Lobby";
    // A one-shot request, lowered on opening as in network_settings.
    if (np && m->join_lobby_open) {
        ImGui::OpenPopup(name);
        m->join_lobby_open = 0;
    }
    centre_on_open();
    if (!ImGui::BeginPopupModal(name, nullptr, kModal)) return;
    ImGui::SetNextItemWidth(320.0f);
    ImGui::InputText("Password", m->np_join_password, sizeof m->np_join_password, ImGuiInputTextFlags_Password);
    // The message of the last failed attempt; the popup stays open after a failure so that the
    // user can try again.
    if (m->np_join_error[0]) ImGui::TextColored(theme_vec(th.warn), "%s", m->np_join_error);
    if (ImGui::Button("Cancel", ImVec2(120.0f, 0.0f))) ImGui::CloseCurrentPopup();
    ImGui::SameLine();
    // The button is drawn even without a client, but a press then does nothing.
    if (ImGui::Button("Join", ImVec2(120.0f, 0.0f)) && np) {
        char target[256], bind[64];
        int room = 0;
        // The error line is drawn above the buttons, so a text set here shows on the next frame.
        const auto fail = [m](const char *text) {
            std::snprintf(m->np_join_error, sizeof m->np_join_error, "%s", text);
        };
        // Fills in the target and the room size for the selected lobby. The steps then run in
        // order: a target, a local UDP address to bind, and only then the join, which needs both.
        if (!np_selected_lobby_target(m, target, sizeof target, &room) || !np->join_lobby) {
            fail("Could not join lobby.");
        } else if (launcher_udp_prepare_guest_bind(bind, sizeof bind) != 0) {
            fail("No free UDP port near 7778. Try again.");
        } else {
            // Zero means joined. Of the other results -2 and -3 have messages of their own, and
            // the rest share the general one. The password is kept on failure so that it can be
            // corrected.
            const int r = np->join_lobby(np->user_data, target, m->np_join_password, bind);
            if (r == 0) {
                // Only a target whose first four characters are exactly "lan:" counts as a LAN
                // lobby. It must be set before the next line, which passes it on.
                m->np_lan_lobby = std::strncmp(target, "lan:", 4) == 0;
                // A reported size of 4 is used as it is; 0 or 1 cannot describe a room for several
                // players, so the model's maximum for this kind of lobby is taken.
                m->np_room_size = room > 1 ? room : launcher_model_netplay_room_max_players(m, m->np_lan_lobby);
                // The password and the old error are wiped only after a successful join, so the
                // next opening starts empty.
                m->np_join_password[0] = 0;
                m->np_join_error[0] = 0;
                ImGui::CloseCurrentPopup();
            } else if (r == -2) {
                fail("Incorrect password.");
            } else if (r == -3) {
                fail("No LAN/Direct IP lobby at that address.");
            } else {
                fail("Could not join lobby.");
            }
        }
    }
    ImGui::EndPopup();
}

// Netplay only: the players the user ignored or blocked.
void moderation(LauncherModel *m, const LauncherTheme &th) {
    const char *name = "Ignored & Blocked";
    // Lowered on opening, so that Close is not undone on the next frame.
    if (m->netplay && m->moderation_open) {
        ImGui::OpenPopup(name);
        m->moderation_open = 0;
    }
    centre_on_open();
    ImGui::SetNextWindowSize(ImVec2(520.0f, 0.0f), ImGuiCond_Appearing);
    if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_NoSavedSettings)) return;
    const int n = vorlin_moderation_count();
    if (n == 0) {
        ImGui::TextUnformatted("Nobody is ignored or blocked.");
        ImGui::TextColored(theme_vec(th.text_dim), "Right-click a player's name to add one.");
    } else {
        ImGui::TextWrapped("Names are only labels -- the list follows the account, so renaming does not escape it.");
        if (ImGui::BeginTable("##mod_list", 3)) {
            ImGui::TableSetupColumn("Player");
            ImGui::TableSetupColumn("State", ImGuiTableColumnFlags_WidthFixed, 90.0f);
            ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 90.0f);
            for (int i = 0; i < n; ++i) {
                // The extra byte in id and label is for the terminating zero.
                char id[VORLIN_MODERATION_ID_MAX + 1], label[VORLIN_MODERATION_LABEL_MAX + 1], shown[128];
                int level = 0;
                // Skips an entry that cannot be read. This comes before PushID, so the ID stack
                // stays even.
                if (!vorlin_moderation_get(i, id, sizeof id, label, sizeof label, &level)) continue;
                // The placeholder is for display only; Remove passes the stored label on
                // unchanged.
                emoji_display(label[0] ? label : "(unknown)", shown, sizeof shown);
                // Each row's button is labelled "Remove", so the row index is what gives the
                // buttons separate IDs.
                ImGui::PushID(i);
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(shown);
                ImGui::TableNextColumn();
                // Levels at or above the blocked one show as blocked, and lower ones as ignored.
                if (level >= VORLIN_MODERATION_BLOCKED) ImGui::TextColored(theme_vec(th.warn), "Blocked");
                else ImGui::TextColored(theme_vec(th.text_dim), "Ignored");
                ImGui::TableNextColumn();
                const bool remove = ImGui::Button("Remove", ImVec2(84.0f, 0.0f));
                ImGui::PopID();
                // Level 0 takes the player off the list. The loop stops there because n and the
                // indices were read before the change; the next frame reads the list afresh. The
                // ID is already popped, and EndTable still runs after the break.
                if (remove) {
                    vorlin_moderation_set(id, label, 0);
                    break;
                }
            }
            ImGui::EndTable();
        }
    }
    if (ImGui::Button("Close", ImVec2(120.0f, 0.0f))) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace

// Has to run on every frame, since an ImGui popup is drawn only while its begin call is repeated.
// The calls share one ID stack level, which lets each popup name match between opening and
// beginning.
void draw_frame_modals(LauncherModel *m, const LauncherTheme &th) {
    const LauncherTheme *t = &th;
    switch_bios(m, th);
    bios_not_ready(m, th);
    fmv_modal(m, th, m->pgo_confirm,
              {"Optimize FMV Playback?",
               "This will rebuild an instrumented binary, run the intro FMV in PGO training mode (video window open "
               "\xE2\x80\x94 do not close or interact with it), then rebuild the game with those profiles. Existing "
               "generated C is reused; the setup wizard is not run.",
               "Expect several minutes. Keep this launcher open until training finishes, then the optimized binary "
               "relaunches.",
               "Each peer may run this independently for rollback netplay. Digests must still match.", "Start training",
               160.0f},
              launcher_model_pgo_confirm_accept, launcher_model_pgo_confirm_cancel);
    // The Confirm is a temporary that lasts until the call returns, and its texts are literals, so
    // nothing dangles.
    fmv_modal(m, th, m->fmv_timing_confirm,
              {"Apply FMV Timing Opt?",
               "This regenerates game C from game.toml (including load_charge_batch for VLC leaves), then rebuilds. It "
               "does not disable load-delay and does not run PGO training.",
               "Expect a few minutes for generate + rebuild. The launcher will relaunch the new binary when done.",
               "Both peers need the same load_charge_batch setting for matching rollback digests.",
               "Generate & rebuild", 180.0f},
              launcher_model_fmv_timing_confirm_accept, launcher_model_fmv_timing_confirm_cancel);
    picker_host(m, th);
    // The cancelling button and its operation come first in both two-button calls. Labels and
    // operations are matched only by position, so they must be moved together.
    two_button_modal(m, m->skip_confirm, "Skip the launcher on boot?",
                     "The launcher will no longer appear - the game boots straight in. Run with \"--launcher\" or set "
                     "\"SkipLauncher = 0\" in config.ini to bring it back.",
                     "Cancel", 120.0f, launcher_model_skip_cancel, "Skip on Boot", 140.0f, launcher_model_skip_confirm);
    draw_netplay_player_modal(m, t);
    network_settings(m, th);
    draw_netplay_host_modal(m, t);
    join_lobby(m, th);
    draw_netplay_direct_modal(m, t);
    draw_netplay_automatch_modal(m, t);
    moderation(m, th);
    draw_netplay_report_modal(m, t);
    two_button_modal(m, m->restore_confirm, "Restore default settings?",
                     "This resets display, audio, controller, and launcher choices. Your selected ROM, SRAM, and save "
                     "states are not changed.",
                     "Cancel", 120.0f, launcher_model_cancel_restore_defaults, "Restore Defaults", 150.0f,
                     launcher_model_restore_defaults);
}
