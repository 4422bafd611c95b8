// The shell's small widgets: section headings, row labels, the state
// mark, the call-to-action button, fitted pictures, a mod option's text
// field, and the mods status line.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/launcher_i18n.h"
#include "launcher/launcher_shell_widgets.h"
#include "launcher/launcher_ui_probe.h"

namespace {

// The call-to-action button's look.
constexpr int kGlowSteps = 6;
// Alpha factors of the glow's innermost layer.
constexpr float kGlowHovered = 0.16f, kGlowIdle = 0.1f;
constexpr float kTriangleW = 11.0f, kTriangleH = 12.1f, kTriangleGap = 10.0f;

// The one field that edits a mod option's text and its buffer.
char s_edit[kModTextBytes];
// ImGui ID of the field whose text lives in s_edit; 0 while no field is being edited. One buffer
// is enough because ImGui has one active item at a time.
ImGuiID s_owner = 0;

ImU32 scaled(const LauncherColor &c, float alpha) { return theme_u32(c, alpha); }

}  // namespace

void eyebrow_tracked(const char *text) {
    const char *t = launcher_i18n_text(text);
    const LauncherTheme *th = g_th;
    const ImU32 col = th ? theme_u32(th->accent_text) : ImGui::GetColorU32(ImGuiCol_Text);
    ImDrawList *dl = ImGui::GetWindowDrawList();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float h = ImGui::GetTextLineHeight();
    // The bar runs from 12 to 90 percent of the line height and is 3 pixels wide. The text starts
    // 10 pixels in, which leaves a gap of 7.
    dl->AddRectFilled(ImVec2(p.x, p.y + 0.12f * h), ImVec2(p.x + 3.0f, p.y + 0.9f * h), col, 1.5f);
    float x = p.x + 10.0f;
    for (const char *c = t; *c; ++c) {
        const char one[2] = {*c, 0};
        dl->AddText(ImVec2(x, p.y), col, one);
        x += ImGui::CalcTextSize(one).x + 2.2f;
    }
    // The letters go straight to the draw list one by one, so the probe is handed the heading as a
    // whole string.
    ui_probe_text(t);
    // Draw list calls do not move the cursor; this reserves the drawn width and one line so that
    // the next item lands below.
    ImGui::Dummy(ImVec2(x - p.x, h));
    ImGui::Spacing();
}

void row_label(const char *text, const LauncherTheme &theme) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_vec(theme.text_dim), "%s", launcher_i18n_text(text));
    ImGui::SameLine(0.0f, theme.space[2]);
}

void row_label_right(const char *text, const LauncherTheme &theme, float w) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_vec(theme.text_dim), "%s", launcher_i18n_text(text));
    // No spacing here, so that the width left is measured from the very end of the label.
    ImGui::SameLine(0.0f, 0.0f);
    const float avail = ImGui::GetContentRegionAvail().x;
    // With 500 pixels left and a control of 200, the cursor moves 300 and the control ends at the
    // edge. With 150 left the difference is negative, and space[2] is kept as the gap instead.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(theme.space[2], avail - w));
}

void state_mark(bool on, const LauncherTheme &theme) {
    ImDrawList *dl = ImGui::GetWindowDrawList();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float h = ImGui::GetTextLineHeight();
    // Points are given as fractions of the line height, so the mark scales with the font.
    auto at = [&](float x, float y) { return ImVec2(p.x + x * h, p.y + y * h); };
    if (on) {
        const ImU32 col = theme_u32(theme.ok);
        const ImVec2 tick[3] = {at(0.16f, 0.5f), at(0.4f, 0.76f), at(0.84f, 0.24f)};
        dl->AddPolyline(tick, 3, col, ImDrawFlags_None, 2.0f);
    } else {
        const ImU32 col = theme_u32(theme.warn);
        dl->AddLine(at(0.22f, 0.26f), at(0.78f, 0.74f), col, 2.0f);
        dl->AddLine(at(0.22f, 0.74f), at(0.78f, 0.26f), col, 2.0f);
    }
    ImGui::Dummy(ImVec2(h, h));
}

bool neon_cta(const char *id, const char *label, ImVec2 size, bool enabled, bool primary) {
    const LauncherTheme *th = g_th;
    if (!th) return false;
    // Also fades the whole drawing: BeginDisabled lowers the style alpha, and theme_u32 goes
    // through GetColorU32, which multiplies by it. Hence EndDisabled comes after the last draw
    // call.
    if (!enabled) ImGui::BeginDisabled();
    // ImGui leaves invisible buttons out of keyboard and gamepad navigation unless EnableNav is
    // given; without it the focus ring below would not be reachable that way.
    const bool pressed = ImGui::InvisibleButton(id, size, ImGuiButtonFlags_EnableNav);
    // The item goes by its drawn label (an invisible button reports none).
    {
        ImGuiContext &g = *GImGui;
        IMGUI_TEST_ENGINE_ITEM_INFO(ImGui::GetItemID(), launcher_i18n_text(label), ImGuiItemStatusFlags_None);
    }
    const bool hovered = enabled && ImGui::IsItemHovered();
    const bool focused = ImGui::IsItemFocused();
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImDrawList *dl = ImGui::GetWindowDrawList();
    const float r = th->sizes[0];
    // A disabled button glows not at all: it offers nothing to press.
    if (enabled) {
        const float g = hovered ? kGlowHovered : kGlowIdle;
        // Six overlapping layers, the widest first. Layer 6 reaches 12 pixels out at a sixth of g,
        // layer 1 reaches 2 pixels out at the full g, so the light builds up towards the button's
        // edge.
        for (int n = kGlowSteps; n >= 1; --n) {
            const float grow = 2.0f * float(n);
            dl->AddRectFilled(ImVec2(a.x - grow, a.y - grow), ImVec2(b.x + grow, b.y + grow),
                              scaled(th->accent, float(7 - n) / 6.0f * g), r + grow);
        }
    }
    dl->AddRectFilled(a, b, theme_u32(th->accent_pressed), r);
    dl->PushClipRect(a, b, true);
    const ImU32 top = theme_u32(th->accent), bottom = theme_u32(th->accent_pressed);
    dl->AddRectFilledMultiColor(a, b, top, top, bottom, bottom);
    dl->PopClipRect();
    dl->AddRect(a, b, scaled(th->accent, hovered ? 0.9f : 0.5f), r, ImDrawFlags_None, 1.0f);
    if (focused)
        dl->AddRect(ImVec2(a.x - 2, a.y - 2), ImVec2(b.x + 2, b.y + 2), theme_u32(th->info), r + 2.0f,
                    ImDrawFlags_None, th->stroke);
    const char *text = launcher_i18n_text(label);
    const ImVec2 ts = ImGui::CalcTextSize(text);
    const ImU32 ink = theme_u32(th->on_accent);
    const float cx = (a.x + b.x) * 0.5f, cy = (a.y + b.y) * 0.5f;
    // Triangle, gap and label are centred as one group. For a label 100 pixels wide the group is
    // 121 wide, so the triangle starts 60.5 pixels left of the centre.
    if (primary) {
        const float x = cx - (kTriangleW + kTriangleGap + ts.x) * 0.5f;
        dl->AddTriangleFilled(ImVec2(x, cy - kTriangleH * 0.5f), ImVec2(x + kTriangleW, cy),
                              ImVec2(x, cy + kTriangleH * 0.5f), ink);
        dl->AddText(ImVec2(x + kTriangleW + kTriangleGap, cy - ts.y * 0.5f), ink, text);
    } else {
        dl->AddText(ImVec2(cx - ts.x * 0.5f, cy - ts.y * 0.5f), ink, text);
    }
    ui_probe_text(text);
    if (!enabled) ImGui::EndDisabled();
    return pressed && enabled;
}

void shell_text_link(const char *label, const char *url) {
    // The address goes into the ID, so two links with the same label on one page stay separate
    // items.
    ImGui::PushID(url);
    const bool clicked = ImGui::TextLink(label);
    // Read while the link is still the last item, before the tooltip is submitted.
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    if (hovered) ImGui::SetTooltip("%s", url);
    if (clicked) {
        const ImGuiPlatformIO &io = ImGui::GetPlatformIO();
        if (io.Platform_OpenInShellFn) io.Platform_OpenInShellFn(ImGui::GetCurrentContext(), url);
    }
}

void image_fit(const LauncherTexture &texture, float box_w, float box_h) {
    if (texture.name == 0 || texture.width <= 0 || texture.height <= 0) {
        // Reserves the full box, so the layout holds its place without a picture. A loaded picture
        // takes up its scaled size, which can be smaller than the box on one side.
        ImGui::Dummy(ImVec2(box_w, box_h));
        return;
    }
    // The tighter side decides the scale: a 400 x 200 texture in a 100 x 100 box gets min(0.25,
    // 0.5) = 0.25 and is drawn 100 x 50. Small textures are enlarged by the same rule.
    const float s = std::min(box_w / float(texture.width), box_h / float(texture.height));
    const ImVec2 size(float(texture.width) * s, float(texture.height) * s);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::Image(ImTextureRef(ImTextureID(texture.name)), size, ImVec2(0, 0), ImVec2(1, 1));
    if (ui_probe_armed()) {
        char note[128];
        std::snprintf(note, sizeof note, "image:%u:%.1f,%.1f,%.1f,%.1f", texture.name, p.x, p.y, size.x, size.y);
        ui_probe_note(note);
    }
}

bool draw_mod_text_option(const VorlinLauncherCModOption &option, char *out) {
    // The option's id makes the shared "##text" name unique per row. GetID has to be called inside
    // this scope to yield the ID that InputText will use.
    ImGui::PushID(option.id);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(option.label);
    ImGui::SameLine(260.0f);
    ImGui::SetNextItemWidth(230.0f);
    const ImGuiID id = ImGui::GetID("##text");
    // Fields that do not own the edit buffer show the option's value.
    char shown[kModTextBytes];
    const bool owner = s_owner == id;
    if (!owner) std::snprintf(shown, sizeof shown, "%s", option.value);
    char *buf = owner ? s_edit : shown;
    ImGui::InputText("##text", buf, kModTextBytes);
    // In the frame of activation the field was still drawn from the local buffer, so its content
    // moves to s_edit here. From the next frame on the field edits s_edit, which outlives the
    // call.
    if (ImGui::IsItemActivated() && !owner) {
        std::memcpy(s_edit, shown, sizeof s_edit);
        s_owner = id;
    }
    bool ended = false;
    // Leaving the field unchanged ends the edit without a result. s_edit is read only while this
    // field still owns it, since another field may have taken it over earlier in the frame; then
    // the buffer passed to InputText is used.
    if (ImGui::IsItemDeactivated()) {
        if (ImGui::IsItemDeactivatedAfterEdit() && out) {
            std::snprintf(out, kModTextBytes, "%s", s_owner == id ? s_edit : buf);
            ended = true;
        }
        // Ownership is released only by its holder, so a field that has just taken over keeps it.
        if (s_owner == id) s_owner = 0;
    }
    ImGui::PopID();
    return ended;
}

void mod_note_error(LauncherModel *model) {
    if (!model) return;
    const VorlinLauncherCModProvider *mods = model->mod_provider;
    const char *text = mods && mods->error ? mods->error(mods->user_data) : nullptr;
    // A missing provider, a missing callback and an empty message all end in this general text, so
    // the status line is never left blank.
    if (!text || !text[0]) text = "The mod operation failed.";
    std::snprintf(model->mods_status, sizeof model->mods_status, "%s", text);
}
