/* Precise slices and lockstep checks: the switches that the clock and the
 * idle skipper read (the ones translated code reads are declared in
 * core/psx_runtime.h) and the lockstep hooks of the bus. */
#ifndef PSX_CORE_PSX_PRECISE_SLICE_H
#define PSX_CORE_PSX_PRECISE_SLICE_H

#ifdef __cplusplus
extern "C" {
#endif

#include <stdint.h>

/* 1 while a precise slice runs. */
extern int g_precise_mode;

/* Lockstep record/replay (g_ls_mode: 0 off, 1 record, 2 replay; declared
 * in core/psx_runtime.h): the bus hooks. In record mode the read hook
 * records the value and hands it back; in replay mode it answers the
 * recorded one. g_ls_suppress_record suspends recording while above 0. */
extern int g_ls_suppress_record;
uint32_t ls_read_hook(uint32_t address, int width, uint32_t value);
void ls_write_hook(uint32_t address, int width, uint32_t value);
/* A store was captured by cache isolation: the shadow trace cannot replay. */
void ls_shadow_record_unreplayable(void);

/* Every exception entry is noted to the lockstep checks. */
void ls_note_exception_entry(void);

/* The per-function check around every translated game call made from the
 * interpreter or the mixed dispatch. */
typedef struct CPUState CPUState;
void ls_func_enter(uint32_t target, CPUState *cpu);
void ls_func_exit(uint32_t target, CPUState *cpu, int ran);

/* Reads PSX_PRECISE_SLICE once into g_psx_precise_slice. */
void psx_precise_slice_init_from_env(void);

/* What precise slices counted, for the run's closing summary: slices
 * fired and interrupts taken inside them; the last slice's exit pc, its
 * reason and iteration, and whether that pc was dispatchable, dirty, in
 * the game's text and wanted. */
extern uint64_t g_slice_fired, g_slice_irq_taken;
extern uint32_t g_slice_exit_pc, g_slice_exit_reason, g_slice_exit_iter, g_slice_exit_dispatchable;
extern uint32_t g_slice_exit_dirty, g_slice_exit_in_text, g_slice_exit_want;

#ifdef __cplusplus
}
#endif

#endif
