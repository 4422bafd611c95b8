// Bring-up and teardown of the Vulkan renderer: the loader through SDL,
// the instance, the surface, the device and its commands, the queue, the
// command pools, the swapchain, the frame slots' command buffers and sync
// objects and the VRAM image; then the render targets (vk_targets.cpp).
// Also the device pick, images, mapped buffers and the shutdown.
#include <SDL3/SDL.h>
#include <SDL3/SDL_vulkan.h>

#include <cstdio>
#include <initializer_list>

#include "renderers/vk_renderer_internal.h"

namespace vkr {

// Flushes at once, so the last message is already out if a later driver call brings the process
// down.
void vk_say(const char *text) {
    std::printf("tolvane: vulkan: %s\n", text);
    std::fflush(stdout);
}

namespace {

// Hands back 0, the failure value of the bring-up steps, so a caller can report and leave in one
// return statement.
int fail(const char *text) {
    vk_say(text);
    return 0;
}

int missing(const char *name) {
    std::printf("tolvane: vulkan: missing %s\n", name);
    std::fflush(stdout);
    return 0;
}

// No instance exists yet, so the lookups pass a null one, which the loader accepts only for global
// commands. Only the pointer of vkCreateInstance is kept; the listed names are tested for presence
// and their results dropped.
int load_global_commands() {
    p_vkCreateInstance = reinterpret_cast<PFN_vkCreateInstance>(p_vkGetInstanceProcAddr(VK_NULL_HANDLE, "vkCreateInstance"));
    if (!p_vkCreateInstance) return missing("vkCreateInstance");
#define VKR_PRESENT(name) \
    if (!p_vkGetInstanceProcAddr(VK_NULL_HANDLE, #name)) return missing(#name);
    VKR_GLOBAL_PRESENCE(VKR_PRESENT)
#undef VKR_PRESENT
    return 1;
}

// Needs s_instance. The macro's return leaves this function at the first missing command, so the
// pointers after it in the list are not loaded. That is why teardown tests a pointer before
// calling through it.
int load_instance_commands() {
#define VKR_LOAD(name)                                                                            \
    p_##name = reinterpret_cast<PFN_##name>(p_vkGetInstanceProcAddr(s_instance, #name));           \
    if (!p_##name) return missing(#name);
    VKR_INSTANCE_COMMANDS(VKR_LOAD)
#undef VKR_LOAD
    return 1;
}

// Looked up through the device, so these pointers are valid for s_dev alone and must be loaded
// again for another device. As with the instance commands, the first missing name ends the
// loading.
int load_device_commands() {
#define VKR_LOAD(name)                                                                            \
    p_##name = reinterpret_cast<PFN_##name>(p_vkGetDeviceProcAddr(s_dev, #name));                  \
    if (!p_##name) return missing(#name);
    VKR_DEVICE_COMMANDS(VKR_LOAD)
#undef VKR_LOAD
    return 1;
}

int create_instance() {
    Uint32 count = 0;
    // SDL owns the returned array, so it is not freed here; a null result is a failure, not an
    // empty list.
    const char *const *names = SDL_Vulkan_GetInstanceExtensions(&count);
    if (!names) return fail("SDL_Vulkan_GetInstanceExtensions failed");
    const char *kept[kMaxInstanceExtensions];
    const uint32_t n = keep_instance_extensions(names, count, kept);

    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "tolvane";
    app.apiVersion = VK_API_VERSION_1_1;  // 0x00401000
    VkInstanceCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    ci.pApplicationInfo = &app;
    // The count is that of the kept names, not the one SDL gave, since the array passed below
    // holds only the kept ones.
    ci.enabledExtensionCount = n;
    ci.ppEnabledExtensionNames = kept;
    if (p_vkCreateInstance(&ci, nullptr, &s_instance) != VK_SUCCESS) {
        // The handle is not to be relied on after a failed call, and release_everything destroys
        // whatever is not null, so it is reset explicitly.
        s_instance = VK_NULL_HANDLE;
        return fail("vkCreateInstance failed");
    }
    return 1;
}

// The raw mirror is written by the pack shader as an r16ui storage image,
// which Vulkan allows only with this feature.
int storage_format_supported(VkPhysicalDeviceFeatures *features) {
    p_vkGetPhysicalDeviceFeatures(s_phys, features);
    return features->shaderStorageImageExtendedFormats == VK_TRUE;
}

int create_device() {
    VkPhysicalDeviceFeatures have{};
    if (!storage_format_supported(&have))
        return fail("16-bit storage images not supported (shaderStorageImageExtendedFormats)");
    // A device offers only the features asked for here. The structure starts zeroed instead of
    // being copied from what the hardware has, so code that needs another feature must check it
    // and switch it on here as well.
    VkPhysicalDeviceFeatures enabled{};
    enabled.shaderStorageImageExtendedFormats = VK_TRUE;

    const float priority = 1.0f;
    VkDeviceQueueCreateInfo q{};
    q.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    q.queueFamilyIndex = s_qfam;
    q.queueCount = 1;
    // One queue needs one priority, so the address of a single float serves as the array. It has
    // to stay alive until vkCreateDevice returns.
    q.pQueuePriorities = &priority;
    const char *extension = VK_KHR_SWAPCHAIN_EXTENSION_NAME;
    VkDeviceCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    ci.queueCreateInfoCount = 1;
    ci.pQueueCreateInfos = &q;
    ci.enabledExtensionCount = 1;
    ci.ppEnabledExtensionNames = &extension;
    ci.pEnabledFeatures = &enabled;
    // With s_fail_device_create set, the driver is not called at all and bring-up takes the same
    // path as a real failure, with s_dev null and the instance and surface left for
    // release_everything.
    if (s_fail_device_create || p_vkCreateDevice(s_phys, &ci, nullptr, &s_dev) != VK_SUCCESS) {
        s_dev = VK_NULL_HANDLE;
        return fail("vkCreateDevice failed");
    }
    return 1;
}

// Both pools belong to the chosen queue family, because a command buffer can be submitted only to
// a queue of its pool's family. This one lets the frame slots' buffers be reset one by one and
// recorded again.
int create_pools() {
    VkCommandPoolCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    ci.queueFamilyIndex = s_qfam;
    ci.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    if (p_vkCreateCommandPool(s_dev, &ci, nullptr, &s_cmd_pool) != VK_SUCCESS) {
        s_cmd_pool = VK_NULL_HANDLE;
        return fail("vkCreateCommandPool failed");
    }
    // The same structure is reused with the flags replaced, not added to: buffers of the work pool
    // are short-lived and cannot be reset singly, only freed or reset with the whole pool.
    ci.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    if (p_vkCreateCommandPool(s_dev, &ci, nullptr, &s_work_pool) != VK_SUCCESS) {
        s_work_pool = VK_NULL_HANDLE;
        return fail("vkCreateCommandPool(work) failed");
    }
    return 1;
}

// Needs s_cmd_pool. If a semaphore or fence fails, the objects of earlier slots stay in their
// arrays and release_device_objects destroys them; the failed entry is set to null so that it is
// skipped there.
int create_frame_slots() {
    VkCommandBufferAllocateInfo ai{};
    ai.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    ai.commandPool = s_cmd_pool;
    ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    ai.commandBufferCount = kFrameSlots;
    if (p_vkAllocateCommandBuffers(s_dev, &ai, s_cmd) != VK_SUCCESS) {
        s_cmd[0] = s_cmd[1] = VK_NULL_HANDLE;
        return fail("vkAllocateCommandBuffers failed");
    }
    VkSemaphoreCreateInfo si{};
    si.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VkFenceCreateInfo fi{};
    fi.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    // Fences start signalled, so a wait on a slot that has never been submitted returns at once
    // instead of blocking for good.
    fi.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    for (int i = 0; i < kFrameSlots; i++) {
        if (p_vkCreateSemaphore(s_dev, &si, nullptr, &s_sem_acquire[i]) != VK_SUCCESS) {
            s_sem_acquire[i] = VK_NULL_HANDLE;
            return fail("sync object creation failed");
        }
        if (p_vkCreateSemaphore(s_dev, &si, nullptr, &s_sem_render[i]) != VK_SUCCESS) {
            s_sem_render[i] = VK_NULL_HANDLE;
            return fail("sync object creation failed");
        }
        if (p_vkCreateFence(s_dev, &fi, nullptr, &s_fence[i]) != VK_SUCCESS) {
            s_fence[i] = VK_NULL_HANDLE;
            return fail("sync object creation failed");
        }
    }
    return 1;
}

// The scaled VRAM image (its view comes with the render targets), cleared
// to transparent black.
int create_vram_image() {
    const uint32_t s = uint32_t(s_scale);
    VkImageCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    ci.imageType = VK_IMAGE_TYPE_2D;
    ci.format = VK_FORMAT_R8G8B8A8_UNORM;
    // Both sides grow with the scale, so memory grows with its square: scale 3 takes nine times
    // the texels of scale 1.
    ci.extent = {kVramW * s, kVramH * s, 1};
    ci.mipLevels = 1;
    ci.arrayLayers = 1;
    ci.samples = VK_SAMPLE_COUNT_1_BIT;
    ci.tiling = VK_IMAGE_TILING_OPTIMAL;
    // The clear below needs the transfer destination bit, and flush_geometry draws into this image
    // as a colour attachment. A use not listed here would be invalid later.
    ci.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
               VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    ci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ci.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (p_vkCreateImage(s_dev, &ci, nullptr, &s_vram_img) != VK_SUCCESS) {
        s_vram_img = VK_NULL_HANDLE;
        return fail("vram image create failed");
    }
    // This variable follows the image's real layout and img_to takes its address, so it has to
    // start equal to initialLayout above.
    s_vram_layout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkMemoryRequirements req{};
    p_vkGetImageMemoryRequirements(s_dev, s_vram_img, &req);
    // Bit i of memoryTypeBits allows memory type i: a value of binary 1010 leaves only types 1 and
    // 3 to choose from. A negative result means none fits.
    const int type = choose_memory_type(s_memprops, req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    if (type < 0) return fail("no device-local memory");
    VkMemoryAllocateInfo ai{};
    ai.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    ai.allocationSize = req.size;
    ai.memoryTypeIndex = uint32_t(type);
    if (p_vkAllocateMemory(s_dev, &ai, nullptr, &s_vram_mem) != VK_SUCCESS) {
        s_vram_mem = VK_NULL_HANDLE;
        return fail("vram memory alloc failed");
    }
    // The allocation belongs to this image alone, hence offset 0. Binding has to come before the
    // clear and before a view is made.
    p_vkBindImageMemory(s_dev, s_vram_img, s_vram_mem, 0);

    VkCommandBuffer cb = begin_work();
    // The clear command does not accept an image in the undefined layout, so the transition must
    // be recorded first.
    img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkClearColorValue black{};
    VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    p_vkCmdClearColorImage(cb, s_vram_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &range);
    // Transfer source is the layout the image rests in between operations; flush_geometry returns
    // it there after each draw too.
    img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    // Marks that commands have been recorded, as the draw paths do after theirs.
    s_work_pending = 1;
    return 1;
}

// Runs the bring-up in dependency order and stops at the first failure without undoing anything;
// the caller cleans up through release_everything. Each group of commands is loaded right after
// the object it is looked up through, and before the first step that calls one of them.
int init_steps(SDL_Window *window) {
    s_win = window;
    if (!SDL_Vulkan_LoadLibrary(nullptr)) return fail("SDL_Vulkan_LoadLibrary failed (no Vulkan ICD?)");
    // Set only after a successful load, so that release_everything unloads the library only if it
    // was loaded here.
    s_library_loaded = 1;
    p_vkGetInstanceProcAddr = reinterpret_cast<PFN_vkGetInstanceProcAddr>(SDL_Vulkan_GetVkGetInstanceProcAddr());
    if (!p_vkGetInstanceProcAddr) return fail("no vkGetInstanceProcAddr from SDL");
    if (!load_global_commands()) return 0;
    if (!create_instance()) return 0;
    if (!load_instance_commands()) return 0;
    // The surface comes before the device pick, because pick_device asks each graphics family
    // whether it can present to it.
    if (!SDL_Vulkan_CreateSurface(window, s_instance, nullptr, &s_surface)) {
        s_surface = VK_NULL_HANDLE;
        return fail("SDL_Vulkan_CreateSurface failed");
    }
    if (!pick_device()) return 0;
    if (!create_device()) return 0;
    if (!load_device_commands()) return 0;
    // Index 0 is the single queue requested in create_device. It belongs to the device, so
    // teardown has no destroy call for it.
    p_vkGetDeviceQueue(s_dev, s_qfam, 0, &s_queue);
    if (!create_pools()) return 0;
    if (!create_swapchain()) return 0;
    if (!create_frame_slots()) return 0;
    if (!create_vram_image()) return 0;
    return create_render_targets();
}

// Skips a null handle, and a command that was never loaded, then clears the handle through the
// reference. Teardown can therefore run after a partial bring-up, and a second call on the same
// handle does nothing. Needs s_dev still alive.
template <class Handle, class Destroy>
void destroy(Handle &h, Destroy fn) {
    if (h != VK_NULL_HANDLE && fn) fn(s_dev, h, nullptr);
    h = VK_NULL_HANDLE;
}

// The present pass's objects that depend on the swapchain.
void release_present_swapchain_objects() {
    // Framebuffers refer to the views and the render pass, so they go first.
    for (VkFramebuffer &fb : s_pp_fbs) destroy(fb, p_vkDestroyFramebuffer);
    for (VkImageView &view : s_pp_views) destroy(view, p_vkDestroyImageView);
    destroy(s_pp_pipe, p_vkDestroyPipeline);
    destroy(s_pp_rp, p_vkDestroyRenderPass);
}

void release_image(VkImage &image, VkDeviceMemory &memory) {
    destroy(image, p_vkDestroyImage);
    destroy(memory, p_vkFreeMemory);
}

// Needs a live s_dev, but copes with a bring-up that stopped at any later step, since objects
// never made are null and skipped. Users go before what they use: views before images, buffers and
// images before their memory, and the device last.
void release_device_objects() {
    // A bring-up that stopped at a missing device command has no others.
    if (!p_vkDestroyDevice)
        p_vkDestroyDevice = reinterpret_cast<PFN_vkDestroyDevice>(p_vkGetDeviceProcAddr(s_dev, "vkDestroyDevice"));
    // The GPU must have finished with the objects before they are destroyed. The pointer is null
    // if loading the device commands stopped before it.
    if (p_vkDeviceWaitIdle) p_vkDeviceWaitIdle(s_dev);
    release_present_swapchain_objects();
    destroy(s_pp_pool, p_vkDestroyDescriptorPool);
    destroy(s_pp_pl, p_vkDestroyPipelineLayout);
    destroy(s_pp_dsl, p_vkDestroyDescriptorSetLayout);
    destroy(s_pp_vs, p_vkDestroyShaderModule);
    destroy(s_pp_fs, p_vkDestroyShaderModule);
    destroy(s_pp_near, p_vkDestroySampler);
    destroy(s_pp_lin, p_vkDestroySampler);
    s_pp_failed = 0;

    // Work may be outstanding even after a failed bring-up, such as the VRAM clear when
    // create_render_targets fails, so it is settled before the images and buffers it refers to go.
    // Without both pool and queue no work can have been recorded.
    if (s_work_pool && s_queue) vk_gpu_sync_internal();
    release_image(s_cpres_img, s_cpres_imem);
    if (s_cpres_buf) staging_destroy(s_cpres_buf, s_cpres_mem);
    s_cpres_buf = VK_NULL_HANDLE;
    s_cpres_mem = VK_NULL_HANDLE;
    // The mapping ends with its memory, so the pointer must not outlive the buffer.
    s_cpres_map = nullptr;
    if (s_osd_buf) staging_destroy(s_osd_buf, s_osd_mem);
    s_osd_buf = VK_NULL_HANDLE;
    s_osd_mem = VK_NULL_HANDLE;
    s_osd_map = nullptr;
    s_osd_cap = 0;
    for (StagingEntry &e : s_staging_cache)
        if (e.buffer) staging_destroy(e.buffer, e.memory);
    wide_free_all();

    for (VkPipeline &p : s_pipe_cache) destroy(p, p_vkDestroyPipeline);
    destroy(s_pipe_pack, p_vkDestroyPipeline);
    // The list holds addresses so that destroy clears the globals themselves; a list of handles
    // would clear only copies.
    for (VkShaderModule *m : {&s_mod_geo_v, &s_mod_geo_f, &s_mod_tex_v, &s_mod_tex_f, &s_mod_blit_v, &s_mod_blit_f})
        destroy(*m, p_vkDestroyShaderModule);
    for (VkPipelineLayout *l : {&s_pl_geo, &s_pl_tex, &s_pl_blit, &s_pl_pack}) destroy(*l, p_vkDestroyPipelineLayout);
    // Destroying the pool also frees the descriptor sets allocated from it, so none is freed
    // singly.
    destroy(s_dpool, p_vkDestroyDescriptorPool);
    for (VkDescriptorSetLayout *l : {&s_dsl_tex, &s_dsl_pack, &s_dsl_blit}) destroy(*l, p_vkDestroyDescriptorSetLayout);
    destroy(s_samp, p_vkDestroySampler);
    destroy(s_fbo, p_vkDestroyFramebuffer);
    destroy(s_rpass, p_vkDestroyRenderPass);
    for (VkImageView *v : {&s_vram_view, &s_raw_view, &s_ds_view, &s_scratch_view, &s_up_view})
        destroy(*v, p_vkDestroyImageView);
    destroy(s_vbuf, p_vkDestroyBuffer);
    destroy(s_vbuf_mem, p_vkFreeMemory);
    destroy(s_tbuf, p_vkDestroyBuffer);
    destroy(s_tbuf_mem, p_vkFreeMemory);
    // Freeing the memory above unmapped it, which leaves these pointers with nothing behind them.
    s_vmap = s_tmap = nullptr;
    release_image(s_vram_img, s_vram_mem);
    release_image(s_raw_img, s_raw_mem);
    release_image(s_ds_img, s_ds_mem);
    release_image(s_scratch_img, s_scratch_mem);
    release_image(s_up_img, s_up_mem);

    for (int i = 0; i < kFrameSlots; i++) {
        destroy(s_sem_acquire[i], p_vkDestroySemaphore);
        destroy(s_sem_render[i], p_vkDestroySemaphore);
        destroy(s_fence[i], p_vkDestroyFence);
    }

    release_present_swapchain_objects();
    // The present views are of images the swapchain owns, so they have to be gone by now; the
    // swapchain in turn must go before the surface, which release_everything destroys later.
    destroy(s_swapchain, p_vkDestroySwapchainKHR);
    // Freeing a pool frees its command buffers.
    destroy(s_work_pool, p_vkDestroyCommandPool);
    destroy(s_cmd_pool, p_vkDestroyCommandPool);
    s_work_cb = s_work_spare = VK_NULL_HANDLE;
    if (p_vkDestroyDevice) p_vkDestroyDevice(s_dev, nullptr);
    s_dev = VK_NULL_HANDLE;
}

}  // namespace

// Needs the instance commands and s_surface. Gathers plain facts about each device into
// candidates, lets choose_device decide, and stores s_phys, s_qfam and s_memprops, which the later
// creation steps read.
int pick_device(void) {
    uint32_t count = 0;
    p_vkEnumeratePhysicalDevices(s_instance, &count, nullptr);
    if (count == 0) return fail("no Vulkan physical devices");
    // Devices past the fixed array are left out. The second call then fills only this many, so
    // count must be lowered before it.
    if (count > kMaxDevices) count = kMaxDevices;
    VkPhysicalDevice devices[kMaxDevices] = {};
    p_vkEnumeratePhysicalDevices(s_instance, &count, devices);

    DeviceCandidate candidates[kMaxDevices] = {};
    for (uint32_t d = 0; d < count; d++) {
        VkPhysicalDeviceProperties props{};
        p_vkGetPhysicalDeviceProperties(devices[d], &props);
        DeviceCandidate &c = candidates[d];
        c.type = props.deviceType;
        // In and out value: it goes in as the room in fam and comes back as the number of families
        // written, so the loop below stays inside the array.
        uint32_t families = kMaxFamilies;
        VkQueueFamilyProperties fam[kMaxFamilies] = {};
        p_vkGetPhysicalDeviceQueueFamilyProperties(devices[d], &families, fam);
        c.family_count = families;
        for (uint32_t f = 0; f < families; f++) {
            c.family_flags[f] = fam[f].queueFlags;
            // Starts false and is asked only for graphics families, so a family that presents but
            // cannot draw is recorded as unable to present.
            VkBool32 present = VK_FALSE;
            if (fam[f].queueFlags & VK_QUEUE_GRAPHICS_BIT)
                p_vkGetPhysicalDeviceSurfaceSupportKHR(devices[d], f, s_surface, &present);
            c.family_present[f] = present;
        }
    }
    const DeviceChoice choice = choose_device(candidates, count);
    if (choice.device < 0) return fail(choice.error);
    // Candidates were filled at the same index as devices, so the choice indexes both.
    s_phys = devices[choice.device];
    s_qfam = choice.family;
    p_vkGetPhysicalDeviceMemoryProperties(s_phys, &s_memprops);
    VkPhysicalDeviceProperties props{};
    p_vkGetPhysicalDeviceProperties(s_phys, &props);
    std::printf("tolvane: vulkan: device = %s\n", props.deviceName);
    std::fflush(stdout);
    return 1;
}

// Makes a device-local 2D image with one mip level and, if view is not null, a view of it. On
// failure only the output that failed is set to null; what was made before it stays in the
// caller's variables for the caller to release. The image starts in the undefined layout, so the
// caller must track and change it.
int make_image(VkFormat format, uint32_t w, uint32_t h, VkImageUsageFlags usage, VkImageAspectFlags aspect,
               VkImage *image, VkDeviceMemory *memory, VkImageView *view) {
    VkImageCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    ci.imageType = VK_IMAGE_TYPE_2D;
    ci.format = format;
    ci.extent = {w, h, 1};
    ci.mipLevels = 1;
    ci.arrayLayers = 1;
    ci.samples = VK_SAMPLE_COUNT_1_BIT;
    ci.tiling = VK_IMAGE_TILING_OPTIMAL;
    ci.usage = usage;
    ci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ci.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (p_vkCreateImage(s_dev, &ci, nullptr, image) != VK_SUCCESS) {
        *image = VK_NULL_HANDLE;
        return fail("image create failed");
    }
    VkMemoryRequirements req{};
    p_vkGetImageMemoryRequirements(s_dev, *image, &req);
    const int type = choose_memory_type(s_memprops, req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    VkMemoryAllocateInfo ai{};
    ai.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    ai.allocationSize = req.size;
    ai.memoryTypeIndex = uint32_t(type);
    // The type is tested first, so the converted index is never used when none was found: -1 would
    // have become 4294967295.
    if (type < 0 || p_vkAllocateMemory(s_dev, &ai, nullptr, memory) != VK_SUCCESS) {
        *memory = VK_NULL_HANDLE;
        return fail("image memory alloc failed");
    }
    p_vkBindImageMemory(s_dev, *image, *memory, 0);
    // Without a view pointer the work ends here and aspect is not used.
    if (!view) return 1;
    VkImageViewCreateInfo vi{};
    vi.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    vi.image = *image;
    vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
    vi.format = format;
    vi.subresourceRange = {aspect, 0, 1, 0, 1};
    if (p_vkCreateImageView(s_dev, &vi, nullptr, view) != VK_SUCCESS) {
        *view = VK_NULL_HANDLE;
        return fail("image view failed");
    }
    return 1;
}

// Makes a vertex buffer that stays mapped until its memory is freed, so the caller can write
// through map at any time. The caller owns buffer and memory, also after a failure part-way.
int create_buffer_mapped(VkDeviceSize size, VkBuffer *buffer, VkDeviceMemory *memory, void **map) {
    VkBufferCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    ci.size = size;
    ci.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    ci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (p_vkCreateBuffer(s_dev, &ci, nullptr, buffer) != VK_SUCCESS) {
        *buffer = VK_NULL_HANDLE;
        return fail("vertex buffer failed");
    }
    VkMemoryRequirements req{};
    p_vkGetBufferMemoryRequirements(s_dev, *buffer, &req);
    // Host-visible memory can be mapped, and coherent memory makes CPU writes reach the GPU
    // without an explicit flush of the range.
    const int type = choose_memory_type(s_memprops, req.memoryTypeBits,
                                        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    VkMemoryAllocateInfo ai{};
    ai.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    ai.allocationSize = req.size;
    ai.memoryTypeIndex = uint32_t(type);
    if (type < 0 || p_vkAllocateMemory(s_dev, &ai, nullptr, memory) != VK_SUCCESS) {
        *memory = VK_NULL_HANDLE;
        return fail("vertex buffer memory failed");
    }
    p_vkBindBufferMemory(s_dev, *buffer, *memory, 0);
    *map = nullptr;
    // Maps the size asked for, not req.size, which may be larger because of alignment; the caller
    // must write within size.
    p_vkMapMemory(s_dev, *memory, 0, size, 0, map);
    return 1;
}

// Undoes a full or partial bring-up in reverse: device objects, surface, instance, library. Each
// part is tested on its own, so it can be called from any stopping point in init_steps.
void release_everything(void) {
    if (s_dev) release_device_objects();
    s_ctx_ok = 0;
    if (s_surface && p_vkDestroySurfaceKHR) p_vkDestroySurfaceKHR(s_instance, s_surface, nullptr);
    s_surface = VK_NULL_HANDLE;
    if (s_instance) {
        // If loading the instance commands stopped before this one, the pointer is still null and
        // is looked up here, so that the instance can be destroyed all the same.
        if (!p_vkDestroyInstance && p_vkGetInstanceProcAddr)
            p_vkDestroyInstance =
                reinterpret_cast<PFN_vkDestroyInstance>(p_vkGetInstanceProcAddr(s_instance, "vkDestroyInstance"));
        if (p_vkDestroyInstance) p_vkDestroyInstance(s_instance, nullptr);
    }
    s_instance = VK_NULL_HANDLE;
    // The library comes after every Vulkan call, since the command pointers lead into it.
    if (s_library_loaded) SDL_Vulkan_UnloadLibrary();
    state_forget_objects();
}

}  // namespace vkr

using namespace vkr;

// Returns 1 when the renderer is ready and 0 when it is not. While a device or instance exists, a
// further call builds nothing, ignores its window and reports the present state; after a failure
// both are null again, so a new call makes a fresh attempt.
extern "C" int vk_renderer_init_context(SDL_Window *window) {
    if (s_dev || s_instance) return s_ctx_ok;
    if (!init_steps(window)) {
        // What the failed bring-up made goes again, so the window is left
        // as it was for the software present path.
        release_everything();
        return 0;
    }
    // Set only once every step has succeeded.
    s_ctx_ok = 1;
    vk_say("instance/device/swapchain/VRAM + raw mirror/pipelines ready");
    return 1;
}

extern "C" void vk_renderer_shutdown(void) {
    // Without a device there is nothing to undo: a failed bring-up has already released its parts,
    // and a second shutdown finds s_dev null.
    if (!s_dev) return;
    release_everything();
}
