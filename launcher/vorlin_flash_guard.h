/* The flash guard: limits how fast the average colour of an ARGB8888
 * frame may change from one frame to the next, damping full-screen
 * flashes, and counts the flashes it saw (a large change of the average
 * reversing its direction). Frames are one 32-bit word per pixel, rows
 * stride bytes apart. A plain interface for hosts that embed the launcher
 * library; an object belongs to the thread that renders the frames. */
#ifndef PSX_LAUNCHER_VORLIN_FLASH_GUARD_H
#define PSX_LAUNCHER_VORLIN_FLASH_GUARD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VorlinFlashGuard VorlinFlashGuard;

typedef struct VorlinFlashGuardStats {
    uint64_t frames;         /* frames seen */
    uint64_t limited_frames; /* frames the guard changed */
    uint64_t flashes;        /* flashes detected */
    uint32_t largest_change; /* largest change of a channel mean */
    uint32_t holding;        /* 1 while limiting goes on after a flash */
} VorlinFlashGuardStats;

/* A guard with limit 12. */
VorlinFlashGuard *vorlin_flash_guard_create(void);
void vorlin_flash_guard_destroy(VorlinFlashGuard *guard);
/* The largest change of a channel mean per frame, clamped to 0..255; 0
 * turns the guard off. get answers 0 for a null guard. */
void vorlin_flash_guard_set_limit(VorlinFlashGuard *guard, int limit);
int vorlin_flash_guard_get_limit(const VorlinFlashGuard *guard);
/* Forgets the stored frame, the run, the direction and the hold; the
 * counters stay. */
void vorlin_flash_guard_reset(VorlinFlashGuard *guard);
/* Limits the frame in place: 1 when it changed it. 0 and nothing touched
 * for a null object or frame, a size of 0 or less, a stride below
 * 4 x width, or limit 0. */
int vorlin_flash_guard_apply(VorlinFlashGuard *guard, uint32_t *pixels, int width, int height, int stride);
/* Zeroes out, then copies the counters (zeros for a null guard). */
void vorlin_flash_guard_get_stats(const VorlinFlashGuard *guard, VorlinFlashGuardStats *out);

#ifdef __cplusplus
}
#endif

#endif
