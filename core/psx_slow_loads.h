/* Cycle-accounted slow loads: every load that leaves the inline RAM path of
 * core/psx_runtime.h (word and halfword loads outside the RAM window or
 * under a recording hook, every byte load, every LWC2, and the timing of a
 * load answered without reading). The functions themselves are declared in
 * core/psx_runtime.h.
 *
 * A load's cost is its own instruction cycle (unless an outstanding load
 * absorbs it) plus the region's base latency B, or B + 2 when no load was
 * pending before it; the load is then pending with latency B:
 *
 *   region                                        word half byte LWC2
 *   RAM window (none of the bits 0x1F800000)        5    5    5    4
 *   SPU 0x1F801C00-0x1F801FFF                      38   18   18   37
 *   CD-ROM 0x1F801800-0x1F80180F                   26   14    8   25
 *   GPU, MDEC, memory control, serial port,
 *   interrupt controller, DMA, root counters        3    3    3    2
 *   other I/O and everything else                   2    2    2    1
 *
 * The scratchpad costs nothing beyond the instruction's cycle. Switches,
 * read once (-1 until read): PSX_LOAD_DELAY ("0..." turns the load timing
 * off), PSX_MMIO_WAIT ("0..." makes every I/O row cost 2, LWC2 1),
 * PSX_POLL_PROOF (extra cycles for every slow load from the RAM window,
 * decimal, 0-65535, default 0). */
#ifndef PSX_CORE_PSX_SLOW_LOADS_H
#define PSX_CORE_PSX_SLOW_LOADS_H

#include <stdint.h>

#include "core/psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* g_psx_load_delay is declared in core/psx_runtime.h. */
extern int g_psx_mmio_wait;
extern int g_psx_poll_proof;

int psx_mmio_wait_enabled(void);
int psx_poll_proof_cycles(void);

/* Which column of the table a load uses. */
typedef enum PsxLoadKind { PSX_LOAD_WORD = 0, PSX_LOAD_HALF = 1, PSX_LOAD_BYTE = 2, PSX_LOAD_LWC2 = 3 } PsxLoadKind;
/* The base latency of a load from the address (the scratchpad answers 0). */
uint32_t psx_load_base_latency(uint32_t address, PsxLoadKind kind);

#ifdef __cplusplus
}
#endif

#endif
