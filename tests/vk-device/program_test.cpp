// The program with --renderer vulkan on the tests' X server: the Vulkan
// table is taken, the renderer comes up on lavapipe with its ready line,
// and the demo runs until SIGINT ends it normally (its picture is
// tests/vk-present's).
#include <gtest/gtest.h>

#include "tests/host-bringup/bringup_process.h"
#include "tests/support/xvfb_display.h"

namespace {

using bringup::Outcome;

TEST(VkProgram, VulkanIsTakenComesUpAndRunsUntilInterrupted) {
    std::string why;
    ASSERT_TRUE(xvfb_use_display(PSX_XVFB_DIR, &why)) << why;
    ScratchDir dir("vk_program");
    ASSERT_TRUE(dir.ok());
    std::filesystem::create_directories(dir.file("cards"));
    const std::string program = bringup::link_program(dir, PSX_PROGRAM_PATH);
    ASSERT_FALSE(program.empty());
    const std::string env = "SDL_VIDEO_DRIVER=x11 VK_DRIVER_FILES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json "
                            "VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
    const std::string args = " --no-launcher --renderer vulkan --bios " + shell_word(bringup::kit_bios()) + "--disc " +
                             shell_word(bringup::disc("demo.cue")) + "--memcard-dir " + shell_word(dir.file("cards")) +
                             "--window-title vk_program";
    bringup::Child child(dir, program, args, env);
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.wait_for_output("tolvane runtime: executing from PC=0xBFC00000", 30)) << dir.read("out.txt")
                                                                                             << dir.read("err.txt");
    ASSERT_TRUE(child.running());
    const Outcome r = child.stop(SIGINT, 20);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("tolvane: renderer = vulkan (vulkan)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("tolvane: vulkan: instance/device/swapchain/VRAM + raw mirror/pipelines ready\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("falling back to software"), std::string::npos) << r.out;
}

}  // namespace
