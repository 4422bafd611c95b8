// The netplay split screen through the present: in a session (its answers
// intercepted, since this build has no netplay) whose last frame the GPU
// saw drawn as two side-by-side halves, the local player's half fills the
// window, not pillarboxed.
#include "present_world.h"

#include "gpu/gpu_ws.h"

using namespace present_test;

extern "C" {
int __wrap_psx_netplay_active(void) { return 1; }
int __wrap_psx_netplay_local_slot(void) { return 1; }
}

namespace {

class SplitPresent : public SdlPresentWorld {};

TEST_F(SplitPresent, TheLocalHalfFillsTheWindow) {
    g_netplay_local_viewport = 1;
    open_window(640, 480);
    show_display();
    // The frame drawn as two halves, one draw area each.
    gp0({0xE3000000u, 0xE4000000u | 239u << 10 | 159u});
    gp0({0xE3000000u | 160u, 0xE4000000u | 239u << 10 | 319u});
    gpu_vblank_tick();
    ASSERT_EQ(gpu_last_frame_vertical_split_screen(), 1);
    fill(0, 0, 160, 240, 0x0000FF);    // player 1: red
    fill(160, 0, 160, 240, 0xF80000);  // player 2, the local one: blue
    const Rgb img = present_and_shoot("split.png");
    ASSERT_EQ(img.width, 640);
    int wrong = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const uint8_t *p = img.at(x, y);
            wrong += !(p[0] == 0 && p[1] == 0 && p[2] == 248);
        }
    EXPECT_EQ(wrong, 0);
    PresentRingEntry e{};
    ASSERT_EQ(present_ring_get(present_ring_total() - 1, &e), 1);
    EXPECT_EQ(e.kind, PRESENT_KIND_FIT43);
    EXPECT_EQ(e.out_w, 320);

    g_netplay_local_viewport = 0;  // the mode off: the whole picture, pillarboxed
    const Rgb whole = present_and_shoot("whole.png");
    EXPECT_EQ(whole.at(10, 240)[0], 248);
    EXPECT_EQ(whole.at(630, 240)[2], 248);
}

}  // namespace
