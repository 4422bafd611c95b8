// The Vulkan renderer's pipelines: the layouts with their push-constant
// ranges, the shader modules of the embedded SPIR-V, the graphics pipeline
// cache filled on first use (geometry, textured and blit kinds, by blend,
// stencil mode and colour-write variant) and the pack compute pipeline.
#include "renderers/vk_renderer_internal.h"

namespace vkr {

namespace {

// Turns fixed tables and embedded shader code into the Vulkan objects that drawing binds. The
// layouts come first, because both the compute pipeline and the graphics pipelines are created
// against them, and the shader modules must exist before get_pipeline is asked for anything. From
// then on get_pipeline is the way in: it checks the four selectors, looks in the shared cache and
// calls create_graphics on a miss. Failures come back as 0 or a null handle, with a line through
// vk_say, and it is up to the caller to stop or to skip the draw.
int layout(VkDescriptorSetLayout set, VkShaderStageFlags stages, uint32_t bytes, VkPipelineLayout *out,
           const char *what) {
    // One range from offset 0: a later vkCmdPushConstants has to name these same stages and stay
    // within this size.
    const VkPushConstantRange range{stages, 0, bytes};
    VkPipelineLayoutCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    // A null set layout means a pipeline without descriptors, as the geometry one is; a count of 1
    // with a null entry would not be valid.
    ci.setLayoutCount = set ? 1 : 0;
    ci.pSetLayouts = set ? &set : nullptr;
    ci.pushConstantRangeCount = 1;
    ci.pPushConstantRanges = &range;
    if (p_vkCreatePipelineLayout(s_dev, &ci, nullptr, out) != VK_SUCCESS) {
        *out = VK_NULL_HANDLE;
        vk_say(what);
        return 0;
    }
    return 1;
}

// Stencil modes: 0 writes the reference, 1 draws where it matches, 2 draws
// where it matches and flips it.
struct StencilRow {
    VkCompareOp compare;
    VkStencilOp pass;
};
constexpr StencilRow kStencil[3] = {
    {VK_COMPARE_OP_ALWAYS, VK_STENCIL_OP_REPLACE},
    {VK_COMPARE_OP_EQUAL, VK_STENCIL_OP_KEEP},
    {VK_COMPARE_OP_EQUAL, VK_STENCIL_OP_INVERT},
};

// Blends 1 to 4 are the guest's semi-transparency modes 0 to 3: B/2 + F/2,
// B + F, B - F, B + F/4 (B the VRAM pixel, F the fragment).
struct BlendRow {
    // One row fills the colour half of the attachment's blend state. The constant goes into all
    // four blend constants and matters just to the rows that use a CONSTANT_ALPHA factor.
    VkBool32 enable;
    VkBlendFactor src, dst;
    VkBlendOp op;
    float constant;
};
constexpr BlendRow kBlend[5] = {
    {VK_FALSE, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, 1.0f},
    {VK_TRUE, VK_BLEND_FACTOR_CONSTANT_ALPHA, VK_BLEND_FACTOR_CONSTANT_ALPHA, VK_BLEND_OP_ADD, 0.5f},
    {VK_TRUE, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE, VK_BLEND_OP_ADD, 1.0f},
    {VK_TRUE, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE, VK_BLEND_OP_REVERSE_SUBTRACT, 1.0f},
    {VK_TRUE, VK_BLEND_FACTOR_CONSTANT_ALPHA, VK_BLEND_FACTOR_ONE, VK_BLEND_OP_ADD, 0.25f},
};

// Vertex input of the geometry (24 bytes) and textured (76 bytes) vertices.
constexpr VkVertexInputAttributeDescription kGeoAttrs[] = {
    {0, 0, VK_FORMAT_R32G32_SFLOAT, 0},
    {1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 8},
};
// The offsets leave no gaps: the vec4 at 56 ends at 72 and the last float ends at 76. A change to
// the vertex has to change this table, the attribute count in create_graphics and kTexVertexBytes
// together.
constexpr VkVertexInputAttributeDescription kTexAttrs[] = {
    {0, 0, VK_FORMAT_R32G32_SFLOAT, 0},        {1, 0, VK_FORMAT_R32G32_SFLOAT, 8},
    {2, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 16}, {3, 0, VK_FORMAT_R32G32_SFLOAT, 32},
    {4, 0, VK_FORMAT_R32G32_SFLOAT, 40},       {5, 0, VK_FORMAT_R32_SFLOAT, 48},
    {6, 0, VK_FORMAT_R32_SFLOAT, 52},          {7, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 56},
    {8, 0, VK_FORMAT_R32_SFLOAT, 72},
};

// Builds one pipeline for a combination of selectors. Blend and stencil index the tables above
// unchecked, so the range test in get_pipeline has to come first.
VkPipeline create_graphics(int kind, int blend, int stencil, int variant) {
    const VkShaderModule vs = kind == kPipeGeo ? s_mod_geo_v : kind == kPipeTex ? s_mod_tex_v : s_mod_blit_v;
    const VkShaderModule fs = kind == kPipeGeo ? s_mod_geo_f : kind == kPipeTex ? s_mod_tex_f : s_mod_blit_f;
    VkPipelineShaderStageCreateInfo stages[2]{};
    for (int i = 0; i < 2; i++) {
        stages[i].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stages[i].stage = i == 0 ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
        stages[i].module = i == 0 ? vs : fs;
        stages[i].pName = "main";
    }

    VkVertexInputBindingDescription binding{0, 0, VK_VERTEX_INPUT_RATE_VERTEX};
    VkPipelineVertexInputStateCreateInfo vin{};
    vin.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    if (kind == kPipeGeo) {
        binding.stride = uint32_t(kGeoVertexBytes);
        vin.vertexAttributeDescriptionCount = 2;
        vin.pVertexAttributeDescriptions = kGeoAttrs;
    } else if (kind == kPipeTex) {
        binding.stride = uint32_t(kTexVertexBytes);
        vin.vertexAttributeDescriptionCount = 9;
        vin.pVertexAttributeDescriptions = kTexAttrs;
    }
    // The blit kind keeps zero bindings and attributes, so it is drawn without a vertex buffer.
    if (kind != kPipeBlit) {
        vin.vertexBindingDescriptionCount = 1;
        vin.pVertexBindingDescriptions = &binding;
    }

    VkPipelineInputAssemblyStateCreateInfo ia{};
    ia.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    ia.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo vp{};
    vp.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // Just the counts are given here; the rectangles are dynamic state and must be set in the
    // command buffer before a draw.
    vp.viewportCount = 1;
    vp.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo rs{};
    rs.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    rs.polygonMode = VK_POLYGON_MODE_FILL;
    // Nothing is culled, so the guest's triangles may wind either way; front and back stencil
    // states are the same for that reason too.
    rs.cullMode = VK_CULL_MODE_NONE;
    rs.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    rs.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo ms{};
    ms.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;

    VkStencilOpState so{};
    so.failOp = VK_STENCIL_OP_KEEP;
    so.depthFailOp = VK_STENCIL_OP_KEEP;
    so.passOp = kStencil[stencil].pass;
    so.compareOp = kStencil[stencil].compare;
    // Test and write touch bit 0 alone. In mode 2 with reference 1, a pixel holding 1 passes and
    // is flipped to 0, so a second fragment on it fails the test: overlapping triangles blend a
    // pixel once.
    so.compareMask = 1;
    so.writeMask = 1;
    VkPipelineDepthStencilStateCreateInfo ds{};
    ds.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    ds.stencilTestEnable = VK_TRUE;
    ds.front = so;
    ds.back = so;

    const BlendRow &b = kBlend[blend];
    VkPipelineColorBlendAttachmentState att{};
    att.blendEnable = b.enable;
    att.srcColorBlendFactor = b.src;
    att.dstColorBlendFactor = b.dst;
    att.colorBlendOp = b.op;
    // Alpha is not blended: the fragment's alpha replaces the stored one in all five blends.
    att.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    att.dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
    att.alphaBlendOp = VK_BLEND_OP_ADD;
    // Variant 1 writes no colour at all, which leaves the stencil operation as the draw's one
    // effect.
    att.colorWriteMask = variant == 0 ? VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                                            VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT
                                      : 0;
    VkPipelineColorBlendStateCreateInfo cbs{};
    cbs.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    cbs.attachmentCount = 1;
    cbs.pAttachments = &att;
    for (float &c : cbs.blendConstants) c = b.constant;

    // The stencil reference is dynamic as well, so one pipeline serves both reference values; it
    // has to be set before drawing.
    const VkDynamicState dyn[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                  VK_DYNAMIC_STATE_STENCIL_REFERENCE};
    VkPipelineDynamicStateCreateInfo dy{};
    dy.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dy.dynamicStateCount = 3;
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
    ci.pDepthStencilState = &ds;
    ci.pColorBlendState = &cbs;
    ci.pDynamicState = &dy;
    ci.layout = kind == kPipeGeo ? s_pl_geo : kind == kPipeTex ? s_pl_tex : s_pl_blit;
    ci.renderPass = s_rpass;
    ci.subpass = 0;
    ci.basePipelineIndex = -1;
    // A positive count makes that many creations fail on purpose, one per call, which exercises
    // the callers' failure path.
    if (s_fail_graphics_pipelines > 0) {
        s_fail_graphics_pipelines--;
        return VK_NULL_HANDLE;
    }
    VkPipeline pipe = VK_NULL_HANDLE;
    if (p_vkCreateGraphicsPipelines(s_dev, VK_NULL_HANDLE, 1, &ci, nullptr, &pipe) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return pipe;
}

}  // namespace

// The caller owns the module and reports a failure. The size is in bytes, as Vulkan expects,
// although the code is handed over as 32-bit words.
VkShaderModule make_module(const SpirvModule &code) {
    VkShaderModuleCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    ci.codeSize = code.size;
    ci.pCode = code.words;
    VkShaderModule m = VK_NULL_HANDLE;
    if (p_vkCreateShaderModule(s_dev, &ci, nullptr, &m) != VK_SUCCESS) return VK_NULL_HANDLE;
    return m;
}

// The chain stops at the first layout that fails. The sizes must match what is pushed: pack_flush
// sends five 32-bit integers, 5 x 4 = 20 bytes, to the compute stage.
int create_pipeline_layouts(void) {
    const VkShaderStageFlags vf = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    return layout(VK_NULL_HANDLE, VK_SHADER_STAGE_VERTEX_BIT, 12, &s_pl_geo, "pl geo") &&
           layout(s_dsl_tex, vf, 48, &s_pl_tex, "pl tex") && layout(s_dsl_blit, vf, 48, &s_pl_blit, "pl blit") &&
           layout(s_dsl_pack, VK_SHADER_STAGE_COMPUTE_BIT, 20, &s_pl_pack, "pl pack");
}

// The six graphics modules stay alive in globals because create_graphics needs them whenever a new
// combination turns up. Needs s_pl_pack, so create_pipeline_layouts has to run first.
int create_modules_and_pack(void) {
    s_mod_geo_v = make_module(kSpvGeoVert);
    s_mod_geo_f = make_module(kSpvGeoFrag);
    s_mod_tex_v = make_module(kSpvTexVert);
    s_mod_tex_f = make_module(kSpvTexFrag);
    s_mod_blit_v = make_module(kSpvBlitVert);
    s_mod_blit_f = make_module(kSpvBlitFrag);
    if (!s_mod_geo_v || !s_mod_geo_f || !s_mod_tex_v || !s_mod_tex_f || !s_mod_blit_v || !s_mod_blit_f) {
        vk_say("shader module failed");
        return 0;
    }
    VkShaderModule pack = make_module(kSpvPack);
    if (!pack) {
        vk_say("pack module failed");
        return 0;
    }
    VkComputePipelineCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    ci.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    ci.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    ci.stage.module = pack;
    ci.stage.pName = "main";
    ci.layout = s_pl_pack;
    ci.basePipelineIndex = -1;
    const VkResult r = p_vkCreateComputePipelines(s_dev, VK_NULL_HANDLE, 1, &ci, nullptr, &s_pipe_pack);
    // A pipeline does not need its module once it has been created, so the module goes before the
    // result is looked at and both outcomes release it.
    p_vkDestroyShaderModule(s_dev, pack, nullptr);
    if (r != VK_SUCCESS) {
        s_pipe_pack = VK_NULL_HANDLE;
        vk_say("pack pipeline failed");
        return 0;
    }
    return 1;
}

// Returns null for a selector out of range or a failed creation, so callers must test the handle
// before binding it.
VkPipeline get_pipeline(int kind, int blend, int stencil, int variant) {
    if (kind < 0 || kind > 2 || blend < 0 || blend > 4 || stencil < 0 || stencil > 2 || variant < 0 || variant > 1)
        return VK_NULL_HANDLE;
    // A reference into the cache, so the assignment below fills it. The 3 x 5 x 3 x 2 = 90
    // combinations each need a slot of their own.
    VkPipeline &slot = s_pipe_cache[pipeline_slot(kind, blend, stencil, variant)];
    if (slot) return slot;
    // After a failure the slot stays null, and the next request for the same combination tries
    // again.
    slot = create_graphics(kind, blend, stencil, variant);
    if (!slot) vk_say("graphics pipeline create failed");
    return slot;
}

}  // namespace vkr
