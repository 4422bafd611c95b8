// The bring-up's choices on described inputs: the device and its queue
// family, the instance extensions kept, the memory type, the depth-stencil
// format, and the swapchain's format, extent, image count and present
// mode. No driver is involved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderers/vk_renderer_internal.h"

namespace {

using namespace vkr;

// Feeds hand-filled Vulkan structs and lists to the bring-up's choosing functions and checks what
// they answer, so setups this machine lacks can be covered. The device test walks a table of
// DeviceCase rows, whose candidates this helper builds from one {queue flags, can present} pair
// per family, in family index order. The other tests fill their memory types, surface capabilities
// or format lists in place. They share constants but no changing state, so their order does not
// matter.
DeviceCandidate device(VkPhysicalDeviceType type, std::vector<std::pair<VkQueueFlags, bool>> families) {
    DeviceCandidate c{};
    c.type = type;
    c.family_count = uint32_t(families.size());
    for (size_t i = 0; i < families.size(); i++) {
        c.family_flags[i] = families[i].first;
        c.family_present[i] = families[i].second ? VK_TRUE : VK_FALSE;
    }
    return c;
}

constexpr VkQueueFlags kGfx = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_TRANSFER_BIT;
constexpr VkQueueFlags kCompute = VK_QUEUE_COMPUTE_BIT;

// device is an index into devices, or -1 when none qualifies. family is compared only when a
// device is expected, so the 0 in the failing rows is a filler. A null error means that no message
// is expected.
struct DeviceCase {
    const char *what;
    std::vector<DeviceCandidate> devices;
    int device;
    uint32_t family;
    const char *error;
};

// Graphics and presenting must meet in one family. In the fourth row family 0 lacks graphics and
// family 1 cannot present, so 2 wins over the equal 3. In the fifth the discrete device has both
// abilities but in separate families, so the integrated one at index 0 is taken.
TEST(VkChoices, TheDeviceIsTheBestScoringOneWithAGraphicsFamilyThatPresents) {
    const DeviceCase cases[] = {
        {"integrated first, discrete second",
         {device(VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, {{kGfx, true}}),
          device(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, {{kGfx, true}})},
         1, 0, nullptr},
        {"two discrete devices",
         {device(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, {{kGfx, true}}),
          device(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, {{kGfx, true}})},
         0, 0, nullptr},
        {"CPU device then integrated: the first of equal scores",
         {device(VK_PHYSICAL_DEVICE_TYPE_CPU, {{kGfx, true}}),
          device(VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, {{kGfx, true}})},
         0, 0, nullptr},
        {"the first family that has graphics and presents",
         {device(VK_PHYSICAL_DEVICE_TYPE_CPU, {{kCompute, true}, {kGfx, false}, {kGfx, true}, {kGfx, true}})},
         0, 2, nullptr},
        {"a discrete device whose graphics cannot present is skipped",
         {device(VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, {{kGfx, true}}),
          device(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, {{kGfx, false}, {kCompute, true}})},
         0, 0, nullptr},
        {"the only graphics family cannot present",
         {device(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, {{kGfx, false}, {kCompute, true}})},
         -1, 0, "no graphics+present queue family"},
        {"no devices", {}, -1, 0, "no Vulkan physical devices"},
    };
    for (const DeviceCase &c : cases) {
        // The row without devices passes a count of 0 and a data() pointer that may be null, so
        // the count has to be looked at before the array.
        const DeviceChoice got = choose_device(c.devices.data(), uint32_t(c.devices.size()));
        EXPECT_EQ(got.device, c.device) << c.what;
        if (c.device >= 0) {
            EXPECT_EQ(got.family, c.family) << c.what;
        }
        // A std::string cannot be built from a null pointer, so null becomes "" on both sides and
        // the messages compare by text, not by address.
        EXPECT_EQ(std::string(got.error ? got.error : ""), std::string(c.error ? c.error : "")) << c.what;
    }
}

TEST(VkChoices, SeventeenWindowSystemExtensionsKeepTheFirstSixteen) {
    std::vector<std::string> names;
    for (int i = 0; i < 17; i++) names.push_back("VK_KHR_ext_" + std::to_string(i));
    // The pointers are taken only once names is complete: growing the vector moves its strings,
    // which can leave earlier c_str() results dangling.
    std::vector<const char *> in;
    for (const std::string &n : names) in.push_back(n.c_str());
    const char *out[kMaxInstanceExtensions] = {};
    // One name more than fits: VK_KHR_ext_16 is dropped and the others keep their order. The
    // assert stops the test before the loop would read unfilled entries of out.
    ASSERT_EQ(keep_instance_extensions(in.data(), 17, out), 16u);
    for (int i = 0; i < 16; i++) EXPECT_STREQ(out[i], in[i]);
    const char *two[] = {"VK_KHR_surface", "VK_KHR_xlib_surface"};
    // out still holds the first call's names, so out[1] shows that a new call fills from index 0
    // again.
    EXPECT_EQ(keep_instance_extensions(two, 2, out), 2u);
    EXPECT_STREQ(out[1], "VK_KHR_xlib_surface");
}

// Bit i of bits allows memory type i, and -1 means no match. 0xD is binary 1101, allowing 0, 2 and
// 3; of the device-local types 1 and 3 only 3 is left.
TEST(VkChoices, TheMemoryTypeIsTheLowestAllowedIndexWithEveryWantedFlag) {
    VkPhysicalDeviceMemoryProperties p{};
    p.memoryTypeCount = 4;
    p.memoryTypes[0].propertyFlags = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    p.memoryTypes[1].propertyFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    p.memoryTypes[2].propertyFlags = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    p.memoryTypes[3].propertyFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                     VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    const VkMemoryPropertyFlags host = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    const struct {
        uint32_t bits;
        VkMemoryPropertyFlags want;
        int index;
    } cases[] = {
        {0xF, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 1},
        {0xD, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 3},  // type 1 not allowed
        {0xF, host, 2},
        {0x9, host, 3},                                  // only 0 and 3 allowed; 0 lacks coherent
        {0x1, host, -1},
        {0x30, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, -1}, // bits past the reported count
    };
    for (const auto &c : cases) EXPECT_EQ(choose_memory_type(p, c.bits, c.want), c.index) << c.bits << " " << c.want;
}

// The arguments tell whether D24 and D32 are supported. With neither, D24 still comes back, so the
// answer alone does not prove support.
TEST(VkChoices, TheDepthStencilFormatPrefersD24ThenD32AndElseAsksForD24) {
    EXPECT_EQ(choose_depth_format(1, 1), VK_FORMAT_D24_UNORM_S8_UINT);
    EXPECT_EQ(choose_depth_format(1, 0), VK_FORMAT_D24_UNORM_S8_UINT);
    EXPECT_EQ(choose_depth_format(0, 1), VK_FORMAT_D32_SFLOAT_S8_UINT);
    EXPECT_EQ(choose_depth_format(0, 0), VK_FORMAT_D24_UNORM_S8_UINT);
}

TEST(VkChoices, TheSwapchainFormatIsUnormSrgbNonlinearOrTheFirstListed) {
    // As lavapipe lists them: the sRGB format first.
    const VkSurfaceFormatKHR lavapipe[] = {{VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR},
                                           {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}};
    VkSurfaceFormatKHR f = choose_surface_format(lavapipe, 2);
    EXPECT_EQ(f.format, VK_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(f.colorSpace, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR);
    const VkSurfaceFormatKHR others[] = {{VK_FORMAT_R8G8B8A8_UNORM, VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT},
                                         {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT},
                                         {VK_FORMAT_R8G8B8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}};
    // A match needs both the format and the colour space. The second entry has only the format and
    // the third only the colour space, so the first entry is returned whole.
    f = choose_surface_format(others, 3);
    EXPECT_EQ(f.format, VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(f.colorSpace, VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT);
}

TEST(VkChoices, TheExtentIsTheCurrentOneOrTheWindowsPixelSize) {
    VkSurfaceCapabilitiesKHR caps{};
    caps.currentExtent = {640, 480};
    caps.minImageExtent = {800, 600};  // not clamped
    EXPECT_EQ(choose_swap_extent(caps, 1920, 1080).width, 640u);
    EXPECT_EQ(choose_swap_extent(caps, 1920, 1080).height, 480u);
    // This value is Vulkan's sign that the surface takes its size from the swapchain.
    // maxImageExtent is still zero here, so the expected 1920x1080 also shows that no clamping to
    // it takes place.
    caps.currentExtent = {0xFFFFFFFFu, 0xFFFFFFFFu};
    EXPECT_EQ(choose_swap_extent(caps, 1920, 1080).width, 1920u);
    EXPECT_EQ(choose_swap_extent(caps, 1920, 1080).height, 1080u);
}

// A maximum of 0 is Vulkan's way of saying there is no limit, so {4, 0} gives 5. With {3, 3} the
// wanted 4 is lowered to 3.
TEST(VkChoices, TheImageCountIsTheMinimumPlusOneLoweredToANonZeroMaximum) {
    const struct {
        uint32_t min, max, count;
    } cases[] = {{2, 0, 3}, {2, 8, 3}, {3, 3, 3}, {1, 2, 2}, {4, 0, 5}};
    for (const auto &c : cases) {
        VkSurfaceCapabilitiesKHR caps{};
        caps.minImageCount = c.min;
        caps.maxImageCount = c.max;
        EXPECT_EQ(choose_image_count(caps), c.count) << c.min << " " << c.max;
    }
}

// The last argument is the request: 0 asks for immediate, 1 and 2 for mailbox. A missing mode
// falls straight back to FIFO, which Vulkan requires surfaces to support; no_mailbox with 1 gives
// FIFO although immediate is listed.
TEST(VkChoices, ThePresentModeIsTheRequestedOneWhenOfferedElseFifo) {
    const VkPresentModeKHR fifo[] = {VK_PRESENT_MODE_FIFO_KHR};
    const VkPresentModeKHR all[] = {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR,
                                    VK_PRESENT_MODE_FIFO_KHR};
    const VkPresentModeKHR no_mailbox[] = {VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR};
    EXPECT_EQ(choose_present_mode(fifo, 1, 0), VK_PRESENT_MODE_FIFO_KHR);
    EXPECT_EQ(choose_present_mode(fifo, 1, 1), VK_PRESENT_MODE_FIFO_KHR);
    EXPECT_EQ(choose_present_mode(all, 3, 0), VK_PRESENT_MODE_IMMEDIATE_KHR);
    EXPECT_EQ(choose_present_mode(all, 3, 1), VK_PRESENT_MODE_MAILBOX_KHR);
    EXPECT_EQ(choose_present_mode(all, 3, 2), VK_PRESENT_MODE_MAILBOX_KHR);
    EXPECT_EQ(choose_present_mode(no_mailbox, 2, 0), VK_PRESENT_MODE_IMMEDIATE_KHR);
    EXPECT_EQ(choose_present_mode(no_mailbox, 2, 1), VK_PRESENT_MODE_FIFO_KHR);
}

}  // namespace
