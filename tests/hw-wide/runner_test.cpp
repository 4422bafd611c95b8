// psx-headless in native-wide 16:9 from game start (--widescreen 16:9
// --ws-native --wide-png) through each hardware renderer at 1x, the wide
// surface of the displayed framebuffer against the software renderer's:
// guest/ws_native (double buffering, full-width backdrops opaque and
// semi-transparent, flat and raw-textured geometry past both edges, a
// shaded blended triangle), guest/ws_triangle and guest/ws_2d (a stretched
// full-width backdrop and a HUD in the margin), all interpreted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>

#include "tests/support/png15.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"
#include "tests/support/xvfb_display.h"

namespace {

constexpr const char *kLavapipe = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";

struct Program {
    const char *name;
    const char *config;  // game.toml beside it, or null
};
void PrintTo(const Program &p, std::ostream *os) { *os << p.name; }

class HwWideRunner : public testing::TestWithParam<Program> {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(xvfb_use_display(PSX_XVFB_DIR, &why)) << why;
    }

    // The wide picture of one renderer's run.
    Png15 wide(ScratchDir &dir, const Program &p, const char *renderer, int scale = 1) {
        const std::string guest = std::string(PSX_GUEST_DIR) + "/";
        const std::string png = dir.file(std::string(renderer) + std::to_string(scale) + ".png");
        std::string args = "--exe " + shell_word(guest + p.name + ".exe") + "--until-exit --frames 200 --interp ";
        if (p.config) args += "--game-config " + shell_word(guest + p.config);
        args += "--renderer " + std::string(renderer) + " --scale " + std::to_string(scale) +
                " --widescreen 16:9 --ws-native --wide-png " + shell_word(png);
        // Every frame counts as gameplay, as in the programs' own tests.
        std::string env = "PSX_WS_FORCE_2D=1 ";
        if (std::string(renderer) == "vulkan")
            env += std::string("SDL_VIDEO_DRIVER=x11 VK_DRIVER_FILES=") + kLavapipe + " VK_ICD_FILENAMES=" + kLavapipe +
                   " ";
        else
            env += "SDL_VIDEO_DRIVER=offscreen ";
        const ToolRun r = run_tool(PSX_HEADLESS, args, env);
        EXPECT_EQ(r.status, 0) << renderer << ": " << r.output;
        Png15 out;
        EXPECT_TRUE(out.load(png)) << renderer << ": " << r.output;
        return out;
    }
};

// One step of a channel in 5 bits.
int worst_step(uint16_t a, uint16_t b) {
    int worst = 0;
    for (int shift : {0, 5, 10}) worst = std::max(worst, std::abs(int((a >> shift) & 31) - int((b >> shift) & 31)));
    return worst;
}

TEST_P(HwWideRunner, HardwareWideSurfacesEqualTheSoftwareOnes) {
    const Program p = GetParam();
    ScratchDir dir(std::string("hw_wide_runner_") + p.name);
    ASSERT_TRUE(dir.ok());
    const Png15 soft = wide(dir, p, "software");
    ASSERT_GT(soft.width, 320) << "the software run made no wide surface";
    for (const char *renderer : {"opengl", "vulkan"}) {
        const Png15 hw = wide(dir, p, renderer);
        ASSERT_EQ(hw.width, soft.width) << renderer;
        ASSERT_EQ(hw.height, soft.height) << renderer;
        size_t off = 0;
        for (size_t i = 0; i < soft.pixels.size(); ++i)
            if (worst_step(soft.pixels[i], hw.pixels[i]) > 1) ++off;
        EXPECT_LE(double(off), 0.005 * double(soft.pixels.size())) << renderer << ": " << off << " pixels off";
    }
}

// At scales 2 and 4 the surfaces box-averaged to 1x are within the present
// paths' picture tolerance of the software ones: a mean difference of at
// most half a step and at most 5 % of pixels more than 4 steps off.
TEST_P(HwWideRunner, ScaledSurfacesAveragedToOneXMeetThePictureTolerance) {
    const Program p = GetParam();
    ScratchDir dir(std::string("hw_wide_runner_scaled_") + p.name);
    ASSERT_TRUE(dir.ok());
    const Png15 soft = wide(dir, p, "software");
    ASSERT_GT(soft.width, 320);
    for (const char *renderer : {"opengl", "vulkan"})
        for (int n : {2, 4}) {
            const Png15 hw = wide(dir, p, renderer, n);
            ASSERT_EQ(hw.width, soft.width * n) << renderer << " at " << n;
            ASSERT_EQ(hw.height, soft.height * n) << renderer << " at " << n;
            double total = 0;
            size_t far = 0;
            for (int y = 0; y < soft.height; ++y)
                for (int x = 0; x < soft.width; ++x) {
                    double worst = 0;
                    for (int shift : {0, 5, 10}) {
                        double sum = 0;
                        for (int dy = 0; dy < n; ++dy)
                            for (int dx = 0; dx < n; ++dx) sum += (hw.at(x * n + dx, y * n + dy) >> shift) & 31;
                        const double d = std::abs(sum / double(n * n) - double((soft.at(x, y) >> shift) & 31));
                        total += d;
                        worst = std::max(worst, d);
                    }
                    far += worst > 4;
                }
            const double pixels = double(soft.pixels.size());
            EXPECT_LE(total / (3 * pixels), 0.5) << renderer << " at " << n;
            EXPECT_LE(double(far), 0.05 * pixels) << renderer << " at " << n;
        }
}

INSTANTIATE_TEST_SUITE_P(Programs, HwWideRunner,
                         testing::Values(Program{"ws_native", nullptr}, Program{"ws_triangle", nullptr},
                                         Program{"ws_2d", "ws_2d.toml"}),
                         [](const testing::TestParamInfo<Program> &i) { return std::string(i.param.name); });

}  // namespace
