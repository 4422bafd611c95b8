// The Vulkan drawing tests' world: the device world of tests/vk-device
// (lavapipe under the tests' X server, validation errors fail a test) at a
// chosen internal scale, a backend table of the renderer's slots for
// scenes to call (the slots the renderer does not have yet stay the
// software backend's), the GPU images cleared between scenes, and scenes
// played on the software backend with its own VRAM and on the renderer,
// whose CPU copy is then read back through vk_renderer_sync_cpu. Calls
// into the command table can be recorded (draws, dispatches, scissors).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "gpu/gpu_render.h"
#include "gpu/gpu_sw_renderer.h"
#include "tests/support/draw_scenes.h"
#include "tests/support/vram_compare.h"
#include "tests/vk-device/vk_world.h"

namespace vk_draw_test {

using namespace vk_test;

constexpr int kW = 1024, kH = 512;

inline GpuRenderBackend vk_table() {
    GpuRenderBackend b = SW_BACKEND;
    b.name = "vulkan";
    b.init = vkb_init;
    b.set_scale = vkb_set_scale;
    b.scale = vkb_scale;
    b.set_texture_filter = vkb_set_texture_filter;
    b.texture_filter = vkb_texture_filter;
    b.set_semi_transparency = vkb_set_semi_transparency;
    b.set_mask_bits = vkb_set_mask_bits;
    b.set_texture_window = vkb_set_texture_window;
    b.set_color_modulation = vkb_set_color_modulation;
    b.set_precise_triangle = vkb_set_precise_triangle;
    b.set_perspective_triangle = vkb_set_perspective_triangle;
    b.draw_flat_triangle = vkb_draw_flat_triangle;
    b.draw_gouraud_triangle = vkb_draw_gouraud_triangle;
    b.draw_flat_rect = vkb_draw_flat_rect;
    b.draw_line = vkb_draw_line;
    b.draw_shaded_line = vkb_draw_shaded_line;
    b.set_draw_area = vkb_set_draw_area;
    b.get_draw_area = vkb_get_draw_area;
    b.set_draw_offset = vkb_set_draw_offset;
    return b;
}

// The drawing state the device world does not reset, back to its start.
inline void reset_drawing_state() {
    s_semi_en = s_semi_mode = s_mask_set = s_mask_check = 0;
    s_geo_semi = -2;
    s_geo_mask = s_geo_check = s_geo_mirror_suppress = 0;
    s_geo_bbox = {};
    s_pack_dirty = {};
    s_pc_valid = s_pq_valid = 0;
    s_texfilter = 0;
}

using draw_scenes::flat_shapes;
using draw_scenes::reset_state;

using Scene = std::function<void(const GpuRenderBackend &)>;

// What the recording stand-ins saw (forwarded to the device).
struct Calls {
    std::vector<uint32_t> draws;        // vertex count of each draw
    std::vector<uint32_t> firsts;       // first vertex of each draw
    std::vector<uint32_t> references;   // stencil references set
    std::vector<VkRect2D> scissors;
    std::vector<std::array<uint32_t, 2>> dispatches;
};
inline Calls g_calls;
inline PFN_vkCmdDraw g_real_draw = nullptr;
inline PFN_vkCmdDispatch g_real_dispatch = nullptr;
inline PFN_vkCmdSetScissor g_real_scissor = nullptr;
inline PFN_vkCmdSetStencilReference g_real_reference = nullptr;

VKAPI_ATTR inline void VKAPI_CALL recording_draw(VkCommandBuffer cb, uint32_t n, uint32_t inst, uint32_t first,
                                                 uint32_t first_inst) {
    g_calls.draws.push_back(n);
    g_calls.firsts.push_back(first);
    g_real_draw(cb, n, inst, first, first_inst);
}
VKAPI_ATTR inline void VKAPI_CALL recording_dispatch(VkCommandBuffer cb, uint32_t x, uint32_t y, uint32_t z) {
    g_calls.dispatches.push_back({x, y});
    g_real_dispatch(cb, x, y, z);
}
VKAPI_ATTR inline void VKAPI_CALL recording_scissor(VkCommandBuffer cb, uint32_t first, uint32_t n,
                                                    const VkRect2D *r) {
    g_calls.scissors.push_back(r[0]);
    g_real_scissor(cb, first, n, r);
}
VKAPI_ATTR inline void VKAPI_CALL recording_reference(VkCommandBuffer cb, VkStencilFaceFlags faces,
                                                      uint32_t reference) {
    g_calls.references.push_back(reference);
    g_real_reference(cb, faces, reference);
}

class DrawWorld : public VkWorld {
protected:
    void SetUp() override {
        VkWorld::SetUp();
        reset_drawing_state();
    }
    void TearDown() override {
        stop_recording();
        reset_drawing_state();
        VkWorld::TearDown();
        sw_renderer_init(nullptr);
    }

    // A device at the scale with a zeroed CPU copy handed to the renderer.
    void start(int scale) {
        vram.assign(size_t(kW) * kH, 0);
        vkb_set_scale(scale);
        vkb_init(vram.data());
        ASSERT_EQ(init(scale), 1);
        ASSERT_EQ(s_scale, scale);
    }

    void record() {
        g_calls = {};
        g_real_draw = p_vkCmdDraw;
        g_real_dispatch = p_vkCmdDispatch;
        g_real_scissor = p_vkCmdSetScissor;
        g_real_reference = p_vkCmdSetStencilReference;
        p_vkCmdDraw = recording_draw;
        p_vkCmdDispatch = recording_dispatch;
        p_vkCmdSetScissor = recording_scissor;
        p_vkCmdSetStencilReference = recording_reference;
    }
    void stop_recording() {
        if (p_vkCmdDraw == recording_draw) p_vkCmdDraw = g_real_draw;
        if (p_vkCmdDispatch == recording_dispatch) p_vkCmdDispatch = g_real_dispatch;
        if (p_vkCmdSetScissor == recording_scissor) p_vkCmdSetScissor = g_real_scissor;
        if (p_vkCmdSetStencilReference == recording_reference) p_vkCmdSetStencilReference = g_real_reference;
    }

    // The scaled VRAM, its stencil plane and the raw mirror back to zero.
    static void clear_gpu_vram() {
        VkCommandBuffer cb = begin_work();
        const VkImageSubresourceRange colour{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        const VkClearColorValue zero{};
        img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        p_vkCmdClearColorImage(cb, s_vram_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &colour);
        img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        p_vkCmdClearColorImage(cb, s_raw_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &colour);
        img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        const VkImageSubresourceRange both{VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, 0, 1, 0, 1};
        VkImageMemoryBarrier b{};
        b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        b.srcAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
        b.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        b.oldLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        b.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.image = s_ds_img;
        b.subresourceRange = both;
        p_vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                               nullptr, 0, nullptr, 1, &b);
        const VkClearDepthStencilValue ds{0.0f, 0};
        p_vkCmdClearDepthStencilImage(cb, s_ds_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &ds, 1, &both);
        b.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        b.dstAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
        b.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        b.newLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        p_vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT, 0, 0,
                               nullptr, 0, nullptr, 1, &b);
        s_work_pending = 1;
        vk_gpu_sync_internal();
    }

    // The scene on the software backend from cleared VRAM.
    static std::vector<uint16_t> play_software(const Scene &scene) {
        std::vector<uint16_t> soft(size_t(kW) * kH, 0);
        sw_renderer_init(soft.data());
        sw_renderer_set_scale(1);
        reset_state(SW_BACKEND);
        scene(SW_BACKEND);
        sw_renderer_init(nullptr);
        return soft;
    }

    // The scene on the renderer from cleared VRAM; its CPU copy is then
    // read back from the raw mirror, packed from the scaled VRAM.
    void play_vk(const Scene &scene) {
        clear_gpu_vram();
        vram.assign(size_t(kW) * kH, 0);
        vkb_init(vram.data());
        reset_drawing_state();
        const GpuRenderBackend b = vk_table();
        reset_state(b);
        scene(b);
        flush_geometry();
        vk_renderer_sync_cpu();
    }

    std::vector<uint16_t> vram;
};

}  // namespace vk_draw_test
