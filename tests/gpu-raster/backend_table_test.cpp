// The software table and backend selection. In this build the OpenGL and
// Vulkan getters answer their tables.
#include "gpu/gpu_render.h"
#include "raster_fixture.h"

namespace {

using Slot = void (*)();

// The 39 operation slots in table order.
const Slot *slots(const GpuRenderBackend &b) { return reinterpret_cast<const Slot *>(&b.init); }

// The cast in slots() treats everything from init onwards as one array, which works only while the
// struct is exactly a name pointer followed by 39 function pointers: 1 + 39 = 40 pointer sizes.
// Adding or removing a slot changes that size and stops the build here, before the order test
// below can index past the end.
TEST(BackendTable, HoldsANameAndThirtyNineSlots) {
    static_assert(sizeof(GpuRenderBackend) == 40 * sizeof(void *));
    EXPECT_STREQ(SW_BACKEND.name, "software");
}

// Two slots with the same signature could be swapped without any compile error, so the order is
// checked pointer by pointer. Casting to Slot drops the real signatures so that they fit in one
// array. The pointers are only compared and must not be called through that type.
TEST(BackendTable, SoftwareSlotsInTableOrder) {
    const Slot want[39] = {
        Slot(sw_renderer_init),          Slot(sw_renderer_set_scale),
        Slot(sw_renderer_scale),         Slot(sw_set_texture_filter),
        Slot(sw_texture_filter),         Slot(sw_set_semi_transparency),
        Slot(sw_set_mask_bits),          Slot(sw_set_texture_window),
        Slot(sw_set_color_modulation),   Slot(sw_set_precise_triangle),
        Slot(sw_set_perspective_triangle), Slot(sw_fill_rect),
        Slot(sw_copy_rect),              Slot(sw_draw_flat_triangle),
        Slot(sw_draw_gouraud_triangle),  Slot(sw_draw_textured_triangle),
        Slot(sw_draw_shaded_textured_triangle), Slot(sw_draw_flat_rect),
        Slot(sw_draw_textured_rect),     Slot(sw_draw_textured_rect_scaled),
        Slot(sw_draw_line),              Slot(sw_draw_shaded_line),
        Slot(sw_render_display),         Slot(sw_render_display_hires),
        Slot(sw_vram_write),             Slot(sw_vram_read),
        Slot(sw_vram_transfer_in),       Slot(sw_vram_transfer_out),
        Slot(sw_set_draw_area),          Slot(sw_get_draw_area),
        Slot(sw_set_draw_offset),        Slot(sw_wide_configure),
        Slot(sw_wide_set_view),          Slot(sw_wide_set_target),
        Slot(sw_wide_disable_target),    Slot(sw_wide_clear),
        Slot(sw_wide_clear_margins),     Slot(sw_render_wide_display),
        Slot(sw_wide_dump_full),
    };
    const Slot *got = slots(SW_BACKEND);
    // i counts from 0 but the message counts from 1, so "slot 1" is sw_renderer_init. EXPECT
    // rather than ASSERT lets one run list each mismatch, which shows whether a single slot is
    // wrong or the rest have shifted.
    for (int i = 0; i < 39; ++i) EXPECT_EQ(got[i], want[i]) << "slot " << i + 1;
}

// An id outside the known backends falls back to 0, the software renderer, and prints nothing,
// unlike the successful selections in the next test.
TEST(BackendSelection, UnknownIdSelectsSoftwareSilently) {
    testing::internal::CaptureStdout();
    gr_set_backend(7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(gr_backend(), 0);
}

// Googletest allows one stdout capture at a time, so each GetCapturedStdout has to end its capture
// before the next one starts. The selection outlives the test: id 2 is still active afterwards,
// which is why the tests below begin with gr_set_backend(0).
TEST(BackendSelection, OpenGlAndVulkanAreTaken) {
    testing::internal::CaptureStdout();
    gr_set_backend(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "tolvane: renderer = opengl (opengl)\n");
    EXPECT_EQ(gr_backend(), 1);
    testing::internal::CaptureStdout();
    gr_set_backend(2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "tolvane: renderer = vulkan (vulkan)\n");
    EXPECT_EQ(gr_backend(), 2);
}

// The wide surfaces themselves are the ws-frame label's; here only that
// the forwarders reach them.
TEST(BackendSelection, WideOperationsReachTheSoftwareSurfaces) {
    gr_set_backend(0);
    EXPECT_EQ(gr_wide_supported(), 1);
    uint32_t out[4] = {1, 2, 3, 4};
    EXPECT_EQ(gr_render_wide_display(out, 16, 0, 0, 1), 0) << "no surface before configuration";
    // Configuration has to come first: the same display call answered 0 just above and answers 4
    // once a surface exists and has been cleared.
    gr_wide_configure(4, 1);
    EXPECT_EQ(gr_wide_clear(0, 0, 1, 0x7FFF), 4);
    EXPECT_EQ(gr_render_wide_display(out, 16, 0, 0, 1), 4);
    // out[3] is the last pixel of the 16-byte row. Colour 0x7FFF has all three five-bit channels
    // at 31, which become 255 each, and the top byte is set as well.
    EXPECT_EQ(out[3], 0xFFFFFFFFu);
    // A zero configuration takes the surface away again, so the display call returns to 0 and no
    // surface is left for later tests.
    gr_wide_configure(0, 0);
    EXPECT_EQ(gr_render_wide_display(out, 16, 0, 0, 1), 0);
}

class ForwardersTest : public RasterTest {};

TEST_F(ForwardersTest, ReachTheSoftwareRenderer) {
    gr_set_backend(0);
    gr_init(vram);
    // The renderer keeps the caller's pointer rather than a copy of the memory, so px() on the
    // fixture's array sees what the forwarders draw.
    EXPECT_EQ(g_vram, vram);
    gr_set_draw_area(0, 0, 1023, 511);
    // The fill covers columns 16 to 31 of row 0, so the read at column 20 falls inside it.
    gr_fill_rect(16, 0, 16, 1, 0x1234);
    EXPECT_EQ(gr_vram_read(20, 0), 0x1234);
    gr_vram_write(3, 4, 0x0042);
    EXPECT_EQ(px(3, 4), 0x0042);
    gr_set_scale(2);
    EXPECT_EQ(gr_scale(), 2);
    // Scale, filter, blending and texture window are global state, so each is put back once
    // checked and cannot affect the calls that follow.
    gr_set_scale(1);
    gr_set_texture_filter(5);
    // 5 reads back as 1: the setter reduces its argument to on or off.
    EXPECT_EQ(gr_texture_filter(), 1);
    gr_set_texture_filter(0);
    gr_set_semi_transparency(1, 6);  // mode kept & 3
    EXPECT_EQ(g_semi_trans_mode, 2);
    gr_set_semi_transparency(0, 0);
    gr_set_texture_window(0xFFFFF);
    // 0xFFFFF sets all 20 bits, that is four five-bit fields, so the lowest (mask x) and the
    // highest (offset y) both read 31.
    EXPECT_EQ(g_tw_mask_x, 31);
    EXPECT_EQ(g_tw_off_y, 31);
    gr_set_texture_window(0);
    gr_set_color_modulation(255, 128, 7, 1);
    // The eight-bit factors are cut to five bits by dropping the low three: 255 >> 3 = 31, 128 >>
    // 3 = 16 and 7 >> 3 = 0.
    EXPECT_EQ(g_mod_r, 31);
    EXPECT_EQ(g_mod_g, 16);
    EXPECT_EQ(g_mod_b, 0);
    EXPECT_EQ(g_raw_texture, 1);
    int l, t, r, b;
    gr_set_draw_area(1, 2, 3, 4);
    gr_get_draw_area(&l, &t, &r, &b);
    EXPECT_EQ(l + t + r + b, 10);
}

// Each setting is first moved away from its default, so a field that init forgot to reset would
// show. The draw area edges are inclusive, hence 1023 and 511 for the whole VRAM.
TEST_F(ForwardersTest, InitResetsTheDrawingState) {
    sw_set_draw_area(5, 5, 6, 6);
    sw_set_semi_transparency(1, 3);
    sw_set_mask_bits(1, 1);
    sw_set_texture_window(0x12345);
    sw_set_color_modulation(0, 0, 0, 1);
    sw_set_texture_filter(1);
    sw_renderer_init(vram);
    int l, t, r, b;
    sw_get_draw_area(&l, &t, &r, &b);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(r, 1023);
    EXPECT_EQ(b, 511);
    EXPECT_EQ(g_semi_trans_enabled + g_semi_trans_mode + g_mask_set_bit + g_mask_check_bit, 0);
    EXPECT_EQ(g_tw_mask_x + g_tw_mask_y + g_tw_off_x + g_tw_off_y, 0);
    // 16 is the neutral factor, the five-bit form of 128, so a fresh renderer leaves texture
    // colours unchanged.
    EXPECT_EQ(g_mod_r, 16);
    EXPECT_EQ(g_mod_g, 16);
    EXPECT_EQ(g_mod_b, 16);
    EXPECT_EQ(g_raw_texture + g_texture_filter, 0);
}

// Three calls are made, but only the last has both the flag set and all weights above zero. The
// counter therefore rises by one, measured against its earlier value because it runs on across
// tests.
TEST_F(ForwardersTest, PerspectiveDataCountsOnlyWithThreePositiveWeights) {
    const int before = sw_perspective_triangle_count();
    sw_set_perspective_triangle(1, 1.0f, 0.0f, 2.0f);
    EXPECT_EQ(g_perspective_valid, 0);
    EXPECT_EQ(g_perspective_q[2], 2.0f);  // kept either way
    sw_set_perspective_triangle(0, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(g_perspective_valid, 0);
    sw_set_perspective_triangle(1, 0.5f, 1.0f, 0.25f);
    EXPECT_EQ(g_perspective_valid, 1);
    EXPECT_EQ(sw_perspective_triangle_count(), before + 1);
}

// Each draw call clears the valid flags, so the data has to be set again before every triangle.
// Otherwise one triangle's data would leak into the next.
TEST_F(ForwardersTest, TriangleDataServesExactlyOneTriangle) {
    // A textured triangle with collinear vertices draws nothing but still
    // ends the sub-pixel and perspective data.
    sw_set_precise_triangle(1, 0, 0, 0, 0, 0, 0);
    sw_set_perspective_triangle(1, 1.0f, 1.0f, 1.0f);
    sw_draw_textured_triangle(0, 0, 0, 0, 5, 5, 5, 5, 10, 10, 10, 10, 0, 0, 0);
    EXPECT_EQ(g_precise_valid, 0);
    EXPECT_EQ(g_perspective_valid, 0);
    sw_set_precise_triangle(1, 0, 0, 0, 0, 0, 0);
    sw_draw_flat_triangle(0, 0, 0, 0, 0, 0, 0x7FFF);
    EXPECT_EQ(g_precise_valid, 0);
    sw_set_perspective_triangle(1, 1.0f, 1.0f, 1.0f);
    sw_draw_gouraud_triangle(0, 0, 1, 4, 0, 1, 0, 4, 1);
    EXPECT_EQ(g_perspective_valid, 0);
    sw_set_perspective_triangle(1, 1.0f, 1.0f, 1.0f);
    sw_draw_shaded_textured_triangle(0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(g_perspective_valid, 0);
}

}  // namespace
