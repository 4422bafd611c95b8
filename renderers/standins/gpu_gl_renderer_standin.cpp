// Stand-in for the OpenGL renderer: this build has no OpenGL table and no
// OpenGL context, so g_gl_active stays 0 and no present reaches it; each
// entry point answers as a renderer without a context.
#include "gpu/gpu_render.h"
#include "host/present_neighbours.h"

extern "C" const GpuRenderBackend *gl_backend_get(void) { return nullptr; }

// Mod texture banks need the OpenGL raster path, which is not up here.
extern "C" int gl_renderer_texture_banks_supported(void) { return 0; }
// Deselecting (bank 0) always succeeds; no bank can be bound.
extern "C" int gl_renderer_select_texture_bank(uint32_t bank) { return bank & 0xFFFF ? 0 : 1; }
extern "C" int gl_renderer_select_texture_bank_live_clut(uint32_t bank) {
    return bank & 0xFFFF ? 0 : 1;
}

// The present paths: nothing to flush, sync or show without a context.
extern "C" {
void gl_renderer_flush_cpu_uploads(void) {}
void gl_renderer_sync_cpu(void) {}
void gl_renderer_present_blank(void) {}
int gl_renderer_present_hold_last(void) { return 0; }
void gl_renderer_present_vram(int, int, int, int, int, int) {}
int gl_renderer_present_wide_fbo(int, int, int, int) { return 0; }
void gl_renderer_present(const uint32_t *, int, int, int, int, int) {}
void gl_renderer_set_fmv_filter(unsigned) {}
void gl_renderer_set_interpolation_suspended(int) {}
void gl_renderer_set_interpolation(int, int, double, double, double) {}
int gl_renderer_set_swap_interval(int) { return 0; }
}
