// The second half of the Vulkan bring-up: the VRAM view, the raw mirror,
// the depth-stencil, scratch and upload images, their clears, the render
// pass and framebuffer of the scaled VRAM, the sampler, the descriptor
// sets, the pipeline layouts, the shader modules with the pack pipeline,
// and the two vertex buffers.
#include "renderers/vk_renderer_internal.h"

namespace vkr {

namespace {

// Lets a failing step report its message and return 0 in a single statement.
int fail(const char *text) {
    vk_say(text);
    return 0;
}

// Looks at optimal tiling only; a format that supports depth-stencil in linear tiling alone yields
// 0.
int depth_attachment_ok(VkFormat format) {
    VkFormatProperties props{};
    p_vkGetPhysicalDeviceFormatProperties(s_phys, format, &props);
    return (props.optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) != 0;
}

// Needs s_vram_img and s_scale to be set already. With s_scale at 2 the depth-stencil and scratch
// images are twice as wide and twice as high as VRAM, while the raw mirror and the upload image
// keep the native size. A failure returns at once and leaves the earlier images in their state
// variables.
int create_images() {
    const uint32_t s = uint32_t(s_scale);
    VkImageViewCreateInfo vi{};
    vi.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    vi.image = s_vram_img;
    vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
    vi.format = VK_FORMAT_R8G8B8A8_UNORM;
    vi.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    if (p_vkCreateImageView(s_dev, &vi, nullptr, &s_vram_view) != VK_SUCCESS) {
        // The output handle is not to be relied on after a failed create, so it is put back to
        // null and later null tests stay meaningful.
        s_vram_view = VK_NULL_HANDLE;
        return fail("vram image view failed");
    }
    // Each usage bit has to be declared at creation: transfer destination for the clear in
    // record_clears, sampled for textured drawing, storage for the pack's writes.
    if (!make_image(VK_FORMAT_R16_UINT, kVramW, kVramH,
                    VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                        VK_IMAGE_USAGE_STORAGE_BIT,
                    VK_IMAGE_ASPECT_COLOR_BIT, &s_raw_img, &s_raw_mem, &s_raw_view))
        return 0;
    s_raw_layout = VK_IMAGE_LAYOUT_UNDEFINED;
    // The render pass uses this same format for its second attachment, so it must be chosen before
    // create_pass_and_sampler runs.
    s_ds_format = choose_depth_format(depth_attachment_ok(VK_FORMAT_D24_UNORM_S8_UINT),
                                      depth_attachment_ok(VK_FORMAT_D32_SFLOAT_S8_UINT));
    // Scaled exactly like the VRAM image, since the two share a framebuffer and an attachment may
    // not be smaller than it.
    if (!make_image(s_ds_format, kVramW * s, kVramH * s,
                    VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                    VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, &s_ds_img, &s_ds_mem, &s_ds_view))
        return 0;
    if (!make_image(VK_FORMAT_R8G8B8A8_UNORM, kVramW * s, kVramH * s,
                    VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_IMAGE_ASPECT_COLOR_BIT,
                    &s_scratch_img, &s_scratch_mem, &s_scratch_view))
        return 0;
    s_scratch_layout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (!make_image(VK_FORMAT_R8G8B8A8_UNORM, kVramW, kVramH,
                    VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_IMAGE_ASPECT_COLOR_BIT,
                    &s_up_img, &s_up_mem, &s_up_view))
        return 0;
    s_up_layout = VK_IMAGE_LAYOUT_UNDEFINED;
    return 1;
}

// The depth-stencil image has no tracked layout, so the caller states both the old and the new
// one. The range names both aspects, so depth and stencil change layout together.
void depth_barrier(VkCommandBuffer cb, VkImageLayout from, VkImageLayout to, VkPipelineStageFlags src_stage,
                   VkAccessFlags src_access, VkPipelineStageFlags dst_stage, VkAccessFlags dst_access) {
    VkImageMemoryBarrier b{};
    b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    b.srcAccessMask = src_access;
    b.dstAccessMask = dst_access;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = s_ds_img;
    b.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, 0, 1, 0, 1};
    p_vkCmdPipelineBarrier(cb, src_stage, dst_stage, 0, 0, nullptr, 0, nullptr, 1, &b);
}

// The raw mirror to 0 and the depth-stencil image to depth 0, stencil 0.
void record_clears() {
    VkCommandBuffer cb = begin_work();
    const VkImageSubresourceRange colour{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkClearColorValue zero{};
    p_vkCmdClearColorImage(cb, s_raw_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &colour);
    // Ends in the layout that the textured-drawing descriptor names for this image.
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);

    // Coming from the undefined layout discards the contents and leaves no earlier access to wait
    // for, hence top of pipe and an access mask of 0. That suits only an image whose old contents
    // do not matter.
    depth_barrier(cb, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                  VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
    const VkClearDepthStencilValue ds{0.0f, 0};
    const VkImageSubresourceRange both{VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, 0, 1, 0, 1};
    p_vkCmdClearDepthStencilImage(cb, s_ds_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &ds, 1, &both);
    // s_rpass declares this layout as its initial one and does not convert from any other, so the
    // image must reach it before the first pass.
    depth_barrier(cb, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
                  VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
                  VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT,
                  VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT);
    // The clears are only recorded at this point; the flag marks the work buffer as holding
    // commands.
    s_work_pending = 1;
}

// The render pass of the scaled VRAM (colour and depth-stencil stay in
// their attachment layouts across it; the barriers around each pass order
// the work), its framebuffer and the sampler.
int create_pass_and_sampler() {
    // Index 0 is colour and index 1 is depth-stencil. The attachment references and the
    // framebuffer's view array follow the same order, so a change to one must be made in all
    // three.
    VkAttachmentDescription att[2]{};
    att[0].format = VK_FORMAT_R8G8B8A8_UNORM;
    att[0].samples = VK_SAMPLE_COUNT_1_BIT;
    // VRAM contents build up over many passes, so each pass loads what the last one stored; a
    // clear or don't-care here would lose earlier drawing.
    att[0].loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    att[0].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    att[0].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    att[0].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    att[0].initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    att[0].finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    att[1].format = s_ds_format;
    att[1].samples = VK_SAMPLE_COUNT_1_BIT;
    // Depth values do not survive from one pass to the next, so a pass that tests depth must write
    // it first. Stencil is loaded and stored, and does carry over.
    att[1].loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    att[1].storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    att[1].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    att[1].stencilStoreOp = VK_ATTACHMENT_STORE_OP_STORE;
    att[1].initialLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    att[1].finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    const VkAttachmentReference colour{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    const VkAttachmentReference depth{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    VkSubpassDescription sub{};
    sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    sub.colorAttachmentCount = 1;
    sub.pColorAttachments = &colour;
    sub.pDepthStencilAttachment = &depth;
    VkRenderPassCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    ci.attachmentCount = 2;
    ci.pAttachments = att;
    ci.subpassCount = 1;
    ci.pSubpasses = &sub;
    if (p_vkCreateRenderPass(s_dev, &ci, nullptr, &s_rpass) != VK_SUCCESS) {
        s_rpass = VK_NULL_HANDLE;
        return fail("render pass failed");
    }
    const VkImageView views[2] = {s_vram_view, s_ds_view};
    VkFramebufferCreateInfo fi{};
    fi.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    fi.renderPass = s_rpass;
    fi.attachmentCount = 2;
    fi.pAttachments = views;
    // Must agree with the scaled image sizes from create_images: with s_scale at 3, the width is
    // three times kVramW.
    fi.width = uint32_t(kVramW * s_scale);
    fi.height = uint32_t(kVramH * s_scale);
    fi.layers = 1;
    if (p_vkCreateFramebuffer(s_dev, &fi, nullptr, &s_fbo) != VK_SUCCESS) {
        s_fbo = VK_NULL_HANDLE;
        return fail("framebuffer failed");
    }
    VkSamplerCreateInfo si{};
    si.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    // The raw mirror has an integer format, which Vulkan does not filter linearly, and this
    // sampler is used for it as well as for the scaled VRAM.
    si.magFilter = VK_FILTER_NEAREST;
    si.minFilter = VK_FILTER_NEAREST;
    si.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    si.addressModeU = si.addressModeV = si.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    if (p_vkCreateSampler(s_dev, &si, nullptr, &s_samp) != VK_SUCCESS) {
        s_samp = VK_NULL_HANDLE;
        return fail("sampler failed");
    }
    return 1;
}

int set_layout(const VkDescriptorSetLayoutBinding *bindings, uint32_t n, VkDescriptorSetLayout *out,
               const char *what) {
    VkDescriptorSetLayoutCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    ci.bindingCount = n;
    ci.pBindings = bindings;
    if (p_vkCreateDescriptorSetLayout(s_dev, &ci, nullptr, out) != VK_SUCCESS) {
        *out = VK_NULL_HANDLE;
        return fail(what);
    }
    return 1;
}

// Vulkan wants one layout entry per set, so the same layout is repeated n times. The local array
// holds kBlitRing entries, so n must not exceed that. Nothing is reported here; the callers name
// the failure.
int allocate_sets(VkDescriptorSetLayout layout, uint32_t n, VkDescriptorSet *out) {
    VkDescriptorSetLayout layouts[kBlitRing];
    for (uint32_t i = 0; i < n; i++) layouts[i] = layout;
    VkDescriptorSetAllocateInfo ai{};
    ai.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    ai.descriptorPool = s_dpool;
    ai.descriptorSetCount = n;
    ai.pSetLayouts = layouts;
    return p_vkAllocateDescriptorSets(s_dev, &ai, out) == VK_SUCCESS;
}

int create_descriptors() {
    // One sampled image at binding 0 for the fragment stage, shared by the textured and the blit
    // layouts.
    const VkDescriptorSetLayoutBinding sampled{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1,
                                               VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
    const VkDescriptorSetLayoutBinding pack[2] = {
        {0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
        {1, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
    };
    if (!set_layout(&sampled, 1, &s_dsl_tex, "dsl tex") || !set_layout(&sampled, 1, &s_dsl_blit, "dsl blit") ||
        !set_layout(pack, 2, &s_dsl_pack, "dsl pack"))
        return 0;

    // Every set uses one combined image sampler and only the pack set adds a storage image. Of the
    // 66 sets, one is for textured drawing and one for the pack, which leaves 64 for the blit
    // ring; a larger kBlitRing needs both 66s raised.
    const VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 66},
                                           {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1}};
    VkDescriptorPoolCreateInfo pi{};
    pi.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    pi.maxSets = 66;
    pi.poolSizeCount = 2;
    pi.pPoolSizes = sizes;
    if (p_vkCreateDescriptorPool(s_dev, &pi, nullptr, &s_dpool) != VK_SUCCESS) {
        s_dpool = VK_NULL_HANDLE;
        return fail("desc pool");
    }
    if (!allocate_sets(s_dsl_tex, 1, &s_ds_tex) || !allocate_sets(s_dsl_pack, 1, &s_ds_pack)) {
        // The first allocation may have succeeded before the second failed, so both are nulled.
        // The sets themselves belong to the pool and go with it.
        s_ds_tex = s_ds_pack = VK_NULL_HANDLE;
        return fail("desc set alloc");
    }
    // The ring's sets are allocated but not written here, so each needs an image written into it
    // before it is bound.
    if (!allocate_sets(s_dsl_blit, kBlitRing, s_ds_blit_ring)) return fail("blit set alloc");

    // Textured drawing reads its texels from the raw mirror; the pack
    // reads the scaled VRAM and writes the raw mirror.
    const VkDescriptorImageInfo raw{s_samp, s_raw_view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    const VkDescriptorImageInfo vram{s_samp, s_vram_view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    // The raw mirror appears in two descriptors with different layouts: read-only for textured
    // drawing, general for the pack. It must be moved to the matching layout before each use. A
    // storage image takes no sampler, hence the null handle.
    const VkDescriptorImageInfo storage{VK_NULL_HANDLE, s_raw_view, VK_IMAGE_LAYOUT_GENERAL};
    VkWriteDescriptorSet w[3]{};
    // The common fields suit the two sampled writes at binding 0; the third then overrides its
    // type and binding for the storage image.
    for (VkWriteDescriptorSet &x : w) {
        x.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        x.descriptorCount = 1;
        x.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    }
    w[0].dstSet = s_ds_tex;
    w[0].pImageInfo = &raw;
    w[1].dstSet = s_ds_pack;
    w[1].pImageInfo = &vram;
    w[2].dstSet = s_ds_pack;
    w[2].dstBinding = 1;
    w[2].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    w[2].pImageInfo = &storage;
    p_vkUpdateDescriptorSets(s_dev, 3, w, 0, nullptr);
    return 1;
}

}  // namespace

// The order matters: the framebuffer needs the views and depth format from create_images, the
// descriptors need the sampler, and Vulkan pipeline layouts are built from descriptor set layouts.
// Returns 0 at the first failure, with s_ready not yet raised and the objects made so far still in
// their state variables.
int create_render_targets(void) {
    if (!create_images()) return 0;
    record_clears();
    if (!create_pass_and_sampler() || !create_descriptors() || !create_pipeline_layouts() || !create_modules_and_pack())
        return 0;
    void *map = nullptr;
    // map is a temporary that both calls fill, so its value is saved to s_vmap before the second
    // call overwrites it.
    if (!create_buffer_mapped(kGeoBufferBytes, &s_vbuf, &s_vbuf_mem, &map)) return 0;
    s_vmap = static_cast<uint8_t *>(map);
    if (!create_buffer_mapped(kTexBufferBytes, &s_tbuf, &s_tbuf_mem, &map)) return 0;
    s_tmap = static_cast<uint8_t *>(map);
    vk_gpu_sync_internal();
    s_ready = 1;
    // The GPU copy starts equal to the CPU VRAM.
    up_add(0, 0, kVramW - 1, kVramH - 1);
    // The rectangle just queued spans all of VRAM; its last two arguments are the final column and
    // row, not a width and height.
    flush_cpu_upload();
    return 1;
}

}  // namespace vkr
