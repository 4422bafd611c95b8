// The hand-written translated units of the core-exceptions tests: a small
// BIOS image ("XB") whose functions follow the body protocol and stand for
// the guest's exception handlers, two ping-pong threads, a chain of threads
// and a worker that takes a million interrupts. What each function saw is
// left in xb_obs for the tests.
#pragma once

#include <stdint.h>

#include "core/psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Entry points (guest addresses). */
#define XB_BEV_HANDLER 0xBFC00180u   /* the ROM exception vector */
#define XB_HANDLER 0xBFC01000u       /* the default RAM vector points here */
#define XB_HANDLER_RESTART 0xBFC01100u /* where a restore-state escape restarts the handler */
#define XB_HANDLER_FAR 0xBFC08000u   /* reached through a sign-extended ADDIU */
#define XB_CHARGE_THREAD 0xBFC09000u /* charges mid-block, then ChangeThread to xb_switch_to */
#define XB_CHARGE_THREAD_RESUME 0xBFC09010u
#define XB_THREAD_A 0xBFC02000u
#define XB_THREAD_A_RESUME 0xBFC02010u
#define XB_THREAD_B 0xBFC03000u
#define XB_THREAD_B_RESUME 0xBFC03010u
#define XB_SOAK_WORKER 0xBFC04000u
#define XB_CHAIN_THREAD 0xBFC06000u  /* ChangeThread to the TCB in s1, forever */
#define XB_RUN_ONCE 0xBFC07000u      /* marks that it ran and stops */
#define XB_IRQ_THREAD 0xBFC05000u    /* two blocks, each ending in an interrupt check */
#define XB_RAM_VECTOR 0x80000080u    /* a syscall exception's RAM vector, as code */

/* What the handler does before it returns. */
enum XbHandlerMode {
    XB_ACK_ALL = 0,       /* acknowledges every pending line, RFE, jr k0 */
    XB_ACK_NONE = 1,      /* acknowledges nothing, RFE, jr k0 */
    XB_ACK_SIO = 2,       /* acknowledges only line 7 */
    XB_CLOBBER = 3,       /* acknowledges all, overwrites r1-r31, HI, LO */
    XB_NO_RFE = 4,        /* acknowledges all, sets SR to xb_handler_sr, stops without RFE */
    XB_RESTORE_STATE = 5, /* acknowledges all, leaves through a restore-state escape */
    XB_SWITCH_THREAD = 6, /* acknowledges all, makes xb_switch_to the current TCB, RFE */
    XB_ACK_VBLANK = 7,    /* acknowledges only line 0 */
    XB_NESTED = 8,        /* first run: enables interrupts and takes a CD-ROM one inside */
    XB_LONG = 9           /* acknowledges all, then runs xb_long_blocks blocks of xb_long_block_cycles */
};

typedef struct XbObs {
    int handler_runs;
    int bev_runs;
    int far_runs;
    int restart_runs;
    uint32_t epc, sr, cause, k0, at;
    int in_exception;
    uintptr_t handler_frame;      /* the handler's host frame at its last run */
    uintptr_t handler_frame_min, handler_frame_max;
    int ram_vector_runs;          /* the code at 0x80000080 (syscall exceptions) */
    uint32_t ram_vector_epc, ram_vector_cause, ram_vector_sr;
    int run_once_runs;
    int irq_thread_blocks;        /* blocks of XB_IRQ_THREAD that finished */
    int inner_nest_depth;         /* psx_exception_nest_depth() in the nested run */
    uint32_t inner_epc;           /* EPC given to the nested run */
    int outer_resumed;            /* the outer run went on after the nested one */
    uint32_t long_vblank_distance; /* interrupts_cycles_to_vblank() at the end of an XB_LONG run */
    uint64_t run_once_clock;      /* psx_get_cycle_count() when XB_RUN_ONCE started */
    int run_once_acc_attached;    /* a local cycle accumulator was installed then */
    uint64_t charge_clock;        /* psx_get_cycle_count() right before XB_CHARGE_THREAD's ChangeThread */
    int charge_resumes;           /* XB_CHARGE_THREAD came back after its ChangeThread */
} XbObs;

extern XbObs xb_obs;
extern int xb_handler_mode;
extern uint32_t xb_handler_sr;
extern uint32_t xb_switch_to;      /* the TCB XB_SWITCH_THREAD makes current */
void xb_reset(void);

/* Ping-pong threads: A and B switch to each other through ChangeThread;
 * every resume after a switch counts; at the limit both stop. */
extern uint32_t xb_tcb_a, xb_tcb_b;
extern int xb_switches, xb_switch_limit, xb_done;
typedef struct XbThreadProbe {
    int resumes;
    uintptr_t frame_first, frame_min, frame_max;
    int depth_first, depth_min, depth_max;    /* g_psx_dispatch_depth at resume */
    int defer_first, defer_min, defer_max;    /* g_psx_cyc_bb_defer at resume */
} XbThreadProbe;
extern XbThreadProbe xb_probe_a, xb_probe_b;

/* The soak: the worker takes xb_soak_rounds interrupts, one per block end,
 * cycling the handler through xb_soak_modes; rounds whose dispatch or defer
 * depth differed after the delivery are counted. */
extern int xb_soak_rounds;
extern int xb_soak_modes[4];
extern int xb_soak_mode_count;
extern int xb_soak_delivered;
extern int xb_soak_depth_mismatch;
extern int xb_soak_defer_mismatch;
extern uintptr_t xb_soak_worker_frame;

/* The chain: each thread switches to the TCB held in its s1 register. */
extern int xb_chain_started;

/* XB_LONG: the blocks the handler runs and the cycles each charges. */
extern int xb_long_blocks;
extern uint32_t xb_long_block_cycles;

/* XB_CHARGE_THREAD: the cycles its first block charges before the
 * ChangeThread, and whether they go through a local accumulator that lives
 * in the thread function's frame. */
extern uint32_t xb_charge_cycles;
extern int xb_charge_via_acc;

extern const PsxBiosImage xb_image;
extern const PsxBiosBackend XB_backend;

#ifdef __cplusplus
}
#endif
