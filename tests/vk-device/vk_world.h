// The Vulkan renderer's test world: Mesa's lavapipe pinned as the only
// driver, the Khronos validation layer switched on through the loader's
// environment with its messages written to a file of the test's scratch
// folder, SDL's x11 driver on the tests' X server (Debian 12's Mesa has no
// headless surface), and a Vulkan window for the renderer. Any message in
// the file is a validation error and fails the test. The renderer's state
// and commands come from its private header.
#pragma once

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "renderers/vk_renderer_internal.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/xvfb_display.h"

namespace vk_test {

using namespace vkr;

constexpr const char *kLavapipe = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";

// The loader's driver and layer variables, and the layer's settings: every
// error, written to log.
inline void use_lavapipe_with_validation(const ScratchDir &dir, const std::string &log) {
    setenv("VK_DRIVER_FILES", kLavapipe, 1);
    setenv("VK_ICD_FILENAMES", kLavapipe, 1);
    setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
    std::ofstream(dir.file("vk_layer_settings.txt"))
        << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
        << "khronos_validation.report_flags = error\n"
        << "khronos_validation.log_filename = " << log << "\n";
    setenv("VK_LAYER_SETTINGS_PATH", dir.file("vk_layer_settings.txt").c_str(), 1);
}

// The renderer's state back to off, with the start values of its settings.
inline void reset_renderer() {
    vk_renderer_shutdown();
    s_scale = 1;
    s_present_mode_req = 1;
    s_vram = nullptr;
    s_fail_device_create = 0;
    s_fail_graphics_pipelines = 0;
    s_perf_cur = {};
    s_da_x1 = s_da_y1 = 0;
    s_da_x2 = 1023;
    s_da_y2 = 511;
}

class VkWorld : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        std::string why;
        ASSERT_TRUE(xvfb_use_display(PSX_XVFB_DIR, &why)) << why;
        use_lavapipe_with_validation(dir_, log_path());
        setenv("SDL_VIDEO_DRIVER", "x11", 1);
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        reset_renderer();
    }
    void TearDown() override {
        reset_renderer();
        for (SDL_Window *w : windows_) SDL_DestroyWindow(w);
        windows_.clear();
        SDL_Quit();
        EXPECT_EQ(validation_messages(), "");
    }

    std::string log_path() const { return dir_.file("validation.txt"); }
    std::string validation_messages() const { return dir_.read("validation.txt"); }

    SDL_Window *window(bool vulkan = true) {
        SDL_Window *w = SDL_CreateWindow("vk-device", 320, 240, vulkan ? SDL_WINDOW_VULKAN : 0);
        if (w) windows_.push_back(w);
        return w;
    }

    // Init at the scale on a new Vulkan window, with what it printed.
    int init(int scale, std::string *out = nullptr) {
        s_scale = scale;
        SDL_Window *w = window();
        if (!w) return 0;
        testing::internal::CaptureStdout();
        const int ok = vk_renderer_init_context(w);
        const std::string text = testing::internal::GetCapturedStdout();
        if (out) *out = text;
        return ok;
    }

    ScratchDir dir_{"vk_device"};
    std::vector<SDL_Window *> windows_;
};

// The bytes of an image's memory (lavapipe lays images out tightly).
inline VkDeviceSize image_bytes(VkImage image) {
    VkMemoryRequirements req{};
    p_vkGetImageMemoryRequirements(s_dev, image, &req);
    return req.size;
}

// A colour image that rests in TRANSFER_SRC_OPTIMAL or in
// SHADER_READ_ONLY_OPTIMAL, read back whole (w x h texels of bpp bytes).
inline std::vector<uint8_t> read_image(VkImage image, uint32_t *layout, uint32_t w, uint32_t h, uint32_t bpp) {
    std::vector<uint8_t> out;
    const VkDeviceSize bytes = VkDeviceSize(w) * h * bpp;
    VkBuffer buf = VK_NULL_HANDLE;
    VkDeviceMemory mem = VK_NULL_HANDLE;
    void *map = nullptr;
    if (!make_staging(bytes, &buf, &mem, &map)) return out;
    const uint32_t rest = *layout;
    VkCommandBuffer cb = begin_work();
    img_to(cb, image, layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {w, h, 1};
    p_vkCmdCopyImageToBuffer(cb, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buf, 1, &region);
    img_to(cb, image, layout, VkImageLayout(rest));
    s_work_pending = 1;
    vk_gpu_sync_internal();
    out.assign(static_cast<uint8_t *>(map), static_cast<uint8_t *>(map) + bytes);
    staging_release(buf, mem);
    return out;
}

}  // namespace vk_test
