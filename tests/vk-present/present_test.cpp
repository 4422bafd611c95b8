// The Vulkan presents on lavapipe under the tests' X server, read back
// from the X server with xwd: the displayed VRAM rectangle at 1x, 2x and
// 4x in windows of its size times the scale (nearest sampling), a CPU
// frame and a blank present, and the blit fallback after the present
// pass's one failure line.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/vk-present/vk_present_world.h"

namespace {

using namespace vk_present_test;

class VkPresentPicture : public PresentWorld {};

TEST_F(VkPresentPicture, DisplayAreaFillsAWindowOfItsSizeTimesTheScale) {
    struct Case {
        int scale, x, y, w, h;
    };
    for (const Case &c : {Case{1, 0, 0, 320, 240}, Case{1, 512, 256, 256, 224}, Case{1, 100, 40, 368, 240},
                          Case{2, 0, 0, 320, 240}, Case{4, 640, 0, 160, 120}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " area " << c.x << ", " << c.y << " " << c.w << "x"
                                        << c.h);
        start(c.w * c.scale, c.h * c.scale, c.scale, uint32_t(c.x + c.scale));
        // An aspect of the area itself, so the rectangle is the window.
        vk_renderer_set_display_aspect(c.w, c.h);
        const std::string diff = shown(
            [&] { EXPECT_EQ(vk_renderer_present_vram(c.x, c.y, c.w, c.h, 0, 0), 1); },
            [&](const XwdImage &img) {
                if (img.width != c.w * c.scale || img.height != c.h * c.scale) return std::string("window size");
                return equals_area(img, c.x, c.y, c.w, c.h, c.scale, c.scale);
            });
        EXPECT_EQ(diff, "");
        EXPECT_EQ(s_pp_failed, 0);
        reset_renderer();
        for (SDL_Window *w : windows_) SDL_DestroyWindow(w);
        windows_.clear();
    }
}

TEST_F(VkPresentPicture, FitFourThirdsLetterboxesInBlack) {
    start(400, 240);
    // 320x240 at 4:3 in 400x240: bars of 40 columns, the picture in between.
    const std::string diff = shown([] { vk_renderer_present_vram(0, 0, 320, 240, 0, 1); },
                                   [&](const XwdImage &img) {
                                       std::string d = box_is(img, 0, 0, 40, 240, 0);
                                       if (d.empty()) d = box_is(img, 360, 0, 400, 240, 0);
                                       if (d.empty()) d = equals_area(img, 0, 0, 320, 240, 1, 1, 40, 0);
                                       return d;
                                   });
    EXPECT_EQ(diff, "");
}

TEST_F(VkPresentPicture, CpuFrameIsShownAsHandedOverAndBlankIsBlack) {
    start(320, 240);
    std::vector<uint32_t> frame(320 * 240);
    std::mt19937 rng(7);
    for (uint32_t &p : frame) p = 0xFF000000u | (rng() & 0xFFFFFFu);
    const std::string diff = shown([&] { vk_renderer_present_cpu(frame.data(), 320, 240, 0, 1); },
                                   [&](const XwdImage &img) {
                                       for (int y = 0; y < 240; y++)
                                           for (int x = 0; x < 320; x++) {
                                               const uint32_t p = frame[size_t(y) * 320 + size_t(x)];
                                               const uint8_t *q = img.at(x, y);
                                               if (q[0] != (p >> 16 & 0xFF) || q[1] != (p >> 8 & 0xFF) ||
                                                   q[2] != (p & 0xFF))
                                                   return "pixel " + std::to_string(x) + ", " + std::to_string(y);
                                           }
                                       return std::string();
                                   });
    EXPECT_EQ(diff, "");
    EXPECT_EQ(s_cpres_w, 320);
    EXPECT_EQ(s_cpres_h, 240);
    EXPECT_EQ(shown([] { vk_renderer_present_blank(); },
                    [](const XwdImage &img) { return box_is(img, 0, 0, img.width, img.height, 0); }),
              "");
    // No pixels: a blank present instead.
    const uint32_t head = s_perf_head;
    vk_renderer_present_cpu(nullptr, 320, 240, 0, 1);
    EXPECT_EQ(s_perf_head, head + 1);
}

TEST_F(VkPresentPicture, BlitFallbackAfterOneLineShowsTheSamePicture) {
    start(320, 240);
    s_fail_present_pass = 1;
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; i++) EXPECT_EQ(vk_renderer_present_vram(0, 0, 320, 240, 0, 1), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "tolvane: vulkan: present pass unavailable, using blit\n");
    EXPECT_EQ(s_pp_failed, 1);
    s_fail_present_pass = 0;  // failed for good until shutdown
    EXPECT_EQ(shown([] { vk_renderer_present_vram(0, 0, 320, 240, 0, 1); },
                    [&](const XwdImage &img) { return equals_area(img, 0, 0, 320, 240, 1, 1); }),
              "");
    EXPECT_EQ(s_pp_pipe, VK_NULL_HANDLE);
}

TEST_F(VkPresentPicture, NoContextAnswersZeroAndNoSurfaceAnswersZero) {
    EXPECT_EQ(vk_renderer_present_vram(0, 0, 320, 240, 0, 1), 0);
    vk_renderer_present_blank();
    start(64, 48);
    // No native-wide surfaces exist: the caller presents VRAM instead.
    EXPECT_EQ(vk_renderer_present_wide(0, 0, 240, 0), 0);
}

}  // namespace
