// The program with --renderer vulkan on the tests' X server: while the
// build has no Vulkan table the selection falls back to software, the
// bring-up makes no Vulkan objects (no renderer line, and the loader sets
// up no instance), and the demo runs on the software present path until
// SIGINT ends it normally.
#include <gtest/gtest.h>

#include "tests/host-bringup/bringup_process.h"
#include "tests/support/xvfb_display.h"

namespace {

using bringup::Outcome;

TEST(VkProgram, VulkanRequestedWithoutItsTableFallsBackToSoftwareAndRuns) {
    std::string why;
    ASSERT_TRUE(xvfb_use_display(PSX_XVFB_DIR, &why)) << why;
    ScratchDir dir("vk_program");
    ASSERT_TRUE(dir.ok());
    std::filesystem::create_directories(dir.file("cards"));
    const std::string program = bringup::link_program(dir, PSX_PROGRAM_PATH);
    ASSERT_FALSE(program.empty());
    // The loader reports every instance and device it sets up.
    const std::string env = "SDL_VIDEO_DRIVER=x11 VK_DRIVER_FILES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json "
                            "VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json "
                            "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation VK_LOADER_DEBUG=layer";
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
    EXPECT_NE(r.out.find("tolvane: renderer = vulkan requested but unavailable \xE2\x80\x94 falling back to software\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("tolvane: vulkan: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("tolvane: present cadence: "), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("vkCreateInstance layer callstack"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("vkCreateDevice layer callstack"), std::string::npos);
}

}  // namespace
