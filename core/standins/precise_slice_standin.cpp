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
int psx_slice_block_impl(CPUState *, uint32_t, uint32_t, int) { return 0; }

uint32_t ls_read_hook(uint32_t, int, uint32_t value) { return value; }
void ls_write_hook(uint32_t, int, uint32_t) {}
void ls_shadow_record_unreplayable(void) {}
void ls_note_exception_entry(void) {}
void ls_func_enter(uint32_t, CPUState *) {}
void ls_func_exit(uint32_t, CPUState *, int) {}

}
