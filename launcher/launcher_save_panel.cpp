// The Dashboard's save panel: the memory-card slots (picture, the
// Enabled switch, the card's name, its used blocks and their strip,
// Browse and New) for profiles that save to memory cards, else the
// battery-save row with the password save.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/launcher_choices.h"
#include "launcher/launcher_i18n.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_ops_profiles.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_shell.h"
#include "launcher/launcher_shell_widgets.h"
#include "launcher/launcher_ui_probe.h"

namespace {

// Draws the save area: panel_save_draw shows one card per slot when the profile's save_kind is 2,
// and otherwise a bordered child holding draw_save_row. For cards it settles the columns, width
// and height first, then runs draw_memcard_slot inside two nested children. Panel and slot share
// g_save_fill_h: the panel narrows the request to what the height allows, the slot reads the
// result, and the panel clears it before returning. Clicks go to launcher_model calls directly or
// through picker callbacks that ignore a null path. Only the password edit state is kept here
// between frames.
constexpr int kCardBlocks = 15;
// Used as the precision of "%.*s", so it counts bytes; 39 and the terminator fit the 64-byte
// title.
constexpr size_t kTitleChars = 39;
constexpr float kCardW = 300.0f;
constexpr float kButtonW = 84.0f, kButtonH = 30.0f;
const char *const kEllipsis = "\xE2\x80\xA6";

// Working copy of the password: Edit fills it, Save hands it to the model, and Cancel just leaves
// it behind, so the model keeps its old text until Save.
char s_pw_buf[128];
bool s_pw_editing = false;
bool s_pw_focus = false; // the field takes the keyboard when editing starts

const char *slot_path(const LauncherModel *m, int slot) {
    // Any slot but 0 reads the second path, so s has to stay within 0 and 1; panel_save_draw caps
    // its loop at two slots.
    return slot == 0 ? m->settings.memcard_path_1 : m->settings.memcard_path_2;
}

// Restarts the name after each separator, so "/saves/card1.mcd" gives "card1.mcd", a path without
// separators comes back whole, and one ending in a separator gives an empty string. The result
// points into path and lives no longer than it.
const char *after_separator(const char *path) {
    const char *name = path;
    for (const char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

int bit_count(int mask) {
    int n = 0;
    // Looks at the low 15 bits only, so higher bits in the mask don't count; binary 1011 gives 3.
    for (int i = 0; i < kCardBlocks; ++i) n += (mask >> i) & 1;
    return n;
}

// The size of the file at path by opening it and seeking to its end; -1
// when it cannot be opened.
long file_size(const char *path) {
    if (!path || !path[0]) return -1;
    FILE *f = std::fopen(path, "rb");
    if (!f) return -1;
    // Stays -1 when the seek fails, so the caller's ">= 0" test treats that like an absent file.
    // An empty file gives 0 and counts as existing.
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::fclose(f);
    return size;
}

// text cut to the longest prefix that fits width with "…" appended (or
// "…" alone); the text itself when it fits.
std::string fit_with_ellipsis(const char *text, float width) {
    if (ImGui::CalcTextSize(text).x <= width) return text;
    const float dots = ImGui::CalcTextSize(kEllipsis).x;
    const size_t len = std::strlen(text);
    size_t best = 0;
    for (size_t n = 1; n <= len; ++n) {
        // text[n] is the first byte after the prefix; a UTF-8 continuation byte there means the
        // cut would split a character. With a two-byte character first, n = 1 is skipped and n = 2
        // is measured.
        if ((text[n] & 0xC0) == 0x80 && n < len) continue; // inside a UTF-8 sequence
        if (ImGui::CalcTextSize(text, text + n).x + dots <= width) best = n;
        else break;
    }
    // When not even one character fits, best is 0 and the dots are returned alone, even if they
    // are wider than width.
    return std::string(text, best) + kEllipsis;
}

// A bordered slot's height for a card width, its picture 108 high: the
// picture, 14, the strip with its spacing, 16 with its spacing, the
// buttons, and the padding.
float slot_height(float card_w) {
    // Has to mirror the spacing draw_memcard_slot uses when it isn't filling, or the buttons get
    // clipped or leave a gap. With card_w 300, padding 8 and item spacing 4: W is 284, b is 15.2,
    // and the height is 108 + 14 + 15.2 + 4 + 16 + 4 + 32 + 16 = 209.2.
    const ImGuiStyle &st = ImGui::GetStyle();
    const float W = card_w - 2.0f * st.WindowPadding.x;
    const float b = std::min((W - 56.0f) / 15.0f, 18.0f);
    return 108.0f + 14.0f + b + st.ItemSpacing.y + 16.0f + st.ItemSpacing.y + 32.0f + 2.0f * st.WindowPadding.y;
}

}  // namespace

void draw_memcard_slot(LauncherModel *m, const LauncherTheme &th, int s) {
    ImGui::PushID(s);
    const bool fill = g_save_fill_h;
    const float W = ImGui::GetContentRegionAvail().x;
    const float g = th.space[1];
    const ImVec2 origin = ImGui::GetCursorPos();
    float h = 108.0f;
    // Aims for a picture half the slot wide at 37:41, gives way when less than that height plus
    // 110 is left, and stays within 92 to 200. W 284 wants about 157; with only 200 available, 90
    // is left and the clamp lifts it to 92.
    if (fill) h = std::clamp(std::min(W * 0.5f * 41.0f / 37.0f, ImGui::GetContentRegionAvail().y - 110.0f), 92.0f, 200.0f);
    float pic_w = h * 37.0f / 41.0f;
    if (g_memcard.name && g_memcard.width > 0 && g_memcard.height > 0) {
        // A loaded picture keeps its own proportions, so pic_w, and the text column placed from
        // it, can differ from the 37:41 fallback.
        pic_w = h * float(g_memcard.width) / float(g_memcard.height);
        ImGui::Image(ImTextureRef(ImTextureID(g_memcard.name)), ImVec2(pic_w, h));
    } else {
        // Takes the picture's room while there is no texture.
        ImGui::Dummy(ImVec2(pic_w, h));
    }
    const bool enabled = m->settings.memcard_flags[s] > 0;
    ImGui::SetCursorPos(ImVec2(origin.x + pic_w + 14.0f, origin.y));
    // ImGui flips this copy only; the model changes through the toggle call. The colours and alpha
    // below still use enabled, the state from before the click.
    bool on = enabled;
    if (ImGui::Checkbox(launcher_i18n_text("Enabled"), &on)) launcher_model_toggle_memcard(m, s);
    ImGui::SetCursorPos(ImVec2(origin.x + pic_w + 14.0f, origin.y + ImGui::GetFrameHeight() + 10.0f));
    const char *name = after_separator(slot_path(m, s));
    char title[64];
    if (name[0]) std::snprintf(title, sizeof title, "%.*s", int(kTitleChars), name);
    else std::snprintf(title, sizeof title, "%s %d", launcher_i18n_text("Memory Card"), s + 1);
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(enabled ? th.accent : th.text_dim));
    ImGui::TextUnformatted(title);
    ImGui::PopStyleColor();
    // Bit i stands for block i; the count and the strip both read this one mask, so they agree
    // within a frame.
    const int mask = launcher_model_memcard_blocks_used(m, s);
    ImGui::SetCursorPos(ImVec2(origin.x + pic_w + 14.0f, origin.y + ImGui::GetFrameHeight() + 10.0f +
                                                           ImGui::GetTextLineHeight() + 6.0f));
    char count[32];
    std::snprintf(count, sizeof count, "%d / 15", bit_count(mask));
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(th.text_dim));
    ImGui::TextUnformatted(count);
    ImGui::PopStyleColor();

    const float alpha = enabled ? 1.0f : 0.4f;
    // Multiplied with the current alpha so outer dimming still applies. It covers the strip and
    // both buttons up to the pop; a disabled card only looks faded, and its buttons still work.
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * alpha);
    ImGui::SetCursorPos(ImVec2(origin.x, origin.y + h + 14.0f));
    // The 56 is 14 gaps of 4 between 15 blocks, and a block is at most 18 wide. slot_height
    // repeats this formula, so change both together.
    const float b = std::min((W - 56.0f) / 15.0f, 18.0f);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList *dl = ImGui::GetWindowDrawList();
    for (int i = 0; i < kCardBlocks; ++i) {
        const ImVec2 a(p.x + float(i) * (b + 4.0f), p.y), z(a.x + b, a.y + b);
        const bool used = (mask >> i) & 1;
        dl->AddRectFilled(a, z, ImGui::GetColorU32(theme_vec(used ? th.accent : th.bg_frame)));
        dl->AddRect(a, z, ImGui::GetColorU32(theme_vec(th.border)));
    }
    if (ui_probe_armed()) {
        char text[128];
        std::snprintf(text, sizeof text, "blocks:%d:%.1f,%.1f,%.1f", s, p.x, p.y, b);
        ui_probe_note(text);
    }
    // Draw-list shapes don't move the cursor, so this reserves the strip's room; with b 15.2 it is
    // 284 wide.
    ImGui::Dummy(ImVec2(15.0f * b + 56.0f, b));
    // When filling, takes up the spare height so that the 32-high buttons sink towards the bottom,
    // but keeps at least 16 between strip and buttons.
    ImGui::Dummy(ImVec2(0.0f, fill ? std::max(ImGui::GetContentRegionAvail().y - 32.0f, 16.0f) : 16.0f));
    const float bw = (W - g) * 0.5f;
    if (ImGui::Button(launcher_i18n_text("Browse"), ImVec2(bw, 32.0f)))
        ui_pick_file(m, "Select memory card image", {"*.mcd", "*.mcr", "*.mc"}, "PS1 memory card (.mcd .mcr .mc)",
                     [m, s](const char *path) {
                         if (path) launcher_model_set_memcard_path(m, s, path);
                     });
    ImGui::SameLine(0.0f, g);
    if (ImGui::Button(launcher_i18n_text("New"), ImVec2(bw, 32.0f))) {
        PickRequest req;
        req.mode = PickSave;
        req.title = "Create new memory card";
        req.patterns = {"*.mcd", "*.mcr", "*.mc"};
        req.filter_label = "PS1 memory card (.mcd)";
        // Copies the pointer m and the slot number, so the model must still exist when the
        // callback runs.
        req.on_pick = [m, s](const char *path) {
            if (path) launcher_model_new_memcard(m, s, path);
        };
        ui_pick(m, std::move(req));
    }
    ImGui::PopStyleVar();
    ImGui::PopID();
}

void draw_save_row(LauncherModel *m, const LauncherTheme &th) {
    const float g = th.space[1];
    const float W = ImGui::GetContentRegionAvail().x;
    // An empty save_path means there is no battery save, and everything below the password part is
    // left out.
    const bool battery = m->save_path[0] != 0;
    if (m->password_text_path[0] || m->password_save_path[0]) {
        ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(th.text_dim));
        ImGui::TextUnformatted(launcher_i18n_text("Password"));
        ImGui::PopStyleColor();
        if (s_pw_editing) {
            // 168 is the two 84-wide buttons; with W 500 and g 8 the field gets 316, and never
            // less than 80.
            ImGui::SetNextItemWidth(std::max(80.0f, W - 168.0f - 2.0f * g));
            // The focus request applies to the next widget, so it must come before InputText.
            // Clearing the flag makes it happen once; repeated every frame, it would keep pulling
            // the keyboard back to the field.
            if (s_pw_focus) {
                ImGui::SetKeyboardFocusHere();
                s_pw_focus = false;
            }
            ImGui::InputText("##pwedit", s_pw_buf, sizeof s_pw_buf);
            ImGui::SameLine(0.0f, g);
            if (ImGui::Button(launcher_i18n_text("Save"), ImVec2(kButtonW, kButtonH))) {
                launcher_model_password_commit(m, s_pw_buf);
                s_pw_editing = false;
            }
            ImGui::SameLine(0.0f, 0.0f);
            if (ImGui::Button(launcher_i18n_text("Cancel"), ImVec2(kButtonW, kButtonH))) s_pw_editing = false;
        } else {
            if (m->password_text[0]) {
                ImGui::TextUnformatted(m->password_text);
            } else {
                ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(th.text_dim));
                ImGui::TextUnformatted(launcher_i18n_text("(Not set)"));
                ImGui::PopStyleColor();
            }
            // Puts Edit near the right edge; an offset of 0, on a narrow panel, makes SameLine
            // simply follow the text.
            ImGui::SameLine(std::max(0.0f, W - kButtonW));
            if (ImGui::Button(launcher_i18n_text("Edit"), ImVec2(kButtonW, kButtonH))) {
                std::snprintf(s_pw_buf, sizeof s_pw_buf, "%s", m->password_text);
                s_pw_editing = true;
                s_pw_focus = true;
            }
        }
        if (!battery) return;
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
    }
    if (!battery) return;
    const float x0 = ImGui::GetCursorPosX();
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(th.text_dim));
    ImGui::TextUnformatted(launcher_i18n_text("Save"));
    ImGui::PopStyleColor();
    ImGui::SameLine(x0 + 76.0f);
    // Opens the file again on each frame, so the row follows an import or a clear without any
    // cached state.
    const bool exists = file_size(m->save_path) >= 0;
    if (exists) {
        const std::string shown = fit_with_ellipsis(after_separator(m->save_path), W - (168.0f + g) - th.space[3]);
        ImGui::TextUnformatted(shown.c_str());
    } else {
        ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(th.text_dim));
        ImGui::TextUnformatted(launcher_i18n_text("no save yet"));
        ImGui::PopStyleColor();
    }
    // Room for both buttons and their gap: W 500 and g 8 place Import 324 from x0.
    ImGui::SameLine(x0 + std::max(0.0f, W - (168.0f + g)));
    if (ImGui::Button(launcher_i18n_text("Import"), ImVec2(kButtonW, kButtonH)))
        ui_pick_file(m, "Import SRAM save", {"*.srm", "*.sav"}, "Battery save (.srm .sav)", [m](const char *path) {
            if (path) launcher_model_import_sram(m, path);
        });
    ImGui::SameLine(0.0f, g);
    ImGui::BeginDisabled(!exists);
    if (ImGui::Button(launcher_i18n_text("Clear"), ImVec2(kButtonW, kButtonH))) launcher_model_clear_sram(m);
    ImGui::EndDisabled();
}

void panel_save_draw(LauncherModel *m, const LauncherTheme *theme) {
    if (!m || !theme) return;
    const LauncherTheme &th = *theme;
    if (!m->profile || m->profile->save_kind != 2) {
        ImGui::BeginChild("save", ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
        eyebrow_tracked("SAVES");
        draw_save_row(m, th);
        ImGui::EndChild();
        g_save_fill_h = false;
        return;
    }
    const int declared = m->profile->memcard_slot_count;
    // A declared count other than 1 or 2, such as 0, falls back to two slots.
    const int n = declared == 1 || declared == 2 ? declared : 2;
    const float g = th.space[1];
    const float W = ImGui::GetContentRegionAvail().x;
    // Adding g to W makes up for the last card having no gap after it. With g 8, W 620 gives 628 /
    // 308, so 2 columns; W 600 gives 1; the clamp keeps at least 1 on narrower panels.
    const int columns = std::clamp(int((W + g) / (kCardW + g)), 1, n);
    const float card_w = columns == 1 && W < kCardW ? W : kCardW;
    const bool fill = g_save_fill_h && ImGui::GetContentRegionAvail().y > 180.0f;
    // Written back because draw_memcard_slot reads the global; with 180 or less height left it
    // must use the fixed layout that slot_height measures.
    g_save_fill_h = fill;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    for (int s = 0; s < n; ++s) {
        // Stays on the row until it holds columns cards, then a spacer starts the next one.
        if (s > 0) {
            if (s % columns != 0) ImGui::SameLine(0.0f, g);
            else ImGui::Dummy(ImVec2(0.0f, g));
        }
        char outer[16], inner[16];
        std::snprintf(outer, sizeof outer, "mcc%d", s);
        std::snprintf(inner, sizeof inner, "mcp%d", s);
        if (fill) {
            ImGui::BeginChild(outer, ImVec2(card_w, ImGui::GetContentRegionAvail().y), ImGuiChildFlags_None);
            ImGui::BeginChild(inner, ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders,
                              ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
        } else {
            // The slot's height worked out here: nested children sized by
            // their content would take a frame per level to settle.
            const float h = slot_height(card_w);
            ImGui::BeginChild(outer, ImVec2(card_w, h), ImGuiChildFlags_None);
            ImGui::BeginChild(inner, ImVec2(0.0f, h), ImGuiChildFlags_Borders);
        }
        draw_memcard_slot(m, th, s);
        ImGui::EndChild();
        ImGui::EndChild();
    }
    ImGui::PopStyleColor();
    // The request lasts for one draw: whoever wants filled cards has to set it again before the
    // next call.
    g_save_fill_h = false;
}
