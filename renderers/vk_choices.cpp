// The choices of the Vulkan bring-up, as pure functions of what the driver
// reports: the device and its queue family, the instance extensions, the
// memory type, the depth-stencil format and the swapchain's format,
// extent, image count and present mode.
#include <cstring>

#include "renderers/vk_renderer_internal.h"

namespace vkr {

DeviceChoice choose_device(const DeviceCandidate *devices, uint32_t count) {
    if (count == 0) return {-1, 0, "no Vulkan physical devices"};
    DeviceChoice best{-1, 0, "no graphics+present queue family"};
    int best_score = 0;
    for (uint32_t d = 0; d < count && d < kMaxDevices; d++) {
        const DeviceCandidate &c = devices[d];
        const uint32_t families = c.family_count < kMaxFamilies ? c.family_count : kMaxFamilies;
        for (uint32_t f = 0; f < families; f++) {
            if (!(c.family_flags[f] & VK_QUEUE_GRAPHICS_BIT) || !c.family_present[f]) continue;
            const int score = c.type == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU ? 2 : 1;
            if (score > best_score) {
                best_score = score;
                best = {int(d), f, nullptr};
            }
            break;
        }
    }
    return best;
}

uint32_t keep_instance_extensions(const char *const *names, uint32_t count, const char **out) {
    const uint32_t kept = count < kMaxInstanceExtensions ? count : kMaxInstanceExtensions;
    for (uint32_t i = 0; i < kept; i++) out[i] = names[i];
    return kept;
}

int choose_memory_type(const VkPhysicalDeviceMemoryProperties &props, uint32_t type_bits,
                       VkMemoryPropertyFlags wanted) {
    for (uint32_t i = 0; i < props.memoryTypeCount && i < VK_MAX_MEMORY_TYPES; i++)
        if ((type_bits & (1u << i)) && (props.memoryTypes[i].propertyFlags & wanted) == wanted) return int(i);
    return -1;
}

VkFormat choose_depth_format(int d24_attachment, int d32_attachment) {
    if (d24_attachment) return VK_FORMAT_D24_UNORM_S8_UINT;
    if (d32_attachment) return VK_FORMAT_D32_SFLOAT_S8_UINT;
    return VK_FORMAT_D24_UNORM_S8_UINT;
}

VkSurfaceFormatKHR choose_surface_format(const VkSurfaceFormatKHR *formats, uint32_t count) {
    for (uint32_t i = 0; i < count; i++)
        if (formats[i].format == VK_FORMAT_B8G8R8A8_UNORM && formats[i].colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR)
            return formats[i];
    // A surface that lists nothing is asked for the usual format; its
    // creation then tells.
    if (count == 0) return {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    return formats[0];
}

VkExtent2D choose_swap_extent(const VkSurfaceCapabilitiesKHR &caps, int window_w, int window_h) {
    // A width of 0xFFFFFFFF: the surface takes the swapchain's size.
    if (caps.currentExtent.width == 0xFFFFFFFFu)
        return {uint32_t(window_w > 0 ? window_w : 0), uint32_t(window_h > 0 ? window_h : 0)};
    return caps.currentExtent;
}

uint32_t choose_image_count(const VkSurfaceCapabilitiesKHR &caps) {
    uint32_t n = caps.minImageCount + 1;
    if (caps.maxImageCount != 0 && n > caps.maxImageCount) n = caps.maxImageCount;
    return n;
}

VkPresentModeKHR choose_present_mode(const VkPresentModeKHR *modes, uint32_t count, int request) {
    const VkPresentModeKHR want = request == 0 ? VK_PRESENT_MODE_IMMEDIATE_KHR : VK_PRESENT_MODE_MAILBOX_KHR;
    for (uint32_t i = 0; i < count; i++)
        if (modes[i] == want) return want;
    return VK_PRESENT_MODE_FIFO_KHR;
}

}  // namespace vkr
