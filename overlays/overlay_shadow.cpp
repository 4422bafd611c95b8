// Shadow comparison of native overlay code against the interpreter: the
// interpreted half on the live state under recording, the native half on a
// scratch copy under replay, the field-by-field comparison, the divergence
// records and the first divergence's detail, the refusal of guest thread
// switches inside the native half, and the end of a comparison that a long
// jump leaves.
#include "overlays/overlay_shadow.h"

#include <cstring>

#include "core/dirty_ram_interp.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_cycles.h"
#include "core/psx_icache.h"
#include "core/psx_lockstep.h"
#include "core/psx_neighbours.h"
#include "devices/gte.h"
#include "devices/gte_ws.h"
#include "overlays/overlay_ci.h"
#include "overlays/overlay_loader_tables.h"
#include "overlays/overlay_messages.h"
#include "overlays/overlay_shadow_state.h"

namespace {

constexpr uint32_t kPhysMask = 0x1FFFFFFFu;
// Bounds a native half that never gets back to its return address; the state reached by then is
// compared as it stands.
constexpr int kMaxContinuations = 8192;  // dispatch calls that continue the native half

// The globals a comparison changes or that its native half may disturb.
struct Saved {
    OverlayCiSaved ci;
    int native_exec;
    int mmio_watch;
    int exec_phase;
    uint32_t call_bail;
    uint32_t current_func;
};

// There is one slot, so comparisons cannot nest. It is static because shadow_escape_cleanup needs
// it after a long jump has left run_shadow_diff's frame.
Saved s_saved{};

OverlayShadowTally &s_tally = g_overlay_shadow_tally;

Saved save_globals() {
    Saved s;
    overlay_ci_save(&s.ci);
    s.native_exec = g_overlay_native_exec;
    s.mmio_watch = g_shadow_mmio_watch;
    s.exec_phase = g_exec_phase;
    s.call_bail = g_psx_call_bail;
    s.current_func = g_debug_current_func_addr;
    return s;
}

// Puts back the values from before the comparison, for the escape path only. A normal end keeps
// the call bail and current function that the interpreted half left, since that half counts as the
// real run.
void restore_globals(const Saved &s) {
    overlay_ci_restore(&s.ci);
    g_overlay_native_exec = s.native_exec;
    g_shadow_mmio_watch = s.mmio_watch;
    g_exec_phase = s.exec_phase;
    g_psx_call_bail = s.call_bail;
    g_debug_current_func_addr = s.current_func;
}

// The first difference between the native (n) and interpreted (i) end
// states, in the order of the kinds; 0 when none.
struct Difference {
    int kind = 0;
    // Stays -1 for kinds that are a single field rather than an array.
    int index = -1;
    uint32_t native = 0, interp = 0;
};

template <typename T>
bool differs(Difference &d, int kind, int index, T n, T i) {
    if (n == i) return false;
    // The test above is at full width but the kept values are cut to 32 bits: 0x100000001 against
    // 1 differs, yet both are stored as 1. The record holds the cycle counts in full beside them.
    d = Difference{kind, index, uint32_t(n), uint32_t(i)};
    return true;
}

// Stops at the first difference, so the kind reported also says that the fields before it matched:
// a cycle difference means that the compared registers and load state agree.
Difference compare(const CPUState &n, const CPUState &i, uint64_t native_cycles, uint64_t interp_cycles) {
    Difference d;
    if (differs(d, OVERLAY_DIV_PC, -1, n.pc, i.pc)) return d;
    for (int r = 0; r < 32; ++r)
        if (differs(d, OVERLAY_DIV_GPR, r, n.gpr[r], i.gpr[r])) return d;
    if (differs(d, OVERLAY_DIV_HI, -1, n.hi, i.hi)) return d;
    if (differs(d, OVERLAY_DIV_LO, -1, n.lo, i.lo)) return d;
    for (int r = 0; r < 32; ++r)
        if (differs(d, OVERLAY_DIV_COP0, r, n.cop0[r], i.cop0[r])) return d;
    for (int r = 0; r < 32; ++r)
        if (differs(d, OVERLAY_DIV_GTE_DATA, r, n.gte_data[r], i.gte_data[r])) return d;
    for (int r = 0; r < 32; ++r)
        if (differs(d, OVERLAY_DIV_GTE_CTRL, r, n.gte_ctrl[r], i.gte_ctrl[r])) return d;
    if (differs(d, OVERLAY_DIV_MULDIV_READY, -1, n.muldiv_ready_cycle, i.muldiv_ready_cycle)) return d;
    if (differs(d, OVERLAY_DIV_GTE_READY, -1, n.gte_ready_cycle, i.gte_ready_cycle)) return d;
    // Entry 32, the countdown of "no register", is never read: each engine
    // skips writing it where it can, so it is not compared.
    for (int b = 0; b < 32; ++b)
        if (differs(d, OVERLAY_DIV_LOAD_DELAY, b, n.load_countdown[b], i.load_countdown[b])) return d;
    if (differs(d, OVERLAY_DIV_LOAD_ABSORB, -1, n.absorb_reg, i.absorb_reg)) return d;
    if (differs(d, OVERLAY_DIV_LOAD_PREV, -1, n.prev_load_reg, i.prev_load_reg)) return d;
    if (differs(d, OVERLAY_DIV_LOAD_PENDING, -1, n.pending_load_reg, i.pending_load_reg)) return d;
    if (differs(d, OVERLAY_DIV_LOAD_LATENCY, -1, n.pending_load_latency, i.pending_load_latency)) return d;
    differs(d, OVERLAY_DIV_CYCLES, -1, native_cycles, interp_cycles);
    return d;
}

void copy_regs(uint32_t out[34], const CPUState &s) {
    std::memcpy(out, s.gpr, sizeof s.gpr);
    out[32] = s.hi;
    out[33] = s.lo;
}

int records_for(uint32_t entry) {
    int n = 0;
    for (int k = 0; k < s_tally.record_count; ++k) n += s_tally.records[k].addr == entry;
    return n;
}

// What the replay reported, for the record.
struct ReplayReport {
    // Stays all zero when the replay did not begin, as ls_shadow_replay_end is then not called.
    uint32_t position = 0, kind = 0, pc = 0, address = 0, expected = 0, actual = 0;
};

// Step 7: a difference or a scheduler bail.
void diverged(PsxOverlayCandidate &c, const Difference &d, bool bail, const CPUState &native,
              const CPUState &interp, uint64_t native_cycles, uint64_t interp_cycles, uint32_t trace_ops,
              const ReplayReport &replay) {
    ++s_tally.divergences;
    c.device_touch = 1;
    // Passes count agreeing comparisons in a row, so one divergence starts them again from zero.
    c.diff_passes = 0;
    if (bail) {
        // The count drops only on leaving the valid state, so a candidate that bails a second time
        // is not subtracted twice.
        if (c.state == OVERLAY_CAND_VALID && g_overlay_counters.valid_count > 0) --g_overlay_counters.valid_count;
        c.state = OVERLAY_CAND_BLACKLISTED;
        overlay_loader_set_message("blacklist shadow scheduler divergence 0x%08X", c.entry);
    }
    // Keeps the registers of the first divergence only; later ones leave them alone until
    // overlay_shadow_reset.
    if (!s_tally.detail.captured) {
        s_tally.detail.captured = 1;
        s_tally.detail.addr = c.entry;
        copy_regs(s_tally.detail.native, native);
        copy_regs(s_tally.detail.interp, interp);
    }
    // The limit per entry keeps one function that diverges repeatedly from filling the table. The
    // tally and the candidate's state have already been updated by here, record or not.
    if (s_tally.record_count >= OVERLAY_SHADOW_RECORDS || records_for(c.entry) >= OVERLAY_SHADOW_RECORDS_PER_ENTRY) return;
    OverlayShadowRecord &r = s_tally.records[s_tally.record_count++];
    r = OverlayShadowRecord{};
    r.seq = s_tally.calls;
    r.addr = c.entry;
    // Kind 0 gets here only through a scheduler bail with equal end states; when both happen, the
    // state difference names the record.
    r.kind = d.kind ? d.kind : OVERLAY_DIV_THREAD_SWITCH;
    r.index = d.index;
    r.cycle_native = native_cycles;
    r.cycle_interp = interp_cycles;
    r.trace_ops = int32_t(trace_ops);
    r.replay_ops = int32_t(replay.position);
    r.trace_kind = replay.kind;
    r.trace_pc = replay.pc;
    r.trace_addr = replay.address;
    r.trace_expected = replay.expected;
    r.trace_actual = replay.actual;
    r.reg = d.kind == OVERLAY_DIV_GPR ? d.index : -1;
    r.reg_native = d.native;
    r.reg_interp = d.interp;
    r.hi = d.kind == OVERLAY_DIV_HI;
    r.lo = d.kind == OVERLAY_DIV_LO;
    r.ram_off = -1;
}

// Step 8.
void finish() {
    // From here shadow_escape_cleanup does nothing, so a later long jump cannot restore the old
    // globals over newer ones.
    s_tally.in_shadow = 0;
    g_overlay_native_exec = s_saved.native_exec;
    overlay_ci_set_suppress_flag(s_saved.ci.suppress_irq);
}

}  // namespace

extern "C" {

void overlay_loader_set_diff_mode(int flag) { g_overlay_diff_mode = flag ? 1 : 0; }

// Without an address every candidate is selected. Otherwise the address must be the candidate's
// entry, lie in one of its ranges, or be the entry of another candidate whose ranges overlap its
// own.
int cand_selected_for_diff(int index) {
    if (g_overlay_diff_addr == 0) return 1;
    const uint32_t a = g_overlay_diff_addr & kPhysMask;
    const PsxOverlayCandidate &c = g_overlay_cands[index];
    if (c.entry == a) return 1;
    // The subtraction is unsigned, so one test covers both ends: with start 0x10000 and length
    // 0x100, 0x100FF gives 0xFF and is inside, while 0xFFFF wraps to 0xFFFFFFFF and is outside.
    for (int r = 0; r < c.range_count; ++r)
        if (a - c.range_start[r] < c.range_len[r]) return 1;
    // Ranges are half open, so neighbours do not overlap: 0x1000 to 0x1100 and 0x1100 to 0x1200
    // fail the first test.
    for (int o = overlay_exact_head(a); o >= 0; o = g_overlay_cands[o].next) {
        const PsxOverlayCandidate &d = g_overlay_cands[o];
        for (int r = 0; r < c.range_count; ++r)
            for (int k = 0; k < d.range_count; ++k)
                if (c.range_start[r] < d.range_start[k] + d.range_len[k] &&
                    d.range_start[k] < c.range_start[r] + c.range_len[r])
                    return 1;
    }
    return 0;
}

// The interpreted half runs on cpu and its result is what the guest goes on with; the native
// half's registers live in a scratch copy that is dropped after the comparison.
void run_shadow_diff(CPUState *cpu, int index, uint32_t target) {
    PsxOverlayCandidate &c = g_overlay_cands[index];
    // 1: the comparison's start.
    s_tally.in_shadow = 1;
    g_overlay_shadow_cleanup = shadow_escape_cleanup;
    g_overlay_shadow_tally.epoch = psx_exception_setjmp_epoch();
    // Read before the interpreted half can change the register; both halves are given the same
    // return address.
    const uint32_t ret = cpu->gpr[31];
    g_overlay_shadow_scheduler_bail = 0;
    s_saved = save_globals();
    const CPUState start = *cpu;
    overlay_ci_set_suppress_flag(1);
    g_overlay_native_exec = 0;
    // The counted cycles on the clock first, so that both halves start
    // from the same count and neither takes the other's batch.
    psx_cyc_batch_flush();
    const uint64_t start_cycle = psx_get_cycle_count();

    // 2: recording.
    const int icache_recording = psx_icache_shadow_record_begin();
    // If either recording fails to start, the function is still interpreted, because the guest
    // needs its effect; only the comparison is skipped.
    if (!icache_recording || !ls_shadow_record_begin()) {
        dirty_ram_dispatch(cpu, target, ret);
        ++s_tally.calls;
        ++s_tally.skipped_dev;
        psx_icache_shadow_abort();
        finish();
        return;
    }

    // 3: the interpreted half, for real.
    dirty_ram_dispatch(cpu, target, ret);
    uint32_t trace_ops = 0;
    int saw_exception = 0;
    const int replayable = ls_shadow_record_end(&trace_ops, &saw_exception);
    ++s_tally.calls;
    // Brings the interpreted half's batched cycles onto the clock before it is read, or
    // interp_cycles would come out short.
    psx_cyc_batch_flush();
    const CPUState interp = *cpu;
    const uint64_t interp_cycles = psx_get_cycle_count() - start_cycle;
    if (!replayable || saw_exception) {
        ++s_tally.skipped_dev;
        psx_icache_shadow_abort();
        finish();
        return;
    }

    // 4: the native half on a scratch copy of the start.
    CPUState scratch = start;
    scratch.pc = 0;  // the function's entry
    // Taken after the interpreted half, whose results these are, and put back once the native half
    // has run over them.
    const uint32_t current_func = g_debug_current_func_addr;
    OverlayCiSaved ci_before;
    overlay_ci_save(&ci_before);
    const uint32_t bail_before = g_psx_call_bail;
    const int replaying = ls_shadow_replay_begin();
    const int icache_replaying = replaying ? psx_icache_shadow_replay_begin() : 0;
    const int cycles_replaying = replaying ? psx_cycle_replay_begin(start_cycle) : 0;
    const int sandboxed = replaying ? gte_replay_side_effects_begin() : 0;
    // Each begin has its own flag because a partial start must end exactly what had begun; the
    // native code runs only when all four succeeded.
    const bool started = replaying && icache_replaying && cycles_replaying && sandboxed;
    if (started) {
        // An index of 0 or more tells shadow_escape_cleanup that the native half was running, so
        // it must be set before the call.
        g_overlay_shadow_cand = index;
        // Pending cycles are flushed through the old hook before the owner's replaces it, and the
        // owner's are flushed before the old one returns. Both come before psx_cycle_replay_end
        // reads the native count.
        if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
        void (*const saved_flush)(void) = g_overlay_flush_pending_cycles;
        g_overlay_flush_pending_cycles = overlay_owner_flush(c.owner);
        g_exec_phase = 2;
        reinterpret_cast<void (*)(CPUState *)>(c.fn)(&scratch);
        if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
        g_overlay_flush_pending_cycles = saved_flush;
        // A nonzero pc is a target the native code left for the dispatcher. It is cleared before
        // each dispatch, so 0 afterwards means that nothing is left to continue; reaching ret or a
        // call bail also ends the loop.
        for (int calls = 0; scratch.pc != 0 && !g_psx_call_bail && scratch.pc != ret && calls < kMaxContinuations;
             ++calls) {
            const uint32_t pc = scratch.pc;
            scratch.pc = 0;
            g_exec_phase = 3;
            psx_dispatch_call(&scratch, pc, ret);
        }
    }
    const bool bail = g_overlay_shadow_scheduler_bail != 0;
    g_overlay_shadow_cand = -1;
    if (sandboxed) gte_replay_side_effects_end();
    const uint64_t native_end = cycles_replaying ? psx_cycle_replay_end() : start_cycle;
    if (icache_replaying) psx_icache_shadow_replay_end();
    ReplayReport replay;
    const int matched = replaying ? ls_shadow_replay_end(&replay.position, &replay.kind, &replay.pc, &replay.address,
                                                         &replay.expected, &replay.actual)
                                  : 0;
    psx_icache_shadow_abort();
    g_debug_current_func_addr = current_func;
    overlay_ci_restore(&ci_before);
    g_psx_call_bail = bail_before;
    g_exec_phase = s_saved.exec_phase;

    // 5-7: the comparison and its outcome.
    const uint64_t native_cycles = native_end - start_cycle;
    Difference d;
    // Without a full replay the scratch state says nothing about the native code, so the fields
    // are not compared and the replay itself is recorded as the difference.
    if (started && matched)
        d = compare(scratch, interp, native_cycles, interp_cycles);
    else
        d.kind = OVERLAY_DIV_REPLAY;
    if (d.kind == 0 && !bail) {
        // Stops at the limit, so the count cannot grow without end.
        if (c.diff_passes < OVERLAY_SHADOW_PASSES) ++c.diff_passes;
    } else {
        diverged(c, d, bail, scratch, interp, native_cycles, interp_cycles, trace_ops, replay);
    }
    // 8.
    finish();
}

void shadow_escape_cleanup(void) {
    if (!s_tally.in_shadow) return;
    // Read first, since the index is cleared at the end of this function.
    const bool native = g_overlay_shadow_cand >= 0;  // the native half ran
    if (native) {
        PsxOverlayCandidate &c = g_overlay_cands[g_overlay_shadow_cand];
        c.device_touch = 1;
        c.diff_passes = 0;
    }
    // The jump may come from either half, so these ends run without knowing what had begun and
    // must accept being called with nothing open.
    gte_replay_side_effects_end();
    psx_cycle_replay_end();
    psx_icache_shadow_abort();
    ls_shadow_abort();
    ++s_tally.escapes;
    if (native) {
        ++s_tally.escapes_native;
        gte_precision_speculative_end();
    }
    s_tally.in_shadow = 0;
    restore_globals(s_saved);
    g_overlay_shadow_cand = -1;
}

void overlay_shadow_reset(void) {
    // The idle value is -1 because 0 is a valid candidate index.
    g_overlay_shadow_cand = -1;
    g_overlay_shadow_scheduler_bail = 0;
    s_saved = Saved{};
    // Assigns through the reference, so the shared tally itself is cleared, in_shadow included; a
    // reset must not fall inside a comparison.
    s_tally = OverlayShadowTally{};
}

}  // extern "C"
