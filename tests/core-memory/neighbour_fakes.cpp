/*
 * Answers the calls the core makes to its neighbours, so a test can choose what the core is told
 * and then inspect what it asked for. Register accesses are appended to g_fakes.io in call order,
 * and reads then return the matching value field of g_fakes. Other entry points count calls, keep
 * their arguments, return a fixed answer or do nothing. Everything is shared through globals, so
 * fakes_reset has to run before a test sets its own values, because it overwrites them.
 */
#include "neighbour_fakes.h"

#include <cstring>

#include "core/dirty_ram_interp.h"
#include "core/fntrace.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_cycles.h"
#include "core/psx_neighbours.h"
#include "core/psx_precise_slice.h"
#include "core/traps.h"

Fakes g_fakes;

namespace {
// Appends one record; reads leave value and extra at 0. A one-byte sio_write of 5 becomes
// {"sio_write", address, 5, 1}.
void io(const char *op, uint32_t address, uint32_t value = 0, uint32_t extra = 0) {
    g_fakes.io.push_back({op, address, value, extra});
}
}  // namespace

void fakes_reset() {
    // Empties every log and counter and restores the default device answers at once, including
    // fields added to Fakes later.
    g_fakes = Fakes{};
    g_ls_mode = 0;
    g_ls_replay_active = 0;
    g_ds_recording = 0;
    // Load delay is forced on without consulting the environment; a test of the variable has to
    // set -1 after this call.
    g_psx_load_delay = 1;
    psx_cycles_reset_for_boot();
    // Resetting the request does not resize anything by itself; the size changes when the request
    // is applied, so the order matters.
    psx_ram_reset_size_request();
    psx_ram_apply_size_request();
    // Clears the full 8 MiB although the size is back to 2 MiB, so bytes written by an 8 MiB test
    // do not reappear in the next one.
    std::memset(memory_get_ram_ptr(), 0, PSX_RAM_8MB);
    std::memset(memory_get_scratchpad_ptr(), 0, PSX_SCRATCHPAD_BYTES);
    i_stat = 0;
    i_mask = 0;
    // Drops a pointer into an earlier test's CPUState, which may no longer exist.
    memory_set_sr_ptr(nullptr);
    dirty_ram_reset_for_boot();
    psx_kernel_bless_reset_for_boot();
    fntrace_set_game_range(0);
}

extern "C" {

// ------------------------------------------------------------- devices
uint32_t sio_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
void sio_advance(uint32_t) {}
uint32_t sio_read(uint32_t a) {
    io("sio_read", a);
    return g_fakes.sio_value;
}
void sio_write(uint32_t a, uint32_t v, int width) { io("sio_write", a, v, (uint32_t)width); }
void sio_tick(uint32_t n) { io("sio_tick", 0, n); }
// The record reverses the parameter order: the new mask goes into value and the old one into
// extra.
void sio_card_handoff_on_imask(uint32_t old_mask, uint32_t new_mask) {
    io("sio_card_handoff_on_imask", 0, new_mask, old_mask);
}

// Like the other distance functions here, returns the largest 32-bit value, so a minimum taken
// over several event sources is not shortened by this one.
uint32_t dma_cycles_to_internal_event(void) { return 0xFFFFFFFFu; }
uint32_t dma_cycles_to_deliverable_irq(uint32_t) { return 0xFFFFFFFFu; }
void dma_advance(uint32_t) {}
uint32_t dma_read(uint32_t a) {
    io("dma_read", a);
    return g_fakes.dma_value;
}
void dma_write(uint32_t a, uint32_t v) { io("dma_write", a, v); }
// The lane mask goes into extra, which stays 0 for the unmasked dma_write.
void dma_write_masked(uint32_t a, uint32_t v, uint32_t mask) { io("dma_write_masked", a, v, mask); }
int32_t g_dma_exec_depth = 0;
// Channel 0 is a real DMA channel, so "none" has to be -1.
int32_t g_dma_cur_ch = -1;
uint32_t g_dma_cur_madr = 0;
uint32_t g_dma_cur_bcr = 0;
uint32_t g_dma_initiator_pc = 0;

uint32_t cdrom_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
void cdrom_advance(uint32_t) {}
uint32_t cdrom_read(uint32_t a) {
    io("cdrom_read", a);
    return g_fakes.cdrom_value;
}
void cdrom_write(uint32_t a, uint32_t v) { io("cdrom_write", a, v); }
// Besides noting its place in the start order, it captures what the core's state looks like at
// this very moment; checking after the start would not show which step came first. A test has to
// dirty low RAM and the baseline page beforehand, or the two "clear" flags are true regardless.
void cdrom_notify_game_started(void) {
    g_fakes.start_actions.push_back("cdrom");
    g_fakes.cdrom_saw_started = fntrace_is_game_started() != 0;
    const uint8_t *ram = memory_get_ram_ptr();
    bool zero = true;
    for (int i = 0; i < 16; ++i) zero = zero && ram[i] == 0;
    g_fakes.cdrom_saw_low_ram_clear = zero;
    uint32_t page = g_fakes.baseline_page;
    // The bitmap holds 32 pages per word: page 37 is bit 5 of word 1.
    g_fakes.cdrom_saw_baseline_clear = !((dirty_ram_get_bitmap_word(page >> 5) >> (page & 31)) & 1u);
}
int cdrom_load_in_progress(void) { return 0; }

// The GPU calls carry no address, so the register's own address is logged to keep the records
// uniform.
uint32_t gpu_read_gpuread(void) {
    io("gpu_read_gpuread", 0x1F801810u);
    return g_fakes.gpuread_value;
}
uint32_t gpu_read_gpustat(void) {
    io("gpu_read_gpustat", 0x1F801814u);
    return g_fakes.gpustat_value;
}
// Shares the log with gpu_write_gp0, so a test can check that the source was announced before the
// word.
void gpu_set_gp0_source(uint32_t a) { io("gpu_set_gp0_source", a); }
void gpu_write_gp0(uint32_t v) { io("gpu_write_gp0", 0x1F801810u, v); }
void gpu_write_gp1(uint32_t v) { io("gpu_write_gp1", 0x1F801814u, v); }

uint32_t mdec_read(uint32_t a) {
    io("mdec_read", a);
    return g_fakes.mdec_value;
}
void mdec_write(uint32_t a, uint32_t v) { io("mdec_write", a, v); }
uint32_t spu_read(uint32_t a) {
    io("spu_read", a);
    return g_fakes.spu_value;
}
void spu_write(uint32_t a, uint32_t v) { io("spu_write", a, v); }

// Uses the same list as the CD-ROM notice, which makes their relative order visible.
void boot_state_trigger_capture(CPUState *) { g_fakes.start_actions.push_back("capture"); }

// ------------------------------------------------- interrupt controller
void psx_irq_raise(int, int) {}
void psx_irq_refresh_cause_ip2(void) { ++g_fakes.cause_refreshes; }
void psx_check_interrupts(CPUState *) { ++g_fakes.interrupt_checks; }
void psx_check_interrupts_at(CPUState *, uint32_t resume_pc) { g_fakes.checks_at.push_back(resume_pc); }
void psx_check_interrupts_dispatch_entry(CPUState *, uint32_t pc) { g_fakes.entry_checks.push_back(pc); }
void psx_rfe_escape_check(CPUState *) { ++g_fakes.rfe_checks; }
uint32_t psx_rfe_mark_escape(void) { return 0; }
void psx_restore_state_escape(void) {}
int psx_get_in_exception(void) { return g_fakes.in_exception; }
uint64_t psx_exception_setjmp_epoch(void) { return 0; }
int psx_interrupt_delivery_needed(CPUState *) { return 0; }
void interrupts_advance_cycles(uint32_t) {}
void interrupts_service_scheduled_events(void) {}
uint32_t interrupts_cycles_to_vblank(void) { return 0xFFFFFFFFu; }
uint32_t psx_spu_sample_event_cycles_to_next(void) { return 0xFFFFFFFFu; }
void psx_spu_sample_event_service(void) {}
uint32_t cycles_to_next_event(void) { return 0xFFFFFFFFu; }

// ---------------------------------------------------------------- traps
int psx_syscall(CPUState *) { return 0; }
void psx_break(CPUState *, uint32_t, uint32_t) {}
void psx_arith_overflow(CPUState *) {}
void psx_unaligned_access(CPUState *, uint32_t, uint32_t) {}
// Leaves pc at 0, unlike a target handled by dirty_ram_dispatch, which leaves the return address
// there.
void psx_unknown_dispatch(CPUState *cpu, uint32_t addr, uint32_t key) {
    g_fakes.unknown_calls.push_back({addr, key});
    cpu->pc = 0;
}
void psx_bail_record(uint32_t, uint32_t, uint32_t, uint32_t) {}

// ------------------------------------------------------- mixed dispatch
int dirty_ram_dispatch(CPUState *cpu, uint32_t target, uint32_t return_pc) {
    // Logged before the mode is checked, so declined calls show up too.
    g_fakes.mixed_calls.push_back({target, return_pc});
    if (g_fakes.mixed_mode == 0) return 0;
    // Behaves like a guest function that returns at once: pc takes ra (register 31), and no other
    // register changes.
    cpu->pc = cpu->gpr[31];
    return 1;
}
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
int g_exec_phase = 0;
// The event ring asks whether the interpreter runs (it never does here).
int dirty_ram_interp_is_active(void) { return 0; }
int dirty_ram_re954_json(char *, int) { return 0; }
int dirty_ram_xprobe_json(char *, int) { return 0; }
uint64_t g_dirty_ram_block_log_seq = 0;
DirtyRamBlockLogRecord g_dirty_ram_block_log = {};

}  // extern "C"
