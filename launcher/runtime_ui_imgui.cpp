// The in-game overlay drawn with Dear ImGui over the host's frame: the
// dimmed background, one centred settings window (two panes when wide, a
// drill-down pane when narrow) with its footer, and the toast; a touch
// layout scales rows and text to the display.
#include "launcher/runtime_ui_imgui.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_ui_probe.h"
#include "launcher/vorlin_runtime_ui_state.h"

namespace {

// The metrics the window uses, scaled in the touch layout.
struct Metrics {
    // vorlin_runtime_ui_render_imgui overwrites all these fields before use: the sizes from the
    // theme, this flag from the configuration.
    bool touch = false;
    float space_s = 8, space_m = 16, space_l = 24;
    float frame_rounding = 6, window_rounding = 14, row = 44;
};

// alpha_scale multiplies the theme's own alpha, so a colour of alpha 0.8 scaled by 0.5 is drawn at
// 0.4.
ImVec4 col(const LauncherColor &c, float alpha_scale = 1.0f) { return ImVec4(c.r, c.g, c.b, c.a * alpha_scale); }
ImU32 col32(const LauncherColor &c, float alpha_scale = 1.0f) {
    return ImGui::ColorConvertFloat4ToU32(col(c, alpha_scale));
}

// Text put straight into a draw list does not pass through the library's text log, so it is handed
// to the probe here.
void draw_text(ImDrawList *list, ImVec2 at, ImU32 colour, const char *text) {
    list->AddText(at, colour, text);
    ui_probe_text(text);
}

// Draws the message in a window that sizes itself to its text. It takes no mouse input, navigation
// or focus, so the controls beneath it keep working while it shows.
void draw_toast(const VorlinRuntimeUi *ui, const LauncherTheme &th) {
    const ImGuiIO &io = ImGui::GetIO();
    if (io.DisplaySize.x <= 0 || io.DisplaySize.y <= 0) return;
    // The pivot (0.5, 0) centres the window on the middle of the display whatever its width, and
    // hangs it one large space below the top.
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, th.space[3]), ImGuiCond_Always, ImVec2(0.5f, 0.0f));
    // 0.92 is the background's alpha at full opacity; an opacity of 0.5 gives 0.46.
    ImGui::SetNextWindowBgAlpha(0.92f * ui->opacity);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, th.sizes[1]);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(th.space[3], th.space[2]));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, col(th.bg_frame));
    ImGui::PushStyleColor(ImGuiCol_Border, col(th.accent_text, 0.85f));
    ImGui::PushStyleColor(ImGuiCol_Text, col(th.text));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMouseInputs |
                                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    if (ImGui::Begin("##vorlin-runtime-ui-toast", nullptr, flags)) {
        if (ui->toast_title[0]) ImGui::TextColored(col(th.accent_text), "%s", ui->toast_title);
        if (ui->toast_text[0]) {
            if (ui->toast_title[0]) ImGui::Separator();
            ImGui::TextUnformatted(ui->toast_text);
        }
    }
    // End is due whatever Begin returned, and the two pops must match the three colours and three
    // style variables pushed above.
    ImGui::End();
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar(3);
}

// The value text of an item row.
const char *value_text(const VorlinRuntimeUi *ui, const VorlinRuntimeUiItem *item, char *buffer, size_t size) {
    // The result is a literal, a choice label or the caller's buffer, so it must be used before
    // that buffer is filled for the next row.
    if (item->kind == VORLIN_RUNTIME_UI_ACTION) return "OPEN";
    if (item->kind == VORLIN_RUNTIME_UI_TEXT) {
        vorlin_runtime_ui_current_text(ui, item, buffer, size);
        return buffer[0] ? buffer : "(not set)";
    }
    int v = 0;
    if (!vorlin_runtime_ui_current_value(ui, item, &v)) return "Unavailable";
    if (item->kind == VORLIN_RUNTIME_UI_TOGGLE) return v ? "On" : "Off";
    // A choice without a label table falls through to the plain number below.
    if (item->kind == VORLIN_RUNTIME_UI_CHOICE && item->choice_labels) {
        const char *label = vorlin_runtime_ui_choice_label(item, v);
        return label ? label : "Unavailable";
    }
    // This one setting is held in hundredths and shown as a factor: 150 reads "1.50x".
    if (item->id && std::strcmp(item->id, "input.gyro_sensitivity") == 0)
        std::snprintf(buffer, size, "%.2fx", double(v) / 100.0);
    else
        std::snprintf(buffer, size, "%d", v);
    return buffer;
}

// Lays the input field over the right end of the row, where the value would stand, and works
// directly on ui->edit. Enter commits that text; Escape, or another widget becoming active, ends
// the edit without committing.
void text_entry(VorlinRuntimeUi *ui, const VorlinRuntimeUiItem *item, const Metrics &m, ImVec2 row_min, ImVec2 row_max) {
    const float row_w = row_max.x - row_min.x;
    // In the touch layout the field takes 42% of the row within 240 to 520: a row 1000 wide gives
    // 420, one 500 wide gives 240.
    const float width = m.touch ? std::clamp(0.42f * row_w, 240.0f, 520.0f) : 200.0f;
    const float frame_h = ImGui::GetFrameHeight();
    const float height = m.touch ? std::max(0.72f * m.row, frame_h) : frame_h;
    ImGui::SetCursorScreenPos(
        ImVec2(row_max.x - m.space_m - width, row_min.y + (row_max.y - row_min.y - height) * 0.5f));
    ImGui::SetNextItemWidth(width);
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    // The field's height is the font size plus twice this padding, so a height of 72 with a font
    // of 40 needs 16 above and below. The style's own padding is the least used.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(padding.x, std::max(padding.y, (height - ImGui::GetFontSize()) * 0.5f)));
    // Focus is asked for only while nothing is active. Asking in every frame would pull it back
    // from a widget the user has just pressed.
    if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
    const bool enter = ImGui::InputText("##edit", ui->edit, sizeof ui->edit,
                                        ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::PopStyleVar();
    if (enter) {
        vorlin_runtime_ui_commit_text(ui, item, ui->edit);
        ui->editing = 0;
    } else if (ImGui::IsKeyPressed(ImGuiKey_Escape, false) ||
               (!ImGui::IsItemActive() && ImGui::IsAnyItemActive())) {
        // In the frame that first asks for focus no item is active yet, so neither condition holds
        // and the edit goes on.
        ui->editing = 0;
    }
}

// Each row is one Selectable covering its full size; label, value and description are painted over
// it through the draw list, and the text field or the two step buttons are then placed on top.
// Pointer input changes ui->item and ui->in_section, the same fields that decide which row is
// current.
void draw_items(VorlinRuntimeUi *ui, const LauncherTheme &th, const Metrics &m) {
    const size_t count = vorlin_runtime_ui_section_item_count(ui, size_t(ui->section));
    ImDrawList *list = ImGui::GetWindowDrawList();
    char buffer[VORLIN_RUNTIME_UI_EDIT_BYTES];
    for (size_t i = 0; i < count; ++i) {
        const VorlinRuntimeUiItem *item = vorlin_runtime_ui_section_item(ui, size_t(ui->section), i);
        if (!item) break;
        // Every row uses the same labels "##setting", "-" and "+", so the index is what keeps
        // their IDs apart.
        ImGui::PushID(int(i));
        const char *value = value_text(ui, item, buffer, sizeof buffer);
        // Read once per row, because the click handled below may change the settings;
        // BeginDisabled and EndDisabled must still pair up.
        const bool enabled = vorlin_runtime_ui_item_enabled(ui, item) != 0;
        if (!enabled) ImGui::BeginDisabled();
        const bool described = item->description && item->description[0];
        // Any kind outside these four is treated as a number and gets the "-" and "+" buttons.
        const bool range = item->kind != VORLIN_RUNTIME_UI_TOGGLE && item->kind != VORLIN_RUNTIME_UI_CHOICE &&
                           item->kind != VORLIN_RUNTIME_UI_ACTION && item->kind != VORLIN_RUNTIME_UI_TEXT;
        const bool current = ui->in_section && ui->item == i;
        // A described row is taller by one small space to make room for its second line: 44 and 8
        // give 52.
        const float row_h = m.row + (described ? m.space_s : 0.0f);
        // Without this flag the row would keep the hover and the click from the field or buttons
        // laid over it.
        const ImGuiSelectableFlags flags =
            range || item->kind == VORLIN_RUNTIME_UI_TEXT ? ImGuiSelectableFlags_AllowOverlap : 0;
        const bool clicked = ImGui::Selectable("##setting", current, flags, ImVec2(0, row_h));
        ui_probe_mark_selected(current);
        // The library reports a disabled item as not hovered, so pointing at a disabled row does
        // not make it current.
        const bool hovered = ImGui::IsItemHovered();
        const ImVec2 row_min = ImGui::GetItemRectMin(), row_max = ImGui::GetItemRectMax();
        if (clicked) {
            ui->item = i;
            ui->in_section = 1;
            // The call names no item, so the row has to be made current first. A click on a
            // numeric row only selects it, as its value changes through the buttons.
            if (!range) vorlin_runtime_ui_adjust_current(ui, 1, 1, 0);
        } else if (hovered) {
            ui->item = i;
            ui->in_section = 1;
        }
        // Worked out after the click and hover handling, so the value lights up in the same frame;
        // the row's highlight used the state from before.
        const bool lit = ui->in_section && ui->item == i && enabled;

        draw_text(list, ImVec2(row_min.x + m.space_m, row_min.y + m.space_s),
                  enabled ? col32(th.text) : col32(th.text_dim, 0.65f), item->label ? item->label : "");
        const float button_w = m.touch ? std::max(76.0f, 0.9f * m.row) : 38.0f;
        const float gap = m.touch ? 12.0f : 6.0f;
        // Width kept free right of the value for the buttons: with a small space of 8 outside the
        // touch layout, 2 * 38 + 6 + 8 = 90.
        const float stepper = range ? 2 * button_w + gap + m.space_s : 0.0f;
        const bool editing = item->kind == VORLIN_RUNTIME_UI_TEXT && ui->editing && ui->in_section && ui->item == i;
        // While the row is edited the input field takes the value's place, so the value is not
        // painted beneath it.
        if (!editing) {
            const float value_w = ImGui::CalcTextSize(value).x;
            draw_text(list, ImVec2(row_max.x - m.space_m - value_w - stepper, row_min.y + m.space_s),
                      lit ? col32(th.accent_text) : col32(th.text_dim), value);
        }
        if (described)
            draw_text(list,
                      ImVec2(row_min.x + m.space_m, row_min.y + m.space_s + ImGui::GetTextLineHeight() + 2.0f),
                      col32(th.text_dim), item->description);
        if (editing) text_entry(ui, item, m, row_min, row_max);
        // A disabled numeric row shows its value but no buttons, though their space stays free so
        // that the values keep their column.
        if (range && enabled) {
            const float frame_h = ImGui::GetFrameHeight();
            const float button_h = m.touch ? std::max(0.72f * m.row, frame_h) : frame_h;
            const float x = row_max.x - m.space_s - (2 * button_w + gap);
            const float y = row_min.y + (row_h - button_h) * 0.5f;
            ImGui::SetCursorScreenPos(ImVec2(x, y));
            const bool down = ImGui::Button("-", ImVec2(button_w, button_h));
            ImGui::SetCursorScreenPos(ImVec2(x + button_w + gap, y));
            const bool up = ImGui::Button("+", ImVec2(button_w, button_h));
            if (down || up) {
                // The pressed button may belong to a row that was not current, and the adjustment
                // applies to the current one.
                ui->item = i;
                ui->in_section = 1;
                vorlin_runtime_ui_adjust_current(ui, down ? -1 : 1, 1, 0);
            }
        }
        // The row's place in the layout, as the selectable left it.
        ImGui::SetCursorScreenPos(row_min);
        // The field or buttons left the cursor in the middle of the row. Claiming the row's full
        // size again makes the next row start right below it.
        ImGui::Dummy(ImVec2(row_max.x - row_min.x, row_max.y - row_min.y));
        if (!enabled) ImGui::EndDisabled();
        ImGui::PopID();
    }
}

// The section rows: a click or a hover makes a row current; enter_on_click
// also enters it.
void section_rows(VorlinRuntimeUi *ui, const Metrics &m, bool enter_on_click) {
    for (size_t s = 0; s < ui->section_count; ++s) {
        // Keeps two sections with the same name from sharing an ID.
        ImGui::PushID(int(s));
        const bool selected = ui->section == s;
        const bool clicked = ImGui::Selectable(ui->sections[s], selected, 0, ImVec2(0, m.row));
        ui_probe_mark_selected(selected);
        if (clicked || ImGui::IsItemHovered()) {
            // The item index belongs to the section being left, and the new one may have fewer
            // items. Staying on the same section keeps the index.
            if (ui->section != s) ui->item = 0;
            ui->section = s;
        }
        if (clicked && enter_on_click) vorlin_runtime_ui_enter_section(ui, s);
        ImGui::PopID();
    }
}

}  // namespace

// Returns the pointer it was given; with a null theme nothing is written and null comes back.
extern "C" LauncherTheme *launcher_theme_by_name(LauncherTheme *theme, const char *name) {
    if (theme) *theme = launcher_theme_from_key(name);
    return theme;
}

// Draws one frame of the overlay and applies the input found in it to ui, so it belongs between
// the library's NewFrame and Render. A closed overlay shows at most the toast. An open one is
// drawn in order: dimmed background, sizes, styles, window, then toast. The theme is built anew
// from its key on each call, so a changed key shows at the next frame.
extern "C" void vorlin_runtime_ui_render_imgui(VorlinRuntimeUi *ui) {
    if (!ui || !ImGui::GetCurrentContext()) return;
    LauncherTheme th;
    launcher_theme_by_name(&th, ui->config.theme);
    if (!ui->open) {
        if (vorlin_runtime_ui_toast_visible(ui)) draw_toast(ui, th);
        return;
    }
    const ImGuiIO &io = ImGui::GetIO();
    const float dw = io.DisplaySize.x, dh = io.DisplaySize.y;
    // Without a display area the sizes worked out below would turn negative.
    if (dw <= 0 || dh <= 0) return;

    // The background list lies behind all windows. Adding 0.5 rounds the alpha to the nearest
    // step, so a dim of 0.5 gives 128.
    ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(dw, dh),
                                                  IM_COL32(0, 0, 0, int(255.0f * ui->dim + 0.5f)));

    Metrics m;
    m.space_s = th.space[1];
    m.space_m = th.space[2];
    m.space_l = th.space[3];
    m.frame_rounding = th.sizes[0];
    m.window_rounding = th.sizes[1];
    // The theme's control-bar extent serves as the row height, and as the divisor of the touch
    // scale below, so it must not be zero.
    m.row = th.sizes[2];
    m.touch = (ui->config.flags & VORLIN_RUNTIME_UI_FLAG_TOUCH) != 0;
    float margin = 48, largest_w = 780, largest_h = 680, two_pane = 640;
    const float shorter = std::min(dw, dh);
    if (m.touch) {
        // 8.5% of the shorter side, kept within 92 to 124: 1440 gives 122.4, while 1080 gives 91.8
        // and is raised to 92. The spacings and roundings then grow by the same factor as the row,
        // 2 for a theme height of 46.
        const float row = std::clamp(0.085f * shorter, 92.0f, 124.0f);
        const float f = row / th.sizes[2];
        m.space_s *= f;
        m.space_m *= f;
        m.space_l *= f;
        m.frame_rounding *= f;
        m.window_rounding *= f;
        m.row = row;
        // 5% of the shorter side but at least 40: 1080 gives 54, 720 gives 40.
        margin = 0.025f * shorter > 20.0f ? 0.05f * shorter : 40.0f;
        largest_w = dw;
        largest_h = dh;
        two_pane = 900;
    }
    // The margin is the total for both sides. A 1280 by 720 display without touch gives 780 by
    // 672, wide enough for two panes.
    const ImVec2 size(std::min(dw - margin, largest_w), std::min(dh - margin, largest_h));
    ImGui::SetNextWindowPos(ImVec2(dw * 0.5f, dh * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);

    // Counts the style variables pushed, five or in the touch layout seven, so that the pop at the
    // end takes off the same number.
    int vars = 0;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, m.window_rounding);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, m.frame_rounding);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, m.frame_rounding);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(m.space_l, m.space_l));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(m.space_s, m.space_s));
    vars = 5;
    if (m.touch) {
        // One and a half large spaces but at least 30, so that the scroll bar can be gripped with
        // a finger.
        const float bar = std::max(30.0f, 1.5f * m.space_l);
        ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, bar);
        ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, bar);
        vars += 2;
    }
    // The window and pane backgrounds fade with the opacity. The colours pushed from here on are
    // popped by a fixed count of eleven, which must change with this list.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, col(th.bg, 0.98f * ui->opacity));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, col(th.bg_frame, 0.96f * ui->opacity));
    ImGui::PushStyleColor(ImGuiCol_Border, col(th.border));
    ImGui::PushStyleColor(ImGuiCol_Text, col(th.text));
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, col(th.text_dim));
    ImGui::PushStyleColor(ImGuiCol_Header, col(th.bg_raised_hover));
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, col(th.bg_frame_hover));
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, col(th.accent_pressed));
    ImGui::PushStyleColor(ImGuiCol_Button, col(th.bg_raised));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, col(th.bg_raised_hover));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, col(th.accent_pressed));

    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                             ImGuiWindowFlags_NoSavedSettings;
    // The host drives navigation, except inside the text field.
    if (!ui->editing) flags |= ImGuiWindowFlags_NoNav;
    if (ImGui::Begin("##vorlin-runtime-ui", nullptr, flags)) {
        if (m.touch) {
            const float want = std::clamp(0.036f * shorter, 34.0f, 48.0f);
            const float font = ImGui::GetFontSize();
            ImGui::SetWindowFontScale(font > 0 ? std::clamp(want / font, 1.0f, 4.0f) : 1.0f);
        }
        // Header.
        const char *title = ui->config.title ? ui->config.title : "Settings";
        ImGui::TextColored(col(th.accent_text), "%s", title);
        const char *subtitle = ui->config.subtitle;
        if (subtitle && subtitle[0]) {
            ImGui::SameLine();
            const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
            // Aligns the subtitle to the right edge; when it is too wide for that it starts right
            // after the title instead of running over it.
            ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - ImGui::CalcTextSize(subtitle).x));
            ImGui::TextDisabled("%s", subtitle);
        }
        ImGui::Separator();

        // A height of 0 lets the library size the Resume button by its text.
        const float button_h = m.touch ? std::max(0.82f * m.row, ImGui::GetFrameHeight()) : 0.0f;
        const float footer_h = m.touch ? 2 * m.space_s + button_h : ImGui::GetTextLineHeightWithSpacing() + m.space_l + 2;
        // The panes take what the footer leaves. At least 1 is kept because the library reads a
        // child height of zero or less as relative to the space left.
        const float panes_h = std::max(1.0f, ImGui::GetContentRegionAvail().y - footer_h);
        const char *section_name = vorlin_runtime_ui_section_name(ui, size_t(ui->section));
        if (size.x >= two_pane) {
            const float left_w = m.touch ? std::clamp(0.2f * size.x, 280.0f, 520.0f) : 190.0f;
            // Spares formatting the note in every frame while the probe is disarmed.
            if (ui_probe_armed()) {
                char note[48];
                std::snprintf(note, sizeof note, "runtime_ui:left_pane:%g", double(left_w));
                ui_probe_note(note);
            }
            if (ImGui::BeginChild("##sections", ImVec2(left_w, panes_h), ImGuiChildFlags_Borders))
                section_rows(ui, m, false);
            // EndChild is due even when BeginChild returned false, which is why it stands outside
            // the condition.
            ImGui::EndChild();
            ImGui::SameLine();
            if (ImGui::BeginChild("##items", ImVec2(0, panes_h), ImGuiChildFlags_Borders)) {
                ImGui::TextColored(col(th.accent_text), "%s", section_name ? section_name : "");
                ImGui::Separator();
                draw_items(ui, th, m);
            }
            ImGui::EndChild();
        } else {
            if (ImGui::BeginChild("##content", ImVec2(0, panes_h), ImGuiChildFlags_Borders)) {
                if (ui->in_section) {
                    if (ImGui::SmallButton("< Back")) vorlin_runtime_ui_leave_section(ui);
                    ImGui::SameLine();
                    ImGui::TextUnformatted(section_name ? section_name : "");
                    ImGui::Separator();
                    // Tested again because the Back button above may just have left the section in
                    // this same frame.
                    if (ui->in_section) draw_items(ui, th, m);
                } else {
                    // With a single pane a click has to open the section; in the wide layout its
                    // items already stand beside the list.
                    section_rows(ui, m, true);
                }
            }
            ImGui::EndChild();
        }

        // Footer.
        ImGui::Separator();
        if (m.touch) {
            ImGui::TextDisabled("Tap a section or setting");
        } else {
            ImGui::TextDisabled("%s  Select    %s  Back    D-pad / Arrows  Navigate",
                                ui->config.select_label ? ui->config.select_label : "Select",
                                ui->config.back_label ? ui->config.back_label : "Back");
        }
        if (ui->status_frames > 0) {
            ImGui::SameLine();
            ImGui::TextColored(col(th.accent_text), "%s", ui->status);
            // Counts frames drawn with the window open, not time, so the status lasts half as long
            // at twice the frame rate.
            --ui->status_frames;
        }
        float resume_w = 2 * m.space_l + ImGui::CalcTextSize("Resume").x;
        if (m.touch) resume_w = std::max(resume_w, 320.0f);
        ImGui::SameLine();
        const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
        // Puts the button at the right edge, or directly after the hint and status when they leave
        // too little room.
        ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - resume_w));
        if (ImGui::Button("Resume", ImVec2(resume_w, button_h))) vorlin_runtime_ui_close(ui);
    }
    ImGui::End();
    ImGui::PopStyleColor(11);
    ImGui::PopStyleVar(vars);
    // Drawn after the pops, so the settings window's styles do not reach the toast.
    if (vorlin_runtime_ui_toast_visible(ui)) draw_toast(ui, th);
}
