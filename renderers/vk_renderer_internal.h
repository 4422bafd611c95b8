/* The Vulkan renderer's own header, shared by its source files: the module
 * state (one unit spread over vk_state.cpp, vk_choices.cpp, vk_device.cpp,
 * vk_targets.cpp, vk_swapchain.cpp, vk_work.cpp, vk_pipelines.cpp,
 * vk_draw_state.cpp, vk_geometry.cpp, vk_pack.cpp, vk_present.cpp,
 * vk_present_pass.cpp, vk_perf.cpp and the build's generated
 * vk_spirv.cpp), the Vulkan commands looked up by name
 * at bring-up, the choices the bring-up makes (pure functions of what the
 * driver reports) and the recording helpers.
 *
 * The GPU copy of VRAM is a Vulkan 1.1 colour image at an integer internal
 * scale S of 1 to 4 (1024·S x 512·S, RGBA8 with alpha as the mask bit,
 * beside a depth-stencil image whose stencil plane carries the mask bit),
 * plus a 1024 x 512 R16_UINT raw mirror of the VRAM words that the textured
 * shaders read texel by texel. The Vulkan library is never linked: SDL opens
 * the loader and hands out vkGetInstanceProcAddr. Main thread only.
 *
 * The entry points callers outside the renderer use are declared in
 * host/bringup_neighbours.h, host/present_neighbours.h,
 * host/netplay_frame_neighbours.h, host/host_services_neighbours.h and
 * renderers/vk_renderer.h. */
#ifndef RENDERERS_VK_RENDERER_INTERNAL_H
#define RENDERERS_VK_RENDERER_INTERNAL_H

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include <SDL3/SDL_video.h>
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "renderers/line_quad.h"

extern "C" {
int vk_renderer_init_context(SDL_Window *window);
void vk_renderer_shutdown(void);
void vk_renderer_set_present_mode(int mode);
void vk_renderer_sync_cpu(void);
void vk_renderer_restage_vram_after_savestate(void);

/* The backend's state slots (GpuRenderBackend order, vk_draw_state.cpp). */
void vkb_init(uint16_t *vram);
void vkb_set_scale(int scale);
int vkb_scale(void);
void vkb_set_texture_filter(int on);
int vkb_texture_filter(void);
void vkb_set_semi_transparency(int enabled, int mode);
void vkb_set_mask_bits(int set_mask, int check_mask);
void vkb_set_texture_window(uint32_t raw);
void vkb_set_color_modulation(int r, int g, int b, int raw_texture);
void vkb_set_precise_triangle(int valid, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void vkb_set_perspective_triangle(int valid, float q0, float q1, float q2);
void vkb_set_draw_area(int x1, int y1, int x2, int y2);
void vkb_get_draw_area(int *x1, int *y1, int *x2, int *y2);
void vkb_set_draw_offset(int x, int y);

/* The untextured drawing slots (vk_geometry.cpp). */
void vkb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour);
void vkb_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2,
                               uint16_t c2);
void vkb_draw_flat_rect(int x, int y, int w, int h, uint16_t colour);
void vkb_draw_line(int x0, int y0, int x1, int y1, uint16_t colour);
void vkb_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1);

/* The textured drawing slots (vk_textured.cpp). */
void vkb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2,
                                int u2, int v2, uint16_t clut_x, uint16_t clut_y, uint16_t texpage);
void vkb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1, int v1,
                                       uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2, uint16_t clut_x,
                                       uint16_t clut_y, uint16_t texpage, int raw_texture);
void vkb_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint16_t clut_x, uint16_t clut_y,
                            uint16_t texpage);
void vkb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, uint16_t clut_x,
                                   uint16_t clut_y, uint16_t texpage);

/* The CPU-side slots: writes, fills and transfers (vk_uploads.cpp), the
 * copy and the readers (vk_copy_readback.cpp). */
void vkb_vram_write(int x, int y, uint16_t value);
void vkb_vram_transfer_in(int x, int y, int w, int h, const uint16_t *src);
void vkb_fill_rect(int x, int y, int w, int h, uint16_t colour);
void vkb_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h);
uint16_t vkb_vram_read(int x, int y);
void vkb_vram_transfer_out(int x, int y, int w, int h, uint16_t *dst);
int vkb_render_display(uint32_t *out, int stride_bytes, int x, int y, int w, int h);
int vkb_render_display_hires(uint32_t *out, int stride_bytes, int x, int y, int w, int h);

/* The native-wide slots (vk_wide.cpp): widths and offsets in 1x VRAM
 * pixels, colours 15-bit with bit 15 the mask bit. set_target answers the
 * surface index, -1 when none could be had and 0 before the renderer is
 * ready; the read answers the pixels written (0 without a surface). */
void vkb_wide_configure(int w, int offset);
void vkb_wide_set_view(int enabled, int shift, int pad_left, int pad_right);
int vkb_wide_set_target(int base);
void vkb_wide_disable_target(void);
int vkb_wide_clear(int base, int y, int h, uint16_t colour);
int vkb_wide_clear_margins(int base, int y, int h, uint16_t colour, int flags);
int vkb_render_wide_display(uint32_t *out, int stride, int base, int y, int h);
}

namespace vkr {

/* ---- commands ---------------------------------------------------------------------- */

/* Looked up with a null instance. */
#define VKR_GLOBAL_COMMANDS(X) X(vkCreateInstance)
/* Only their presence is tested. */
#define VKR_GLOBAL_PRESENCE(X) X(vkEnumerateInstanceExtensionProperties) X(vkEnumerateInstanceLayerProperties)

/* Looked up with the instance, in this order; a missing one fails init.
 * vkGetPhysicalDeviceFeatures tells whether the raw mirror can be a 16-bit
 * storage image. */
#define VKR_INSTANCE_COMMANDS(X)                                                                        \
    X(vkDestroyInstance) X(vkEnumeratePhysicalDevices) X(vkGetPhysicalDeviceProperties)                \
    X(vkGetPhysicalDeviceQueueFamilyProperties) X(vkGetPhysicalDeviceMemoryProperties)                 \
    X(vkGetPhysicalDeviceFormatProperties) X(vkGetPhysicalDeviceSurfaceSupportKHR)                     \
    X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR) X(vkGetPhysicalDeviceSurfaceFormatsKHR)               \
    X(vkGetPhysicalDeviceSurfacePresentModesKHR) X(vkCreateDevice) X(vkDestroySurfaceKHR)              \
    X(vkGetDeviceProcAddr) X(vkGetPhysicalDeviceFeatures)

/* Looked up through vkGetDeviceProcAddr, in this order. */
#define VKR_DEVICE_COMMANDS(X)                                                                          \
    X(vkDestroyDevice) X(vkGetDeviceQueue) X(vkDeviceWaitIdle) X(vkQueueWaitIdle)                      \
    X(vkCreateSwapchainKHR) X(vkDestroySwapchainKHR) X(vkGetSwapchainImagesKHR)                        \
    X(vkAcquireNextImageKHR) X(vkQueuePresentKHR) X(vkCreateImageView) X(vkDestroyImageView)           \
    X(vkCreateImage) X(vkDestroyImage) X(vkGetImageMemoryRequirements) X(vkBindImageMemory)            \
    X(vkCreateBuffer) X(vkDestroyBuffer) X(vkGetBufferMemoryRequirements) X(vkBindBufferMemory)        \
    X(vkAllocateMemory) X(vkFreeMemory) X(vkMapMemory) X(vkUnmapMemory) X(vkCreateCommandPool)         \
    X(vkDestroyCommandPool) X(vkResetCommandPool) X(vkAllocateCommandBuffers)                          \
    X(vkFreeCommandBuffers) X(vkBeginCommandBuffer) X(vkEndCommandBuffer) X(vkResetCommandBuffer)      \
    X(vkQueueSubmit) X(vkCreateSemaphore) X(vkDestroySemaphore) X(vkCreateFence) X(vkDestroyFence)     \
    X(vkWaitForFences) X(vkResetFences) X(vkCmdPipelineBarrier) X(vkCmdClearColorImage)                \
    X(vkCmdClearDepthStencilImage) X(vkCmdCopyBufferToImage) X(vkCmdCopyImageToBuffer)                 \
    X(vkCmdBlitImage) X(vkCmdCopyImage) X(vkCreateRenderPass) X(vkDestroyRenderPass)                   \
    X(vkCreateFramebuffer) X(vkDestroyFramebuffer) X(vkCreateShaderModule) X(vkDestroyShaderModule)    \
    X(vkCreatePipelineLayout) X(vkDestroyPipelineLayout) X(vkCreateGraphicsPipelines)                  \
    X(vkCreateComputePipelines) X(vkDestroyPipeline) X(vkCreateDescriptorSetLayout)                    \
    X(vkDestroyDescriptorSetLayout) X(vkCreateDescriptorPool) X(vkDestroyDescriptorPool)               \
    X(vkAllocateDescriptorSets) X(vkUpdateDescriptorSets) X(vkCreateSampler) X(vkDestroySampler)       \
    X(vkCmdBeginRenderPass) X(vkCmdEndRenderPass) X(vkCmdBindPipeline) X(vkCmdBindVertexBuffers)       \
    X(vkCmdBindDescriptorSets) X(vkCmdPushConstants) X(vkCmdSetViewport) X(vkCmdSetScissor)            \
    X(vkCmdSetStencilReference) X(vkCmdDispatch) X(vkCmdDraw) X(vkCmdClearAttachments)

#define VKR_DECLARE_COMMAND(name) extern PFN_##name p_##name;
extern PFN_vkGetInstanceProcAddr p_vkGetInstanceProcAddr;
VKR_GLOBAL_COMMANDS(VKR_DECLARE_COMMAND)
VKR_INSTANCE_COMMANDS(VKR_DECLARE_COMMAND)
VKR_DEVICE_COMMANDS(VKR_DECLARE_COMMAND)
#undef VKR_DECLARE_COMMAND

/* ---- sizes ------------------------------------------------------------------------- */

constexpr int kVramW = 1024, kVramH = 512;
constexpr int kMaxScale = 4;
constexpr uint32_t kMaxInstanceExtensions = 16;
constexpr uint32_t kMaxDevices = 8, kMaxFamilies = 16;
constexpr uint32_t kMaxSurfaceFormats = 16, kMaxPresentModes = 8, kMaxSwapImages = 8;
constexpr int kFrameSlots = 2;
constexpr int kPipeSlots = 180;      /* 3 kinds x 60 */
constexpr int kBlitRing = 64;
constexpr int kStagingEntries = 16;
constexpr int kPendingReleases = 1024;
constexpr int kUploadRects = 64;
constexpr int kWideSurfaces = 4;
constexpr int kPerfRing = 256;
constexpr VkDeviceSize kGeoVertexBytes = 24, kTexVertexBytes = 76;
constexpr uint32_t kGeoVertices = 65536;
constexpr VkDeviceSize kGeoBufferBytes = kGeoVertices * kGeoVertexBytes;  /* 1,572,864 */
constexpr VkDeviceSize kTexBufferBytes = 24576 * kTexVertexBytes;  /* 1,867,776 */

/* ---- records ----------------------------------------------------------------------- */

/* One cached staging buffer; empty when buffer is null. */
struct StagingEntry {
    VkBuffer buffer;
    VkDeviceMemory memory;
    uint64_t size;
    void *map;
    int in_use;
};

/* An inclusive VRAM rectangle; active 0 when there is none. */
struct PackRect {
    int active, x0, y0, x1, y1;
};

/* A queued CPU upload (20 bytes): inclusive VRAM bounds, clamped to VRAM;
 * used is 1 once stored. */
struct UploadRect {
    int32_t used, x0, y0, x1, y1;
};
static_assert(sizeof(UploadRect) == 20);

/* One frame's timing record; every field u32 except qpc. */
struct PerfRecord {
    uint32_t f;
    uint64_t qpc;
    uint32_t wait_us, acquire_us, present_us, alloc, alloc_kb, oneshot, submit, sync, pack, blit,
        upload, copy, geo, tex, wide, wclr;
};

/* ---- module state ------------------------------------------------------------------ */

// Loader, instance and device.
extern SDL_Window *s_win;
extern int s_library_loaded;
extern VkInstance s_instance;
extern VkSurfaceKHR s_surface;
extern VkPhysicalDevice s_phys;
extern uint32_t s_qfam;
extern VkDevice s_dev;
extern VkQueue s_queue;
extern VkPhysicalDeviceMemoryProperties s_memprops;
// Commands and synchronisation.
extern VkCommandPool s_cmd_pool;
extern VkCommandBuffer s_cmd[kFrameSlots];
extern VkCommandPool s_work_pool;
extern VkCommandBuffer s_work_cb;
extern VkCommandBuffer s_work_spare;  /* the last work buffer, reused after the pool reset */
extern uint32_t s_work_allocs;        /* work buffers allocated since init */
extern int s_work_pending;
extern VkSemaphore s_sem_acquire[kFrameSlots], s_sem_render[kFrameSlots];
extern VkFence s_fence[kFrameSlots];
extern uint32_t s_frame_idx;
// Swapchain and present.
extern VkSwapchainKHR s_swapchain;
extern VkFormat s_sc_format;
extern VkExtent2D s_sc_extent;
extern uint32_t s_sc_count;
/* Every image the driver returned (s_sc_count of them), with the present
 * pass's view and framebuffer of each at the same index. */
extern std::vector<VkImage> s_sc_images;
/* Set when the swapchain must be made again before the next acquisition
 * (a suboptimal one whose surface changed size, or one that could not be
 * made). */
extern int s_sc_stale;
extern VkRenderPass s_pp_rp;
extern VkPipeline s_pp_pipe;
extern VkPipelineLayout s_pp_pl;
extern VkDescriptorSetLayout s_pp_dsl;
extern VkDescriptorPool s_pp_pool;
extern VkDescriptorSet s_pp_ds[kFrameSlots];
extern VkShaderModule s_pp_vs, s_pp_fs;
extern VkSampler s_pp_near, s_pp_lin;
extern std::vector<VkImageView> s_pp_views;
extern std::vector<VkFramebuffer> s_pp_fbs;
extern int s_pp_failed;
extern VkImage s_cpres_img;
extern VkDeviceMemory s_cpres_imem;
extern uint32_t s_cpres_layout;
extern VkBuffer s_cpres_buf;
extern VkDeviceMemory s_cpres_mem;
extern void *s_cpres_map;
extern int s_cpres_w, s_cpres_h;
extern VkBuffer s_osd_buf;
extern VkDeviceMemory s_osd_mem;
extern void *s_osd_map;
extern uint64_t s_osd_cap;
extern int s_present_mode_req;
extern int s_aspect_num, s_aspect_den;
extern PerfRecord s_perf_cur;
extern PerfRecord s_perf_ring[kPerfRing];
extern uint32_t s_perf_head, s_present_idx;
// VRAM resources.
extern int s_scale;
extern VkImage s_vram_img;
extern VkDeviceMemory s_vram_mem;
extern VkImageView s_vram_view;
extern uint32_t s_vram_layout;
extern VkImage s_raw_img;
extern VkDeviceMemory s_raw_mem;
extern VkImageView s_raw_view;
extern uint32_t s_raw_layout;
extern VkImage s_ds_img;
extern VkDeviceMemory s_ds_mem;
extern VkImageView s_ds_view;
extern VkFormat s_ds_format;
extern VkImage s_scratch_img;
extern VkDeviceMemory s_scratch_mem;
extern VkImageView s_scratch_view;
extern uint32_t s_scratch_layout;
extern VkImage s_up_img;
extern VkDeviceMemory s_up_mem;
extern VkImageView s_up_view;
extern uint32_t s_up_layout;
extern VkRenderPass s_rpass;
extern VkFramebuffer s_fbo;
extern VkSampler s_samp;
extern VkDescriptorSetLayout s_dsl_tex, s_dsl_blit, s_dsl_pack;
extern VkDescriptorPool s_dpool;
extern VkDescriptorSet s_ds_tex, s_ds_pack;
extern VkDescriptorSet s_ds_blit_ring[kBlitRing];
extern int s_ds_blit_idx;
extern VkPipelineLayout s_pl_geo, s_pl_tex, s_pl_blit, s_pl_pack;
extern VkShaderModule s_mod_geo_v, s_mod_geo_f, s_mod_tex_v, s_mod_tex_f, s_mod_blit_v, s_mod_blit_f;
extern VkPipeline s_pipe_cache[kPipeSlots];
extern VkPipeline s_pipe_pack;
extern VkBuffer s_vbuf;
extern VkDeviceMemory s_vbuf_mem;
extern uint8_t *s_vmap;
extern uint32_t s_vbase, s_vcount;
extern VkBuffer s_tbuf;
extern VkDeviceMemory s_tbuf_mem;
extern uint8_t *s_tmap;
extern uint32_t s_tbase, s_tcount;
// Staging and bookkeeping.
extern StagingEntry s_staging_cache[kStagingEntries];
extern VkBuffer s_pending_buf[kPendingReleases];
extern VkDeviceMemory s_pending_mem[kPendingReleases];
extern int s_pending_n;
// Flags and links.
extern int s_ctx_ok, s_ready, s_gpu_dirty;
extern uint16_t *s_vram;
extern int s_texfilter;
// Drawing, upload and native-wide state.
extern int s_semi_en, s_semi_mode, s_mask_set, s_mask_check;
extern int s_tw_mask_x, s_tw_mask_y, s_tw_off_x, s_tw_off_y;
extern int s_mod_r, s_mod_g, s_mod_b, s_mod_raw;
extern int s_da_x1, s_da_y1, s_da_x2, s_da_y2;
extern float s_pc_x[3], s_pc_y[3];
extern int s_pc_valid;
extern float s_pq[3];
extern int s_pq_valid;
extern int s_tb_semi, s_tb_filter, s_tb_check, s_tb_mask;
extern int s_tb_twin[4];  /* mask x, mask y, offset x, offset y */
extern int s_geo_semi, s_geo_check, s_geo_mask, s_geo_mirror_suppress;
extern PackRect s_geo_bbox;  /* the gathered vertices' box */
extern PackRect s_pack_dirty;
extern UploadRect s_up_rects[kUploadRects];
extern int s_up_nrects;
extern int s_depth24_skip_up;
/* The band of a 24-bit display whose frames were kept out of the GPU
 * images: a readback leaves those CPU words as they are. */
extern PackRect s_d24_skip_box;
extern VkImage s_wide_img[kWideSurfaces];
extern VkDeviceMemory s_wide_mem[kWideSurfaces];
extern VkImageView s_wide_view[kWideSurfaces];
extern VkImage s_wide_ds_img[kWideSurfaces];
extern VkDeviceMemory s_wide_ds_mem[kWideSurfaces];
extern VkImageView s_wide_ds_view[kWideSurfaces];
extern VkFramebuffer s_wide_fb[kWideSurfaces];
extern uint32_t s_wide_layout[kWideSurfaces];
extern int s_wide_base[kWideSurfaces];
extern int s_wide_cur, s_wide_cur_base, s_wide_offset, s_wide_w;
extern int view_enabled, view_shift, view_pad_left, view_pad_right;

/* Seams of the tests: vkCreateDevice answers failure while
 * s_fail_device_create is set, and the next s_fail_graphics_pipelines
 * graphics pipeline creations fail. */
extern int s_fail_device_create;
extern int s_fail_graphics_pipelines;
/* The next s_fail_staging calls of make_staging answer failure. */
extern int s_fail_staging;
/* The present pass cannot be made while s_fail_present_pass is set. */
extern int s_fail_present_pass;

/* Every object handle, layout and bookkeeping field back to its initial
 * value; the settings (scale, present mode, aspect, CPU VRAM, drawing
 * state) stay. Called once everything is destroyed. */
void state_forget_objects(void);

/* ---- choices (pure) ---------------------------------------------------------------- */

/* What pick_device knows of one device. */
struct DeviceCandidate {
    VkPhysicalDeviceType type;
    uint32_t family_count;                   /* at most kMaxFamilies are read */
    VkQueueFlags family_flags[kMaxFamilies];
    VkBool32 family_present[kMaxFamilies];   /* the surface can present from it */
};
struct DeviceChoice {
    int device;           /* index into the candidates, -1 when none */
    uint32_t family;
    const char *error;    /* the failure text when device is -1 */
};
/* The first graphics family that presents, per device; discrete devices
 * score 2, others 1, and a strictly better score wins. */
DeviceChoice choose_device(const DeviceCandidate *devices, uint32_t count);

/* The window system's instance extensions kept for the instance: the first
 * kMaxInstanceExtensions of them, copied into out; the number kept. */
uint32_t keep_instance_extensions(const char *const *names, uint32_t count, const char **out);

/* The lowest memory type index allowed by type_bits whose flags hold every
 * wanted flag; -1 when none. */
int choose_memory_type(const VkPhysicalDeviceMemoryProperties &props, uint32_t type_bits,
                       VkMemoryPropertyFlags wanted);

/* D24_UNORM_S8_UINT when it can be a depth-stencil attachment, else
 * D32_SFLOAT_S8_UINT when that one can, else D24_UNORM_S8_UINT anyway. */
VkFormat choose_depth_format(int d24_attachment, int d32_attachment);

/* The swapchain's choices. */
VkSurfaceFormatKHR choose_surface_format(const VkSurfaceFormatKHR *formats, uint32_t count);
VkExtent2D choose_swap_extent(const VkSurfaceCapabilitiesKHR &caps, int window_w, int window_h);
uint32_t choose_image_count(const VkSurfaceCapabilitiesKHR &caps);
VkPresentModeKHR choose_present_mode(const VkPresentModeKHR *modes, uint32_t count, int request);

/* ---- bring-up and resources (vk_device.cpp, vk_targets.cpp, vk_swapchain.cpp) ----- */

/* Prints "tolvane: vulkan: <text>" on standard output. */
void vk_say(const char *text);
int pick_device(void);
int make_image(VkFormat format, uint32_t w, uint32_t h, VkImageUsageFlags usage, VkImageAspectFlags aspect,
               VkImage *image, VkDeviceMemory *memory, VkImageView *view);
int create_buffer_mapped(VkDeviceSize size, VkBuffer *buffer, VkDeviceMemory *memory, void **map);
int create_render_targets(void);
int create_swapchain(void);
/* Destroys every object that exists, in the shutdown's order, whether or
 * not a device was made; then forgets them. */
void release_everything(void);

/* ---- recording, layouts and staging (vk_work.cpp) --------------------------------- */

VkCommandBuffer begin_work(void);
void vk_gpu_sync_internal(void);
void img_to(VkCommandBuffer cb, VkImage image, uint32_t *layout, VkImageLayout to);
void begin_geo_pass(VkCommandBuffer cb);
void set_vp_scissor(VkCommandBuffer cb);
/* The scissor set_vp_scissor records for the draw area at the scale. */
VkRect2D draw_area_scissor(int x1, int y1, int x2, int y2, int scale);
void wide_pass_begin(VkCommandBuffer cb);
// One native-wide slot's objects destroyed and the slot emptied.
void wide_release_slot(int c);
void wide_free_all(void);
/* The surface of a framebuffer base, made in an empty slot when needed
 * (cleared to transparent black, stencil 0); -1 when there is none. */
int wide_surf_for(int base);
int make_staging(VkDeviceSize size, VkBuffer *buffer, VkDeviceMemory *memory, void **map);
void staging_release(VkBuffer buffer, VkDeviceMemory memory);
void staging_destroy(VkBuffer buffer, VkDeviceMemory memory);
/* Microseconds of a performance-counter span (0 when the frequency is 0). */
uint32_t ticks_to_us(uint64_t ticks, uint64_t frequency);

/* ---- pipelines and shaders (vk_pipelines.cpp, vk_spirv.cpp in the build tree) ----- */

/* The embedded SPIR-V modules. */
struct SpirvModule {
    const uint32_t *words;
    size_t size;  /* bytes */
};
extern const SpirvModule kSpvPresentVert, kSpvPresentFrag, kSpvPack, kSpvTexVert, kSpvTexFrag,
    kSpvGeoVert, kSpvGeoFrag, kSpvBlitVert, kSpvBlitFrag;

constexpr int kPipeGeo = 0, kPipeTex = 1, kPipeBlit = 2;
/* The cache slot of a pipeline. */
constexpr int pipeline_slot(int kind, int blend, int stencil, int variant) {
    return 60 * kind + 6 * blend + 2 * stencil + variant;
}
/* A shader module of embedded code, or null. */
VkShaderModule make_module(const SpirvModule &code);
/* The four pipeline layouts of the VRAM pipelines (messages "pl geo",
 * "pl tex", "pl blit", "pl pack"). */
int create_pipeline_layouts(void);
/* The six modules kept for the graphics pipelines, then the pack compute
 * pipeline. */
int create_modules_and_pack(void);
VkPipeline get_pipeline(int kind, int blend, int stencil, int variant);

/* ---- the geometry batch and the pack (vk_geometry.cpp, vk_pack.cpp) --------------- */

/* Adds (x0, y0)-(x1, y1) to an inclusive rectangle: an inactive one takes
 * it, an active one grows to hold it. */
void rect_add(PackRect *r, int x0, int y0, int x1, int y1);

/* The stencil mode and reference a batch's mask flags draw with: without
 * checking every drawn pixel's bit becomes the set flag; with checking only
 * pixels whose bit is clear are drawn, and setting flips it on. */
struct StencilChoice {
    int mode;
    uint32_t reference;
};
StencilChoice stencil_choice(int mask_check, int mask_set);

/* The two triangles of a line (renderers/line_quad.h, shared with the
 * OpenGL renderer). */
using ::LineQuad;
using ::line_quad_corners;

/* Adds a line as its two triangles (colours r, g, b in 0..1). */
void line_quad(float x0, float y0, float x1, float y1, const float c0[3], const float c1[3]);
/* Draws the gathered geometry batch into the scaled VRAM (and again into
 * the current native-wide surface). */
void flush_geometry(void);
/* Regenerates the raw mirror inside s_pack_dirty, when it is active. */
void pack_flush(void);

/* ---- textured drawing (vk_textured.cpp) -------------------------------------------- */

/* The inclusive texel limits of a triangle or rectangle, 0..255 each. */
struct TexLimits {
    int u_min, v_min, u_max, v_max;
};
/* The limits of a triangle from its positions and texel coordinates (64-bit
 * gradient numerators); us and vs are raised by one on an axis whose
 * coordinate runs backwards along one screen axis. */
TexLimits triangle_tex_limits(const int *xs, const int *ys, int *us, int *vs);
/* One axis of a rectangle: the limits of the span a0..a1 (into lo, hi). */
void rect_axis_limits(int a0, int a1, int *lo, int *hi);
/* Adds one textured triangle (colours r, g, b per vertex in 0..1; semi the
 * mode 0..3 or -1; limits null to compute them). */
void gpu_textured_triangle(const int *xs, const int *ys, const int *us, const int *vs, const float *colours,
                           int texpage, int clut_x, int clut_y, int raw, int semi, const TexLimits *limits);
void gpu_textured_rect(int x, int y, int w, int h, int u0, int v0, int u1, int v1, int clut_x, int clut_y,
                       int texpage, int semi);
/* Draws the gathered textured batch. */
void flush_tex_batch(void);

/* ---- the upload queue and the readback (vk_uploads.cpp, vk_copy_readback.cpp) ----- */

void up_add(int x0, int y0, int x1, int y1);
/* A rectangle that may wrap past column 1023 and row 511, as its pieces. */
void up_add_transfer(int x, int y, int w, int h);
/* Uploads the queue into the raw mirror and the scaled VRAM. */
void flush_cpu_upload(void);
/* The pixel index at which each rectangle starts in the staging buffers
 * (even, so byte offsets are multiples of 4); the total pixels. */
uint32_t upload_offsets(const UploadRect *rects, int n, uint32_t *offsets);
/* Whether a CPU-to-VRAM transfer is a frame of the displayed 24-bit
 * picture (display at dx, dy of width x height pixels). */
int depth24_is_frame(int x, int y, int w, int h, int dx, int dy, int width, int height);
/* The upload side follows the display into or out of 24-bit mode (d). */
void depth24_follow(int d);
/* A staging buffer on the pending-release list (synced first when full). */
void pend_release(VkBuffer buffer, VkDeviceMemory memory);
/* The next set of the blit descriptor ring, written with the view (synced
 * first when all of them were handed out since the last sync). */
VkDescriptorSet next_blit_set(VkImageView view);
/* The whole raw mirror into the CPU VRAM when the GPU copy is newer. */
void readback_vram(void);

/* ---- swapchain and present (vk_swapchain.cpp, vk_present_pass.cpp, vk_present.cpp) --- */

/* A rectangle of the swapchain, (x0, y0) to (x1, y1) exclusive. */
struct PresentRect {
    int x0, y0, x1, y1;
};
/* The letterbox of the aspect num:den inside W x H, in integers. */
PresentRect present_letterbox(int w, int h, int num, int den);
/* The rectangle of a native-wide surface of width wide_w whose visible
 * width is vw, whose aspect is (4·wide_w):(3·vw). */
PresentRect present_wide_rect(int w, int h, int wide_w, int vw);
/* A CPU frame of h lines inside the rectangle: frames of 1 to 239 lines
 * keep the proportion of a 240-line screen. */
PresentRect present_cpu_rect(PresentRect r, int h);
/* The swapchain's capacity for the per-image arrays and its request: the
 * reported minimum + 1, lowered to the maximum when there is one and to 8
 * unless the minimum itself is more. */
uint32_t choose_image_request(const VkSurfaceCapabilitiesKHR &caps);

/* Acquires the slot's image and begins its command buffer; 0 when the
 * frame is dropped. */
int acquire_present(VkImage *image, VkCommandBuffer *cb, uint32_t *index, uint32_t *slot);
/* Draws the source view into dst through the present pass; 0 when the
 * caller must blit instead. src is left u, top v, right u, bottom v. */
int pp_draw(VkCommandBuffer cb, uint32_t index, uint32_t slot, VkImageView view, unsigned smooth,
            const PresentRect &dst, const float src[4]);
void pp_release_swapchain(void);
/* The overlays, the barrier to PRESENT_SRC, the submit and the present. */
void finish_present(VkCommandBuffer cb, VkImage image, uint32_t index, uint32_t slot);
void vk_osd_copy_rect(VkCommandBuffer cb, VkImage image, const uint32_t *pixels, int w, int h, int x, int y,
                      VkDeviceSize offset);
void cpres_cache_free(void);
/* The swapchain image from UNDEFINED to TRANSFER_DST_OPTIMAL, cleared to
 * opaque black. */
void present_clear_image(VkCommandBuffer cb, VkImage image);

/* The timing record of a present that reached finish_present moves into
 * the ring (vk_perf.cpp). */
void perf_finish_record(void);

}  // namespace vkr

#endif
