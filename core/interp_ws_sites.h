/* The interpreter's widescreen site analysis: code that runs interpreted has
 * no site lists fixed at translation time, so the guest code around the
 * instruction being interpreted is looked at instead. Each answer is cached
 * per instruction address (8,192 entries per analysis, indexed by
 * (pc >> 2) & 0x1FFF) and stays valid while the address, the code
 * generation g_dirty_ram_code_gen and the word in RAM there are unchanged.
 *
 * The code window of an analysis: the RAM words from max(phys, 512) - 512
 * up to min(RAM size, phys + 512) (+ 4 for the backdrop analysis); for
 * phys >= 512 the instruction is word 128 of it. Main thread only. */
#ifndef PSX_CORE_INTERP_WS_SITES_H
#define PSX_CORE_INTERP_WS_SITES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CPUState CPUState;

/* Whether the code around pc has a screen-bounds cull (a width and a
 * height compare), for the automatic SLTI/SLTIU hooks. */
int ws_cull_site(uint32_t pc);
/* Whether the BLTZ at pc is a screen-cull branch in such code. */
int ws_bltz_cull_site(uint32_t pc);
/* The backdrop preload at an ADDI/ADDIU or SPECIAL ADDU/OR, while
 * psx_ws_backdrop_preload() is on: at a backdrop site the destination
 * receives the backdrop preload value of the instruction's own value, the
 * backdrop ring an entry, and, with 1 <= s7 <= 256, the backdrop display
 * list's range g_ws_backdrop_lo/hi is noted from s4. 1 when it did (the
 * instruction is then complete), 0 when pc is no backdrop site. */
int ws_backdrop_preload_site(CPUState *cpu, uint32_t pc, uint32_t insn);

/* The backdrop kind of the instruction at physical address phys, word
 * (phys - start) / 4 of the n words of window (which begins at physical
 * start): 0 no site; 1 the lower and 2 the upper bound of a background
 * window around the camera x (the halfword at 0x1F800176) divided by 80,
 * with *aux (optional) the distance of the two bounds' offsets. The
 * division is the game's MULT by 0x66666667, MFHI and SRA by 5; its
 * quotient's two ADDI/ADDIU (or moves) with different immediates are the
 * sites, the smaller immediate kind 1. */
int psx_ws_backdrop_kind_at(const uint32_t *window, int n, uint32_t start, uint32_t phys, int16_t *aux);

#ifdef __cplusplus
}
#endif

#endif
