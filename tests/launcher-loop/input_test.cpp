// The window tests' input helpers on a real window of an X server of the
// test's own (tests/support/launcher_page_input.h): a button clicked by
// its label through the probe, text typed and a key pressed into a text
// field, the wheel turned over a scrolling child; the records come from
// the host's own fill, and the last frame's screenshot is kept in the
// test's output folder.
#include <imgui.h>
#include <stb_image.h>

#include <cstring>
#include <string>

#include "launcher/launcher_ui_probe.h"
#include "tests/support/launcher_loop_harness.h"
#include "tests/support/launcher_page_input.h"

namespace loop_test {
namespace {

using PageInput = LoopWorld;

struct Seen {
    int presses = 0;
    char name[32] = {};
    float scroll = 0;
    std::string missing;  // helpers that found nothing to act on
};
Seen s_seen;

// One step of the script: the frame it runs in and what it sends.
struct Step {
    int frame;
    const char *what;
    bool (*send)();
};

const Step kSteps[] = {
    {3, "click Press me", [] { return page_input::click_label("Press me"); }},
    {8, "click Name", [] { return page_input::click_label("Name"); }},
    {13, "type abc", [] { return page_input::text("abc"); }},
    {18, "backspace", [] { return page_input::key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE); }},
    {23, "wheel over List",
     [] {
         float x = 0, y = 0;
         return page_input::item_centre("Row 3", &x, &y) && page_input::wheel(x, y, -2);
     }},
};

void draw_page(LauncherModel *, const LauncherTheme *, int) {
    ImGui::SetNextWindowPos(ImVec2(20, 20));
    ImGui::SetNextWindowSize(ImVec2(320, 300));
    ImGui::Begin("Input", nullptr, ImGuiWindowFlags_NoDecoration);
    if (ImGui::Button("Press me", ImVec2(140, 32))) ++s_seen.presses;
    ImGui::InputText("Name", s_seen.name, sizeof s_seen.name);
    ImGui::BeginChild("List", ImVec2(200, 120), ImGuiChildFlags_Borders);
    for (int i = 0; i < 40; ++i) ImGui::Selectable(("Row " + std::to_string(i)).c_str());
    s_seen.scroll = ImGui::GetScrollY();
    ImGui::EndChild();
    ImGui::End();
    for (const Step &step : kSteps)
        if (g_frames == step.frame && !step.send()) s_seen.missing += std::string(step.what) + "; ";
}

TEST_F(PageInput, PointerKeysTextAndWheelReachTheUiByLabel) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    const std::string shot = kept_shot("page_input.png");
    std::remove(shot.c_str());
    setenv("LNG_SMOKE_FRAMES", "32", 1);
    setenv("LNG_SCRIPT", ("wait:30;shot:" + shot).c_str(), 1);
    const ChildEnd end = run_loop(
        [&](LauncherModel *) {
            ui_probe_arm(true);
            g_draw = draw_page;
        },
        [&](LauncherModel *model, int result) {
            Checks checks;
            checks.eq(result, 2, "result");
            checks.eq(s_seen.missing, std::string(), "helpers without a target");
            checks.eq(s_seen.presses, 1, "presses of Press me");
            checks.eq(std::string(s_seen.name), std::string("ab"), "Name");
            checks.yes(s_seen.scroll > 0, "List did not scroll: " + std::to_string(s_seen.scroll));
            checks.eq(std::string(model->title), std::string("Brimwald"), "the host's title");
            checks.yes(model->profile != nullptr, "no console profile from the host's fill");
            return checks.text();
        });
    unsetenv("LNG_SMOKE_FRAMES");
    unsetenv("LNG_SCRIPT");
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
    // The kept picture: the theme's background outside the window.
    int w = 0, h = 0, n = 0;
    unsigned char *px = stbi_load(shot.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr) << shot << "\n" << end.err;
    EXPECT_GT(w, 400);
    const unsigned char *corner = px + (size_t(h - 3) * w + (w - 3)) * 3;
    EXPECT_EQ(int(corner[0]), 10);
    EXPECT_EQ(int(corner[1]), 12);
    EXPECT_EQ(int(corner[2]), 20);
    stbi_image_free(px);
}

}  // namespace
}  // namespace loop_test
