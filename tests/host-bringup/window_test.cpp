// The windowed set-up in this process under SDL's offscreen video driver:
// the window sized by the rule for the display's usable bounds, the
// OpenGL request falling back to the software present path (SDL renderer,
// streaming texture, staging buffer), the present-cadence line, and the
// host frame registered as the vblank callback. The headless set-up only
// registers it.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdlib>
#include <string>

#include "gpu/gpu_render.h"
#include "host/bringup_neighbours.h"
#include "host/frontend.h"
#include "tests/support/scratch_dir.h"

namespace {

void (*s_vblank_callback)(void) = nullptr;
int s_vblank_registrations = 0;

}  // namespace

extern "C" void __wrap_gpu_set_vblank_callback(void (*callback)(void)) {
    s_vblank_callback = callback;
    ++s_vblank_registrations;
}

TEST(BringupWindow, OffscreenWindowOnTheSoftwarePresentPath) {
    ScratchDir dir("bringup_window");
    ASSERT_TRUE(dir.ok());
    setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
    setenv("SDL_AUDIO_DRIVER", "dummy", 1);
    std::string argv0 = dir.file("program");
    char *argv[] = {argv0.data(), nullptr};
    StartupValues values;
    values.argc = 1;
    values.argv = argv;
    values.window_title = "Bring-up window";
    g_headless = 0;
    g_video_renderer = STARTUP_RENDERER_OPENGL;
    gr_set_scale(2);
    g_frame_period_ms = 1000.0 / 59.94;

    s_vblank_registrations = 0;
    testing::internal::CaptureStdout();
    const bool ok = frontend_setup(values);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok) << SDL_GetError();
    ASSERT_NE(sdl_window, nullptr);

    SDL_Rect usable{};
    const bool known = SDL_GetDisplayUsableBounds(SDL_GetPrimaryDisplay(), &usable);
    const FrontendWindowSize want =
        frontend_window_size(g_video_win_w, g_video_aspect_num, g_video_aspect_den, known ? &usable : nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl_window, &w, &h);
    EXPECT_EQ(w, want.width);
    EXPECT_EQ(h, want.height);
    EXPECT_STREQ(SDL_GetWindowTitle(sdl_window), "Bring-up window");

    // No OpenGL context: the software path at the backend's scale.
    EXPECT_EQ(g_video_scale, 2);
    EXPECT_FALSE(g_gl_active);
    EXPECT_FALSE(g_vk_active);
    ASSERT_NE(sdl_renderer, nullptr);
    ASSERT_NE(sdl_texture, nullptr);
    const int s = g_video_scale;
    float tw = 0, th = 0;
    ASSERT_TRUE(SDL_GetTextureSize(sdl_texture, &tw, &th));
    EXPECT_EQ(int(tw), 640 * s);
    EXPECT_EQ(int(th), 576 * s);
    EXPECT_GE(sdl_pixel_buf_capacity, uint64_t(s) * s * 640 * 576);
    EXPECT_EQ(g_logical_w, s * g_video_aspect_num * 480 / g_video_aspect_den);

    EXPECT_NE(out.find(frontend_present_cadence_line(frontend_present_cadence_inputs())), std::string::npos) << out;
    EXPECT_EQ(s_vblank_registrations, 1);
    EXPECT_EQ(s_vblank_callback, &sdl_vblank_present);

    SDL_DestroyTexture(sdl_texture);
    SDL_DestroyRenderer(sdl_renderer);
    SDL_DestroyWindow(sdl_window);
    sdl_texture = nullptr;
    sdl_renderer = nullptr;
    sdl_window = nullptr;
    SDL_Quit();
}

// Headless: the audio pump and the line, no window, no SDL video.
TEST(BringupWindow, HeadlessRegistersTheCallbackAlone) {
    StartupValues values;
    g_headless = 1;
    s_vblank_registrations = 0;
    testing::internal::CaptureStdout();
    const bool ok = frontend_setup(values);
    const std::string out = testing::internal::GetCapturedStdout();
    g_headless = 0;
    EXPECT_TRUE(ok);
    EXPECT_EQ(out, "tolvane: headless frontend enabled\n");
    EXPECT_EQ(s_vblank_registrations, 1);
    EXPECT_EQ(s_vblank_callback, &sdl_vblank_present);
    EXPECT_EQ(sdl_window, nullptr);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}
