// The OpenGL renderer's backend table: its slots in table order. The
// native-wide slots stay empty until the renderer has wide targets, so
// gr_wide_supported answers 0 under this table.
#include "gpu/gpu_render.h"
#include "renderers/gl_renderer.h"

namespace {

const GpuRenderBackend GL_BACKEND = {
    "opengl",
    glb_init,
    glb_set_scale,
    glb_scale,
    glb_set_texture_filter,
    glb_texture_filter,
    glb_set_semi_transparency,
    glb_set_mask_bits,
    glb_set_texture_window,
    glb_set_color_modulation,
    glb_set_precise_triangle,
    glb_set_perspective_triangle,
    glb_fill_rect,
    glb_copy_rect,
    glb_draw_flat_triangle,
    glb_draw_gouraud_triangle,
    glb_draw_textured_triangle,
    glb_draw_shaded_textured_triangle,
    glb_draw_flat_rect,
    glb_draw_textured_rect,
    glb_draw_textured_rect_scaled,
    glb_draw_line,
    glb_draw_shaded_line,
    glb_render_display,
    glb_render_display_hires,
    glb_vram_write,
    glb_vram_read,
    glb_vram_transfer_in,
    glb_vram_transfer_out,
    glb_set_draw_area,
    glb_get_draw_area,
    glb_set_draw_offset,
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

// Hands out the same static, read-only table on each call, so the caller may keep the pointer and
// must not free it.
extern "C" const GpuRenderBackend *gl_backend_get(void) { return &GL_BACKEND; }
