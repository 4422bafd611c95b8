// The per-frame scene classification: 1 = present this frame at native 4:3.
// Gameplay comes from the gate word, the world predicate, a purely 2D game,
// GTE activity or sprite tags; within gameplay a frame is widened when it
// is 3D (a latch set by runs of overhanging polygons, sustained by world
// signals, holding 6 frames) unless a movie plays. In native-wide mode the
// native-scene predicate forces 4:3 and a retained-scene predicate holds the
// previous decision.
#include <string>
#include <vector>

#include "core/psx_runtime.h"
#include "devices/mdec.h"
#include "ws_fixture.h"

namespace {

using ws_test::gp0;
using ws_test::gp1;
using ws_test::xy;

class Classification : public ws_test::WsTest {
protected:
    static int native_43() { return gpu_ws_present_native_43(); }
    // Four flat triangles reaching 76 pixels left of the picture (more than
    // 24): one frame's overhang run.
    static void overhang_frame() {
        for (int i = 0; i < 4; ++i) {
            gp0(0x20FFFFFFu);
            gp0(xy(-100, 10 * i));
            gp0(xy(50, 10 * i));
            gp0(xy(0, 10 * i + 8));
        }
    }
    // Two frames of overhang runs: the second one continues the first, so
    // the latch sets on it. Ends on that frame.
    void latch_on_this_frame() {
        overhang_frame();
        next_frame();
        overhang_frame();
    }
    static void world_frame() { psx_ws_note_gte_project(48); }
};

TEST_F(Classification, ModeZeroIsNeverNative43) {
    gpu_ws_set_full_2d(1);
    EXPECT_EQ(native_43(), 0);
    EXPECT_EQ(ws_native_wide_active(), 0);
    EXPECT_EQ(ws_squash_active(), 0);
}

struct GateCase {
    const char *name;
    uint32_t word;
    int native_43;
};

const GateCase kGateCases[] = {
    {"word_matches_none", 5, 1},
    {"word_matches_first", 7, 0},
    {"word_matches_last", 0x1234, 0},
};

class Gate : public Classification, public ::testing::WithParamInterface<GateCase> {};

TEST_P(Gate, DecidesGameplayBeforeEverythingElse) {
    const uint32_t addr = 0x80001000u;
    const uint32_t values[3] = {7, 9, 0x1234};
    std::memcpy(memory_get_ram_ptr() + 0x1000, &GetParam().word, 4);
    gpu_ws_set_gameplay_state_gate(addr, values, 3);
    gpu_ws_set_full_2d(1);  // would make every frame gameplay without the gate
    gpu_ws_configure(16, 9, 0, 0, 1);
    EXPECT_EQ(ws_game_mode(), 1 - GetParam().native_43);
    EXPECT_EQ(native_43(), GetParam().native_43);
    EXPECT_EQ(ws_squash_active(), 1 - GetParam().native_43);
}

INSTANTIATE_TEST_SUITE_P(Table, Gate, ::testing::ValuesIn(kGateCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Classification, SignalsOfGameplayWithoutAGate) {
    gpu_ws_configure(16, 9, 0, 0, 1);
    EXPECT_EQ(ws_game_mode(), 0) << "no signal after the reset";
    gpu_ws_set_gte_game_mode(1);
    psx_ws_note_gte_project(3);
    EXPECT_EQ(ws_game_mode(), 1) << "three projected vertices with GTE game mode";
    next_frame(45);
    EXPECT_EQ(ws_game_mode(), 1);
    next_frame();
    EXPECT_EQ(ws_game_mode(), 0) << "46 frames later";
    gpu_ws_set_gte_game_mode(0);
    ws_last_tag_stamp = frame();  // a sprite tag this frame
    next_frame(2);
    EXPECT_EQ(ws_game_mode(), 1);
    next_frame();
    EXPECT_EQ(ws_game_mode(), 0);
}

TEST_F(Classification, GteGameModeSkipsTheLatch) {
    gpu_ws_set_gte_game_mode(1);
    gpu_ws_configure(16, 9, 0, 0, 1);
    psx_ws_note_gte_project(1);
    EXPECT_EQ(native_43(), 1) << "one vertex is not a projection run";
    psx_ws_note_gte_project(3);
    EXPECT_EQ(native_43(), 0);
}

struct MovieCase {
    const char *name;
    bool depth24;
    int64_t decode_age;  // cycles since the last MDEC colour decode, -1: never
    int native_43;
};

// mdec_recently_active(30): within 30 x 338,688 + 169,344 cycles (305 ms).
const MovieCase kMovieCases[] = {
    {"no_movie", false, -1, 0},
    {"depth24_display", true, -1, 1},
    {"decode_just_now", false, 0, 1},
    {"decode_at_the_window_edge", false, 30 * 338688 + 169344, 1},
    {"decode_past_the_window", false, 30 * 338688 + 169345, 0},
};

class Movies : public Classification, public ::testing::WithParamInterface<MovieCase> {};

TEST_P(Movies, AreAlwaysNative43) {
    const MovieCase &c = GetParam();
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(16, 9, 0, 0, 1);
    if (c.depth24) gp1(0x08000011u);
    psx_cycle_count = 100000000;
    mdec_last_color_decode_cycle = c.decode_age < 0 ? -1000 : int64_t(psx_cycle_count) - c.decode_age;
    EXPECT_EQ(native_43(), c.native_43);
    mdec_last_color_decode_cycle = -1000;
}

INSTANTIATE_TEST_SUITE_P(Table, Movies, ::testing::ValuesIn(kMovieCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Classification, TheMovieTestIsTakenOncePerFrame) {
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(16, 9, 0, 0, 1);
    psx_cycle_count = 100000000;
    EXPECT_EQ(native_43(), 0);
    mdec_last_color_decode_cycle = int64_t(psx_cycle_count);  // a decode later in the frame
    EXPECT_EQ(native_43(), 0) << "this frame's answer is kept";
    next_frame();
    EXPECT_EQ(native_43(), 1);
    mdec_last_color_decode_cycle = -1000;
}

// The latch, checked at one frame after it set (each case a fresh run: a
// check refreshes the hold).
struct LatchCase {
    const char *name;
    int check_after;     // frames after the frame the latch set
    int world_after;     // a world signal this many frames after, -1: none
    int native_43;
};

const LatchCase kLatchCases[] = {
    {"the_frame_it_sets", 0, -1, 0},
    {"six_frames_later", 6, -1, 0},
    {"seven_frames_later", 7, -1, 1},
    // A world signal refreshes the hold of a latched scene: 6 more frames.
    {"world_signal_refreshes", 9, 8, 0},
    {"six_after_the_refresh", 15, 8, 0},  // refreshed at 9 (the world signal is 1 frame old)
    {"seven_after_the_refresh", 16, 8, 1},
};

class Latch : public Classification, public ::testing::WithParamInterface<LatchCase> {};

TEST_P(Latch, HoldsSixFramesAfterTheLastSignal) {
    const LatchCase &c = GetParam();
    gpu_ws_configure(16, 9, 0, 0, 1);
    gpu_ws_set_full_2d(0);
    ws_last_tag_stamp = frame() - 1;  // gameplay, by a sprite tag of the previous frame
    const uint32_t set = frame() + 1;
    latch_on_this_frame();
    ASSERT_EQ(frame(), set);
    auto keep_gameplay = [&] { ws_last_tag_stamp = frame(); };
    keep_gameplay();
    EXPECT_EQ(native_43(), 0);
    if (c.world_after >= 0) {
        s_frame_count = set + uint32_t(c.world_after);
        world_frame();
        if (c.check_after > c.world_after + 1) {
            // The frame after the signal checks too, while it is recent.
            s_frame_count = set + uint32_t(c.world_after) + 1;
            keep_gameplay();
            EXPECT_EQ(native_43(), 0);
        }
    }
    s_frame_count = set + uint32_t(c.check_after);
    keep_gameplay();
    EXPECT_EQ(native_43(), c.native_43);
}

INSTANTIATE_TEST_SUITE_P(Table, Latch, ::testing::ValuesIn(kLatchCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Classification, AWorldSignalAloneDoesNotLatch) {
    gpu_ws_configure(16, 9, 0, 0, 1);
    ws_last_tag_stamp = frame();
    world_frame();
    EXPECT_EQ(native_43(), 1);
}

TEST_F(Classification, AFrameCounterMovingBackClearsTheLatch) {
    gpu_ws_configure(16, 9, 0, 0, 1);
    ws_last_tag_stamp = frame() - 1;
    latch_on_this_frame();
    ws_last_tag_stamp = frame();
    EXPECT_EQ(native_43(), 0);
    next_frame(-3);  // a savestate from three frames ago
    ws_last_tag_stamp = frame();
    EXPECT_EQ(native_43(), 1) << "the overhang stamps lie in the future and the latch cleared";
    EXPECT_EQ(ws_scene_latch.latched, 0u);
}

TEST_F(Classification, OverhangCountingNeedsFourPolygonsPastTheEdge) {
    gpu_ws_configure(16, 9, 0, 0, 1);
    for (int i = 0; i < 3; ++i) {
        gp0(0x20FFFFFFu);
        gp0(xy(0, 0));
        gp0(xy(320 + 25, 0));  // 25 beyond the right edge
        gp0(xy(0, 8));
    }
    gp0(0x20FFFFFFu);
    gp0(xy(-24, 0));  // 24 is not beyond
    gp0(xy(344, 0));
    gp0(xy(0, 8));
    EXPECT_EQ(ws_ovh_count, 3u);
    EXPECT_EQ(ws_last_ovh_stamp, frame() - 1000u);
    gp0(0x60FFFFFFu);  // rectangles are not counted
    gp0(xy(-100, 0));
    gp0(xy(16, 16));
    EXPECT_EQ(ws_ovh_count, 3u);
    // A textured quad: vertices at words 1, 3, 5, 7.
    gp0(0x2CFFFFFFu);
    gp0(xy(-30, 0)); gp0(0);
    gp0(xy(10, 0)); gp0(0);
    gp0(xy(-30, 10)); gp0(0);
    gp0(xy(10, 10)); gp0(0);
    EXPECT_EQ(ws_ovh_count, 4u);
    EXPECT_EQ(ws_last_ovh_stamp, frame());
    EXPECT_EQ(ws_sust_ovh_stamp, frame() - 1000u) << "no run in the previous frame";
    next_frame();
    overhang_frame();
    EXPECT_EQ(ws_ovh_prev, 4u);
    EXPECT_EQ(ws_sust_ovh_stamp, frame());
}

TEST_F(Classification, ForcedAndTwoDGamesSkipTheLatch) {
    gpu_ws_configure(16, 9, 0, 0, 1);
    gpu_ws_set_full_2d(1);
    EXPECT_EQ(native_43(), 0) << "no 3D signal at all";
}

// ---- native-wide predicates ---------------------------------------------------------

int g_native_answer = 0, g_world_answer = 0, g_retained_answer = 0;
int g_retained_calls = 0;
int native_predicate() { return g_native_answer; }
int world_predicate() { return g_world_answer; }
int retained_predicate() {
    ++g_retained_calls;
    return g_retained_answer;
}

class Predicates : public Classification {
protected:
    void SetUp() override {
        Classification::SetUp();
        g_native_answer = g_world_answer = g_retained_answer = g_retained_calls = 0;
    }
};

TEST_F(Predicates, NativeAndWorldActInNativeWideModeOnly) {
    gpu_ws_set_native_scene_predicate(native_predicate);
    psx_mod_set_world_scene_predicate(world_predicate);
    g_world_answer = 1;
    gpu_ws_configure(16, 9, 0, 0, 1);
    EXPECT_EQ(ws_game_mode(), 0) << "squash ignores the world predicate";
    EXPECT_EQ(native_43(), 1);
    gpu_ws_configure(16, 9, 0, 0, 2);
    EXPECT_EQ(ws_game_mode(), 1);
    EXPECT_EQ(native_43(), 0) << "a world scene is widened without the latch";
    EXPECT_EQ(ws_native_wide_active(), 1);
    g_native_answer = 1;
    EXPECT_EQ(native_43(), 1);
    EXPECT_EQ(ws_native_wide_active(), 0);
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(16, 9, 0, 0, 1);
    EXPECT_EQ(native_43(), 0) << "squash ignores the native predicate";
}

// gpu_ws_configure resynchronises the wide target, which takes the frame's
// decision: each scene is set up before it.
TEST_F(Predicates, RetainedOneKeepsThePreviousDecision) {
    psx_mod_set_retained_scene_predicate(retained_predicate);
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(16, 9, 0, 0, 2);
    EXPECT_EQ(native_43(), 0);  // gameplay, predicate 0: the default, remembered
    gpu_ws_set_full_2d(0);
    next_frame();
    g_retained_answer = 1;
    EXPECT_EQ(native_43(), 0) << "a menu frame keeps the held widened decision";
    next_frame();
    g_retained_answer = 0;
    EXPECT_EQ(native_43(), 1);
    EXPECT_GT(g_retained_calls, 0);
}

TEST_F(Predicates, RetainedTwoKeepsItWhileTheDisplayAreaStays) {
    psx_mod_set_retained_scene_predicate(retained_predicate);
    gpu_ws_set_full_2d(1);
    g_retained_answer = 1;  // holds and remembers the display area (0, 0)
    gpu_ws_configure(16, 9, 0, 0, 2);
    EXPECT_EQ(native_43(), 0);
    EXPECT_EQ(s_ws_scene_hold.key_valid, 1u);
    gpu_ws_set_full_2d(0);
    g_retained_answer = 2;
    next_frame();
    EXPECT_EQ(native_43(), 0) << "same display area";
    gp1(0x05000000u | 256u);  // the display moves to x 256
    next_frame();
    EXPECT_EQ(native_43(), 1) << "the area changed: the menu's own decision";
}

TEST_F(Predicates, AMovieOverridesTheHold) {
    psx_mod_set_retained_scene_predicate(retained_predicate);
    gpu_ws_set_full_2d(1);
    g_retained_answer = 1;
    gpu_ws_configure(16, 9, 0, 0, 2);
    EXPECT_EQ(native_43(), 0);
    gp1(0x08000011u);  // 24-bit display
    next_frame();
    EXPECT_EQ(native_43(), 1);
    gp1(0x08000001u);
    next_frame();
    EXPECT_EQ(native_43(), 1) << "the movie's decision is the held one now";
}

TEST_F(Predicates, SettingTheRetainedPredicateForgetsTheHold) {
    psx_mod_set_retained_scene_predicate(retained_predicate);
    gpu_ws_set_full_2d(1);
    g_retained_answer = 1;
    gpu_ws_configure(16, 9, 0, 0, 2);
    EXPECT_EQ(native_43(), 0);
    psx_mod_set_retained_scene_predicate(retained_predicate);
    EXPECT_EQ(s_ws_scene_hold.has_result, 0u);
    EXPECT_EQ(s_ws_scene_hold.result, 1u);
    EXPECT_EQ(s_ws_scene_hold.key_valid, 0u);
}

// ---- the same decision elsewhere ---------------------------------------------------------

TEST_F(Classification, NativeWideActiveAndPreciseNclipFollowTheDecision) {
    gpu_ws_configure(16, 9, 0, 0, 2);
    EXPECT_EQ(ws_native_wide_active(), 0);
    gpu_ws_set_full_2d(1);
    EXPECT_EQ(ws_native_wide_active(), 1);
    EXPECT_EQ(gpu_ws_precise_nclip_enabled(), 0) << "precise NCLIP is a squash feature";

    gpu_ws_set_precise_nclip(1);
    EXPECT_EQ(gpu_ws_precise_nclip_enabled(), 0) << "native-wide has no squash ratio";
    gpu_ws_configure(16, 9, 0, 0, 1);
    EXPECT_EQ(gpu_ws_precise_nclip_enabled(), 1);
    EXPECT_EQ(ws_native_wide_active(), 0);
    gpu_ws_set_full_2d(0);
    EXPECT_EQ(gpu_ws_precise_nclip_enabled(), 0) << "a 4:3 frame";
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(4, 3, 0, 0, 1);
    EXPECT_EQ(gpu_ws_precise_nclip_enabled(), 0) << "4:3 aspect";
}

// ---- resets ----------------------------------------------------------------------------

class Resets : public Classification, public ::testing::WithParamInterface<const char *> {
protected:
    bool gpu_reset() const { return std::string(GetParam()) == "gpu_reset"; }
    void reset() {
        if (gpu_reset()) {
            gp1(0x00000000u);
            return;
        }
        std::vector<uint8_t> record(gpu_snapshot_bytes());
        gpu_snapshot_write(record.data());
        ASSERT_EQ(gpu_snapshot_read(record.data(), uint32_t(record.size())), 1);
    }
};

TEST_P(Resets, StartTheSceneSignalsOver) {
    g_retained_answer = 0;
    psx_mod_set_retained_scene_predicate(retained_predicate);
    ws_last_tag_stamp = frame() - 1;  // gameplay
    gpu_ws_configure(16, 9, 0, 0, 2);
    latch_on_this_frame();
    ws_last_tag_stamp = frame();
    psx_ws_note_gte_project(60);
    gp0(0x30000000u);  // a shaded triangle stamps the frame as 3D
    gp0(xy(0, 0)); gp0(0); gp0(xy(8, 0)); gp0(0); gp0(xy(0, 8));
    EXPECT_EQ(native_43(), 0);
    ASSERT_EQ(ws_scene_latch.latched, 1u);
    ASSERT_EQ(s_ws_scene_hold.has_result, 1u);
    ASSERT_EQ(s_ws_scene_hold.result, 0u) << "widened, held";

    next_frame(5);
    reset();
    const uint32_t f = frame();
    for (uint32_t stamp : {ws_last_gte_stamp, ws_last_world3d_stamp, ws_sust_world3d_stamp,
                           ws_last_tag_stamp, ws_last_ovh_stamp, ws_sust_ovh_stamp, ws_last_3d_stamp})
        EXPECT_EQ(stamp, f - 1000u);
    EXPECT_EQ(ws_gte_frame, 0xFFFFFFFFu);
    EXPECT_EQ(ws_ovh_frame, 0xFFFFFFFFu);
    EXPECT_EQ(ws_gte_count + ws_gte_prev_verts + ws_ovh_count + ws_ovh_prev, 0u);
    EXPECT_EQ(ws_scene_latch.latched + ws_scene_latch.valid + ws_scene_latch.last_frame +
                  ws_scene_latch.hold_frame,
              0u);
    if (gpu_reset()) {
        EXPECT_EQ(s_ws_fmv_frame_cache, -1);
        EXPECT_EQ(s_ws_scene_hold.has_result, 0u);
        EXPECT_EQ(s_ws_scene_hold.result, 1u);
    } else {
        // The restore resynchronises the wide target, which takes a fresh
        // decision: no gameplay signal is left, so the hold keeps 4:3.
        EXPECT_EQ(s_ws_scene_hold.has_result, 1u);
        EXPECT_EQ(s_ws_scene_hold.result, 1u);
    }
    EXPECT_EQ(s_ws_scene_hold.key_valid, 0u);
    EXPECT_EQ(native_43(), 1);
    EXPECT_EQ(ws_mode, 2) << "the configuration stays";
}

INSTANTIATE_TEST_SUITE_P(Both, Resets, ::testing::Values("gpu_reset", "snapshot_restore"));

TEST_F(Classification, DebugRecordReportsTheSignals) {
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(16, 9, 0, 0, 1);
    psx_ws_note_gte_project(50);
    next_frame();
    psx_ws_note_gte_project(49);
    GpuWsDebugInfo d;
    gpu_ws_get_debug(&d);
    EXPECT_EQ(d.configured, 1);
    EXPECT_EQ(d.active, 1);
    EXPECT_EQ(d.game_mode, 1);
    EXPECT_EQ(d.present_native_43, 0);
    EXPECT_EQ(d.mode, 1);
    EXPECT_EQ(d.cur_frame, frame());
    EXPECT_EQ(d.gte_verts, 50u);
    EXPECT_EQ(d.last_world3d_frame, frame()) << "a run continued from the previous frame";
    EXPECT_EQ(d.auto_ui.ot_rank, -1);
    EXPECT_EQ(d.view_anchor, 0);
}

}  // namespace
