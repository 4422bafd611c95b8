// Work recording of the Vulkan renderer: the one work command buffer that
// collects everything between syncs, the sync itself, the tracked image
// layouts, the drawing passes over the scaled VRAM and the native-wide
// surfaces, the staging buffer cache, and the host's whole-VRAM moves
// between the CPU copy and the GPU images.
#include <SDL3/SDL.h>

#include <cstring>

#include "gpu/gpu.h"
#include "renderers/vk_renderer_internal.h"

namespace vkr {

namespace {

// The pipeline stage and the kind of access that go with an image layout, used for either side of
// a barrier.
struct StageAccess {
    VkPipelineStageFlags stage;
    VkAccessFlags access;
};

// Derives a barrier's scope from the layout alone, so img_to needs no record of what last touched
// the image. A new layout passed to img_to needs its own case here, or it gets the default with no
// access.
StageAccess stage_access(uint32_t layout) {
    switch (layout) {
    case VK_IMAGE_LAYOUT_GENERAL:
        // An image in the general layout may be read or written by shaders of any stage, so the
        // scope covers them all.
        return {VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT};
    case VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL:
        return {VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT};
    case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL:
        return {VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_ACCESS_SHADER_READ_BIT};
    case VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL:
        return {VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT};
    case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL:
        return {VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT};
    // This scope waits for nothing and makes no writes visible, which suits an image whose old
    // contents are dropped. Attachment barriers for depth-stencil images state their own scopes
    // instead.
    default:  // UNDEFINED, the depth-stencil layouts and any other
        return {VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0};
    }
}

// With equal layouts in from and to this is a pure ordering barrier; with different ones it also
// changes the layout.
void barrier(VkCommandBuffer cb, VkImage image, VkImageAspectFlags aspect, VkImageLayout from, VkImageLayout to,
             VkPipelineStageFlags src_stage, VkAccessFlags src_access, VkPipelineStageFlags dst_stage,
             VkAccessFlags dst_access) {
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

// The self-dependencies that order drawing after earlier drawing on one
// colour and depth-stencil pair.
void attachment_barriers(VkCommandBuffer cb, VkImage colour, VkImage depth_stencil) {
    // Both barriers keep the layout, so the images must already be in their attachment layouts.
    // They are recorded before the render pass begins; without them a pass could test or blend
    // against results that an earlier pass has not finished writing.
    barrier(cb, depth_stencil, VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT,
            VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
            VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT, VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
            VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
            VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT);
    barrier(cb, colour, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
            VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
            VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
            VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
}

// No clear values are passed, which Vulkan permits only while no attachment of s_rpass is loaded
// with a clear.
void begin_pass(VkCommandBuffer cb, VkFramebuffer fb, uint32_t w, uint32_t h) {
    VkRenderPassBeginInfo bi{};
    bi.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    bi.renderPass = s_rpass;
    bi.framebuffer = fb;
    bi.renderArea = {{0, 0}, {w, h}};
    p_vkCmdBeginRenderPass(cb, &bi, VK_SUBPASS_CONTENTS_INLINE);
}

void set_viewport(VkCommandBuffer cb, uint32_t w, uint32_t h) {
    const VkViewport vp{0.0f, 0.0f, float(w), float(h), 0.0f, 1.0f};
    p_vkCmdSetViewport(cb, 0, 1, &vp);
}

int max_int(int a, int b) { return a > b ? a : b; }
int min_int(int a, int b) { return a < b ? a : b; }

// Pass mapped as false for memory without a mapping, since unmapping it would be invalid. The GPU
// must be done with the buffer.
void unmap_destroy_free(VkBuffer buffer, VkDeviceMemory memory, bool mapped) {
    if (mapped) p_vkUnmapMemory(s_dev, memory);
    p_vkDestroyBuffer(s_dev, buffer, nullptr);
    p_vkFreeMemory(s_dev, memory, nullptr);
}

// The vertices of the batch being gathered move to the start of their
// buffer.
void compact(uint8_t *map, uint32_t *base, uint32_t count, VkDeviceSize stride) {
    // memmove, because the ranges can overlap: with base 100 and count 250, vertices 100 to 349
    // move to 0 to 249. The GPU must be idle, as recorded draws may still read the places being
    // overwritten.
    if (count > 0 && *base > 0) std::memmove(map, map + *base * stride, count * stride);
    *base = 0;
}

}  // namespace

uint32_t ticks_to_us(uint64_t ticks, uint64_t frequency) {
    if (frequency == 0) return 0;
    // Multiplies before dividing to keep the precision: 30000 ticks at 10000000 per second give
    // 3000 microseconds. The product fits 64 bits for spans up to about 1.8e13 ticks.
    return uint32_t(ticks * 1000000ull / frequency);
}

// Returns the open command buffer, or begins one if none is open. The recording of one caller
// follows that of the last in the same buffer, and the handle holds only until the next sync. Null
// means the allocation failed.
VkCommandBuffer begin_work(void) {
    // Counts the calls, not the buffers that are begun.
    s_perf_cur.oneshot++;
    if (s_work_cb) return s_work_cb;
    // After the pool reset of a sync the last buffer is back in its initial
    // state: it is begun again instead of allocating another.
    VkCommandBuffer cb = s_work_spare;
    if (!cb) {
        VkCommandBufferAllocateInfo ai{};
        ai.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        ai.commandPool = s_work_pool;
        ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        ai.commandBufferCount = 1;
        if (p_vkAllocateCommandBuffers(s_dev, &ai, &cb) != VK_SUCCESS) return VK_NULL_HANDLE;
        s_work_allocs++;
        s_work_spare = cb;
    }
    VkCommandBufferBeginInfo bi{};
    bi.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    p_vkBeginCommandBuffer(cb, &bi);
    s_work_cb = cb;
    return cb;
}

// Submits what has been recorded, waits until the queue is idle, then takes back what the GPU was
// using. The order matters: the pool reset, the release of staging buffers and the move of
// vertices all need the wait first. Batches still being gathered are not flushed here.
void vk_gpu_sync_internal(void) {
    s_perf_cur.sync++;
    if (s_work_cb) {
        p_vkEndCommandBuffer(s_work_cb);
        VkSubmitInfo si{};
        si.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        si.commandBufferCount = 1;
        si.pCommandBuffers = &s_work_cb;
        // No fence is needed, because the wait below covers the whole queue.
        p_vkQueueSubmit(s_queue, 1, &si, VK_NULL_HANDLE);
        s_perf_cur.submit++;
        s_work_cb = VK_NULL_HANDLE;
        // A submitted buffer is waited for before it is begun again.
        s_work_pending = 1;
    }
    if (s_work_pending) {
        const uint64_t start = SDL_GetPerformanceCounter();
        p_vkQueueWaitIdle(s_queue);
        s_perf_cur.wait_us += ticks_to_us(SDL_GetPerformanceCounter() - start, SDL_GetPerformanceFrequency());
        // Allowed only with no buffer of the pool still executing. It returns s_work_spare to its
        // initial state, which begin_work counts on.
        p_vkResetCommandPool(s_dev, s_work_pool, VK_COMMAND_POOL_RESET_RELEASE_RESOURCES_BIT);
        s_work_pending = 0;
    }
    // These buffers were kept because recorded copies may still have used them; only now can they
    // be handed out again.
    for (int i = 0; i < s_pending_n; i++) staging_release(s_pending_buf[i], s_pending_mem[i]);
    s_pending_n = 0;
    s_ds_blit_idx = 0;
    // The vertex space of finished draws is free again, so the unflushed vertices move to the
    // front and the batch goes on with the full buffer ahead of it.
    if (s_vbuf) compact(s_vmap, &s_vbase, s_vcount, kGeoVertexBytes);
    if (s_tbuf) compact(s_tmap, &s_tbase, s_tcount, kTexVertexBytes);
}

// Moves a colour image to a new layout and records that in *layout. The value changes when the
// barrier is recorded, not when it runs, so calls for one image have to be made in the order the
// GPU will execute them.
void img_to(VkCommandBuffer cb, VkImage image, uint32_t *layout, VkImageLayout to) {
    // An image already in the layout gets no barrier at all; writers that follow earlier writes in
    // the same layout need one of their own, as in attachment_barriers.
    if (*layout == uint32_t(to)) return;
    const StageAccess src = stage_access(*layout), dst = stage_access(to);
    barrier(cb, image, VK_IMAGE_ASPECT_COLOR_BIT, VkImageLayout(*layout), to, src.stage, src.access, dst.stage,
            dst.access);
    *layout = uint32_t(to);
}

// The VRAM image has to be in the colour attachment layout already, since no transition is made
// here, unlike in wide_pass_begin.
void begin_geo_pass(VkCommandBuffer cb) {
    attachment_barriers(cb, s_vram_img, s_ds_img);
    begin_pass(cb, s_fbo, uint32_t(kVramW * s_scale), uint32_t(kVramH * s_scale));
}

// The corners are inclusive, hence the + 1: (0, 0) to (319, 239) at scale 2 gives an extent of 640
// by 480. Negative corners are cut to zero, and reversed ones give an empty rectangle instead of a
// wrapped unsigned size.
VkRect2D draw_area_scissor(int x1, int y1, int x2, int y2, int scale) {
    const int x0 = max_int(x1, 0), y0 = max_int(y1, 0);
    const int w = max_int(min_int(x2, kVramW - 1) - x0 + 1, 0);
    const int h = max_int(min_int(y2, kVramH - 1) - y0 + 1, 0);
    return {{x0 * scale, y0 * scale}, {uint32_t(w * scale), uint32_t(h * scale)}};
}

void set_vp_scissor(VkCommandBuffer cb) {
    set_viewport(cb, uint32_t(kVramW * s_scale), uint32_t(kVramH * s_scale));
    const VkRect2D sc = draw_area_scissor(s_da_x1, s_da_y1, s_da_x2, s_da_y2, s_scale);
    p_vkCmdSetScissor(cb, 0, 1, &sc);
}

// Begins the pass that repeats draws into the current surface. Without a current surface it
// returns with no pass begun, so callers must check s_wide_cur before they draw or end the pass.
void wide_pass_begin(VkCommandBuffer cb) {
    const int c = s_wide_cur;
    if (c < 0 || c >= kWideSurfaces) return;
    const int s = s_scale;
    s_perf_cur.wide++;
    img_to(cb, s_wide_img[c], &s_wide_layout[c], VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    attachment_barriers(cb, s_wide_img[c], s_wide_ds_img[c]);
    begin_pass(cb, s_wide_fb[c], uint32_t(s * s_wide_w), uint32_t(kVramH * s));
    set_viewport(cb, uint32_t(s * s_wide_w), uint32_t(kVramH * s));
    const int y0 = max_int(s_da_y1, 0);
    const int h = max_int(min_int(s_da_y2, kVramH - 1) - y0 + 1, 0);
    // The rows come from the drawing area, but the columns from the view's pads. Width 400 with
    // pads 20 and 30 at scale 2 gives a scissor from x = 40, 700 pixels wide; pads larger than the
    // width give zero.
    const int w = s_wide_w - view_pad_left - view_pad_right;
    const VkRect2D sc{{s * view_pad_left, s * y0}, {uint32_t(max_int(s * w, 0)), uint32_t(s * h)}};
    p_vkCmdSetScissor(cb, 0, 1, &sc);
}

// Destroys users before what they use: the framebuffer, then views, images and memory. Null
// handles are skipped, so a half-made slot is fine. The GPU must be done with the slot, and no
// open command buffer may refer to it.
void wide_release_slot(int c) {
    if (s_wide_fb[c]) p_vkDestroyFramebuffer(s_dev, s_wide_fb[c], nullptr);
    if (s_wide_view[c]) p_vkDestroyImageView(s_dev, s_wide_view[c], nullptr);
    if (s_wide_img[c]) p_vkDestroyImage(s_dev, s_wide_img[c], nullptr);
    if (s_wide_mem[c]) p_vkFreeMemory(s_dev, s_wide_mem[c], nullptr);
    if (s_wide_ds_view[c]) p_vkDestroyImageView(s_dev, s_wide_ds_view[c], nullptr);
    if (s_wide_ds_img[c]) p_vkDestroyImage(s_dev, s_wide_ds_img[c], nullptr);
    if (s_wide_ds_mem[c]) p_vkFreeMemory(s_dev, s_wide_ds_mem[c], nullptr);
    s_wide_fb[c] = VK_NULL_HANDLE;
    s_wide_view[c] = s_wide_ds_view[c] = VK_NULL_HANDLE;
    s_wide_img[c] = s_wide_ds_img[c] = VK_NULL_HANDLE;
    s_wide_mem[c] = s_wide_ds_mem[c] = VK_NULL_HANDLE;
    s_wide_layout[c] = VK_IMAGE_LAYOUT_UNDEFINED;
    // With the handles null and the base at -1, wide_surf_for treats the slot as empty.
    s_wide_base[c] = -1;
}

void wide_free_all(void) {
    bool any = false;
    for (int c = 0; c < kWideSurfaces; c++) any = any || s_wide_img[c] != VK_NULL_HANDLE;
    // Waits for submitted work only. Commands still being recorded are not covered, so
    // free_surfaces syncs before it calls this.
    if (any) p_vkQueueWaitIdle(s_queue);
    for (int c = 0; c < kWideSurfaces; c++) wide_release_slot(c);
    s_wide_cur = -1;
}

// Hands out a mapped buffer of at least size bytes, usable for copies in both directions, and
// marks it in use. On a 0 return the three outputs are untouched. The caller gives it back with
// staging_release once the GPU has finished with it.
int make_staging(VkDeviceSize size, VkBuffer *buffer, VkDeviceMemory *memory, void **map) {
    // While the counter is positive each call fails and lowers it: a value of 2 makes two calls
    // return 0 and lets the third through.
    if (s_fail_staging > 0) {
        s_fail_staging--;
        return 0;
    }
    int best = -1;
    for (int i = 0; i < kStagingEntries; i++) {
        const StagingEntry &e = s_staging_cache[i];
        if (!e.buffer || e.in_use || e.size < size) continue;
        // Takes the smallest idle buffer that fits, so large ones stay free: with 64, 16 and 32 KB
        // idle, a request for 20 KB gets the 32 KB one.
        if (best < 0 || e.size < s_staging_cache[best].size) best = i;
    }
    if (best >= 0) {
        StagingEntry &e = s_staging_cache[best];
        e.in_use = 1;
        *buffer = e.buffer;
        *memory = e.memory;
        *map = e.map;
        return 1;
    }

    VkBufferCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    ci.size = size;
    ci.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    ci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer b = VK_NULL_HANDLE;
    if (p_vkCreateBuffer(s_dev, &ci, nullptr, &b) != VK_SUCCESS) return 0;
    VkMemoryRequirements req{};
    p_vkGetBufferMemoryRequirements(s_dev, b, &req);
    // Coherent memory lets the CPU read and write through the mapping without flush or invalidate
    // calls. A negative type means none fits and is caught before the allocation.
    const int type = choose_memory_type(s_memprops, req.memoryTypeBits,
                                        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    VkMemoryAllocateInfo ai{};
    ai.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    ai.allocationSize = req.size;
    ai.memoryTypeIndex = uint32_t(type);
    VkDeviceMemory m = VK_NULL_HANDLE;
    if (type < 0 || p_vkAllocateMemory(s_dev, &ai, nullptr, &m) != VK_SUCCESS) {
        p_vkDestroyBuffer(s_dev, b, nullptr);
        return 0;
    }
    void *p = nullptr;
    // The mapping is made once and kept while the buffer sits in the cache, so reuse costs no new
    // map call.
    if (p_vkBindBufferMemory(s_dev, b, m, 0) != VK_SUCCESS || p_vkMapMemory(s_dev, m, 0, size, 0, &p) != VK_SUCCESS) {
        p_vkDestroyBuffer(s_dev, b, nullptr);
        p_vkFreeMemory(s_dev, m, nullptr);
        return 0;
    }
    s_perf_cur.alloc++;
    s_perf_cur.alloc_kb += uint32_t(size / 1024);
    // If the cache has no empty entry the buffer is still returned, but staging_release will then
    // destroy it instead of keeping it.
    for (StagingEntry &e : s_staging_cache) {
        if (e.buffer) continue;
        e = {b, m, uint64_t(size), p, 1};
        break;
    }
    *buffer = b;
    *memory = m;
    *map = p;
    return 1;
}

// A cached buffer is only marked idle and keeps its mapping; one outside the cache is destroyed.
// The next make_staging may hand it out at once, so GPU work on it must be over.
void staging_release(VkBuffer buffer, VkDeviceMemory memory) {
    for (StagingEntry &e : s_staging_cache) {
        if (e.buffer == buffer && e.memory == memory) {
            e.in_use = 0;
            return;
        }
    }
    unmap_destroy_free(buffer, memory, true);
}

// Unlike staging_release, this frees a cached buffer too and empties its entry for a later one.
void staging_destroy(VkBuffer buffer, VkDeviceMemory memory) {
    for (StagingEntry &e : s_staging_cache) {
        if (e.buffer == buffer && e.memory == memory) {
            unmap_destroy_free(buffer, memory, e.map != nullptr);
            e = {};
            return;
        }
    }
    unmap_destroy_free(buffer, memory, true);
}

}  // namespace vkr

using namespace vkr;

extern "C" void vk_renderer_sync_cpu(void) {
    if (!s_ctx_ok) return;
    readback_vram();
}

// The CPU VRAM was replaced: all of it goes to the GPU images, and a 24-bit
// display keeps its later frames out of them again.
extern "C" void vk_renderer_restage_vram_after_savestate(void) {
    if (!s_ctx_ok || !s_vram) return;
    // Rectangles gathered so far can be dropped, because the full-size one added below covers
    // them.
    s_up_nrects = 0;
    // The skips are lifted before the upload and the flag is set again only after the flush, so
    // that this one upload goes through.
    s_depth24_skip_up = 0;
    s_d24_skip_box.active = 0;
    up_add(0, 0, kVramW - 1, kVramH - 1);
    flush_cpu_upload();
    if (gpu_display_is_depth24()) s_depth24_skip_up = 1;
}
