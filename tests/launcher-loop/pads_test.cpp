// The loop's host gamepads with SDL's virtual pads: gamepad navigation of
// the UI armed by the first button press (not by a stick) and never during
// a capture, keyboard navigation always on; and the pads prepared for the
// game after play, with input.ini untouched after quit.
#include <imgui.h>

#include <fstream>
#include <string>

#include "launcher/launcher_ops.h"
#include "tests/support/launcher_loop_harness.h"
#include "tests/support/virtual_pad.h"

namespace loop_test {
namespace {

// Pad events reach a window without focus too: other tests' windows on the
// shared X server may hold it.
class Pads : public LoopWorld {
protected:
    void SetUp() override {
        LoopWorld::SetUp();
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    }
    void TearDown() override {
        unsetenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS");
        LoopWorld::TearDown();
    }
};

// One letter a frame in the child's report: 'g' gamepad navigation on,
// '-' off; 'K' when keyboard navigation is off.
std::string s_nav;
VirtualPad *s_pad = nullptr;  // the child's pad, left to the child's exit

void record_nav() {
    const ImGuiConfigFlags f = ImGui::GetIO().ConfigFlags;
    s_nav += (f & ImGuiConfigFlags_NavEnableGamepad) ? 'g' : '-';
    if (!(f & ImGuiConfigFlags_NavEnableKeyboard)) s_nav += 'K';
}

TEST_F(Pads, TheFirstButtonPressArmsGamepadNavigationUnlessACaptureRuns) {
    setenv("LNG_SMOKE_FRAMES", "14", 1);
    struct Case {
        const char *name;
        bool capture;
        const char *want;  // frames 1..14
    };
    // The stick moves on frame 2, the button goes down on frame 6 (seen on
    // frame 7, when the loop polls SDL's events).
    const Case cases[] = {
        {"no capture", false, "------gggggggg"},
        {"a key capture", true, "--------------"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ChildEnd end = run_loop(
            [&](LauncherModel *model) {
                s_pad = new VirtualPad("Loop Pad", 0x4101);
                if (c.capture) launcher_model_begin_capture(model, 4);
                g_draw = [](LauncherModel *, const LauncherTheme *, int) {
                    record_nav();
                    if (g_frames == 2) s_pad->axis(SDL_GAMEPAD_AXIS_LEFTX, 30000);
                    if (g_frames == 3) s_pad->axis(SDL_GAMEPAD_AXIS_LEFTX, 0);
                    if (g_frames == 6) s_pad->button(SDL_GAMEPAD_BUTTON_SOUTH, true);
                    if (g_frames == 8) s_pad->button(SDL_GAMEPAD_BUTTON_SOUTH, false);
                };
            },
            [&](LauncherModel *model, int) {
                std::string report;
                if (s_nav != c.want) report += "navigation " + s_nav + " want " + c.want + "\n";
                if (c.capture && !model->capture_active) report += "the capture ended\n";
                return report;
            });
        ASSERT_TRUE(end.exited && end.status == 0) << end.err;
        EXPECT_EQ(end.report, "") << end.err;
    }
    unsetenv("LNG_SMOKE_FRAMES");
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(Pads, PlayPreparesPlayerOnesPadAndQuitLeavesInputIniAlone) {
    const std::string input_ini = scratch.file("input.ini");
    struct Case {
        const char *name;
        int action;  // set on frame 3; 0: the smoke limit closes the window
    };
    for (const Case &c : {Case{"play", 1}, Case{"quit", 0}}) {
        SCOPED_TRACE(c.name);
        std::remove(input_ini.c_str());
        if (c.action == 0) setenv("LNG_SMOKE_FRAMES", "4", 1);
        const ChildEnd end = run_loop(
            [&](LauncherModel *model) {
                s_pad = new VirtualPad("Loop Pad", 0x4102);
                launcher_model_set_source(model, 0, 2, int(s_pad->id()), "Loop Pad", s_pad->guid().c_str());
                std::ofstream(input_ini + ".before", std::ios::binary) << read_file(input_ini);
                static int s_action;
                s_action = c.action;
                g_draw = [](LauncherModel *m, const LauncherTheme *, int) {
                    if (g_frames == 3 && s_action) m->action = s_action;
                };
            },
            [&](LauncherModel *, int result) {
                std::string report;
                const std::string before = read_file(input_ini + ".before"), after = read_file(input_ini);
                if (result != (c.action ? c.action : 2)) report += "result " + std::to_string(result) + "\n";
                if (c.action == 1 && after.find("[mapping." + s_pad->guid() + "]") == std::string::npos)
                    report += "no mapping section after play:\n" + after;
                if (c.action == 0 && after != before) report += "input.ini changed by quit\n";
                return report;
            });
        unsetenv("LNG_SMOKE_FRAMES");
        ASSERT_TRUE(end.exited && end.status == 0) << end.err;
        EXPECT_EQ(end.report, "") << end.err;
    }
}

}  // namespace
}  // namespace loop_test
