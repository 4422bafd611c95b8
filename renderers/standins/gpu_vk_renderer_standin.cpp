// Stand-in for the Vulkan renderer: this build has no Vulkan table.
#include "gpu/gpu_render.h"

extern "C" const GpuRenderBackend *vk_backend_get(void) { return nullptr; }
