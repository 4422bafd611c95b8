// The automatic UI squash end to end: guest/ws_ui draws a shaded scene and,
// in the last ordering-table slot, three yellow 12x12 icons at x 272, 288
// and 304 (y 20) through a linked-list DMA on a 320x240 display, run by
// psx-headless with a game.toml that turns auto_ui_squash on and every
// frame counted as gameplay (PSX_WS_FORCE_2D=1). In 16:9 squash (3/4) the
// three icons, one group spanning 272..316, anchor at the right edge and
// come out at 320 + (x - 320) 3/4 (half away from zero), 9 wide: columns
// 284-292, 296-304 and 308-316; the scene is left as it is. At 4:3 the
// picture is the one without widescreen.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/guest_game_run.h"
#include "tests/support/png15.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace {

constexpr uint16_t kYellow = 31 | 31 << 5;

class AutoUiEndToEnd : public ::testing::Test {
protected:
    ScratchDir dir{"ws_ui_e2e"};

    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        std::ofstream(dir.file("ws_ui.toml")) << "[game]\nname = \"ws_ui\"\nexe = \"" << exe()
                                               << "\"\n\n[recompiler]\nseeds = \"none\"\nout_dir = \"generated\"\n\n"
                                                  "[widescreen]\nauto_ui_squash = true\n";
    }
    static std::string exe() { return std::string(PSX_GUEST_DIR) + "/ws_ui.exe"; }

    // VRAM after the run with the given widescreen options.
    Png15 vram(const std::string &name, const std::string &options) {
        const std::string png = dir.file(name + ".png");
        const GuestGameRun o =
            run_guest_game(PSX_HEADLESS, exe(), dir.file("ws_ui.toml"), false, options + " --vram-png " + shell_word(png), dir);
        EXPECT_EQ(o.status, 0) << o.output;
        EXPECT_EQ(o.tty, "ws_ui done\n") << o.output;
        Png15 p;
        EXPECT_TRUE(p.load(png)) << o.output;
        return p;
    }
    static std::vector<int> yellow_columns(const Png15 &p, int y) {
        std::vector<int> cols;
        for (int x = 0; x < 320; ++x)
            if (p.at(x, y) == kYellow) cols.push_back(x);
        return cols;
    }
    static std::vector<int> span(std::initializer_list<std::pair<int, int>> ranges) {
        std::vector<int> cols;
        for (const auto &[a, b] : ranges)
            for (int x = a; x <= b; ++x) cols.push_back(x);
        return cols;
    }
};

TEST_F(AutoUiEndToEnd, IconsAreSqueezedTowardsTheRightEdgeIn169) {
    const Png15 plain = vram("plain", ""), wide = vram("squash", "--widescreen 16:9");
    ASSERT_EQ(plain.width, 1024);
    ASSERT_EQ(wide.width, 1024);
    EXPECT_EQ(yellow_columns(plain, 25), span({{272, 283}, {288, 299}, {304, 315}}));
    for (int y = 20; y < 32; ++y)
        EXPECT_EQ(yellow_columns(wide, y), span({{284, 292}, {296, 304}, {308, 316}})) << "row " << y;
    EXPECT_TRUE(yellow_columns(wide, 32).empty());
    int differ = 0, scene = 0;
    for (int y = 40; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            differ += plain.at(x, y) != wide.at(x, y);
            scene += plain.at(x, y) != 0;
        }
    EXPECT_GT(scene, 20000);
    EXPECT_EQ(differ, 0) << "the scene is not squeezed";
}

TEST_F(AutoUiEndToEnd, At43ThePictureIsTheOneWithoutWidescreen) {
    const Png15 plain = vram("plain", ""), narrow = vram("narrow", "--widescreen 4:3");
    ASSERT_EQ(plain.width, narrow.width);
    ASSERT_EQ(plain.height, narrow.height);
    int differ = 0;
    for (int y = 0; y < plain.height; ++y)
        for (int x = 0; x < plain.width; ++x) differ += plain.at(x, y) != narrow.at(x, y);
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(yellow_columns(narrow, 25), span({{272, 283}, {288, 299}, {304, 315}}));
}

}  // namespace
