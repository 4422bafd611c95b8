// The mixed dispatch of game code: per target, translated code while its
// RAM still matches what was translated, else a native overlay shard, else
// the interpreter's instruction loop until translated code can take over
// again; the native-call step of interpreted JAL/JALR, the call contract,
// and the interrupt pumps that keep interrupts coming while interpreting.
//
// Interrupt handlers run nested inside the pumps and guest longjmps cross
// these frames: plain C state only, and everything the loop keeps in locals
// is re-read after a pump.
#include <cstdint>
#include <cstdlib>

#include "core/dirty_ram_exec.h"
#include "core/dirty_ram_interp.h"
#include "core/fntrace.h"
#include "core/interrupts.h"
#include "core/kernel_patch_ranges.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_game_dispatch.h"
#include "core/psx_lockstep.h"
#include "core/psx_neighbours.h"
#include "core/psx_precise_slice.h"
#include "core/psx_segment_miss.h"
#include "core/traps.h"

namespace {

constexpr uint32_t kInsnGuard = 1000000;     // a run yields after this many instructions
constexpr uint64_t kPumpGap = 4095;          // exit pumps once more than this ran unpumped
constexpr uint64_t kDebugPollEvery = 4096;   // interpreted instructions between debug-server polls
constexpr uint32_t kLowRam = 0x10000;        // the kernel area
constexpr uint32_t kSiteA954 = 0x8001A954u;
constexpr uint32_t kSite6264 = 0x80046264u;
constexpr const char *kRecursionMessage =
    "dispatch recursion guard tripped \xE2\x80\x94 runaway self-call (see dispatch_depth + dirty_block cycle for "
    "the recursing PC)";

// Pump sites (g_cosim_dirty_pump_site).
constexpr uint32_t kSiteTransfer = 1, kSiteReturn = 2, kSiteClean = 3, kSiteGuard = 4, kSiteCall = 5, kSiteExit = 6;

int s_recursion_limit = -1;
int s_recursion_tripped = 0;
int s_entry_poll_env = -1;

int recursion_limit() {
    if (s_recursion_limit < 0) {
        const char *v = std::getenv("PSX_RECURSION_LIMIT");
        long n = 256;
        if (v && v[0]) n = std::strtol(v, nullptr, 10);
        if (n < 32) n = 32;
        if (n > 0x7FFFFFFFL) n = 0x7FFFFFFFL;
        s_recursion_limit = (int)n;
    }
    return s_recursion_limit;
}

bool entry_poll_on() {
    if (s_entry_poll_env < 0) {
        const char *v = std::getenv("PSX_DIRTY_ENTRY_POLL");
        s_entry_poll_env = (v && v[0] == '0') ? 0 : 1;
    }
    return s_entry_poll_env == 1;
}

// The physical address, through the RAM mask inside the RAM window.
inline uint32_t phys_of(uint32_t addr) {
    uint32_t p = addr & 0x1FFFFFFFu;
    if (!(addr & 0x1F800000u)) p &= g_psx_ram_mask;
    return p;
}

// Whether an interrupt (or a thread switch) would be taken now: a pending
// load completes before the exception, so it is committed first.
bool delivery_ahead(CPUState *cpu) {
    const uint32_t sr = cpu->cop0[PSX_COP0_SR];
    if ((cpu->cop0[PSX_COP0_CAUSE] & sr & 0x300u) && (sr & 1u)) return true;
    return psx_interrupt_delivery_needed(cpu) != 0;
}

// The pump: the interrupt check at a resume pc, unless one already ran at
// this cycle for it. 0: go on at pc (cpu->pc = pc); 1: an interrupt, a
// thread switch or a call bail took control elsewhere (cpu->pc says where).
// The exit pumps (sites 4 and 6) put a zeroed pc back without counting it.
int pump(CPUState *cpu, uint32_t pc, uint32_t site) {
    g_dirty_last_pump_insns = g_dirty_ram_insns_run;
    if (!psx_interrupts_checked_at_current_cycle(pc)) {
        if (g_dirty_ram_ld_delay.armed && delivery_ahead(cpu)) interp_ld_commit(cpu);
        const uint32_t saved_pc = g_dirty_safe_resume_pc, saved_site = g_cosim_dirty_pump_site;
        g_dirty_safe_resume_pc = pc;
        g_cosim_dirty_pump_site = site;
        cpu->pc = pc;
        psx_check_interrupts(cpu);
        g_dirty_safe_resume_pc = saved_pc;
        g_cosim_dirty_pump_site = saved_site;
        const uint32_t now = cpu->pc;
        if (now == 0) {
            if (site != kSiteGuard && site != kSiteExit) ++g_async_rfe_fire_count;  // the handler came back to pc
        } else if ((now ^ pc) & 0x1FFFFFFFu) {
            return 1;
        }
    }
    cpu->pc = pc;
    return g_psx_call_bail ? 1 : 0;
}

// Translated game code, nested inside the interpreter or the mixed dispatch.
int enter_compiled(CPUState *cpu, uint32_t target) {
    interp_ld_commit(cpu);
    ++g_mixed_depth;
    ls_func_enter(target, cpu);
    const int saved_phase = g_exec_phase;
    g_exec_phase = 3;
    const int ran = psx_dispatch_game_compiled(cpu, target);
    g_exec_phase = saved_phase;
    ls_func_exit(target, cpu, ran);
    --g_mixed_depth;
    return ran;
}

// The call/return watch's outcome codes after a native callee: a bail, a
// pc left behind, a broken contract, and going on (0x100 added when the
// pump after it redirected).
struct NativeCallCodes {
    uint32_t bail, pc_left, broken, continued;
};
constexpr NativeCallCodes kCompiledCodes = {2, 3, 4, 5};
constexpr NativeCallCodes kOverlayCodes = {7, 8, 9, 10};

// A native callee came back: the outcome of the interpreted call.
int after_native_call(CPUState *cpu, uint32_t ret, uint32_t sp0, uint32_t *next, int slot,
                      const NativeCallCodes &codes) {
    if (g_psx_call_bail) {
        dirty_ram_callret_end(slot, cpu, codes.bail);
        return INTERP_TRANSFER;
    }
    if (cpu->pc != 0) {
        dirty_ram_callret_end(slot, cpu, codes.pc_left);
        return INTERP_TRANSFER;
    }
    if (psx_call_contract(cpu, ret, sp0)) {
        dirty_ram_callret_end(slot, cpu, codes.broken);
        return INTERP_TRANSFER;
    }
    if (pump(cpu, ret, kSiteCall)) {
        dirty_ram_callret_end(slot, cpu, 0x100 + codes.continued);
        return INTERP_TRANSFER;
    }
    cpu->pc = 0;
    *next = ret;
    dirty_ram_callret_end(slot, cpu, codes.continued);
    return INTERP_NEXT;
}

void latch_pc_zero(CPUState *cpu, uint32_t target) {
    ++g_pczero_count;
    DirtyRamPcZeroRecord &z = g_dirty_ram_pczero;
    if (z.latched) return;
    z.latched = 1;
    z.ra = cpu->gpr[31];
    z.target = target;
    z.in_exception = (uint32_t)psx_get_in_exception();
    z.async_resume_pc = g_async_rfe_resume_pc;
    z.safe_resume_pc = g_dirty_safe_resume_pc;
}

void note_last_unsupported(const char *reason, uint32_t pc, uint32_t insn, uint32_t insns, uint32_t target,
                           uint32_t sp, uint32_t ra) {
    g_dirty_ram_last_unsupported_reason = reason;
    g_dirty_ram_last_unsupported_pc = pc;
    g_dirty_ram_last_unsupported_insn = insn;
    g_dirty_ram_last_unsupported_insns = insns;
    g_dirty_ram_last_unsupported_entry = target;
    g_dirty_ram_last_unsupported_entry_sp = sp;
    g_dirty_ram_last_unsupported_entry_ra = ra;
}

// The instruction loop from target: the pc at which it stopped (cpu->pc
// holds it too), the instructions it ran in *run_out; -1 when the first
// instruction was refused (not handled).
int64_t run_interpreter(CPUState *cpu, uint32_t target, uint32_t return_pc, bool in_text, uint32_t *run_out) {
    const uint32_t entry_sp = cpu->gpr[29], entry_ra = cpu->gpr[31];
    const bool start_low = phys_of(target) < kLowRam;
    uint32_t pc = target;
    uint32_t page = phys_of(pc) >> DIRTY_RAM_PAGE_SHIFT;
    bool page_dirty = dirty_ram_is_dirty(pc) != 0;
    // Sequential flow inside a page that needs none of the checks below
    // (dirty, above the kernel area, not a text run) just goes on.
    const uint32_t kLowPages = kLowRam >> DIRTY_RAM_PAGE_SHIFT;
    bool plain_page = page_dirty && !in_text && page >= kLowPages;
    uint32_t run = 0;
    for (;;) {
        if (INTERP_UNLIKELY(run >= kInsnGuard)) {
            // An endless loop yields with its pc kept, so that the
            // dispatcher regains control and interrupts are pumped.
            note_last_unsupported("instruction guard", pc, interp_fetch(pc), run, target, entry_sp, entry_ra);
            ++g_dirty_ram_guard_yields;
            cpu->pc = pc;
            g_dirty_interp_chain_target = pc;
            interp_ld_commit(cpu);
            if (g_dirty_ram_insns_run - g_dirty_last_pump_insns > kPumpGap) pump(cpu, pc, kSiteGuard);
            break;
        }
        const uint32_t insn = interp_fetch(pc);
        uint32_t next = pc + 4;
        const int r = interp_exec_body<false>(cpu, pc, insn, &next);
        if (INTERP_UNLIKELY(r == INTERP_REFUSED)) {
            if (run == 0) {
                interp_ld_commit(cpu);
                *run_out = 0;
                return -1;
            }
            note_last_unsupported(g_interp_unsupported_reason, g_interp_unsupported_pc, g_interp_unsupported_insn,
                                  run, target, entry_sp, entry_ra);
            ++g_dirty_ram_unsupported_midblock;
            interp_ld_commit(cpu);
            cpu->pc = 0;
            break;
        }
        ++run;
        ++g_dirty_ram_insns_run;

        // MTC0 to SR or Cause that leaves a software interrupt deliverable.
        if (INTERP_UNLIKELY((insn & 0xFFE00000u) == 0x40800000u)) {
            const uint32_t rd = (insn >> 11) & 31u, sr = cpu->cop0[PSX_COP0_SR];
            if ((rd == PSX_COP0_SR || rd == PSX_COP0_CAUSE) && (cpu->cop0[PSX_COP0_CAUSE] & sr & 0x300u) &&
                (sr & 1u)) {
                const uint32_t n = r == INTERP_NEXT ? next : cpu->pc;
                interp_ld_commit(cpu);
                cpu->pc = n;
                const uint32_t saved = g_dirty_safe_resume_pc;
                g_dirty_safe_resume_pc = n;
                psx_check_interrupts(cpu);
                g_dirty_safe_resume_pc = saved;
                if (cpu->pc != 0 && ((cpu->pc ^ n) & 0x1FFFFFFFu)) break;
                cpu->pc = r == INTERP_NEXT ? 0 : n;
            }
        }

        if (INTERP_LIKELY(r == INTERP_NEXT)) {
            const uint32_t n = next;
            if (return_pc && n == return_pc) {  // a host call's return address
                interp_ld_commit(cpu);
                pump(cpu, n, kSiteReturn);
                break;
            }
            if (INTERP_LIKELY(plain_page && ((n ^ pc) & ~0xFFFu) == 0)) {
                pc = n;
                continue;
            }
            const uint32_t np = phys_of(n);
            if (INTERP_UNLIKELY(np < kLowRam) && !g_dirty_ram_ld_delay.armed && psx_kernel_patch_range_ends_at(np) &&
                psx_kernel_bless_dispatchable(np)) {  // back into blessed kernel code
                ++g_dirty_ram_native_handoffs;
                cpu->pc = n;
                break;
            }
            if (in_text && psx_game_text_native_ok_full(n) && interp_enter_compiled(cpu, n)) {
                ++g_dirty_ram_native_handoffs;
                break;
            }
            if (INTERP_UNLIKELY((np >> DIRTY_RAM_PAGE_SHIFT) != page || !page_dirty)) {
                page = np >> DIRTY_RAM_PAGE_SHIFT;
                page_dirty = dirty_ram_is_dirty(n) != 0;
                plain_page = page_dirty && !in_text && page >= kLowPages;
                if (!page_dirty) {  // clean RAM: translated code (or the dispatcher) takes it
                    interp_ld_commit(cpu);
                    pump(cpu, n, kSiteClean);
                    break;
                }
            }
            pc = n;
            continue;
        }

        // A control transfer.
        if (g_psx_call_bail) break;
        if (g_rfe_escape_pending) {
            interp_ld_commit(cpu);
            psx_rfe_escape_check(cpu);
        }
        const uint32_t n = cpu->pc;
        if (n == 0) break;
        if (pump(cpu, n, kSiteTransfer)) break;
        if ((return_pc && n == return_pc) || start_low) break;
        const uint32_t np = phys_of(n);
        if (np < kLowRam) break;
        // Clean RAM stops the run (a page already found dirty stays so).
        if (((np >> DIRTY_RAM_PAGE_SHIFT) != page || !page_dirty) && !dirty_ram_is_dirty(n)) break;
        if (overlay_loader_is_candidate(np) && overlay_loader_dispatch(cpu, n)) {
            ++g_dirty_ram_native_handoffs;
            break;
        }
        if (in_text && interp_enter_compiled(cpu, n)) {
            ++g_dirty_ram_native_handoffs;
            break;
        }
        if (g_psx_mod_function_entry_hooks && psx_mod_function_entry(cpu, n)) break;
        // The debug server, once 4,096 or more instructions ran since it was
        // last polled (whatever the loop's length).
        if (INTERP_UNLIKELY(g_dirty_ram_insns_run - g_dirty_debug_poll_insns >= kDebugPollEvery)) {
            g_dirty_debug_poll_insns = g_dirty_ram_insns_run;
            ++g_dirty_debug_polls;
            debug_server_poll();
            debug_server_wait_if_paused();
        }
        pc = n;
        page = np >> DIRTY_RAM_PAGE_SHIFT;
        page_dirty = true;
        plain_page = !in_text && page >= kLowPages;
    }
    *run_out = run;
    return cpu->pc;
}

// Steps 5 to 16 of a dispatch; the caller keeps the phase and the
// interpreter flag.
int mixed_dispatch(CPUState *cpu, uint32_t target, uint32_t return_pc) {
    // The exception sentinel: the handler's return to it ends the exception.
    if (target == PSX_EXC_SENTINEL_EPC) {
        ++g_sentinel_reach_dirty;
        const int in_exception = psx_get_in_exception();
        if (!in_exception) ++g_sentinel_reach_traps;
        cpu->pc = 0;
        const uint32_t resume = g_async_rfe_resume_pc;
        if (in_exception) psx_exception_longjmp();
        if (resume) {
            ++g_async_rfe_fire_count;
            cpu->pc = resume;
        }
        return 1;
    }

    // Translated game code whose RAM still matches.
    if (psx_game_text_native_ok(target) && enter_compiled(cpu, target)) return 1;

    const bool in_text = psx_game_address_in_text(target) != 0;
    if (in_text)
        psx_segment_miss_note(target, psx_game_is_function_entry, cpu->gpr[31], cpu->gpr[29], (uint32_t)s_frame_count);

    const uint32_t phys = phys_of(target);
    const bool dirty = dirty_ram_is_dirty(target) != 0;
    const bool window = phys < kLowRam || phys >= g_overlay_region_floor || dirty;

    // A native overlay shard, with the first-pass fingerprint log.
    OverlayRegsSnapshot before = {};
    bool fp = false;
    if (overlay_fp_enabled() && window && overlay_loader_is_candidate(phys)) {
        fp = true;
        overlay_regs_snap(&before, cpu);
        if (phys == (g_insn_freeze_addr & 0x1FFFFFFFu) && ++g_insn_freeze_count == g_insn_freeze_nth)
            g_insn_log_frozen = 1;
    }
    if (overlay_loader_dispatch(cpu, target)) {
        if (fp) overlay_fp_log(target, &before, cpu, 1);
        return 1;
    }

    // Clean RAM outside the text runs here only where loaded code can be,
    // and only when the word there looks like code.
    if (!dirty && !in_text) {
        if (phys >= g_psx_ram_size) return 0;
        if (phys < g_overlay_region_floor && (phys < kLowRam || phys >= g_text_image_lo)) return 0;
        const uint32_t w = fetch_word(phys);
        if (w == 0xFFFFFFFFu || w == 0xFFFFFFFDu || !dirty_ram_word_looks_decodable(w)) return 0;
        dirty_ram_mark_executable_range(phys, 4);
    }

    if (window) ++g_dirty_window_dispatches;
    g_unsupported_seen = 0;

    if (g_psx_mod_function_entry_hooks && psx_mod_function_entry(cpu, target)) return 1;

    // The dispatch record.
    DirtyRamPcRecord *rec = dirty_ram_pc_record(phys);
    if (rec) ++rec->dispatches;
    dirty_ram_note_dispatch_bits(target);
    if (target != g_dirty_interp_chain_target && rec) {
        ++rec->nonchained;
        rec->overlay_crc = psx_overlay_resident_crc_at(phys, &rec->overlay_flag);
        rec->ra = cpu->gpr[31];
    }
    g_dirty_interp_chain_target = 0;

    // The entry poll: an interrupt deliverable now, or every 64th entry.
    if (entry_poll_on()) {
        const uint32_t sr = cpu->cop0[PSX_COP0_SR];
        const bool deliverable = (i_stat & i_mask) && !psx_get_in_exception() && (sr & 0x401u) == 0x401u;
        if (deliverable || ++g_dirty_interp_entry_poll % 64u == 0) {
            cpu->pc = target;
            psx_check_interrupts_at(cpu, target);
            const uint32_t now = cpu->pc;
            if (now != 0 && ((now ^ target) & 0x1FFFFFFFu)) {
                ++g_dirty_ram_blocks_run;
                g_dirty_interp_chain_target = now;
                interp_ld_commit(cpu);
                return 1;
            }
        }
    }

    uint32_t run = 0;
    if (run_interpreter(cpu, target, return_pc, in_text, &run) < 0) return 0;

    // Every stop.
    ++g_dirty_ram_blocks_run;
    if (rec) rec->insns += run;
    g_dirty_interp_chain_target = cpu->pc;
    interp_ld_commit(cpu);
    if (cpu->pc == 0) latch_pc_zero(cpu, target);
    const uint64_t gap = g_dirty_ram_insns_run - g_dirty_last_pump_insns;
    if (gap > g_dirty_pump_max_gap_insns) g_dirty_pump_max_gap_insns = gap;
    if (gap > kPumpGap) {
        ++g_dirty_pump_count;
        pump(cpu, cpu->pc, kSiteExit);
    }
    if (fp) overlay_fp_log(target, &before, cpu, 0);
    return 1;
}

int nonlocal_call(CPUState *cpu, uint32_t target, uint32_t return_pc, uint32_t *next, uint32_t *code) {
    const int saved_phase = g_exec_phase;
    interp_ld_commit(cpu);
    cpu->pc = 0;
    g_exec_phase = 3;
    psx_dispatch_call(cpu, target, return_pc);
    g_exec_phase = saved_phase;
    if (g_psx_call_bail) {
        *code = 11;
        return INTERP_TRANSFER;
    }
    if (cpu->pc != 0) {
        *code = 12;
        return INTERP_TRANSFER;
    }
    *code = 13;
    cpu->pc = return_pc;
    if (pump(cpu, return_pc, kSiteCall)) {
        *code = 0x10D;
        return INTERP_TRANSFER;
    }
    cpu->pc = 0;
    *next = return_pc;
    return INTERP_NEXT;
}

}  // namespace

extern "C" {

uint64_t g_dirty_debug_poll_insns = 0;
uint64_t g_dirty_debug_polls = 0;

int dirty_ram_dispatch(CPUState *cpu, uint32_t target, uint32_t return_pc) {
    if (g_psx_dispatch_depth > recursion_limit() && !s_recursion_tripped) {
        s_recursion_tripped = 1;
        psx_fatal_halt(kRecursionMessage);
    }
    fntrace_maybe_mark_game_started(cpu, target);
    if (target == kSiteA954) {
        dirty_ram_site_count(&g_site_dd954);
    } else if (target == kSite6264) {
        dirty_ram_site_count(&g_site_dd264);
    }
    const int saved_active = g_dirty_interp_active, saved_phase = g_exec_phase;
    g_dirty_interp_active = 1;
    g_exec_phase = 1;
    const int handled = mixed_dispatch(cpu, target, return_pc);
    g_dirty_interp_active = saved_active;
    g_exec_phase = saved_phase;
    return handled;
}

int interp_enter_compiled(CPUState *cpu, uint32_t target) {
    if (target == kSiteA954) dirty_ram_site_count(&g_site_interp);
    if (!psx_game_text_native_ok(target)) return 0;
    return enter_compiled(cpu, target);
}

int dispatch_nonlocal_call(CPUState *cpu, uint32_t target, uint32_t return_pc, uint32_t *next_pc_out) {
    uint32_t next = 0, code = 0;
    const int r = nonlocal_call(cpu, target, return_pc, &next, &code);
    if (next_pc_out && r == INTERP_NEXT) *next_pc_out = next;
    return r;
}

int psx_call_contract(CPUState *cpu, uint32_t return_pc, uint32_t sp_at_call) {
    if (!g_psx_call_bail) {
        if (cpu->gpr[29] == sp_at_call && cpu->gpr[31] == return_pc) return 0;
        // The callee did not come back the way it went in.
        ++g_psx_bail_first;
        g_psx_call_bail = 1;
        psx_bail_record(return_pc, sp_at_call, cpu->gpr[31], cpu->gpr[29]);
        cpu->pc = cpu->gpr[31];
        return 1;
    }
    if (cpu->pc == return_pc && cpu->gpr[29] == sp_at_call) {  // the bail unwound to this call
        ++g_psx_bail_resolved;
        g_psx_call_bail = 0;
        cpu->pc = 0;
        return 0;
    }
    return 1;
}

int dirty_ram_pump_boundary(CPUState *cpu, uint32_t resume_pc, uint32_t site) { return pump(cpu, resume_pc, site); }

int dirty_ram_native_call(CPUState *cpu, uint32_t pc, uint32_t target, int is_jal, uint32_t *next_pc_out) {
    const uint32_t ret = pc + 8, sp0 = cpu->gpr[29];
    const int slot = is_jal ? -1 : dirty_ram_callret_begin(cpu, pc, target);
    if (g_precise_mode || g_ls_replay_active) {  // a slice or a replay interprets the callee in place
        dirty_ram_callret_end(slot, cpu, 1);
        cpu->pc = target;
        return INTERP_TRANSFER;
    }
    interp_ld_commit(cpu);
    cpu->pc = 0;
    if (interp_enter_compiled(cpu, target)) return after_native_call(cpu, ret, sp0, next_pc_out, slot, kCompiledCodes);
    cpu->pc = 0;
    if (overlay_loader_call_native(cpu, target))
        return after_native_call(cpu, ret, sp0, next_pc_out, slot, kOverlayCodes);
    const uint32_t tp = phys_of(target);
    bool elsewhere = tp < kLowRam || !dirty_ram_is_dirty(target);
    if (!elsewhere && is_jal) {
        const uint32_t w = fetch_word(tp);
        elsewhere = w == 0xFFFFFFFFu || w == 0xFFFFFFFDu || !dirty_ram_word_looks_decodable(w);
    }
    if (elsewhere) {
        uint32_t code = 0;
        const int r = nonlocal_call(cpu, target, ret, next_pc_out, &code);
        dirty_ram_callret_end(slot, cpu, code);
        return r;
    }
    dirty_ram_callret_end(slot, cpu, 14);  // dirty RAM: interpreted in place
    cpu->pc = target;
    return INTERP_TRANSFER;
}

}  // extern "C"
