// The 2D picture end to end: guest/ws_2d draws a 20x16 HUD rectangle at
// (300, 100) and a full-screen backdrop quad through a linked-list DMA on a
// 320x240 display, then stores the backdrop x 0 with the SH at its listed
// backdrop x site and prints it. Its runner's units are translated from
// ws_2d.toml (nw_hud_corners, nw_backdrop, the site), which --game-config
// hands to the runtime too. With every frame gameplay (PSX_WS_FORCE_2D=1):
// native-wide 16:9 puts the rectangle at columns 406-425 of the 426-wide
// surface (300 + 53, on the surface + 53) and the backdrop over all 426
// columns; squash 16:9 stores x 40, native-wide -53, 4:3 and no widescreen
// 0; translated and interpreted runs print the same and take the same
// cycles.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/png15.h"
#include "tests/support/guest_game_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace {

constexpr uint16_t kYellow = 31 | 31 << 5, kBlue = 31 << 10;

class Ws2dEndToEnd : public ::testing::Test {
protected:
    ScratchDir dir{"ws_2d_e2e"};
    static std::string guest(const char *name) { return std::string(PSX_GUEST_DIR) + "/" + name; }

    GuestGameRun run(const std::string &extra, bool interp, const std::string &config = guest("ws_2d.toml")) {
        return run_guest_game(PSX_HEADLESS_WS_2D, guest("ws_2d.exe"), config, interp, extra, dir);
    }

    // Translated and interpreted: both print x and take the same cycles.
    void expect_x(const std::string &extra, int x) {
        const GuestGameRun native = run(extra, false), interp = run(extra, true);
        ASSERT_EQ(native.status, 0) << native.output;
        ASSERT_EQ(interp.status, 0) << interp.output;
        const std::string want = "ws_2d backdrop x=" + std::to_string(x) + "\nws_2d done\n";
        EXPECT_EQ(native.tty, want) << "translated, " << extra;
        EXPECT_EQ(interp.tty, want) << "interpreted, " << extra;
        EXPECT_EQ(native.cycles, interp.cycles) << extra;
        EXPECT_GT(interp.interpreted, native.interpreted + 1000) << "the program ran translated";
    }

    // The wide picture of a native-wide 16:9 run with the given game.toml.
    Png15 wide_picture(const std::string &config, bool interp) {
        const std::string png = dir.file(interp ? "wide_interp.png" : "wide.png");
        const GuestGameRun o = run("--widescreen 16:9 --ws-native --wide-png " + shell_word(png), interp, config);
        EXPECT_EQ(o.status, 0) << o.output;
        EXPECT_EQ(o.tty, "ws_2d backdrop x=-53\nws_2d done\n");
        Png15 p;
        EXPECT_TRUE(p.load(png)) << o.output;
        return p;
    }
};

TEST_F(Ws2dEndToEnd, NativeWideMovesTheHudToTheRightEdgeAndStretchesTheBackdrop) {
    for (bool interp : {false, true}) {
        const Png15 w = wide_picture(guest("ws_2d.toml"), interp);
        ASSERT_EQ(w.width, 426);
        ASSERT_EQ(w.height, 240);
        int wrong = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 426; ++x) {
                const bool hud = x >= 406 && y >= 100 && y < 116;
                if (w.at(x, y) != (hud ? kYellow : kBlue) && ++wrong <= 5)
                    ADD_FAILURE() << (interp ? "interpreted" : "translated") << ": pixel (" << x << ", " << y
                                  << ") = " << w.at(x, y);
            }
        EXPECT_EQ(wrong, 0) << (interp ? "interpreted" : "translated");
    }
}

TEST_F(Ws2dEndToEnd, WithoutTheHudAndBackdropSwitchesBothStayInThePicture) {
    std::ifstream in(guest("ws_2d.toml"));
    std::stringstream text;
    text << in.rdbuf();
    std::string toml = text.str();
    for (const char *key : {"nw_hud_corners = true", "nw_backdrop = true"}) {
        const size_t at = toml.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        toml.replace(at + std::string(key).size() - 4, 4, "false");
    }
    const std::string path = dir.file("plain.toml");
    std::ofstream(path) << toml;
    const Png15 w = wide_picture(path, false);
    ASSERT_EQ(w.width, 426);
    EXPECT_EQ(w.at(353 + 5, 108), kYellow) << "300 on the surface + 53";
    EXPECT_EQ(w.at(410, 108), 0) << "the margin shows the black fill";
    EXPECT_EQ(w.at(53, 50), kBlue);
    EXPECT_EQ(w.at(52, 50), 0);
    EXPECT_EQ(w.at(373, 50), 0);
}

TEST_F(Ws2dEndToEnd, TheBackdropXIsSqueezedInSquashAndPlainAt43) {
    expect_x("--widescreen 16:9", 40);
    expect_x("--widescreen 4:3", 0);
    expect_x("", 0);
}

}  // namespace
