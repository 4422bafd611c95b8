// Re-creating the Vulkan swapchain on lavapipe under the tests' X server:
// after a real window resize (lavapipe answers SUBOPTIMAL) and after an
// OUT_OF_DATE from the acquisition seam the presents fill the new size; a
// surface of no area (the capabilities seam) drops presents quietly until
// it has an area again; and a thousand presents raise no validation error.
#include <gtest/gtest.h>

#include <string>

#include "tests/vk-present/vk_present_world.h"

namespace {

using namespace vk_present_test;

// The seams: the acquisition's answer and the surface's extent.
PFN_vkAcquireNextImageKHR g_real_acquire = nullptr;
// How many coming acquisitions answer OUT_OF_DATE; each one takes one off, so 1 fails only the
// next.
int g_out_of_date = 0;
int g_suboptimal = 0;  // the driver's own SUBOPTIMAL answers
VKAPI_ATTR VkResult VKAPI_CALL acquire_seam(VkDevice d, VkSwapchainKHR sc, uint64_t t, VkSemaphore s, VkFence f,
                                            uint32_t *i) {
    // Returns before the driver is called, so no image is acquired and neither the semaphore nor
    // the fence will be signalled, as with a real OUT_OF_DATE.
    if (g_out_of_date > 0) {
        g_out_of_date--;
        return VK_ERROR_OUT_OF_DATE_KHR;
    }
    const VkResult r = g_real_acquire(d, sc, t, s, f, i);
    if (r == VK_SUBOPTIMAL_KHR) g_suboptimal++;
    return r;
}
PFN_vkGetPhysicalDeviceSurfaceCapabilitiesKHR g_real_caps = nullptr;
bool g_no_area = false;
VKAPI_ATTR VkResult VKAPI_CALL caps_seam(VkPhysicalDevice p, VkSurfaceKHR s, VkSurfaceCapabilitiesKHR *caps) {
    const VkResult r = g_real_caps(p, s, caps);
    // Both extents are zeroed: with the real minimum left in place, raising the extent to it would
    // give the surface an area again.
    if (g_no_area) caps->currentExtent = caps->minImageExtent = {0, 0};
    return r;
}

class VkPresentRecreate : public PresentWorld {
protected:
    // The pointers are compared first because a test that never called seams() has nothing saved,
    // and restoring would store null. The real functions are back before the base class tears
    // down.
    void TearDown() override {
        if (p_vkAcquireNextImageKHR == acquire_seam) p_vkAcquireNextImageKHR = g_real_acquire;
        if (p_vkGetPhysicalDeviceSurfaceCapabilitiesKHR == caps_seam)
            p_vkGetPhysicalDeviceSurfaceCapabilitiesKHR = g_real_caps;
        g_out_of_date = 0;
        g_suboptimal = 0;
        g_no_area = false;
        PresentWorld::TearDown();
    }
    // Call once, after start(). A second call would save the seams as the real functions, and they
    // would then call themselves without end.
    void seams() {
        g_real_acquire = p_vkAcquireNextImageKHR;
        p_vkAcquireNextImageKHR = acquire_seam;
        g_real_caps = p_vkGetPhysicalDeviceSurfaceCapabilitiesKHR;
        p_vkGetPhysicalDeviceSurfaceCapabilitiesKHR = caps_seam;
    }
    // w and h must be whole multiples of 320 and 240, since the scales come from integer division:
    // 640x480 gives 2 and 2.
    std::string fills(int w, int h) {
        return shown([] { vk_renderer_present_vram(0, 0, 320, 240, 0, 1); },
                     [&](const XwdImage &img) {
                         if (img.width != w || img.height != h) return std::string("window size");
                         if (int(s_sc_extent.width) != w || int(s_sc_extent.height) != h)
                             return "swapchain " + std::to_string(s_sc_extent.width) + "x" +
                                    std::to_string(s_sc_extent.height);
                         return equals_area(img, 0, 0, 320, 240, w / 320, h / 240);
                     });
    }
};

TEST_F(VkPresentRecreate, ResizedWindowIsFilledAtItsNewSize) {
    start(320, 240);
    seams();
    EXPECT_EQ(fills(320, 240), "");
    SDL_SetWindowSize(win, 640, 480);
    // Window changes are asynchronous under X11; this waits for the resize, so that the next
    // present meets the new size.
    SDL_SyncWindow(win);
    EXPECT_EQ(fills(640, 480), "");
    EXPECT_GE(g_suboptimal, 1) << "lavapipe answers a resize with SUBOPTIMAL";
    SDL_SetWindowSize(win, 320, 240);
    SDL_SyncWindow(win);
    // The frame is lost to the failed acquisition, but the swapchain is already 320 wide when the
    // call returns.
    g_out_of_date = 1;
    const uint32_t head = s_perf_head;
    EXPECT_EQ(vk_renderer_present_vram(0, 0, 320, 240, 0, 1), 1) << "a dropped frame still answers 1";
    EXPECT_EQ(s_perf_head, head) << "a dropped frame is not timed";
    EXPECT_EQ(s_sc_extent.width, 320u);
    EXPECT_EQ(fills(320, 240), "");
}

TEST_F(VkPresentRecreate, SurfaceWithoutAreaDropsPresentsQuietlyUntilItHasOne) {
    start(320, 240);
    seams();
    g_no_area = true;
    // The window itself keeps its size, so the driver has no cause to ask for a new swapchain.
    // This forces the re-creation, which then meets the surface without area.
    g_out_of_date = 1;
    testing::internal::CaptureStdout();
    const uint32_t head = s_perf_head;
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(vk_renderer_present_vram(0, 0, 320, 240, 0, 1), 1);
        vk_renderer_present_blank();
        // The temporary vector lives until the end of the statement, so its pixels stay valid
        // throughout the call.
        vk_renderer_present_cpu(std::vector<uint32_t>(16 * 16).data(), 16, 16, 0, 1);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(s_perf_head, head);
    EXPECT_EQ(s_swapchain, VK_NULL_HANDLE);
    g_no_area = false;
    // A single present both builds the swapchain again and shows its frame, hence exactly one more
    // record.
    EXPECT_EQ(vk_renderer_present_vram(0, 0, 320, 240, 0, 1), 1);
    EXPECT_EQ(s_perf_head, head + 1) << "presenting resumes";
    EXPECT_EQ(fills(320, 240), "");
}

TEST_F(VkPresentRecreate, AThousandPresentsRaiseNoValidationError) {
    start(64, 48);
    // Set for the whole run, so the overlay copy is exercised along with all four kinds of call.
    g_overlays.message = solid(8, 8, 0xFFFFFFFFu);
    std::vector<uint32_t> frame(64 * 48, 0xFF102030u);
    for (int i = 0; i < 1000; i++) {
        switch (i % 4) {
        // i is a multiple of 4 here, so the fifth argument is 0 for i = 0 and 4, then 8 for i = 8
        // and 12, and so on.
        case 0: vk_renderer_present_vram(0, 0, 320, 240, unsigned(i & 8), 1); break;
        case 1: vk_renderer_present_blank(); break;
        case 2: vk_renderer_present_cpu(frame.data(), 64, 48, 0, 1); break;
        default: vk_renderer_present_vram(16, 16, 256, 224, 1, 0); break;
        }
    }
    // Waits for the last submitted frames, so that the messages are read with no GPU work pending.
    p_vkDeviceWaitIdle(s_dev);
    EXPECT_EQ(s_present_idx, 1000u);
    EXPECT_EQ(validation_messages(), "");
}

}  // namespace
