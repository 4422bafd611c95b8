// The Vulkan backend's VRAM-to-VRAM copy and its readers. The copy runs on
// the GPU: every wrapped piece of its source goes into the scratch image
// first, then each destination piece is drawn from it in two masked passes,
// and the CPU copy repeats it provisionally. The readers (single words,
// VRAM-to-CPU transfers, the CPU display conversion and the host's sync)
// first copy the whole raw mirror back into the CPU VRAM when the GPU copy
// is newer, sparing the band of a 24-bit display whose frames never
// reached the GPU images.
#include <algorithm>
#include <cstring>

#include "gpu/gpu.h"
#include "gpu/gpu_sw_renderer.h"
#include "renderers/vk_renderer_internal.h"
#include "state/netplay.h"

namespace vkr {

namespace {

// The offsets along one axis of a copy of n at which its source (from s)
// or its destination (from d) wraps at size: 0, the cuts, n.
int wrap_cuts(int s, int d, int n, int size, int out[4]) {
    int k = 0;
    out[k++] = 0;
    const int a = size - s, b = size - d;
    const int lo = std::min(a, b), hi = std::max(a, b);
    if (lo > 0 && lo < n) out[k++] = lo;
    if (hi > 0 && hi < n && hi != lo) out[k++] = hi;
    out[k++] = n;
    return k;
}

// One piece of a copy: its size and where it lies in the source and in the
// destination.
struct CopyPiece {
    int w, h, sx, sy, dx, dy;
};

int copy_pieces(int src_x, int src_y, int dst_x, int dst_y, int w, int h, CopyPiece out[9]) {
    int cx[4], cy[4];
    const int nx = wrap_cuts(src_x, dst_x, w, kVramW, cx), ny = wrap_cuts(src_y, dst_y, h, kVramH, cy);
    int n = 0;
    for (int b = 0; b + 1 < ny; b++)
        for (int a = 0; a + 1 < nx; a++)
            out[n++] = {cx[a + 1] - cx[a],
                        cy[b + 1] - cy[b],
                        (src_x + cx[a]) & (kVramW - 1),
                        (src_y + cy[b]) & (kVramH - 1),
                        (dst_x + cx[a]) & (kVramW - 1),
                        (dst_y + cy[b]) & (kVramH - 1)};
    return n;
}

// The copy once more in the CPU VRAM, as the software rasteriser makes it
// (row by row, wrapping), without the mask flags; the next readback
// replaces it with the GPU's result.
void cpu_repeat(int src_x, int src_y, int dst_x, int dst_y, int w, int h) {
    uint16_t row[kVramW];
    for (int r = 0; r < h; r++) {
        const uint16_t *s = s_vram + size_t((src_y + r) & (kVramH - 1)) * kVramW;
        uint16_t *d = s_vram + size_t((dst_y + r) & (kVramH - 1)) * kVramW;
        for (int i = 0; i < w; i++) row[i] = s[(src_x + i) & (kVramW - 1)];
        for (int i = 0; i < w; i++) d[(dst_x + i) & (kVramW - 1)] = row[i];
    }
}

void push_blit(VkCommandBuffer cb, int32_t pass, int32_t mask_set, int32_t divisor, int32_t off_x, int32_t off_y,
               const int32_t dst[4]) {
    struct {
        float shift;
        int32_t pass, mask_set, divisor, off_x, off_y, zero[2], dst[4];
    } push{0.5f / float(s_scale) - 0.015625f, pass, mask_set, divisor, off_x, off_y, {0, 0},
           {dst[0], dst[1], dst[2], dst[3]}};
    static_assert(sizeof push == 48);
    p_vkCmdPushConstants(cb, s_pl_blit, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof push,
                         &push);
}

}  // namespace

void readback_vram(void) {
    // A batch still gathering is drawing the CPU copy lacks.
    if (s_vcount > 0 || s_tcount > 0) s_gpu_dirty = 1;
    if (!s_ready || !s_gpu_dirty || !s_vram) return;
    if (psx_netplay_active()) {
        s_gpu_dirty = 0;
        return;
    }
    // A display that left 24-bit mode sends the band it kept out first.
    if (s_depth24_skip_up && !gpu_display_is_depth24()) depth24_follow(0);
    flush_cpu_upload();
    // CPU writes that could not be uploaded (no staging) would be covered
    // by the GPU's older words: the readback waits for them.
    if (s_up_nrects > 0) return;
    flush_tex_batch();
    flush_geometry();
    if (!s_pack_dirty.active) {
        s_pack_dirty = {1, 0, 0, kVramW - 1, kVramH - 1};
    } else {
        s_pack_dirty.x0 = s_pack_dirty.y0 = 0;
        s_pack_dirty.x1 = kVramW - 1;
        s_pack_dirty.y1 = kVramH - 1;
    }
    pack_flush();

    constexpr VkDeviceSize kBytes = VkDeviceSize(kVramW) * kVramH * 2;  // 1 MiB
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void *map = nullptr;
    if (!make_staging(kBytes, &buffer, &memory, &map)) return;
    VkCommandBuffer cb = begin_work();
    if (!cb) {
        staging_release(buffer, memory);
        return;
    }
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {kVramW, kVramH, 1};
    p_vkCmdCopyImageToBuffer(cb, s_raw_img, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1, &region);
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    s_work_pending = 1;
    vk_gpu_sync_internal();
    const uint16_t *words = static_cast<const uint16_t *>(map);
    if (!s_d24_skip_box.active) {
        std::memcpy(s_vram, words, kBytes);
    } else {
        // The frames of the 24-bit picture are only in the CPU VRAM.
        const PackRect b = s_d24_skip_box;
        for (int y = 0; y < kVramH; y++) {
            uint16_t *out = s_vram + size_t(y) * kVramW;
            const uint16_t *in = words + size_t(y) * kVramW;
            if (y < b.y0 || y > b.y1) {
                std::memcpy(out, in, kVramW * 2);
                continue;
            }
            if (b.x0 > 0) std::memcpy(out, in, size_t(b.x0) * 2);
            if (b.x1 < kVramW - 1) std::memcpy(out + b.x1 + 1, in + b.x1 + 1, size_t(kVramW - 1 - b.x1) * 2);
        }
    }
    staging_release(buffer, memory);
    s_gpu_dirty = 0;
}

}  // namespace vkr

using namespace vkr;

extern "C" {

void vkb_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h) {
    if (!s_ctx_ok || w <= 0 || h <= 0) return;
    flush_cpu_upload();
    flush_tex_batch();
    flush_geometry();
    // A copy past column 1023 or row 511 continues at column 0 or row 0, as
    // the software copy does.
    src_x &= kVramW - 1;
    src_y &= kVramH - 1;
    dst_x &= kVramW - 1;
    dst_y &= kVramH - 1;
    w = std::min(w, kVramW);
    h = std::min(h, kVramH);
    CopyPiece pieces[9];
    const int n = copy_pieces(src_x, src_y, dst_x, dst_y, w, h, pieces);
    const int s = s_scale;
    s_perf_cur.copy++;

    VkDescriptorSet set = VK_NULL_HANDLE;
    VkCommandBuffer cb = s_ready ? begin_work() : VK_NULL_HANDLE;
    if (cb) {
        // Every source piece into the scratch at its own place first, so
        // that overlapping destinations read the source as it was.
        img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        img_to(cb, s_scratch_img, &s_scratch_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        VkImageCopy regions[9]{};
        for (int k = 0; k < n; k++) {
            const CopyPiece &p = pieces[k];
            VkImageCopy &r = regions[k];
            r.srcSubresource = r.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            r.srcOffset = r.dstOffset = {p.sx * s, p.sy * s, 0};
            r.extent = {uint32_t(p.w * s), uint32_t(p.h * s), 1};
        }
        p_vkCmdCopyImage(cb, s_vram_img, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, s_scratch_img,
                         VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, uint32_t(n), regions);
        s_work_pending = 1;
        s_perf_cur.blit++;

        set = next_blit_set(s_scratch_view);
        cb = begin_work();
    }
    if (cb) {
        img_to(cb, s_scratch_img, &s_scratch_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        begin_geo_pass(cb);
        const VkViewport vp{0.0f, 0.0f, float(kVramW * s), float(kVramH * s), 0.0f, 1.0f};
        p_vkCmdSetViewport(cb, 0, 1, &vp);
        p_vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s_pl_blit, 0, 1, &set, 0, nullptr);
        const StencilChoice st = stencil_choice(s_mask_check, s_mask_set);
        const VkPipeline first = get_pipeline(kPipeBlit, 0, st.mode, 0);
        const VkPipeline second = get_pipeline(kPipeBlit, 0, s_mask_check ? 2 : 0, 0);
        for (int k = 0; k < n && first && second; k++) {
            const CopyPiece &p = pieces[k];
            const VkRect2D sc{{p.dx * s, p.dy * s}, {uint32_t(p.w * s), uint32_t(p.h * s)}};
            p_vkCmdSetScissor(cb, 0, 1, &sc);
            const int32_t dst[4] = {p.dx, p.dy, p.dx + p.w, p.dy + p.h};
            const int32_t ox = s * (p.sx - p.dx), oy = s * (p.sy - p.dy);
            p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, first);
            p_vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_AND_BACK, st.reference);
            push_blit(cb, 1, s_mask_set, 1, ox, oy, dst);
            p_vkCmdDraw(cb, 6, 1, 0, 0);
            p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, second);
            p_vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_AND_BACK, s_mask_check ? 0u : 1u);
            push_blit(cb, 2, s_mask_set, 1, ox, oy, dst);
            p_vkCmdDraw(cb, 6, 1, 0, 0);
        }
        p_vkCmdEndRenderPass(cb);
        img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        s_work_pending = 1;
    }
    for (int k = 0; k < n; k++) {
        const CopyPiece &p = pieces[k];
        rect_add(&s_pack_dirty, p.dx, p.dy, p.dx + p.w - 1, p.dy + p.h - 1);
    }
    s_gpu_dirty = 1;
    if (s_vram) cpu_repeat(src_x, src_y, dst_x, dst_y, w, h);
}

uint16_t vkb_vram_read(int x, int y) {
    if (!s_vram) return 0;
    readback_vram();
    return s_vram[size_t(y & (kVramH - 1)) * kVramW + size_t(x & (kVramW - 1))];
}

void vkb_vram_transfer_out(int x, int y, int w, int h, uint16_t *dst) {
    readback_vram();
    if (w <= 0 || h <= 0) return;
    for (int i = 0; i < h; i++) {
        uint16_t *out = dst + size_t(i) * size_t(w);
        if (!s_vram) {
            std::memset(out, 0, size_t(w) * 2);
            continue;
        }
        std::memcpy(out, s_vram + size_t(y + i) * kVramW + size_t(x), size_t(w) * 2);
    }
}

int vkb_render_display(uint32_t *out, int stride_bytes, int x, int y, int w, int h) {
    readback_vram();
    return sw_render_display(out, stride_bytes, x, y, w, h);
}

int vkb_render_display_hires(uint32_t *out, int stride_bytes, int x, int y, int w, int h) {
    readback_vram();
    return sw_render_display_hires(out, stride_bytes, x, y, w, h);
}

}  // extern "C"
