/* Video timing: frame period, line period and lines per frame of the
 * current video standard. NTSC at start-up; the GPU switches it when the
 * guest selects a standard, and vertical blank is scheduled from it. */
#ifndef PSX_CORE_PSX_VIDEO_TIMING_H
#define PSX_CORE_PSX_VIDEO_TIMING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

extern uint32_t g_psx_vblank_cycles;    /* cycles per frame */
extern uint32_t g_psx_hblank_cycles;    /* cycles per line */
extern uint32_t g_psx_lines_per_frame;

/* 1 when the standard changed (the constants are set and the generation
 * bumped), 0 when it already was the requested one. */
int psx_video_timing_set_pal(int pal);
int psx_video_timing_is_pal(void);
int psx_video_timing_generation(void);

#ifdef __cplusplus
}
#endif

#endif
