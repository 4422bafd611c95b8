// The pack of the Vulkan backend: the part of the scaled VRAM that drawing
// changed, turned back into the raw 16-bit mirror that textured drawing
// samples and readbacks copy (one compute invocation per VRAM pixel, in
// groups of 8 x 8; those of a group past the rectangle write nothing).
#include "renderers/vk_renderer_internal.h"

namespace vkr {

void pack_flush(void) {
    if (!s_pack_dirty.active || !s_ready) return;
    PackRect r = s_pack_dirty;
    s_pack_dirty.active = 0;
    s_perf_cur.pack++;
    // Only VRAM is packed: a box past its edges (vertices outside it under
    // a drawing area that is) is cut to it.
    if (r.x0 < 0) r.x0 = 0;
    if (r.y0 < 0) r.y0 = 0;
    if (r.x1 > kVramW - 1) r.x1 = kVramW - 1;
    if (r.y1 > kVramH - 1) r.y1 = kVramH - 1;
    if (r.x0 > r.x1 || r.y0 > r.y1) return;
    VkCommandBuffer cb = begin_work();
    if (!cb) return;
    img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_GENERAL);
    p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_COMPUTE, s_pipe_pack);
    p_vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_COMPUTE, s_pl_pack, 0, 1, &s_ds_pack, 0, nullptr);
    const int32_t push[5] = {s_scale, r.x0, r.y0, r.x1, r.y1};
    p_vkCmdPushConstants(cb, s_pl_pack, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof push, push);
    p_vkCmdDispatch(cb, uint32_t((r.x1 - r.x0 + 8) / 8), uint32_t((r.y1 - r.y0 + 8) / 8), 1);
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    s_work_pending = 1;
}

}  // namespace vkr
