/* The frame blend: each ARGB8888 frame mixed with the previous one (the
 * per-byte average, alpha included), a cheap cure for sprites that flicker
 * on alternate frames. Frames are one 32-bit word per pixel, rows stride
 * bytes apart. A plain interface for hosts that embed the launcher
 * library; an object belongs to the thread that renders the frames. */
#ifndef PSX_LAUNCHER_VORLIN_FRAME_BLEND_H
#define PSX_LAUNCHER_VORLIN_FRAME_BLEND_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VorlinFrameBlend VorlinFrameBlend;

VorlinFrameBlend *vorlin_frame_blend_create(void);
void vorlin_frame_blend_destroy(VorlinFrameBlend *blend);
/* Forgets the stored frame. */
void vorlin_frame_blend_reset(VorlinFrameBlend *blend);
/* Blends the frame with the previous input and stores this input: 1 when
 * it blended, 0 when it only stored (first frame, new size) or refused (a
 * null object or frame, a size of 0 or less, a stride below 4 x width). */
int vorlin_frame_blend_apply(VorlinFrameBlend *blend, uint32_t *pixels, int width, int height, int stride);
/* Blends with the stored frame and keeps it: 1 when it blended; a new size
 * clears the stored frame. */
int vorlin_frame_blend_apply_holding(VorlinFrameBlend *blend, uint32_t *pixels, int width, int height, int stride);

#ifdef __cplusplus
}
#endif

#endif
