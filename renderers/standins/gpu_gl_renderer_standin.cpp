// Stand-in for the OpenGL renderer: this build has no OpenGL table.
#include "gpu/gpu_render.h"

extern "C" const GpuRenderBackend *gl_backend_get(void) { return nullptr; }

// Mod texture banks need the OpenGL raster path, which is not up here.
extern "C" int gl_renderer_texture_banks_supported(void) { return 0; }
