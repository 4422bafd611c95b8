// The UI probe over the library's item hooks: the items of a frame with
// their labels, rectangles and states, the windows, the texts and the
// shell's notes, read in process and from the JSON lines of
// PSX_LAUNCHER_PROBE's file (one line per record that differs from the
// last); disarmed it records nothing. The selected state comes from the
// drawing code's mark.
#include <imgui.h>

#include <fstream>
#include <string>
#include <vector>

#include "launcher/launcher_ui_probe.h"
#include "tests/support/launcher_loop_harness.h"

namespace loop_test {
namespace {

using Probe = LoopWorld;

// Draws the same content every frame, so that records can differ only through the notes.
void draw_panel(LauncherModel *, const LauncherTheme *, int) {
    ImGui::SetNextWindowPos(ImVec2(10, 20));
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    ImGui::Begin("Panel", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::Text("Hello %d", 7);
    // ImGui shows only the text before "##" but hashes the whole string for the ID; the tests look
    // this button up as "Play".
    ImGui::Button("Play##cta", ImVec2(120, 30));
    // Static because ImGui keeps no copy of the value: the box reads and writes it through the
    // pointer on each frame.
    static bool on = true;
    ImGui::Checkbox("Fast boot", &on);
    ImGui::BeginDisabled();
    ImGui::Button("Rebuild");
    ImGui::EndDisabled();
    for (const char *row : {"Disc 1", "Disc 2"}) {
        // Index 5 is the digit: "Disc 1" gives false, "Disc 2" gives true.
        const bool selected = row[5] == '2';
        ImGui::Selectable(row, selected);
        // The mark directly follows its row's Selectable, before another item is submitted, and is
        // made for unselected rows too.
        ui_probe_mark_selected(selected);
    }
    ImGui::End();
}

TEST_F(Probe, RecordsItemsWindowsTextsAndNotesAndWritesChangedFrames) {
    const std::string file = scratch.file("probe.jsonl");
    // Both variables are set before run_loop so that the child it starts sees them.
    setenv("PSX_LAUNCHER_PROBE", file.c_str(), 1);
    setenv("LNG_SMOKE_FRAMES", "3", 1);
    const ChildEnd end = run_loop([&](LauncherModel *) { g_draw = draw_panel; },
                                  [&](LauncherModel *, int) {
                                      Checks checks;
                                      // The checks read the probe's memory in the child, after its
                                      // loop has ended; what fails comes back to the test as text
                                      // in end.report.
                                      const UiProbeRecord &r = ui_probe_last();
                                      checks.eq(r.frame, 3, "probe frames");
                                      const UiProbeItem *play = ui_probe_find("Play");
                                      checks.yes(play != nullptr, "no Play item");
                                      if (play) {
                                          checks.eq(play->window, std::string("Panel"), "Play window");
                                          checks.eq(play->w, 120.0f, "Play width");
                                          checks.eq(play->h, 30.0f, "Play height");
                                          checks.yes(!play->disabled, "Play disabled");
                                      }
                                      const UiProbeItem *fast = ui_probe_find("Fast boot");
                                      // The pointer is tested before the state, so a missing item
                                      // becomes a line in the report instead of a null dereference
                                      // that would end the child.
                                      checks.yes(fast && fast->checked, "Fast boot not checked");
                                      const UiProbeItem *rebuild = ui_probe_find("Rebuild");
                                      checks.yes(rebuild && rebuild->disabled, "Rebuild not disabled");
                                      const UiProbeItem *disc1 = ui_probe_find("Disc 1");
                                      const UiProbeItem *disc2 = ui_probe_find("Disc 2");
                                      checks.yes(disc1 && !disc1->selected, "Disc 1 selected");
                                      checks.yes(disc2 && disc2->selected, "Disc 2 not selected");
                                      bool hello = false, panel = false;
                                      for (const std::string &t : r.texts) hello = hello || t == "Hello 7";
                                      for (const UiProbeWindow &w : r.windows)
                                          panel = panel || (w.name == "Panel" && w.x == 10 && w.y == 20 && w.w == 300);
                                      checks.yes(hello, "no text Hello 7");
                                      checks.yes(panel, "no Panel window at its place");
                                      return checks.text();
                                  });
    // The variables are cleared before the first ASSERT, which returns from the test on failure
    // and would otherwise leave the probe armed for later tests in this process.
    unsetenv("PSX_LAUNCHER_PROBE");
    unsetenv("LNG_SMOKE_FRAMES");
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Frame 1 holds the font build's note; frames 2 and 3 are alike.
    ASSERT_EQ(lines.size(), 2u) << end.err;
    // rfind with position 0 can match only at the start, so this is a prefix test: the line must
    // open with frame 1.
    EXPECT_EQ(lines[0].rfind("{\"frame\":1,", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("\"notes\":[\"view:0\",\"fonts_built:1\"]"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind("{\"frame\":2,", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("\"label\":\"Play\""), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("\"label\":\"Disc 2\",\"window\":\"Panel\""), std::string::npos) << lines[1];
    // Of the drawn items only the "Disc 2" row is marked selected, and it has no check mark, which
    // gives this pair of values.
    EXPECT_NE(lines[1].find("\"checked\":0,\"selected\":1,"), std::string::npos) << lines[1];
    // The closing bracket right after view:0 proves that fonts_built is gone. That change is why
    // frame 2 gets a line, while frame 3, equal to frame 2, adds none.
    EXPECT_NE(lines[1].find("\"notes\":[\"view:0\"]"), std::string::npos) << lines[1];
}

// Runs the same panel without PSX_LAUNCHER_PROBE. Two frames are drawn, yet the record must keep
// frame 0 and an empty item list, so neither the item hooks nor the explicit selected marks may
// leave anything behind.
TEST_F(Probe, DisarmedRecordsNothing) {
    setenv("LNG_SMOKE_FRAMES", "2", 1);
    const ChildEnd end = run_loop([&](LauncherModel *) { g_draw = draw_panel; },
                                  [&](LauncherModel *, int) {
                                      const UiProbeRecord &r = ui_probe_last();
                                      // An empty string means success here, as the test compares
                                      // end.report with "".
                                      return r.frame == 0 && r.items.empty() ? std::string()
                                                                             : std::string("recorded while disarmed");
                                  });
    unsetenv("LNG_SMOKE_FRAMES");
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace loop_test
