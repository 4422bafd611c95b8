// Stand-in for the interpreter and the mixed dispatch of game code until
// they exist: the mixed dispatch declines every target, the executed-code
// caches stay empty, no pending load, no unsupported instruction, nothing
// to report; translated code runs (phase 0), no interpreter pump is open.
#include "core/dirty_ram_interp.h"

extern "C" {

int dirty_ram_dispatch(CPUState *, uint32_t, uint32_t) { return 0; }

int g_exec_phase = 0;
int g_dirty_interp_active = 0;
uint32_t g_dirty_safe_resume_pc = 0;
uint32_t g_cosim_dirty_pump_site = 0;

uint32_t g_dirty_ram_exec_page_bitmap[DIRTY_RAM_BITMAP_WORDS] = {};
uint32_t g_dirty_ram_exec_pc_bitmap[DIRTY_RAM_PC_BITMAP_WORDS] = {};
uint32_t g_dirty_ram_dispatch_pc_bitmap[DIRTY_RAM_PC_BITMAP_WORDS] = {};
uint32_t g_dirty_ram_dispatch_seg_bitmap[3][DIRTY_RAM_PC_BITMAP_WORDS] = {};

void dirty_ram_ld_delay_discard(void) {}
void dirty_ram_irq_ambient_resync_after_restore(void) {}

uint32_t g_dirty_ram_last_unsupported_pc = 0;
uint32_t g_dirty_ram_last_unsupported_insn = 0;
const char *g_dirty_ram_last_unsupported_reason = nullptr;
uint32_t g_dirty_ram_last_unsupported_entry = 0;
uint32_t g_dirty_ram_last_unsupported_entry_ra = 0;
uint32_t g_dirty_ram_last_unsupported_entry_sp = 0;
uint32_t g_dirty_ram_last_unsupported_insns = 0;
uint64_t g_dirty_ram_unsupported_midblock = 0;

int dirty_ram_re954_json(char *, int) { return 0; }
int dirty_ram_xprobe_json(char *, int) { return 0; }

uint64_t g_dirty_ram_block_log_seq = 0;
DirtyRamBlockLogRecord g_dirty_ram_block_log = {};

}
