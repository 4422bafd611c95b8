// The native overlay dispatch: a valid candidate found for a guest target
// (exact, or a range candidate entered in its middle), a shard loaded
// lazily when none is known, the gates, and the native run with its cycle,
// interrupt and bookkeeping protocol; the interpreter's calls; stores into
// running code; the escapes that leave native code by longjmp.
//
// Inside guest execution on the main thread: this code can be left by
// longjmp, so it holds no C++ object with a destructor.
#include <cstdlib>

#include "core/dirty_ram_interp.h"
#include "core/interrupts.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "overlays/overlay_callbacks.h"
#include "overlays/overlay_ci.h"
#include "overlays/overlay_dispatch.h"
#include "overlays/overlay_loader.h"
#include "overlays/overlay_loader_tables.h"
#include "overlays/overlay_messages.h"
#include "overlays/overlay_shadow.h"

namespace {

// Turns a guest target into a native run, a shadow comparison or a refusal that sends the caller
// back to interpretation. overlay_loader_dispatch_seg looks up exact candidates, then range ones
// through try_range, and hands a validated one to gates_then_run, which ends in native_run,
// run_shadow_diff or leave. Both public entries, the plain dispatch and the interpreter's call, go
// through that function, so they share its counters, blocklist, call ring and miss memory. A
// result of 1 means the target was handled, 0 that it was not, and candidates travel between the
// steps as indexes into g_overlay_cands.
constexpr uint32_t kPhysMask = 0x1FFFFFFFu;
constexpr uint32_t kSegMask = 0xE0000000u;
constexpr uint32_t kKseg0 = 0x80000000u;
constexpr uint32_t kKseg1 = 0xA0000000u;
constexpr uint32_t kLowRam = 0x10000u;
constexpr uint32_t kRingSize = 16384;
constexpr int kHotSlots = OVERLAY_HOT_SLOTS;

// Physical addresses without duplicates; only the first s_native_block_n slots count.
uint32_t s_native_block[OVERLAY_NATIVE_BLOCK_CAP];
int s_native_block_n = 0;
uint64_t s_native_block_hits = 0;

OverlayNativeCall s_ring[kRingSize];
uint64_t s_native_calls_total = 0;

struct HotSlot {
    uint32_t entry;
    uint64_t count;
};
HotSlot s_hot[kHotSlots];

// -1 means the variable has not been looked at yet.
int s_unit_defer = -1; // PSX_OVERLAY_UNIT_DEFER, read once

// Expects an address already masked with kPhysMask, since the list holds only such values.
bool blocked(uint32_t physical) {
    for (int i = 0; i < s_native_block_n; ++i)
        if (s_native_block[i] == physical) return true;
    return false;
}

// Counts the refusal and yields the "not handled" result in one step, so a refusing path must call
// it exactly once.
int leave() {
    ++g_overlay_counters.disp_interp;
    return 0;
}

void hot_count(uint32_t entry) {
    // The multiplier is odd, so bits 2 to 9 of the entry alone choose one of the 256 slots: entry
    // 0x10 gives 4 * 0x9E3779B1, whose low byte 0xC4 is slot 196. Word-aligned entries share a
    // slot only when they lie a multiple of 0x400 apart. The mask needs kHotSlots to be a power of
    // two.
    HotSlot &s = s_hot[(((entry >> 2) * 0x9E3779B1u)) & (kHotSlots - 1)];
    if (s.entry == entry) {
        ++s.count;
    } else {
        // A colliding entry evicts the old one and its count is lost, so a slot tells of runs
        // since the last eviction.
        s.entry = entry;
        s.count = 1;
    }
}

bool unit_defer_on() {
    if (s_unit_defer < 0) {
        const char *v = std::getenv("PSX_OVERLAY_UNIT_DEFER");
        // On by default: an unset variable leaves it on, and only a value starting with 0, n or N
        // turns it off.
        s_unit_defer = !(v && (v[0] == '0' || v[0] == 'n' || v[0] == 'N'));
    }
    return s_unit_defer != 0;
}

// After every native run, when PSX_OVERLAY_IRQ_POST_PUMP asked for it.
void post_pump(CPUState *cpu) {
    // The pump stays quiet during a comparison, even when it was asked for.
    if (!g_overlay_irq_post_pump || overlay_shadow_running()) return;
    if (!overlay_ci_budget_pass()) {
        overlay_ci_note_suppressed();
        return;
    }
    // A nonzero pc is passed along as the address to check at; zero takes the variant that needs
    // none.
    if (cpu->pc)
        psx_check_interrupts_at(cpu, cpu->pc);
    else
        psx_check_interrupts(cpu);
}

// Step 8: the native run of a candidate; ring_entry is what the ring
// record names (the target of a range candidate).
int native_run(CPUState *cpu, int index, uint32_t ring_entry) {
    const PsxOverlayCandidate &c = g_overlay_cands[index];
    const uint64_t seq = ++s_native_calls_total;
    OverlayNativeCall &rec = s_ring[(seq - 1) % kRingSize];
    // Written before the run with returned at 0, so a call left by longjmp keeps that 0 and can be
    // told from one that came back. Call 1 lands in slot 0.
    rec = OverlayNativeCall{ring_entry, c.crc, uint32_t(s_frame_count), seq, 0};
    const uint32_t prev_inprogress = overlay_active_enter(index, c.entry);
    if (g_overlay_native_hot_enabled) hot_count(c.entry);

    const int saved_phase = g_exec_phase;
    // The hook belongs to whoever is running. It is saved here, replaced by the one of the
    // candidate's owner for the run, and put back afterwards so the caller goes on counting
    // through its own.
    void (*const saved_flush)(void) = g_overlay_flush_pending_cycles;
    ++g_overlay_counters.disp_native;
    if (saved_flush) saved_flush(); // the caller's counted cycles reach the clock first
    g_overlay_flush_pending_cycles = overlay_owner_flush(c.owner);
    g_exec_phase = 2;
    reinterpret_cast<void (*)(CPUState *)>(c.fn)(cpu);
    // Settles the cycles the native code still holds; this must come before the caller's hook is
    // restored, or they would stay uncounted when the pump below checks interrupts.
    if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
    g_exec_phase = saved_phase;
    g_overlay_flush_pending_cycles = saved_flush;

    // Runs while this entry is still the one in progress, but with the caller's phase and flush
    // hook already back.
    post_pump(cpu);

    overlay_active_leave(prev_inprogress);
    rec.returned = 1;
    // The native code reported that it could not start at this entry. The flag is consumed, the
    // native count taken back and the call counted as a refusal instead; the ring record and its
    // sequence number remain.
    if (g_native_bad_entry) {
        g_native_bad_entry = 0;
        --g_overlay_counters.disp_native;
        return leave();
    }
    return 1;
}

// Step 7: the gates before a valid candidate runs.
int gates_then_run(CPUState *cpu, int index, uint32_t target, bool range, uint8_t *outcome) {
    // The order of the gates decides the outcome reported: device access refuses first, even for a
    // candidate that would otherwise be compared. Each path sets *outcome before it returns.
    const PsxOverlayCandidate &c = g_overlay_cands[index];
    const uint32_t physical = target & kPhysMask;
    if (c.device_touch) {
        *outcome = 3;
        return leave();
    }
    // The range candidate whose comparison's native half runs now goes on
    // natively, past the gates.
    if (range && overlay_shadow_native_candidate() == index) {
        *outcome = 2;
        cpu->pc = target;
        return native_run(cpu, index, physical);
    }
    // While a comparison runs, exact candidates skip the comparison gate
    // (native execution is off meanwhile).
    if (g_overlay_diff_mode && physical >= kLowRam && cand_selected_for_diff(index) &&
        (g_overlay_diff_addr != 0 || c.diff_passes < OVERLAY_SHADOW_PASSES) && (range || !overlay_shadow_running())) {
        *outcome = 5;
        if (range || psx_get_in_exception()) {  // range candidates are never compared
            ++g_overlay_dispatch_counters.diffgate_interp;
            return leave();
        }
        // The comparison itself executes the call, so the target counts as handled.
        run_shadow_diff(cpu, index, target);
        return 1;
    }
    if (!g_overlay_native_exec) {
        *outcome = 4;
        ++g_overlay_dispatch_counters.would_run_native;
        return leave();
    }
    // Blocking a candidate's entry refuses every way into it, while blocking an address in its
    // middle refuses only range dispatches to that address.
    if (blocked(c.entry) || (range && blocked(physical))) {
        *outcome = 4;
        ++s_native_block_hits;
        ++g_overlay_dispatch_counters.would_run_native;
        return leave();
    }
    *outcome = 2;
    if (range) cpu->pc = target; // the function continues in its middle
    return native_run(cpu, index, range ? physical : c.entry);
}

// Step 6: a range candidate; -1 when none runs or none was found.
int try_range(CPUState *cpu, uint32_t segment, uint32_t physical, uint32_t target) {
    // A result of 0 differs from -1: a candidate was found and refused, with the refusal already
    // counted, so the caller must stop there.
    OverlayCpsProbe &probe = g_overlay_cps_probe;
    const bool probing = probe.pc != 0 && probe.pc == physical;
    const int index = overlay_find_by_range(segment, physical);
    int result = -1;
    uint8_t outcome = 0;
    if (index >= 0) {
        outcome = 1;
        if (overlay_cand_validate(index, OVERLAY_VALIDATE_RECHECK))
            result = gates_then_run(cpu, index, target, true, &outcome);
    }
    // The probe is filled in after the run, so a run that leaves by longjmp goes unrecorded. The
    // scan of all candidates is paid for only when this address is watched.
    if (probing) {
        int containing = 0;
        for (int i = 0; i < g_overlay_cand_count; ++i) {
            const PsxOverlayCandidate &c = g_overlay_cands[i];
            if (c.state == OVERLAY_CAND_BLACKLISTED) continue;
            // Unsigned subtraction tests both ends at once: with start 0x20000 and length 0x40,
            // 0x2003C gives 0x3C and is inside, while 0x1FFFC wraps to 0xFFFFFFFC and is outside.
            // The break counts a candidate once even if its ranges overlap.
            for (int r = 0; r < c.range_count; ++r)
                if (physical - c.range_start[r] < c.range_len[r]) {
                    ++containing;
                    break;
                }
        }
        // Candidates hold the address but none matched RAM: its bytes differ.
        if (index < 0 && containing > 0) outcome = 1;
        ++probe.seen;
        probe.entry = index >= 0 ? g_overlay_cands[index].entry : 0;
        probe.containing = containing;
        probe.candidate = index;
        probe.range_count = index >= 0 ? g_overlay_cands[index].range_count : 0;
        // True once the RAM check passed, even if a gate then refused the run.
        probe.matched = outcome >= 2;
        probe.outcome = outcome;
    }
    return result;
}

} // namespace

extern "C" {

OverlayCpsProbe g_overlay_cps_probe{};

int overlay_loader_dispatch_seg(CPUState *cpu, uint32_t target) {
    const uint32_t segment = target & kSegMask, physical = target & kPhysMask;
    // Lets through segments 0, 0x80000000 and 0xA0000000. For example 0xC0000000 has bit 30 set
    // and is not KSEG1, so it is refused.
    if ((target & 0x60000000u) != 0 && segment != kKseg1) return leave();

    const bool dirty = dirty_ram_is_dirty(physical) != 0;
    const bool loadable = physical < kLowRam || physical >= g_overlay_region_floor || dirty;
    // A remembered miss skips the whole search.
    if (loadable && overlay_lazy_miss_cached(target)) return leave();

    // Allows one load per dispatch, so the loop makes at most two passes.
    bool loaded = false;
    for (;;) {
        // Exact candidates, highest flavour first.
        bool have_segment = false;
        for (int i = overlay_exact_head(physical); i >= 0; i = g_overlay_cands[i].next) {
            const PsxOverlayCandidate &c = g_overlay_cands[i];
            if (c.segment != segment || c.state == OVERLAY_CAND_BLACKLISTED) continue;
            // A candidate of this segment exists even if its bytes no longer match RAM; the range
            // search is then skipped and a load is tried.
            have_segment = true;
            if (overlay_cand_validate(i, OVERLAY_VALIDATE_COUNT_REVALIDATION)) {
                uint8_t outcome = 0;
                return gates_then_run(cpu, i, target, false, &outcome);
            }
        }
        if (!have_segment) {
            const int ran = g_psx_cps_mode ? try_range(cpu, segment, physical, target) : -1;
            if (ran >= 0) return ran;
            // The game's own loaded text: never a remembered miss.
            if (!loadable) return leave();
        }
        if (!loadable) return leave();
        // After a load the search starts over, so the new candidates meet the same validation and
        // gates.
        if (!loaded && try_load_region(segment, physical)) {
            loaded = true;
            continue;
        }
        overlay_lazy_miss_remember(target);
        return leave();
    }
}

int overlay_loader_dispatch(CPUState *cpu, uint32_t target) {
    if (!g_overlay_loader_active) return 0;
    const int handled = overlay_loader_dispatch_seg(cpu, target);
    if ((target & kSegMask) != kKseg0) {
        if (handled)
            ++g_overlay_dispatch_counters.segment_native;
        else
            ++g_overlay_dispatch_counters.segment_alias_interp;
    }
    return handled;
}

int overlay_loader_call_native(CPUState *cpu, uint32_t target) {
    const uint32_t segment = target & kSegMask, physical = target & kPhysMask;
    if (!g_overlay_loader_active || !g_overlay_native_exec) return 0;
    if (segment != 0 && segment != kKseg0 && segment != kKseg1) return 0;
    // Only a target that begins a known function, loaded or still lazy, is dispatched; others
    // return at once, without a load attempt or a counted refusal.
    bool known = false;
    for (int i = overlay_exact_head(physical); i >= 0 && !known; i = g_overlay_cands[i].next)
        known = g_overlay_cands[i].segment == segment;
    for (int row = overlay_lazy_entry_head(target); row >= 0 && !known; row = g_overlay_lazy_rows[row].next_entry)
        known = g_overlay_lazy_rows[row].func.entry == target;
    if (!known) return 0;

    const bool fp = overlay_fp_enabled() != 0;
    OverlayRegsSnapshot before;
    // Taken before the dispatch because the run changes the registers in place.
    if (fp) overlay_regs_snap(&before, cpu);
    const bool unit = unit_defer_on();
    if (unit) ++g_call_unit_depth;
    const int handled = overlay_loader_dispatch_seg(cpu, target);
    if (segment != kKseg0) {
        if (handled)
            ++g_overlay_dispatch_counters.segment_native;
        else
            ++g_overlay_dispatch_counters.segment_alias_interp;
    }
    if (unit) --g_call_unit_depth;
    if (!handled) return 0;
    if (fp) overlay_fp_log(target, &before, cpu, 1);
    return 1;
}

int overlay_loader_is_candidate(uint32_t address) {
    // Answers from the entry bitmap alone, so a yes does not promise that the bytes match RAM.
    if (!g_overlay_loader_active || (address & 3u) || (address & kPhysMask) >= OVERLAY_RAM_LIMIT) return 0;
    return overlay_exact_bit_test(address);
}

void overlay_loader_set_native_exec(int flag) { g_overlay_native_exec = flag ? 1 : 0; }
int overlay_loader_get_native_exec(void) { return g_overlay_native_exec; }

int overlay_loader_native_block_add(uint32_t address) {
    const uint32_t p = address & kPhysMask;
    // Adding an address twice answers the unchanged count, even when the list is full: 0x80012340
    // and 0xA0012340 both become 0x00012340.
    if (blocked(p)) return s_native_block_n;
    if (s_native_block_n >= OVERLAY_NATIVE_BLOCK_CAP) return -1;
    s_native_block[s_native_block_n++] = p;
    return s_native_block_n;
}

void overlay_loader_native_block_clear(void) {
    s_native_block_n = 0;
    s_native_block_hits = 0;
}

int overlay_loader_native_block_list(uint32_t *out, int max) {
    // The answer is the full count even when max is smaller; a null out just asks for it.
    for (int i = 0; out && i < max && i < s_native_block_n; ++i) out[i] = s_native_block[i];
    return s_native_block_n;
}

uint64_t overlay_loader_native_block_hits(void) { return s_native_block_hits; }

const OverlayNativeCall *overlay_native_call(uint64_t seq) {
    // With 20000 calls made, 3617 is the oldest still held: 20000 - 3617 is 16383, while 3616
    // gives 16384 and is refused. Testing seq > total first keeps the subtraction from wrapping.
    if (seq == 0 || seq > s_native_calls_total || s_native_calls_total - seq >= kRingSize) return nullptr;
    return &s_ring[(seq - 1) % kRingSize];
}
uint64_t overlay_native_calls_total(void) { return s_native_calls_total; }

uint64_t overlay_hot_count(int slot, uint32_t *entry) {
    if (slot < 0 || slot >= kHotSlots) {
        if (entry) *entry = 0;
        return 0;
    }
    if (entry) *entry = s_hot[slot].entry;
    return s_hot[slot].count;
}
void overlay_hot_clear(void) {
    // Entries stay in their slots, so the next run of the same entry counts from 0 again.
    for (HotSlot &s : s_hot) s.count = 0;
}

int overlay_unit_defer_enabled(void) { return unit_defer_on() ? 1 : 0; }

} // extern "C"
