/* Precise geometry values: 16.16 shadows of the screen coordinates that the
 * GTE projects, kept beside the registers and memory words that carry them,
 * so that the GPU can draw a vertex at its sub-pixel position.
 *
 * Every shadow remembers the integer word it was made for; a shadow is
 * trusted only while that word is still what the guest holds, so guest
 * changes that no hook reports (translated code's own arithmetic and
 * stores) are caught the next time the shadow is used. A generation number
 * makes every shadow stale at once.
 *
 * The shadows: the 34 CPU registers (r0-r31, HI, LO), the 32 GTE data
 * registers, the 256 words of the scratchpad and every word of 8 MiB of
 * RAM (a 40 MiB table allocated on the first enable and kept). An address
 * with any of bits 23-28 set has a shadow only in the scratchpad
 * (0x1F800000-0x1F8003FF); any other address is a RAM word through
 * g_psx_ram_mask.
 *
 * Translated code reaches the module only at the GTE (projections, SXY
 * register writes, SWC2); the interpreter and native overlays also report
 * loads, stores, COP2 transfers and, in CPU mode, the arithmetic that can
 * carry a coordinate. All C linkage; main thread only. */
#ifndef PSX_DEVICES_PGXP_H
#define PSX_DEVICES_PGXP_H

#include <stdint.h>

#include "core/psx_overlay_abi.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CPUState CPUState;

/* One shadow. x and y are the 16.16 values of the word's low half (bits
 * 0-15) and high half (bits 16-31); z the depth (SZ3 of the projection
 * that made it), 0 when none. An "exact" half holds its integer value
 * shifted left by 16 with its valid bit set. */
typedef struct PGXPValue {
    int32_t x;
    int32_t y;
    uint16_t z;
    uint16_t flags; /* PGXP_X_VALID | PGXP_Y_VALID | PGXP_Z_VALID */
    uint32_t value; /* the integer word this shadow belongs to */
    uint32_t gen;   /* current only while it equals the module's generation */
} PGXPValue;

enum { PGXP_X_VALID = 1, PGXP_Y_VALID = 2, PGXP_Z_VALID = 4 };

/* Counters since the start of the process. */
typedef struct PgxpStats {
    uint64_t lookups;             /* pgxp_get_precise_vertex calls */
    uint64_t shadow_hits;         /* answered from a memory shadow */
    uint64_t cache_hits;          /* answered from the geometry-correction cache */
    uint64_t fallbacks;           /* answered with the integer position */
    uint64_t shadow_unusable;     /* a current shadow that lacked a half or no longer matched */
    uint64_t position_mismatches; /* the precise position is not on the integer one */
    uint64_t tolerance_rejects;
    uint64_t depth_hits;          /* hits that carried a depth */
    uint64_t sxy_pushes;          /* projections pushed */
    uint64_t gte_stores;          /* SWC2 copies of a GTE shadow into memory */
} PgxpStats;

/* ---- control ------------------------------------------------------------- */

/* Tracking on or off. The first enable allocates the RAM table (when that
 * fails tracking stays off); a change makes every shadow stale (at the end
 * of a suppression when one is open). The GPU re-derives it from the
 * features that use it. */
void pgxp_set_enabled(int on);
int pgxp_enabled(void);
/* CPU mode: the arithmetic hook also follows additions, subtractions, OR
 * and 16-bit shifts. Returns the stored 0 or 1. */
int pgxp_set_cpu_mode(int on);
int pgxp_cpu_mode(void);
/* The largest fraction of a pixel above its integer position a precise
 * coordinate may have (0.5 at start); negative accepts any. */
void pgxp_set_tolerance(float tolerance);
float pgxp_tolerance(void);

/* Nested suppression of all tracking (the GTE's replay sandbox, the
 * speculative regions); begin returns the new active state (0). */
int pgxp_suppress_begin(void);
void pgxp_suppress_end(void);

/* Makes every shadow stale (deferred to the end of a suppression). */
void pgxp_invalidate_all(void);

/* Copies the counters; null does nothing. */
void pgxp_get_stats(PgxpStats *out);

/* Tracking is enabled and not suppressed; every hook below tests it first,
 * so the interpreter tests it before calling one. */
extern int g_pgxp_active;

/* ---- the interpreter's and native overlays' reports ------------------------ */

/* Each after the instruction's own effect (cpu is not read): a load (value =
 * what rt received), a store (value = the stored register), arithmetic that
 * can carry a coordinate (result, then the operands: rs and rt for register
 * additions, subtractions and OR; rt and rs for shifts; rs and the
 * immediate for ADDI, ADDIU, ORI; the moved value for MFHI..MTLO; 0, 0 for
 * LUI), MULT..DIVU, and the COP2 transfers (address 0 for MFC2, CFC2,
 * MTC2). */
void psx_pgxp_load(CPUState *cpu, uint32_t insn, uint32_t address, uint32_t value);
void psx_pgxp_store(CPUState *cpu, uint32_t insn, uint32_t address, uint32_t value);
void psx_pgxp_alu(CPUState *cpu, uint32_t insn, uint32_t result, uint32_t a, uint32_t b);
void psx_pgxp_muldiv(CPUState *cpu, uint32_t insn, uint32_t hi, uint32_t lo);
void psx_pgxp_cop2(CPUState *cpu, uint32_t insn, uint32_t value, uint32_t address);

/* The five reports as native overlay code reaches them (slot 43 of the
 * overlay callback table). */
extern const PsxPgxpHooks pgxp_hooks_table;

/* ---- the GTE's side ---------------------------------------------------------- */

/* A projection's precise result: 16.16 screen X and Y, its depth and the
 * packed integer SXY2; the SXY shadows shift like the screen FIFO. */
void pgxp_gte_push_sxy(int32_t x, int32_t y, uint32_t z, uint32_t sxy);
/* A GTE data register received a plain integer (also while tracking is
 * off; not while suppressed). */
void pgxp_gte_reg_written(uint32_t reg, uint32_t value);
/* SWC2 of GTE register reg to the guest address from translated code. */
void pgxp_store_gte_reg(uint32_t address, uint32_t reg);
/* The precise 16.16 value of SXY0..SXYP (index 0-3): 1 when its shadow is
 * current with both halves precise and, with check non-zero, still shadows
 * word. */
int pgxp_get_gte_sxy(uint32_t index, int32_t *x, int32_t *y);
int pgxp_get_gte_sxy_checked(uint32_t index, uint32_t word, int check, int32_t *x, int32_t *y);

/* ---- the GPU's side ------------------------------------------------------------ */

/* The precise position of a vertex word read from guest address (0xFFFFFFFF
 * when it has none) whose integer coordinates are x and y: 2 from a memory
 * shadow, 1 from the geometry-correction cache, 0 for the integer position.
 * px, py (16.16) and pz (the depth or 0) are always filled. */
int pgxp_get_precise_vertex(uint32_t address, uint32_t word, int x, int y, int32_t *px, int32_t *py,
                            uint16_t *pz);
/* The precise value of a memory word still holding word, both halves
 * precise: x, y and z (0 without a depth) through the non-null pointers;
 * 1 only with a non-zero depth. */
int pgxp_load_precise_word(uint32_t address, uint32_t word, int32_t *x, int32_t *y, uint16_t *z);

/* ---- test and debug accessors ------------------------------------------------------ */

uint32_t pgxp_test_generation(void);
void pgxp_test_set_generation(uint32_t gen);
int pgxp_test_suppress_depth(void);
int pgxp_test_active(void);
/* SXY shadow index (0-3) := {x, y, z, flags 7 with a depth else 3, value},
 * current or stale (generation 0). */
void pgxp_test_seed_gte_sxy(uint32_t index, uint32_t value, int32_t x, int32_t y, uint16_t z, int current);
/* valid: current with at least one half precise. */
void pgxp_test_get_gte_sxy(uint32_t index, uint32_t *value, int32_t *x, int32_t *y, uint16_t *z, int *valid);
/* Copies of one shadow: CPU register reg (0-31, 32 HI, 33 LO), GTE data
 * register reg (0-31), or the memory word at address; 0 (nothing copied)
 * for a number out of range or an address without a shadow. */
int pgxp_test_gpr_shadow(uint32_t reg, PGXPValue *out);
int pgxp_test_gte_shadow(uint32_t reg, PGXPValue *out);
int pgxp_test_memory_shadow(uint32_t address, PGXPValue *out);

#ifdef __cplusplus
}
#endif

#endif
