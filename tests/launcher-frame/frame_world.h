// The page frame's tests: the window harness of the frame loop's tests
// (tests/support/launcher_loop_harness.h) with the shell's real page
// frame. The link wraps draw_ui (frame_wrap.cpp): each frame the test's
// step runs first (g_draw, with the frame's number in g_frames), then the
// real frame, then g_after. A run is a list of steps a few frames apart;
// each step reads the probe's record of the frame before it.
#pragma once

#include <imgui.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "launcher/launcher_ui_probe.h"
#include "tests/support/launcher_loop_harness.h"
#include "tests/support/launcher_page_input.h"

namespace frame_test {

using loop_test::Checks;
using loop_test::ChildEnd;
using loop_test::g_draw;
using loop_test::g_frames;

// What runs after the real frame, still inside the UI frame.
extern loop_test::DrawBody g_after;

// Frames between two steps: a click's press and release take two, the
// page's answer one more.
constexpr int kStepFrames = 5;
constexpr int kFirstStep = 3;

using Step = std::function<void(LauncherModel *, Checks &)>;

// The smoke limit for a run of n steps.
inline std::string frames_for(size_t steps) { return std::to_string(kFirstStep + int(steps) * kStepFrames + 2); }

// Steps run so far in this child.
inline size_t &steps_run() {
    static size_t n = 0;
    return n;
}

// Installs the steps as the test's per-frame body (in the child).
inline void play_steps(const std::vector<Step> &steps, Checks &checks) {
    ui_probe_arm(true);
    steps_run() = 0;
    g_draw = [&steps, &checks](LauncherModel *model, const LauncherTheme *, int) {
        const int f = g_frames - kFirstStep;
        if (f < 0 || f % kStepFrames != 0) return;
        const size_t i = size_t(f / kStepFrames);
        if (i < steps.size()) {
            steps[i](model, checks);
            steps_run() = i + 1;
        }
    };
}

// A scripted screenshot after frames frames; the script then waits out
// the run (a finished script would end it).
inline std::string shot_script(int frames, const std::string &file) {
    return "wait:" + std::to_string(frames) + ";shot:" + file + ";wait:100000";
}

inline const UiProbeWindow *window_named(const std::string &name) {
    for (const UiProbeWindow &w : ui_probe_last().windows)
        if (w.name == name) return &w;
    return nullptr;
}

inline const UiProbeWindow *window_prefixed(const std::string &prefix) {
    for (const UiProbeWindow &w : ui_probe_last().windows)
        if (w.name.rfind(prefix, 0) == 0) return &w;
    return nullptr;
}

// The item labelled label in the window named window ("" any).
inline const UiProbeItem *item_in(const std::string &label, const std::string &window = "") {
    for (const UiProbeItem &item : ui_probe_last().items)
        if (item.label == label && (window.empty() || item.window == window)) return &item;
    return nullptr;
}

inline bool has_text(const std::string &text) {
    for (const std::string &t : ui_probe_last().texts)
        if (t == text) return true;
    return false;
}

inline bool has_text_part(const std::string &part) {
    for (const std::string &t : ui_probe_last().texts)
        if (t.find(part) != std::string::npos) return true;
    return false;
}

inline bool popup_open(const std::string &name) {
    const UiProbeWindow *w = window_named(name);
    return w && w->popup;
}

inline bool hover_label(const char *label) {
    float x = 0, y = 0;
    return page_input::item_centre(label, &x, &y) && page_input::move(x, y);
}

inline bool click_in(const std::string &label, const std::string &window) {
    const UiProbeItem *item = item_in(label, window);
    const UiProbeWindow *w = window_named(window);
    if (!item || !w) return false;
    return page_input::button(w->x + item->x + item->w / 2, w->y + item->y + item->h / 2);
}

// One colour channel of the theme as 8-bit.
inline int level(float c) { return int(std::lround(c * 255.0f)); }

// A pixel against a colour within tol levels per channel.
inline std::string pixel_near(const unsigned char *px, const LauncherColor &c, int tol, const std::string &what) {
    const int want[3] = {level(c.r), level(c.g), level(c.b)};
    for (int i = 0; i < 3; ++i)
        if (std::abs(int(px[i]) - want[i]) > tol)
            return what + ": pixel " + std::to_string(px[0]) + "," + std::to_string(px[1]) + "," +
                   std::to_string(px[2]) + " want " + std::to_string(want[0]) + "," + std::to_string(want[1]) + "," +
                   std::to_string(want[2]) + "\n";
    return "";
}

inline LauncherColor mix(const LauncherColor &a, float ka, const LauncherColor &b, float kb) {
    return LauncherColor{a.r * ka + b.r * kb, a.g * ka + b.g * kb, a.b * ka + b.b * kb, 1.0f};
}

class FrameWorld : public loop_test::LoopWorld {
protected:
    void TearDown() override {
        unsetenv("LNG_SMOKE_FRAMES");
        unsetenv("LNG_SCRIPT");
        loop_test::LoopWorld::TearDown();
    }
    // The steps run in a child over the real page frame; the checks'
    // report, empty when every check held. extra runs after the loop.
    ChildEnd run_steps(const std::function<void(LauncherModel *)> &prepare, const std::vector<Step> &steps,
                       const std::function<std::string(LauncherModel *, int)> &after = nullptr) {
        setenv("LNG_SMOKE_FRAMES", frames_for(steps.size()).c_str(), 1);
        Checks checks;
        return run_loop(
            [&](LauncherModel *model) {
                if (prepare) prepare(model);
                play_steps(steps, checks);
            },
            [&](LauncherModel *model, int result) {
                std::string report = checks.text();
                if (steps_run() != steps.size())
                    report += "only " + std::to_string(steps_run()) + " of " + std::to_string(steps.size()) +
                              " steps ran\n";
                if (after) report += after(model, result);
                return report;
            });
    }
};

}  // namespace frame_test
