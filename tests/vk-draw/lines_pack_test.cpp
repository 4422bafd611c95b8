// Line quads: for lines of each kind the corners are those of the OpenGL
// renderer's line quad, and the pixels the Vulkan renderer covers with them
// are the software rasteriser's line, steps at exact halves (which go
// toward the end point) in all eight directions included, and long lines
// whose steps miss a half by little (1/302 and 1/602 of a pixel). The
// pack: its group counts, a one-pixel pack writing only its word, the
// 5-5-5 words of a cleared VRAM image and the alpha threshold of the mask
// bit.
#include "renderers/gl_renderer.h"
#include "tests/vk-draw/vk_draw_world.h"

namespace {

using namespace vk_draw_test;

// Both end points belong to the line, so equal ends still draw one pixel.
struct LineCase {
    const char *what;
    int x0, y0, x1, y1;
};
// Direction matters because a step at an exact half goes toward the end point. For (400, 10)-(410,
// 70) x moves 10/60 of a pixel per row, so row 3 lies at exactly 0.5. The long lines have odd
// lengths, 151 and 301, so their steps never reach a half but come within 1/302 and 1/602 of it.
constexpr LineCase kLines[] = {
    {"horizontal", 0, 10, 4, 10},  {"horizontal, leftward", 40, 12, 20, 12}, {"vertical", 7, 3, 7, 30},
    {"vertical, upward", 9, 40, 9, 20}, {"45 degrees", 20, 20, 40, 40}, {"45 degrees, the other way", 80, 20, 60, 40},
    {"shallow", 100, 10, 121, 15}, {"steep", 200, 10, 195, 31}, {"zero length", 300, 50, 300, 50},
    {"steep, halves", 400, 10, 410, 70}, {"steep, halves, upward and leftward", 430, 70, 420, 10},
    {"shallow, halves", 450, 10, 480, 25}, {"shallow, halves, leftward and upward", 480, 45, 450, 30},
    {"steep, halves, leftward", 510, 10, 500, 70}, {"steep, halves, upward", 520, 70, 530, 10},
    {"shallow, halves, leftward", 580, 10, 550, 25}, {"shallow, halves, upward", 550, 45, 580, 30},
    {"long, shallow", 10, 100, 161, 137}, {"long, steep, upward and leftward", 700, 400, 683, 99},
};

TEST(LineQuads, TheCornersAreTheOpenGlLineQuads) {
    for (const LineCase &c : kLines) {
        SCOPED_TRACE(c.what);
        const vkr::LineQuad q = vkr::line_quad_corners(float(c.x0), float(c.y0), float(c.x1), float(c.y1));
        // Only the positions are compared, so the other fields can stay zero. The line's two
        // vertices become the six of two triangles.
        glr::GlGeoVertex line[2] = {};
        line[0].x = float(c.x0);
        line[0].y = float(c.y0);
        line[1].x = float(c.x1);
        line[1].y = float(c.y1);
        glr::GlGeoVertex quad[6];
        glr::line_to_quad(line, quad);
        for (int k = 0; k < 6; ++k) {
            EXPECT_FLOAT_EQ(q.x[k], quad[k].x) << k;
            EXPECT_FLOAT_EQ(q.y[k], quad[k].y) << k;
        }
    }
    // The horizontal line (0, 10)-(4, 10) spans (0, 10)-(5, 11).
    const vkr::LineQuad h = vkr::line_quad_corners(0, 10, 4, 10);
    // Corner 0 is the top left and corner 5 the one opposite. The width is 5, not 4, because the
    // pixel at the end point is covered too.
    EXPECT_EQ(h.x[0], 0.0f);
    EXPECT_EQ(h.y[0], 10.0f);
    EXPECT_EQ(h.x[5], 5.0f);
    EXPECT_EQ(h.y[5], 11.0f);
    // With no direction to follow, the quad becomes the one-pixel square at the point.
    const vkr::LineQuad z = vkr::line_quad_corners(3, 4, 3, 4);
    EXPECT_EQ(z.x[0], 3.0f);
    EXPECT_EQ(z.y[0], 4.0f);
    EXPECT_EQ(z.x[5], 4.0f);
    EXPECT_EQ(z.y[5], 5.0f);
}

// The parameter is the internal scale. The software line is drawn at scale 1 each time, so a
// larger scale must still pack down to the same words.
class LinePixels : public DrawWorld, public testing::WithParamInterface<int> {};

TEST_P(LinePixels, EachLineCoversTheSoftwareLinesPixels) {
    start(GetParam());
    if (HasFatalFailure()) return;
    for (const LineCase &c : kLines) {
        SCOPED_TRACE(c.what);
        // The scene holds the case by reference, which is fine as long as it is played within this
        // iteration.
        const Scene scene = [&c](const GpuRenderBackend &b) { b.draw_line(c.x0, c.y0, c.x1, c.y1, 0x7FFF); };
        const std::vector<uint16_t> want = play_software(scene);
        // Clears the GPU images first, so no line of an earlier case remains in the comparison.
        play_vk(scene);
        const vram_compare::Report r = vram_compare::compare(want.data(), vram.data());
        // All 1024 * 512 = 524288 words must agree, so a stray pixel away from the line fails as
        // well.
        EXPECT_EQ(r.equal, kW * kH) << r.describe();
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, LinePixels, testing::Values(1, 2, 4),
                         [](const testing::TestParamInfo<int> &i) { return "x" + std::to_string(i.param); });

// ---- the pack -----------------------------------------------------------------------

class Pack : public DrawWorld {
protected:
    // Fills the scaled VRAM without drawing, so the pack's input is a known colour at each pixel.
    // The commands are only recorded here and run with the next submission, which is why the tests
    // sync before they read.
    static void clear_image(float r, float g, float b, float a) {
        VkCommandBuffer cb = begin_work();
        // The clear needs the image in a transfer destination layout. Passing the tracked layout
        // keeps the renderer's record of it right for the transitions that follow.
        img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        VkClearColorValue c{};
        c.float32[0] = r;
        c.float32[1] = g;
        c.float32[2] = b;
        c.float32[3] = a;
        const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        p_vkCmdClearColorImage(cb, s_vram_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &c, 1, &range);
        img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        // The clear goes straight into the command buffer, so the note that work is waiting has to
        // be set by hand.
        s_work_pending = 1;
    }
    // The mirror has two bytes per pixel and is always 1024 x 512, whatever the scale; the bytes
    // are copied over as 16-bit words.
    static std::vector<uint16_t> raw_words() {
        const std::vector<uint8_t> bytes = read_image(s_raw_img, &s_raw_layout, kW, kH, 2);
        std::vector<uint16_t> words(bytes.size() / 2);
        std::memcpy(words.data(), bytes.data(), bytes.size());
        return words;
    }
};

TEST_F(Pack, GroupsOfEightCoverTheRectangleAndOnlyItsWordsAreWritten) {
    start(2);
    if (HasFatalFailure()) return;
    record();
    // Packs to 0x821F: red 31 is 0x001F, green one half rounds up to 16, giving 0x0200, blue is 0,
    // and alpha 0.6 sets bit 15.
    clear_image(1.0f, 0.5f, 0.0f, 0.6f);
    // The active flag, then the first and last column and row, both inclusive: the single pixel
    // (5, 5).
    s_pack_dirty = {1, 5, 5, 5, 5};
    const uint32_t packs = s_perf_cur.pack;
    pack_flush();
    EXPECT_EQ(s_pack_dirty.active, 0);
    EXPECT_EQ(s_perf_cur.pack, packs + 1);
    ASSERT_EQ(g_calls.dispatches.size(), 1u);
    // One pixel still needs a whole group of 8 x 8, so the shader itself must leave the group's
    // other 63 words alone.
    EXPECT_EQ(g_calls.dispatches[0][0], 1u);
    EXPECT_EQ(g_calls.dispatches[0][1], 1u);
    vk_gpu_sync_internal();
    std::vector<uint16_t> raw = raw_words();
    ASSERT_EQ(raw.size(), size_t(kW) * kH);
    EXPECT_EQ(raw[5 * kW + 5], 0x821F);
    // Taking out the expected word leaves a mirror that should be zero throughout, so any word
    // still set was written outside the rectangle.
    raw[5 * kW + 5] = 0;
    size_t others = 0;
    for (uint16_t w : raw) others += w != 0;
    EXPECT_EQ(others, 0u) << "only that word";

    // The whole of VRAM: 128 x 64 groups, every word 0x821F.
    g_calls = {};
    // 1024 / 8 = 128 groups across and 512 / 8 = 64 down.
    s_pack_dirty = {1, 0, 0, kW - 1, kH - 1};
    pack_flush();
    ASSERT_EQ(g_calls.dispatches.size(), 1u);
    EXPECT_EQ(g_calls.dispatches[0][0], 128u);
    EXPECT_EQ(g_calls.dispatches[0][1], 64u);
    vk_gpu_sync_internal();
    raw = raw_words();
    size_t packed = 0;
    for (uint16_t w : raw) packed += w == 0x821F;
    EXPECT_EQ(packed, size_t(kW) * kH);

    // Nothing to pack: no work at all.
    g_calls = {};
    // The flush before this one cleared the active flag, so this one finds no rectangle.
    pack_flush();
    EXPECT_TRUE(g_calls.dispatches.empty());
}

TEST_F(Pack, TheMaskBitIsAlphaFromOneHalf) {
    start(1);
    if (HasFatalFailure()) return;
    const struct {
        // 128/255 is just above one half and 127/255 just below, so these two neighbours in eight
        // bits pin the threshold. Blue 64/255 packs to 8, which is 0x2000 in bits 10 to 14, or
        // 0xA000 with the mask bit.
        float a;
        uint16_t want;
    } cases[] = {{128.0f / 255.0f, 0x8000 | 8 << 10}, {127.0f / 255.0f, 8 << 10}, {1.0f, 0x8000 | 8 << 10}};
    for (const auto &c : cases) {
        clear_image(0.0f, 0.0f, 64.0f / 255.0f, c.a);
        // Two neighbouring pixels in one row. Each case packs the same two words again, so the
        // value read is the one from its own clear.
        s_pack_dirty = {1, 100, 200, 101, 200};
        pack_flush();
        vk_gpu_sync_internal();
        const std::vector<uint16_t> raw = raw_words();
        ASSERT_EQ(raw.size(), size_t(kW) * kH);
        EXPECT_EQ(raw[200 * kW + 100], c.want) << c.a * 255.0f;
        EXPECT_EQ(raw[200 * kW + 101], c.want) << c.a * 255.0f;
    }
}

}  // namespace
