// The swapchain of the Vulkan renderer's window and the present-mode
// request it is made with.
#include <SDL3/SDL.h>

#include "renderers/vk_renderer_internal.h"

namespace vkr {

uint32_t choose_image_request(const VkSurfaceCapabilitiesKHR &caps) {
    uint32_t n = choose_image_count(caps);
    // Eight are plenty; a driver that needs more still gets its minimum.
    if (n > kMaxSwapImages) n = caps.minImageCount > kMaxSwapImages ? caps.minImageCount : kMaxSwapImages;
    return n;
}

int create_swapchain(void) {
    VkSurfaceCapabilitiesKHR caps{};
    p_vkGetPhysicalDeviceSurfaceCapabilitiesKHR(s_phys, s_surface, &caps);
    uint32_t nformats = kMaxSurfaceFormats;
    VkSurfaceFormatKHR formats[kMaxSurfaceFormats] = {};
    if (p_vkGetPhysicalDeviceSurfaceFormatsKHR(s_phys, s_surface, &nformats, formats) < 0) nformats = 0;
    uint32_t nmodes = kMaxPresentModes;
    VkPresentModeKHR modes[kMaxPresentModes] = {};
    if (p_vkGetPhysicalDeviceSurfacePresentModesKHR(s_phys, s_surface, &nmodes, modes) < 0) nmodes = 0;

    const VkSurfaceFormatKHR format = choose_surface_format(formats, nformats);
    s_sc_format = format.format;
    int w = 0, h = 0;
    if (s_win) SDL_GetWindowSizeInPixels(s_win, &w, &h);
    VkExtent2D extent = choose_swap_extent(caps, w, h);
    // Inside what the surface allows; a window of no area (minimised, or
    // sized to nothing) has no swapchain until it has one again.
    if (extent.width < caps.minImageExtent.width) extent.width = caps.minImageExtent.width;
    if (extent.height < caps.minImageExtent.height) extent.height = caps.minImageExtent.height;
    if (caps.maxImageExtent.width && extent.width > caps.maxImageExtent.width) extent.width = caps.maxImageExtent.width;
    if (caps.maxImageExtent.height && extent.height > caps.maxImageExtent.height)
        extent.height = caps.maxImageExtent.height;
    s_sc_extent = extent;
    s_sc_count = 0;
    s_sc_images.clear();
    if (extent.width == 0 || extent.height == 0) {
        s_swapchain = VK_NULL_HANDLE;
        if (!s_ctx_ok) vk_say("the window has no area for a swapchain");
        return 0;
    }

    VkSwapchainCreateInfoKHR ci{};
    ci.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    ci.surface = s_surface;
    ci.minImageCount = choose_image_request(caps);
    ci.imageFormat = format.format;
    ci.imageColorSpace = format.colorSpace;
    ci.imageExtent = s_sc_extent;
    ci.imageArrayLayers = 1;
    ci.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    ci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ci.preTransform = caps.currentTransform;
    ci.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    ci.presentMode = choose_present_mode(modes, nmodes, s_present_mode_req);
    ci.clipped = VK_TRUE;
    if (p_vkCreateSwapchainKHR(s_dev, &ci, nullptr, &s_swapchain) != VK_SUCCESS) {
        s_swapchain = VK_NULL_HANDLE;
        vk_say("vkCreateSwapchainKHR failed");
        return 0;
    }
    // Every image is kept, so any acquired index has its image, view and
    // framebuffer.
    uint32_t count = 0;
    p_vkGetSwapchainImagesKHR(s_dev, s_swapchain, &count, nullptr);
    s_sc_images.assign(count, VK_NULL_HANDLE);
    if (count) p_vkGetSwapchainImagesKHR(s_dev, s_swapchain, &count, s_sc_images.data());
    s_sc_images.resize(count);
    s_sc_count = count;
    s_pp_views.assign(count, VK_NULL_HANDLE);
    s_pp_fbs.assign(count, VK_NULL_HANDLE);
    return 1;
}

}  // namespace vkr

// Read when a swapchain is made: 0 immediate, anything else mailbox.
extern "C" void vk_renderer_set_present_mode(int mode) { vkr::s_present_mode_req = mode; }
