// See host/vram_readback.h.
#include "host/vram_readback.h"

#include "host/netplay_frame_neighbours.h"
#include "host/present_neighbours.h"
#include "host/startup_globals.h"

// Tests each flag on its own, so each active hardware renderer is asked to sync the CPU copy.
extern "C" void host_vram_make_cpu_copy_current(void) {
    if (g_gl_active) gl_renderer_sync_cpu();
    if (g_vk_active) vk_renderer_sync_cpu();
}
