// The Vulkan renderer's state, with its initial values, and the command
// table filled at bring-up.
#include <cstring>

#include "renderers/vk_renderer_internal.h"

namespace vkr {

// This loader entry point is outside the three command lists, so it is defined by hand here and
// cleared by hand in state_forget_objects.
PFN_vkGetInstanceProcAddr p_vkGetInstanceProcAddr = nullptr;
// Each list applies this macro to its command names, so an entry vkFoo becomes a variable p_vkFoo
// of type PFN_vkFoo that starts null. Calling through one before it is filled is a call through a
// null pointer.
#define VKR_DEFINE_COMMAND(name) PFN_##name p_##name = nullptr;
// state_forget_objects walks the same three lists, so a command added to one of them gets both its
// definition and its reset without further edits.
VKR_GLOBAL_COMMANDS(VKR_DEFINE_COMMAND)
VKR_INSTANCE_COMMANDS(VKR_DEFINE_COMMAND)
VKR_DEVICE_COMMANDS(VKR_DEFINE_COMMAND)
#undef VKR_DEFINE_COMMAND

// Loader, instance and device.
SDL_Window *s_win = nullptr;
int s_library_loaded = 0;
VkInstance s_instance = VK_NULL_HANDLE;
VkSurfaceKHR s_surface = VK_NULL_HANDLE;
VkPhysicalDevice s_phys = VK_NULL_HANDLE;
uint32_t s_qfam = 0;
VkDevice s_dev = VK_NULL_HANDLE;
VkQueue s_queue = VK_NULL_HANDLE;
VkPhysicalDeviceMemoryProperties s_memprops{};
// Commands and synchronisation.
VkCommandPool s_cmd_pool = VK_NULL_HANDLE;
// The per-slot arrays (s_cmd, s_sem_acquire, s_sem_render, s_fence and s_pp_ds) are all sized by
// kFrameSlots, so one slot number is valid in each of them.
VkCommandBuffer s_cmd[kFrameSlots] = {};
VkCommandPool s_work_pool = VK_NULL_HANDLE;
VkCommandBuffer s_work_cb = VK_NULL_HANDLE;
VkCommandBuffer s_work_spare = VK_NULL_HANDLE;
uint32_t s_work_allocs = 0;
// Set to 1 by code that has recorded into the work command buffer, as record_clears does at its
// end. It has to go back to 0 when the buffer handle is forgotten.
int s_work_pending = 0;
VkSemaphore s_sem_acquire[kFrameSlots] = {}, s_sem_render[kFrameSlots] = {};
VkFence s_fence[kFrameSlots] = {};
uint32_t s_frame_idx = 0;
// Swapchain and present.
VkSwapchainKHR s_swapchain = VK_NULL_HANDLE;
VkFormat s_sc_format = VK_FORMAT_UNDEFINED;
VkExtent2D s_sc_extent{};
// create_swapchain sets this to the number of images the driver really made, which may exceed the
// number requested, and sizes s_sc_images, s_pp_views and s_pp_fbs to match. All three are indexed
// by the acquired image index.
uint32_t s_sc_count = 0;
std::vector<VkImage> s_sc_images;
int s_sc_stale = 0;
VkRenderPass s_pp_rp = VK_NULL_HANDLE;
VkPipeline s_pp_pipe = VK_NULL_HANDLE;
VkPipelineLayout s_pp_pl = VK_NULL_HANDLE;
VkDescriptorSetLayout s_pp_dsl = VK_NULL_HANDLE;
VkDescriptorPool s_pp_pool = VK_NULL_HANDLE;
VkDescriptorSet s_pp_ds[kFrameSlots] = {};
VkShaderModule s_pp_vs = VK_NULL_HANDLE, s_pp_fs = VK_NULL_HANDLE;
VkSampler s_pp_near = VK_NULL_HANDLE, s_pp_lin = VK_NULL_HANDLE;
std::vector<VkImageView> s_pp_views;
std::vector<VkFramebuffer> s_pp_fbs;
int s_pp_failed = 0;
VkImage s_cpres_img = VK_NULL_HANDLE;
VkDeviceMemory s_cpres_imem = VK_NULL_HANDLE;
uint32_t s_cpres_layout = VK_IMAGE_LAYOUT_UNDEFINED;
VkBuffer s_cpres_buf = VK_NULL_HANDLE;
VkDeviceMemory s_cpres_mem = VK_NULL_HANDLE;
void *s_cpres_map = nullptr;
int s_cpres_w = 0, s_cpres_h = 0;
VkBuffer s_osd_buf = VK_NULL_HANDLE;
VkDeviceMemory s_osd_mem = VK_NULL_HANDLE;
void *s_osd_map = nullptr;
uint64_t s_osd_cap = 0;
// The initial 1 requests mailbox. A new value has no effect on a live swapchain, since
// create_swapchain reads it only while making one, and state_forget_objects keeps it.
int s_present_mode_req = 1;
int s_aspect_num = 4, s_aspect_den = 3;
PerfRecord s_perf_cur{};
PerfRecord s_perf_ring[kPerfRing] = {};
uint32_t s_perf_head = 0, s_present_idx = 0;
// VRAM resources.
int s_scale = 1;
// Holds VRAM at kVramW * s_scale by kVramH * s_scale. create_images makes only the view, so the
// image itself must exist before that runs.
VkImage s_vram_img = VK_NULL_HANDLE;
VkDeviceMemory s_vram_mem = VK_NULL_HANDLE;
VkImageView s_vram_view = VK_NULL_HANDLE;
uint32_t s_vram_layout = VK_IMAGE_LAYOUT_UNDEFINED;
// Stays at kVramW by kVramH in 16-bit integer texels whatever s_scale is. The pack writes it and
// textured drawing samples it.
VkImage s_raw_img = VK_NULL_HANDLE;
VkDeviceMemory s_raw_mem = VK_NULL_HANDLE;
VkImageView s_raw_view = VK_NULL_HANDLE;
// The tracked layouts hold VkImageLayout values as uint32_t. img_to is given the address of the
// one belonging to its image, so a layout change made any other way must update the variable too.
uint32_t s_raw_layout = VK_IMAGE_LAYOUT_UNDEFINED;
// The prefix s_ds_ has two uses: img, mem, view and format belong to the depth-stencil image,
// while tex, pack and blit_ring are descriptor sets. This image has no tracked layout, because
// record_clears leaves it in the attachment layout and s_rpass begins and ends there.
VkImage s_ds_img = VK_NULL_HANDLE;
VkDeviceMemory s_ds_mem = VK_NULL_HANDLE;
VkImageView s_ds_view = VK_NULL_HANDLE;
VkFormat s_ds_format = VK_FORMAT_UNDEFINED;
VkImage s_scratch_img = VK_NULL_HANDLE;
VkDeviceMemory s_scratch_mem = VK_NULL_HANDLE;
VkImageView s_scratch_view = VK_NULL_HANDLE;
uint32_t s_scratch_layout = VK_IMAGE_LAYOUT_UNDEFINED;
VkImage s_up_img = VK_NULL_HANDLE;
VkDeviceMemory s_up_mem = VK_NULL_HANDLE;
VkImageView s_up_view = VK_NULL_HANDLE;
uint32_t s_up_layout = VK_IMAGE_LAYOUT_UNDEFINED;
VkRenderPass s_rpass = VK_NULL_HANDLE;
VkFramebuffer s_fbo = VK_NULL_HANDLE;
VkSampler s_samp = VK_NULL_HANDLE;
VkDescriptorSetLayout s_dsl_tex = VK_NULL_HANDLE, s_dsl_blit = VK_NULL_HANDLE, s_dsl_pack = VK_NULL_HANDLE;
VkDescriptorPool s_dpool = VK_NULL_HANDLE;
VkDescriptorSet s_ds_tex = VK_NULL_HANDLE, s_ds_pack = VK_NULL_HANDLE;
VkDescriptorSet s_ds_blit_ring[kBlitRing] = {};
int s_ds_blit_idx = 0;
VkPipelineLayout s_pl_geo = VK_NULL_HANDLE, s_pl_tex = VK_NULL_HANDLE, s_pl_blit = VK_NULL_HANDLE,
                 s_pl_pack = VK_NULL_HANDLE;
VkShaderModule s_mod_geo_v = VK_NULL_HANDLE, s_mod_geo_f = VK_NULL_HANDLE, s_mod_tex_v = VK_NULL_HANDLE,
               s_mod_tex_f = VK_NULL_HANDLE, s_mod_blit_v = VK_NULL_HANDLE, s_mod_blit_f = VK_NULL_HANDLE;
VkPipeline s_pipe_cache[kPipeSlots] = {};
VkPipeline s_pipe_pack = VK_NULL_HANDLE;
VkBuffer s_vbuf = VK_NULL_HANDLE;
VkDeviceMemory s_vbuf_mem = VK_NULL_HANDLE;
// Host pointer into the mapped memory of s_vbuf, kGeoBufferBytes long; s_tmap is its counterpart
// for s_tbuf with kTexBufferBytes. Neither may be used once its memory is freed.
uint8_t *s_vmap = nullptr;
uint32_t s_vbase = 0, s_vcount = 0;
VkBuffer s_tbuf = VK_NULL_HANDLE;
VkDeviceMemory s_tbuf_mem = VK_NULL_HANDLE;
uint8_t *s_tmap = nullptr;
uint32_t s_tbase = 0, s_tcount = 0;
// Staging and bookkeeping.
StagingEntry s_staging_cache[kStagingEntries] = {};
VkBuffer s_pending_buf[kPendingReleases] = {};
VkDeviceMemory s_pending_mem[kPendingReleases] = {};
int s_pending_n = 0;
// Flags and links.
int s_ctx_ok = 0, s_ready = 0, s_gpu_dirty = 0;
uint16_t *s_vram = nullptr;
int s_texfilter = 0;
// Drawing, upload and native-wide state.
int s_semi_en = 0, s_semi_mode = 0, s_mask_set = 0, s_mask_check = 0;
// The drawing state holds no Vulkan objects and state_forget_objects leaves it alone, so its
// values carry over into the next bring-up.
int s_tw_mask_x = 0, s_tw_mask_y = 0, s_tw_off_x = 0, s_tw_off_y = 0;
int s_mod_r = 128, s_mod_g = 128, s_mod_b = 128, s_mod_raw = 0;
int s_da_x1 = 0, s_da_y1 = 0, s_da_x2 = 1023, s_da_y2 = 511;
float s_pc_x[3] = {}, s_pc_y[3] = {};
int s_pc_valid = 0;
float s_pq[3] = {};
int s_pq_valid = 0;
int s_tb_semi = -2, s_tb_filter = 0, s_tb_check = 0, s_tb_mask = 0;
int s_tb_twin[4] = {};
int s_geo_semi = -2, s_geo_check = 0, s_geo_mask = 0, s_geo_mirror_suppress = 0;
PackRect s_geo_bbox{};
PackRect s_pack_dirty{};
UploadRect s_up_rects[kUploadRects] = {};
int s_up_nrects = 0;
PackRect s_d24_skip_box{};
int s_depth24_skip_up = 0;
VkImage s_wide_img[kWideSurfaces] = {};
VkDeviceMemory s_wide_mem[kWideSurfaces] = {};
VkImageView s_wide_view[kWideSurfaces] = {};
VkImage s_wide_ds_img[kWideSurfaces] = {};
VkDeviceMemory s_wide_ds_mem[kWideSurfaces] = {};
VkImageView s_wide_ds_view[kWideSurfaces] = {};
VkFramebuffer s_wide_fb[kWideSurfaces] = {};
uint32_t s_wide_layout[kWideSurfaces] = {};
// The empty value is -1, not 0. The list names four entries and C++ would set further ones to 0,
// so raising kWideSurfaces above four means extending it.
int s_wide_base[kWideSurfaces] = {-1, -1, -1, -1};
int s_wide_cur = -1, s_wide_cur_base = 0, s_wide_offset = 0, s_wide_w = 0;
int view_enabled = 0, view_shift = 0, view_pad_left = 0, view_pad_right = 0;

// These four switches are not touched by state_forget_objects, so a value set before a teardown
// still holds at the next bring-up.
int s_fail_device_create = 0;
int s_fail_graphics_pipelines = 0;
int s_fail_staging = 0;
int s_fail_present_pass = 0;

// Puts handles, mapped pointers, tracked layouts and counters back to their starting values
// without making a single Vulkan call. Whatever must be destroyed or unmapped has to be dealt with
// first: afterwards both the handles and the commands to destroy them are gone. Settings such as
// s_win, s_scale, s_vram and the present mode request are kept.
void state_forget_objects(void) {
    p_vkGetInstanceProcAddr = nullptr;
#define VKR_FORGET_COMMAND(name) p_##name = nullptr;
    VKR_GLOBAL_COMMANDS(VKR_FORGET_COMMAND)
    VKR_INSTANCE_COMMANDS(VKR_FORGET_COMMAND)
    VKR_DEVICE_COMMANDS(VKR_FORGET_COMMAND)
#undef VKR_FORGET_COMMAND
    s_library_loaded = 0;
    s_instance = VK_NULL_HANDLE;
    s_surface = VK_NULL_HANDLE;
    s_phys = VK_NULL_HANDLE;
    s_qfam = 0;
    s_dev = VK_NULL_HANDLE;
    s_queue = VK_NULL_HANDLE;
    s_memprops = {};
    s_cmd_pool = s_work_pool = VK_NULL_HANDLE;
    // VK_NULL_HANDLE is zero, so filling a handle array with zero bytes makes every entry null.
    std::memset(s_cmd, 0, sizeof s_cmd);
    s_work_cb = s_work_spare = VK_NULL_HANDLE;
    s_work_allocs = 0;
    s_work_pending = 0;
    std::memset(s_sem_acquire, 0, sizeof s_sem_acquire);
    std::memset(s_sem_render, 0, sizeof s_sem_render);
    std::memset(s_fence, 0, sizeof s_fence);
    s_frame_idx = 0;
    s_swapchain = VK_NULL_HANDLE;
    s_sc_format = VK_FORMAT_UNDEFINED;
    s_sc_extent = {};
    s_sc_count = 0;
    // Clearing the vector only drops the handles; it destroys no image, and the same goes for the
    // views and framebuffers below.
    s_sc_images.clear();
    s_sc_stale = 0;
    s_pp_rp = VK_NULL_HANDLE;
    s_pp_pipe = VK_NULL_HANDLE;
    s_pp_pl = VK_NULL_HANDLE;
    s_pp_dsl = VK_NULL_HANDLE;
    s_pp_pool = VK_NULL_HANDLE;
    std::memset(s_pp_ds, 0, sizeof s_pp_ds);
    s_pp_vs = s_pp_fs = VK_NULL_HANDLE;
    s_pp_near = s_pp_lin = VK_NULL_HANDLE;
    s_pp_views.clear();
    s_pp_fbs.clear();
    s_pp_failed = 0;
    s_cpres_img = VK_NULL_HANDLE;
    s_cpres_imem = s_cpres_mem = VK_NULL_HANDLE;
    s_cpres_layout = VK_IMAGE_LAYOUT_UNDEFINED;
    s_cpres_buf = VK_NULL_HANDLE;
    s_cpres_map = nullptr;
    s_cpres_w = s_cpres_h = 0;
    s_osd_buf = VK_NULL_HANDLE;
    s_osd_mem = VK_NULL_HANDLE;
    s_osd_map = nullptr;
    s_osd_cap = 0;
    s_vram_img = s_raw_img = s_ds_img = s_scratch_img = s_up_img = VK_NULL_HANDLE;
    s_vram_mem = s_raw_mem = s_ds_mem = s_scratch_mem = s_up_mem = VK_NULL_HANDLE;
    s_vram_view = s_raw_view = s_ds_view = s_scratch_view = s_up_view = VK_NULL_HANDLE;
    // A newly created image starts in the undefined layout. A value left from the old image would
    // make the next transition name a wrong old layout.
    s_vram_layout = s_raw_layout = s_scratch_layout = s_up_layout = VK_IMAGE_LAYOUT_UNDEFINED;
    s_ds_format = VK_FORMAT_UNDEFINED;
    s_rpass = VK_NULL_HANDLE;
    s_fbo = VK_NULL_HANDLE;
    s_samp = VK_NULL_HANDLE;
    s_dsl_tex = s_dsl_blit = s_dsl_pack = VK_NULL_HANDLE;
    s_dpool = VK_NULL_HANDLE;
    s_ds_tex = s_ds_pack = VK_NULL_HANDLE;
    std::memset(s_ds_blit_ring, 0, sizeof s_ds_blit_ring);
    s_ds_blit_idx = 0;
    s_pl_geo = s_pl_tex = s_pl_blit = s_pl_pack = VK_NULL_HANDLE;
    s_mod_geo_v = s_mod_geo_f = s_mod_tex_v = s_mod_tex_f = s_mod_blit_v = s_mod_blit_f = VK_NULL_HANDLE;
    std::memset(s_pipe_cache, 0, sizeof s_pipe_cache);
    s_pipe_pack = VK_NULL_HANDLE;
    s_vbuf = s_tbuf = VK_NULL_HANDLE;
    s_vbuf_mem = s_tbuf_mem = VK_NULL_HANDLE;
    s_vmap = s_tmap = nullptr;
    s_vbase = s_vcount = s_tbase = s_tcount = 0;
    // Only the count is reset. The old rectangles stay in s_up_rects, but with a count of 0 they
    // are no longer part of the list.
    s_up_nrects = 0;
    s_depth24_skip_up = 0;
    s_d24_skip_box = {};
    std::memset(s_staging_cache, 0, sizeof s_staging_cache);
    std::memset(s_pending_buf, 0, sizeof s_pending_buf);
    std::memset(s_pending_mem, 0, sizeof s_pending_mem);
    s_pending_n = 0;
    s_ctx_ok = s_ready = s_gpu_dirty = 0;
    std::memset(s_wide_img, 0, sizeof s_wide_img);
    std::memset(s_wide_mem, 0, sizeof s_wide_mem);
    std::memset(s_wide_view, 0, sizeof s_wide_view);
    std::memset(s_wide_ds_img, 0, sizeof s_wide_ds_img);
    std::memset(s_wide_ds_mem, 0, sizeof s_wide_ds_mem);
    std::memset(s_wide_ds_view, 0, sizeof s_wide_ds_view);
    std::memset(s_wide_fb, 0, sizeof s_wide_fb);
    // VK_IMAGE_LAYOUT_UNDEFINED is 0, so the zero fill also gives the right starting layout.
    std::memset(s_wide_layout, 0, sizeof s_wide_layout);
    // A zero fill would not do here, as 0 differs from the empty value -1.
    for (int &base : s_wide_base) base = -1;
    s_wide_cur = -1;
}

}  // namespace vkr
