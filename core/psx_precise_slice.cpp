// Precise slices: the decision at every block start of translated code and
// the slice itself, the block run in the interpreter with an interrupt check
// before every instruction until the first delivery, then on to a pc where
// translated dispatch can take over.
//
// A delivery runs the guest's handler nested in this frame, and a thread
// switch found after it leaves by longjmp to the run loop: plain C state
// only (the landing clears g_precise_mode; the clock drops the open charges
// and the translated-function depth).
#include "core/psx_precise_slice.h"

#include <cstdint>

#include "core/dirty_ram_interp.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_cycles.h"
#include "core/psx_game_dispatch.h"
#include "core/psx_runtime.h"
#include "core/traps.h"

namespace {

constexpr uint32_t kPumpSiteSlice = 7;  // g_cosim_dirty_pump_site while a slice delivers
constexpr uint32_t kSrIEc = 1u, kSrIM2 = 1u << 10, kSoftIrqBits = 0x300u;

// Decision step 3: an interrupt pending in the controller or a software
// interrupt, outside handlers, with IEc set and either the hardware line
// or the software bits unmasked.
bool deliverable(const CPUState *cpu) {
    const uint32_t sr = cpu->cop0[PSX_COP0_SR];
    const uint32_t sw = cpu->cop0[PSX_COP0_CAUSE] & sr & kSoftIrqBits;
    if (!((i_stat & i_mask) || sw) || psx_get_in_exception()) return false;
    return (sr & kSrIEc) && ((sr & kSrIM2) || sw);
}

// Cycles from now until the next enabled interrupt source fires. The
// devices tell it from where they were last advanced, so the cycles the
// clock has run since come off.
uint32_t cycles_to_next_interrupt() {
    const uint32_t n = cycles_to_next_event();
    if (n == 0xFFFFFFFFu) return n;
    const uint64_t behind = psx_get_cycle_count() - psx_devices_synced_cycle();
    return behind >= n ? 0 : n - (uint32_t)behind;
}

// The delivery at pc: the check with pc as the safe resume pc (so pc is the
// EPC) and the slice's pump site. A handler that came back leaves cpu->pc
// at the pc to go on at, or 0 for pc itself. True when an exception was
// entered (a cooldown can still hold the interrupt back).
bool deliver(CPUState *cpu, uint32_t *pc) {
    dirty_ram_ld_delay_flush(cpu);  // a pending load completes before the exception
    cpu->pc = *pc;
    g_slice_last_first_pc = *pc;
    g_slice_last_istat = i_stat;
    g_slice_last_imask = i_mask;
    g_slice_last_sr = cpu->cop0[PSX_COP0_SR];
    g_slice_last_committed = psx_cycle_count;
    const uint64_t delivered_before = g_irq_deliver_count;
    const uint32_t saved_resume = g_dirty_safe_resume_pc, saved_site = g_cosim_dirty_pump_site;
    g_dirty_safe_resume_pc = *pc;
    g_cosim_dirty_pump_site = kPumpSiteSlice;
    psx_check_interrupts(cpu);
    g_dirty_safe_resume_pc = saved_resume;
    g_cosim_dirty_pump_site = saved_site;
    if (g_irq_deliver_count == delivered_before) {
        cpu->pc = *pc;
        return false;
    }
    ++g_slice_irq_taken;
    if (cpu->pc) {
        *pc = cpu->pc;
    } else {
        ++g_async_rfe_fire_count;  // the handler came back to pc
    }
    return true;
}

// Whether the instruction at pc was refused (its delay slot's refusal
// counts as its own); a nested run's refusal inside a system call or a
// software interrupt names another pc.
bool refused_at(uint32_t pc) {
    return g_unsupported_seen && (g_interp_unsupported_pc == pc || g_interp_unsupported_pc == pc + 4u);
}

// The slice from block_pc; always 1 (cpu->pc holds the exit pc).
int run_slice(CPUState *cpu, uint32_t block_pc, bool entry_deliverable) {
    ++g_slice_fired;
    g_slice_entry_deliverable = entry_deliverable ? 1 : 0;
    g_slice_last_block = block_pc;
    g_slice_last_first_insn = fetch_word(block_pc);
    g_slice_last_dirty = dirty_ram_is_dirty(block_pc) ? 1 : 0;
    g_slice_last_in_text = psx_game_address_in_text(block_pc);

    const int saved_precise = g_precise_mode, saved_active = g_dirty_interp_active, saved_phase = g_exec_phase;
    // The interpreter's charges land on the service point as outside
    // translated code (the block's own level is left as it was at the end).
    const int saved_defer = g_psx_cyc_bb_defer;
    g_precise_mode = 1;
    g_dirty_interp_active = 1;
    g_exec_phase = 1;
    g_psx_cyc_bb_defer = 0;
    cpu->pc = block_pc;

    uint32_t pc = block_pc, steps = 0;
    int reason = PSX_SLICE_EXIT_CAP;
    bool delivered = false;
    // The check before the first instruction (later ones follow each
    // instruction until the first delivery).
    if (deliverable(cpu)) {
        delivered = deliver(cpu, &pc);
        if (delivered) {
            if (psx_slice_pc_dispatchable(pc)) {
                reason = PSX_SLICE_EXIT_DISPATCHABLE;
                goto out;
            }
            ++steps;
        }
    }
    while (steps < PSX_SLICE_STEP_CAP) {
        g_unsupported_seen = 0;
        uint32_t next = pc + 4u;
        const int transfer = exec_one_fetched(cpu, pc, fetch_word(pc), &next);
        if (transfer && refused_at(pc)) {
            reason = PSX_SLICE_EXIT_UNSUPPORTED;  // translated dispatch meets it again at its own pc
            break;
        }
        ++g_dirty_ram_insns_run;
        uint32_t n = transfer ? cpu->pc : next;
        bool test = true;
        if (!delivered) {
            if (n && deliverable(cpu) && deliver(cpu, &n)) {
                delivered = true;
            } else {
                test = transfer != 0;  // sequential flow stays inside the block
            }
        } else {
            cpu->pc = n;
        }
        pc = n;
        if (g_psx_call_bail) {
            reason = PSX_SLICE_EXIT_CALL_BAIL;
            break;
        }
        if (test && psx_slice_pc_dispatchable(pc)) {
            reason = PSX_SLICE_EXIT_DISPATCHABLE;
            break;
        }
        ++steps;
    }

out:
    dirty_ram_ld_delay_flush(cpu);
    cpu->pc = pc;
    g_slice_exit_pc = pc;
    g_slice_exit_reason = reason;
    g_slice_exit_iter = steps;
    g_slice_exit_want = deliverable(cpu) ? 1 : 0;
    g_slice_exit_dispatchable = psx_slice_pc_dispatchable(pc);
    g_slice_exit_dirty = dirty_ram_is_dirty(pc) ? 1 : 0;
    g_slice_exit_in_text = psx_game_address_in_text(pc);
    g_precise_mode = saved_precise;
    g_dirty_interp_active = saved_active;
    g_exec_phase = saved_phase;
    g_psx_cyc_bb_defer = saved_defer;
    return 1;
}

}  // namespace

extern "C" {

uint64_t g_slice_fired = 0;
uint64_t g_slice_irq_taken = 0;
int g_slice_entry_deliverable = 0;
uint32_t g_slice_last_block = 0;
uint32_t g_slice_last_first_insn = 0;
int g_slice_last_dirty = 0;
int g_slice_last_in_text = 0;
uint32_t g_slice_last_first_pc = 0;
uint32_t g_slice_last_istat = 0;
uint32_t g_slice_last_imask = 0;
uint32_t g_slice_last_sr = 0;
uint64_t g_slice_last_committed = 0;
uint32_t g_slice_exit_pc = 0;
int g_slice_exit_reason = 0;
uint32_t g_slice_exit_iter = 0;
int g_slice_exit_want = 0;
int g_slice_exit_dispatchable = 0;
int g_slice_exit_dirty = 0;
int g_slice_exit_in_text = 0;

int psx_slice_pc_dispatchable(uint32_t pc) {
    return !psx_game_address_in_text(pc) || dirty_ram_is_dirty(pc) || psx_game_is_function_entry(pc);
}

int psx_slice_block_impl(CPUState *cpu, uint32_t block_pc, uint32_t block_cycles, int force) {
    if (!g_psx_precise_slice || g_precise_mode || psx_get_in_exception()) return 0;
    const bool now = deliverable(cpu);
    if (!now && !force && !g_psx_precise_always) {
        uint64_t budget = (uint64_t)block_cycles + (uint64_t)g_psx_precise_margin;
        if (budget > 0xFFFFFFFFu) budget = 0xFFFFFFFFu;
        if (budget < cycles_to_next_interrupt()) return 0;
    }
    return run_slice(cpu, block_pc, now);
}

}  // extern "C"
