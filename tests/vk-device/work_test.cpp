// Work recording, layouts and staging: the barrier img_to records (and the
// one it does not), the scissor of the draw area, a pass drawn into the
// scaled VRAM, the staging cache's best fit and its uncached buffers, the
// sync with nothing recorded, the bounded number of work command buffers,
// and the whole-VRAM operations vk_renderer_sync_cpu (with a link-time
// double of the netplay query) and the restage after a state load.
#include "gpu/gpu.h"
#include "tests/vk-device/vk_world.h"

namespace {
int g_netplay = 0;
}
// The linker's wrap option sends calls of psx_netplay_active here, which needs C linkage to keep
// the name unmangled. Tests switch the answer through g_netplay.
extern "C" int __wrap_psx_netplay_active(void) { return g_netplay; }

namespace {

using namespace vk_test;

// What the recording functions handed to Vulkan, through counting
// stand-ins installed over the command table (forwarding when a device is
// up).
struct Recorded {
    // Calls are counted, but the stages and the barrier below keep only the latest call, so a test
    // checks them right after the step it is interested in.
    int barriers = 0;
    VkPipelineStageFlags src_stage = 0, dst_stage = 0;
    VkImageMemoryBarrier barrier{};
    int waits = 0;
    int destroyed_buffers = 0;
    VkRect2D scissor{};
    VkViewport viewport{};
};
Recorded g_rec;
PFN_vkCmdPipelineBarrier g_real_barrier = nullptr;
PFN_vkQueueWaitIdle g_real_wait = nullptr;
PFN_vkDestroyBuffer g_real_destroy_buffer = nullptr;
PFN_vkCmdSetScissor g_real_scissor = nullptr;
PFN_vkCmdSetViewport g_real_viewport = nullptr;

VKAPI_ATTR void VKAPI_CALL counting_barrier(VkCommandBuffer cb, VkPipelineStageFlags src, VkPipelineStageFlags dst,
                                            VkDependencyFlags deps, uint32_t nm, const VkMemoryBarrier *m,
                                            uint32_t nb, const VkBufferMemoryBarrier *b, uint32_t ni,
                                            const VkImageMemoryBarrier *i) {
    g_rec.barriers++;
    g_rec.src_stage = src;
    g_rec.dst_stage = dst;
    // Only the first image barrier of a call is kept; a call without image barriers leaves the
    // previous one in place.
    if (ni > 0) g_rec.barrier = i[0];
    if (g_real_barrier) g_real_barrier(cb, src, dst, deps, nm, m, nb, b, ni, i);
}
VKAPI_ATTR VkResult VKAPI_CALL counting_wait(VkQueue q) {
    g_rec.waits++;
    // Without a real function the wait reports success, so the caller goes on as after an idle
    // queue.
    return g_real_wait ? g_real_wait(q) : VK_SUCCESS;
}
VKAPI_ATTR void VKAPI_CALL counting_destroy_buffer(VkDevice d, VkBuffer b, const VkAllocationCallbacks *a) {
    g_rec.destroyed_buffers++;
    if (g_real_destroy_buffer) g_real_destroy_buffer(d, b, a);
}
VKAPI_ATTR void VKAPI_CALL recording_scissor(VkCommandBuffer cb, uint32_t first, uint32_t n, const VkRect2D *r) {
    g_rec.scissor = r[0];
    if (g_real_scissor) g_real_scissor(cb, first, n, r);
}
VKAPI_ATTR void VKAPI_CALL recording_viewport(VkCommandBuffer cb, uint32_t first, uint32_t n, const VkViewport *v) {
    g_rec.viewport = v[0];
    if (g_real_viewport) g_real_viewport(cb, first, n, v);
}

void install_counters() {
    g_rec = {};
    g_real_barrier = p_vkCmdPipelineBarrier;
    g_real_wait = p_vkQueueWaitIdle;
    g_real_destroy_buffer = p_vkDestroyBuffer;
    g_real_scissor = p_vkCmdSetScissor;
    g_real_viewport = p_vkCmdSetViewport;
    p_vkCmdPipelineBarrier = counting_barrier;
    p_vkQueueWaitIdle = counting_wait;
    p_vkDestroyBuffer = counting_destroy_buffer;
    p_vkCmdSetScissor = recording_scissor;
    p_vkCmdSetViewport = recording_viewport;
}
void remove_counters() {
    if (p_vkCmdPipelineBarrier == counting_barrier) p_vkCmdPipelineBarrier = g_real_barrier;
    if (p_vkQueueWaitIdle == counting_wait) p_vkQueueWaitIdle = g_real_wait;
    if (p_vkDestroyBuffer == counting_destroy_buffer) p_vkDestroyBuffer = g_real_destroy_buffer;
    if (p_vkCmdSetScissor == recording_scissor) p_vkCmdSetScissor = g_real_scissor;
    if (p_vkCmdSetViewport == recording_viewport) p_vkCmdSetViewport = g_real_viewport;
}

class VkWork : public VkWorld {
protected:
    // The real commands go back before the base class shuts the renderer down, so the shutdown
    // runs on the plain table. The netplay answer is global and would otherwise leak into the next
    // test.
    void TearDown() override {
        remove_counters();
        g_netplay = 0;
        VkWorld::TearDown();
    }
};

// ---- without a device: the table of img_to and the scissor rule ----------------------

TEST(VkWorkRules, ImgToRecordsOneBarrierFromTheTableAndNoneForTheSameLayout) {
    install_counters();
    // The handles used here are made up or null and must not reach a driver, even if an earlier
    // test left a real function in the table.
    g_real_barrier = nullptr;  // recorded, not forwarded
    const VkPipelineStageFlags top = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, transfer = VK_PIPELINE_STAGE_TRANSFER_BIT,
                               all = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                               colour = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    // Each row gives the stage and access expected for the old layout and for the new one. The
    // last two rows cover layouts without a mapping of their own, which fall back to top of pipe
    // with no access bits.
    const struct {
        VkImageLayout from, to;
        VkPipelineStageFlags src_stage, dst_stage;
        VkAccessFlags src_access, dst_access;
    } cases[] = {
        {VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, top, transfer, 0,
         VK_ACCESS_TRANSFER_WRITE_BIT},
        {VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, transfer, transfer,
         VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT},
        {VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, transfer, colour,
         VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT},
        {VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, colour, all,
         VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT},
        {VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_GENERAL, all, all, VK_ACCESS_SHADER_READ_BIT,
         VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT},
        {VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, all, top,
         VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT, 0},
        {VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, top, top, 0, 0},
    };
    // Any non-null value will do: the handle is only compared with the one in the recorded
    // barrier.
    const VkImage image = reinterpret_cast<VkImage>(uintptr_t(0x1234));
    for (const auto &c : cases) {
        // Reset for each row, so the count of 1 belongs to this transition alone.
        g_rec.barriers = 0;
        uint32_t layout = c.from;
        img_to(VK_NULL_HANDLE, image, &layout, c.to);
        ASSERT_EQ(g_rec.barriers, 1) << c.from << " -> " << c.to;
        // img_to also updates the caller's layout variable, and the repeated call below depends on
        // that to see that nothing is left to do.
        EXPECT_EQ(layout, uint32_t(c.to));
        EXPECT_EQ(g_rec.src_stage, c.src_stage) << c.from << " -> " << c.to;
        EXPECT_EQ(g_rec.dst_stage, c.dst_stage) << c.from << " -> " << c.to;
        EXPECT_EQ(g_rec.barrier.srcAccessMask, c.src_access) << c.from << " -> " << c.to;
        EXPECT_EQ(g_rec.barrier.dstAccessMask, c.dst_access) << c.from << " -> " << c.to;
        EXPECT_EQ(g_rec.barrier.oldLayout, c.from);
        EXPECT_EQ(g_rec.barrier.newLayout, c.to);
        EXPECT_EQ(g_rec.barrier.image, image);
        EXPECT_EQ(g_rec.barrier.subresourceRange.aspectMask, VkImageAspectFlags(VK_IMAGE_ASPECT_COLOR_BIT));
        EXPECT_EQ(g_rec.barrier.subresourceRange.levelCount, 1u);
        EXPECT_EQ(g_rec.barrier.subresourceRange.layerCount, 1u);
        EXPECT_EQ(g_rec.barrier.srcQueueFamilyIndex, VK_QUEUE_FAMILY_IGNORED);
        // The layout it now has: nothing more.
        img_to(VK_NULL_HANDLE, image, &layout, c.to);
        EXPECT_EQ(g_rec.barriers, 1) << c.to;
    }
    remove_counters();
}

TEST(VkWorkRules, TheScissorIsTheDrawAreaClampedAndScaled) {
    // The draw area's corners are inclusive, so a side is (x2 - x1 + 1) * scale: 100 to 199 at
    // scale 4 starts at 400 and is 100 * 4 = 400 wide. In the second row the height is (100 - 20 +
    // 1) * 2 = 162 while the width, 5 - 10 + 1 = -4, becomes 0 instead of wrapping to a huge
    // unsigned extent.
    const struct {
        int x1, y1, x2, y2, scale;
        int32_t x, y;
        uint32_t w, h;
    } cases[] = {
        {0, 0, 1023, 511, 2, 0, 0, 2048, 1024},
        {10, 20, 5, 100, 2, 20, 40, 0, 162},      // x2 below x1: no width
        {-5, -3, 2000, 900, 1, 0, 0, 1024, 512},  // clamped to VRAM
        {100, 50, 199, 149, 4, 400, 200, 400, 400},
        {0, 300, 1023, 200, 3, 0, 900, 3072, 0},
    };
    for (const auto &c : cases) {
        const VkRect2D r = draw_area_scissor(c.x1, c.y1, c.x2, c.y2, c.scale);
        EXPECT_EQ(r.offset.x, c.x) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        EXPECT_EQ(r.offset.y, c.y);
        EXPECT_EQ(r.extent.width, c.w) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        EXPECT_EQ(r.extent.height, c.h);
    }
}

// ---- on lavapipe --------------------------------------------------------------------

TEST_F(VkWork, ImgToTheRestingLayoutRecordsNothingOnTheDevice) {
    ASSERT_EQ(init(1), 1);
    install_counters();
    VkCommandBuffer cb = begin_work();
    // Init leaves the scaled VRAM image ready as a transfer source and the raw mirror ready for
    // shader reads, so both requests ask for the layout already held.
    img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(g_rec.barriers, 0);
    // Away and back again: two real changes, two barriers, and the mirror ends in its resting
    // layout.
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(g_rec.barriers, 2);
    s_work_pending = 1;
    vk_gpu_sync_internal();
}

TEST_F(VkWork, AGeometryPassDrawsIntoTheScaledVramWithinTheDrawArea) {
    ASSERT_EQ(init(2), 1);
    install_counters();
    // Two red triangles with the mask bit over (0, 0)-(16, 16).
    const float v[6][6] = {{0, 0, 1, 0, 0, 1},   {16, 0, 1, 0, 0, 1},  {0, 16, 1, 0, 0, 1},
                           {16, 0, 1, 0, 0, 1},  {0, 16, 1, 0, 0, 1},  {16, 16, 1, 0, 0, 1}};
    // Six floats per vertex: x and y in unscaled VRAM pixels, then red, green, blue and alpha. The
    // vertices go straight into the mapped vertex buffer at offset 0, which the draw reads from
    // vertex 0.
    std::memcpy(s_vmap, v, sizeof v);
    s_da_x1 = 0;
    s_da_y1 = 0;
    s_da_x2 = 7;  // the draw area cuts the right half
    s_da_y2 = 511;
    VkCommandBuffer cb = begin_work();
    // The image has to be a colour attachment before the pass begins, and the change back to a
    // transfer source waits until the pass has ended.
    img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    begin_geo_pass(cb);
    set_vp_scissor(cb);
    // Columns 0 to 7 are 8 pixels, 16 at scale 2. The viewport below still spans the whole scaled
    // VRAM, so the draw area cuts the picture without moving or squeezing it.
    EXPECT_EQ(g_rec.scissor.extent.width, 16u);
    EXPECT_EQ(g_rec.scissor.extent.height, 1024u);
    EXPECT_EQ(g_rec.viewport.width, 2048.0f);
    EXPECT_EQ(g_rec.viewport.height, 1024.0f);
    const VkPipeline pipe = get_pipeline(kPipeGeo, 0, 0, 0);
    ASSERT_NE(pipe, VK_NULL_HANDLE);
    p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipe);
    const VkDeviceSize offset = 0;
    p_vkCmdBindVertexBuffers(cb, 0, 1, &s_vbuf, &offset);
    const float push[3] = {0.0f, 0.0f, 512.0f};
    p_vkCmdPushConstants(cb, s_pl_geo, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof push, push);
    p_vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_AND_BACK, 1);
    p_vkCmdDraw(cb, 6, 1, 0, 0);
    p_vkCmdEndRenderPass(cb);
    img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    s_work_pending = 1;
    vk_gpu_sync_internal();

    const std::vector<uint8_t> px = read_image(s_vram_img, &s_vram_layout, 2048, 1024, 4);
    ASSERT_EQ(px.size(), 2048u * 1024u * 4u);
    // Packs the four bytes with red lowest and alpha highest, so opaque red reads 0xFF0000FF.
    // Coordinates are scaled pixels.
    auto at = [&](int x, int y) {
        const uint8_t *p = &px[(size_t(y) * 2048 + x) * 4];
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    };
    EXPECT_EQ(at(0, 0), 0xFF0000FFu);    // red, alpha 1: the mask bit
    // Column 15 is the second half of VRAM column 7 and row 31 the second half of row 15, the last
    // ones inside both the draw area and the triangles. Column 16 below lies inside the triangles
    // but outside the draw area.
    EXPECT_EQ(at(15, 31), 0xFF0000FFu);  // the last scaled column inside the draw area
    EXPECT_EQ(at(16, 0), 0u);            // cut by the scissor
    EXPECT_EQ(at(0, 32), 0u);            // below the triangles
}

TEST_F(VkWork, StagingHandsOutTheBestFittingFreeEntry) {
    ASSERT_EQ(init(1), 1);
    VkBuffer b[3];
    VkDeviceMemory m[3];
    void *p[3];
    const VkDeviceSize sizes[3] = {4096, 256, 256};
    for (int i = 0; i < 3; i++) ASSERT_EQ(make_staging(sizes[i], &b[i], &m[i], &p[i]), 1);
    EXPECT_EQ(s_perf_cur.alloc, 3u);
    // The three sizes add up to 4608 bytes, which is 4.5 KB; the counter holds whole kilobytes.
    EXPECT_EQ(s_perf_cur.alloc_kb, 4u);
    // Releasing keeps the buffers in the cache, where the requests below must find them again
    // without a new allocation.
    for (int i = 0; i < 3; i++) staging_release(b[i], m[i]);

    VkBuffer got;
    VkDeviceMemory got_mem;
    void *got_map;
    ASSERT_EQ(make_staging(100, &got, &got_mem, &got_map), 1);
    // The smallest free entry that is large enough wins, not the first one: entry 0 with 4096
    // bytes would fit too. Between two equal sizes the lower index is taken.
    EXPECT_EQ(got, b[1]);  // the first 256-byte entry
    EXPECT_EQ(got_map, p[1]);
    EXPECT_EQ(s_staging_cache[1].in_use, 1);
    EXPECT_EQ(s_perf_cur.alloc, 3u);

    // Only entries in use or too small: a new buffer of exactly 100 bytes.
    VkBuffer second, third;
    VkDeviceMemory second_mem, third_mem;
    void *map;
    ASSERT_EQ(make_staging(100, &second, &second_mem, &map), 1);
    EXPECT_EQ(second, b[2]);
    ASSERT_EQ(make_staging(100, &third, &third_mem, &map), 1);
    EXPECT_EQ(third, b[0]);  // the 4096-byte entry still fits
    VkBuffer fresh;
    VkDeviceMemory fresh_mem;
    // All three entries are in use now, so this request has to allocate. The new buffer takes the
    // next empty entry at its exact size, and the allocation count rises to 4.
    ASSERT_EQ(make_staging(100, &fresh, &fresh_mem, &map), 1);
    EXPECT_EQ(s_staging_cache[3].buffer, fresh);
    EXPECT_EQ(s_staging_cache[3].size, 100u);
    EXPECT_EQ(s_staging_cache[3].in_use, 1);
    EXPECT_EQ(s_perf_cur.alloc, 4u);
    static_cast<uint8_t *>(map)[99] = 7;  // mapped whole
    for (VkBuffer x : {got, second, third, fresh}) {
        // The cache is searched for each handle because its entry holds the memory that
        // staging_release takes along with the buffer.
        for (const StagingEntry &e : s_staging_cache)
            if (e.buffer == x) staging_release(e.buffer, e.memory);
    }
}

TEST_F(VkWork, WithAllSixteenEntriesHeldANewBufferIsDestroyedAtItsRelease) {
    ASSERT_EQ(init(1), 1);
    VkBuffer b[kStagingEntries];
    VkDeviceMemory m[kStagingEntries];
    void *p;
    // One buffer per entry fills the cache completely, so no empty entry is left for a later one.
    for (int i = 0; i < kStagingEntries; i++) ASSERT_EQ(make_staging(64, &b[i], &m[i], &p), 1);
    for (int i = 0; i < kStagingEntries; i += 2) staging_release(b[i], m[i]);  // half free, all too small
    install_counters();
    VkBuffer big;
    VkDeviceMemory big_mem;
    ASSERT_EQ(make_staging(1000, &big, &big_mem, &p), 1);
    // The free 64-byte entries are not evicted to make room: the large buffer works but stays
    // outside the cache.
    for (const StagingEntry &e : s_staging_cache) EXPECT_NE(e.buffer, big);
    EXPECT_EQ(s_perf_cur.alloc, uint32_t(kStagingEntries + 1));
    staging_release(big, big_mem);
    // With no entry to return to, the buffer is destroyed by its release, unlike the cached one
    // released next, which leaves the count at 1.
    EXPECT_EQ(g_rec.destroyed_buffers, 1);
    // A cached buffer released stays; destroyed, its entry empties.
    staging_release(b[1], m[1]);
    EXPECT_EQ(g_rec.destroyed_buffers, 1);
    EXPECT_EQ(s_staging_cache[1].in_use, 0);
    staging_destroy(b[1], m[1]);
    EXPECT_EQ(g_rec.destroyed_buffers, 2);
    EXPECT_EQ(s_staging_cache[1].buffer, VK_NULL_HANDLE);
    // Starts at 3 because entry 1 has just been destroyed; the even ones were released above.
    for (int i = 3; i < kStagingEntries; i += 2) staging_release(b[i], m[i]);
}

TEST_F(VkWork, ASyncWithNothingRecordedDoesNotWaitButStillDoesItsBookkeeping) {
    ASSERT_EQ(init(1), 1);
    VkBuffer b;
    VkDeviceMemory m;
    void *p;
    ASSERT_EQ(make_staging(512, &b, &m, &p), 1);
    // Queued by hand as a buffer that recorded work still needs. The sync has to release it even
    // though there is nothing to submit.
    s_pending_buf[0] = b;
    s_pending_mem[0] = m;
    s_pending_n = 1;
    s_ds_blit_idx = 17;
    // Batches being gathered at vertex 10 (geometry) and 4 (textured).
    for (uint32_t i = 0; i < 3 * kGeoVertexBytes; i++) s_vmap[10 * kGeoVertexBytes + i] = uint8_t(i + 1);
    for (uint32_t i = 0; i < 2 * kTexVertexBytes; i++) s_tmap[4 * kTexVertexBytes + i] = uint8_t(200 - i);
    s_vbase = 10;
    s_vcount = 3;
    s_tbase = 4;
    s_tcount = 2;
    // Init and make_staging may have counted already; from here on the numbers belong to the
    // syncs.
    s_perf_cur = {};
    install_counters();
    vk_gpu_sync_internal();
    EXPECT_EQ(g_rec.waits, 0);
    EXPECT_EQ(s_perf_cur.submit, 0u);
    EXPECT_EQ(s_perf_cur.sync, 1u);
    EXPECT_EQ(s_pending_n, 0);
    // Released, not destroyed: the buffer is still in its entry and free for the next request.
    EXPECT_EQ(s_staging_cache[0].buffer, b);
    EXPECT_EQ(s_staging_cache[0].in_use, 0);
    EXPECT_EQ(s_ds_blit_idx, 0);
    EXPECT_EQ(s_vbase, 0u);
    EXPECT_EQ(s_tbase, 0u);
    // The unfinished batches were moved to the front of their buffers, matching the bases that are
    // now 0: geometry vertices 10 to 12 become 0 to 2, textured ones 4 and 5 become 0 and 1.
    for (uint32_t i = 0; i < 3 * kGeoVertexBytes; i++) ASSERT_EQ(s_vmap[i], uint8_t(i + 1)) << i;
    for (uint32_t i = 0; i < 2 * kTexVertexBytes; i++) ASSERT_EQ(s_tmap[i], uint8_t(200 - i)) << i;

    // Recorded work is submitted and waited for.
    begin_work();
    EXPECT_EQ(s_perf_cur.oneshot, 1u);
    vk_gpu_sync_internal();
    EXPECT_EQ(s_perf_cur.submit, 1u);
    EXPECT_EQ(g_rec.waits, 1);
    EXPECT_EQ(s_work_pending, 0);
    // The handle is cleared after the submit, so later recording has to go through begin_work
    // again.
    EXPECT_EQ(s_work_cb, VK_NULL_HANDLE);
}

TEST_F(VkWork, OverTenThousandSyncsTheWorkCommandBuffersStayBounded) {
    ASSERT_EQ(init(1), 1);
    const uint32_t before = s_work_allocs;
    for (int i = 0; i < 10000; i++) {
        VkCommandBuffer cb = begin_work();
        ASSERT_NE(cb, VK_NULL_HANDLE);
        // The mirror goes away and comes back, so every round records two real barriers and leaves
        // the layout as the next round expects it.
        img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        s_work_pending = 1;
        vk_gpu_sync_internal();
    }
    // One new command buffer is allowed for the first round. The stricter limit below also counts
    // what init allocated, so a single buffer has to serve all the rounds.
    EXPECT_LE(s_work_allocs, before + 1);
    EXPECT_LE(s_work_allocs, 1u);
}

TEST_F(VkWork, SyncCpuCopiesTheRawMirrorOnlyWhenTheGpuIsNewerAndNotInNetplay) {
    // Static because the array takes 1 MB, a lot for a stack.
    static uint16_t vram[1024 * 512];
    // A value the cleared GPU images cannot produce, so a word that still holds it was not copied
    // over.
    for (uint16_t &w : vram) w = 0x7FFF;
    ASSERT_EQ(init(1), 1);
    // Set only after init, which therefore ran with the null pointer left by reset_renderer.
    s_vram = vram;
    // Init found no CPU copy to upload: its whole-VRAM upload is dropped
    // here, so the GPU images stay as init cleared them.
    s_up_nrects = 0;
    s_perf_cur = {};

    // Not newer: nothing at all.
    s_gpu_dirty = 0;
    vk_renderer_sync_cpu();
    EXPECT_EQ(s_perf_cur.sync, 0u);
    EXPECT_EQ(s_perf_cur.oneshot, 0u);
    EXPECT_EQ(vram[0], 0x7FFF);

    // In netplay the CPU copy stays and the flag clears.
    g_netplay = 1;
    // The GPU counts as newer here too, so only the netplay answer can hold the copy back.
    s_gpu_dirty = 1;
    vk_renderer_sync_cpu();
    EXPECT_EQ(s_gpu_dirty, 0);
    EXPECT_EQ(s_perf_cur.sync, 0u);
    EXPECT_EQ(vram[1024 * 512 - 1], 0x7FFF);

    // Newer: the raw mirror, packed from the scaled VRAM (both cleared at
    // init), comes back over the CPU copy.
    g_netplay = 0;
    s_gpu_dirty = 1;
    vk_renderer_sync_cpu();
    EXPECT_EQ(s_gpu_dirty, 0);
    EXPECT_EQ(s_perf_cur.sync, 1u);
    // The whole VRAM was packed into the raw mirror first.
    EXPECT_EQ(s_pack_dirty.active, 0);
    // The counters were not reset after the first two calls, so one pack and one sync in total
    // also confirm that those calls did neither.
    EXPECT_EQ(s_perf_cur.pack, 1u);
    size_t nonzero = 0;
    // Every word has to change from 0x7FFF to 0; counting the others gives one check for the whole
    // array instead of half a million.
    for (uint16_t w : vram) nonzero += w != 0;
    EXPECT_EQ(nonzero, 0u);
    EXPECT_EQ(s_raw_layout, uint32_t(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL));
    // Detached before teardown, because reset_renderer shuts the renderer down first and clears
    // this pointer only afterwards.
    s_vram = nullptr;
}

TEST_F(VkWork, TheRestageEmptiesTheUploadQueueAndSetsTheTwentyFourBitFlag) {
    static uint16_t vram[1024 * 512];
    // Without a context nothing changes.
    s_vram = vram;
    // SetUp has shut the renderer down, so there is no context yet and the queue length must
    // survive the call.
    s_up_nrects = 3;
    vk_renderer_restage_vram_after_savestate();
    EXPECT_EQ(s_up_nrects, 3);

    ASSERT_EQ(init(1), 1);
    s_vram = vram;
    for (const uint32_t mode : {0x08000000u, 0x08000010u}) {  // GP1(08h): 15-bit, then 24-bit display
        gpu_write_gp1(mode);
        s_up_nrects = 5;
        // Set to the opposite of the right answer, so the check below passes only if the restage
        // writes the flag itself.
        s_depth24_skip_up = 1 - gpu_display_is_depth24();
        vk_renderer_restage_vram_after_savestate();
        EXPECT_EQ(s_up_nrects, 0);
        EXPECT_EQ(s_depth24_skip_up, gpu_display_is_depth24()) << std::hex << mode;
    }
    // The loop ended in 24-bit mode. A plain 1 here shows that the GP1 write really switched the
    // display, which comparing two equal zeros would not.
    EXPECT_EQ(s_depth24_skip_up, 1);
    s_vram = nullptr;
}

TEST_F(VkWork, WithoutNativeWideSurfacesTheirPassAndReleaseDoNothing) {
    ASSERT_EQ(init(1), 1);
    install_counters();
    // With -1 no wide surface is selected; the pass must then record no barrier and count nothing.
    s_wide_cur = -1;
    VkCommandBuffer cb = begin_work();
    wide_pass_begin(cb);
    EXPECT_EQ(g_rec.barriers, 0);
    EXPECT_EQ(s_perf_cur.wide, 0u);
    wide_free_all();
    // With no surface to free there is no reason to idle the queue. This is checked before the
    // closing sync, which may wait on its own account.
    EXPECT_EQ(g_rec.waits, 0);
    EXPECT_EQ(s_wide_cur, -1);
    for (int c = 0; c < kWideSurfaces; c++) EXPECT_EQ(s_wide_base[c], -1);
    // Closes the command buffer that begin_work opened, so that teardown does not find a recording
    // in progress.
    vk_gpu_sync_internal();
}

}  // namespace
