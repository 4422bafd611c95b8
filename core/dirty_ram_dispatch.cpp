// The mixed dispatch of game code: per target, translated code while its
// RAM still matches what was translated, else a native overlay shard, else
// the interpreter's instruction loop until translated code can take over
// again; the native-call step of interpreted JAL/JALR, the call contract,
// and the interrupt pumps that keep interrupts coming while interpreting.
//
// Interrupt handlers run nested inside the pumps and guest longjmps cross
// these frames: plain C state only, and everything the loop keeps in locals
// is re-read after a pump.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/dirty_ram_exec.h"
#include "core/dirty_ram_interp.h"
#include "core/fntrace.h"
#include "core/fntrace_inline.h"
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

INTERP_INLINE bool entry_poll_on() {
    if (s_entry_poll_env < 0) {
        const char *v = std::getenv("PSX_DIRTY_ENTRY_POLL");
        s_entry_poll_env = (v && v[0] == '0') ? 0 : 1;
    }
    return s_entry_poll_env == 1;
}

// The physical address, through the RAM mask inside the RAM window.
INTERP_INLINE uint32_t phys_of(uint32_t addr) {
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

// The batch flush that opens the interrupt check (psx_cyc_batch_flush),
// when it is a plain commit: no charges held by translated code, and the
// batch lands before the next service point (or inside the device
// service), so no device runs. True when done so; false, with nothing
// changed, when the flush may run the devices.
// kClear: the stream's gates are clear (no accumulator, no replay, no
// conservative stepping).
template <bool kClear = false>
INTERP_INLINE bool pump_flush_quiet() {
    if (!kClear) {
        const uint32_t *acc = g_psx_cyc_local_acc;
        if (acc && *acc) return false;
    }
    const uint32_t batch = g_psx_cyc_batch;
    if (batch) {
        if (!kClear && (g_ls_replay_active | g_event_step_conservative)) return false;
        const uint64_t now = psx_cycle_count + batch;
        if (now >= psx_next_service_cycle && !psx_in_device_service) return false;
        g_psx_cyc_batch = 0;
        psx_cycle_count = now;
    }
    g_psx_cyc_batch_limit = 0;
    return true;
}

// The pump: the interrupt check at a resume pc, unless one already ran at
// this cycle for it. 0: go on at pc (cpu->pc = pc); 1: an interrupt, a
// thread switch or a call bail took control elsewhere (cpu->pc says where).
// The exit pumps (sites 4 and 6) put a zeroed pc back without counting it.
// (The check's common outcome inline, as psx_check_interrupts_at_inline
// takes it: core/psx_runtime.h. When the flush runs no device and the
// check is its counted pass, nothing runs that reads the pump's resume pc,
// site or cpu->pc, and they are not set for it.) *ran, when given, is set
// when more than that pass ran: a device, a handler, a full check. kClear:
// the stream's gates are clear (the quick state linked, no render pass, no
// netplay gate or idle skipper).
template <bool kClear = false>
INTERP_INLINE int pump_inline(CPUState *cpu, uint32_t pc, uint32_t site, bool *ran = nullptr) {
    g_dirty_last_pump_insns = g_dirty_ram_insns_run;
    PsxIrqQuick *const q = &g_psx_irq_quick;
    const bool checked = q ? q->last_check_cycle == psx_get_cycle_count() && ((q->last_check_pc ^ pc) & 0x1FFFFFFFu) == 0
                           : psx_interrupts_checked_at_current_cycle(pc) != 0;
    if (!checked) {
        if (g_dirty_ram_ld_delay.armed && delivery_ahead(cpu)) interp_ld_commit(cpu);
        const bool open = kClear || (q && !*q->render_pass_active);
        const bool quiet = open && pump_flush_quiet<kClear>();
        if (!quiet || !(kClear ? psx_irq_quick_pass_gated(q, cpu) : psx_irq_quick_pass_open(q, cpu))) {
            if (ran) *ran = true;
            const uint32_t saved_pc = g_dirty_safe_resume_pc, saved_site = g_cosim_dirty_pump_site;
            g_dirty_safe_resume_pc = pc;
            g_cosim_dirty_pump_site = site;
            cpu->pc = pc;
            if (quiet) {  // flushed, and not the counted pass
                psx_check_interrupts_flushed(cpu);
            } else if (open) {
                psx_cyc_batch_flush();
                if (!psx_irq_quick_pass_open(q, cpu)) psx_check_interrupts_flushed(cpu);
            } else {
                psx_check_interrupts(cpu);
            }
            g_dirty_safe_resume_pc = saved_pc;
            g_cosim_dirty_pump_site = saved_site;
            const uint32_t now = cpu->pc;
            if (now == 0) {
                if (site != kSiteGuard && site != kSiteExit) ++g_async_rfe_fire_count;  // the handler came back to pc
            } else if ((now ^ pc) & 0x1FFFFFFFu) {
                return 1;
            }
        }
    }
    cpu->pc = pc;
    return g_psx_call_bail ? 1 : 0;
}

// The pump out of line, for the stops that are no loop's common case.
__attribute__((noinline)) int pump(CPUState *cpu, uint32_t pc, uint32_t site) { return pump_inline(cpu, pc, site); }

// Translated game code, nested inside the interpreter or the mixed dispatch.
int enter_compiled(CPUState *cpu, uint32_t target) {
    ++g_psx_out_of_line_epoch;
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

// ------------------------------------------------ untranslated clean text
//
// Clean game text with no translation in any segment, where the dispatcher
// has nothing of its own either: every instruction there is a stop (the
// page is clean) whose dispatch comes straight back into a new run at the
// next pc. The loop carries out that round trip in place: the stop's
// bookkeeping, then the dispatch as the dispatcher and the mixed dispatch
// make it (the observer, the function trace, the game-start test, the
// overlay shard, the dispatch record, the entry poll), then the new run.
// What it leaves out are the steps that have nothing to do for such a
// target, answered once per page: the HLE hook, the trampolines, the shell
// window, the dispatch table, the translated entry and the segment-miss
// note. It stays with the round trip itself while a call bail or an RFE
// escape is pending, a mod hook, a precise slice or a replay is on, the
// run keeps a fingerprint log, or for the two counted sites.

enum : uint8_t { kFollowUnknown = 0, kFollowYes = 1, kFollowNo = 2 };
uint8_t s_follow_page[DIRTY_RAM_PAGES];  // per 4 KiB page of RAM
uint32_t s_follow_routes_gen = 0, s_follow_window_gen = 0;
bool s_follow_valid = false;

// Whether the page of np (physical) is such text: wholly in the text window
// above the kernel area, no word an entry in any segment, nothing of the
// dispatcher's own. The tables do not change, so the answer stands while
// neither the window nor the dispatcher loop's parameters change.
__attribute__((noinline)) bool follow_page_answer(uint32_t np) {
    if (!s_follow_valid || s_follow_routes_gen != psx_dispatch_routes_gen ||
        s_follow_window_gen != psx_game_window_gen) {
        std::memset(s_follow_page, 0, sizeof s_follow_page);
        s_follow_routes_gen = psx_dispatch_routes_gen;
        s_follow_window_gen = psx_game_window_gen;
        s_follow_valid = true;
    }
    uint8_t &state = s_follow_page[np >> DIRTY_RAM_PAGE_SHIFT];
    if (state == kFollowUnknown) {
        const uint32_t base = np & ~((1u << DIRTY_RAM_PAGE_SHIFT) - 1u), size = 1u << DIRTY_RAM_PAGE_SHIFT;
        const bool yes = psx_game_range_in_text(base, size) && !psx_game_range_has_entries(base, size) &&
                         psx_dispatch_routes_to_mixed(base, size);
        state = yes ? kFollowYes : kFollowNo;
    }
    return state == kFollowYes;
}

INTERP_INLINE bool follow_page(uint32_t np) {
    if (np >= g_psx_ram_size || np < kLowRam) return false;
    if (INTERP_LIKELY(s_follow_valid && s_follow_routes_gen == psx_dispatch_routes_gen &&
                      s_follow_window_gen == psx_game_window_gen)) {
        const uint8_t state = s_follow_page[np >> DIRTY_RAM_PAGE_SHIFT];
        if (state != kFollowUnknown) return state == kFollowYes;
    }
    return follow_page_answer(np);
}

// Whether a stop at n (clean RAM, in a page whose follow_page answer is
// page_ok) is carried out in place. kClear: the flags are known clear (a
// stream's gates, run_interpreter).
template <bool kClear = false>
INTERP_INLINE bool follow_now(uint32_t n, bool page_ok) {
    if (!page_ok || (!kClear && (g_psx_call_bail | g_rfe_escape_pending | g_psx_mod_function_entry_hooks |
                                 g_precise_mode | g_ls_replay_active | !g_dirty_follow_in_place)))
        return false;
    return n != kSiteA954 && n != kSite6264;
}

// Whether an exception handler runs (the interrupt module's own flag,
// read inline where its quick state is linked).
INTERP_INLINE bool in_exception_now() {
    const PsxIrqQuick *q = &g_psx_irq_quick;
    return q ? q->in_exception != 0 : psx_get_in_exception() != 0;
}

// The entry poll of a dispatch to target (step 13): true to run from
// target, false when an interrupt took control elsewhere (cpu->pc).
INTERP_INLINE bool entry_poll(CPUState *cpu, uint32_t target) {
    if (!entry_poll_on()) return true;
    const uint32_t sr = cpu->cop0[PSX_COP0_SR];
    const bool deliverable = (i_stat & i_mask) && !in_exception_now() && (sr & 0x401u) == 0x401u;
    if (deliverable || ++g_dirty_interp_entry_poll % 64u == 0) {
        cpu->pc = target;
        psx_check_interrupts_at_inline(cpu, target);
        const uint32_t now = cpu->pc;
        if (now != 0 && ((now ^ target) & 0x1FFFFFFFu)) return false;
    }
    return true;
}

// Every stop of a run begun at target (the run's own record rec, run
// instructions), before the fingerprint log.
INTERP_INLINE void run_stopped(CPUState *cpu, uint32_t target, DirtyRamPcRecord *rec, uint32_t run) {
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
}

static_assert(offsetof(DirtyRamBlockLogRecord, t2) - offsetof(DirtyRamBlockLogRecord, a0) == 6 * sizeof(uint32_t),
              "the block log keeps a0-a3 and t0-t2 in register order");

// The block log: the entry of every run, the last one's registers kept.
INTERP_INLINE void log_block(CPUState *cpu, uint32_t target) {
    DirtyRamBlockLogRecord &r = g_dirty_ram_block_log;
    r.seq = g_dirty_ram_block_log_seq++;
    r.target = target;
    r.ra = cpu->gpr[31];
    std::memcpy(&r.a0, &cpu->gpr[4], 7 * sizeof(uint32_t));  // a0-a3, t0-t2: one run of registers
    r.sp = cpu->gpr[29];
    r.frame = (uint32_t)s_frame_count;
}

// The PC table's records of the targets dispatched last, by physical
// address: records never move or go, so a record found once is the one the
// table's probe would find again (the probe reads a line of the 12 MiB
// table per stop, one more miss for every instruction of clean text).
struct PcRecordHot {
    uint32_t phys;  // 0: none (0 has no record)
    DirtyRamPcRecord *rec;
};
constexpr uint32_t kPcRecordHot = 1024;
PcRecordHot s_pc_record_hot[kPcRecordHot];

INTERP_INLINE DirtyRamPcRecord *pc_record(uint32_t phys) {
    PcRecordHot &h = s_pc_record_hot[(phys >> 2) & (kPcRecordHot - 1u)];
    if (INTERP_LIKELY(h.phys == phys)) return h.rec;
    DirtyRamPcRecord *rec = dirty_ram_pc_record_inline(phys);
    h = {phys, rec};  // (none stays none: the probes' slots stay taken)
    return rec;
}

// The dispatch record of a target (step 12).
INTERP_INLINE DirtyRamPcRecord *record_dispatch(CPUState *cpu, uint32_t target, uint32_t phys) {
    DirtyRamPcRecord *rec = pc_record(phys);
    if (rec) ++rec->dispatches;
    dirty_ram_note_dispatch_bits_inline(target);
    if (target != g_dirty_interp_chain_target && rec) {
        ++rec->nonchained;
        rec->overlay_crc = psx_overlay_resident_crc_at(phys, &rec->overlay_flag);
        rec->ra = cpu->gpr[31];
    }
    g_dirty_interp_chain_target = 0;
    return rec;
}

// How a run ended, besides at a pc.
constexpr int64_t kRefusedFirst = -1;    // its first instruction was refused: not handled
constexpr int64_t kRefusedFollowed = -2; // so was the first of a run begun in place (s_refused_entry)
constexpr int64_t kAccounted = -3;       // a dispatch made in place took control: its stop is counted

// A refused first instruction of a run begun in place: the dispatcher's
// unknown-target handling takes its entry, as for a dispatch not handled.
uint32_t s_refused_entry = 0, s_refused_entry_pc = 0;

// The dispatch of n in a round trip carried out in place, after the
// dispatcher's observer: the function trace, the cleared pc, then the mixed
// dispatch. Its game-start test is the one the function trace has just
// made, on a target with no entry: nothing to do. kClear: the stream's
// gates are clear, their steps left out.
template <bool kClear>
INTERP_INLINE bool follow_dispatch(CPUState *cpu, DirtyRamPcRecord **rec, uint32_t n, uint32_t np, uint64_t now) {
    fntrace_record_inline_at<kClear>(cpu, n, now);
    cpu->pc = 0;
    if (!kClear && g_overlay_loader_active && overlay_loader_dispatch(cpu, n)) return false;
    g_unsupported_seen = 0;
    *rec = record_dispatch(cpu, n, np);
    if (entry_poll(cpu, n)) return true;
    ++g_dirty_ram_blocks_run;
    g_dirty_interp_chain_target = cpu->pc;
    interp_ld_commit(cpu);
    return false;
}

// The round trip of a stop at n (physical np) carried out in place, after
// the stop's pump: the stop of the run begun at *entry (record *rec, run
// instructions), then the dispatch of n. True to run from n (with *rec its
// record); false when the dispatch took control (cpu->pc says where).
// kClear: the stream's gates are clear (while the observer, out of line,
// is not called).
template <bool kClear = false>
INTERP_INLINE bool follow_round_trip(CPUState *cpu, DirtyRamPcRecord **rec, uint32_t run, uint32_t n, uint32_t np) {
    // The stop (run_stopped): its pump has just run, so no instruction ran
    // unpumped (no gap to note, no exit pump), and n is not 0.
    cpu->pc = n;
    ++g_dirty_ram_blocks_run;
    if (*rec) (*rec)->insns += run;
    g_dirty_interp_chain_target = n;
    interp_ld_commit(cpu);
    // The dispatcher: its observer (which may redirect: then the dispatcher
    // goes on with that target, its observer already called).
    uint64_t now = psx_get_cycle_count();
    if (psx_dispatch_observer_wanted(n, now)) {
        const uint32_t seen = g_psx_dispatch_observer(cpu, n);
        ++g_psx_out_of_line_epoch;
        if (seen != n) {
            psx_dispatch_observed(seen);
            cpu->pc = seen;
            return false;
        }
        return follow_dispatch<false>(cpu, rec, n, np, psx_get_cycle_count());
    }
    return follow_dispatch<kClear>(cpu, rec, n, np, now);
}

// Where a lean stretch from pc (run instructions into its run) hands over
// to the loop's general steps after the instruction before it: the end of
// the page, of the proof, the host call's return address, the guard.
INTERP_INLINE uint32_t lean_stretch_end(const InterpProof *proof, uint32_t pc, uint32_t stop_pc, uint32_t run) {
    uint64_t end = (pc | 0xFFFu) + 1u;
    const uint64_t proof_end = (uint64_t)proof->lo + proof->len, guard = pc + 4ull * (kInsnGuard - run);
    if (proof_end < end) end = proof_end;
    if (stop_pc > pc && stop_pc < end) end = stop_pc;
    if (guard < end) end = guard;
    return (uint32_t)end;  // (past pc: 2^32 only for the top page, never RAM)
}

// The instruction loop from target (with its dispatch record *rec and
// fingerprint flag fp): the pc at which it stopped (cpu->pc holds it too),
// its last run's entry, record and instructions in *entry_out, *rec and
// *run_out; else one of the codes above.
int64_t run_interpreter(CPUState *cpu, uint32_t target, uint32_t return_pc, bool in_text, bool fp,
                        DirtyRamPcRecord **rec_out, uint32_t *entry_out, uint32_t *run_out) {
    // The run's record in a local of this frame (the caller's copy is
    // written at the end): the loop keeps it in a register across the
    // stores of every stop.
    DirtyRamPcRecord *rec_now = *rec_out, **const rec = &rec_now;
    uint32_t entry = target, entry_sp = cpu->gpr[29], entry_ra = cpu->gpr[31];
    bool start_low = phys_of(target) < kLowRam, followed = false;
    uint32_t pc = target;
    uint32_t page = phys_of(pc) >> DIRTY_RAM_PAGE_SHIFT;
    bool page_dirty = dirty_ram_is_dirty(pc) != 0;
    // Sequential flow inside a page that needs none of the checks below
    // (dirty, above the kernel area, and either not a text run or one that
    // translated code can never take: everything interpreted) just goes
    // on. The switch that interprets everything is read once, at start-up.
    const uint32_t kLowPages = kLowRam >> DIRTY_RAM_PAGE_SHIFT;
    bool text_native = in_text && g_dirty_force_interp != 1;
    bool plain_page = page_dirty && !text_native && page >= kLowPages;
    // The last page found clean, with what that answer rests on: the same
    // page is clean while none of them changed. A page that the overlay
    // floor or the text start cuts is asked every time.
    uint32_t clean_page = ~0u, clean_gen = 0, clean_floor = 0, clean_lo = 0;
    auto is_clean = [&](uint32_t n, uint32_t np) {
        const uint32_t p = np >> DIRTY_RAM_PAGE_SHIFT;
        const uint32_t floor = g_overlay_region_floor, lo = g_text_image_lo;
        if (p == clean_page && clean_gen == g_dirty_ram_code_gen && clean_floor == floor && clean_lo == lo)
            return true;
        if (dirty_ram_is_dirty(n)) return false;
        const auto cuts = [p](uint32_t bound) {
            return (bound >> DIRTY_RAM_PAGE_SHIFT) == p && (bound & ((1u << DIRTY_RAM_PAGE_SHIFT) - 1u));
        };
        if (!cuts(floor) && !cuts(lo)) {
            clean_page = p;
            clean_gen = g_dirty_ram_code_gen;
            clean_floor = floor;
            clean_lo = lo;
        }
        return true;
    };
    // The host call's return address, or a pc no instruction has (odd) when
    // there is none: one compare at every stop.
    const uint32_t stop_pc = return_pc ? return_pc : 1u;
    uint32_t run = 0;
    InterpProof proof = {0, 0, 0};  // what the loop knows of the map and the cache (nothing yet)
    // The page of the last stop carried out in place (its base address;
    // 1: none), with what its answers rest on: clean (clean_page, above)
    // and followable (the dispatcher's and the window's generations). The
    // next word of that page, while they hold, is a stop carried out in
    // place as the general path below finds it, without asking again.
    uint32_t stream_base = 1, stream_page = ~0u, stream_routes = 0, stream_window = 0;
    // (What the page's answers rest on besides the page's own clean state,
    // which inline stores change: only out-of-line code changes these.)
    const auto stream_gens_hold = [&]() __attribute__((always_inline)) {
        return clean_floor == g_overlay_region_floor && clean_lo == g_text_image_lo &&
               stream_routes == psx_dispatch_routes_gen && stream_window == psx_game_window_gen;
    };
    const auto stream_holds = [&]() __attribute__((always_inline)) {
        return stream_page == clean_page && clean_gen == g_dirty_ram_code_gen && stream_gens_hold();
    };
    // The stream's gates: every flag and generation besides the page's own
    // (clean_page, clean_gen) that a stop in the followed page reads, each
    // changed only by out-of-line code. Found clear at a stop, they stay so
    // while g_psx_out_of_line_epoch keeps the value it had then
    // (quiet_epoch), and the stops after it leave them out.
    bool quiet = false;
    uint32_t quiet_epoch = 0;
    const auto gates_clear = [&]() __attribute__((always_inline)) {
        const PsxIrqQuick *q = &g_psx_irq_quick;
        return q && !*q->render_pass_active && !g_psx_cyc_local_acc &&
               !(g_ls_replay_active | g_event_step_conservative | g_psx_irq_gate | (uint32_t)g_idle_skip_enabled) &&
               !(g_psx_call_bail | g_rfe_escape_pending | g_psx_mod_function_entry_hooks | g_precise_mode) &&
               g_dirty_follow_in_place && g_dirty_quiet_gates && fntrace_gates_off() && !g_overlay_loader_active &&
               stream_gens_hold();
    };
    // A stop at n (physical np) carried out in place: a new run there.
    // Staying (kStay) is a stop in the followed page after a pump that ran
    // nothing but its counted pass: the stream's page and answers, and the
    // flags of a followed run, are what this stop would set them to.
    // kClear: the stream's gates are clear.
    auto follow = [&]<bool kStay = false, bool kClear = false>(uint32_t n, uint32_t np) __attribute__((always_inline)) {
        uint32_t routes_gen = 0, window_gen = 0;
        if (!kStay) {
            routes_gen = psx_dispatch_routes_gen;
            window_gen = psx_game_window_gen;
        }
        if (!follow_round_trip<kClear>(cpu, rec, run, n, np)) return false;
        log_block(cpu, n);
        entry = n;
        entry_sp = cpu->gpr[29];
        entry_ra = cpu->gpr[31];
        s_refused_entry_pc = cpu->pc;
        run = 0;
        text_native = g_dirty_force_interp != 1;
        pc = n;
        page = np >> DIRTY_RAM_PAGE_SHIFT;
        page_dirty = false;
        plain_page = false;
        if (!kStay) {
            followed = true;
            start_low = false;
            in_text = true;
            stream_base = n & ~((1u << DIRTY_RAM_PAGE_SHIFT) - 1u);
            stream_page = page;
            stream_routes = routes_gen;
            stream_window = window_gen;
        }
        return true;
    };
    const auto accounted = [&]() {
        *rec_out = rec_now;
        return kAccounted;
    };
    for (;;) {
        if (INTERP_UNLIKELY(run >= kInsnGuard)) {
            // An endless loop yields with its pc kept, so that the
            // dispatcher regains control and interrupts are pumped.
            note_last_unsupported("instruction guard", pc, interp_fetch(pc), run, entry, entry_sp, entry_ra);
            ++g_dirty_ram_guard_yields;
            cpu->pc = pc;
            g_dirty_interp_chain_target = pc;
            interp_ld_commit(cpu);
            if (g_dirty_ram_insns_run - g_dirty_last_pump_insns > kPumpGap) pump(cpu, pc, kSiteGuard);
            break;
        }
        uint32_t insn = interp_fetch(pc);
        uint32_t next = pc + 4;
        const bool proven = interp_proof_holds(&proof, pc) || interp_proof_resume(&proof, pc);
        int r;
        if (proven && plain_page && interp_lean_clear()) {
            // A lean stretch: proven words of a plain page with the engine's
            // gates clear, which they stay while nothing out of line runs
            // (COP0 instructions count as such: the general steps look at
            // an MTC0), and without the widescreen and precise-geometry
            // hooks while those are off. Each instruction that those steps
            // below would only follow by the next word of the page, inside
            // the proof and short of the host call's return address and the
            // instruction guard, is followed so here; the last one goes on
            // below. A word whose proof no longer holds starts the loop
            // over.
            const uint32_t last = lean_stretch_end(&proof, pc, stop_pc, run);
            const uint32_t first = pc, epoch = g_psx_out_of_line_epoch;
            const uint64_t gen = proof.gen;
            // (True when it stopped before a word it has not run.)
            const auto stretch = [&]<bool kHookless>() __attribute__((always_inline)) {
                for (;;) {
                    r = interp_exec_body<false, true, kHookless>(cpu, pc, insn, &next, &proof);
                    if (r != INTERP_NEXT || next == last || epoch != g_psx_out_of_line_epoch) return false;
                    ++g_dirty_ram_insns_run;  // (read by whatever runs out of line)
                    pc = next;  // (pc + 4: a call that comes back to its return address moves the epoch)
                    std::memcpy(&insn, g_psx_ram + (pc & g_psx_ram_mask & 0x007FFFFCu), 4);  // (a plain page is RAM)
                    if (gen != g_psx_fetch_gen) return true;
                }
            };
            const bool ahead =
                interp_hooks_off() ? stretch.template operator()<true>() : stretch.template operator()<false>();
            run += (pc - first) >> 2;
            if (ahead) continue;
        } else {
            r = interp_exec_body<false>(cpu, pc, insn, &next, proven ? &proof : nullptr);
            if (!proven) {
                interp_proof_note(&proof, pc);
                if (interp_is_control_transfer(insn)) interp_proof_note(&proof, pc + 4);  // its delay slot
            }
        }
        if (INTERP_UNLIKELY(r == INTERP_REFUSED)) {
            if (run == 0) {
                interp_ld_commit(cpu);
                *run_out = 0;
                *rec_out = rec_now;
                if (!followed) return kRefusedFirst;
                s_refused_entry = entry;
                return kRefusedFollowed;
            }
            note_last_unsupported(g_interp_unsupported_reason, g_interp_unsupported_pc, g_interp_unsupported_insn,
                                  run, entry, entry_sp, entry_ra);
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
            if (n == stop_pc) {  // a host call's return address
                interp_ld_commit(cpu);
                pump(cpu, n, kSiteReturn);
                break;
            }
            if (INTERP_LIKELY(plain_page && ((n ^ pc) & ~0xFFFu) == 0)) {
                pc = n;
                continue;
            }
            const uint32_t np = phys_of(n);
            if (((n ^ stream_base) & ~0xFFFu) == 0 && quiet && quiet_epoch == g_psx_out_of_line_epoch &&
                stream_page == clean_page && clean_gen == g_dirty_ram_code_gen) {
                // The followed page, its answers standing and its gates
                // clear: nothing out of line ran since they were found so.
                interp_ld_commit(cpu);
                bool ran = false;
                if (pump_inline<true>(cpu, n, kSiteClean, &ran)) break;
                if (INTERP_LIKELY(!ran)) {
                    if (!follow_now<true>(n, true)) break;
                    if (!follow.template operator()<true, true>(n, np)) return accounted();
                    continue;
                }
                quiet = false;
                const bool same = stream_routes == psx_dispatch_routes_gen && stream_window == psx_game_window_gen;
                if (!follow_now(n, same || follow_page(np))) break;
                if (!follow(n, np)) return accounted();
                continue;
            }
            if (((n ^ stream_base) & ~0xFFFu) == 0 && stream_holds()) {  // the followed page, its answers standing
                interp_ld_commit(cpu);
                bool ran = false;
                if (pump_inline(cpu, n, kSiteClean, &ran)) break;
                if (INTERP_LIKELY(!ran)) {  // nothing moved what the page's answers rest on
                    if (!follow_now(n, true)) break;
                    if (!follow.template operator()<true>(n, np)) return accounted();
                    quiet = gates_clear();
                    quiet_epoch = g_psx_out_of_line_epoch;
                    continue;
                }
                const bool same = stream_routes == psx_dispatch_routes_gen && stream_window == psx_game_window_gen;
                if (!follow_now(n, same || follow_page(np))) break;
                if (!follow(n, np)) return accounted();
                continue;
            }
            if (INTERP_UNLIKELY(np < kLowRam) && !g_dirty_ram_ld_delay.armed && psx_kernel_patch_range_ends_at(np) &&
                psx_kernel_bless_dispatchable(np)) {  // back into blessed kernel code
                ++g_dirty_ram_native_handoffs;
                cpu->pc = n;
                break;
            }
            // (Untranslated text with no entry in any segment has nothing
            // to hand off: no lookup.)
            const uint32_t routes_gen = psx_dispatch_routes_gen, window_gen = psx_game_window_gen;
            const bool followable = text_native && follow_page(np);
            if (text_native && !followable && psx_game_text_native_ok_full(n) && interp_enter_compiled(cpu, n)) {
                ++g_dirty_ram_native_handoffs;
                break;
            }
            if (INTERP_UNLIKELY((np >> DIRTY_RAM_PAGE_SHIFT) != page || !page_dirty)) {
                page = np >> DIRTY_RAM_PAGE_SHIFT;
                page_dirty = !is_clean(n, np);
                plain_page = page_dirty && !text_native && page >= kLowPages;
                if (!page_dirty) {  // clean RAM: translated code (or the dispatcher) takes it
                    interp_ld_commit(cpu);
                    if (pump_inline(cpu, n, kSiteClean) || fp) break;
                    // (The page's answer stands unless a handler run by the
                    // pump moved what it rests on.)
                    const bool same = text_native && routes_gen == psx_dispatch_routes_gen &&
                                      window_gen == psx_game_window_gen;
                    if (!follow_now(n, same ? followable : follow_page(np))) break;
                    if (!follow(n, np)) return accounted();
                    continue;
                }
            }
            pc = n;
            continue;
        }

        // A control transfer. (With the stream's gates clear, no bail or
        // escape is pending: both are raised out of line.)
        bool clear = quiet && quiet_epoch == g_psx_out_of_line_epoch;
        if (!clear) {
            if (g_psx_call_bail) break;
            if (g_rfe_escape_pending) {
                interp_ld_commit(cpu);
                psx_rfe_escape_check(cpu);
            }
        }
        const uint32_t n = cpu->pc;
        if (n == 0) break;
        if (clear) {
            bool ran = false;
            if (pump_inline<true>(cpu, n, kSiteTransfer, &ran)) break;
            clear = !ran;
        } else if (pump_inline(cpu, n, kSiteTransfer)) {
            break;
        }
        if (n == stop_pc || start_low) break;
        const uint32_t np = phys_of(n);
        if (np < kLowRam) break;
        // Clean RAM stops the run (a page already found dirty stays so).
        if (((np >> DIRTY_RAM_PAGE_SHIFT) != page || !page_dirty) && is_clean(n, np)) {
            if (clear) {
                if (fp || !follow_now<true>(n, follow_page(np))) break;
                if (!follow.template operator()<false, true>(n, np)) return accounted();
                continue;
            }
            if (fp || !follow_now(n, follow_page(np))) break;
            if (!follow(n, np)) return accounted();
            continue;
        }
        if (g_overlay_loader_active && overlay_loader_is_candidate(np)) {  // (never one while it is off)
            ++g_psx_out_of_line_epoch;
            if (overlay_loader_dispatch(cpu, n)) {
                ++g_dirty_ram_native_handoffs;
                break;
            }
        }
        if (text_native) {
            if (interp_enter_compiled(cpu, n)) {
                ++g_dirty_ram_native_handoffs;
                break;
            }
        } else if (in_text && n == kSiteA954) {
            dirty_ram_site_count(&g_site_interp);  // what declining translated code counts
        }
        if (g_psx_mod_function_entry_hooks) {
            ++g_psx_out_of_line_epoch;
            if (psx_mod_function_entry(cpu, n)) break;
        }
        // The debug server, once 4,096 or more instructions ran since it was
        // last polled (whatever the loop's length).
        if (INTERP_UNLIKELY(g_dirty_ram_insns_run - g_dirty_debug_poll_insns >= kDebugPollEvery)) {
            g_dirty_debug_poll_insns = g_dirty_ram_insns_run;
            ++g_dirty_debug_polls;
            ++g_psx_out_of_line_epoch;
            debug_server_poll();
            debug_server_wait_if_paused();
        }
        pc = n;
        page = np >> DIRTY_RAM_PAGE_SHIFT;
        page_dirty = true;
        plain_page = !text_native && page >= kLowPages;
    }
    interp_proof_put_aside(&proof);  // for the next run that comes this way
    *rec_out = rec_now;
    *entry_out = entry;
    *run_out = run;
    return cpu->pc;
}

// Steps 5 to 16 of a dispatch; the caller keeps the phase and the
// interpreter flag. 2: not handled, for the entry of a run begun in place.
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

    DirtyRamPcRecord *rec = record_dispatch(cpu, target, phys);

    // The entry poll: an interrupt deliverable now, or every 64th entry.
    if (!entry_poll(cpu, target)) {
        ++g_dirty_ram_blocks_run;
        g_dirty_interp_chain_target = cpu->pc;
        interp_ld_commit(cpu);
        return 1;
    }

    uint32_t entry = target, run = 0;
    log_block(cpu, target);
    const int64_t stopped = run_interpreter(cpu, target, return_pc, in_text, fp, &rec, &entry, &run);
    if (stopped == kRefusedFirst) return 0;
    if (stopped == kRefusedFollowed) return 2;
    if (stopped == kAccounted) return 1;
    run_stopped(cpu, entry, rec, run);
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
int g_dirty_follow_in_place = 1;
int g_dirty_quiet_gates = 1;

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
    int handled = mixed_dispatch(cpu, target, return_pc);
    g_dirty_interp_active = saved_active;
    g_exec_phase = saved_phase;
    if (handled == 2) {  // a followed run's refused entry: the dispatcher's unknown target
        cpu->pc = s_refused_entry_pc;
        psx_unknown_dispatch(cpu, s_refused_entry, phys_of(s_refused_entry));
        handled = 1;
    }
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
    ++g_psx_out_of_line_epoch;  // whatever the callee runs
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
