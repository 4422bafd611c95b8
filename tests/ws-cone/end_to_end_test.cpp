// The angular tests end to end: guest/ws_cone's angle constant and
// aspect-cone compare at the addresses its game.toml lists, and its
// screen-bounds cull that only the interpreter's automatic detection finds,
// translated from that game.toml and run by its headless runner with
// --game-config on the same file (every frame gameplay), natively and with
// the interpreter forced.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/guest_game_run.h"
#include "tests/support/scratch_dir.h"

namespace {

const char kPlain[] = "ws_cone angle=512 cone=1,1 auto=0\nws_cone done\n";

// Native-wide 16:9, M = 53: the half-angle 512 widened to 604; the object
// ahead inside the widened cone (lateral 120 within 213 / 160 x 100), the
// one behind still culled; 330 < 320 + 53 where the compare is found.
const char kWidenedInterpreted[] = "ws_cone angle=604 cone=0,1 auto=1\nws_cone done\n";
const char kWidenedTranslated[] = "ws_cone angle=604 cone=0,1 auto=0\nws_cone done\n";

class WsConeEndToEnd : public ::testing::Test {
protected:
    ScratchDir dir{"ws_cone_e2e"};
    static std::string guest(const char *name) { return std::string(PSX_GUEST_DIR) + "/" + name; }

    GuestGameRun run(const std::string &extra, bool interp) {
        return run_guest_game(PSX_HEADLESS_WS_CONE, guest("ws_cone.exe"), guest("ws_cone.toml"), interp, extra, dir);
    }
};

TEST_F(WsConeEndToEnd, WithoutWidescreenAndAt4By3TheAnswersArePlain) {
    for (const char *extra : {"", "--widescreen 4:3"}) {
        const GuestGameRun native = run(extra, false), interp = run(extra, true);
        ASSERT_EQ(native.status, 0) << native.output;
        ASSERT_EQ(interp.status, 0) << interp.output;
        EXPECT_EQ(native.tty, kPlain) << "translated, " << extra;
        EXPECT_EQ(interp.tty, kPlain) << "interpreted, " << extra;
        EXPECT_EQ(native.cycles, interp.cycles) << extra;
        EXPECT_GT(interp.interpreted, native.interpreted + 1000) << "the sites ran interpreted";
    }
}

TEST_F(WsConeEndToEnd, NativeWideWidensTheSitesAndTheInterpreterFindsTheCull) {
    const GuestGameRun native = run("--widescreen 16:9 --ws-native", false);
    const GuestGameRun interp = run("--widescreen 16:9 --ws-native", true);
    ASSERT_EQ(native.status, 0) << native.output;
    ASSERT_EQ(interp.status, 0) << interp.output;
    EXPECT_EQ(native.tty, kWidenedTranslated);
    EXPECT_EQ(interp.tty, kWidenedInterpreted);
}

}  // namespace
