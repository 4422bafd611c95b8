// The overlays of the Vulkan presents (from the producers' doubles), read
// back from the X server: their places, the rewind strip's slide, clipping
// at the swapchain's edges, none on a swapchain of another byte order
// (the format seam) with the producers still told, and one staging region
// per frame slot, so two frames in flight keep their own overlays.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/vk-present/vk_present_world.h"

namespace {

using namespace vk_present_test;

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu;

class VkPresentOverlay : public PresentWorld {
protected:
    // A black picture under the overlays.
    std::string blank_then(const std::function<std::string(const XwdImage &)> &check) {
        return shown([] { vk_renderer_present_blank(); }, check);
    }
};

TEST_F(VkPresentOverlay, EachOverlayIsAtItsPlaceUnscaled) {
    start(320, 240);
    g_overlays.message = solid(40, 10, kRed);
    g_overlays.volume = solid(12, 60, kGreen);
    g_overlays.menu = solid(100, 50, kBlue);
    g_overlays.rewind = solid(200, 20, kWhite);
    g_overlays.slide = 1.0f;
    const std::string diff = blank_then([](const XwdImage &img) {
        std::string d = box_is(img, 8, 8, 48, 18, 0xFF0000);                // message at (8, 8)
        if (d.empty()) d = box_is(img, 320 - 12 - 8, 90, 320 - 8, 150, 0x00FF00);  // volume right, centred
        if (d.empty()) d = box_is(img, 110, 95, 210, 145, 0x0000FF);        // menu centred
        if (d.empty()) d = box_is(img, 60, 220, 260, 240, 0xFFFFFF);        // strip whole at the bottom
        if (d.empty()) d = box_is(img, 0, 20, 8, 220, 0);                   // black elsewhere
        if (d.empty()) d = box_is(img, 60, 200, 260, 220, 0);
        return d;
    });
    EXPECT_EQ(diff, "");
    EXPECT_GE(g_overlays.done, 1);
}

TEST_F(VkPresentOverlay, RewindStripSlidesAndWideOverlaysAreClippedOrPlacedAtEight) {
    start(320, 240);
    g_overlays.rewind = solid(200, 20, kWhite);
    struct Case {
        float slide;
        int visible_rows;
    };
    for (const Case &c : {Case{0.0f, 0}, Case{0.5f, 10}, Case{1.0f, 20}}) {
        g_overlays.slide = c.slide;
        const std::string diff = blank_then([&](const XwdImage &img) {
            std::string d = box_is(img, 60, 240 - c.visible_rows, 260, 240, 0xFFFFFF);
            if (d.empty()) d = box_is(img, 60, 200, 260, 240 - c.visible_rows, 0);
            return d;
        });
        EXPECT_EQ(diff, "") << "slide " << c.slide;
    }
    g_overlays.rewind = {};
    // A message wider than the window is cut at the right edge; a volume
    // bar of width W - 8 or more goes to x = 8.
    g_overlays.message = solid(400, 10, kRed);
    g_overlays.volume = solid(312, 20, kGreen);
    const std::string diff = blank_then([](const XwdImage &img) {
        std::string d = box_is(img, 8, 8, 320, 18, 0xFF0000);
        if (d.empty()) d = box_is(img, 8, 110, 320, 130, 0x00FF00);
        if (d.empty()) d = box_is(img, 0, 110, 8, 130, 0);
        return d;
    });
    EXPECT_EQ(diff, "");
}

TEST_F(VkPresentOverlay, OtherByteOrderGetsNoOverlaysButTheProducersAreTold) {
    start(320, 240);
    // The format seam: the swapchain taken as R8G8B8A8 (a blank present
    // draws no pass in its format).
    const VkFormat real = s_sc_format;
    s_sc_format = VK_FORMAT_R8G8B8A8_UNORM;
    g_overlays.message = solid(40, 10, kRed);
    const int done = g_overlays.done;
    const std::string diff = blank_then([](const XwdImage &img) { return box_is(img, 0, 0, 320, 240, 0); });
    EXPECT_EQ(diff, "");
    EXPECT_GT(g_overlays.done, done);
    EXPECT_EQ(s_osd_cap, 0u) << "no staging for overlays that are not drawn";
    s_sc_format = real;
}

TEST_F(VkPresentOverlay, FramesInFlightKeepTheirOwnOverlayBytes) {
    start(320, 240);
    g_overlays.message = solid(40, 10, kRed);
    vk_renderer_present_blank();  // slot 0
    g_overlays.message = solid(40, 10, kBlue);
    vk_renderer_present_blank();  // slot 1, while slot 0 may still be copying
    ASSERT_EQ(s_osd_cap, 40u * 10 * 4);
    const uint32_t *bytes = static_cast<const uint32_t *>(s_osd_map);
    EXPECT_EQ(bytes[0], kRed) << "slot 0's region was rewritten";
    EXPECT_EQ(bytes[40 * 10], kBlue);
    // The window shows the newer one.
    EXPECT_EQ(blank_then([](const XwdImage &img) { return box_is(img, 8, 8, 48, 18, 0x0000FF); }), "");
    // A staging failure shows no overlays and still tells the producers.
    g_overlays.message = solid(80, 20, kRed);
    s_fail_staging = 1;
    const int done = g_overlays.done;
    vk_renderer_present_blank();
    EXPECT_EQ(g_overlays.done, done + 1);
    EXPECT_EQ(s_osd_cap, 0u);
}

}  // namespace
