// The Dashboard's game panel: the cover (box art or a placeholder case),
// what is known of the selected image (the disc verdict block with its
// checklist on disc profiles, a status line on the others), the browse
// buttons with the desktop-picker notice, the BIOS and setup notices, the
// audio-pack offer and the other profiles' save rows.
#include <imgui.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_choices.h"
#include "launcher/launcher_file_picker.h"
#include "launcher/launcher_i18n.h"
#include "launcher/launcher_ops_profiles.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_pick_callbacks.h"
#include "launcher/launcher_shell.h"
#include "launcher/launcher_shell_widgets.h"
#include "launcher/launcher_ui_probe.h"

namespace {

// Draws the Dashboard's game panel anew from the launcher model on each call, in ImGui's immediate
// mode. The panel first estimates the height its other parts need and gives the cover what
// remains, then draws downwards: cover, verdict block or status line, file table, browse buttons,
// notices, offer and save rows. Clicks go straight to model calls or open a picker, so little is
// stored here; textures, the fill flag and the picker-failure flag are globals shared with other
// launcher code. When the UI probe is armed, several parts also report their place or state as
// text notes.
constexpr float kCoverMin = 248.0f, kCoverMax = 368.0f;
constexpr float kMetaLabelW = 76.0f;
const char *const kDash = "\xE2\x80\x94"; // em dash

bool is_disc_profile(const LauncherModel *m) { return m->profile && m->profile->is_disc; }

// The variable is read anew on each call. Unset, empty, "0", "false" and "FALSE" mean off; other
// text, "no" included, means on.
bool builtin_forced() {
    const char *v = getenv("VORLIN_UI_BUILTIN_FILE_PICKER");
    return v && v[0] && std::strcmp(v, "0") != 0 && std::strcmp(v, "false") != 0 && std::strcmp(v, "FALSE") != 0;
}

bool has_password_paths(const LauncherModel *m) { return m->password_text_path[0] || m->password_save_path[0]; }

// Both the height estimate and the drawing in draw_game_panel ask this, so the space reserved and
// the notice shown agree.
bool bios_notice_shows(const LauncherModel *m) {
    return m->bios_status_text && m->bios_status_text[0] && launcher_model_bios_missing(m);
}

// fmt must hold exactly four floating-point conversions, as the four values are passed on
// unchecked. Nothing is formatted unless the probe is armed.
void note(const char *fmt, float a, float b, float c, float d) {
    if (!ui_probe_armed()) return;
    char text[128];
    std::snprintf(text, sizeof text, fmt, a, b, c, d);
    ui_probe_note(text);
}

void text_in(const LauncherColor &c, const char *text) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(c));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

void wrapped_in(const LauncherColor &c, const char *text) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(c));
    // The text goes through "%s" because TextWrapped takes a format string; a percent sign in a
    // message would otherwise be read as a conversion.
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

// The game-file patterns: the configuration's list, else the profile's.
struct Patterns {
    const char *const *list = nullptr;
    int count = 0;
    const char *label = nullptr;
};

// List, count and label are taken together from one source, so a configured list never gets the
// profile's label. The pointers are borrowed, not copied. With neither source the result is a null
// list and count 0.
Patterns game_patterns(const LauncherModel *m) {
    Patterns p;
    if (m->rom_patterns && m->rom_pattern_count > 0) {
        p.list = m->rom_patterns;
        p.count = m->rom_pattern_count;
        p.label = m->rom_filter_label;
    } else if (m->profile) {
        p.list = m->profile->file_patterns;
        p.count = m->profile->file_pattern_count;
        p.label = m->profile->picker_label;
    }
    return p;
}

// A stylised disc case standing in for missing box art.
void draw_placeholder(const LauncherTheme &th, float w, float h) {
    ImDrawList *dl = ImGui::GetWindowDrawList();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 q(p.x + w, p.y + h);
    dl->AddRectFilled(p, q, theme_u32(th.bg_frame_hover), 6.0f);
    dl->AddRect(p, q, theme_u32(th.border), 6.0f);
    // Proportions follow the box: for w = 216 and h = 300 the inner case is 108 by 186, starting
    // 54 right of and 36 below the corner. Its three stripes begin at 0.2, 0.45 and 0.7 of the
    // case width.
    const float bw = w * 0.5f, bh = h * 0.62f;
    const ImVec2 b0(p.x + (w - bw) * 0.5f, p.y + h * 0.12f), b1(b0.x + bw, b0.y + bh);
    dl->AddRectFilled(b0, b1, theme_u32(th.accent_pressed), 3.0f);
    for (int i = 0; i < 3; ++i) {
        const float x = b0.x + bw * (0.2f + 0.25f * float(i));
        dl->AddRectFilled(ImVec2(x, b0.y + bh * 0.1f), ImVec2(x + bw * 0.08f, b1.y - bh * 0.1f), theme_u32(th.accent));
    }
    dl->AddRectFilled(ImVec2(p.x + w * 0.18f, b1.y + h * 0.06f), ImVec2(q.x - w * 0.18f, b1.y + h * 0.16f),
                      theme_u32(th.bg_frame), 2.0f);
    // Draw-list shapes do not move the layout cursor, so this Dummy claims the area; without it
    // the next widget would be drawn over the case.
    ImGui::Dummy(ImVec2(w, h));
}

void draw_cover(const LauncherTheme &th, float col_w, float cover_h) {
    if (g_boxart.name && g_boxart.width > 0 && g_boxart.height > 0) {
        // The art is fitted to the height first, then to the width if too wide, keeping its
        // aspect. A 1000 by 800 image in a 300 wide column with cover_h 368 would be 460 wide, so
        // it becomes 300 by 240.
        float h = cover_h, w = cover_h * float(g_boxart.width) / float(g_boxart.height);
        if (w > col_w) {
            w = col_w;
            h = col_w * float(g_boxart.height) / float(g_boxart.width);
        }
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (col_w - w) * 0.5f);
        const ImVec2 p = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddImageRounded(ImTextureRef(ImTextureID(g_boxart.name)), p,
                                                    ImVec2(p.x + w, p.y + h), ImVec2(0, 0), ImVec2(1, 1),
                                                    IM_COL32_WHITE, 4.0f);
        ImGui::GetWindowDrawList()->AddRect(p, ImVec2(p.x + w, p.y + h), theme_u32(th.border), 4.0f, 0, 1.0f);
        ImGui::Dummy(ImVec2(w, h));
        note("cover:boxart:%.1f,%.1f,%.1f,%.1f", p.x, p.y, w, h);
    } else {
        // The placeholder has no picture to take an aspect from, so it uses 0.72 of the height,
        // limited by the column: 368 high gives about 265 wide.
        const float w = std::min(col_w, 0.72f * cover_h);
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (col_w - w) * 0.5f);
        const ImVec2 p = ImGui::GetCursorScreenPos();
        draw_placeholder(th, w, cover_h);
        note("cover:card:%.1f,%.1f,%.1f,%.1f", p.x, p.y, w, cover_h);
    }
}

// The label is a translation key, while the value is shown as it comes because it holds data such
// as a file name.
void meta_row(const LauncherTheme &th, const char *label, const char *value) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    text_in(th.text_dim, launcher_i18n_text(label));
    ImGui::TableSetColumnIndex(1);
    ImGui::TextUnformatted(value);
}

void draw_status_line(LauncherModel *m, const LauncherTheme &th, const char *noun) {
    const bool verified = launcher_model_rom_verified(m) != 0;
    char line[160];
    if (m->rom_selected) std::snprintf(line, sizeof line, verified ? "%s verified" : "%s not recognized", noun);
    else std::snprintf(line, sizeof line, "No %s loaded", noun);
    state_mark(verified, th);
    ImGui::SameLine();
    text_in(verified ? th.ok : th.warn, line);
}

void draw_browse(LauncherModel *m, const LauncherTheme &th, const char *noun, float col_w) {
    const Patterns pat = game_patterns(m);
    // A number is used only when the model holds more than one disc; n = 0 selects the plain
    // wording. It is the model's disc number for the selected entry, not the entry's index.
    const int n = launcher_model_disc_count(m) > 1 ? launcher_model_disc_number(m, launcher_model_disc_selected(m)) : 0;
    char label[96], title[96];
    if (n > 0) {
        std::snprintf(label, sizeof label, "%s %s %d", launcher_i18n_text("Browse For"), noun, n);
        std::snprintf(title, sizeof title, "Select %s %d", noun, n);
    } else {
        std::snprintf(label, sizeof label, "%s %s", launcher_i18n_text("Browse For"), noun);
        std::snprintf(title, sizeof title, "Select %s", noun);
    }
    if (ImGui::Button(label, ImVec2(col_w, 34.0f))) request_rom_picker(m, title, pat.list, pat.count, pat.label, false);
    // With the built-in browser forced by the environment, the state of the desktop pickers does
    // not matter, so the notice and the second button are left out.
    if (builtin_forced()) return;
    // A recorded failure is tested first, so it wins over the "not found" text and spares the
    // search through PATH's folders. A null notice means the desktop picker is usable as far as
    // known.
    const char *notice = g_native_picker_failed                     ? "The desktop file picker could not run."
                         : !launcher_native_file_picker_available() ? "No desktop file picker (zenity/kdialog) found."
                                                                    : nullptr;
    if (!notice) return;
    wrapped_in(th.text_dim, launcher_i18n_text(notice));
    char builtin[96];
    std::snprintf(builtin, sizeof builtin, "%s %s (built-in)", launcher_i18n_text("Browse For"), noun);
    if (ImGui::Button(builtin, ImVec2(col_w, 28.0f))) {
        std::snprintf(title, sizeof title, "Select %s", noun);
        // This path opens the built-in browser directly instead of going through
        // request_rom_picker. The request gets this panel's callback before it is moved away, and
        // must not be read afterwards.
        PickRequest req = rom_pick_request(m, title, pat.list, pat.count, pat.label, false);
        req.on_pick = pick_callback_game_panel(m);
        open_builtin_picker(m, std::move(req));
    }
}

void draw_audio_pack_offer(LauncherModel *m, const LauncherTheme &th) {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, theme_vec(th.bg_frame_hover));
    ImGui::PushStyleColor(ImGuiCol_Border, theme_vec(th.warn));
    // Zero width fills the column and AutoResizeY lets the height follow the text and buttons.
    // EndChild must be called whatever BeginChild returns, and the two colours pushed above are
    // popped after it.
    ImGui::BeginChild("msu1_patch_block", ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
    text_in(th.warn, launcher_i18n_text("MSU-1 patch available"));
    wrapped_in(th.text_dim, launcher_i18n_text("An MSU-1 patch exists for this game. Patch a copy beside your ROM "
                                               "(the original is never modified)?"));
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    if (ImGui::Button(launcher_i18n_text("Patch ROM"), ImVec2(-1.0f, 32.0f))) launcher_model_apply_msu1_patch(m);
    ImGui::Dummy(ImVec2(0.0f, th.space[0]));
    if (ImGui::Button(launcher_i18n_text("Skip (Play Unpatched)"), ImVec2(-1.0f, 32.0f)))
        launcher_model_skip_msu1_patch(m);
    ImGui::EndChild();
    ImGui::PopStyleColor(2);
}

// Returns the address of one of four global textures, never null, though the texture itself may be
// unloaded. Without a selected image the verdict in disc_check is ignored. draw_verdict_block
// compares these addresses to name the badge for the probe.
const LauncherTexture *badge_for(const LauncherModel *m) {
    if (!m->rom_selected) return &g_verdict_none;
    switch (m->disc_check.verdict) {
    case 1: return &g_verdict_ok;
    case 2: return &g_verdict_warn;
    case 3: return &g_verdict_bad;
    default: return &g_verdict_none;
    }
}

// marked false leaves the third cell empty, which differs from a negative mark: with no image
// there is nothing to judge. The probe note uses the untranslated label, so it stays the same in
// every language.
void check_row(const LauncherTheme &th, const char *label, const char *value, bool marked, bool mark_on) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    text_in(th.text_dim, launcher_i18n_text(label));
    ImGui::TableSetColumnIndex(1);
    ImGui::TextUnformatted(value);
    ImGui::TableSetColumnIndex(2);
    if (marked) {
        state_mark(mark_on, th);
        if (ui_probe_armed()) ui_probe_note(std::string("mark:") + label + ":" + (mark_on ? "1" : "0"));
    }
}

}  // namespace

// Draws the centred headline with its badge, the disc chooser when there are several discs, the
// checklist table, and last the netplay message. It reads the stored verdict and does no checking
// of the disc itself.
void draw_verdict_block(LauncherModel *m, const LauncherTheme *theme, float width) {
    if (!m || !theme) return;
    const LauncherTheme &th = *theme;
    const VorlinLauncherCDiscVerify &v = m->disc_check;
    const bool image = m->rom_selected != 0;
    const char *headline = "No disc selected";
    LauncherColor colour = th.text_dim;
    if (image) {
        switch (v.verdict) {
        case 1: headline = "Disc verified", colour = th.ok; break;
        case 2: headline = "Disc verified (warnings)", colour = th.warn; break;
        case 3: headline = "Disc verification failed", colour = LauncherColor{0.945f, 0.322f, 0.322f, 1.0f}; break;
        default: headline = "Disc not recognized", colour = th.warn; break;
        }
    }
    // Translation comes before measuring, so the centring below uses the width of the text really
    // shown.
    headline = launcher_i18n_text(headline);
    const LauncherTexture *badge = badge_for(m);
    if (ui_probe_armed())
        ui_probe_note(std::string("badge:") + (badge == &g_verdict_ok     ? "ok"
                                               : badge == &g_verdict_warn ? "warn"
                                               : badge == &g_verdict_bad  ? "bad"
                                                                          : "none"));
    // The size test also guards the division by the badge height below. Without a usable texture,
    // bw falls back to a square of the badge height, used as the width of the state mark.
    const bool has_badge = badge->name && badge->width > 0 && badge->height > 0;
    const float bh = ImGui::GetTextLineHeight() * 1.35f;
    const float bw = has_badge ? bh * float(badge->width) / float(badge->height) : bh;
    const float text_w = ImGui::CalcTextSize(headline).x;
    const bool draw_badge = has_badge || image;
    // The mark's width and a 6 pixel gap count only when a mark is drawn. With width 400, bw 24
    // and text 170 the line is 200 wide and starts 100 in; a line wider than the panel starts at
    // the left edge.
    const float line_w = (draw_badge ? bw + 6.0f : 0.0f) + text_w;
    const float x0 = ImGui::GetCursorPosX();
    ImGui::SetCursorPosX(x0 + std::max(0.0f, (width - line_w) * 0.5f));
    if (has_badge) {
        ImGui::Image(ImTextureRef(ImTextureID(badge->name)), ImVec2(bw, bh));
        ImGui::SameLine(0.0f, 6.0f);
    } else if (image) {
        // Stands in for a missing badge texture. Only verdict 1 passes true, so a disc verified
        // with warnings does not get the plain verified mark.
        state_mark(v.verdict == 1, th);
        ImGui::SameLine(0.0f, 6.0f);
    }
    // Lowers the text by half the height difference so that it sits level with the taller badge: a
    // 20 pixel line has a 27 pixel badge and moves down 3.5.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::max(0.0f, (bh - ImGui::GetTextLineHeight()) * 0.5f));
    const ImVec2 head_at = ImGui::GetCursorScreenPos();
    text_in(colour, headline);
    note("headline:%.1f,%.1f,%.1f,%.1f", head_at.x, head_at.y, text_w, ImGui::GetTextLineHeight());
    ImGui::Dummy(ImVec2(0.0f, 8.0f));

    const int discs = launcher_model_disc_count(m);
    if (discs > 1) {
        text_in(th.text_dim, launcher_i18n_text("Disc Selection"));
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        // Read once before the loop, so a click that changes the model's selection does not alter
        // which entry is highlighted during this pass.
        const int sel = launcher_model_disc_selected(m);
        ImGui::SetNextItemWidth(width);
        // A negative selection gives an empty preview instead of asking for the label of an
        // invalid index. EndCombo belongs inside the branch, as ImGui allows it only when
        // BeginCombo returned true.
        if (ImGui::BeginCombo("##disc_selection", sel >= 0 ? launcher_model_disc_label(m, sel) : "")) {
            for (int i = 0; i < discs; ++i) {
                // ImGui derives a widget's identity from its label, so the index keeps two discs
                // with equal labels apart.
                ImGui::PushID(i);
                if (ImGui::Selectable(launcher_model_disc_label(m, i), i == sel)) launcher_model_select_disc(m, i);
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::Dummy(ImVec2(0.0f, 10.0f));
    }

    // The label column is at least 96 wide and grows with the translated "ISO header" text plus 18
    // of spacing, so a longer translation is not cut.
    const float label_w = std::max(96.0f, ImGui::CalcTextSize(launcher_i18n_text("ISO header")).x + 18.0f);
    // The track row matters only to netplay, and needs either a known track count or a message to
    // explain its absence; otherwise the row is left out.
    const bool tracks_row = (m->netplay != nullptr) && image && (v.tracks >= 1 || v.message[0]);
    if (ImGui::BeginTable("verdict_checklist", 3, ImGuiTableFlags_None, ImVec2(width, 0.0f))) {
        ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed, label_w);
        ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("mark", ImGuiTableColumnFlags_WidthFixed, 28.0f);
        // The dash covers both no image and an empty field. Passing image as the marked flag then
        // tells them apart: no mark without an image, a negative one for an empty field.
        check_row(th, "Serial", image && v.serial[0] ? v.serial : kDash, image, v.serial[0] != 0);
        check_row(th, "Region", image && v.region[0] ? v.region : kDash, image, v.region[0] != 0);
        check_row(th, "ISO header", !image ? kDash : v.identified ? "OK" : "Mismatch", image, v.identified != 0);
        if (tracks_row) {
            char tracks[16];
            if (v.tracks >= 1) std::snprintf(tracks, sizeof tracks, "%d", v.tracks);
            else std::snprintf(tracks, sizeof tracks, "%s", kDash);
            // The mark follows netplay_ok rather than the count, so a disc with a known number of
            // tracks can still be marked as unfit for netplay.
            check_row(th, "Tracks", tracks, true, v.netplay_ok != 0);
        }
        ImGui::EndTable();
    }
    if ((m->netplay != nullptr) && image && v.message[0] && !v.netplay_ok) {
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        // The wrap position is measured in window coordinates, not as a width, so the cursor's x
        // is added to it.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
        text_in(th.warn, v.message);
        ImGui::PopTextWrapPos();
    }
}

void draw_game_panel(LauncherModel *m, const LauncherTheme *theme, bool fill) {
    if (!m || !theme) return;
    const LauncherTheme &th = *theme;
    const bool disc = is_disc_profile(m);
    const bool audio_offer = m->audio_pack_applies != 0;
    // With fill the child takes the height left in its parent; otherwise it grows with its
    // content. This choice also decides how the room for the cover is measured below.
    ImGui::BeginChild("game", ImVec2(0.0f, 0.0f),
                      ImGuiChildFlags_Borders | (fill ? ImGuiChildFlags_None : ImGuiChildFlags_AutoResizeY));
    const float col_w = ImGui::GetContentRegionAvail().x;
    // Estimated height of everything but the cover, raised for each optional part. Two discs and a
    // BIOS notice on a disc profile give 318 + 62 + 110 = 490. A part that gains height needs its
    // figure here raised too, or the cover takes its space.
    float reserved = disc ? 318.0f : 198.0f;
    if (launcher_model_disc_count(m) > 1) reserved += 62.0f;
    if (m->save_path[0]) reserved += 96.0f;
    if (has_password_paths(m)) reserved += 96.0f;
    if (bios_notice_shows(m)) reserved += 110.0f;
    if (audio_offer) reserved += 198.0f;
    // A panel sized by its content takes the page's height as its room.
    const float pad = ImGui::GetStyle().WindowPadding.y;
    // The padding is taken off at top and bottom because it lies inside the panel's border. While
    // the page's height is not positive, the child's own remaining height is used instead.
    const float room = !fill && g_dashboard_avail_h > 0.0f ? g_dashboard_avail_h - 2.0f * pad
                                                           : ImGui::GetContentRegionAvail().y;
    // With 490 reserved, a room of 800 gives a cover 310 high, while 600 leaves 110 and is raised
    // to 248. At that lower limit the panel's content can be taller than the room.
    const float cover_h = std::clamp(room - reserved, kCoverMin, kCoverMax);
    draw_cover(th, col_w, cover_h);
    ImGui::Dummy(ImVec2(0.0f, 10.0f));

    const char *noun = m->media_noun[0] ? m->media_noun : "ROM";
    const char *file = m->rom_selected ? m->rom_display_name : "";
    if (disc) {
        draw_verdict_block(m, theme, col_w);
        ImGui::Dummy(ImVec2(0.0f, 10.0f));
    } else {
        draw_status_line(m, th, noun);
        ImGui::Dummy(ImVec2(0.0f, 10.0f));
    }
    if (ImGui::BeginTable("meta", 2)) {
        ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed, kMetaLabelW);
        ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
        // Disc profiles already show the region in the verdict checklist, so the row appears here
        // only for the others.
        if (!disc && m->region_text[0]) meta_row(th, "Region", m->region_text);
        meta_row(th, "File", file);
        ImGui::EndTable();
    }
    ImGui::Dummy(ImVec2(0.0f, 12.0f));
    draw_browse(m, th, noun, col_w);

    if (bios_notice_shows(m)) {
        ImGui::Dummy(ImVec2(0.0f, 10.0f));
        char need[256];
        std::snprintf(need, sizeof need, "%s %s", m->bios_status_text, launcher_i18n_text("required"));
        wrapped_in(th.warn, need);
        if (m->bios_status[0]) wrapped_in(th.text_dim, m->bios_status);
        wrapped_in(th.text_dim, launcher_i18n_text("Select it in Settings > System."));
    }
    if (m->error_text[0]) wrapped_in(th.warn, m->error_text);
    if (audio_offer) draw_audio_pack_offer(m, th);
    if (!disc && (m->save_path[0] || has_password_paths(m))) {
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        ImGui::PushStyleColor(ImGuiCol_Separator, theme_vec(th.border));
        ImGui::Separator();
        ImGui::PopStyleColor();
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        draw_save_row(m, th);
    }
    // Closes the child opened at the top; the early return for null arguments comes before
    // BeginChild, so the pair stays balanced.
    ImGui::EndChild();
}

void panel_game_draw(LauncherModel *m, const LauncherTheme *theme) { draw_game_panel(m, theme, g_game_fill_h); }
