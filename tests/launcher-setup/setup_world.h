// What the setup wizard's page tests share: the page frame's harness
// (tests/launcher-frame/frame_world.h) with code generation available and
// setup asked for, the probe's tone notes ("tone:<colour>:<text>") and
// items found by their shown label (before any "##" suffix), each run
// on an X server of its own.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/launcher_choices.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_setup_wizard.h"
#include "tests/launcher-dashboard/dashboard_world.h"

namespace setup_test {

using namespace dash_test;

constexpr const char *kWizard = "First-run setup";
constexpr const char *kProgress = "Setup progress";

// The wizard wanted with code generation on, over the media page (no
// toolchain step) unless the case says otherwise.
inline void wizard_on(LauncherModel *m) {
    m->codegen_available = 1;
    m->setup_open = 1;
    m->can_rebuild = 0;
    m->toolchain_done = 0;
    m->toolchain_installed = 0;
    m->busy = 0;
    // Room for the whole wizard: a clipped row takes no pointer.
    resize(1100, 900);
}

inline std::string shown_label(const std::string &label) {
    const size_t hash = label.find("##");
    return hash == std::string::npos ? label : label.substr(0, hash);
}

// The item whose shown label is label (first one).
inline const UiProbeItem *item_shown(const std::string &label) {
    for (const UiProbeItem &item : ui_probe_last().items)
        if (shown_label(item.label) == label) return &item;
    return nullptr;
}

inline bool has_note(const std::string &note) {
    for (const std::string &n : ui_probe_last().notes)
        if (n == note) return true;
    return false;
}

// The colour the text was drawn in ("" when it was not drawn by the
// wizard's helpers).
inline std::string tone_of(const std::string &text) {
    for (const std::string &n : ui_probe_last().notes) {
        if (n.rfind("tone:", 0) != 0) continue;
        const size_t colon = n.find(':', 5);
        if (colon != std::string::npos && n.substr(colon + 1) == text) return n.substr(5, colon - 5);
    }
    return "";
}

inline std::string all_notes() {
    std::string out;
    for (const std::string &n : ui_probe_last().notes) out += "[" + n + "]";
    return out;
}

inline bool hover_shown(const std::string &label) {
    const UiProbeItem *item = item_shown(label);
    const UiProbeWindow *w = item ? window_named(item->window) : nullptr;
    if (!item || !w) return false;
    return page_input::move(w->x + item->x + item->w / 2, w->y + item->y + item->h / 2);
}

inline bool click_shown(const std::string &label) {
    const UiProbeItem *item = item_shown(label);
    const UiProbeWindow *w = item ? window_named(item->window) : nullptr;
    if (!item || !w) return false;
    return page_input::button(w->x + item->x + item->w / 2, w->y + item->y + item->h / 2);
}

// Whether the window named name was drawn in the frame now ending (from
// the frame's own end, g_after).
inline bool drawn_this_frame(const char *name) {
    ImGuiWindow *w = ImGui::FindWindowByName(name);
    return w && w->Active;
}

// Each run on an X server of its own: the wizard is a modal over the
// page, moved to and clicked by pointer, and a window sharing a server
// with other tests' windows may be covered by them.
class SetupWorld : public FrameWorld {
protected:
    void SetUp() override {
        FrameWorld::SetUp();
        std::string why;
        ASSERT_TRUE(use_own_server(&why)) << why;
    }
};

}  // namespace setup_test
