// psx-headless with the OpenGL renderer: its renderer options refused with
// a line naming the option and the value, the renderer that cannot start
// under SDL's dummy video driver, and the guest programs gpu_prims, gpu_ot
// and gpu_modes and the demo at frame 120 drawn through OpenGL (llvmpipe
// under the offscreen driver) at scales 1, 2 and 4, in GPU authority (each
// region in its class) and in dual raster (every word), their VRAM words
// (--vram-raw) against the software run's; gpu_modes' pixels worked out by
// hand and its GPUREAD words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/support/gpu_modes_scene.h"
#include "tests/support/guest_program_regions.h"
#include "tests/support/png15.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"
#include "tests/support/vram_classes.h"
#include "tests/support/vram_compare.h"

namespace {

namespace vc = vram_compare;
namespace vk = vram_classes;
namespace gm = gpu_modes_scene;

std::string exe_of(const std::string &name) { return std::string(PSX_GUEST_DIR) + "/" + name + ".exe"; }

std::vector<uint16_t> words_of(const std::vector<uint8_t> &bytes) {
    std::vector<uint16_t> w(bytes.size() / 2);
    for (size_t i = 0; i < w.size(); ++i) w[i] = uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return w;
}

// A program the tests run: a guest program to its closing line, or the
// demo from its disc (translated, through psx-headless-demo) to frame 120.
struct Program {
    const char *name;
    bool demo;
};
const Program kPrograms[] = {{"gpu_prims", false}, {"gpu_ot", false}, {"gpu_modes", false}, {"demo", true}};

// The mailbox: result[0..15] at 0x801FFF20.
constexpr const char *kMailbox = " 0x801FFF00 256 ";

// One run; its VRAM words, and the mailbox's result words when asked.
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

TEST(HeadlessRenderer, BadRendererOptionsAreRefusedWithTheirValue) {
    struct Case {
        const char *args, *option, *value;
    };
    const Case cases[] = {
        {"--renderer foo", "--renderer", "'foo'"},
        {"--renderer opengl --scale 0", "--scale", "'0'"},
        {"--renderer opengl --scale 33", "--scale", "'33'"},
        {"--renderer software --scale 5", "--scale", "'5'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = run_tool(PSX_HEADLESS, std::string(c.args) + " --frames 1");
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
        EXPECT_NE(r.output.find(c.option), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.value), std::string::npos) << r.output;
    }
}

TEST(HeadlessRenderer, NoOpenGlWindowUnderTheDummyDriverEndsWithStatusOne) {
    const ToolRun r = run_tool(PSX_HEADLESS, "--renderer opengl --frames 1", "SDL_VIDEO_DRIVER=dummy ");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("psx-headless: no OpenGL window ("), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("psx-headless: renderer opengl did not start\n"), std::string::npos) << r.output;
}

// gpu_prims shows 320x240 of 15-bit VRAM from (0, 0): the OpenGL run's
// display picture is what its VRAM words hold there.
TEST(HeadlessRenderer, TheDisplayPictureOfAnOpenGlRunShowsItsVramWords) {
    ScratchDir dir("gl_vram_display");
    ASSERT_TRUE(dir.ok());
    const std::string raw = dir.file("vram.raw"), png = dir.file("display.png");
    const ToolRun r = run_tool(PSX_HEADLESS, "--exe " + shell_word(exe_of("gpu_prims")) +
                                                 "--until-tty 'gpu_prims done' --renderer opengl --scale 2 --vram-raw " +
                                                 shell_word(raw) + "--display-png " + shell_word(png));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<uint16_t> words = words_of(read_bytes(raw));
    ASSERT_EQ(words.size(), 524288u);
    Png15 shown;
    ASSERT_TRUE(shown.load(png));
    ASSERT_EQ(shown.width, 320);
    ASSERT_EQ(shown.height, 240);
    int differ = 0, lit = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint16_t w = uint16_t(words[size_t(y) * vc::kW + size_t(x)] & 0x7FFF);
            differ += shown.at(x, y) != w;
            lit += w != 0;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(lit, 1000) << "the picture shows drawing";
}

// The regions of each program in GPU authority (everything else equal).
std::vector<vk::RegionClass> regions_of(const std::string &name) { return guest_program_regions::opengl_regions(name); }

class GuestOnOpenGl : public testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() {
        dir_ = new ScratchDir("gl_vram_runner");
        for (const Program &p : kPrograms)
            (*soft_)[p.name] = run_program(*dir_, p, "", nullptr, p.demo ? nullptr : &(*soft_results_)[p.name]);
    }
    static void TearDownTestSuite() {
        delete dir_;
        soft_->clear();
        soft_results_->clear();
    }
    static ScratchDir *dir_;
    static std::map<std::string, std::vector<uint16_t>> *soft_;
    static std::map<std::string, std::vector<uint32_t>> *soft_results_;
};

ScratchDir *GuestOnOpenGl::dir_ = nullptr;
std::map<std::string, std::vector<uint16_t>> *GuestOnOpenGl::soft_ = new std::map<std::string, std::vector<uint16_t>>;
std::map<std::string, std::vector<uint32_t>> *GuestOnOpenGl::soft_results_ =
    new std::map<std::string, std::vector<uint32_t>>;

// The software run of gpu_modes draws what its commands say: the pixels
// worked out by hand, and its GPUREAD words.
TEST_F(GuestOnOpenGl, GpuModesSoftwareRunHoldsThePixelsWorkedOutByHand) {
    const std::vector<uint16_t> &soft = (*soft_)["gpu_modes"];
    ASSERT_EQ(soft.size(), 524288u);
    for (const gm::HandPixel &h : gm::hand_pixels()) EXPECT_EQ(gm::hand_pixel_meets(h, soft.data(), true, false), "");
    const std::vector<uint32_t> &results = (*soft_results_)["gpu_modes"];
    ASSERT_EQ(results.size(), 16u);
    const std::vector<uint32_t> read = gm::read_back_words();
    for (size_t k = 0; k < read.size(); ++k) EXPECT_EQ(results[k], read[k]) << "result " << k;
}

TEST_P(GuestOnOpenGl, GpuAuthorityMeetsEachRegionsClass) {
    const std::vector<uint16_t> before(size_t(vc::kW) * vc::kH, 0);
    for (const Program &p : kPrograms) {
        SCOPED_TRACE(p.name);
        std::string out;
        std::vector<uint32_t> results;
        const std::vector<uint16_t> got = run_program(
            *dir_, p, "--renderer opengl --scale " + std::to_string(GetParam()), &out, p.demo ? nullptr : &results);
        EXPECT_NE(out.find("tolvane: renderer = opengl (opengl)"), std::string::npos) << out;
        const std::vector<uint16_t> &want = (*soft_)[p.name];
        ASSERT_EQ(got.size(), want.size());
        EXPECT_EQ(vk::picture_meets(regions_of(p.name), before.data(), want.data(), got.data()), "");
        if (!p.demo) {
            EXPECT_EQ(results, (*soft_results_)[p.name]) << "the mailbox";
        }
        if (std::string(p.name) == "gpu_modes") {
            for (const gm::HandPixel &h : gm::hand_pixels()) {
                EXPECT_EQ(gm::hand_pixel_meets(h, got.data(), false, true), "");
            }
        }
    }
}

TEST_P(GuestOnOpenGl, DualRasterEqualsTheSoftwareRunWordForWord) {
    for (const Program &p : kPrograms) {
        SCOPED_TRACE(p.name);
        std::vector<uint32_t> results;
        const std::vector<uint16_t> got =
            run_program(*dir_, p, "--renderer opengl --gl-dual-raster --scale " + std::to_string(GetParam()), nullptr,
                        p.demo ? nullptr : &results);
        EXPECT_TRUE(got == (*soft_)[p.name]) << vc::compare((*soft_)[p.name].data(), got.data()).describe();
        if (!p.demo) {
            EXPECT_EQ(results, (*soft_results_)[p.name]) << "the mailbox";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, GuestOnOpenGl, testing::Values(1, 2, 4),
                         [](const testing::TestParamInfo<int> &i) { return "x" + std::to_string(i.param); });

}  // namespace
