// The adaptive view on real windows of SDL's offscreen driver: the window's
// shape as a reduced ratio up to the widest aspect allowed, 4:3 for windows
// not wider than 4:3, OpenGL's native-wide fit, and what a change reaches:
// both renderers, the SDL renderer's logical area and the projection.
#include "services_world.h"

using namespace services_test;

namespace {

using Calls = std::vector<std::string>;

class Adaptive : public AdaptiveWorld {
protected:
    // The game window at w x h with the software present path's renderer.
    void window(int w, int h) {
        close_window();
        open_window(w, h);
        ASSERT_EQ(ensure_sw_sdl_present(), 0);
    }
    void adaptive(int max_num, int max_den) {
        g_ws_adaptive_view = true;
        g_ws_adaptive_max_num = max_num;
        g_ws_adaptive_max_den = max_den;
    }
    static std::pair<int, int> aspect() { return {g_video_aspect_num, g_video_aspect_den}; }
};

struct WindowCase {
    int w, h;
    int max_num, max_den;  // 0:0 no limit
    int num, den;
};

constexpr WindowCase kWindows[] = {
    {1920, 1080, 0, 0, 16, 9},
    {1920, 1080, 21, 9, 16, 9},
    {2560, 1200, 21, 9, 32, 15},  // narrower than 21:9: the window's own ratio
    {3440, 1440, 21, 9, 21, 9},   // 43:18 is wider than the limit
    {3440, 1440, 0, 0, 43, 18},
    {1024, 768, 0, 0, 4, 3},
    {1025, 768, 0, 0, 4, 3},  // (w - 1) x 3 = h x 4: not wider than 4:3
    {1026, 768, 0, 0, 171, 128},
    {800, 800, 21, 9, 4, 3},  // narrower than 4:3
};

TEST_F(Adaptive, TheWindowsShapeGivesTheAspectUpToTheLimit) {
    g_ws_native_wide = 0;
    for (const WindowCase &c : kWindows) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " limit " << c.max_num << ":" << c.max_den);
        window(c.w, c.h);
        g_video_aspect_num = 5;  // no window gives 5:4, so every case is a change
        g_video_aspect_den = 4;
        adaptive(c.max_num, c.max_den);
        g_calls.clear();
        refresh_adaptive_display_aspect();
        EXPECT_EQ(aspect(), std::make_pair(c.num, c.den));
        char gl[64], vk[64];
        std::snprintf(gl, sizeof gl, "gl_renderer_set_display_aspect(%d, %d)", c.num, c.den);
        std::snprintf(vk, sizeof vk, "vk_renderer_set_display_aspect(%d, %d)", c.num, c.den);
        EXPECT_EQ(g_calls, (Calls{gl, vk})) << "not engaged: no projection";
        EXPECT_EQ(g_logical_w, c.num * 480 / c.den);
        int lw = 0, lh = 0;
        SDL_RendererLogicalPresentation mode = SDL_LOGICAL_PRESENTATION_DISABLED;
        ASSERT_TRUE(SDL_GetRenderLogicalPresentation(sdl_renderer, &lw, &lh, &mode));
        EXPECT_EQ(lw, g_logical_w);
        EXPECT_EQ(lh, 480);
        EXPECT_EQ(mode, SDL_LOGICAL_PRESENTATION_LETTERBOX);

        g_calls.clear();
        refresh_adaptive_display_aspect();
        EXPECT_EQ(g_calls, Calls{}) << "an unchanged window changes nothing";
    }
}

TEST_F(Adaptive, TheLogicalWidthScalesWithTheInternalResolution) {
    g_ws_native_wide = 0;
    g_video_scale = 3;
    window(1920, 1080);
    adaptive(0, 0);
    refresh_adaptive_display_aspect();
    EXPECT_EQ(g_logical_w, 3 * 16 * 480 / 9);
    int lw = 0, lh = 0;
    ASSERT_TRUE(SDL_GetRenderLogicalPresentation(sdl_renderer, &lw, &lh, nullptr));
    EXPECT_EQ(lw, 2560);
    EXPECT_EQ(lh, 1440);
}

TEST_F(Adaptive, NativeWideAsksOpenGLToFitTheWideAspect) {
    g_ws_native_wide = 1;
    g_fake_fit_num = 2;  // what the surface can fill
    g_fake_fit_den = 1;
    present_test::show_display();  // 320 wide
    window(1920, 1080);
    adaptive(0, 0);
    refresh_adaptive_display_aspect();
    EXPECT_EQ(calls_of("gl_renderer_fit_wide_aspect"), Calls{"gl_renderer_fit_wide_aspect(320, 16, 9)"});
    EXPECT_EQ(aspect(), std::make_pair(2, 1));
    EXPECT_EQ(g_logical_w, 960);

    g_calls.clear();
    window(1024, 768);  // 4:3 needs no fit
    refresh_adaptive_display_aspect();
    EXPECT_EQ(calls_of("gl_renderer_fit_wide_aspect"), Calls{});
    EXPECT_EQ(aspect(), std::make_pair(4, 3));
}

TEST_F(Adaptive, AChangeReachesTheProjectionOnceEngaged) {
    g_ws_native_wide = 0;
    g_ws_engaged = true;
    window(2560, 1200);
    adaptive(21, 9);
    refresh_adaptive_display_aspect();
    EXPECT_EQ(aspect(), std::make_pair(32, 15));
    EXPECT_EQ(calls_of("gpu_ws_configure"), Calls{"gpu_ws_configure(32, 15, 0x00000000, 0, 1)"});
    EXPECT_EQ(calls_of("gte_set_display_aspect"), Calls{"gte_set_display_aspect(32, 15)"});
}

TEST_F(Adaptive, NothingHappensWithoutTheAdaptiveViewOrAWindow) {
    window(1920, 1080);
    refresh_adaptive_display_aspect();
    EXPECT_EQ(aspect(), std::make_pair(4, 3));
    close_window();
    adaptive(0, 0);
    refresh_adaptive_display_aspect();
    EXPECT_EQ(aspect(), std::make_pair(4, 3));
    EXPECT_EQ(g_calls, Calls{});
}

TEST_F(Adaptive, TheDebugServersFixedAspectResizesTheLogicalArea) {
    window(1280, 720);
    EXPECT_EQ(g_logical_w, 640);
    printed([] { psx_debug_display_aspect(16, 9, 0); });
    EXPECT_EQ(g_logical_w, 853);
    int lw = 0;
    ASSERT_TRUE(SDL_GetRenderLogicalPresentation(sdl_renderer, &lw, nullptr, nullptr));
    EXPECT_EQ(lw, 853);
    printed([] { psx_mod_set_fixed_display_aspect(21, 9); });
    EXPECT_EQ(g_logical_w, 853) << "a mod's fixed aspect waits for start-up";
}

}  // namespace
