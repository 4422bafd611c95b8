// Stand-in for precise slices and lockstep checks until they exist: off,
// nothing recorded or replayed, no block is ever sliced. (The bus calls the
// hooks only in a lockstep mode, which never turns on here.)
#include "core/psx_precise_slice.h"
#include "core/psx_runtime.h"

extern "C" {

int g_psx_precise_slice = 0;
int g_precise_mode = 0;
int g_ls_mode = 0;
int g_ls_replay_active = 0;
int g_ls_suppress_record = 0;

void psx_precise_slice_init_from_env(void) {}

// No slice ever fires, so the summary's counters stay 0.
uint64_t g_slice_fired = 0, g_slice_irq_taken = 0;
uint32_t g_slice_exit_pc = 0, g_slice_exit_reason = 0, g_slice_exit_iter = 0, g_slice_exit_dispatchable = 0;
uint32_t g_slice_exit_dirty = 0, g_slice_exit_in_text = 0, g_slice_exit_want = 0;
int psx_slice_block_impl(CPUState *, uint32_t, uint32_t, int) { return 0; }

uint32_t ls_read_hook(uint32_t, int, uint32_t value) { return value; }
void ls_write_hook(uint32_t, int, uint32_t) {}
void ls_shadow_record_unreplayable(void) {}
void ls_note_exception_entry(void) {}
void ls_func_enter(uint32_t, CPUState *) {}
void ls_func_exit(uint32_t, CPUState *, int) {}

}
