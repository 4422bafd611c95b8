// Stand-in for the OpenGL renderer: this build has no OpenGL table.
#include "gpu/gpu_render.h"

extern "C" const GpuRenderBackend *gl_backend_get(void) { return nullptr; }

// Mod texture banks need the OpenGL raster path, which is not up here.
extern "C" int gl_renderer_texture_banks_supported(void) { return 0; }
// Deselecting (bank 0) always succeeds; no bank can be bound.
extern "C" int gl_renderer_select_texture_bank(uint32_t bank) { return bank & 0xFFFF ? 0 : 1; }
extern "C" int gl_renderer_select_texture_bank_live_clut(uint32_t bank) {
    return bank & 0xFFFF ? 0 : 1;
}
