// The Vulkan renderer's native-wide surfaces: up to four, each tied to the
// VRAM x of one framebuffer and made when first wanted (never evicted: a
// new width frees them), with the backend's slots that configure, select,
// clear and read them. The batch flushes repeat their draws into the
// current surface (vk_geometry.cpp, vk_textured.cpp).
#include <algorithm>
#include <cstring>

#include "renderers/vk_renderer_internal.h"

namespace vkr {

namespace {

// Covers the first mip level and the first layer, and moves no queue ownership. It leaves the
// tracked layout in s_wide_layout alone, so a caller that changes a colour image's layout goes
// through img_to instead.
void image_barrier(VkCommandBuffer cb, VkImage image, VkImageAspectFlags aspect, VkImageLayout from,
                   VkImageLayout to, VkPipelineStageFlags src_stage, VkAccessFlags src_access,
                   VkPipelineStageFlags dst_stage, VkAccessFlags dst_access) {
    VkImageMemoryBarrier b{};
    b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    b.srcAccessMask = src_access;
    b.dstAccessMask = dst_access;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = {aspect, 0, 1, 0, 1};
    p_vkCmdPipelineBarrier(cb, src_stage, dst_stage, 0, 0, nullptr, 0, nullptr, 1, &b);
}

// Gathered draws are recorded with the width, margin, view and target in force when they are
// flushed, so this has to run before any of those change and before a surface is cleared or read.
void flush_both() {
    flush_tex_batch();
    flush_geometry();
}

// The surfaces destroyed once the work recorded on them has run (a command
// buffer still open would be submitted with them gone).
void free_surfaces() {
    bool any = false;
    for (int c = 0; c < kWideSurfaces; c++) any = any || s_wide_img[c] != VK_NULL_HANDLE;
    // The sync is skipped when no slot holds an image; wide_free_all still runs then, because it
    // also drops the current target.
    if (any) vk_gpu_sync_internal();
    wide_free_all();
}

// Fills slot c with a colour image, a depth-stencil image and the framebuffer over both. On a 0
// return the parts already made stay in the slot, and the caller has to give them to
// wide_release_slot. With s_scale 2 and s_wide_w 400 the images are 800 pixels wide and twice
// kVramH high.
int make_surface(int c) {
    const uint32_t w = uint32_t(s_scale * s_wide_w), h = uint32_t(kVramH * s_scale);
    // Transfer source serves the display readback and transfer destination the first clear in
    // wide_surf_for.
    if (!make_image(VK_FORMAT_R8G8B8A8_UNORM, w, h,
                    VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                    VK_IMAGE_ASPECT_COLOR_BIT, &s_wide_img[c], &s_wide_mem[c], &s_wide_view[c]))
        return 0;
    if (!make_image(s_ds_format, w, h, VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                    VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, &s_wide_ds_img[c], &s_wide_ds_mem[c],
                    &s_wide_ds_view[c]))
        return 0;
    // The order has to match the attachments of s_rpass: colour first, then depth-stencil.
    const VkImageView views[2] = {s_wide_view[c], s_wide_ds_view[c]};
    VkFramebufferCreateInfo fi{};
    fi.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    fi.renderPass = s_rpass;
    fi.attachmentCount = 2;
    fi.pAttachments = views;
    fi.width = w;
    fi.height = h;
    fi.layers = 1;
    if (p_vkCreateFramebuffer(s_dev, &fi, nullptr, &s_wide_fb[c]) != VK_SUCCESS) {
        // A failed call may leave the handle unspecified; the null makes wide_release_slot pass
        // over it.
        s_wide_fb[c] = VK_NULL_HANDLE;
        return 0;
    }
    return 1;
}

// Begins the render pass over the whole of surface c for a clear.
VkCommandBuffer clear_pass_begin(int c) {
    VkCommandBuffer cb = begin_work();
    if (!cb) return VK_NULL_HANDLE;
    img_to(cb, s_wide_img[c], &s_wide_layout[c], VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    // img_to records nothing when the layout already matches, so this barrier is what orders the
    // clear after earlier drawing on the surface.
    image_barrier(cb, s_wide_img[c], VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                  VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                  VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                  VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
    // The depth-stencil image has no tracked layout. It stays in the attachment layout from the
    // end of wide_surf_for on, which is why both sides name that layout.
    image_barrier(cb, s_wide_ds_img[c], VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT,
                  VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
                  VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT, VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                  VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
                  VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT);
    VkRenderPassBeginInfo bi{};
    bi.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    bi.renderPass = s_rpass;
    bi.framebuffer = s_wide_fb[c];
    bi.renderArea = {{0, 0}, {uint32_t(s_scale * s_wide_w), uint32_t(kVramH * s_scale)}};
    p_vkCmdBeginRenderPass(cb, &bi, VK_SUBPASS_CONTENTS_INLINE);
    return cb;
}

// Rows y .. y + h - 1 at the scale inside the surface, as [y0, y1).
bool scaled_rows(int y, int h, int *y0, int *y1) {
    *y0 = std::max(y * s_scale, 0);
    *y1 = std::min((y + h) * s_scale, kVramH * s_scale);
    // False when nothing is left to clear, since Vulkan does not accept an empty clear rectangle.
    // At scale 2, y = -4 and h = 10 give rows [0, 12), while h = 0 gives false.
    return *y0 < *y1;
}

// Colour and stencil of a 15-bit colour (bit 15 the mask bit) into up to
// two rectangles of the pass's surface, in one call.
void clear_rects(VkCommandBuffer cb, uint16_t colour, const VkRect2D *rects, uint32_t count) {
    VkClearAttachment att[2]{};
    att[0].aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    att[0].colorAttachment = 0;
    // Red sits in the lowest five bits, then green, then blue. For example 0x801F becomes red 1.0,
    // green and blue 0.0, alpha 1.0 and stencil 1.
    att[0].clearValue.color.float32[0] = float(colour & 31) / 31.0f;
    att[0].clearValue.color.float32[1] = float((colour >> 5) & 31) / 31.0f;
    att[0].clearValue.color.float32[2] = float((colour >> 10) & 31) / 31.0f;
    att[0].clearValue.color.float32[3] = (colour & 0x8000) ? 1.0f : 0.0f;
    // The depth aspect is left out, so the clear keeps the depth values; the mask bit goes to both
    // alpha and stencil so that the two agree.
    att[1].aspectMask = VK_IMAGE_ASPECT_STENCIL_BIT;
    att[1].clearValue.depthStencil.stencil = (colour & 0x8000) ? 1u : 0u;
    VkClearRect cr[2]{};
    for (uint32_t i = 0; i < count; i++) cr[i] = {rects[i], 0, 1};
    p_vkCmdClearAttachments(cb, 2, att, count, cr);
}

}  // namespace

// Gives the slot that belongs to base, making it in the first empty slot if there is none. The
// result is -1 when wide surfaces are off, the renderer is not ready, all slots are taken or the
// creation fails, so each caller has to test it.
int wide_surf_for(int base) {
    if (s_wide_w <= 0 || !s_ready) return -1;
    for (int c = 0; c < kWideSurfaces; c++)
        if (s_wide_img[c] && s_wide_base[c] == base) return c;
    int c = -1;
    for (int i = 0; i < kWideSurfaces && c < 0; i++)
        if (!s_wide_img[i]) c = i;
    if (c < 0) return -1;  // never evicted
    // A creation that fails halfway leaves the slot empty.
    if (!make_surface(c)) {
        wide_release_slot(c);  // a creation that failed halfway
        return -1;
    }
    VkCommandBuffer cb = begin_work();
    if (!cb) {
        wide_release_slot(c);  // a creation that failed halfway
        return -1;
    }
    // The contents of a new image are undefined, so the first transition starts from UNDEFINED and
    // the clear below gives it its first defined pixels.
    s_wide_layout[c] = VK_IMAGE_LAYOUT_UNDEFINED;
    img_to(cb, s_wide_img[c], &s_wide_layout[c], VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    const VkClearColorValue clear{};
    const VkImageSubresourceRange colour_range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    p_vkCmdClearColorImage(cb, s_wide_img[c], VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &clear, 1, &colour_range);
    // Colour attachment is the layout a surface rests in between uses; the readback returns it
    // there too.
    img_to(cb, s_wide_img[c], &s_wide_layout[c], VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    const VkImageAspectFlags ds = VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
    image_barrier(cb, s_wide_ds_img[c], ds, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                  VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
    // Depth and stencil start at zero, so the first pass over the surface does not test against
    // undefined values.
    const VkClearDepthStencilValue zero{0.0f, 0};
    const VkImageSubresourceRange ds_range{ds, 0, 1, 0, 1};
    p_vkCmdClearDepthStencilImage(cb, s_wide_ds_img[c], VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &ds_range);
    // Ends in the layout that clear_pass_begin and attachment_barriers take for granted; without
    // this step their barriers would name a wrong old layout.
    image_barrier(cb, s_wide_ds_img[c], ds, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                  VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                  VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT,
                  VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT);
    s_work_pending = 1;
    // Set last, so a slot can be found by its base only once both of its images are cleared and
    // ready.
    s_wide_base[c] = base;
    return c;
}

}  // namespace vkr

using namespace vkr;

extern "C" {

// Sets the surface width and the side margin in unscaled pixels; a width of zero or less turns the
// surfaces off and frees them. A call with unchanged values returns before the flush.
void vkb_wide_configure(int w, int offset) {
    if (!s_ready) return;
    if (w == s_wide_w && offset == s_wide_offset) return;
    flush_both();
    if (w <= 0) {
        free_surfaces();
        s_wide_w = s_wide_offset = 0;
        return;
    }
    // The images are sized from s_wide_w, so those of another width cannot be reused. Freeing them
    // also drops the current target, which vkb_wide_set_target must then set again.
    if (w != s_wide_w) free_surfaces();  // a new margin alone keeps them
    s_wide_w = w;
    s_wide_offset = offset;
}

void vkb_wide_set_view(int enabled, int shift, int pad_left, int pad_right) {
    // Turning the view off zeroes its values, so repeated calls with it off compare equal below
    // and cost no flush.
    if (!enabled) shift = pad_left = pad_right = 0;
    if (enabled == view_enabled && shift == view_shift && pad_left == view_pad_left && pad_right == view_pad_right)
        return;
    // wide_pass_begin reads the pads while it records, so the draws gathered under the old view
    // have to go out before the new values are stored.
    flush_both();
    view_enabled = enabled;
    view_shift = shift;
    view_pad_left = pad_left;
    view_pad_right = pad_right;
}

// Makes the surface of base the one that later flushes repeat their draws into. If no surface can
// be had, s_wide_cur stays -1 and the next call tries again, even for the same base.
int vkb_wide_set_target(int base) {
    if (!s_ready) {
        s_wide_cur = -1;
        return 0;
    }
    if (s_wide_cur < 0 || s_wide_base[s_wide_cur] != base) {
        // The flush runs while s_wide_cur still names the old surface, so the gathered draws land
        // there and not in the new one.
        flush_both();
        s_wide_cur = wide_surf_for(base);
    }
    s_wide_cur_base = base;
    return s_wide_cur;
}

void vkb_wide_disable_target(void) {
    if (s_wide_cur < 0) return;
    // Has to come before s_wide_cur is reset, or the gathered draws would miss the surface they
    // were meant for.
    flush_both();
    s_wide_cur = -1;
}

// Fills whole rows of the surface of base with one colour, making the surface if needed, and
// returns 1 only when the clear was recorded. The current target does not change.
int vkb_wide_clear(int base, int y, int h, uint16_t colour) {
    if (!s_ready || s_wide_w <= 0) return 0;
    flush_both();
    const int c = wide_surf_for(base);
    if (c < 0) return 0;
    s_perf_cur.wclr++;
    int y0 = 0, y1 = 0;
    if (!scaled_rows(y, h, &y0, &y1)) return 0;
    VkCommandBuffer cb = clear_pass_begin(c);
    if (!cb) return 0;
    const VkRect2D rect{{0, y0}, {uint32_t(s_scale * s_wide_w), uint32_t(y1 - y0)}};
    clear_rects(cb, colour, &rect, 1);
    p_vkCmdEndRenderPass(cb);
    s_work_pending = 1;
    return 1;
}

// Clears the strips at the left (flag 1) and right (flag 2) edges and leaves the middle as it is.
// With scale 2, width 400 and offset 40 each strip is 80 pixels wide: columns 0 to 79 and 720 to
// 799.
int vkb_wide_clear_margins(int base, int y, int h, uint16_t colour, int flags) {
    if (!s_ready || s_wide_w <= 0 || s_wide_offset <= 0) return 0;
    flush_both();
    const int c = wide_surf_for(base);
    if (c < 0) return 0;
    s_perf_cur.wclr++;
    int y0 = 0, y1 = 0;
    if (!scaled_rows(y, h, &y0, &y1)) return 0;
    const int m = s_scale * s_wide_offset, w = s_scale * s_wide_w;
    // Strips that meet or overlap would leave no middle, so they are refused: offset 200 in width
    // 400 at scale 2 gives 2 * 400 >= 800.
    if (2 * m >= w) return 0;
    VkCommandBuffer cb = clear_pass_begin(c);
    if (!cb) return 0;
    VkRect2D rects[2];
    uint32_t count = 0;
    if (flags & 1) rects[count++] = {{0, y0}, {uint32_t(m), uint32_t(y1 - y0)}};
    if (flags & 2) rects[count++] = {{w - m, y0}, {uint32_t(m), uint32_t(y1 - y0)}};
    // With neither flag set the clear is left out, because Vulkan wants at least one rectangle;
    // the empty pass is still ended and 1 returned.
    if (count) clear_rects(cb, colour, rects, count);
    p_vkCmdEndRenderPass(cb);
    s_work_pending = 1;
    return 1;
}

// Copies rows of a surface to out as 32-bit pixels at the scaled size and returns how many pixels
// were written, 0 on failure. The stride is in bytes, and out must have room for each scaled row
// that is read.
int vkb_render_wide_display(uint32_t *out, int stride, int base, int y, int h) {
    if (!s_ready || s_wide_w <= 0 || !out) return 0;
    int c = -1;
    // Searches the slots directly instead of calling wide_surf_for, so a read does not create an
    // empty surface.
    for (int i = 0; i < kWideSurfaces && c < 0; i++)
        if (s_wide_img[i] && s_wide_base[i] == base) c = i;
    if (c < 0) return 0;
    flush_cpu_upload();
    flush_both();
    const int s = s_scale;
    const int y0 = std::max(y * s, 0);
    int n = h * s;
    // Cuts the rows at the bottom edge: y = kVramH - 10 with h = 16 at scale 2 leaves 20 of 32
    // rows.
    if (y0 + n > kVramH * s) n = kVramH * s - y0;
    if (n <= 0) return 0;
    const int w = s * s_wide_w;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void *map = nullptr;
    if (!make_staging(VkDeviceSize(n) * VkDeviceSize(w) * 4, &buffer, &memory, &map)) return 0;
    VkCommandBuffer cb = begin_work();
    if (!cb) {
        // No copy into the buffer has been recorded yet, so it can go back at once.
        staging_release(buffer, memory);
        return 0;
    }
    img_to(cb, s_wide_img[c], &s_wide_layout[c], VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    // The row length left at zero means tightly packed rows, which is what the w * 4 step in the
    // loop below relies on.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageOffset = {0, y0, 0};
    region.imageExtent = {uint32_t(w), uint32_t(n), 1};
    p_vkCmdCopyImageToBuffer(cb, s_wide_img[c], VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1, &region);
    img_to(cb, s_wide_img[c], &s_wide_layout[c], VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    s_work_pending = 1;
    // Submits the copy and waits for it; before this the mapped memory does not hold the pixels.
    // The command buffer cb must not be used afterwards.
    vk_gpu_sync_internal();
    const uint8_t *src = static_cast<const uint8_t *>(map);
    for (int r = 0; r < n; r++) {
        uint32_t *row = reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(out) + size_t(r) * size_t(stride));
        const uint8_t *p = src + size_t(r) * size_t(w) * 4;
        // Reorders R, G, B bytes into 0xAARRGGBB and forces alpha to opaque, since the stored
        // alpha carries the mask bit. Bytes 10 20 30 00 in hex become 0xFF102030.
        for (int x = 0; x < w; x++, p += 4)
            row[x] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
    }
    staging_release(buffer, memory);
    return n * w;
}

}  // extern "C"
