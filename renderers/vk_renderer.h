/* The Vulkan renderer's entry points for the debug server. The renderer's
 * other entry points are declared in host/bringup_neighbours.h,
 * host/present_neighbours.h, host/netplay_frame_neighbours.h and
 * host/host_services_neighbours.h. Main thread only. */
#ifndef RENDERERS_VK_RENDERER_H
#define RENDERERS_VK_RENDERER_H

#ifdef __cplusplus
extern "C" {
#endif

/* The newest timing records of the last 256 presents (at most max of
 * them), oldest first, as a JSON array of objects with the keys f, qpc,
 * wait_us, acquire_us, present_us, alloc, alloc_kb, oneshot, submit, sync,
 * pack, blit, upload, copy, geo, tex, wide and wclr. Nothing is written at
 * or past size bytes: objects that would not fit are left out, and the
 * closing bracket and terminator always fit (from 3 bytes). The length of
 * the text. */
int vk_perf_json(char *buf, int size, unsigned max);

#ifdef __cplusplus
}
#endif

#endif
