// psx-headless presenting through Vulkan (--present on lavapipe under the
// tests' X server, nearest sampling): the guest programs gpu_prims, gpu_ot
// and gpu_modes and the demo at frame 120, their --screenshot (the window
// read back from the X server with xwd) compared in 5-bit steps (each
// channel v >> 3) with VRAM's displayed area. At 1x, in a window of the
// display's size, the shot equals the same run's --vram-raw pixel for
// pixel and meets the drawing comparison classes against the software
// run's displayed area; at 2x and 4x, in a window of the display times the
// scale, the shot box-averaged to 1x meets the picture tolerance against
// the software run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/gpu_modes_scene.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"
#include "tests/support/vram_classes.h"
#include "tests/support/xvfb_display.h"
#include "tests/support/xwd_image.h"

namespace {

namespace vk = vram_classes;

constexpr int kW = 320, kH = 240;
constexpr const char *kLavapipe = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";

struct Program {
    const char *name;
    bool demo;
    bool uniform_class;  // compared where the software picture is uniform (else by the mean)
};
const Program kPrograms[] = {
    {"gpu_prims", false, true}, {"gpu_ot", false, true}, {"gpu_modes", false, false}, {"demo", true, false}};

// The regions in which a Vulkan run meets the software run, as in
// tests/vk-vram: the 24-bit frame of gpu_modes is kept as the guest wrote
// it.
std::vector<vk::RegionClass> regions_of(const std::string &name) {
    if (name == "gpu_prims")
        return {{"Gouraud triangle", {192, 0, 33, 33}, vk::Class::TwoStep},
                {"half blend", {160, 64, 16, 16}, vk::Class::OneStep}};
    if (name == "gpu_ot")
        return {{"the list's primitives", {0, 0, 128, 64}, vk::Class::EdgeOnly, 0, 2},
                {"the same by CPU stores", {256, 0, 128, 64}, vk::Class::EdgeOnly, 0, 2}};
    if (name == "gpu_modes") {
        std::vector<vk::RegionClass> t = gpu_modes_scene::regions();
        for (vk::RegionClass &c : t)
            if (std::string(c.name) == "24-bit frame") c.cls = vk::Class::Exact;
        return t;
    }
    return {{"the demo's frame", {}, vk::Class::EdgeOnly, 0, 2, 10}};
}

// A picture in 5-bit steps, kW x kH x 3 channels.
using Steps = std::vector<int>;

struct RunOut {
    std::vector<uint16_t> vram;  // 1024 x 512 words
    XwdImage shot;
};

RunOut run(ScratchDir &dir, const Program &p, const std::string &renderer_args, bool present) {
    const std::string tag = std::string(p.name) + std::to_string(std::hash<std::string>{}(renderer_args) % 1000);
    const std::string raw = dir.file(tag + ".raw"), xwd = dir.file(tag + ".xwd");
    const std::string what = p.demo ? "--disc " + shell_word(std::string(PSX_GUEST_DIR) + "/disc/demo.cue") + "--frames 120 "
                                    : "--exe " + shell_word(std::string(PSX_GUEST_DIR) + "/" + p.name + ".exe") +
                                          "--until-tty '" + p.name + " done' ";
    const std::string env =
        std::string("SDL_VIDEO_DRIVER=x11 VK_DRIVER_FILES=") + kLavapipe + " VK_ICD_FILENAMES=" + kLavapipe + " ";
    const ToolRun r = run_tool(p.demo ? PSX_HEADLESS_DEMO : PSX_HEADLESS,
                               what + renderer_args + " --vram-raw " + shell_word(raw) +
                                   (present ? " --screenshot " + shell_word(xwd) : std::string()),
                               env);
    EXPECT_EQ(r.status, 0) << r.output;
    RunOut out;
    const std::vector<uint8_t> bytes = read_bytes(raw);
    out.vram.resize(bytes.size() / 2);
    for (size_t i = 0; i < out.vram.size(); ++i) out.vram[i] = uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    std::string why;
    if (present) {
        EXPECT_TRUE(xwd_decode(read_bytes(xwd), &out.shot, &why)) << why;
    }
    return out;
}

// VRAM's kW x kH area at (0, y) in 5-bit steps.
Steps area_of(const std::vector<uint16_t> &vram, int y0) {
    Steps s;
    if (vram.size() != 1024u * 512u) return s;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint16_t w = vram[size_t(y0 + y) * 1024 + size_t(x)];
            s.insert(s.end(), {w & 31, w >> 5 & 31, w >> 10 & 31});
        }
    return s;
}

// The shot box-averaged to kW x kH, in 5-bit steps.
Steps shot_steps(const RunOut &r, int scale) {
    Steps s;
    if (r.shot.width != kW * scale || r.shot.height != kH * scale) return s;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int j = 0; j < scale; ++j)
                    for (int i = 0; i < scale; ++i) sum += r.shot.at(x * scale + i, y * scale + j)[c] >> 3;
                s.push_back(int(std::lround(double(sum) / double(scale * scale))));
            }
    return s;
}

// VRAM words holding only a kW x kH picture at (0, y0), without bit 15.
std::vector<uint16_t> displayed_only(const std::vector<uint16_t> &vram, int y0) {
    std::vector<uint16_t> out(1024u * 512u, 0);
    if (vram.size() != out.size()) return out;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const size_t at = size_t(y0 + y) * 1024 + size_t(x);
            out[at] = uint16_t(vram[at] & 0x7FFF);
        }
    return out;
}

std::vector<uint16_t> shot_as_vram(const Steps &shot, int y0) {
    std::vector<uint16_t> out(1024u * 512u, 0);
    if (shot.size() != size_t(kW) * kH * 3) return out;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const size_t i = size_t(y * kW + x) * 3;
            out[size_t(y0 + y) * 1024 + size_t(x)] = uint16_t(shot[i] | shot[i + 1] << 5 | shot[i + 2] << 10);
        }
    return out;
}

int differing(const Steps &a, const Steps &b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (size_t i = 0; i < a.size(); i += 3) n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
    return n;
}

// The demo draws into two buffers (y 0 and 240) and shows the one it
// finished; the other programs show y 0.
int shown_y(const Program &p, const RunOut &vk1) {
    if (!p.demo) return 0;
    return differing(shot_steps(vk1, 1), area_of(vk1.vram, 240)) == 0 ? 240 : 0;
}

testing::AssertionResult within_tolerance(const Program &p, const Steps &shot, const Steps &soft) {
    if (shot.size() != soft.size() || shot.empty()) return testing::AssertionFailure() << "no picture";
    if (p.uniform_class) {
        // Where the software picture is uniform over a pixel's 3x3
        // neighbourhood: within one step per channel.
        for (int y = 1; y + 1 < kH; ++y)
            for (int x = 1; x + 1 < kW; ++x) {
                bool uniform = true;
                for (int j = -1; j <= 1 && uniform; ++j)
                    for (int i = -1; i <= 1 && uniform; ++i)
                        for (int c = 0; c < 3; ++c)
                            uniform = uniform &&
                                      soft[size_t((y + j) * kW + x + i) * 3 + c] == soft[size_t(y * kW + x) * 3 + c];
                if (!uniform) continue;
                for (int c = 0; c < 3; ++c) {
                    const size_t at = size_t(y * kW + x) * 3 + c;
                    if (std::abs(shot[at] - soft[at]) > 1)
                        return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") channel " << c << ": "
                                                           << shot[at] << " against " << soft[at];
                }
            }
        return testing::AssertionSuccess();
    }
    double total = 0;
    int far = 0;
    for (size_t i = 0; i < shot.size(); i += 3) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
            total += std::abs(shot[i + c] - soft[i + c]);
            worst = std::max(worst, std::abs(shot[i + c] - soft[i + c]));
        }
        far += worst > 4;
    }
    const double mean = total / double(shot.size()), share = double(far) / double(kW * kH);
    if (mean <= 0.5 && share <= 0.05) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "mean difference " << mean << " steps, " << share * 100
                                       << " % of pixels more than 4 steps off";
}

class VkHeadlessPresent : public testing::TestWithParam<Program> {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(xvfb_use_display(PSX_XVFB_DIR, &why)) << why;
    }
};

TEST_P(VkHeadlessPresent, ScreenshotsMatchTheDisplayedVram) {
    const Program p = GetParam();
    ScratchDir dir(std::string("vk_present_runner_") + p.name);
    ASSERT_TRUE(dir.ok());
    const RunOut vk1 = run(dir, p, "--renderer vulkan --present --window 320x240", true);
    const int y = shown_y(p, vk1);
    ASSERT_EQ(differing(shot_steps(vk1, 1), area_of(vk1.vram, y)), 0) << "1x, the display at y " << y;

    const RunOut soft = run(dir, p, "--renderer software", false);
    const std::vector<uint16_t> before(1024u * 512u, 0);
    EXPECT_EQ(vk::picture_meets(regions_of(p.name), before.data(), displayed_only(soft.vram, y).data(),
                                shot_as_vram(shot_steps(vk1, 1), y).data()),
              "")
        << "1x against the software run";
    const Steps soft_area = area_of(soft.vram, y);
    for (int scale : {2, 4}) {
        const std::string window = std::to_string(kW * scale) + "x" + std::to_string(kH * scale);
        const RunOut vk =
            run(dir, p, "--renderer vulkan --scale " + std::to_string(scale) + " --present --window " + window, true);
        EXPECT_TRUE(within_tolerance(p, shot_steps(vk, scale), soft_area)) << scale << "x";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, VkHeadlessPresent, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program> &i) { return std::string(i.param.name); });

}  // namespace
