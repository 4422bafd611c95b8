// The Vulkan renderer's backend table: its slots in table order. The
// native-wide slots stay empty until the renderer has wide surfaces (so
// gr_wide_supported answers 0 under this table), and the full wide dump
// has no Vulkan form.
#include "gpu/gpu_render.h"
#include "renderers/vk_renderer_internal.h"

namespace {

const GpuRenderBackend VK_BACKEND = {
    "vulkan",
    vkb_init,
    vkb_set_scale,
    vkb_scale,
    vkb_set_texture_filter,
    vkb_texture_filter,
    vkb_set_semi_transparency,
    vkb_set_mask_bits,
    vkb_set_texture_window,
    vkb_set_color_modulation,
    vkb_set_precise_triangle,
    vkb_set_perspective_triangle,
    vkb_fill_rect,
    vkb_copy_rect,
    vkb_draw_flat_triangle,
    vkb_draw_gouraud_triangle,
    vkb_draw_textured_triangle,
    vkb_draw_shaded_textured_triangle,
    vkb_draw_flat_rect,
    vkb_draw_textured_rect,
    vkb_draw_textured_rect_scaled,
    vkb_draw_line,
    vkb_draw_shaded_line,
    vkb_render_display,
    vkb_render_display_hires,
    vkb_vram_write,
    vkb_vram_read,
    vkb_vram_transfer_in,
    vkb_vram_transfer_out,
    vkb_set_draw_area,
    vkb_get_draw_area,
    vkb_set_draw_offset,
    nullptr,  // wide_configure
    nullptr,  // wide_set_view
    nullptr,  // wide_set_target
    nullptr,  // wide_disable_target
    nullptr,  // wide_clear
    nullptr,  // wide_clear_margins
    nullptr,  // render_wide_display
    nullptr,  // wide_dump_full
};

}  // namespace

extern "C" const GpuRenderBackend *vk_backend_get(void) { return &VK_BACKEND; }
