// The launcher's page frame, once per frame: the background with its
// glow and scan lines, the full-viewport window, the netplay page
// follow-up, the top bar (brand, title, page buttons), the rule with its
// halo, the current page in the "body" child, then the footer, the setup
// wizard and the modals.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <vector>

#include "launcher/launcher_ops.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_setup_wizard.h"
#include "launcher/launcher_shell_frame.h"
#include "launcher/launcher_shell_netplay.h"
#include "launcher/launcher_shell_pages.h"
#include "launcher/launcher_shell_widgets.h"
#include "launcher/launcher_ui_probe.h"

namespace {

// Draws one launcher frame from the model and the theme. draw_ui is the entry and runs the helpers
// in screen order inside one ImGui window, so each starts at the layout cursor the one before left
// behind. The page on show is m->view, which holds a Page value. The top bar and draw_page both
// choose by it, and both the buttons and the lobby check change it through
// launcher_model_set_view. That check runs before the bar and the body read the view.
enum Page { kDashboard = 0, kSettings, kController, kNetplay, kMods, kAssist, kCredits, kLobby, kNetplayMode, kSignIn };

constexpr float kGradientSplit = 0.42f; /* bg to bg_panel over the top 42 % */
constexpr float kGlowHeight = 90.0f;
constexpr float kGlowAlpha = 0.1f;
constexpr float kScanPitch = 3.0f;
constexpr float kTitleScale = 1.55f;
constexpr float kBrandMaxW = 130.0f, kBrandH = 32.0f, kBrandBoxW = 44.0f, kBrandBoxH = 33.0f, kBrandGap = 12.0f;
constexpr float kWordmarkW = 240.0f, kWordmarkH = 20.0f;
constexpr float kPageButtonW = 110.0f, kPageButtonH = 34.0f, kPageButtonGap = 6.0f, kPageButtonDrop = 6.0f;
constexpr float kNameButtonW = 170.0f;
constexpr float kBodyReserve = 92.0f, kBodyMin = 80.0f;

void draw_background(const LauncherTheme &th) {
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    ImDrawList *dl = ImGui::GetBackgroundDrawList();
    const ImVec2 o = vp->Pos, s = vp->Size;
    const float split = o.y + s.y * kGradientSplit;
    const ImU32 bg = theme_u32(th.bg), panel = theme_u32(th.bg_panel);
    // ImGui takes the corner colours clockwise from the upper left, so equal pairs give a vertical
    // fade. This half goes from bg to panel and the next one back to bg; they meet at split in the
    // same colour, which leaves no seam.
    dl->AddRectFilledMultiColor(o, ImVec2(o.x + s.x, split), bg, bg, panel, panel);
    dl->AddRectFilledMultiColor(ImVec2(o.x, split), ImVec2(o.x + s.x, o.y + s.y), panel, panel, bg, bg);
    // The same accent at zero alpha, so the glow fades out without shifting its hue.
    const ImU32 glow = theme_u32(th.accent, kGlowAlpha), clear = theme_u32(th.accent, 0.0f);
    dl->AddRectFilledMultiColor(o, ImVec2(o.x + s.x, o.y + kGlowHeight), glow, glow, clear, clear);
    if (th.style_flag) {
        // The foreground list is drawn over every window, so the scan lines cover the controls
        // too, while the gradient stays behind them.
        ImDrawList *fg = ImGui::GetForegroundDrawList();
        const ImU32 line = theme_u32(th.shadow);
        for (float y = 0; y < s.y; y += kScanPitch)
            fg->AddRectFilled(ImVec2(o.x, o.y + y), ImVec2(o.x + s.x, o.y + y + 1.0f), line);
    }
}

// Netplay only: the page follows the client into and out of a lobby.
void netplay_follow_up(LauncherModel *m) {
    VorlinLauncherCNetplayCallbacks *np = m->netplay;
    if (!np) return;
    // The client's own in_lobby answer wins; np_lan_lobby counts only when that callback is
    // absent.
    const bool in_lobby = np->in_lobby ? np->in_lobby(np->user_data) != 0 : m->np_lan_lobby != 0;
    if (in_lobby && m->view != kLobby) {
        launcher_model_set_view(m, kLobby);
        g_lobby_settings_synced = false;
    } else if (!in_lobby && m->view == kLobby) {
        // Without the callback this is already 0 here; with one, a LAN flag still set is dropped
        // as the lobby page is left.
        m->np_lan_lobby = 0;
        g_lobby_settings_synced = false;
        launcher_model_set_view(m, kNetplay);
    }
}

// "Mods: ..." from the provider's enabled features, or "LOBBY".
void lobby_label(const LauncherModel *m, char *out, size_t cap) {
    VorlinLauncherCModProvider *mods = m->mod_provider;
    if (!mods) {
        std::snprintf(out, cap, "LOBBY");
        return;
    }
    if (!mods->feature_count || !mods->feature_get) {
        std::snprintf(out, cap, "Mods: vanilla match");
        return;
    }
    const int n = mods->feature_count(mods->user_data);
    int enabled = 0;
    // Static storage is shared between calls, but no stale value shows: f is cleared before each
    // query, and first is read only after this call has found an enabled feature.
    static VorlinLauncherCModFeature first, f;
    for (int i = 0; i < n; ++i) {
        f = VorlinLauncherCModFeature{};
        if (!mods->feature_get(mods->user_data, i, &f) || !f.enabled) continue;
        // The post-increment makes this true only for the first enabled feature. With three
        // enabled, the label is that one's name and "+2 more".
        if (enabled++ == 0) first = f;
    }
    if (enabled == 0) std::snprintf(out, cap, "Mods: vanilla match");
    else if (enabled == 1) std::snprintf(out, cap, "Mods: %s", first.name);
    else std::snprintf(out, cap, "Mods: %s +%d more", first.name, enabled - 1);
}

struct PageButton {
    const char *label;
    unsigned page;
};

void draw_top_bar(LauncherModel *m, const LauncherTheme &th) {
    const ImGuiStyle &style = ImGui::GetStyle();
    const float x0 = ImGui::GetCursorPosX(), top = ImGui::GetCursorPosY();
    const float right = x0 + ImGui::GetContentRegionAvail().x;
    ImFont *font = ImGui::GetFont();
    const char *title = m->title[0] ? m->title : "(null)";
    const float title_px = ImGui::GetFontSize() * kTitleScale;
    const ImVec2 title_dim = font->CalcTextSizeA(title_px, FLT_MAX, 0.0f, title);
    // The height is worked out ahead because the brand picture is drawn first and centred on the
    // block. It must match what the group below lays out, so change both together.
    float block_h = title_dim.y;
    if (g_wordmark.name) block_h += 2.0f + kWordmarkH;
    else if (m->platform_name[0]) block_h += style.ItemSpacing.y + ImGui::GetTextLineHeight();
    float bottom = top + block_h;

    float title_x = x0;
    if (g_brand.name) {
        const LauncherSystemProfile *p = m->profile;
        float bw = kBrandBoxW, bh = kBrandBoxH;
        // A profile's own picture is 32 high and keeps its proportions up to the width cap: 200 x
        // 40 gives 160, cut to 130. The height test also guards the division. Any other picture
        // gets the fixed 44 x 33 box.
        if (p && p->brand_image && p->brand_image[0] && g_brand.height > 0) {
            bw = std::min(kBrandMaxW, float(g_brand.width) * kBrandH / float(g_brand.height));
            bh = kBrandH;
        }
        ImGui::SetCursorPos(ImVec2(x0, top + (block_h - bh) * 0.5f));
        image_fit(g_brand, bw, bh);
        // A picture taller than the text sticks out on both sides: with a block of 28 and a
        // picture of 32 it starts at top - 2 and ends at top + 30.
        bottom = std::max(bottom, top + (block_h + bh) * 0.5f);
        title_x = x0 + bw + kBrandGap;
    }

    // The title block, the title drawn at 1.55 times the font.
    ImGui::SetCursorPos(ImVec2(title_x, top));
    ImGui::BeginGroup();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddText(font, title_px, at, theme_u32(th.text), title);
    ui_probe_text(title);
    // Text put straight into the draw list takes no layout space, so an empty item of the same
    // size reserves it.
    ImGui::Dummy(title_dim);
    if (g_wordmark.name) {
        // Takes back the item spacing ImGui added after the title, leaving the 2-pixel gap that
        // block_h counted.
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() - style.ItemSpacing.y + 2.0f);
        image_fit(g_wordmark, kWordmarkW, kWordmarkH);
    } else if (m->platform_name[0]) {
        ImGui::TextColored(theme_vec(th.text_dim), "%s", m->platform_name);
    }
    ImGui::EndGroup();
    // The group's rectangle is in screen coordinates; taking off the window position and adding
    // the scroll turns it into the cursor coordinates bottom uses.
    bottom = std::max(bottom, ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y + ImGui::GetScrollY());

    const float row_y = top + kPageButtonDrop;
    const bool netplay = m->netplay != nullptr;
    if (m->view == kDashboard) {
        std::vector<PageButton> buttons = {{"Settings", kSettings}};
        if (m->mod_provider) buttons.push_back({"Mods", kMods});
        if (m->offers_assist) buttons.push_back({"Assist Tools", kAssist});
        if (m->credits_text && m->credits_text[0]) buttons.push_back({"Credits", kCredits});
        const float n = float(buttons.size());
        // Aligns the row to the right edge whatever its count: four buttons start 4 * 110 + 3 * 6
        // = 458 pixels left of it.
        ImGui::SetCursorPos(ImVec2(right - (n * kPageButtonW + (n - 1) * kPageButtonGap), row_y));
        for (size_t i = 0; i < buttons.size(); ++i) {
            if (i) ImGui::SameLine(0.0f, kPageButtonGap);
            if (ImGui::Button(buttons[i].label, ImVec2(kPageButtonW, kPageButtonH)))
                launcher_model_set_view(m, buttons[i].page);
        }
    } else if (m->view == kLobby) {
        char label[192];
        lobby_label(m, label, sizeof label);
        const float w = ImGui::CalcTextSize(label).x;
        ImGui::SetCursorPos(ImVec2(right - w, row_y + (kPageButtonH - ImGui::GetTextLineHeight()) * 0.5f));
        ImGui::TextColored(theme_vec(th.accent_text), "%s", label);
    } else {
        if (netplay && (m->view == kNetplay || m->view == kNetplayMode)) {
            char shown[96];
            emoji_display(np_effective_name(m), shown, sizeof shown);
            char label[128];
            // ImGui hides what follows "##" but counts it in the ID, so a player named "< Back"
            // does not clash with the Back button. The suffix always fits, as shown holds at most
            // 95 characters.
            std::snprintf(label, sizeof label, "%s##np_player_name", shown[0] ? shown : "Set player name");
            ImGui::SetCursorPos(ImVec2(right - kPageButtonW - kPageButtonGap - kNameButtonW, row_y));
            if (ImGui::Button(label, ImVec2(kNameButtonW, kPageButtonH))) np_open_name_modal(m);
        }
        ImGui::SetCursorPos(ImVec2(right - kPageButtonW, row_y));
        // Back climbs one level: Netplay and sign-in return to the netplay mode page, which like
        // the remaining pages returns to the dashboard.
        if (ImGui::Button("< Back", ImVec2(kPageButtonW, kPageButtonH)))
            launcher_model_set_view(m, m->view == kNetplay || m->view == kSignIn ? kNetplayMode : kDashboard);
    }
    bottom = std::max(bottom, row_y + kPageButtonH);
    // Whichever reaches lowest, title block, picture or button row, decides where the rule starts.
    ImGui::SetCursorPos(ImVec2(x0, bottom + style.ItemSpacing.y));
}

// The 2-pixel rule under the bar, fading to the right, with its halo.
void draw_rule(const LauncherTheme &th) {
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    const float w = ImGui::GetContentRegionAvail().x;
    const ImVec2 a = ImGui::GetCursorScreenPos(), b(a.x + w, a.y + 2.0f);
    ImDrawList *dl = ImGui::GetWindowDrawList();
    // Each pair is a spread in pixels and an alpha in sixtieths. The rectangles overlap, so the
    // halo grows stronger towards the rule.
    const float halo[3][2] = {{6.0f, 1.0f}, {4.0f, 2.0f}, {2.0f, 3.0f}};
    for (const auto &h : halo)
        dl->AddRectFilled(ImVec2(a.x - h[0], a.y - h[0]), ImVec2(b.x + h[0], b.y + h[0]),
                          theme_u32(th.accent_text, h[1] / 60.0f));
    const ImU32 left = theme_u32(th.accent_text, 0.9f), right = theme_u32(th.accent_text, 0.15f);
    dl->AddRectFilledMultiColor(a, b, left, right, right, left);
    ImGui::Dummy(ImVec2(w, 2.0f));
    ImGui::Dummy(ImVec2(0.0f, 12.0f));
}

void draw_page(LauncherModel *m, const LauncherTheme &th, int width) {
    switch (m->view) {
    case kDashboard: draw_dashboard(m, &th, width); break;
    case kSettings: draw_settings(m, &th); break;
    case kController: {
        // The controller page comes from the profile's panels; without a matching panel or its
        // draw function the body stays empty.
        const LauncherPanel *row =
            find_composed(m->profile ? m->profile->controller_panels : nullptr, "controller_config", m);
        if (row && row->draw) row->draw(m, &th);
        break;
    }
    case kNetplay: draw_netplay(m, &th); break;
    case kMods: draw_mods_page(m, th); break;
    case kAssist: draw_assist_tools(m, &th); break;
    case kCredits: draw_credits_page(m, th); break;
    case kLobby: draw_lobby(m, &th); break;
    case kNetplayMode: draw_netplay_mode_page(m, &th); break;
    case kSignIn: draw_signin_page(m, th); break;
    default: break;
    }
}

}  // namespace

// Must run between ImGui::NewFrame and ImGui::Render. A null model or theme draws nothing.
void draw_ui(LauncherModel *model, const LauncherTheme *theme, int width) {
    if (!model || !theme) return;
    const LauncherTheme &th = *theme;
    draw_background(th);
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings;
    ImGui::Begin("##launcher", nullptr, flags);
    netplay_follow_up(model);
    draw_top_bar(model, th);
    draw_rule(th);
    // Leaves 92 pixels for the footer: 600 available gives a body of 508. With 150 the minimum of
    // 80 wins and the footer is pushed further down.
    const float body_h = std::max(kBodyMin, ImGui::GetContentRegionAvail().y - kBodyReserve);
    ImGui::BeginChild("body", ImVec2(0.0f, body_h), ImGuiChildFlags_None, ImGuiWindowFlags_NoBackground);
    draw_page(model, th, width);
    ImGui::EndChild();
    // Drawn after the child has ended, so the footer does not scroll with the page.
    draw_footer(model, th);
    draw_setup_wizard_modal(model, theme);
    draw_frame_modals(model, th);
    ImGui::End();
}
