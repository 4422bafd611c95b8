// The Vulkan renderer's native-wide surfaces on lavapipe: configuring and
// selecting without needless flushes, four surfaces without eviction, the
// repeated drawing at the margin and the view's shift, the full-width
// backdrop, the clears (margins in one call, rows at the scale) and the
// read of a base without a surface.
#include <gtest/gtest.h>

#include <vector>

#include "tests/vk-draw/vk_draw_world.h"

namespace {

using namespace vk_draw_test;

constexpr uint16_t kRed = 0x001F, kGreen = 0x03E0;

// The recorder is installed as a plain function pointer and cannot carry state, so its counts and
// the real entry point are globals. A test resets the counts itself before it uses them.
int g_clear_calls = 0;
uint32_t g_clear_rects = 0;
PFN_vkCmdClearAttachments g_real_clear = nullptr;

// Counts the call and its rectangles, then forwards it, so the pixels are still cleared and can be
// checked. g_real_clear has to be set before this is installed.
VKAPI_ATTR void VKAPI_CALL recording_clear(VkCommandBuffer cb, uint32_t n_att, const VkClearAttachment *att,
                                           uint32_t n_rects, const VkClearRect *rects) {
    ++g_clear_calls;
    g_clear_rects += n_rects;
    g_real_clear(cb, n_att, att, n_rects, rects);
}

// Fixture whose tests choose their own scale through begin(), so the renderer is not started in
// SetUp.
class VkWide : public DrawWorld {
protected:
    // A fatal failure in here returns only to the test, which is why each caller checks
    // HasFatalFailure() before it touches the renderer.
    void begin(int scale) {
        start(scale);
        if (HasFatalFailure()) return;
        b = vk_table();
        b.wide_configure = vkb_wide_configure;
        b.wide_set_view = vkb_wide_set_view;
        b.wide_disable_target = vkb_wide_disable_target;
        b.wide_clear = vkb_wide_clear;
        b.wide_clear_margins = vkb_wide_clear_margins;
        b.render_wide_display = vkb_render_wide_display;
        reset_state(b);
    }
    void TearDown() override {
        // The margin test leaves the recorder installed, so the real function is put back here,
        // also when an assertion ended that test early.
        if (p_vkCmdClearAttachments == recording_clear) p_vkCmdClearAttachments = g_real_clear;
        // When the start failed there is no device to reset the wide state on.
        if (s_ready) {
            vkb_wide_set_view(0, 0, 0, 0);
            vkb_wide_configure(0, 0);
        }
        DrawWorld::TearDown();
    }

    // A right triangle with its square corner at (x, y), so its leftmost column is x and shows
    // exactly where the drawing landed.
    void tri(int x, int y, uint16_t c = kRed) { b.draw_flat_triangle(x, y, x + 10, y, x, y + 10, c); }

    // The surface of a base, rows y0 .. y0 + rows at the scale.
    std::vector<uint32_t> surface(int base, int *width) {
        *width = s_scale * s_wide_w;
        std::vector<uint32_t> px(size_t(*width) * kH * s_scale, 0);
        // Reads all 512 rows. The stride is in bytes and the return value in pixels at the scale;
        // a base without a surface returns 0 and fails the check.
        EXPECT_EQ(vkb_render_wide_display(px.data(), *width * 4, base, 0, kH), *width * kH * s_scale);
        return px;
    }
    static bool lit(const std::vector<uint32_t> &px, int w, int x, int y) {
        // Alpha is ignored, so black counts as unlit whatever its mask bit.
        return (px[size_t(y) * w + x] & 0xFFFFFF) != 0;
    }

    GpuRenderBackend b{};
};

TEST_F(VkWide, TheTableHasTheWideSlotsButNoFullDump) {
    const GpuRenderBackend *t = vk_backend_get();
    EXPECT_NE(t->wide_configure, nullptr);
    EXPECT_NE(t->wide_set_target, nullptr);
    EXPECT_NE(t->render_wide_display, nullptr);
    // A caller has to test this slot for null before using it; the OpenGL table fills it.
    EXPECT_EQ(t->wide_dump_full, nullptr);
}

TEST_F(VkWide, TheStoredConfigurationDoesNothingAndANewOffsetKeepsTheSurfaces) {
    begin(1);
    if (HasFatalFailure()) return;
    vkb_wide_configure(424, 52);
    const int c = vkb_wide_set_target(320);
    ASSERT_EQ(c, 0);
    ASSERT_EQ(vkb_wide_clear(320, 0, 512, kGreen), 1);
    tri(330, 10);
    // Vertices have to be waiting here, or the check that the repeated configuration does not
    // flush would prove nothing.
    ASSERT_GT(s_vcount, 0u);
    vkb_wide_configure(424, 52);
    EXPECT_GT(s_vcount, 0u) << "the stored values flushed";
    const VkImage image = s_wide_img[c];
    vkb_wide_configure(424, 60);
    EXPECT_EQ(s_vcount, 0u) << "a change flushes";
    // The same image handle means that the surface was kept and not made again; only a new offset
    // was stored.
    EXPECT_EQ(s_wide_img[c], image);
    EXPECT_EQ(s_wide_offset, 60);
    int w = 0;
    const std::vector<uint32_t> px = surface(320, &w);
    // Row 300 lies far below the triangle at rows 10 to 19, so this pixel still shows the clear
    // made before the offset changed.
    EXPECT_EQ(px[size_t(300) * w + 5], 0xFF00FF00u) << "the contents stay";
}

TEST_F(VkWide, ASecondSelectionFlushesNothingAndAFifthBaseDrawsIntoVramOnly) {
    begin(1);
    if (HasFatalFailure()) return;
    vkb_wide_configure(424, 52);
    const int first = vkb_wide_set_target(0);
    tri(30, 10);
    // Selecting the current base again returns the same index and leaves the queued triangle
    // alone. The next base does flush, since the queued triangle belongs to the surface selected
    // when it was drawn.
    EXPECT_EQ(vkb_wide_set_target(0), first);
    EXPECT_GT(s_vcount, 0u) << "the same base flushed";
    EXPECT_EQ(vkb_wide_set_target(320), 1);
    EXPECT_EQ(s_vcount, 0u);
    EXPECT_EQ(vkb_wide_set_target(640), 2);
    EXPECT_EQ(vkb_wide_set_target(100), 3);
    // With four surfaces in use the selection returns -1, yet the base is remembered as current.
    // Drawing goes on into VRAM.
    EXPECT_EQ(vkb_wide_set_target(700), -1);
    EXPECT_EQ(s_wide_cur_base, 700);
    // Recording starts after the selections, so that only this triangle's draws are counted: one
    // for VRAM and no second one for a surface.
    record();
    tri(710, 10);
    flush_geometry();
    EXPECT_EQ(g_calls.draws.size(), 1u) << "no repeat without a surface";
    EXPECT_EQ(vkb_wide_clear(700, 0, 10, kRed), 0);
}

// Width 424, offset 52, base 320: VRAM x 330 lands at 62, or at 72 with
// the view shifted by 10.
TEST_F(VkWide, RepeatedDrawingLandsAtTheMarginPlusTheViewShift) {
    begin(1);
    if (HasFatalFailure()) return;
    vkb_wide_configure(424, 52);
    ASSERT_GE(vkb_wide_set_target(320), 0);
    tri(330, 10);
    int w = 0;
    std::vector<uint32_t> px = surface(320, &w);
    EXPECT_TRUE(lit(px, w, 62, 12));
    // The column just left of the triangle pins its position exactly: 330 - 320 + 52 = 62.
    EXPECT_FALSE(lit(px, w, 61, 12));
    // Blackens the first triangle, so that an unlit column 62 at the end shows that the shifted
    // one was not drawn at the old place as well.
    vkb_wide_clear(320, 0, 512, 0);
    vkb_wide_set_view(1, 10, 0, 0);
    tri(330, 10);
    px = surface(320, &w);
    EXPECT_TRUE(lit(px, w, 72, 12));
    EXPECT_FALSE(lit(px, w, 71, 12));
    EXPECT_FALSE(lit(px, w, 62, 12));
}

TEST_F(VkWide, AFullWidthRectangleIsABackdropAndANarrowerOneIsRepeated) {
    begin(1);
    if (HasFatalFailure()) return;
    vkb_wide_configure(424, 52);
    ASSERT_GE(vkb_wide_set_target(320), 0);
    // 320 wide counts as full width and is stretched over all 424 columns. At 319 the rectangle is
    // merely repeated at the margin, in columns 52 to 370.
    b.draw_flat_rect(320, 30, 320, 10, kRed);
    b.draw_flat_rect(320, 50, 319, 10, kGreen);
    int w = 0;
    const std::vector<uint32_t> px = surface(320, &w);
    for (int x : {0, 51, 52, 200, 371, 423}) EXPECT_TRUE(lit(px, w, x, 35)) << "backdrop column " << x;
    EXPECT_FALSE(lit(px, w, 0, 29));
    EXPECT_FALSE(lit(px, w, 0, 40));
    EXPECT_FALSE(lit(px, w, 51, 55));
    EXPECT_TRUE(lit(px, w, 52, 55));
    EXPECT_TRUE(lit(px, w, 370, 55));
    EXPECT_FALSE(lit(px, w, 371, 55));
    // The backdrop reached VRAM too, clipped to the drawing area.
    vk_renderer_sync_cpu();
    EXPECT_EQ(vram[size_t(35) * kW + 320] & 0x7FFF, kRed);
}

TEST_F(VkWide, MarginClearsNeedAnOffsetAndClearBothMarginsInOneCall) {
    begin(1);
    if (HasFatalFailure()) return;
    vkb_wide_configure(424, 0);
    // An offset of 0 leaves no margins to clear, so the call reports 0.
    EXPECT_EQ(vkb_wide_clear_margins(320, 0, 512, kRed, 3), 0);
    vkb_wide_configure(424, 52);
    ASSERT_GE(vkb_wide_set_target(320), 0);
    // The real function is saved before the swap because the recorder calls through it.
    g_real_clear = p_vkCmdClearAttachments;
    p_vkCmdClearAttachments = recording_clear;
    g_clear_calls = 0;
    g_clear_rects = 0;
    EXPECT_EQ(vkb_wide_clear_margins(320, 100, 20, kRed, 3), 1);
    EXPECT_EQ(g_clear_calls, 1);
    // One rectangle for each margin, columns 0 to 51 and 372 to 423, over rows 100 to 119.
    EXPECT_EQ(g_clear_rects, 2u);
    int w = 0;
    const std::vector<uint32_t> px = surface(320, &w);
    EXPECT_TRUE(lit(px, w, 0, 100));
    EXPECT_TRUE(lit(px, w, 51, 119));
    EXPECT_TRUE(lit(px, w, 372, 100));
    EXPECT_TRUE(lit(px, w, 423, 119));
    EXPECT_FALSE(lit(px, w, 52, 100)) << "the centre stays";
    EXPECT_FALSE(lit(px, w, 371, 100));
    EXPECT_FALSE(lit(px, w, 0, 120));
}

TEST_F(VkWide, AClearAtScaleTwoCoversItsRowsUpToTheSurfacesEnd) {
    begin(2);
    if (HasFatalFailure()) return;
    vkb_wide_configure(424, 52);
    // No target was selected, so the clear itself makes the surface. Rows 500 to 549 run past the
    // last row, 511; at scale 2 that leaves rows 1000 to 1023.
    EXPECT_EQ(vkb_wide_clear(320, 500, 50, kRed), 1);
    int w = 0;
    const std::vector<uint32_t> px = surface(320, &w);
    EXPECT_EQ(w, 848);
    EXPECT_FALSE(lit(px, w, 0, 999));
    EXPECT_TRUE(lit(px, w, 0, 1000));
    EXPECT_TRUE(lit(px, w, 847, 1023));
}

TEST_F(VkWide, ReadingABaseWithoutASurfaceWritesNothing) {
    begin(1);
    if (HasFatalFailure()) return;
    vkb_wide_configure(424, 52);
    // Filled with a marker value, so that a single word written by the failed read would show.
    std::vector<uint32_t> out(424 * 4, 0x12345678u);
    EXPECT_EQ(vkb_render_wide_display(out.data(), 424 * 4, 320, 0, 4), 0);
    for (uint32_t v : out) ASSERT_EQ(v, 0x12345678u);
    EXPECT_EQ(s_wide_img[0], VkImage(VK_NULL_HANDLE)) << "the read made no surface";
}

}  // namespace
