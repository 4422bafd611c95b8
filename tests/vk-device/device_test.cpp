// Bring-up on lavapipe: init's lines and answer, the images at scale 4, the
// cleared VRAM, init after shutdown, a second shutdown, the failures of a
// window without the Vulkan flag and of device creation (with everything
// released, so an SDL renderer can take the window), and the layer's log
// itself catching a real error.
#include "tests/vk-device/vk_world.h"

namespace {

using namespace vk_test;

class VkDevice : public VkWorld {};

TEST_F(VkDevice, InitOnLavapipeAnswersOneWithItsLines) {
    std::string out;
    ASSERT_EQ(init(1, &out), 1) << out;
    EXPECT_NE(out.find("tolvane: vulkan: device = llvmpipe"), std::string::npos) << out;
    EXPECT_NE(out.find("tolvane: vulkan: instance/device/swapchain/VRAM + raw mirror/pipelines ready\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(s_ctx_ok, 1);
    EXPECT_EQ(s_ready, 1);
    EXPECT_EQ(s_vram_layout, uint32_t(VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL));
    EXPECT_EQ(s_raw_layout, uint32_t(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL));
    EXPECT_EQ(s_work_pending, 0);
    EXPECT_EQ(s_work_cb, VK_NULL_HANDLE);
    EXPECT_NE(s_pipe_pack, VK_NULL_HANDLE);
    EXPECT_NE(s_vmap, nullptr);
    EXPECT_NE(s_tmap, nullptr);
    EXPECT_EQ(s_sc_format, VK_FORMAT_B8G8R8A8_UNORM);
    EXPECT_GE(s_sc_count, 1u);
    EXPECT_EQ(s_sc_extent.width, 320u);
    EXPECT_EQ(s_sc_extent.height, 240u);
}

TEST_F(VkDevice, AtScaleFourTheScaledImagesAre4096x2048AndTheOthers1024x512) {
    ASSERT_EQ(init(4), 1);
    const VkDeviceSize ds_bpp = s_ds_format == VK_FORMAT_D24_UNORM_S8_UINT ? 4 : 8;
    EXPECT_EQ(image_bytes(s_vram_img), 4096u * 2048u * 4u);
    EXPECT_EQ(image_bytes(s_ds_img), 4096u * 2048u * ds_bpp);
    EXPECT_EQ(image_bytes(s_scratch_img), 4096u * 2048u * 4u);
    EXPECT_EQ(image_bytes(s_raw_img), 1024u * 512u * 2u);
    EXPECT_EQ(image_bytes(s_up_img), 1024u * 512u * 4u);
    // The whole scaled extent can be read back from the VRAM image.
    const std::vector<uint8_t> px = read_image(s_vram_img, &s_vram_layout, 4096, 2048, 4);
    EXPECT_EQ(px.size(), 4096u * 2048u * 4u);
}

TEST_F(VkDevice, RightAfterInitTheVramImageIsTransparentBlackAndTheRawMirrorZero) {
    ASSERT_EQ(init(2), 1);
    const std::vector<uint8_t> vram = read_image(s_vram_img, &s_vram_layout, 2048, 1024, 4);
    ASSERT_EQ(vram.size(), 2048u * 1024u * 4u);
    size_t nonzero = 0;
    for (uint8_t b : vram) nonzero += b != 0;
    EXPECT_EQ(nonzero, 0u);
    const std::vector<uint8_t> raw = read_image(s_raw_img, &s_raw_layout, 1024, 512, 2);
    ASSERT_EQ(raw.size(), 1024u * 512u * 2u);
    nonzero = 0;
    for (uint8_t b : raw) nonzero += b != 0;
    EXPECT_EQ(nonzero, 0u);
    EXPECT_EQ(s_vram_layout, uint32_t(VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL));
    EXPECT_EQ(s_raw_layout, uint32_t(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL));
}

TEST_F(VkDevice, InitShutdownAndInitAgainWorkAndASecondShutdownDoesNothing) {
    ASSERT_EQ(init(1), 1);
    ASSERT_NE(get_pipeline(kPipeTex, 1, 0, 0), VK_NULL_HANDLE);
    vk_renderer_shutdown();
    EXPECT_EQ(s_ctx_ok, 0);
    EXPECT_EQ(s_dev, VK_NULL_HANDLE);
    EXPECT_EQ(s_instance, VK_NULL_HANDLE);
    EXPECT_EQ(s_pipe_cache[pipeline_slot(kPipeTex, 1, 0, 0)], VK_NULL_HANDLE);
    vk_renderer_shutdown();
    EXPECT_EQ(s_dev, VK_NULL_HANDLE);

    std::string out;
    ASSERT_EQ(init(2, &out), 1) << out;
    EXPECT_EQ(s_vram_layout, uint32_t(VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL));
    EXPECT_EQ(image_bytes(s_vram_img), 2048u * 1024u * 4u);
    EXPECT_NE(get_pipeline(kPipeTex, 1, 0, 0), VK_NULL_HANDLE);
    vk_renderer_shutdown();
    vk_renderer_shutdown();
    EXPECT_EQ(s_ctx_ok, 0);
}

TEST_F(VkDevice, AWindowWithoutTheVulkanFlagGivesNoSurface) {
    SDL_Window *w = window(false);
    ASSERT_NE(w, nullptr) << SDL_GetError();
    testing::internal::CaptureStdout();
    const int ok = vk_renderer_init_context(w);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ok, 0);
    EXPECT_NE(out.find("tolvane: vulkan: SDL_Vulkan_CreateSurface failed\n"), std::string::npos) << out;
    EXPECT_EQ(s_instance, VK_NULL_HANDLE);
    EXPECT_EQ(s_ctx_ok, 0);
}

TEST_F(VkDevice, AFailedDeviceCreationReleasesTheInstanceAndSurface) {
    s_fail_device_create = 1;
    std::string out;
    EXPECT_EQ(init(1, &out), 0);
    EXPECT_NE(out.find("tolvane: vulkan: vkCreateDevice failed\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("ready"), std::string::npos) << out;
    EXPECT_EQ(s_instance, VK_NULL_HANDLE);
    EXPECT_EQ(s_surface, VK_NULL_HANDLE);
    // The software path's SDL renderer can take the same window; the layer
    // saw the instance destroyed with nothing left on it (TearDown).
    SDL_Renderer *r = SDL_CreateRenderer(windows_.back(), nullptr);
    EXPECT_NE(r, nullptr) << SDL_GetError();
    if (r) SDL_DestroyRenderer(r);
    // And the renderer comes up again once devices can be made.
    s_fail_device_create = 0;
    EXPECT_EQ(init(1), 1);
}

TEST_F(VkDevice, TheLayerLogCatchesARealError) {
    ASSERT_EQ(init(1), 1);
    // A layout variable that lies: the barrier's old layout is not the
    // image's, which the layer reports when the work is submitted.
    s_raw_layout = VK_IMAGE_LAYOUT_GENERAL;
    VkCommandBuffer cb = begin_work();
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    s_work_pending = 1;
    vk_gpu_sync_internal();
    reset_renderer();
    const std::string log = validation_messages();
    EXPECT_NE(log.find("Validation Error"), std::string::npos) << log;
    std::remove(log_path().c_str());
}

}  // namespace
