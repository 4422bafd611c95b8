// What the Settings page's tests share: the page frame's harness
// (tests/launcher-frame/frame_world.h) with the Settings page drawn after
// the shell's frame in a window of the test's own, at (0, 0), its page
// exactly the asked width (a child without a border has no padding);
// items found by the library's own ID of their path; the host's display
// offers switched all off or all on; and the first frame a tooltip showed
// with the hover timer of that frame.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "launcher/launcher_choices.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_settings_page.h"
#include "launcher/launcher_shell_pages.h"
#include "tests/launcher-dashboard/dashboard_world.h"

namespace settings_test {

using namespace dash_test;

// The page's width (0: not drawn) and its window's height.
struct PageBox {
    float width = 0.0f;
    float height = 1000.0f;
    int stale_two_col = -1;  // written into g_settings_two_col before each page (-1: left alone)
    // Run once after the next page, in its frame; and after every page.
    std::function<void(LauncherModel *)> once;
    std::function<void(LauncherModel *)> every;
};
inline PageBox &page_box() {
    static PageBox box;
    return box;
}

// The first frame since the last reset that showed a tooltip.
struct TipSeen {
    bool shown = false;
    float timer = -1.0f;  // the library's hover timer in that frame
    int from_frame = 0;   // frames before this one are not looked at
};
inline TipSeen &tip_seen() {
    static TipSeen seen;
    return seen;
}

// The page window of box's width with body drawn in its "page" child
// (the Settings page when body is empty), then the box's steps and the
// first frame a tooltip shows.
inline void draw_page_with(LauncherModel *m, const LauncherTheme *theme,
                           const std::function<void(LauncherModel *, const LauncherTheme *)> &body) {
    const PageBox &box = page_box();
    if (box.width <= 0.0f) return;
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(box.width + 40.0f, box.height));
    ImGui::Begin("settings_page", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
    ImGui::BeginChild("page", ImVec2(box.width, 0.0f));
    if (body) {
        body(m, theme);
    } else {
        if (box.stale_two_col >= 0) g_settings_two_col = (unsigned char)box.stale_two_col;
        draw_settings(m, theme);
    }
    ImGui::EndChild();
    ImGui::End();
    if (page_box().every) page_box().every(m);
    if (page_box().once) {
        const std::function<void(LauncherModel *)> once = page_box().once;
        page_box().once = nullptr;
        once(m);
    }
    ImGuiWindow *tip = ImGui::FindWindowByName("##Tooltip_00");
    if (tip && tip->LastFrameActive == ImGui::GetFrameCount() && !tip_seen().shown &&
        ImGui::GetFrameCount() >= tip_seen().from_frame) {
        tip_seen().shown = true;
        tip_seen().timer = ImGui::GetCurrentContext()->HoverItemDelayTimer;
    }
}

inline void draw_own_page(LauncherModel *m, const LauncherTheme *theme, int) { draw_page_with(m, theme, nullptr); }

// The live window whose name's last part starts with child + "_".
inline ImGuiWindow *live_child(const std::string &child) {
    for (ImGuiWindow *w : ImGui::GetCurrentContext()->Windows) {
        const std::string name = w->Name;
        const size_t slash = name.rfind('/');
        const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
        if (last.rfind(child + "_", 0) == 0 && name.rfind("settings_page/", 0) == 0) return w;
    }
    return nullptr;
}

// The ID of the item reached through the path of pushed IDs and its
// label inside the child window.
inline ImGuiID item_id(const std::string &child, std::initializer_list<const char *> path) {
    ImGuiWindow *w = live_child(child);
    if (!w) return 0;
    ImGuiID seed = w->ID;
    for (const char *part : path) seed = ImHashStr(part, 0, seed);
    return seed;
}

inline const UiProbeItem *probe_item(ImGuiID id) {
    if (!id) return nullptr;
    for (const UiProbeItem &item : ui_probe_last().items)
        if (item.id == id) return &item;
    return nullptr;
}

inline bool centre_of(const UiProbeItem *item, float *x, float *y) {
    if (!item) return false;
    const UiProbeWindow *w = window_named(item->window);
    if (!w) return false;
    *x = w->x + item->x + item->w / 2;
    *y = w->y + item->y + item->h / 2;
    return true;
}

inline bool click_item(const UiProbeItem *item) {
    float x = 0, y = 0;
    return centre_of(item, &x, &y) && page_input::button(x, y);
}

inline bool hover_item(const UiProbeItem *item) {
    float x = 0, y = 0;
    if (!centre_of(item, &x, &y)) return false;
    tip_seen() = TipSeen{};
    tip_seen().from_frame = ImGui::GetFrameCount() + 2;  // the motion is taken in the next frame
    return page_input::move(x, y);
}

// The probe's texts from the first one equal to from up to (not with) the
// first equal to to after it ("" : the end).
inline std::vector<std::string> texts_between(const std::string &from, const std::string &to) {
    std::vector<std::string> out;
    bool on = false;
    for (const std::string &t : ui_probe_last().texts) {
        if (!on) {
            on = t == from;
            continue;
        }
        if (!to.empty() && t == to) break;
        out.push_back(t);
    }
    return out;
}

// Every line of text (as the probe's log keeps them: trimmed, empty ones
// dropped) among the probe's texts, one after the other.
inline bool has_lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        const size_t lead = line.find_first_not_of(' ');
        if (lead != std::string::npos) lines.push_back(line.substr(lead));
        start = end + 1;
    }
    const std::vector<std::string> &texts = ui_probe_last().texts;
    for (size_t i = 0; i + lines.size() <= texts.size(); ++i) {
        // The last line may go on with the next row's text drawn on its line.
        size_t k = 0;
        while (k < lines.size() &&
               (texts[i + k] == lines[k] || (k + 1 == lines.size() && texts[i + k].rfind(lines[k] + " ", 0) == 0)))
            ++k;
        if (k == lines.size()) return true;
    }
    return false;
}

// The host's display offers as the model copies them: every one off, or
// every one on.
inline void display_offers(LauncherModel *m, int on) {
    m->offers_window_sizes = on;
    m->offers_renderer = on;
    m->offers_internal_resolution = on;
    m->offers_screen_layout = on;
    m->offers_display_toggle = on;
    m->offers_display_choice = on;
    m->offers_refresh_target = on;
    m->video_flag_b = on;
    m->screen_layout_flag_b = on;
    m->offers_scanlines = on;
    m->offers_fmv_filter = on;
    m->offers_rewind = on;
    m->offers_vsync = on;
    m->offers_integer_scale = on;
    m->offers_hd_pack = on;
    m->offers_scaling_filter = on;
    m->offers_bg_smoothing = on;
    m->offers_frame_blend = on;
    m->offers_run_ahead = on;
    m->offers_shader = on;
    if (!on) {
        m->aspect_mask = 0;
        m->aspect_labels = nullptr;
        m->aspect_label_count = 0;
        m->display_layout_count = 0;
    }
}

// No high-quality SPU, language or device rows.
inline void audio_extras_off(LauncherModel *m) {
    m->offers_spu_quality = 0;
    m->languages = nullptr;
    m->language_count = 0;
    m->audio_devices = nullptr;
}

class SettingsWorld : public FrameWorld {
protected:
    // The pointer moves: on an X server of the test's own.
    void SetUp() override {
        FrameWorld::SetUp();
        std::string why;
        ASSERT_TRUE(use_own_server(&why)) << why;
    }
    // The steps over the test's own Settings page of width pixels, the
    // shell showing its Credits page underneath.
    ChildEnd run_page(float width, const std::function<void(LauncherModel *)> &prepare,
                      const std::vector<Step> &steps) {
        std::vector<Step> all{[](LauncherModel *, Checks &) { resize(1900, 1040); }};
        all.insert(all.end(), steps.begin(), steps.end());
        return run_steps(
            [&, width](LauncherModel *m) {
                page_box().width = width;
                g_after = draw_own_page;
                m->view = 6;
                if (prepare) prepare(m);
            },
            all);
    }
};

// The lines the library logged so far in this frame (trimmed, empty ones
// dropped): inside a frame, the probe's texts before they are recorded.
inline std::vector<std::string> frame_lines() {
    std::vector<std::string> out;
    const std::string log = ImGui::GetCurrentContext()->LogBuffer.c_str();
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(start, end - start);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        const size_t lead = line.find_first_not_of(' ');
        if (lead != std::string::npos) out.push_back(line.substr(lead));
        start = end + 1;
    }
    return out;
}

// The vertices of the child's draw list in the colour (text glyphs carry
// their colour in every vertex).
inline int vertices_in(const std::string &child, const LauncherColor &colour) {
    ImGuiWindow *w = live_child(child);
    if (!w || !w->DrawList) return -1;
    const ImU32 want = ImGui::GetColorU32(ImVec4(colour.r, colour.g, colour.b, colour.a));
    int n = 0;
    for (const ImDrawVert &v : w->DrawList->VtxBuffer) n += v.col == want;
    return n;
}

// A step that only lets the frames pass.
inline void idle(LauncherModel *, Checks &) {}

// A step whose frame outlasts the normal hover delay (the library's clock
// advances by the frame's length).
inline void let_delay_pass(LauncherModel *, Checks &) {
    SDL_Delay(Uint32(ImGui::GetStyle().HoverDelayNormal * 1000.0f) + 100);
}

}  // namespace settings_test
