/* Precise slices (core/psx_precise_slice.cpp). Translated code delivers
 * interrupts only at block ends; while PSX_PRECISE_SLICE is on, every block
 * start of translated code asks psx_slice_block_impl (declared in
 * core/psx_runtime.h) whether to run the block in the interpreter instead,
 * with an interrupt check before each instruction until the first delivery.
 * A block is sliced when an interrupt is deliverable at its start or the
 * next enabled interrupt source fires within its cycles (plus the margin).
 * The slice then goes on until translated dispatch can take over, and the
 * translated function leaves with that pc.
 *
 * An interrupt delivered inside a slice runs the guest's handler nested in
 * the slice's frame, which a thread switch leaves by longjmp: the frame
 * keeps plain C state only, and the run loop's landing clears
 * g_precise_mode. */
#ifndef PSX_CORE_PSX_PRECISE_SLICE_H
#define PSX_CORE_PSX_PRECISE_SLICE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reads PSX_PRECISE_SLICE and PSX_PRECISE_ALWAYS (each on when the value
 * starts with "1") and PSX_PRECISE_MARGIN (decimal cycles, a negative value
 * counts as 0) into g_psx_precise_slice and the decision's settings; main
 * calls it early (core/psx_precise_slice_settings.cpp). */
void psx_precise_slice_init_from_env(void);
/* The decision's settings as read: slice every block; cycles added to a
 * block's own before it is compared with the next interrupt's distance. */
extern int g_psx_precise_always;
extern uint32_t g_psx_precise_margin;

/* 1 while a slice runs (the clock's idle skipper and the vsync-query
 * replacement stand back then). */
extern int g_precise_mode;

/* A slice runs at most this many counted steps (instructions, and the step
 * of a delivery that did not end it). */
#define PSX_SLICE_STEP_CAP 200000u

/* Why a slice ended (g_slice_exit_reason). */
#define PSX_SLICE_EXIT_DISPATCHABLE 1 /* translated dispatch can take over at the exit pc */
#define PSX_SLICE_EXIT_UNSUPPORTED 2  /* an instruction the interpreter refuses; the exit pc is its own */
#define PSX_SLICE_EXIT_CALL_BAIL 3    /* a call bail is pending */
#define PSX_SLICE_EXIT_CAP 4          /* PSX_SLICE_STEP_CAP steps without a dispatchable pc */

/* Whether translated dispatch can take over at pc: outside the game text,
 * in dirty RAM, or at a translated function entry or resume point. */
int psx_slice_pc_dispatchable(uint32_t pc);

/* Diagnostics (the debug server's to read). Slices run and interrupts
 * delivered inside them; for the last slice: whether an interrupt was
 * deliverable at its start, its block pc, the block's first word and
 * whether the block was dirty and in the game text; for its delivery:
 * I_STAT, I_MASK, SR, the pc it was taken at and the committed clock. */
extern uint64_t g_slice_fired;
extern uint64_t g_slice_irq_taken;
extern int g_slice_entry_deliverable;
extern uint32_t g_slice_last_block;
extern uint32_t g_slice_last_first_insn;
extern int g_slice_last_dirty;
extern int g_slice_last_in_text;
extern uint32_t g_slice_last_first_pc;
extern uint32_t g_slice_last_istat;
extern uint32_t g_slice_last_imask;
extern uint32_t g_slice_last_sr;
extern uint64_t g_slice_last_committed;
/* The last exit: its pc and reason, the steps counted, whether an interrupt
 * was still deliverable there, and whether the exit pc is dispatchable,
 * dirty and in the game text. */
extern uint32_t g_slice_exit_pc;
extern int g_slice_exit_reason;
extern uint32_t g_slice_exit_iter;
extern int g_slice_exit_want;
extern int g_slice_exit_dispatchable;
extern int g_slice_exit_dirty;
extern int g_slice_exit_in_text;

#ifdef __cplusplus
}
#endif

#endif
