// Stand-in for the Vulkan renderer: this build has no Vulkan table and no
// swapchain, so g_vk_active stays 0 and no present reaches it; each entry
// point answers as a renderer whose context is not up.
#include "gpu/gpu_render.h"
#include "host/bringup_neighbours.h"
#include "host/host_neighbours.h"
#include "host/present_neighbours.h"

extern "C" const GpuRenderBackend *vk_backend_get(void) { return nullptr; }

extern "C" {
void vk_renderer_present_blank(void) {}
int vk_renderer_present_vram(int, int, int, int, unsigned, int) { return 0; }
int vk_renderer_present_wide(int, int, int, unsigned) { return 0; }
void vk_renderer_present_cpu(const uint32_t *, int, int, int, int) {}
void vk_renderer_set_present_mode(int) {}
// No present to fit to an aspect.
void vk_renderer_set_display_aspect(int, int) {}
// No swapchain can be made (the caller falls back to the software present
// path) and none is shut down.
int vk_renderer_init_context(SDL_Window *) { return 0; }
void vk_renderer_shutdown(void) {}
}
