/* What the OpenGL renderer uses of its neighbours beyond the GPU core's
 * display (gpu/gpu.h) and the software rasteriser (gpu/gpu_sw_renderer.h):
 * the netplay interface, the mod runtime's bank batching and the host
 * frame's count. Each module implements its part (a stand-in until it
 * exists). C linkage; main thread only. */
#ifndef RENDERERS_GL_NEIGHBOURS_H
#define RENDERERS_GL_NEIGHBOURS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Non-zero while a netplay session runs (never in this build): a GPU-newer
 * VRAM is then dropped rather than read back. */
int psx_netplay_active(void);

/* 1 when semi-transparent primitives of a selected bank may share a batch:
 * bank batching on, a bank selected, mask checking off, mode 0, 1 or 3. */
int mod_texture_bank_batchable(int bank_selected, int mask_check, int mode);

/* Host frames since start: the frame number of the coherence events. */
extern uint64_t s_frame_count;

#ifdef __cplusplus
}
#endif

#endif
