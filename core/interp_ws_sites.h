/* The interpreter's widescreen site analysis: code that runs interpreted has
 * no site lists fixed at translation time, so the guest code around the
 * instruction being interpreted is looked at instead (cached per
 * instruction address while the code is unchanged). */
#ifndef PSX_CORE_INTERP_WS_SITES_H
#define PSX_CORE_INTERP_WS_SITES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CPUState CPUState;

/* Whether the function around pc has a screen-bounds cull (SLTI/SLTIU of
 * the automatic hooks). */
int ws_cull_site(uint32_t pc);
/* Whether the BLTZ at pc is a screen-cull branch. */
int ws_bltz_cull_site(uint32_t pc);
/* The backdrop preload at an ADDI/ADDIU or SPECIAL ADDU/OR: 1 when the
 * instruction's destination received a backdrop value (the instruction is
 * then complete), 0 when it is no backdrop site. */
int ws_backdrop_preload_site(CPUState *cpu, uint32_t pc, uint32_t insn);

#ifdef __cplusplus
}
#endif

#endif
