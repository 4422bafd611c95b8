// The Vulkan backend's way from the CPU copy of VRAM to the GPU images:
// the CPU-side slots (single words, transfers, fills) written by the
// software rasteriser and queued as rectangles, the queue of at most 64
// merged rectangles, and its flush: the raw words and their RGBA8 colours
// staged rectangle after rectangle, copied into the raw mirror and the
// upload image, then blitted at scale in two passes a rectangle so that the
// stencil plane takes each pixel's mask bit. Frames of a 24-bit display are
// kept out of the GPU images (the host shows that display from the CPU
// copy); their band is remembered so that a readback spares it.
#include <algorithm>
#include <cstring>

#include "gpu/gpu.h"
#include "gpu/gpu_sw_renderer.h"
#include "renderers/vk_renderer_internal.h"

namespace vkr {

namespace {

// Ranges a and b overlap or touch (no pixel between them).
bool touches(int a0, int a1, int b0, int b1) { return a0 <= b1 + 1 && b0 <= a1 + 1; }

// The new rectangle settles against one queued entry: true when it did.
bool merge_into(UploadRect &r, int x0, int y0, int x1, int y1) {
    if (x0 >= r.x0 && y0 >= r.y0 && x1 <= r.x1 && y1 <= r.y1) return true;
    if (x0 <= r.x0 && y0 <= r.y0 && x1 >= r.x1 && y1 >= r.y1) {
        r = {1, x0, y0, x1, y1};
        return true;
    }
    if (y0 == r.y0 && y1 == r.y1 && touches(x0, x1, r.x0, r.x1)) {
        r.x0 = std::min(r.x0, x0);
        r.x1 = std::max(r.x1, x1);
        return true;
    }
    if (x0 == r.x0 && x1 == r.x1 && touches(y0, y1, r.y0, r.y1)) {
        r.y0 = std::min(r.y0, y0);
        r.y1 = std::max(r.y1, y1);
        return true;
    }
    return false;
}

// The staged RGBA8 colour of a VRAM word: 5-bit channels in the high bits
// of each byte, alpha the mask bit.
uint32_t colour_of(uint16_t p) {
    const uint8_t bytes[4] = {uint8_t((p & 31) << 3), uint8_t(((p >> 5) & 31) << 3), uint8_t(((p >> 10) & 31) << 3),
                              uint8_t(p & 0x8000 ? 255 : 0)};
    uint32_t out;
    std::memcpy(&out, bytes, 4);
    return out;
}

// The one, two or four inclusive pieces of a rectangle that wraps past
// column 1023 and row 511.
template <class Fn>
void transfer_pieces(int x, int y, int w, int h, Fn fn) {
    if (w <= 0 || h <= 0) return;
    x &= kVramW - 1;
    y &= kVramH - 1;
    w = std::min(w, kVramW);
    h = std::min(h, kVramH);
    const int cols[2][2] = {{x, std::min(x + w - 1, kVramW - 1)}, {0, x + w - 1 - kVramW}};
    const int rows[2][2] = {{y, std::min(y + h - 1, kVramH - 1)}, {0, y + h - 1 - kVramH}};
    for (const auto &r : rows)
        for (const auto &c : cols)
            if (c[1] >= c[0] && r[1] >= r[0]) fn(c[0], r[0], c[1], r[1]);
}

}  // namespace

// A staging buffer that recorded work still reads waits for the next sync.
void pend_release(VkBuffer buffer, VkDeviceMemory memory) {
    if (s_pending_n >= kPendingReleases) vk_gpu_sync_internal();
    s_pending_buf[s_pending_n] = buffer;
    s_pending_mem[s_pending_n] = memory;
    s_pending_n++;
}

// The next descriptor set of the blit ring, bound to the view.
VkDescriptorSet next_blit_set(VkImageView view) {
    if (s_ds_blit_idx >= kBlitRing) vk_gpu_sync_internal();
    const VkDescriptorSet set = s_ds_blit_ring[s_ds_blit_idx++];
    const VkDescriptorImageInfo info{s_samp, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    VkWriteDescriptorSet w{};
    w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    w.dstSet = set;
    w.descriptorCount = 1;
    w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    w.pImageInfo = &info;
    p_vkUpdateDescriptorSets(s_dev, 1, &w, 0, nullptr);
    return set;
}

// The queue entering or leaving a 24-bit display goes up first, so that
// what the guest wrote around a movie (textures, fonts, CLUTs) reaches the
// GPU images. Leaving it also sends the band whose frames were kept out.
void depth24_follow(int d) {
    if (d == s_depth24_skip_up) return;
    if (!d) {
        if (s_d24_skip_box.active) {
            const PackRect b = s_d24_skip_box;
            s_d24_skip_box.active = 0;
            up_add(b.x0, b.y0, b.x1, b.y1);
        }
        gpu_depth24_upload_span_reset();
    }
    flush_cpu_upload();
    s_depth24_skip_up = d;
}

void up_add(int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, kVramW - 1);
    y1 = std::min(y1, kVramH - 1);
    if (x1 < x0 || y1 < y0) return;
    for (int i = 0; i < s_up_nrects; i++)
        if (merge_into(s_up_rects[i], x0, y0, x1, y1)) return;
    // A full queue is uploaded once the renderer is ready; before (or when
    // the upload found no staging) it becomes its bounding box.
    if (s_up_nrects == kUploadRects && s_ready) flush_cpu_upload();
    if (s_up_nrects == kUploadRects) {
        UploadRect all{1, x0, y0, x1, y1};
        for (int i = 0; i < s_up_nrects; i++) {
            all.x0 = std::min(all.x0, s_up_rects[i].x0);
            all.y0 = std::min(all.y0, s_up_rects[i].y0);
            all.x1 = std::max(all.x1, s_up_rects[i].x1);
            all.y1 = std::max(all.y1, s_up_rects[i].y1);
        }
        s_up_rects[0] = all;
        s_up_nrects = 1;
        return;
    }
    s_up_rects[s_up_nrects++] = {1, x0, y0, x1, y1};
}

void up_add_transfer(int x, int y, int w, int h) { transfer_pieces(x, y, w, h, up_add); }

uint32_t upload_offsets(const UploadRect *rects, int n, uint32_t *offsets) {
    uint32_t o = 0;
    for (int k = 0; k < n; k++) {
        offsets[k] = o;
        const uint32_t px = uint32_t(rects[k].x1 - rects[k].x0 + 1) * uint32_t(rects[k].y1 - rects[k].y0 + 1);
        o += px + (px & 1);
    }
    return o;
}

void flush_cpu_upload(void) {
    if (s_up_nrects == 0 || !s_ready || !s_vram) return;
    UploadRect rects[kUploadRects];
    const int n = s_up_nrects;
    std::copy(s_up_rects, s_up_rects + n, rects);
    s_up_nrects = 0;
    flush_tex_batch();
    flush_geometry();
    s_perf_cur.upload++;
    uint32_t offsets[kUploadRects];
    const uint32_t total = upload_offsets(rects, n, offsets);
    if (total == 0) return;

    // Without staging the rectangles go back in the queue for the next
    // flush, so the GPU images still get them.
    VkBuffer raw_buf = VK_NULL_HANDLE, col_buf = VK_NULL_HANDLE;
    VkDeviceMemory raw_mem = VK_NULL_HANDLE, col_mem = VK_NULL_HANDLE;
    void *raw_map = nullptr, *col_map = nullptr;
    const bool have_raw = make_staging(VkDeviceSize(total) * 2, &raw_buf, &raw_mem, &raw_map) != 0;
    const bool have_col = have_raw && make_staging(VkDeviceSize(total) * 4, &col_buf, &col_mem, &col_map) != 0;
    if (!have_col) {
        if (have_raw) pend_release(raw_buf, raw_mem);
        for (int k = 0; k < n; k++) up_add(rects[k].x0, rects[k].y0, rects[k].x1, rects[k].y1);
        return;
    }

    VkBufferImageCopy raw_regions[kUploadRects]{}, col_regions[kUploadRects]{};
    for (int k = 0; k < n; k++) {
        const UploadRect &r = rects[k];
        const int w = r.x1 - r.x0 + 1, h = r.y1 - r.y0 + 1;
        uint16_t *raw = static_cast<uint16_t *>(raw_map) + offsets[k];
        uint32_t *col = static_cast<uint32_t *>(col_map) + offsets[k];
        for (int y = r.y0; y <= r.y1; y++) {
            const uint16_t *row = s_vram + size_t(y) * kVramW + size_t(r.x0);
            std::memcpy(raw, row, size_t(w) * 2);
            for (int i = 0; i < w; i++) col[i] = colour_of(row[i]);
            raw += w;
            col += w;
        }
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageOffset = {r.x0, r.y0, 0};
        region.imageExtent = {uint32_t(w), uint32_t(h), 1};
        region.bufferOffset = VkDeviceSize(offsets[k]) * 2;
        raw_regions[k] = region;
        region.bufferOffset = VkDeviceSize(offsets[k]) * 4;
        col_regions[k] = region;
    }

    VkCommandBuffer cb = begin_work();
    if (!cb) {
        pend_release(raw_buf, raw_mem);
        pend_release(col_buf, col_mem);
        return;
    }
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    p_vkCmdCopyBufferToImage(cb, raw_buf, s_raw_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, uint32_t(n), raw_regions);
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    img_to(cb, s_up_img, &s_up_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    p_vkCmdCopyBufferToImage(cb, col_buf, s_up_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, uint32_t(n), col_regions);
    s_work_pending = 1;
    pend_release(raw_buf, raw_mem);
    pend_release(col_buf, col_mem);

    const VkDescriptorSet set = next_blit_set(s_up_view);
    cb = begin_work();
    if (!cb) return;
    img_to(cb, s_up_img, &s_up_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    begin_geo_pass(cb);
    const int s = s_scale;
    const VkViewport vp{0.0f, 0.0f, float(kVramW * s), float(kVramH * s), 0.0f, 1.0f};
    p_vkCmdSetViewport(cb, 0, 1, &vp);
    p_vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s_pl_blit, 0, 1, &set, 0, nullptr);
    const VkPipeline pipe = get_pipeline(kPipeBlit, 0, 0, 0);
    for (int k = 0; k < n && pipe; k++) {
        const UploadRect &r = rects[k];
        const VkRect2D sc{{r.x0 * s, r.y0 * s}, {uint32_t((r.x1 - r.x0 + 1) * s), uint32_t((r.y1 - r.y0 + 1) * s)}};
        p_vkCmdSetScissor(cb, 0, 1, &sc);
        s_perf_cur.blit++;
        p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipe);
        for (int32_t pass = 1; pass <= 2; pass++) {
            p_vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_AND_BACK, uint32_t(pass - 1));
            struct {
                float shift;
                int32_t pass, mask_set, divisor, off_x, off_y, zero[2], dst[4];
            } push{0.5f / float(s) - 0.015625f, pass, 0, s, 0, 0, {0, 0}, {r.x0, r.y0, r.x1 + 1, r.y1 + 1}};
            static_assert(sizeof push == 48);
            p_vkCmdPushConstants(cb, s_pl_blit, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                                 sizeof push, &push);
            p_vkCmdDraw(cb, 6, 1, 0, 0);
        }
    }
    p_vkCmdEndRenderPass(cb);
    img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    s_work_pending = 1;
    s_gpu_dirty = 1;
}

int depth24_is_frame(int x, int y, int w, int h, int dx, int dy, int width, int height) {
    const int band = std::max(8, (width * 3 + 1) >> 1), lines = std::max(1, height);
    x &= kVramW - 1;
    y &= kVramH - 1;
    if (!(dx < x + w && x < dx + band)) return 0;
    if (!(dy < y + h && y < dy + lines)) return 0;
    const bool frame_rows = lines - 8 <= h && h <= lines + 16 && w >= (band * 3) >> 2;
    return frame_rows || int64_t(w) * h >= (int64_t(band) * lines) >> 1;
}

}  // namespace vkr

using namespace vkr;

extern "C" {

void vkb_vram_write(int x, int y, uint16_t value) {
    sw_vram_write(x, y, value);
    if (!s_ctx_ok) return;
    depth24_follow(gpu_display_is_depth24() ? 1 : 0);
    up_add(x & 1023, y & 511, x & 1023, y & 511);
}

void vkb_vram_transfer_in(int x, int y, int w, int h, const uint16_t *src) {
    sw_vram_transfer_in(x, y, w, h, src);
    if (!s_ctx_ok) return;
    const int d = gpu_display_is_depth24() ? 1 : 0;
    depth24_follow(d);
    if (d && w > 0 && h > 0 && (w > 256 || h > 256)) {
        GpuDisplayInfo info{};
        gpu_get_display_info(&info);
        const int dx = int(info.display_x & 1023), dy = int(info.display_y & 511);
        if (depth24_is_frame(x, y, w, h, dx, dy, int(info.width), int(info.height))) {
            if (w < kVramW || h < kVramH) {
                // Kept out of the GPU images: the band the readback spares.
                transfer_pieces(x, y, w, h, [](int x0, int y0, int x1, int y1) {
                    rect_add(&s_d24_skip_box, x0, y0, x1, y1);
                });
                return;
            }
            s_d24_skip_box.active = 0;
        }
    }
    up_add_transfer(x, y, w, h);
}

// The fill is not drawn on the GPU: the upload carries it, after whatever
// was drawn before it (the upload flushes both batches first).
void vkb_fill_rect(int x, int y, int w, int h, uint16_t colour) {
    sw_fill_rect(x, y, w, h, colour);
    if (!s_ctx_ok) return;
    up_add_transfer(x, y, w, h);
}

}  // extern "C"
