// The Vulkan present tests' world: the device world of tests/vk-device
// (lavapipe under the tests' X server, validation errors fail a test) on a
// shown window of a chosen size, a CPU copy of VRAM handed to the renderer
// and sent whole to its GPU images, the window read back from the X server
// with xwd, and the overlays handed out by the producers' doubles
// (overlay_doubles.cpp, linked in place of the real ones with --wrap).
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/tool_run.h"
#include "tests/support/xwd_image.h"
#include "tests/vk-device/vk_world.h"

extern "C" {
void vk_renderer_present_blank(void);
int vk_renderer_present_vram(int x, int y, int w, int h, unsigned smooth, int fit43);
int vk_renderer_present_wide(int base, int y, int h, unsigned smooth);
void vk_renderer_present_cpu(const uint32_t *pixels, int w, int h, int smooth, int fit43);
void vk_renderer_set_display_aspect(int num, int den);
}

namespace vk_present_test {

using namespace vk_test;

// One overlay the doubles hand out (pixels null: not shown).
struct OverlayDouble {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
};
struct Overlays {
    OverlayDouble message, volume, rewind, menu;
    float slide = 1.0f;
    int done = 0;  // presents the producers were told of
};
inline Overlays g_overlays;

// An overlay of one colour (0xAARRGGBB).
inline OverlayDouble solid(int w, int h, uint32_t argb) { return {std::vector<uint32_t>(size_t(w) * h, argb), w, h}; }

// The 1x display area's 15-bit words as the window shows them: 5-bit
// channels r, g, b.
inline void channels(uint16_t word, int *r, int *g, int *b) {
    *r = word & 31;
    *g = (word >> 5) & 31;
    *b = (word >> 10) & 31;
}

class PresentWorld : public VkWorld {
protected:
    void SetUp() override {
        VkWorld::SetUp();
        g_overlays = {};
        s_perf_head = s_present_idx = 0;
        s_fail_present_pass = 0;
        s_aspect_num = 4;
        s_aspect_den = 3;
    }
    void TearDown() override {
        s_fail_present_pass = 0;
        s_fail_staging = 0;
        VkWorld::TearDown();
        g_overlays = {};
    }

    // The renderer up at the scale on a shown w x h window, with a CPU
    // copy of VRAM of random words.
    void start(int w, int h, int scale = 1, uint32_t seed = 1) {
        vram.assign(size_t(1024) * 512, 0);
        std::mt19937 rng(seed);
        for (uint16_t &v : vram) v = uint16_t(rng() & 0x7FFF);
        s_scale = scale;
        vkb_set_scale(scale);
        vkb_init(vram.data());
        win = SDL_CreateWindow("vk-present", w, h, SDL_WINDOW_VULKAN);
        ASSERT_NE(win, nullptr) << SDL_GetError();
        windows_.push_back(win);
        // In the top-left corner, away from the centred windows other
        // tests open on the one X server.
        SDL_SetWindowPosition(win, 0, 0);
        SDL_SyncWindow(win);
        testing::internal::CaptureStdout();
        const int ok = vk_renderer_init_context(win);
        const std::string text = testing::internal::GetCapturedStdout();
        ASSERT_EQ(ok, 1) << text;
        // Every word of the CPU copy into the GPU images.
        vk_renderer_restage_vram_after_savestate();
        vk_gpu_sync_internal();
    }

    // The window's pixels from the X server once every present ended.
    bool capture(XwdImage *img, std::string *why) {
        if (s_dev) p_vkDeviceWaitIdle(s_dev);
        SDL_SyncWindow(win);
        const long long id = SDL_GetNumberProperty(SDL_GetWindowProperties(win), SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
        if (!id) {
            *why = "no X11 window";
            return false;
        }
        const std::string shot = dir_.file("window.xwd");
        const ToolRun r = run_tool("xwd", " -silent -id " + std::to_string(id) + " -out " + shell_word(shot));
        if (r.status != 0) {
            *why = "xwd: " + r.output;
            return false;
        }
        const std::string bytes = dir_.read("window.xwd");
        return xwd_decode(std::vector<uint8_t>(bytes.begin(), bytes.end()), img, why);
    }

    // Presents with present() and reads the window until check passes (the
    // X server may show a present a moment late): the last check's text,
    // empty when it passed.
    template <class Present, class Check>
    std::string shown(Present present, Check check, XwdImage *img = nullptr) {
        XwdImage local;
        XwdImage &shot = img ? *img : local;
        std::string last = "never read";
        for (int attempt = 0; attempt < 8; attempt++) {
            // Above any window another test opened over this one since.
            SDL_RaiseWindow(win);
            SDL_SyncWindow(win);
            present();
            std::string why;
            if (!capture(&shot, &why)) {
                last = why;
                continue;
            }
            last = check(shot);
            if (last.empty()) return last;
        }
        return last;
    }

    // "" when the window shows the display area (x, y, w, h) of the CPU
    // copy stretched by whole factors fx, fy at (ox, oy), in 5-bit steps.
    std::string equals_area(const XwdImage &img, int x, int y, int w, int h, int fx, int fy, int ox = 0,
                            int oy = 0) const {
        for (int wy = 0; wy < h * fy; wy++)
            for (int wx = 0; wx < w * fx; wx++) {
                int r, g, b;
                channels(vram[size_t(y + wy / fy) * 1024 + size_t(x + wx / fx)], &r, &g, &b);
                const uint8_t *p = img.at(ox + wx, oy + wy);
                if (p[0] >> 3 != r || p[1] >> 3 != g || p[2] >> 3 != b)
                    return "window pixel (" + std::to_string(ox + wx) + ", " + std::to_string(oy + wy) +
                           ") differs from VRAM (" + std::to_string(x + wx / fx) + ", " + std::to_string(y + wy / fy) +
                           ")";
            }
        return "";
    }

    std::vector<uint16_t> vram;
    SDL_Window *win = nullptr;
};

// "" when every pixel of the box (x0, y0)-(x1, y1) is the colour (0xRRGGBB).
inline std::string box_is(const XwdImage &img, int x0, int y0, int x1, int y1, uint32_t rgb) {
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            const uint8_t *p = img.at(x, y);
            if (p[0] != (rgb >> 16 & 0xFF) || p[1] != (rgb >> 8 & 0xFF) || p[2] != (rgb & 0xFF))
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is not the colour";
        }
    return "";
}

}  // namespace vk_present_test

