/* Vsync-query replacement: the game's vertical-blank query function, when
 * one is configured, is answered without running it. */
#ifndef PSX_CORE_PSX_VSYNC_QUERY_HLE_H
#define PSX_CORE_PSX_VSYNC_QUERY_HLE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CPUState CPUState;

/* 1 when addr is the configured query function and the replacement handled
 * it (pc set); 0 = run the translated function. */
int psx_vsync_query_hle_try(CPUState *cpu, uint32_t addr);

#ifdef __cplusplus
}
#endif

#endif
