// The wide pictures in psx-headless with the debug server: guest/ws_triangle
// (a triangle wider than the picture) under --widescreen 16:9 --ws-native
// on OpenGL (Mesa's llvmpipe in a window of the tests' X server) at scales
// 1 and 2, held at the end of its run: wide_shot gives the displayed frame
// at the width the widescreen setting gives the 320 columns, screenshot the
// same file, wide_full the whole wide surface of 512 rows, and
// screenshot_wide_hires that surface's band of displayed rows.
#include <gtest/gtest.h>

#include <string>

#include "png_read.h"
#include "served_run.h"
#include "tests/support/xvfb_display.h"

namespace {

using namespace served_run;

// The columns 16:9 adds to each side of a picture w wide, rounded to the
// nearest: w (3 x 16 - 4 x 9) / (8 x 9).
int extra_per_side(int w) { return (4 * 9 + (3 * 16 - 4 * 9) * w) / (8 * 9); }

class PictureWide : public testing::TestWithParam<int> {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(xvfb_use_display(PSX_XVFB_DIR, &why)) << why;
    }
};

TEST_P(PictureWide, WideSurfacesOfTheTriangleOnOpenGl) {
    const int scale = GetParam();
    ScratchDir dir("debug_picture_wide");
    ASSERT_TRUE(dir.ok());
    ServedRun run = start_served(dir,
                                 "--exe " + shell_word(guest("ws_triangle.exe")) +
                                     "--until-exit --frames 200 --interp --renderer opengl --scale " +
                                     std::to_string(scale) + " --widescreen 16:9 --ws-native --debug-linger-ms 120000",
                                 "PSX_WS_FORCE_2D=1 SDL_VIDEO_DRIVER=x11 ");
    ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    ASSERT_TRUE(wait_for_run_end(run)) << dir.read("out.txt");
    ASSERT_NE(dir.read("out.txt").find("renderer = opengl"), std::string::npos) << dir.read("out.txt");

    const int wide = 320 + 2 * extra_per_side(320);
    JsonValue nw = ask(run, cmd("ws_nw"));
    EXPECT_EQ(nw["nw_extra"].number, wide - 320);

    JsonValue shot = ask(run, cmd("wide_shot", path_key(dir.file("shot.png"))));
    ASSERT_TRUE(shot["ok"].boolean) << shot["error"].text << dir.read("err.txt");
    EXPECT_EQ(shot["width"].number, wide * scale);
    EXPECT_EQ(shot["height"].number, 240 * scale);
    const png_read::Image img = png_read::decode(dir.read("shot.png"));
    ASSERT_TRUE(img.ok) << img.error;
    EXPECT_EQ(img.width, uint32_t(wide * scale));
    // The triangle reaches into both margins: neither is only the clear colour.
    auto column_lit = [&](uint32_t x) {
        for (uint32_t y = 0; y < img.height; ++y)
            if (img.r(x, y) || img.g(x, y) || img.b(x, y)) return true;
        return false;
    };
    bool left = false, right = false;
    for (uint32_t x = 0; x < uint32_t(extra_per_side(320) * scale); ++x) {
        left = left || column_lit(x);
        right = right || column_lit(img.width - 1 - x);
    }
    EXPECT_TRUE(left && right) << "the triangle's ends in the margins";

    // With native-wide width in force, screenshot is wide_shot.
    ASSERT_TRUE(ask(run, cmd("screenshot", path_key(dir.file("same.png"))))["ok"].boolean);
    EXPECT_EQ(dir.read("same.png"), dir.read("shot.png"));

    JsonValue full = ask(run, cmd("wide_full", path_key(dir.file("full.png"))));
    ASSERT_TRUE(full["ok"].boolean) << full["error"].text;
    EXPECT_EQ(full["width"].number, wide * scale);
    EXPECT_EQ(full["height"].number, 512 * scale);
    const png_read::Image whole = png_read::decode(dir.read("full.png"));
    ASSERT_TRUE(whole.ok) << whole.error;
    EXPECT_EQ(whole.height, uint32_t(512 * scale));

    JsonValue band = ask(run, cmd("screenshot_wide_hires", path_key(dir.file("band.png"))));
    ASSERT_TRUE(band["ok"].boolean) << band["error"].text;
    EXPECT_EQ(band["width"].number, wide * scale);
    EXPECT_EQ(band["height"].number, 240 * scale);
    EXPECT_EQ(band["scale"].number, scale);
    const png_read::Image rows = png_read::decode(dir.read("band.png"));
    ASSERT_TRUE(rows.ok) << rows.error;
    run.child->stop(SIGKILL, 10);
}

INSTANTIATE_TEST_SUITE_P(Scales, PictureWide, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int> &i) { return "x" + std::to_string(i.param); });

}  // namespace
