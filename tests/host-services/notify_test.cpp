// The savestate and rollback notifications: the on-screen messages with
// the input guard and the save-state menu, what a state load restarts and
// in which order, the present it forces on a real window of SDL's offscreen
// driver, and what a rollback snapshot load does while a video shows.
#include "services_world.h"

#include <cstdint>

#include "core/psx_runtime.h"
#include "devices/mdec.h"
#include "host/host_services.h"

using namespace services_test;
using present_test::display_off;
using present_test::g_presents;
using present_test::show_display;

namespace {

using Calls = std::vector<std::string>;

// Runs on the adaptive world, so that the tests can open a real window where presents are counted,
// while the renderer, pacer and menu calls land in g_calls through the link-time wrappers.
class Notify : public AdaptiveWorld {
protected:
    void SetUp() override {
        AdaptiveWorld::SetUp();
        // The base set-up resets the present globals and the doubles; the video decoder is started
        // afresh on top, so a decode from an earlier test does not count as a video showing now.
        mdec_init();
    }
    // The display-off frame shown, no present forced, no audio resync asked
    // for, and the 24-bit cut-over in the middle of a video.
    static void before_the_load() {
        // Every value here differs from what a full state load leaves behind, so an assignment
        // that went missing would show. The 5 and 7 lie outside the 0 and 1 that a load stores,
        // which also lets a test tell "left alone" from "set again".
        s_disabled_frame_presented = true;
        s_force_present_after_load = false;
        g_audio_cycle_resync = 0;
        s_d24_cutover_blank = 3;
        s_d24_saw_gap = 5;
        s_d24_prev_mdec = 7;
    }
    void TearDown() override {
        // Smoothing is switched off and its stored frame dropped before the base tear-down, since
        // both are process-wide and would otherwise reach the next test.
        g_smooth_60fps = 0;
        smooth_60_reset();
        AdaptiveWorld::TearDown();
    }
};

struct NotifyCase {
    int is_load, slot, ok;
    Calls calls;
};

// Slots count from 0 in the call and from 1 on screen: slot 2 gives "slot 3" and slot 11 gives
// "slot 12". The input guard follows a good load and the menu refresh a good save; a failure shows
// its message and does nothing more.
const NotifyCase kNotifications[] = {
    {1, 2, 1, {"host_osd_push(Loaded slot 3, 2000)", "host_frame_set_input_guard(5000)"}},
    {1, 2, 0, {"host_osd_push(Load failed slot 3, 2000)"}},
    {0, 2, 1, {"host_osd_push(Saved slot 3, 2000)", "psx_savestate_menu_note_slots_changed()"}},
    {0, 0, 0, {"host_osd_push(Save failed slot 1, 2000)"}},
    {1, 11, 1, {"host_osd_push(Loaded slot 12, 2000)", "host_frame_set_input_guard(5000)"}},
};

TEST_F(Notify, EachOutcomeShowsItsMessageAndOnlyGoodOnesActOnIt) {
    // The guard is handed the current time, so a fixed clock makes its recorded argument
    // predictable: 5000 in the table's good loads.
    g_fake_now_ms = 5000;
    for (const NotifyCase &c : kNotifications) {
        SCOPED_TRACE(testing::Message() << "load " << c.is_load << " slot " << c.slot << " ok " << c.ok);
        g_calls.clear();
        psx_frontend_on_savestate_notify(c.is_load, c.slot, c.ok);
        EXPECT_EQ(g_calls, c.calls);
    }
}

TEST_F(Notify, AStateLoadRestartsThePresentationInOrder) {
    for (const bool depth24 : {false, true}) {
        SCOPED_TRACE(depth24 ? "24-bit display" : "15-bit display");
        show_display(240, depth24);
        // Seeded again for each depth, because the load of the first pass has already cleared
        // these values.
        before_the_load();
        g_calls.clear();
        psx_frontend_on_savestate_loaded();
        // The whole list is compared, so a call that is added, dropped or moved fails the test. A
        // new step in the load path has to be entered here at its place.
        EXPECT_EQ(g_calls, (Calls{"mod_runtime_on_savestate_loaded()", "host_frame_pacer_restart()",
                                  "fps_readout_restart()", "gl_renderer_restage_vram_after_savestate()",
                                  "vk_renderer_restage_vram_after_savestate()", "gl_renderer_invalidate_present()",
                                  "post_load_probe_arm()"}));
        EXPECT_FALSE(s_disabled_frame_presented);
        EXPECT_TRUE(s_force_present_after_load);
        EXPECT_EQ(g_audio_cycle_resync, 1) << "the next pump renders no guest time from before the load";
        EXPECT_EQ(s_d24_cutover_blank, 0);
        EXPECT_EQ(s_d24_saw_gap, 0);
        // No MDEC decode has happened in this test, so the 1 comes from the 24-bit display mode
        // alone, and the 15-bit pass replaces the seeded 7 with 0.
        EXPECT_EQ(s_d24_prev_mdec, depth24 ? 1 : 0);
    }
}

TEST_F(Notify, AStateLoadPresentsTheNextFrameEvenWithTheDisplayOff) {
    open_window(640, 480);
    display_off();
    // Two frames within one display-off period give a single present. That establishes the
    // suppression which the load then has to lift, once.
    present_host_frame();
    present_host_frame();
    ASSERT_EQ(g_presents, 1) << "one black frame per display-off period";
    psx_frontend_on_savestate_loaded();
    present_host_frame();
    EXPECT_EQ(g_presents, 2);
    present_host_frame();
    EXPECT_EQ(g_presents, 2) << "only the first frame after the load";
}

TEST_F(Notify, AStateLoadForgetsTheSmoothingsPreviousFrame) {
    g_smooth_60fps = 1;
    // The channels are 0x10 and 0x14, that is 16 and 20, so a blend of the two, for instance 18,
    // equals neither frame.
    const std::vector<uint32_t> before(16, 0xFF101010u), after(16, 0xFF141414u);
    // What the smoothing shows of `after` once the game repeated `before`.
    const auto shown_after_repeat = [&](bool load_between) {
        smooth_60_reset();
        // The smoothing writes its result into the buffer it is given, so the frame is refilled
        // before each call, and the last buffer returned is the picture shown.
        std::vector<uint32_t> frame = before;
        smooth_60_present(frame.data(), 4, 4, 1);
        frame = before;
        smooth_60_present(frame.data(), 4, 4, 1);
        if (load_between) psx_frontend_on_savestate_loaded();
        frame = after;
        smooth_60_present(frame.data(), 4, 4, 1);
        return frame;
    };
    // Standard output is captured just to keep the smoothing's own lines out of the test log; the
    // text is dropped.
    testing::internal::CaptureStdout();
    const std::vector<uint32_t> uninterrupted = shown_after_repeat(false), loaded = shown_after_repeat(true);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(uninterrupted, after) << "blended with the repeated frame";
    EXPECT_EQ(loaded, after) << "not blended with a frame from before the load";
}

struct SnapCase {
    bool depth24, mdec_recent, forced;
};

// The four combinations of the two signs of a video. Either one, a 24-bit display or a recent
// colour decode, is enough to force the present.
constexpr SnapCase kSnaps[] = {
    {false, false, false},
    {true, false, true},
    {false, true, true},
    {true, true, true},
};

TEST_F(Notify, ARollbackSnapshotForcesThePresentOnlyWhileAVideoShows) {
    for (const SnapCase &c : kSnaps) {
        SCOPED_TRACE(testing::Message() << "24-bit " << c.depth24 << " MDEC " << c.mdec_recent);
        show_display(240, c.depth24);
        mdec_init();
        // Stamped with the current cycle, the decode is zero cycles old and so counts as recent.
        // It has to follow mdec_init, which starts the decoder afresh.
        if (c.mdec_recent) mdec_last_color_decode_cycle = int64_t(psx_cycle_count);
        before_the_load();
        g_calls.clear();
        psx_frontend_on_rb_snap_loaded();
        EXPECT_EQ(g_calls, (Calls{"gl_renderer_restage_vram_after_savestate()",
                                  "vk_renderer_restage_vram_after_savestate()", "gl_renderer_invalidate_present()",
                                  "psx_netplay_on_rb_snap_loaded()"}));
        EXPECT_EQ(g_audio_cycle_resync, 1);
        EXPECT_EQ(s_d24_cutover_blank, 0);
        EXPECT_EQ(s_force_present_after_load, c.forced);
        // Without a video the seeded true, 5 and 7 must survive, while the audio resync and the
        // cleared cut-over blank apply in both cases. With a video the three change as they do
        // after a full load.
        EXPECT_EQ(s_disabled_frame_presented, !c.forced);
        EXPECT_EQ(s_d24_saw_gap, c.forced ? 0 : 5);
        EXPECT_EQ(s_d24_prev_mdec, c.forced ? 1 : 7);
    }
}

}  // namespace
