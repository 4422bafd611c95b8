// The present path's test world: the GPU core on the software backend,
// driven by GP0 and GP1 words, the present globals at their start-up
// values, and for the SDL tests a real window of SDL's offscreen driver (or
// of the x11 driver on the tests' X server) with SDL's software renderer.
#pragma once

#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <stb_image.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/cpu_frame.h"
#include "host/present.h"
#include "host/present_cadence.h"
#include "host/present_ring.h"
#include "host/present_seams.h"
#include "host/present_shot.h"
#include "host/startup_globals.h"
#include "tests/gpu-commands/gpu_test_util.h"
#include "tests/support/scratch_dir.h"
#ifdef PSX_XVFB_DIR
#include "tests/support/xvfb_display.h"
#endif

namespace present_test {

using gpu_test::gp0;
using gpu_test::gp1;
using gpu_test::xy;

// ---- the display, through GP1 -------------------------------------------------------

// A 320-wide NTSC display of `lines` lines centred in the 240 of a frame,
// at VRAM (x, y), 15- or 24-bit, turned on.
inline void show_display(int lines = 240, bool depth24 = false, int x = 0, int y = 0) {
    gp1(0x08000001u | (depth24 ? 0x10u : 0u));  // 320 dots, NTSC, progressive
    gp1(0x05000000u | uint32_t(x) | uint32_t(y) << 10);
    gp1(0x06000000u | 0x260u | 0xC60u << 12);   // 2,560 dot clocks / 8 = 320 pixels
    const uint32_t top = 16 + uint32_t(240 - lines) / 2;
    gp1(0x07000000u | top | (top + uint32_t(lines)) << 10);
    gp1(0x03000000u);  // display on
}

inline void display_off() { gp1(0x03000001u); }

// GP0(02h): a fill with a 24-bit colour (0xBBGGRR).
inline void fill(int x, int y, int w, int h, uint32_t bgr) {
    gp0({0x02000000u | (bgr & 0xFFFFFFu), xy(x, y), xy(w, h)});
}

inline GpuDisplayInfo display_info() {
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    return info;
}

// ---- the present globals ---------------------------------------------------------------

inline void reset_present_state() {
    g_headless = 0;
    g_video_scale = 1;
    g_video_aa = 1;
    g_video_vsync = 1;
    g_video_fmv_filter = 0;
    g_video_aspect_num = 4;
    g_video_aspect_den = 3;
    g_video_depth24_trailing_margin = 8;
    g_frame_interpolation = 0;
    g_smooth_60fps = 0;
    g_ws_engaged = false;
    g_ws_native_wide = 1;
    g_netplay_local_viewport = 0;
    g_gl_active = g_vk_active = false;
    g_gl_fbo_present = 0;
    s_netplay_sw_gpu_locked = s_netplay_gl_present = s_netplay_sim_native_scale = 0;
    s_sw_scale_nearest = -1;
    s_sw_hold_valid = 0;
    s_disabled_frame_presented = false;
    s_force_present_after_load = false;
    g_present_slow_count = 0;
    g_present_vsync_disabled = 0;
    g_guest_frame_period_ms = g_frame_period_ms = 1000.0 / 59.94;
    g_host_refresh_hz = 0;
    g_host_refresh_display_idx = -1;
    g_host_refresh_last_probe_ms = 0;
    g_mod_native_vblank_rate = false;
    g_netplay_vsync_forced_off = 0;
    g_logical_w = 640;
    present_seams_reset();
    smooth_60_reset();
    frame_blend_reset();
    depth24_cutover_reset();
}

// The GPU reset on the software backend at a scale, the present state reset.
class PresentWorld : public ::testing::Test {
protected:
    void SetUp() override { start_gpu(1); }
    void start_gpu(int scale) {
        gr_set_backend(0);
        gr_set_scale(scale);
        gpu_set_power_on_video_mode(0);
        gpu_init();
        gpu_test::open_draw_area();
        reset_present_state();
    }
};

// ---- pictures ----------------------------------------------------------------------------

struct Rgb {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;
    const uint8_t *at(int x, int y) const { return &bytes[(size_t(y) * width + x) * 3]; }
    bool load(const std::string &path) {
        int channels = 0;
        unsigned char *p = stbi_load(path.c_str(), &width, &height, &channels, 3);
        if (!p) return false;
        bytes.assign(p, p + size_t(width) * height * 3);
        stbi_image_free(p);
        return true;
    }
};

inline bool is_black(const uint8_t *p) { return p[0] < 8 && p[1] < 8 && p[2] < 8; }

// ---- SDL ------------------------------------------------------------------------------------

// Every buffer swap the present path makes, counted; each takes present_ms.
inline int g_presents = 0;
inline double g_present_ms = 0.0;
inline double counting_present(SDL_Renderer *renderer) {
    SDL_RenderPresent(renderer);
    ++g_presents;
    return g_present_ms;
}

class SdlPresentWorld : public PresentWorld {
protected:
    void SetUp() override {
#ifdef PSX_XVFB_DIR
        std::string why;
        ASSERT_TRUE(xvfb_use_display(PSX_XVFB_DIR, &why)) << why;
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "x11");
#else
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
#endif
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        // The software renderer draws into the window's own framebuffer,
        // not into one SDL would back with an OpenGL texture.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        PresentWorld::SetUp();
        g_presents = 0;
        g_present_ms = 0.0;
    }
    void TearDown() override {
        close_window();
        SDL_Quit();
        std::free(sdl_pixel_buf);
        sdl_pixel_buf = nullptr;
        sdl_pixel_buf_capacity = 0;
        present_seams_reset();
    }
    // The game window, of the test's size, as the bring-up would make it;
    // the present path makes its SDL objects on it.
    void open_window(int w, int h) {
        sdl_window = SDL_CreateWindow("present test", w, h, 0);
        ASSERT_NE(sdl_window, nullptr) << SDL_GetError();
        g_present_seams.render_present = counting_present;
    }
    void close_window() {
        if (sdl_texture) SDL_DestroyTexture(sdl_texture);
        if (sdl_renderer) SDL_DestroyRenderer(sdl_renderer);
        if (sdl_window) SDL_DestroyWindow(sdl_window);
        sdl_texture = nullptr;
        sdl_renderer = nullptr;
        sdl_window = nullptr;
        sdl_texture_width = sdl_texture_height = 0;
    }
    // One present with a screenshot taken through the mailbox, decoded.
    Rgb present_and_shoot(const std::string &name) {
        Rgb rgb;
        const std::string path = scratch.file(name);
        const uint32_t before = present_shot_seq();
        EXPECT_EQ(present_shot_request(path.c_str()), 1);
        present_host_frame();
        EXPECT_EQ(present_shot_seq(), before + 1) << "the present took the request";
        EXPECT_EQ(present_shot_ok(), 1);
        EXPECT_TRUE(rgb.load(path)) << path;
        return rgb;
    }
    ScratchDir scratch{"host_present"};
};

}  // namespace present_test
