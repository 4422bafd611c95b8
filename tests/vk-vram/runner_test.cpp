// psx-headless with the Vulkan renderer (lavapipe on the tests' X server,
// the validation layer on, every message failing the test): --scale above
// 4 refused, the renderer that cannot start under SDL's dummy video driver,
// and the guest programs gpu_prims, gpu_ot and gpu_modes and the demo at
// frame 120 drawn through Vulkan at scales 1, 2 and 4, each region in its
// class against the software run and against the OpenGL run, with the
// mailbox equal to the software run's and gpu_modes' pixels worked out by
// hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/gpu_modes_scene.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"
#include "tests/support/vram_classes.h"
#include "tests/support/vram_compare.h"
#include "tests/support/xvfb_display.h"

namespace {

namespace vc = vram_compare;
namespace vk = vram_classes;
namespace gm = gpu_modes_scene;

constexpr const char *kLavapipe = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";

std::string exe_of(const std::string &name) { return std::string(PSX_GUEST_DIR) + "/" + name + ".exe"; }

std::vector<uint16_t> words_of(const std::vector<uint8_t> &bytes) {
    std::vector<uint16_t> w(bytes.size() / 2);
    for (size_t i = 0; i < w.size(); ++i) w[i] = uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return w;
}

struct Program {
    const char *name;
    bool demo;
};
const Program kPrograms[] = {{"gpu_prims", false}, {"gpu_ot", false}, {"gpu_modes", false}, {"demo", true}};

constexpr const char *kMailbox = " 0x801FFF00 256 ";

// One run to the program's closing line (the demo to frame 120); its VRAM
// words, and the mailbox's result words when asked.
std::vector<uint16_t> run_program(ScratchDir &dir, const Program &p, const std::string &renderer_args,
                                  std::string *output = nullptr, std::vector<uint32_t> *results = nullptr) {
    const std::string raw = dir.file(std::string(p.name) + "_vram.raw"), box = dir.file(std::string(p.name) + ".box");
    const std::string what =
        p.demo ? "--disc " + shell_word(std::string(PSX_GUEST_DIR) + "/disc/demo.cue") + "--frames 120 "
               : "--exe " + shell_word(exe_of(p.name)) + "--until-tty '" + p.name + " done' ";
    const ToolRun r = run_tool(p.demo ? PSX_HEADLESS_DEMO : PSX_HEADLESS,
                               what + renderer_args + " --vram-raw " + shell_word(raw) +
                                   (results ? "--ram " + shell_word(box) + kMailbox : std::string()));
    if (output) *output = r.output;
    EXPECT_EQ(r.status, 0) << r.output;
    const std::vector<uint8_t> bytes = read_bytes(raw);
    EXPECT_EQ(bytes.size(), 1048576u);
    std::remove(raw.c_str());
    if (results) {
        const std::vector<uint8_t> m = read_bytes(box);
        results->clear();
        for (size_t at = 0x20; at + 4 <= std::min<size_t>(m.size(), 0x60); at += 4)
            results->push_back(uint32_t(m[at]) | uint32_t(m[at + 1]) << 8 | uint32_t(m[at + 2]) << 16 |
                               uint32_t(m[at + 3]) << 24);
        std::remove(box.c_str());
    }
    return words_of(bytes);
}

// The regions of each program (everything else equal), as the OpenGL
// runs hold them.
std::vector<vk::RegionClass> regions_of(const std::string &name) {
    if (name == "gpu_prims")
        return {{"Gouraud triangle", {192, 0, 33, 33}, vk::Class::TwoStep},
                {"half blend", {160, 64, 16, 16}, vk::Class::OneStep}};
    if (name == "gpu_ot")
        return {{"the list's primitives", {0, 0, 128, 64}, vk::Class::EdgeOnly, 0, 2},
                {"the same by CPU stores", {256, 0, 128, 64}, vk::Class::EdgeOnly, 0, 2}};
    if (name == "gpu_modes") {
        // The Vulkan renderer hands the kept band of a 24-bit display to the
        // GPU images when the display leaves 24-bit mode, so the frame
        // stays as the guest wrote it.
        std::vector<vk::RegionClass> t = gm::regions();
        for (vk::RegionClass &c : t)
            if (std::string(c.name) == "24-bit frame") c.cls = vk::Class::Exact;
        return t;
    }
    // Its shaded faces lie two steps off (the software rasteriser
    // truncates Gouraud colours twice), as in the OpenGL runs.
    return {{"the demo's frame", {}, vk::Class::EdgeOnly, 0, 2, 10}};
}

// The OpenGL renderer clears that band instead: its run takes the software
// run's words there before the two are compared.
std::vector<uint16_t> with_frame_of(std::vector<uint16_t> gl, const std::vector<uint16_t> &soft,
                                    const std::string &name) {
    if (name != "gpu_modes") return gl;
    for (int y = 256; y < 496; y++)
        std::copy_n(soft.begin() + y * vc::kW, 480, gl.begin() + y * vc::kW);
    return gl;
}

// Lavapipe only, x11 on the tests' X server, and the validation layer's
// errors written to a file of the scratch folder.
class GuestOnVulkan : public testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() {
        dir_ = new ScratchDir("vk_vram_runner");
        std::string why;
        display_ok_ = xvfb_use_display(PSX_XVFB_DIR, &why);
        setenv("SDL_VIDEO_DRIVER", "x11", 1);
        setenv("VK_DRIVER_FILES", kLavapipe, 1);
        setenv("VK_ICD_FILENAMES", kLavapipe, 1);
        setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
        std::ofstream(dir_->file("vk_layer_settings.txt"))
            << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
            << "khronos_validation.report_flags = error\n"
            << "khronos_validation.log_filename = " << dir_->file("validation.txt") << "\n";
        setenv("VK_LAYER_SETTINGS_PATH", dir_->file("vk_layer_settings.txt").c_str(), 1);
        for (const Program &p : kPrograms)
            (*soft_)[p.name] = run_program(*dir_, p, "", nullptr, p.demo ? nullptr : &(*soft_results_)[p.name]);
    }
    static void TearDownTestSuite() {
        delete dir_;
        soft_->clear();
        soft_results_->clear();
        for (const char *v : {"VK_INSTANCE_LAYERS", "VK_LAYER_SETTINGS_PATH", "SDL_VIDEO_DRIVER"}) unsetenv(v);
    }
    void SetUp() override { ASSERT_TRUE(display_ok_); }
    void TearDown() override { EXPECT_EQ(dir_->read("validation.txt"), ""); }

    static ScratchDir *dir_;
    static bool display_ok_;
    static std::map<std::string, std::vector<uint16_t>> *soft_;
    static std::map<std::string, std::vector<uint32_t>> *soft_results_;
};

ScratchDir *GuestOnVulkan::dir_ = nullptr;
bool GuestOnVulkan::display_ok_ = false;
std::map<std::string, std::vector<uint16_t>> *GuestOnVulkan::soft_ = new std::map<std::string, std::vector<uint16_t>>;
std::map<std::string, std::vector<uint32_t>> *GuestOnVulkan::soft_results_ =
    new std::map<std::string, std::vector<uint32_t>>;

TEST_P(GuestOnVulkan, EachRegionMeetsItsClassAgainstTheSoftwareAndTheOpenGlRuns) {
    const std::vector<uint16_t> before(size_t(vc::kW) * vc::kH, 0);
    const std::string scale = " --scale " + std::to_string(GetParam());
    for (const Program &p : kPrograms) {
        SCOPED_TRACE(p.name);
        std::string out;
        std::vector<uint32_t> results;
        const std::vector<uint16_t> got =
            run_program(*dir_, p, "--renderer vulkan" + scale, &out, p.demo ? nullptr : &results);
        EXPECT_NE(out.find("tolvane: renderer = vulkan (vulkan)"), std::string::npos) << out;
        const std::vector<uint16_t> &want = (*soft_)[p.name];
        ASSERT_EQ(got.size(), want.size());
        EXPECT_EQ(vk::picture_meets(regions_of(p.name), before.data(), want.data(), got.data()), "");
        if (!p.demo) {
            EXPECT_EQ(results, (*soft_results_)[p.name]) << "the mailbox";
        }
        if (std::string(p.name) == "gpu_modes") {
            for (const gm::HandPixel &h : gm::hand_pixels())
                EXPECT_EQ(gm::hand_pixel_meets(h, got.data(), false, !h.frame24), "");
        }
        // The OpenGL run of the same program lies in the same classes.
        const std::vector<uint16_t> gl =
            with_frame_of(run_program(*dir_, p, "--renderer opengl" + scale), want, p.name);
        EXPECT_EQ(vk::picture_meets(regions_of(p.name), before.data(), gl.data(), got.data()), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, GuestOnVulkan, testing::Values(1, 2, 4),
                         [](const testing::TestParamInfo<int> &i) { return "x" + std::to_string(i.param); });

TEST(HeadlessVulkan, ScalesAboveFourAreRefusedWithTheirValue) {
    const ToolRun r = run_tool(PSX_HEADLESS, " --renderer vulkan --scale 5 --frames 1");
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    EXPECT_NE(r.output.find("--scale: '5'"), std::string::npos) << r.output;
}

TEST(HeadlessVulkan, NoVulkanWindowUnderTheDummyDriverEndsWithStatusOne) {
    const ToolRun r = run_tool(PSX_HEADLESS, " --renderer vulkan --frames 1", "SDL_VIDEO_DRIVER=dummy ");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("psx-headless: no Vulkan window ("), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("psx-headless: renderer vulkan did not start\n"), std::string::npos) << r.output;
}

}  // namespace
