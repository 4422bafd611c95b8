// The OpenGL backend table: its name, its slots in table order with the
// native-wide ones, and its selection.
#include "renderers/gl_wide.h"
#include "vram_world.h"

namespace {

using namespace gl_vram_test;
using Slot = void (*)();

// Two checks on the OpenGL table: one compares its function pointers one by one with the expected
// functions, the other selects it through the gr_ calls and asks what is now active. The first
// finds a slot by its position alone, so inserting, removing or moving a member of the table
// shifts the slots behind it and fails here.
TEST(GlBackendTable, HoldsTheRendererSlotsInTableOrder) {
    const GpuRenderBackend *t = gl_backend_get();
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, "opengl");
    // The functions have different signatures, so each is cast to the one Slot type; the pointers
    // are compared and not called.
    const Slot want[31] = {
        Slot(glb_init), Slot(glb_set_scale), Slot(glb_scale), Slot(glb_set_texture_filter),
        Slot(glb_texture_filter), Slot(glb_set_semi_transparency), Slot(glb_set_mask_bits),
        Slot(glb_set_texture_window), Slot(glb_set_color_modulation), Slot(glb_set_precise_triangle),
        Slot(glb_set_perspective_triangle), Slot(glb_fill_rect), Slot(glb_copy_rect),
        Slot(glb_draw_flat_triangle), Slot(glb_draw_gouraud_triangle), Slot(glb_draw_textured_triangle),
        Slot(glb_draw_shaded_textured_triangle), Slot(glb_draw_flat_rect), Slot(glb_draw_textured_rect),
        Slot(glb_draw_textured_rect_scaled), Slot(glb_draw_line), Slot(glb_draw_shaded_line),
        Slot(glb_render_display), Slot(glb_render_display_hires), Slot(glb_vram_write), Slot(glb_vram_read),
        Slot(glb_vram_transfer_in), Slot(glb_vram_transfer_out), Slot(glb_set_draw_area),
        Slot(glb_get_draw_area), Slot(glb_set_draw_offset),
    };
    // Views the table from init on as a row of pointers, so got[i] is the slot i places after
    // init.
    const Slot *got = reinterpret_cast<const Slot *>(&t->init);
    for (int i = 0; i < 31; ++i) EXPECT_EQ(got[i], want[i]) << "slot " << i + 1;
    const Slot wide[8] = {
        Slot(glb_wide_configure), Slot(glb_wide_set_view),   Slot(glb_wide_set_target),
        Slot(glb_wide_disable_target), Slot(glb_wide_clear), Slot(glb_wide_clear_margins),
        Slot(glb_render_wide_display), Slot(glb_wide_dump_full),
    };
    // The wide slots follow the 31 common ones directly, at indices 31 to 38.
    for (int i = 31; i < 39; ++i) EXPECT_EQ(got[i], wide[i - 31]) << "wide slot " << i + 1;
}

TEST(GlBackendTable, SelectingOpenGlTakesTheTableWithWideSupport) {
    // Selecting prints a line, and the whole captured text is compared, so further output would
    // fail too.
    testing::internal::CaptureStdout();
    gr_set_backend(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "tolvane: renderer = opengl (opengl)\n");
    EXPECT_EQ(gr_backend(), 1);
    EXPECT_EQ(gr_wide_supported(), 1);
    // Back to the software backend, so that a later test in the same process does not inherit this
    // selection.
    gr_set_backend(0);
    EXPECT_EQ(gr_backend(), 0);
}

}  // namespace
