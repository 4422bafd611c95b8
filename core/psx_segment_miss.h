/* Segment misses: dispatches of game code that missed its translated home. */
#ifndef PSX_CORE_PSX_SEGMENT_MISS_H
#define PSX_CORE_PSX_SEGMENT_MISS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The most frequent misses, at most max of them; returns the count. */
int psx_segment_miss_summary(uint32_t *pcs, uint32_t *homes, uint64_t *counts, int *kinds, int max);
uint32_t psx_segment_miss_unique(void);
uint64_t psx_segment_miss_total(void);
const char *psx_segment_miss_kind_name(int kind);

#ifdef __cplusplus
}
#endif

#endif
