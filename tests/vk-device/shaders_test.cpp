// The embedded shaders computing on lavapipe: the pack pipeline turning a
// scaled pixel into its 16-bit word (through the raw mirror as a 16-bit
// storage image), only inside VRAM; and textured fragments read texel by
// texel from the raw mirror: a zero texel discarded, 0x8000 drawn black
// with the mask bit, the texture window's mapping and a 4-bit texel's CLUT
// index.
#include "tests/vk-device/vk_world.h"

namespace {

using namespace vk_test;

class VkShaders : public VkWorld {};

void bind_pack(VkCommandBuffer cb, int scale, int x0, int y0) {
    p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_COMPUTE, s_pipe_pack);
    p_vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_COMPUTE, s_pl_pack, 0, 1, &s_ds_pack, 0, nullptr);
    const int32_t push[5] = {scale, x0, y0, 1023, 511};
    p_vkCmdPushConstants(cb, s_pl_pack, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof push, push);
}

void clear_vram(VkCommandBuffer cb, float r, float g, float b, float a) {
    img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkClearColorValue c{};
    c.float32[0] = r;
    c.float32[1] = g;
    c.float32[2] = b;
    c.float32[3] = a;
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    p_vkCmdClearColorImage(cb, s_vram_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &c, 1, &range);
}

std::vector<uint16_t> read_raw() {
    const std::vector<uint8_t> bytes = read_image(s_raw_img, &s_raw_layout, 1024, 512, 2);
    std::vector<uint16_t> words(bytes.size() / 2);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    return words;
}

TEST_F(VkShaders, ThePackTurnsTheTopLeftScaledPixelIntoItsWordWithinVram) {
    ASSERT_EQ(init(2), 1);
    VkCommandBuffer cb = begin_work();
    clear_vram(cb, 1.0f, 0.5f, 0.0f, 0.6f);
    img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_GENERAL);
    // Only the region from (1000, 500): work groups past VRAM do nothing.
    bind_pack(cb, 2, 1000, 500);
    p_vkCmdDispatch(cb, 8, 4, 1);
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    s_work_pending = 1;
    vk_gpu_sync_internal();
    const std::vector<uint16_t> raw = read_raw();
    ASSERT_EQ(raw.size(), 1024u * 512u);
    // Red 31, green (127.5 + 0.5) >> 3 = 16, blue 0, alpha 0.6: the mask bit.
    EXPECT_EQ(raw[500 * 1024 + 1000], 0x821F);
    EXPECT_EQ(raw[511 * 1024 + 1023], 0x821F);
    EXPECT_EQ(raw[499 * 1024 + 1000], 0);
    EXPECT_EQ(raw[500 * 1024 + 999], 0);
    size_t packed = 0;
    for (uint16_t w : raw) packed += w == 0x821F;
    EXPECT_EQ(packed, 24u * 12u);
}

// A textured vertex (76 bytes).
struct TexVertex {
    float x, y, u, v, r, g, b, a, page_x, page_y, clut_x, clut_y, depth, raw, u_min, v_min, u_max, v_max, weight;
};
static_assert(sizeof(TexVertex) == 76);

struct TexCase {
    const char *what;
    float u;        // the texture coordinate across the one pixel drawn
    int depth;      // 0 4-bit, 1 8-bit, 2 15-bit
    int twin[4];    // texture window
    uint32_t want;  // the pixel's R, G, B, A bytes; 0xFFFF0000 is the opaque blue of the clear
};

TEST_F(VkShaders, TexturedFragmentsReadTheirTexelsFromTheRawMirror) {
    ASSERT_EQ(init(1), 1);
    // Texture page at (0, 0), row 0: 15-bit texels 0x0000, 0x8000, 0x001F,
    // and green at u = 41; row 1 (the 4-bit case): the word at x = 1 holds
    // CLUT index 9 in its top nibble; CLUT at (0, 8): entry 9 is 0x7C00
    // (blue, no mask bit).
    std::vector<uint16_t> raw(1024 * 512, 0);
    raw[1] = 0x8000;
    raw[2] = 0x001F;
    raw[41] = 0x03E0;
    raw[1024 + 1] = 0x9000;
    raw[8 * 1024 + 9] = 0x7C00;
    VkBuffer buf;
    VkDeviceMemory mem;
    void *map;
    ASSERT_EQ(make_staging(raw.size() * 2, &buf, &mem, &map), 1);
    std::memcpy(map, raw.data(), raw.size() * 2);
    const TexCase cases[] = {
        {"a zero texel is discarded", 0.5f, 2, {0, 0, 0, 0}, 0xFFFF0000u},
        {"0x8000 is black with the mask bit", 1.5f, 2, {0, 0, 0, 0}, 0xFF000000u},
        {"red without the mask bit", 2.5f, 2, {0, 0, 0, 0}, 0x000000FFu},
        {"window mask x 0x1F, offset 5: u 1 reads u 41", 1.5f, 2, {0x1F, 0, 5, 0}, 0x0000FF00u},
        {"4-bit u 7: the top nibble of the word at x 1", 7.5f, 0, {0, 0, 0, 0}, 0x00FF0000u},
    };
    const int n = int(sizeof cases / sizeof cases[0]);

    VkCommandBuffer cb = begin_work();
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {1024, 512, 1};
    p_vkCmdCopyBufferToImage(cb, buf, s_raw_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    clear_vram(cb, 0.0f, 0.0f, 1.0f, 1.0f);
    img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);

    // One pixel per case at (2·i, 0), two triangles each.
    TexVertex *v = reinterpret_cast<TexVertex *>(s_tmap);
    for (int i = 0; i < n; i++) {
        const float x0 = float(2 * i), x1 = x0 + 1.0f;
        const float vt = cases[i].depth == 0 ? 1.5f : 0.5f;
        const float corners[6][2] = {{x0, 0}, {x1, 0}, {x0, 1}, {x1, 0}, {x0, 1}, {x1, 1}};
        for (int k = 0; k < 6; k++) {
            v[6 * i + k] = {corners[k][0], corners[k][1], cases[i].u, vt, 1, 1, 1, 1, 0, 0, 0, 8,
                            float(cases[i].depth), 1, 0, 0, 255, 255, 0};
        }
    }
    begin_geo_pass(cb);
    set_vp_scissor(cb);
    const VkPipeline pipe = get_pipeline(kPipeTex, 0, 0, 0);
    ASSERT_NE(pipe, VK_NULL_HANDLE);
    p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipe);
    p_vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s_pl_tex, 0, 1, &s_ds_tex, 0, nullptr);
    const VkDeviceSize offset = 0;
    p_vkCmdBindVertexBuffers(cb, 0, 1, &s_tbuf, &offset);
    p_vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_AND_BACK, 0);
    for (int i = 0; i < n; i++) {
        uint8_t push[48] = {};
        const float f[3] = {0.0f, 0.0f, 512.0f};
        std::memcpy(push, f, sizeof f);
        std::memcpy(push + 32, cases[i].twin, 16);
        p_vkCmdPushConstants(cb, s_pl_tex, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, 48, push);
        p_vkCmdDraw(cb, 6, 1, uint32_t(6 * i), 0);
    }
    p_vkCmdEndRenderPass(cb);
    img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    s_work_pending = 1;
    vk_gpu_sync_internal();
    staging_release(buf, mem);

    const std::vector<uint8_t> px = read_image(s_vram_img, &s_vram_layout, 1024, 512, 4);
    ASSERT_EQ(px.size(), 1024u * 512u * 4u);
    for (int i = 0; i < n; i++) {
        const uint8_t *p = &px[size_t(2 * i) * 4];
        const uint32_t got = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        EXPECT_EQ(got, cases[i].want) << cases[i].what << std::hex << " got 0x" << got;
    }
}

}  // namespace
