// The footer under the page body: the gradient strip, the page's own
// control on the left (the Dashboard's skip switch, the Settings page's
// Restore Defaults), the focus shortcut, QUIT GAME or NETPLAY, and PLAY
// (RESUME over a running game) with its gating: enabled when the model
// can launch, or when a retail BIOS this build cannot boot turns the
// press into the BIOS prompt; otherwise disabled with the first reason
// that applies as its tooltip.
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_choices.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_ops_profiles.h"
#include "launcher/launcher_shell_frame.h"
#include "launcher/launcher_shell_widgets.h"

namespace {

enum { kDashboard = 0, kSettings = 1, kController = 2, kNetplay = 3, kMods = 4, kLobby = 7, kNetplayMode = 8 };

constexpr float kStripH = 1.5f;
constexpr float kRowDrop = 22.25f;
constexpr float kBigH = 46.0f;
constexpr float kPlayW = 210.0f;
constexpr float kSideW = 170.0f, kSideGap = 12.0f;
constexpr float kRestoreW = 150.0f, kRestoreH = 34.0f, kRestoreDrop = 6.0f;

void draw_strip(const LauncherTheme &th, float width) {
    const ImVec2 a = ImGui::GetCursorScreenPos(), b(a.x + width, a.y + kStripH);
    const ImU32 left = theme_u32(th.border, 0.2f), right = theme_u32(th.accent_text, 0.7f);
    ImGui::GetWindowDrawList()->AddRectFilledMultiColor(a, b, left, right, right, left);
}

// The disabled PLAY's reason, the first that applies.
void play_reason(const LauncherModel *m, char *out, size_t cap) {
    const char *noun = m->media_noun[0] ? m->media_noun : "ROM";
    const bool disc = m->profile && m->profile->is_disc;
    const int verdict = m->disc_check.verdict;
    if (m->bios_status_text && m->bios_status_text[0] && launcher_model_bios_missing(m))
        std::snprintf(out, cap, "Select the %s first", m->bios_status_text);
    else if (m->bios_step && !m->bios_usable)
        std::snprintf(out, cap, "Select a valid BIOS first (or Use OpenBIOS when this build allows it).");
    else if (!m->rom_selected || std::strcmp(m->rom_size_text, "--") == 0)
        std::snprintf(out, cap, "Select a valid %s first", noun);
    else if (!disc || (verdict != 0 && verdict != 3))
        std::snprintf(out, cap, m->busy ? "Wait for the current setup job to finish" : "Select a valid %s first", noun);
    else
        std::snprintf(out, cap, "Select a verified %s first", noun);
}

void press_play(LauncherModel *m, bool blocked) {
    if (blocked) {
        launcher_model_bios_play_prompt(m);
        return;
    }
    if (launcher_model_prepare_rom_patch(m)) {
        VorlinLauncherCModProvider *mods = m->mod_provider;
        if (mods && mods->commit && !mods->commit(mods->user_data, launcher_model_effective_rom_path(m)))
            mod_note_error(m);
        else
            m->action = 1;
        return;
    }
    if (m->offers_rom_patch && m->settings.rom_patch_enabled) launcher_model_set_view(m, kMods);
}

// Backspace, or the pad's right face button or Start, with nothing else
// taking the key: the focus goes to the big button row.
bool focus_shortcut() {
    const ImGuiIO &io = ImGui::GetIO();
    if (io.WantTextInput || ImGui::IsAnyItemActive() ||
        ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
        return false;
    return ImGui::IsKeyPressed(ImGuiKey_GamepadFaceRight, false) || ImGui::IsKeyPressed(ImGuiKey_GamepadStart, false) ||
           ImGui::IsKeyPressed(ImGuiKey_Backspace, false);
}

}  // namespace

void draw_footer(LauncherModel *m, const LauncherTheme &th) {
    if (!m) return;
    const float width = ImGui::GetContentRegionAvail().x;
    const float x0 = ImGui::GetCursorPosX(), y0 = ImGui::GetCursorPosY();
    draw_strip(th, width);
    const float row_top = y0 + kStripH + kRowDrop;

    if (m->view == kDashboard) {
        ImGui::SetCursorPos(ImVec2(x0, row_top + (kBigH - ImGui::GetFrameHeight()) * 0.5f));
        bool skip = m->settings.SkipLauncher != 0;
        if (ImGui::Checkbox("Skip launcher on boot", &skip)) launcher_model_request_skip_toggle(m);
    } else if (m->view == kSettings && launcher_model_can_restore_defaults(m)) {
        ImGui::SetCursorPos(ImVec2(x0, row_top + kRestoreDrop));
        if (ImGui::Button("Restore Defaults", ImVec2(kRestoreW, kRestoreH))) launcher_model_request_restore_defaults(m);
    }

    if (m->view == kNetplay) {
        draw_footer_netplay(m, th, row_top, width);
        return;
    }
    if (m->view == kLobby) {
        draw_footer_lobby(m, th, row_top, width);
        return;
    }

    const float play_x = x0 + width - kPlayW;
    if (focus_shortcut()) ImGui::SetKeyboardFocusHere();
    const bool netplay = m->netplay != nullptr;
    if (m->in_game) {
        ImGui::SetCursorPos(ImVec2(play_x - kSideGap - kSideW, row_top));
        if (ImGui::Button("QUIT GAME", ImVec2(kSideW, kBigH))) m->action = 2;
    } else if (netplay && (m->view == kDashboard || m->view == kSettings || m->view == kController)) {
        ImGui::SetCursorPos(ImVec2(play_x - kSideGap - kSideW, row_top));
        if (ImGui::Button("NETPLAY", ImVec2(kSideW, kBigH))) launcher_model_set_view(m, kNetplayMode);
    }
    if (m->view == kNetplayMode) return;

    const bool can = launcher_model_can_launch(m) != 0;
    const bool blocked = launcher_model_bios_blocks_play(m) != 0;
    ImGui::SetCursorPos(ImVec2(play_x, row_top));
    if (neon_cta("##play", m->in_game ? "RESUME" : "PLAY", ImVec2(kPlayW, kBigH), can || blocked, true))
        press_play(m, blocked);
    ImGui::SetItemDefaultFocus();
    if (!(can || blocked) && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        char reason[256];
        play_reason(m, reason, sizeof reason);
        ImGui::SetTooltip("%s", reason);
    }
}
