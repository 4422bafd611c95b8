/* Precise geometry values: 16.16 shadows of the screen coordinates that the
 * GTE projects, kept beside the registers and memory words that carry them.
 * The GTE's side of the interface. */
#ifndef PSX_DEVICES_PGXP_H
#define PSX_DEVICES_PGXP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A projection's precise result: 16.16 screen X and Y, its depth and the
 * packed integer SXY2. */
void pgxp_gte_push_sxy(int32_t x, int32_t y, uint32_t z, uint32_t sxy);
/* A GTE data register received a plain integer. */
void pgxp_gte_reg_written(uint32_t reg, uint32_t value);
/* SWC2 of GTE register reg to the guest address. */
void pgxp_store_gte_reg(uint32_t address, uint32_t reg);

/* Tracking is enabled and not suppressed; every hook below tests it first,
 * so the interpreter tests it before calling one. */
extern int g_pgxp_active;

/* The interpreter's and native overlays' reports, each after the
 * instruction's own effect: a load (value = what rt received), a store
 * (value = the stored register), arithmetic that can carry a coordinate
 * (a, b the operands as the instruction names them), MULT..DIVU, and the
 * COP2 transfers (address 0 for MFC2, CFC2, MTC2). */
typedef struct CPUState CPUState;
void psx_pgxp_load(CPUState *cpu, uint32_t insn, uint32_t address, uint32_t value);
void psx_pgxp_store(CPUState *cpu, uint32_t insn, uint32_t address, uint32_t value);
void psx_pgxp_alu(CPUState *cpu, uint32_t insn, uint32_t result, uint32_t a, uint32_t b);
void psx_pgxp_muldiv(CPUState *cpu, uint32_t insn, uint32_t hi, uint32_t lo);
void psx_pgxp_cop2(CPUState *cpu, uint32_t insn, uint32_t value, uint32_t address);

/* The video settings: precise tracking of CPU arithmetic on or off (the
 * stored 0 or 1 is returned), and the tolerance of precise values. */
int pgxp_set_cpu_mode(int on);
void pgxp_set_tolerance(float tolerance);

/* Nested suppression of all tracking; begin returns the new active state. */
int pgxp_suppress_begin(void);
void pgxp_suppress_end(void);

/* Tracking on or off (the GPU re-derives it from the features that use it). */
void pgxp_set_enabled(int on);
/* The precise 16.16 value of SXY0..SXYP (index 0-3): 1 when its shadow is
 * current with both halves precise and, with check non-zero, still shadows
 * word. */
int pgxp_get_gte_sxy_checked(uint32_t index, uint32_t word, int check, int32_t *x, int32_t *y);
/* The precise value of a memory word still holding word: 1 with a depth. */
int pgxp_load_precise_word(uint32_t address, uint32_t word, int32_t *x, int32_t *y, uint16_t *z);
/* Makes every shadow stale (deferred while suppressed). */
void pgxp_invalidate_all(void);

#ifdef __cplusplus
}
#endif

#endif
