// The turbo-load decision over loading patterns from a loading-state
// double: when turbo loads engage and release, what stops them, the HLE
// boot's turbo, load_run's saturation, and what the load-transition note
// is told each frame.
#include "tests/host-speedups/speedups_world.h"

namespace {

using namespace speedups_test;

// One frame per character: 'L' the drive loading, 'W' a state load
// waiting for the drive, '.' neither. Answers the turbo flag of each
// frame, '1' or '0'.
std::string run(const std::string &pattern) {
    // The run counters in s_turbo_load are not reset here, so a second call carries on the same
    // frame sequence.
    std::string out;
    for (char c : pattern) {
        // Both flags are written each frame, so no state leaks from one character to the next.
        world().load_in_progress = c == 'L';
        world().cd_wait = c == 'W';
        out += turbo_load_frame() ? '1' : '0';
    }
    return out;
}

using TurboLoads = SpeedupsTest;

TEST_F(TurboLoads, EngageAndReleasePatterns) {
    struct Case {
        const char *what;
        const char *pattern;
        // One digit per character of pattern, so both strings must have the same length.
        const char *turbo;
    };
    const Case cases[] = {
        {"three loading frames do not engage", "LLL...", "000000"},
        {"the fourth does", "LLLL", "0001"},
        {"six release frames after loading stops", "LLLL........", "000111111100"},
        {"a state load's wait counts as loading", "WWWW..", "000111"},
        {"a blip of one frame restarts the release", "LLLL...L.........", "00011111111111000"},
        {"a blip of two frames restarts the release", "LLLL...LL.........", "000111111111111000"},
        {"a blip of three frames restarts the release", "LLLL...LLL.........", "0001111111111111000"},
        {"after the release a short load starts counting anew", "LLLL.......LLL.", "000111111100000"},
    };
    for (const Case &c : cases) {
        // Without this, a release tail or load run left by one case would shift the digits of the
        // next.
        reset_all();
        EXPECT_EQ(run(c.pattern), c.turbo) << c.what;
    }
}

TEST_F(TurboLoads, ReleaseFramesFollowTheSetting) {
    g_turbo_load_release_frames = 2;
    // The fourth L engages, two idle frames stay turbo, and the third idle frame is the first
    // without.
    EXPECT_EQ(run("LLLL...."), "00011100");
}

TEST_F(TurboLoads, NothingBeforeTheGameStarts) {
    world().game_started = 0;
    // Eight loading frames are twice what engages turbo in a started game.
    EXPECT_EQ(run("LLLLLLLL"), "00000000");
    EXPECT_EQ(s_turbo_load.load_run, 0);
}

TEST_F(TurboLoads, DisabledNetplayAndResimulationZeroBothRuns) {
    struct Case {
        const char *what;
        // The lambdas capture nothing, as a plain function pointer requires, so they can only
        // change globals.
        void (*stop)();
    };
    const Case cases[] = {
        {"turbo loads disabled", [] { g_turbo_loads_enabled = 0; }},
        {"a netplay session", [] { spu_double::g_netplay = 1; }},
        {"a self-check resimulation", [] { world().resim = 1; }},
    };
    for (const Case &c : cases) {
        reset_all();
        // Proves that turbo was engaged, and that the previous case's stop was undone, before this
        // stop is applied.
        ASSERT_EQ(run("LLLLL"), "00011") << c.what;
        c.stop();
        EXPECT_EQ(run("LL.."), "0000") << c.what;
        EXPECT_EQ(s_turbo_load.load_run, 0) << c.what;
        EXPECT_EQ(s_turbo_load.release_run, 0) << c.what;
    }
}

TEST_F(TurboLoads, TheBootTurboIsTurboWhileTheRunsGoOn) {
    world().boot_turbo = 1;
    EXPECT_EQ(run("LLL"), "111");
    // Three frames are below the engaging count of four, so the 111 came from the boot turbo
    // alone, yet they were counted.
    EXPECT_EQ(s_turbo_load.load_run, 3);
    world().boot_turbo = 0;
    // This L is the fourth in a row and engages by itself; the idle frame then uses one of six
    // release frames, leaving 5.
    EXPECT_EQ(run("L."), "11");
    EXPECT_EQ(s_turbo_load.release_run, 5);
}

TEST_F(TurboLoads, LoadRunSaturates) {
    // One below the ceiling: the first L reaches 0x100000 and the second must leave it there.
    s_turbo_load.load_run = 0xFFFFF;
    EXPECT_EQ(run("L"), "1");
    EXPECT_EQ(s_turbo_load.load_run, 0x100000);
    EXPECT_EQ(run("L"), "1");
    EXPECT_EQ(s_turbo_load.load_run, 0x100000);
}

TEST_F(TurboLoads, TheLoadTransitionNoteHearsEveryFrame) {
    world().data_read = 1;
    run("LLLL");
    world().data_read = 0;
    run(".");
    world().game_started = 0;
    run("L");
    // The last value follows load_run, and the third turns 1 on the engaging fourth frame and
    // stays 1 in the release. The final L comes with no game started, so it is noted just like the
    // idle frame before it.
    const std::vector<Note> expected = {
        {1, 1, 0, 1}, {1, 1, 0, 2}, {1, 1, 0, 3}, {1, 1, 1, 4}, {0, 0, 1, 0}, {0, 0, 1, 0},
    };
    EXPECT_EQ(world().notes, expected);
}

}  // namespace
