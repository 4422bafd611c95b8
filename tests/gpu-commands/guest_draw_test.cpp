// A guest program draws one primitive of each class (guest/gpu_prims) and
// the headless runner's pictures show them: every expected pixel below is
// worked out from the program's commands (positions, the fill rule that
// leaves out right and bottom edges, colours that are multiples of 8 so that
// each channel is exactly 5 bits, the texture formula, the half blend).
#include <gtest/gtest.h>

#include <string>

#include "tests/support/png15.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace {

constexpr uint16_t rgb15(int r, int g, int b) { return uint16_t(r | g << 5 | b << 10); }
constexpr uint16_t kRed = rgb15(31, 0, 0), kGreen = rgb15(0, 31, 0), kBlue = rgb15(0, 0, 31);
constexpr uint16_t texel(int u, int v) { return uint16_t((u + 1) | (v + 1) << 5); }

struct Pixel {
    const char *what;
    int x, y;
    uint16_t expected;
};

const Pixel kPixels[] = {
    {"fill corner", 0, 0, kRed},
    {"fill last pixel", 31, 15, kRed},
    {"right of the fill", 32, 0, 0},
    {"flat triangle inside", 70, 5, kGreen},
    {"flat triangle's top-left vertex", 64, 0, kGreen},
    {"beyond its hypotenuse", 90, 20, 0},
    {"flat quad", 129, 1, kBlue},
    {"flat quad's last pixel", 159, 31, kBlue},
    {"flat quad's right edge left out", 160, 16, 0},
    {"shaded triangle at its red vertex", 192, 0, kRed},
    {"uniform shaded quad", 270, 15, rgb15(16, 8, 4)},
    {"rectangle's last pixel", 19, 73, rgb15(31, 31, 0)},
    {"right of the rectangle", 20, 64, 0},
    {"dot", 40, 64, rgb15(0, 31, 31)},
    {"right of the dot", 41, 64, 0},
    {"8x8 sprite first", 48, 64, rgb15(31, 0, 31)},
    {"8x8 sprite last", 55, 71, rgb15(31, 0, 31)},
    {"16x16 sprite last", 79, 79, rgb15(16, 16, 16)},
    {"textured rectangle (0,0)", 96, 64, texel(0, 0)},
    {"textured rectangle (15,15)", 111, 79, texel(15, 15)},
    {"textured triangle (2,2)", 130, 66, texel(2, 2)},
    {"the texture itself", 512, 0, texel(0, 0)},
    {"half blend of red over blue", 165, 70, rgb15(15, 0, 15)},
    {"line start", 0, 100, rgb15(31, 31, 31)},
    {"line end (drawn)", 31, 100, rgb15(31, 31, 31)},
    {"past the line", 32, 100, 0},
    {"polyline first segment", 50, 100, kGreen},
    {"polyline second segment", 60, 110, kGreen},
    {"copied fill", 600, 0, kRed},
    {"copied fill's last pixel", 615, 7, kRed},
};

class GuestDraw : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new ScratchDir("gpu_prims");
        const std::string exe = std::string(PSX_GUEST_DIR) + "/gpu_prims.exe";
        ToolRun r = run_tool(PSX_HEADLESS, "--exe " + shell_word(exe) + "--until-tty 'gpu_prims done' --vram-png " +
                                               shell_word(dir_->file("vram.png")) + "--display-png " +
                                               shell_word(dir_->file("display.png")));
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(vram_.load(dir_->file("vram.png")));
        ASSERT_TRUE(display_.load(dir_->file("display.png")));
    }
    static void TearDownTestSuite() { delete dir_; }

    static ScratchDir *dir_;
    static Png15 vram_, display_;
};

ScratchDir *GuestDraw::dir_ = nullptr;
Png15 GuestDraw::vram_, GuestDraw::display_;

TEST_F(GuestDraw, EveryPrimitiveClassLeavesItsPixelsInVram) {
    ASSERT_EQ(vram_.width, 1024);
    ASSERT_EQ(vram_.height, 512);
    for (const Pixel &p : kPixels) EXPECT_EQ(vram_.at(p.x, p.y), p.expected) << p.what << " at " << p.x << "," << p.y;
}

// The display shows 320x240 from VRAM (0,0): the same pixels there.
TEST_F(GuestDraw, TheDisplayPictureIsTheDisplayedArea) {
    ASSERT_EQ(display_.width, 320);
    ASSERT_EQ(display_.height, 240);
    for (const Pixel &p : kPixels) {
        if (p.x < 320 && p.y < 240) {
            EXPECT_EQ(display_.at(p.x, p.y), p.expected) << p.what;
        }
    }
}

}  // namespace
