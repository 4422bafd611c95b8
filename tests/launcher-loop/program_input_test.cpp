// The program-run harness's XTEST input on a real window: a copy of the
// loop test executable runs the page of xtest_page_run.cpp on an X server
// of its own; its button is clicked by its label in the probe file, text
// is typed into its text field, a key pressed and the wheel turned over
// its list, and the page's own texts in the probe
// show what arrived. The window's picture is kept in the test's output
// folder.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/launcher_program_input.h"
#include "tests/support/launcher_program_run.h"
#include "tests/support/scratch_dir.h"

namespace {

std::string read_text(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

auto has(const std::string &what) {
    return [what](const std::string &line) { return line.find(what) != std::string::npos; };
}

TEST(LauncherProgramInput, ClicksByLabelTypesPressesAndWheelsThroughXtest) {
    ScratchDir scratch("launcher_program_input");
    ASSERT_TRUE(scratch.ok());
    LauncherProgramRun run(scratch.path(), PSX_LOOP_TEST, PSX_XVFB_FIXTURE);
    ASSERT_TRUE(run.ok()) << run.why();
    ASSERT_TRUE(run.start({}, {{"LOOP_XTEST_PAGE", "1"}}));
    ASSERT_NE(run.wait_for(has("\"label\":\"Press me\"")), "") << read_text(run.log_file());

    std::string why;
    ASSERT_TRUE(program_input::click_label(run, "Press me", &why)) << why << "\n" << read_text(run.log_file());
    EXPECT_NE(run.wait_for(has("\"presses: 1\"")), "") << read_text(run.log_file());
    ASSERT_TRUE(program_input::click_label(run, "Name", &why)) << why;
    ASSERT_TRUE(program_input::type(run, "Hi 5", &why)) << why;
    EXPECT_NE(run.wait_for(has("\"name: Hi 5\"")), "") << read_text(run.log_file());
    ASSERT_TRUE(program_input::key(run, "F5", &why)) << why;
    EXPECT_NE(run.wait_for(has("\"f5: 1\"")), "") << read_text(run.log_file());
    // Leaving the text field (Return keeps its text) lets the list under
    // the pointer show hovered.
    ASSERT_TRUE(program_input::key(run, "Return", &why)) << why;
    ASSERT_TRUE(program_input::wheel_label(run, "Row 0", -3, &why))
        << why << "\n" << (run.probe_lines().empty() ? std::string() : run.probe_lines().back());
    // The list's first row follows on the text log's line.
    EXPECT_NE(run.wait_for(has("\"scrolled: 1 ")), "")
        << (run.probe_lines().empty() ? std::string() : run.probe_lines().back());

    EXPECT_NE(run.wait_for(has("\"name: Hi 5\"")), "") << "Return lost the text";
    XwdImage img;
    ASSERT_TRUE(run.shot("XTest page", &img, &why)) << why;
    ASSERT_GT(img.width, 400);
    // The theme's background beside the page's window.
    const uint8_t *corner = img.at(img.width - 4, img.height - 4);
    EXPECT_EQ(int(corner[0]), 10);
    EXPECT_EQ(int(corner[1]), 12);
    EXPECT_EQ(int(corner[2]), 20);
    std::filesystem::create_directories(PSX_TEST_SHOTS_DIR);
    const std::string kept = std::string(PSX_TEST_SHOTS_DIR) + "/program_input.png";
    EXPECT_NE(stbi_write_png(kept.c_str(), img.width, img.height, 3, img.rgb.data(), img.width * 3), 0) << kept;
    EXPECT_EQ(run.stop(), -1);
}

}  // namespace
