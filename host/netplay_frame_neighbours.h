/* What the netplay barrier and presentation use of the hardware renderers
 * that has no header of its own here (each renderer implements its part, a
 * stand-in until it exists): the Vulkan renderer's CPU copy, and the
 * OpenGL renderer's GPU copy restaged from the CPU one and its present
 * cache dropped. All C linkage; emulation thread only. */
#ifndef PSX_HOST_NETPLAY_FRAME_NEIGHBOURS_H
#define PSX_HOST_NETPLAY_FRAME_NEIGHBOURS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the CPU copy of VRAM current. */
void vk_renderer_sync_cpu(void);
/* The GPU copy of VRAM made equal to the CPU copy again. */
void gl_renderer_restage_vram_after_savestate(void);
/* Every present cache forgotten: the next presents redraw. */
void gl_renderer_invalidate_present(void);

#ifdef __cplusplus
}
#endif

#endif
