// The Vulkan renderer's present step: the acquisition of a swapchain image
// with the swapchain made again when it is out of date (or suboptimal for
// a surface of another size, or missing), the present pass that draws a
// source image letterboxed into it, and the end of every present: the
// on-screen overlays copied unscaled on top, the barrier to the present
// layout, the submit and the present.
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>

#include "renderers/renderer_neighbours.h"
#include "renderers/vk_renderer_internal.h"

namespace vkr {

namespace {

// Wraps the life of a swapchain image from acquisition to present. Two frame slots alternate by
// s_frame_idx, each with its fence, semaphores, command buffer, descriptor set and share of the
// overlay buffer. acquire_present waits for the slot and opens its command buffer, the caller then
// fills the image with pp_draw or with present_clear_image and a blit, and finish_present closes,
// submits and presents it. Both ways of filling leave the image in TRANSFER_DST. Objects that
// depend on the swapchain are made on demand in pp_draw and dropped by remake_swapchain, while the
// others last.
void add_us(uint32_t *field, uint64_t start) {
    *field += ticks_to_us(SDL_GetPerformanceCounter() - start, SDL_GetPerformanceFrequency());
}

// The device idle, the swapchain's objects gone, and a new one made with
// the window's size and the present-mode request; 0 while none can be
// made (tried again at the next present).
int remake_swapchain() {
    // No submitted frame may still use the framebuffers, views or images destroyed below.
    p_vkDeviceWaitIdle(s_dev);
    // Views and framebuffers refer to the swapchain's images, so they go before the swapchain
    // does.
    pp_release_swapchain();
    if (s_swapchain) p_vkDestroySwapchainKHR(s_dev, s_swapchain, nullptr);
    s_swapchain = VK_NULL_HANDLE;
    // A failure is remembered in the stale flag, which makes acquire_present come back here at the
    // next frame.
    s_sc_stale = create_swapchain() ? 0 : 1;
    return !s_sc_stale;
}

// Whether the surface now has another size than the swapchain.
bool surface_resized() {
    VkSurfaceCapabilitiesKHR caps{};
    // If the surface cannot be queried, it counts as unchanged and the swapchain is kept.
    if (p_vkGetPhysicalDeviceSurfaceCapabilitiesKHR(s_phys, s_surface, &caps) != VK_SUCCESS) return false;
    VkExtent2D now = caps.currentExtent;
    // Vulkan uses this value for a surface that takes its size from the swapchain, so the window's
    // size in pixels is compared instead.
    if (now.width == 0xFFFFFFFFu) {
        int w = 0, h = 0;
        if (s_win) SDL_GetWindowSizeInPixels(s_win, &w, &h);
        now = {uint32_t(w > 0 ? w : 0), uint32_t(h > 0 ? h : 0)};
    }
    return now.width != s_sc_extent.width || now.height != s_sc_extent.height;
}

// Turns the pass off for good as far as this code goes: pp_draw tests the flag first, so the
// message is not repeated for each frame. Returns 0 so that a caller can return it directly.
int pp_fail() {
    s_pp_failed = 1;
    std::printf("tolvane: vulkan: present pass unavailable, using blit\n");
    std::fflush(stdout);
    return 0;
}

VkSampler make_sampler(VkFilter filter) {
    VkSamplerCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    ci.magFilter = filter;
    ci.minFilter = filter;
    ci.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    // Linear filtering at the edge of the source repeats its border pixels; wrapping would mix in
    // the opposite side.
    ci.addressModeU = ci.addressModeV = ci.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    ci.maxLod = 0.0f;
    VkSampler s = VK_NULL_HANDLE;
    if (p_vkCreateSampler(s_dev, &ci, nullptr, &s) != VK_SUCCESS) return VK_NULL_HANDLE;
    return s;
}

// Modules, samplers, set layout, pool, the slots' sets and the layout:
// made once, kept over swapchain re-creations.
int pp_make_lasting() {
    // A failure part way leaves the earlier objects in their globals. pp_draw answers it with
    // pp_fail, so this is not run again over them.
    s_pp_vs = make_module(kSpvPresentVert);
    s_pp_fs = make_module(kSpvPresentFrag);
    s_pp_near = make_sampler(VK_FILTER_NEAREST);
    s_pp_lin = make_sampler(VK_FILTER_LINEAR);
    if (!s_pp_vs || !s_pp_fs || !s_pp_near || !s_pp_lin) return 0;

    VkDescriptorSetLayoutBinding binding{};
    binding.binding = 0;
    binding.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    binding.descriptorCount = 1;
    binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    VkDescriptorSetLayoutCreateInfo li{};
    li.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    li.bindingCount = 1;
    li.pBindings = &binding;
    if (p_vkCreateDescriptorSetLayout(s_dev, &li, nullptr, &s_pp_dsl) != VK_SUCCESS) {
        s_pp_dsl = VK_NULL_HANDLE;
        return 0;
    }
    // Exactly one set with one descriptor for each frame slot, so a slot's set can be rewritten
    // while the other slot's is still in use.
    const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, kFrameSlots};
    VkDescriptorPoolCreateInfo pi{};
    pi.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    pi.maxSets = kFrameSlots;
    pi.poolSizeCount = 1;
    pi.pPoolSizes = &size;
    if (p_vkCreateDescriptorPool(s_dev, &pi, nullptr, &s_pp_pool) != VK_SUCCESS) {
        s_pp_pool = VK_NULL_HANDLE;
        return 0;
    }
    // Written out for two slots: with a larger kFrameSlots the remaining entries would be null.
    // The mask in acquire_present also counts on two.
    VkDescriptorSetLayout layouts[kFrameSlots] = {s_pp_dsl, s_pp_dsl};
    VkDescriptorSetAllocateInfo ai{};
    ai.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    ai.descriptorPool = s_pp_pool;
    ai.descriptorSetCount = kFrameSlots;
    ai.pSetLayouts = layouts;
    if (p_vkAllocateDescriptorSets(s_dev, &ai, s_pp_ds) != VK_SUCCESS) return 0;

    // Four floats, 4 x 4 = 16 bytes: the source rectangle that pp_draw pushes.
    const VkPushConstantRange push{VK_SHADER_STAGE_FRAGMENT_BIT, 0, 16};
    VkPipelineLayoutCreateInfo pl{};
    pl.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    pl.setLayoutCount = 1;
    pl.pSetLayouts = &s_pp_dsl;
    pl.pushConstantRangeCount = 1;
    pl.pPushConstantRanges = &push;
    // The pipeline layout is made last, so pp_draw can take a non-null s_pp_pl as the sign that
    // everything here exists.
    if (p_vkCreatePipelineLayout(s_dev, &pl, nullptr, &s_pp_pl) != VK_SUCCESS) {
        s_pp_pl = VK_NULL_HANDLE;
        return 0;
    }
    return 1;
}

// The render pass in the swapchain's format, ending in TRANSFER_DST for
// the overlay copies.
int pp_make_render_pass() {
    VkAttachmentDescription att{};
    att.format = s_sc_format;
    att.samples = VK_SAMPLE_COUNT_1_BIT;
    // The clear covers the whole image, which is what blackens the bars around the picture.
    att.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    att.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    att.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    att.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // Undefined as the starting layout accepts the image in whatever state the last present left
    // it; its old contents are dropped, which the clear makes harmless.
    att.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    att.finalLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    const VkAttachmentReference ref{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription sub{};
    sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    sub.colorAttachmentCount = 1;
    sub.pColorAttachments = &ref;
    VkSubpassDependency deps[2] = {};
    deps[0].srcSubpass = VK_SUBPASS_EXTERNAL;
    deps[0].dstSubpass = 0;
    // This is one of the stages finish_present waits in for the acquire semaphore. Starting the
    // dependency there holds the layout change back until the image has really been acquired.
    deps[0].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    deps[0].dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    deps[0].srcAccessMask = 0;
    deps[0].dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    deps[1].srcSubpass = 0;
    deps[1].dstSubpass = VK_SUBPASS_EXTERNAL;
    // Makes the pass's colour writes finish and become visible before the overlays are copied over
    // them.
    deps[1].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    deps[1].dstStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT;
    deps[1].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    deps[1].dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
    VkRenderPassCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    ci.attachmentCount = 1;
    ci.pAttachments = &att;
    ci.subpassCount = 1;
    ci.pSubpasses = &sub;
    ci.dependencyCount = 2;
    ci.pDependencies = deps;
    if (p_vkCreateRenderPass(s_dev, &ci, nullptr, &s_pp_rp) != VK_SUCCESS) {
        s_pp_rp = VK_NULL_HANDLE;
        return 0;
    }
    return 1;
}

// Tied to the render pass and through it to the swapchain's format, so it is rebuilt after each
// re-creation. The window size is not baked in, because viewport and scissor are dynamic.
int pp_make_pipeline() {
    VkPipelineShaderStageCreateInfo stages[2] = {};
    stages[0].sType = stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = s_pp_vs;
    stages[0].pName = "main";
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = s_pp_fs;
    stages[1].pName = "main";
    VkPipelineVertexInputStateCreateInfo vin{};
    // No bindings or attributes: the draw has no vertex buffer.
    vin.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    VkPipelineInputAssemblyStateCreateInfo ia{};
    ia.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    ia.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo vp{};
    vp.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    vp.viewportCount = 1;
    vp.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo rs{};
    rs.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    rs.polygonMode = VK_POLYGON_MODE_FILL;
    rs.cullMode = VK_CULL_MODE_NONE;
    rs.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    rs.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo ms{};
    ms.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    // Blending stays off, so the source replaces the cleared colour.
    VkPipelineColorBlendAttachmentState att{};
    att.colorWriteMask =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    VkPipelineColorBlendStateCreateInfo cbs{};
    cbs.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    cbs.attachmentCount = 1;
    cbs.pAttachments = &att;
    const VkDynamicState dyn[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dy{};
    dy.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dy.dynamicStateCount = 2;
    dy.pDynamicStates = dyn;
    VkGraphicsPipelineCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    ci.stageCount = 2;
    ci.pStages = stages;
    ci.pVertexInputState = &vin;
    ci.pInputAssemblyState = &ia;
    ci.pViewportState = &vp;
    ci.pRasterizationState = &rs;
    ci.pMultisampleState = &ms;
    ci.pColorBlendState = &cbs;
    ci.pDynamicState = &dy;
    ci.layout = s_pp_pl;
    ci.renderPass = s_pp_rp;
    ci.basePipelineIndex = -1;
    if (p_vkCreateGraphicsPipelines(s_dev, VK_NULL_HANDLE, 1, &ci, nullptr, &s_pp_pipe) != VK_SUCCESS) {
        s_pp_pipe = VK_NULL_HANDLE;
        return 0;
    }
    return 1;
}

// The image's view and framebuffer, made once per swapchain.
int pp_image_target(uint32_t index) {
    // The framebuffer is the last thing made for an image, so its presence means the view is there
    // too.
    if (s_pp_fbs[index]) return 1;
    VkImageViewCreateInfo vi{};
    vi.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    vi.image = s_sc_images[index];
    vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
    vi.format = s_sc_format;
    vi.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    // A view left from an earlier try, where just the framebuffer failed, is used again.
    if (!s_pp_views[index] && p_vkCreateImageView(s_dev, &vi, nullptr, &s_pp_views[index]) != VK_SUCCESS) {
        s_pp_views[index] = VK_NULL_HANDLE;
        return 0;
    }
    VkFramebufferCreateInfo fi{};
    fi.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    fi.renderPass = s_pp_rp;
    fi.attachmentCount = 1;
    fi.pAttachments = &s_pp_views[index];
    // The extent is fixed at creation, one more reason why these objects must go when the
    // swapchain is remade.
    fi.width = s_sc_extent.width;
    fi.height = s_sc_extent.height;
    fi.layers = 1;
    if (p_vkCreateFramebuffer(s_dev, &fi, nullptr, &s_pp_fbs[index]) != VK_SUCCESS) {
        s_pp_fbs[index] = VK_NULL_HANDLE;
        return 0;
    }
    return 1;
}

}  // namespace

int acquire_present(VkImage *image, VkCommandBuffer *cb, uint32_t *index, uint32_t *slot) {
    // A swapchain that could not be made, or that must be made again, is
    // tried before acquiring; without one the frame is dropped.
    if ((s_sc_stale || !s_swapchain) && !remake_swapchain()) return 0;
    // Alternates 0, 1, 0, 1 with s_frame_idx, which finish_present advances. A dropped frame does
    // not advance it, so the next try uses the same slot.
    const uint32_t k = s_frame_idx & 1u;
    // Until this fence signals, the GPU may still use the slot's command buffer, descriptor set
    // and overlay bytes. Everything later in the frame that rewrites them depends on this wait.
    p_vkWaitForFences(s_dev, 1, &s_fence[k], VK_TRUE, UINT64_MAX);
    uint32_t i = 0;
    const uint64_t start = SDL_GetPerformanceCounter();
    const VkResult r =
        p_vkAcquireNextImageKHR(s_dev, s_swapchain, UINT64_MAX, s_sem_acquire[k], VK_NULL_HANDLE, &i);
    // The time is added, not assigned: what a dropped frame spent here counts in the record of the
    // next present that completes.
    add_us(&s_perf_cur.acquire_us, start);
    if (r == VK_SUCCESS || r == VK_SUBOPTIMAL_KHR) {
        // Drivers that answer SUBOPTIMAL to a resize never answer
        // OUT_OF_DATE: the swapchain is made again after this frame.
        if (r == VK_SUBOPTIMAL_KHR && surface_resized()) s_sc_stale = 1;
        // Reset once an image is in hand and a submit will follow. Reset any earlier, a failed
        // acquisition would leave the fence unsignalled and the next endless wait on it would not
        // return.
        p_vkResetFences(s_dev, 1, &s_fence[k]);
        p_vkResetCommandBuffer(s_cmd[k], 0);
        VkCommandBufferBeginInfo bi{};
        bi.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        p_vkBeginCommandBuffer(s_cmd[k], &bi);
        *image = s_sc_images[i];
        *cb = s_cmd[k];
        *index = i;
        *slot = k;
        // The command buffer is now recording, and the caller has to end the frame with
        // finish_present, which also signals the fence again.
        return 1;
    }
    // The new swapchain is ready for the next present, but this frame is still dropped. Other
    // errors drop the frame and leave the swapchain as it is.
    if (r == VK_ERROR_OUT_OF_DATE_KHR) remake_swapchain();
    return 0;
}

// Draws the source rectangle src, in texture fractions, into dst. The view's image must already be
// in SHADER_READ_ONLY_OPTIMAL. Each return of 0 comes before the first recorded command, so the
// caller can go on with the blit in the same command buffer.
int pp_draw(VkCommandBuffer cb, uint32_t index, uint32_t slot, VkImageView view, unsigned smooth,
            const PresentRect &dst, const float src[4]) {
    if (s_pp_failed) return 0;
    if (!s_pp_pl && (s_fail_present_pass || !pp_make_lasting())) return pp_fail();
    // Both are null after pp_release_swapchain, so the first frame on a new swapchain makes them
    // again. A render pass that survived a failed pipeline is not made twice.
    if ((!s_pp_rp || !s_pp_pipe) &&
        (s_fail_present_pass || (!s_pp_rp && !pp_make_render_pass()) || !pp_make_pipeline()))
        return pp_fail();
    // This and a failed target cost the pass for one frame; they do not set s_pp_failed, so the
    // next frame tries again.
    if (index >= s_sc_count) return 0;
    if (!pp_image_target(index)) return 0;

    VkDescriptorImageInfo ii{};
    ii.sampler = smooth ? s_pp_lin : s_pp_near;
    ii.imageView = view;
    ii.imageLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    VkWriteDescriptorSet w{};
    w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    w.dstSet = s_pp_ds[slot];
    w.dstBinding = 0;
    w.descriptorCount = 1;
    w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    w.pImageInfo = &ii;
    // Allowed because acquire_present has waited for the last submission that used this slot's
    // set.
    p_vkUpdateDescriptorSets(s_dev, 1, &w, 0, nullptr);

    VkClearValue clear{};
    // The other components are zero, which makes the clear opaque black.
    clear.color.float32[3] = 1.0f;
    VkRenderPassBeginInfo bi{};
    bi.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    bi.renderPass = s_pp_rp;
    bi.framebuffer = s_pp_fbs[index];
    // The full image, not dst: the load clear acts on this area, so a smaller one would leave the
    // bars undefined.
    bi.renderArea = {{0, 0}, s_sc_extent};
    bi.clearValueCount = 1;
    bi.pClearValues = &clear;
    p_vkCmdBeginRenderPass(cb, &bi, VK_SUBPASS_CONTENTS_INLINE);
    // The viewport places the picture: a dst of {240, 0, 1680, 1080} gives x = 240 and a width of
    // 1440. The scissor is cut to the same rectangle, so nothing is drawn on the bars.
    const VkViewport vp{float(dst.x0), float(dst.y0), float(dst.x1 - dst.x0), float(dst.y1 - dst.y0), 0.0f, 1.0f};
    const VkRect2D sc{{dst.x0, dst.y0}, {uint32_t(dst.x1 - dst.x0), uint32_t(dst.y1 - dst.y0)}};
    p_vkCmdSetViewport(cb, 0, 1, &vp);
    p_vkCmdSetScissor(cb, 0, 1, &sc);
    p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s_pp_pipe);
    p_vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s_pp_pl, 0, 1, &s_pp_ds[slot], 0, nullptr);
    p_vkCmdPushConstants(cb, s_pp_pl, VK_SHADER_STAGE_FRAGMENT_BIT, 0, 16, src);
    // One triangle of three vertices; what reaches past the rectangle is cut by the scissor.
    p_vkCmdDraw(cb, 3, 1, 0, 0);
    p_vkCmdEndRenderPass(cb);
    return 1;
}

// The device must be idle. Framebuffers go first, then the views they refer to, then the pipeline
// and render pass. All handles are nulled, so a second call does nothing and pp_draw knows what to
// rebuild.
void pp_release_swapchain(void) {
    for (VkFramebuffer &fb : s_pp_fbs) {
        if (fb) p_vkDestroyFramebuffer(s_dev, fb, nullptr);
        fb = VK_NULL_HANDLE;
    }
    for (VkImageView &view : s_pp_views) {
        if (view) p_vkDestroyImageView(s_dev, view, nullptr);
        view = VK_NULL_HANDLE;
    }
    if (s_pp_pipe) p_vkDestroyPipeline(s_dev, s_pp_pipe, nullptr);
    if (s_pp_rp) p_vkDestroyRenderPass(s_dev, s_pp_rp, nullptr);
    s_pp_pipe = VK_NULL_HANDLE;
    s_pp_rp = VK_NULL_HANDLE;
}

// For presents that do not use the render pass: drops the old contents, moves the image to
// TRANSFER_DST and fills it with opaque black.
void present_clear_image(VkCommandBuffer cb, VkImage image) {
    VkImageMemoryBarrier b{};
    b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    b.srcAccessMask = 0;
    b.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    b.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    b.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    p_vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                           nullptr, 1, &b);
    VkClearColorValue black{};
    black.float32[3] = 1.0f;
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    p_vkCmdClearColorImage(cb, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &range);
}

// Copies one overlay through the mapped staging buffer. The caller must have reserved w * h * 4
// bytes at offset, and the image must be in TRANSFER_DST.
void vk_osd_copy_rect(VkCommandBuffer cb, VkImage image, const uint32_t *pixels, int w, int h, int x, int y,
                      VkDeviceSize offset) {
    if (w <= 0 || h <= 0 || !pixels) return;
    const int W = int(s_sc_extent.width), H = int(s_sc_extent.height);
    // Cropped at the right and bottom edges: with W = 1920, x = 1900 and w = 50, 20 columns are
    // copied.
    const int cw = x + w > W ? W - x : w;
    const int ch = y + h > H ? H - y : h;
    // A negative position is not cropped; the whole overlay is left out.
    if (cw <= 0 || ch <= 0 || x < 0 || y < 0) return;
    // The full overlay is stored even when it is cropped, which keeps the rows w pixels apart.
    std::memcpy(static_cast<uint8_t *>(s_osd_map) + offset, pixels, size_t(w) * size_t(h) * 4);
    VkBufferImageCopy region{};
    region.bufferOffset = offset;
    // The row length is the uncropped width. With the cropped one, each row after the first would
    // start at the wrong pixel.
    region.bufferRowLength = uint32_t(w);
    region.bufferImageHeight = uint32_t(h);
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageOffset = {x, y, 0};
    region.imageExtent = {uint32_t(cw), uint32_t(ch), 1};
    p_vkCmdCopyBufferToImage(cb, s_osd_buf, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
}

// Needs the command buffer from acquire_present still recording and the image in TRANSFER_DST.
// After it the slot belongs to the GPU until its fence signals.
void finish_present(VkCommandBuffer cb, VkImage image, uint32_t index, uint32_t slot) {
    struct Overlay {
        const uint32_t *pixels;
        int w, h;
    };
    // The index sets both the place, in the switch below, and the stacking: a later overlay is
    // copied over an earlier one.
    Overlay o[4] = {};
    const bool has[4] = {
        host_osd_image(&o[0].pixels, &o[0].w, &o[0].h) != 0 && o[0].pixels,
        host_osd_volume_image(&o[1].pixels, &o[1].w, &o[1].h) != 0 && o[1].pixels,
        psx_rewind_overlay_image(&o[2].pixels, &o[2].w, &o[2].h) != 0 && o[2].pixels,
        psx_savestate_menu_overlay_image(&o[3].pixels, &o[3].w, &o[3].h) != 0 && o[3].pixels,
    };
    // The copy converts nothing, so the pixels must already be in the swapchain's byte order; with
    // another format the overlays are left out.
    const bool bgra = s_sc_format == VK_FORMAT_B8G8R8A8_UNORM || s_sc_format == VK_FORMAT_B8G8R8A8_SRGB;
    uint64_t total = 0;
    for (int i = 0; i < 4; i++)
        if (has[i] && o[i].w > 0 && o[i].h > 0) total += uint64_t(o[i].w) * uint64_t(o[i].h) * 4;
    if (bgra && total > 0) {
        // s_osd_cap counts the bytes of one slot's region, not of the whole buffer.
        bool room = total <= s_osd_cap;
        if (!room) {
            // One region per frame slot, so this present never rewrites
            // bytes the other slot's copy may still read.
            p_vkQueueWaitIdle(s_queue);
            if (s_osd_buf) staging_destroy(s_osd_buf, s_osd_mem);
            s_osd_buf = VK_NULL_HANDLE;
            s_osd_mem = VK_NULL_HANDLE;
            s_osd_map = nullptr;
            s_osd_cap = 0;
            // For 20000 bytes of overlays and two slots the buffer holds 40000, and slot 1 starts
            // at 20000.
            if (make_staging(VkDeviceSize(total) * kFrameSlots, &s_osd_buf, &s_osd_mem, &s_osd_map)) {
                s_osd_cap = total;
                room = true;
            } else {
                // Without a buffer the frame is still presented, just without overlays. The
                // capacity is 0 by now, so the next present with overlays tries again.
                s_osd_buf = VK_NULL_HANDLE;
                s_osd_mem = VK_NULL_HANDLE;
                s_osd_map = nullptr;
            }
        }
        if (room) {
            const int W = int(s_sc_extent.width), H = int(s_sc_extent.height);
            VkDeviceSize off = VkDeviceSize(s_osd_cap) * slot;
            for (int i = 0; i < 4; i++) {
                // The same test as in the sum above, so the regions handed out below add up to
                // total and stay inside the slot's share.
                if (!has[i] || o[i].w <= 0 || o[i].h <= 0) continue;
                const int w = o[i].w, h = o[i].h;
                int x = 0, y = 0;
                switch (i) {
                case 0:
                    x = 8;
                    y = 8;
                    break;
                case 1:
                    // Eight pixels from the right edge and centred in height: a width of 100 in
                    // 1920 gives x = 1812. If it does not fit, it starts at 8 and is cropped.
                    x = w + 8 < W ? W - w - 8 : 8;
                    y = h < H ? (H - h) >> 1 : 8;
                    break;
                case 2: {
                    float slide = psx_rewind_slide();
                    slide = slide < 0.0f ? 0.0f : slide > 1.0f ? 1.0f : slide;
                    x = w < W ? (W - w) >> 1 : 0;
                    // Slides up from the bottom edge. With H = 1080 and h = 200, a slide of 0.5
                    // gives y = 980 and shows the top 100 rows; at 0, y equals H and the copy is
                    // skipped.
                    y = H - int(float(h) * slide + 0.5f);
                    break;
                }
                default:
                    x = w < W ? (W - w) >> 1 : 0;
                    y = h < H ? (H - h) >> 1 : 0;
                    break;
                }
                vk_osd_copy_rect(cb, image, o[i].pixels, w, h, x, y, off);
                // Moves on even if the copy was skipped, which matches how total was counted.
                off += VkDeviceSize(w) * VkDeviceSize(h) * 4;
            }
        }
    }
    // Called at every present that gets here, also when no overlay was copied.
    host_osd_present_done();

    VkImageMemoryBarrier b{};
    b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    // The last writes to the image may be the clear, the blit or the overlay copies, all in the
    // transfer stage. No access is named on the other side, because the semaphore below orders the
    // present.
    b.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    b.dstAccessMask = 0;
    b.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    b.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    p_vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr,
                           0, nullptr, 1, &b);
    p_vkEndCommandBuffer(cb);

    // Covers both ways of filling the image: transfers start with the clear, the render pass with
    // its colour output. Earlier stages need not wait for the image.
    const VkPipelineStageFlags wait_stage =
        VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkSubmitInfo si{};
    si.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    si.waitSemaphoreCount = 1;
    si.pWaitSemaphores = &s_sem_acquire[slot];
    si.pWaitDstStageMask = &wait_stage;
    si.commandBufferCount = 1;
    si.pCommandBuffers = &cb;
    si.signalSemaphoreCount = 1;
    si.pSignalSemaphores = &s_sem_render[slot];
    // The fence signals when this work is done, which is what acquire_present waits for when the
    // slot comes round again.
    p_vkQueueSubmit(s_queue, 1, &si, s_fence[slot]);

    VkPresentInfoKHR pi{};
    pi.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    pi.waitSemaphoreCount = 1;
    // The image is not shown before rendering has signalled this semaphore.
    pi.pWaitSemaphores = &s_sem_render[slot];
    pi.swapchainCount = 1;
    pi.pSwapchains = &s_swapchain;
    pi.pImageIndices = &index;
    const uint64_t start = SDL_GetPerformanceCounter();
    p_vkQueuePresentKHR(s_queue, &pi);
    add_us(&s_perf_cur.present_us, start);
    // Hands the next frame the other slot.
    s_frame_idx++;
}

}  // namespace vkr
