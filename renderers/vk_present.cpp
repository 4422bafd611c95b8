// The Vulkan renderer's four presents (the displayed VRAM rectangle, a
// native-wide surface, a frame the CPU converted, black), the letterbox
// rectangles they draw into, the display aspect and the CPU frame's
// cached image.
#include <cstring>

#include "host/host_neighbours.h"
#include "host/present_neighbours.h"
#include "renderers/vk_renderer_internal.h"

namespace vkr {

// Brings one finished frame to the window, whichever source it comes from. The presents share one
// course: pending drawing is flushed and synchronised, acquire_present hands out a swapchain image
// with an open command buffer, the source is drawn into a rectangle from the helpers here, and
// finish_present submits it. VRAM and wide surfaces go through pp_draw first and fall back to a
// cleared image plus a blit, while CPU frames always take the blit. A failed acquisition drops the
// frame and leaves its timing record open for the next present.
PresentRect present_letterbox(int w, int h, int num, int den) {
    if (num <= 0 || den <= 0) return {0, 0, w, h};
    const long long m = (long long)den * w / num;  // the height that fills the width
    // Too tall for the window means bars at the sides, otherwise above and below. For 4:3 in 1920
    // x 1080, m is 1440, so the width becomes 1440 and the result is {240, 0, 1680, 1080}. In 1280
    // x 1024, m is 960 and the result is {0, 32, 1280, 992}.
    if (h < m) {
        const int rw = int((long long)num * h / den);
        const int x0 = (w - rw) / 2;
        return {x0, 0, x0 + rw, h};
    }
    const int y0 = int((h - m) >> 1);
    return {0, y0, w, y0 + int(m)};
}

// Letterboxes at the aspect 4 * wide_w : 3 * vw, which shows the central vw columns at 4:3 and the
// extra ones at the same pixel shape. With wide_w 426 and vw 320 in 1920 x 1080, m is 1081, so the
// width becomes 1917 and x runs from 1 to 1918.
PresentRect present_wide_rect(int w, int h, int wide_w, int vw) {
    if (wide_w <= 0 || vw <= 0) return {0, 0, w, h};
    const long long m = 3ll * vw * w / (4ll * wide_w);
    if (h < m) {
        const int rw = int(4ll * wide_w * h / (3ll * vw));
        const int x0 = (w - rw) / 2;
        return {x0, 0, x0 + rw, h};
    }
    const int y0 = int((h - m) >> 1);
    return {0, y0, w, y0 + int(m)};
}

// Shrinks the rectangle's height to h/240 about its middle; frames of 240 lines or more keep it
// whole.
PresentRect present_cpu_rect(PresentRect r, int h) {
    if (h < 1 || h > 239) return r;
    // Short frames keep the proportion of a 240-line screen.
    const long long rh = r.y1 - r.y0;
    const long long lines = (long long)h * rh;
    // At least one line is kept. With h = 120 and a rectangle 1080 high, lines is 129600 and g is
    // 540, so y runs from 270 to 810.
    const int g = lines > 239 ? int(lines / 240) : 1;
    r.y0 += int((rh - g) / 2);
    r.y1 = r.y0 + g;
    return r;
}

// The GPU must be done with these objects, which is why vk_renderer_present_cpu idles the queue
// first. Works on a half-made cache too, since null handles are passed over.
void cpres_cache_free(void) {
    if (s_cpres_img) p_vkDestroyImage(s_dev, s_cpres_img, nullptr);
    if (s_cpres_imem) p_vkFreeMemory(s_dev, s_cpres_imem, nullptr);
    if (s_cpres_buf) staging_destroy(s_cpres_buf, s_cpres_mem);
    s_cpres_img = VK_NULL_HANDLE;
    s_cpres_imem = VK_NULL_HANDLE;
    s_cpres_buf = VK_NULL_HANDLE;
    s_cpres_mem = VK_NULL_HANDLE;
    s_cpres_map = nullptr;
    // A size of zero matches no valid frame, so the next CPU present builds the cache again.
    s_cpres_w = s_cpres_h = 0;
    s_cpres_layout = VK_IMAGE_LAYOUT_UNDEFINED;
}

namespace {

// A set fit43 overrides the configured aspect with 4:3.
PresentRect display_rect(int fit43) {
    const int W = int(s_sc_extent.width), H = int(s_sc_extent.height);
    return fit43 ? present_letterbox(W, H, 4, 3) : present_letterbox(W, H, s_aspect_num, s_aspect_den);
}

int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The source region blitted onto the rectangle.
void blit(VkCommandBuffer cb, VkImage src, int sx0, int sy0, int sx1, int sy1, const PresentRect &dst,
          VkImage image, unsigned smooth) {
    // Clamping can leave an empty source region, and a reversed one would come out mirrored; in
    // both cases the cleared image stays black.
    if (sx1 <= sx0 || sy1 <= sy0 || dst.x1 <= dst.x0 || dst.y1 <= dst.y0) return;
    VkImageBlit b{};
    b.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    b.srcOffsets[0] = {sx0, sy0, 0};
    b.srcOffsets[1] = {sx1, sy1, 1};
    b.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    b.dstOffsets[0] = {dst.x0, dst.y0, 0};
    b.dstOffsets[1] = {dst.x1, dst.y1, 1};
    p_vkCmdBlitImage(cb, src, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                     &b, smooth ? VK_FILTER_LINEAR : VK_FILTER_NEAREST);
}

// Both batches have to be recorded before the sync that follows in each present, or the frame
// would lack the latest drawing.
void flush_batches() {
    flush_tex_batch();
    flush_geometry();
}

}  // namespace

}  // namespace vkr

using namespace vkr;

// One bad value replaces the whole pair, so the stored aspect is always positive.
extern "C" void vk_renderer_set_display_aspect(int num, int den) {
    if (num <= 0 || den <= 0) {
        num = 4;
        den = 3;
    }
    s_aspect_num = num;
    s_aspect_den = den;
}

// Returns 0 without a context and 1 otherwise, even when the acquisition failed and the frame was
// dropped.
extern "C" int vk_renderer_present_vram(int x, int y, int w, int h, unsigned smooth, int fit43) {
    if (!s_ctx_ok) return 0;
    flush_cpu_upload();
    flush_batches();
    vk_gpu_sync_internal();
    VkImage image = VK_NULL_HANDLE;
    VkCommandBuffer cb = VK_NULL_HANDLE;
    uint32_t index = 0, slot = 0;
    if (!acquire_present(&image, &cb, &index, &slot)) return 1;
    const PresentRect dst = display_rect(fit43);
    img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // Fractions of VRAM, so they hold at any internal scale; the blit further down needs scaled
    // pixels instead.
    const float src[4] = {float(x) / kVramW, float(y) / kVramH, float(x + w) / kVramW, float(y + h) / kVramH};
    const int drew = pp_draw(cb, index, slot, s_vram_view, smooth, dst, src);
    // Done whether or not the pass drew: the blit reads from this layout, and pack_flush leaves
    // VRAM in it as well.
    img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    if (!drew) {
        // The pass would have cleared the image and changed its layout; the blit path has to do
        // both itself. Either way the image ends in TRANSFER_DST, which finish_present relies on.
        present_clear_image(cb, image);
        const int s = s_scale, W = kVramW * s, H = kVramH * s;
        blit(cb, s_vram_img, clampi(x * s, 0, W), clampi(y * s, 0, H), clampi((x + w) * s, 0, W),
             clampi((y + h) * s, 0, H), dst, image, smooth);
    }
    finish_present(cb, image, index, slot);
    perf_finish_record();
    return 1;
}

extern "C" int vk_renderer_present_wide(int base, int y, int h, unsigned smooth) {
    if (!s_ctx_ok || !s_ready || s_wide_w <= 0) return 0;
    int c = -1;
    // The first surface made for this base wins; without one, 0 is returned before anything is
    // flushed.
    for (int i = 0; i < kWideSurfaces && c < 0; i++)
        if (s_wide_img[i] && s_wide_base[i] == base) c = i;
    if (c < 0) return 0;
    flush_cpu_upload();
    flush_batches();
    vk_gpu_sync_internal();
    VkImage image = VK_NULL_HANDLE;
    VkCommandBuffer cb = VK_NULL_HANDLE;
    uint32_t index = 0, slot = 0;
    if (!acquire_present(&image, &cb, &index, &slot)) return 1;
    // The offset is taken from both sides: 426 - 2 * 53 = 320. If nothing remains, the full width
    // counts as visible.
    int vw = s_wide_w - 2 * s_wide_offset;
    if (vw <= 0) vw = s_wide_w;
    const PresentRect dst = present_wide_rect(int(s_sc_extent.width), int(s_sc_extent.height), s_wide_w, vw);
    img_to(cb, s_wide_img[c], &s_wide_layout[c], VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    const float src[4] = {0.0f, float(y) / kVramH, 1.0f, float(y + h) / kVramH};
    if (pp_draw(cb, index, slot, s_wide_view[c], smooth, dst, src)) {
        // Wide surfaces go back to the colour attachment layout on both paths.
        img_to(cb, s_wide_img[c], &s_wide_layout[c], VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    } else {
        present_clear_image(cb, image);
        img_to(cb, s_wide_img[c], &s_wide_layout[c], VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        const int s = s_scale;
        const int y0 = y * s > 0 ? y * s : 0;
        const int y1 = (y + h) * s < kVramH * s ? (y + h) * s : kVramH * s;
        blit(cb, s_wide_img[c], 0, y0, s * s_wide_w, y1, dst, image, smooth);
        img_to(cb, s_wide_img[c], &s_wide_layout[c], VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    }
    finish_present(cb, image, index, slot);
    perf_finish_record();
    return 1;
}

extern "C" void vk_renderer_present_cpu(const uint32_t *pixels, int w, int h, int smooth, int fit43) {
    if (!s_ctx_ok || !pixels || w < 1 || h < 1) {
        vk_renderer_present_blank();
        return;
    }
    flush_batches();
    vk_gpu_sync_internal();
    if (w != s_cpres_w || h != s_cpres_h) {
        // An earlier submission may still use the old image and buffer, so the queue is drained
        // before they are freed.
        p_vkQueueWaitIdle(s_queue);
        cpres_cache_free();
        const VkDeviceSize bytes = VkDeviceSize(w) * VkDeviceSize(h) * 4;
        if (!make_staging(bytes, &s_cpres_buf, &s_cpres_mem, &s_cpres_map)) {
            // Cleared first, so that cpres_cache_free does not act on anything the failed call
            // left in them.
            s_cpres_buf = VK_NULL_HANDLE;
            s_cpres_mem = VK_NULL_HANDLE;
            s_cpres_map = nullptr;
            cpres_cache_free();
            vk_renderer_present_blank();
            return;
        }
        if (!make_image(VK_FORMAT_B8G8R8A8_UNORM, uint32_t(w), uint32_t(h),
                        VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, VK_IMAGE_ASPECT_COLOR_BIT,
                        &s_cpres_img, &s_cpres_imem, nullptr)) {
            cpres_cache_free();
            vk_renderer_present_blank();
            return;
        }
        s_cpres_w = w;
        s_cpres_h = h;
        s_cpres_layout = VK_IMAGE_LAYOUT_UNDEFINED;
    }
    // The wait at the end of the previous CPU present means no copy is still reading this memory.
    std::memcpy(s_cpres_map, pixels, size_t(w) * size_t(h) * 4);
    VkImage image = VK_NULL_HANDLE;
    VkCommandBuffer cb = VK_NULL_HANDLE;
    uint32_t index = 0, slot = 0;
    if (!acquire_present(&image, &cb, &index, &slot)) return;
    img_to(cb, s_cpres_img, &s_cpres_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {uint32_t(w), uint32_t(h), 1};
    p_vkCmdCopyBufferToImage(cb, s_cpres_buf, s_cpres_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    img_to(cb, s_cpres_img, &s_cpres_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    // The blit covers just the rectangle, so the bars get their black from this clear.
    present_clear_image(cb, image);
    const PresentRect dst = present_cpu_rect(display_rect(fit43), h);
    blit(cb, s_cpres_img, 0, 0, w, h, dst, image, smooth ? 1u : 0u);
    finish_present(cb, image, index, slot);
    // The staging buffer is rewritten by the next frame.
    p_vkQueueWaitIdle(s_queue);
    perf_finish_record();
}

// Also the fallback of vk_renderer_present_cpu for unusable frames and failed allocations.
extern "C" void vk_renderer_present_blank(void) {
    if (!s_ctx_ok) return;
    flush_batches();
    vk_gpu_sync_internal();
    VkImage image = VK_NULL_HANDLE;
    VkCommandBuffer cb = VK_NULL_HANDLE;
    uint32_t index = 0, slot = 0;
    if (!acquire_present(&image, &cb, &index, &slot)) return;
    present_clear_image(cb, image);
    finish_present(cb, image, index, slot);
    perf_finish_record();
}
