// Stand-in for the Vulkan renderer's present entry points: until its
// present path exists each answers as a renderer whose context is not up,
// so the program's Vulkan window shows nothing.
#include "host/host_neighbours.h"
#include "host/present_neighbours.h"

extern "C" {
void vk_renderer_present_blank(void) {}
int vk_renderer_present_vram(int, int, int, int, unsigned, int) { return 0; }
int vk_renderer_present_wide(int, int, int, unsigned) { return 0; }
void vk_renderer_present_cpu(const uint32_t *, int, int, int, int) {}
// No present to fit to an aspect.
void vk_renderer_set_display_aspect(int, int) {}
}
