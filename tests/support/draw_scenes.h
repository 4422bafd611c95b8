// Drawing shared by the hardware renderers' differential tests: the state
// every scene starts from and the untextured shapes they draw on either
// backend table (the software rasteriser's or a hardware renderer's).
#pragma once

#include "gpu/gpu_render.h"

namespace draw_scenes {

constexpr int kVramW = 1024, kVramH = 512;

// The state every scene starts from, on either backend.
inline void reset_state(const GpuRenderBackend &b) {
    b.set_semi_transparency(0, 0);
    b.set_mask_bits(0, 0);
    b.set_texture_window(0);
    b.set_color_modulation(128, 128, 128, 0);
    b.set_texture_filter(0);
    b.set_draw_area(0, 0, kVramW - 1, kVramH - 1);
}

// Flat triangles whose edges step 0 or ±1 pixel a row, rectangles, and
// both again inside a smaller drawing area that cuts them.
inline void flat_shapes(const GpuRenderBackend &b, int x, int y) {
    b.draw_flat_rect(x, y, 50, 30, 0x7C1F);
    b.draw_flat_rect(x + 55, y + 3, 1, 1, 0x03E0);
    b.draw_flat_triangle(x + 100, y, x + 160, y, x + 100, y + 60, 0x001F);
    b.draw_flat_triangle(x + 170, y, x + 230, y, x + 230, y + 60, 0x03FF);
    b.draw_flat_triangle(x + 100, y + 70, x + 100, y + 130, x + 160, y + 130, 0x7FE0);
    b.draw_flat_triangle(x + 170, y + 70, x + 230, y + 130, x + 170, y + 130, 0x1234);
    b.draw_flat_triangle(x + 240, y, x + 280, y + 40, x + 240, y + 80, 0x4321);
    b.set_draw_area(x + 10, y + 140, x + 120, y + 200);
    b.draw_flat_rect(x, y + 130, 200, 100, 0x5555);
    b.draw_flat_triangle(x + 60, y + 150, x + 160, y + 150, x + 60, y + 250, 0x2AAA);
    b.set_draw_area(0, 0, kVramW - 1, kVramH - 1);
}

}  // namespace draw_scenes
