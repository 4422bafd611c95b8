/* The run loop, system calls and guest threads; traps, unknown dispatch
 * targets and call-bail records. (What translated code calls -- psx_syscall,
 * psx_break, psx_arith_overflow, psx_unaligned_access, psx_unknown_dispatch
 * -- is declared in core/psx_runtime.h.)
 *
 * psx_scheduler_run runs the guest until it ends. It is the target of every
 * non-local exit of guest execution: a thread switch, a snapshot restore at
 * a new pc, the end of the run and the return to the lobby leave nested
 * dispatcher loops by longjmp to it, which is why it resets the dispatch,
 * call-bail and cycle-batch state when it is jumped to. A thread switch
 * commits the cycles the abandoned code charged before it jumps (a
 * ChangeThread comes in the middle of a block), and every jump lets the
 * local cycle accumulator go before the frames that may hold it are gone.
 *
 * BIOS guest threads switch in one of two modes: the deterministic mode,
 * in which the run loop restores the new thread's context, and host-fiber
 * mode, in which every guest thread runs on a fiber of its own
 * (core/psx_fiber.h). EnterCriticalSection, ExitCriticalSection and
 * ChangeThread are done here; every other system call becomes a Syscall
 * exception into the BIOS handler.
 *
 * BREAK, arithmetic overflow, misaligned accesses and dispatch targets
 * without code end the run: the one-line "psx_crash.txt", then
 * psx_fatal_halt (the run report, exit status 1). */
#ifndef PSX_CORE_TRAPS_H
#define PSX_CORE_TRAPS_H

#include <stdint.h>

#include "core/psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------ the run loop */

/* Escape codes of the run loop. */
#define PSX_SCHED_ESC_NONE 0u
#define PSX_SCHED_ESC_SWITCH 1u    /* run the thread new_tcb */
#define PSX_SCHED_ESC_RESUME 2u    /* continue at resume_pc */
#define PSX_SCHED_ESC_END 3u
#define PSX_SCHED_ESC_LOBBY 4u
#define PSX_SCHED_ESC_FATAL 5u

typedef struct PsxSchedEscape {
    uint32_t code;
    uint32_t new_tcb;
    uint32_t resume_pc;
} PsxSchedEscape;

extern PsxSchedEscape g_sched_escape;
/* The thread to resume when the running thread's dispatch ends. */
extern uint32_t g_sched_return_tcb;
extern int g_in_scheduler_run;
/* Why pc was last cleared: 1 switch to the running thread, 2 return from a
 * fiber switch, 3 critical-section call, 4 unknown dispatch. */
extern int g_pc0_reason;

/* Runs the guest until the run ends (escape 3) or the lobby is asked for
 * (escape 4); returns 0. */
int psx_scheduler_run(CPUState *cpu);
/* Continues the run at pc from the top (after snapshot loads and rewinds);
 * never returns. A pc of 0 or 0x80000048 is fatal. */
void psx_scheduler_resume_at(uint32_t pc);
/* Commits the open cycle batch, then leaves the running guest for the run
 * loop with escape 1 and runs the thread new_tcb (already made current);
 * returns 0 only when no run loop is running. */
int psx_scheduler_escape_to_thread(uint32_t new_tcb);

int psx_scheduler_top_level_resume_active(void);
void psx_scheduler_top_level_resume_clear(void);

void psx_request_return_to_lobby(void);
int psx_return_to_lobby_requested(void);
void psx_clear_return_to_lobby(void);

/* pc != 0 and pc != 0x80000048 (the exception sentinel). */
int psx_is_dispatchable(uint32_t pc);

/* Thread mode: 1 deterministic, 0 host fibers. PSX_HLE_SCHEDULER when set
 * and non-empty (on unless it starts with '0'), else the default (1 until
 * set); decided at the first query after the default is set, then cached. */
int psx_hle_scheduler_enabled(void);
void psx_hle_scheduler_set_default(int on);

/* ------------------------------------------- thread control blocks (TCBs) */

/* A TCB in guest RAM (192 bytes): status at +0 (0x4000 in use, 0x1000
 * free), r0..r31 from +8, resume address +136, HI +140, LO +144, SR +148,
 * Cause +152. The word at 0x108 points to the block whose first word is the
 * current TCB; 0x110 and 0x114 hold the TCB array's base and size. */
#define PSX_TCB_BYTES 192u
#define PSX_TCB_IN_USE 0x4000u
#define PSX_TCB_FREE 0x1000u
#define PSX_TCB_OFF_REGS 8u
#define PSX_TCB_OFF_EPC 136u
#define PSX_TCB_OFF_HI 140u
#define PSX_TCB_OFF_LO 144u
#define PSX_TCB_OFF_SR 148u
#define PSX_TCB_OFF_CAUSE 152u

/* The current TCB (0 when 0x108 holds 0); setting it writes the word 0x108
 * points to (nothing when 0x108 holds 0). */
uint32_t psx_sched_current_tcb(CPUState *cpu);
void psx_sched_set_current_tcb(CPUState *cpu, uint32_t tcb);
/* 1 when the TCB array is set up and tcb is one of its blocks. */
int psx_sched_tcb_valid(CPUState *cpu, uint32_t tcb);

/* Saves r1..r31 (but k0), the resume address, HI, LO, SR with its KU/IE
 * stack pushed and Cause; restoring loads them back (SR popped), sets k0 to
 * the resume address and returns it. A resume address of 0x80000048 is
 * fatal either way. */
void psx_save_context_to_tcb(CPUState *cpu, uint32_t tcb, uint32_t resume_pc);
void psx_sched_save_context(CPUState *cpu, uint32_t tcb, uint32_t resume_pc);
uint32_t psx_restore_context_from_tcb(CPUState *cpu, uint32_t tcb);

/* ChangeThread's fallback (loads the current thread back, or returns from
 * the exception without one); returns psx_syscall's result. */
int psx_change_thread_fallback(CPUState *cpu, uint32_t cur);

/* One entry of the two thread rings (index = seq & 255). */
typedef struct PsxThreadCtxRecord {
    uint64_t seq;
    uint32_t frame;
    uint32_t kind; /* 0 save, 1 restore */
    uint32_t tcb, resume_pc, sp, ra, sr, epc;
} PsxThreadCtxRecord;
typedef struct PsxSchedEscapeRecord {
    uint64_t seq;
    uint32_t frame;
    uint32_t kind; /* 1 */
    uint32_t current_tcb, return_tcb, zero, pc, ra, sp;
} PsxSchedEscapeRecord;
#define PSX_THREAD_RING_SIZE 256u
extern PsxThreadCtxRecord g_thread_ctx_ring[PSX_THREAD_RING_SIZE];
extern uint64_t g_thread_ctx_seq;
extern PsxSchedEscapeRecord g_sched_escape_ring[PSX_THREAD_RING_SIZE];
extern uint64_t g_sched_escape_seq;

/* ----------------------------------------------------------------- traps */

/* Writes "psx_crash.txt" (the message and a newline), then psx_fatal_halt;
 * never returns. */
PSX_NORETURN void trap_crash(const char *message);

/* The fail-fast setting for unknown targets (PSX_FAIL_FAST_UNKNOWN_DISPATCH,
 * on unless it starts with '0'; read once). */
int psx_fail_fast_unknown_dispatch(void);

/* Shared with the interpreter's asynchronous return from exception: the
 * address a sentinel reach continues at (0 none) and its counters. */
extern uint32_t g_async_rfe_resume_pc;
extern uint64_t g_sentinel_reach_traps;
extern uint32_t g_sentinel_reach_async;
extern uint64_t g_async_rfe_fire_count;

/* ------------------------------------------------------ call-bail records */

/* Notes a host call that did not come back the way it went in. */
void psx_bail_record(uint32_t site_ra, uint32_t site_sp, uint32_t wild_pc, uint32_t guest_sp);
/* The record with the largest count (zeros when empty) and the number of
 * distinct records; null out-parameters are skipped. */
void psx_bail_ledger_top(uint32_t *site_ra, uint32_t *wild_pc, uint32_t *site_sp, uint32_t *guest_sp,
                         uint64_t *count, uint32_t *unique);
/* Empties the ledger and the first-bail latch. */
void psx_bail_ledger_reset(void);

extern uint32_t g_bail_first_site_ra, g_bail_first_wild_pc, g_bail_first_site_sp, g_bail_first_guest_sp;
extern uint32_t g_bail_first_frame, g_bail_first_in_exc;
extern int g_bail_first_latched;

/* Latches once, the first time ra becomes 1 while prev_ra was not. */
void psx_ra_tripwire(CPUState *cpu, uint32_t prev_ra, uint32_t pc, uint32_t site);
extern int g_ra_tw_latched;
extern uint32_t g_ra_tw_site, g_ra_tw_pc, g_ra_tw_prev_ra, g_ra_tw_frame, g_ra_tw_in_exc, g_ra_tw_sp;

/* The parity trace's memory reader: read_word(addr). */
uint32_t traps_parity_rw(CPUState *cpu, uint32_t addr);

#ifdef __cplusplus
}
#endif

#endif
