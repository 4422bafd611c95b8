// The cull sites end to end: guest/ws_cull's tests (an SLTI against 320, a
// BLTZ, a bias ADDIU, a signed-bound LUI, a keep SLT, clip-edge loads and
// the other kinds) at the addresses its game.toml lists, translated from
// that game.toml and run by its headless runner with --game-config on the
// same file, natively and with the interpreter forced. Without widescreen
// and at 4:3 it prints the plain answers; at 16:9 squash with every frame
// gameplay the widened ones (M = 53), and its RTPS lands 3/4 as far right
// of OFX. Translated and interpreted runs print the same text and take the
// same cycles. game.toml files the reader refuses stop the runner.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/guest_game_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace {

const char kPlain[] =
    "ws_cull cmp slti=0 slti_lower=1 range=0 vxrange=0 depth=0\n"
    "ws_cull add bias=110 bias_lower=90 left=-160 right=160 player=0x01400000\n"
    "ws_cull keep slt=0 sltiu=1 negsub=-20 bltz=1 bgez=0 bne=1\n"
    "ws_cull load edge=0,320,100 half=320 plane=4096 xclip=200\n"
    "ws_cull rtps sx=260 sy=170\n"
    "ws_cull done\n";

// M = A = 53: 330 < 373; -20 < -53 no; 340 < 426; (-10 + 53) < 426;
// 350 < 300 * 48 / 36 = 400; 110 + 53; 90 - 53; -160 - 53; 160 + 53;
// 320 * 426 / 320; kept 1 and 0; -(53 + 20); -40 < -53 no; -40 >= -53;
// BNE kept untaken; 0 -> -53, 320 -> 373; 4096 * 36 / 48; no x clip;
// SX = 160 + 100 * 3 / 4.
const char kWidened[] =
    "ws_cull cmp slti=1 slti_lower=0 range=1 vxrange=1 depth=1\n"
    "ws_cull add bias=163 bias_lower=37 left=-213 right=213 player=0x01aa0000\n"
    "ws_cull keep slt=1 sltiu=0 negsub=-73 bltz=0 bgez=1 bne=0\n"
    "ws_cull load edge=-53,373,100 half=373 plane=3072 xclip=2147483647\n"
    "ws_cull rtps sx=235 sy=170\n"
    "ws_cull done\n";

class WsCullEndToEnd : public ::testing::Test {
protected:
    ScratchDir dir{"ws_cull_e2e"};
    static std::string guest(const char *name) { return std::string(PSX_GUEST_DIR) + "/" + name; }

    GuestGameRun run(const std::string &extra, bool interp, const std::string &config = guest("ws_cull.toml")) {
        return run_guest_game(PSX_HEADLESS_WS_CULL, guest("ws_cull.exe"), config, interp, extra, dir);
    }

    void expect_both(const std::string &extra, const char *want) {
        const GuestGameRun native = run(extra, false), interp = run(extra, true);
        ASSERT_EQ(native.status, 0) << native.output;
        ASSERT_EQ(interp.status, 0) << interp.output;
        EXPECT_EQ(native.tty, want) << "translated, " << extra;
        EXPECT_EQ(interp.tty, want) << "interpreted, " << extra;
        EXPECT_EQ(native.cycles, interp.cycles) << extra;
        // The sites really ran translated, and in the interpreter.
        EXPECT_GT(interp.interpreted, native.interpreted + 1000) << native.output;
    }

    std::string write(const std::string &name, const std::string &text) {
        std::ofstream(dir.file(name)) << text;
        return dir.file(name);
    }
};

TEST_F(WsCullEndToEnd, WithoutWidescreenAndAt4By3TheAnswersArePlain) {
    expect_both("", kPlain);
    expect_both("--widescreen 4:3", kPlain);
}

TEST_F(WsCullEndToEnd, At16By9SquashTheAnswersAreWidened) { expect_both("--widescreen 16:9", kWidened); }

TEST_F(WsCullEndToEnd, NativeWideWidensTheCullsButNotTheProjection) {
    // Native-wide at 16:9: M = 320 * (48 - 36) / 72 = 53 as well, while
    // the GTE keeps the 4:3 projection.
    std::string want = kWidened;
    want.replace(want.find("sx=235"), 6, "sx=260");
    const GuestGameRun native = run("--widescreen 16:9 --ws-native", false);
    const GuestGameRun interp = run("--widescreen 16:9 --ws-native", true);
    EXPECT_EQ(native.tty, want);
    EXPECT_EQ(interp.tty, want);
    EXPECT_EQ(native.cycles, interp.cycles);
}

TEST_F(WsCullEndToEnd, AGameConfigTheReaderRefusesStopsTheRunner) {
    struct Case {
        const char *what, *text;
        const char *message;  // a part of the reader's message
    };
    const std::string exe = guest("ws_cull.exe");
    const std::string head = "[game]\nname = \"x\"\nexe = \"" + exe + "\"\n\n[recompiler]\nseeds = \"none\"\n";
    const Case cases[] = {
        {"a syntax error", "[game\n", ""},
        {"a keep site that is no compare",
         "[[widescreen.cull.keep]]\naddress = \"80010000\"\nexpected = \"24020001\"\nresult = 1\n",
         "[[widescreen.cull.keep]] expected must be SLT/SLTU/SLTI/SLTIU"},
        {"a guard out of range", "[widescreen.cull]\nguard_pixels = 300\n", "guard_pixels must be in [0, 256]"},
    };
    for (const Case &c : cases) {
        const std::string path = write("game.toml", c.what == std::string("a syntax error") ? c.text : head + c.text);
        const GuestGameRun o = run("", false, path);
        EXPECT_EQ(o.status, 2) << c.what << ": " << o.output;
        EXPECT_NE(o.output.find("psx-headless: "), std::string::npos) << c.what;
        EXPECT_NE(o.output.find(path), std::string::npos) << c.what << ": the file is named: " << o.output;
        EXPECT_NE(o.output.find(c.message), std::string::npos) << c.what << ": " << o.output;
        EXPECT_EQ(o.output.find("summary:"), std::string::npos) << c.what << ": nothing ran";
    }
    const GuestGameRun missing = run("", false, dir.file("none.toml"));
    EXPECT_EQ(missing.status, 2) << missing.output;
    EXPECT_NE(missing.output.find(dir.file("none.toml")), std::string::npos) << missing.output;
}

}  // namespace
