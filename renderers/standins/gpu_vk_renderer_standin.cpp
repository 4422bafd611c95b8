// Stand-in for the rest of the Vulkan renderer: this build has no Vulkan
// table yet, so selecting Vulkan falls back to software, g_vk_active stays
// 0 and no present reaches the renderer; each present entry point answers
// as a renderer whose context is not up.
#include "gpu/gpu_render.h"
#include "host/host_neighbours.h"
#include "host/present_neighbours.h"

extern "C" const GpuRenderBackend *vk_backend_get(void) { return nullptr; }

extern "C" {
void vk_renderer_present_blank(void) {}
int vk_renderer_present_vram(int, int, int, int, unsigned, int) { return 0; }
int vk_renderer_present_wide(int, int, int, unsigned) { return 0; }
void vk_renderer_present_cpu(const uint32_t *, int, int, int, int) {}
// No present to fit to an aspect.
void vk_renderer_set_display_aspect(int, int) {}
}
