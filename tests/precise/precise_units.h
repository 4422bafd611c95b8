// The hand-written translated units of the precise-slice and lockstep
// tests: a small BIOS image ("PB") with an interrupt handler and a system
// call handler, and a game unit of translated functions in this game's text
// window, each written the way the code generator writes them (the body
// protocol, the slice question at every block start).
#pragma once

#include <stdint.h>

#include "core/psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Acknowledges every line, records EPC and the slice decision its own block
 * start got, calls the game's PG_ENTRY through the interpreter's call step
 * when pb_irq_calls_game is set, RFE, back to EPC. */
#define PB_IRQ_HANDLER 0xBFC01000u
/* The system call handler (BEV set): a guest call to PG_WILD_SP, which
 * comes back with another stack, then back after the SYSCALL. */
#define PB_SYSCALL_HANDLER 0xBFC00180u
#define PB_STOP 0xBFC07000u /* pc = 0: the run ends */

/* Game functions (translated) and the guest code they were made from. */
#define PG_ENTRY 0x80180834u    /* v0 = 0x600D + pg_entry_delta, back to ra */
#define PG_WILD_SP 0x80180840u  /* sp -= 0x100, pc = 0 */
#define PG_SLICED 0x80180850u   /* one block, always asked to be sliced first */
#define PG_BLOCK 0x80180900u    /* the per-block check's block: sw t0, 0(a0); addiu t1, t1, 1; b PG_NEXT; nop */
#define PG_NEXT 0x80180910u

typedef struct PbObs {
    int irq_runs;
    uint32_t irq_epc;
    int slice_asked;   /* the handler's block start asked for a slice */
    int slice_answer;  /* and got this */
    int syscall_runs;
} PbObs;

extern PbObs pb_obs;
/* What PG_ENTRY's translation adds to the guest's v0, and whether it asks
 * the per-block check at its leader (as a build with leader hooks would). */
extern uint32_t pg_entry_delta;
extern int pg_entry_leader_hook;
extern int pb_irq_calls_game;
void pb_reset(void);

/* The per-block check's hand-written block: the leader hook, then the
 * block's effects with its store of t0 + delta (0: as the guest's sw),
 * then the next leader's hook. */
void pg_block_run(CPUState *cpu, uint32_t delta);

extern const PsxBiosBackend PB_backend;

#ifdef __cplusplus
}
#endif
