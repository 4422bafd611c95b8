// Native-wide frames drawn and read back end to end: guest/ws_triangle
// draws the triangle (-100,40) (420,100) (100,200) on a 320x240 display,
// run by psx-headless with --widescreen 16:9 --ws-native. With every frame
// counted as gameplay (PSX_WS_FORCE_2D=1) the display shows the same 4:3
// picture as without widescreen, and the wide surface, 320 + 2 x 53 = 426
// columns, holds the whole triangle mapped by x + 53 and clipped to the
// surface, pixel for pixel as the rasteriser's edge rule gives it. Without
// a gameplay signal the frames stay 4:3 and no surface exists.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/png15.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace {

constexpr uint16_t kYellow = 31 | 31 << 5;

// Coverage of a triangle by the software rasteriser's rule: rows from the
// top vertex's y to the bottom one's, the bottom row left out; each edge's
// x at row y in 32.32 fixed point with its slope rounded away from zero by
// (h - 1) / h and a bias of 0xFFFFF800; pixels left <= x < right.
struct Tri {
    int x[3], y[3];
};

int64_t edge_x(int x0, int y0, int x1, int y1, int y) {
    const int64_t dx = x1 - x0, h = y1 - y0;
    int64_t slope = 0;
    if (h > 0) {
        const int64_t n = dx * (int64_t(1) << 32);
        slope = (dx > 0 ? n + (h - 1) : dx < 0 ? n - (h - 1) : 0) / h;
    }
    const int64_t fixed = (int64_t(x0) << 32) + slope * (y - y0) + int64_t(0xFFFFF800);
    return fixed >> 32;
}

bool covered(const Tri &t, int px, int py) {
    int order[3] = {0, 1, 2};
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            if (t.y[order[j]] < t.y[order[i]]) std::swap(order[i], order[j]);
    const int a = order[0], b = order[1], c = order[2];
    if (py < t.y[a] || py >= t.y[c]) return false;
    const int64_t lx = edge_x(t.x[a], t.y[a], t.x[c], t.y[c], py);
    const int64_t sx = py < t.y[b] ? edge_x(t.x[a], t.y[a], t.x[b], t.y[b], py)
                                   : edge_x(t.x[b], t.y[b], t.x[c], t.y[c], py);
    return std::min(lx, sx) <= px && px < std::max(lx, sx);
}

class EndToEnd : public ::testing::Test {
protected:
    ScratchDir dir{"ws_e2e"};
    ToolRun run(const std::string &extra, const std::string &env = "") {
        return run_tool(PSX_HEADLESS,
                        "--exe " + shell_word(std::string(PSX_GUEST_DIR) + "/ws_triangle.exe") +
                            "--until-exit --frames 200 " + extra,
                        env);
    }
};

TEST_F(EndToEnd, NativeWideFramesKeepThe43PictureAndFillTheWideSurface) {
    const std::string plain = dir.file("plain.png"), shown = dir.file("shown.png"),
                      wide = dir.file("wide.png");
    const ToolRun base = run("--display-png " + shell_word(plain));
    ASSERT_EQ(base.status, 0) << base.output;
    const ToolRun r = run("--widescreen 16:9 --ws-native --display-png " + shell_word(shown) +
                              "--wide-png " + shell_word(wide),
                          "PSX_WS_FORCE_2D=1 ");
    ASSERT_EQ(r.status, 0) << r.output;

    Png15 a, b, w;
    ASSERT_TRUE(a.load(plain));
    ASSERT_TRUE(b.load(shown));
    ASSERT_TRUE(w.load(wide));
    EXPECT_EQ(a.width, 320);
    EXPECT_EQ(a.height, 240);
    EXPECT_EQ(b.width, a.width);
    EXPECT_TRUE(a.pixels == b.pixels) << "the 4:3 picture is the same";

    ASSERT_EQ(w.width, 426);
    ASSERT_EQ(w.height, 240);
    const Tri vram{{-100, 420, 100}, {40, 100, 200}};
    const Tri mapped{{-100 + 53, 420 + 53, 100 + 53}, {40, 100, 200}};
    int in_picture = 0, in_margins = 0, wrong = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 426; ++x) {
            const bool want = covered(mapped, x, y);
            if ((w.at(x, y) == kYellow) != want || (!want && w.at(x, y) != 0)) {
                if (++wrong <= 5) ADD_FAILURE() << "wide pixel (" << x << ", " << y << ")";
            }
            if (want) (x < 53 || x >= 373 ? in_margins : in_picture)++;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(in_margins, 1000) << "the triangle reaches into both margins";
    // The 4:3 part of the wide surface is the display picture itself.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            if (b.at(x, y) != w.at(x + 53, y) || (b.at(x, y) == kYellow) != covered(vram, x, y)) {
                ADD_FAILURE() << "picture pixel (" << x << ", " << y << ")";
                return;
            }
}

TEST_F(EndToEnd, WithoutGameplayTheFramesStay43AndNoSurfaceExists) {
    const std::string shown = dir.file("shown.png"), wide = dir.file("wide.png");
    const ToolRun r = run("--widescreen 16:9 --ws-native --display-png " + shell_word(shown) +
                          "--wide-png " + shell_word(wide));
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(wide + ": no wide surface holds the displayed frame buffer"),
              std::string::npos)
        << r.output;
    Png15 b;
    EXPECT_TRUE(b.load(shown)) << "the other outputs are written";
    EXPECT_FALSE(std::filesystem::exists(wide));
}

TEST_F(EndToEnd, TheWidescreenOptionRefusesAMalformedAspect) {
    for (const char *bad : {"16", "16:0", "0:9", "16:x", "-16:9", "2000:9"}) {
        const ToolRun r = run(std::string("--widescreen ") + bad);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.output.find("--widescreen: '" + std::string(bad) + "' is not NUM:DEN"),
                  std::string::npos)
            << r.output;
    }
}

}  // namespace
