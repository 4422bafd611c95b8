// Interrupt checks of native overlay code (see overlays/overlay_ci.h).
#include "overlays/overlay_ci.h"

#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_cycles.h"
#include "core/psx_neighbours.h"
#include "host/diagnostics_neighbours.h"

namespace {

// Decides whether native overlay code, at a block end, hands a pending interrupt to the core. Both
// wrappers pass through check_goes_on, which adds to exactly one s_ci counter per check, and
// deliver only on true, with the CD-ROM line hidden while deferral is on. The remaining functions
// set, save, restore and report the statics below, which have no locking. Rule order matters,
// since the rate limit and the budget keep state that a check changes on its way through.
constexpr uint32_t kSrIEc = 1u << 0;
constexpr uint32_t kSrIM2 = 1u << 10;
constexpr uint32_t kCdromLine = 1u << PSX_IRQ_CDROM;
constexpr uint64_t kNoCheckYet = ~0ull;

int s_suppress_irq = 0;
uint32_t s_irq_ratelimit = 0;
uint32_t s_irq_callcount = 0;
int s_irq_suppress_cdrom_only = 0;
uint32_t s_irq_budget_cycles = 0;
uint64_t s_irq_last_check_cycle = kNoCheckYet;
int s_irq_defer_cdrom = 0;

// Kept apart from s_ci_skip_supp because this one can be cleared, restored and raised from
// outside, while the s_ci counters only grow.
uint64_t s_irq_suppressed = 0;
uint64_t s_ci_skip_unit = 0;
uint64_t s_ci_skip_supp = 0;
uint64_t s_ci_skip_none = 0;
uint64_t s_ci_skip_sr = 0;
uint64_t s_ci_skip_deliv = 0;
uint64_t s_ci_enter = 0;

// The innermost native function running: its segment (as native_segment
// gives it) and its physical address ranges [start, end).
struct NativeRun {
    int segment;
    const uint32_t (*ranges)[2];
    int range_count;
};

// Nothing runs natively until the native dispatch runs shards: none.
const NativeRun *innermost_native_run() { return nullptr; }

// No shadow comparison of native code runs yet.
bool shadow_comparison_running() { return false; }

// KUSEG 0, KSEG0 1, KSEG1 2, KSEG2 3 by the top three address bits.
int native_segment(uint32_t pc) {
    static const int8_t kSegment[8] = {0, 0, 0, 0, 1, 2, 3, 3};
    return kSegment[pc >> 29];
}

bool native_run_holds(const NativeRun *run, uint32_t pc) {
    // The segment is compared as well because the mask below makes 0x80010000 and 0xA0010000 the
    // same physical 0x10000.
    if (!run || run->segment != native_segment(pc)) return false;
    const uint32_t phys = pc & 0x1FFFFFFFu;
    for (int i = 0; i < run->range_count; ++i)
        if (phys >= run->ranges[i][0] && phys < run->ranges[i][1]) return true;
    return false;
}

void count_suppressed() {
    ++s_ci_skip_supp;
    ++s_irq_suppressed;
}

// Steps 1 to 8 of both checks: true when the delivery is to be made.
bool check_goes_on(CPUState *cpu) {
    if (g_call_unit_depth > 0) {
        ++s_ci_skip_unit;
        return false;
    }
    if (shadow_comparison_running()) {
        count_suppressed();
        return false;
    }
    // The count moves only while suppression is on with a non-zero limit. At 3, checks 1 and 2
    // stop here and the 3rd goes on to the rules below, which can still stop it.
    if (s_suppress_irq && (s_irq_ratelimit == 0 || ++s_irq_callcount % s_irq_ratelimit != 0)) {
        count_suppressed();
        return false;
    }
    const uint32_t pending = i_stat & i_mask;
    // Equality, not a bit test: a second pending line next to the CD-ROM one lets the check go on.
    if (s_irq_suppress_cdrom_only && pending == kCdromLine) {
        count_suppressed();
        return false;
    }
    // Asked before the pending test, so a check that passes the budget and then finds nothing
    // pending still starts a new interval.
    if (!overlay_ci_budget_pass()) {
        count_suppressed();
        return false;
    }
    if (pending == 0) {
        ++s_ci_skip_none;
        return false;
    }
    if ((cpu->cop0[PSX_COP0_SR] & (kSrIEc | kSrIM2)) != (kSrIEc | kSrIM2)) {
        ++s_ci_skip_sr;
        return false;
    }
    if (!psx_interrupt_delivery_needed(cpu)) {
        ++s_ci_skip_deliv;
        return false;
    }
    ++s_ci_enter;
    return true;
}

// Under the CD-ROM deferral, hides a pending CD-ROM line for the delivery:
// whether it did (cdrom_restore sets it pending again).
bool cdrom_hide() {
    // False when the line was not pending, so that cdrom_restore never raises one that was not
    // there.
    if (!s_irq_defer_cdrom || !(i_stat & kCdromLine)) return false;
    i_stat &= ~kCdromLine;
    psx_irq_refresh_cause_ip2();
    return true;
}

void cdrom_restore(bool hidden) {
    if (!hidden) return;
    // Or-ing in the single bit keeps whatever the delivery did to the other lines.
    i_stat |= kCdromLine;
    psx_irq_refresh_cause_ip2();
}

}  // namespace

extern "C" {

void overlay_ci_at_wrapper(CPUState *cpu, uint32_t resume_pc) {
    if (!check_goes_on(cpu)) return;
    // Worked out before the delivery and kept, so the increment and decrement below stay paired
    // even if r31 changes meanwhile. While innermost_native_run answers null, only the r31 test
    // can hold.
    const bool idle_hold = resume_pc == cpu->gpr[31] || native_run_holds(innermost_native_run(), resume_pc);
    const bool hidden = cdrom_hide();
    if (idle_hold) ++g_idle_note_suppress;
    psx_check_interrupts_at(cpu, resume_pc);
    if (idle_hold) --g_idle_note_suppress;
    cdrom_restore(hidden);
}

void overlay_ci_wrapper(CPUState *cpu) {
    if (!check_goes_on(cpu)) return;
    const bool hidden = cdrom_hide();
    psx_check_interrupts(cpu);
    cdrom_restore(hidden);
}

int overlay_ci_budget_pass(void) {
    if (s_irq_budget_cycles == 0) return 1;
    const uint64_t now = psx_get_cycle_count();
    // With a budget of 1,000 and a pass at cycle 5,000, cycle 5,999 fails and 6,000 passes. A
    // failure leaves the noted cycle alone, so frequent checks cannot push the next pass back.
    if (s_irq_last_check_cycle != kNoCheckYet && now - s_irq_last_check_cycle < s_irq_budget_cycles) return 0;
    s_irq_last_check_cycle = now;
    return 1;
}

void overlay_ci_set_suppression(const OverlayCiSuppression *s) {
    const OverlayCiSuppression off = {};
    if (!s) s = &off;
    s_suppress_irq = s->suppress_irq;
    s_irq_ratelimit = s->rate_limit;
    s_irq_suppress_cdrom_only = s->cdrom_only;
    s_irq_budget_cycles = s->budget_cycles;
    s_irq_defer_cdrom = s->defer_cdrom;
    s_irq_callcount = 0;
    s_irq_last_check_cycle = kNoCheckYet;
}

void overlay_ci_get_suppression(OverlayCiSuppression *out) {
    if (!out) return;
    out->suppress_irq = s_suppress_irq;
    out->rate_limit = s_irq_ratelimit;
    out->cdrom_only = s_irq_suppress_cdrom_only;
    out->budget_cycles = s_irq_budget_cycles;
    out->defer_cdrom = s_irq_defer_cdrom;
}

void overlay_ci_note_suppressed(void) { ++s_irq_suppressed; }
void overlay_ci_clear_suppressed(void) { s_irq_suppressed = 0; }

// The rate limit, budget and CD-ROM settings are not saved, so changes to them outlast a restore;
// the s_ci counters are not rolled back either.
void overlay_ci_save(OverlayCiSaved *out) {
    if (!out) return;
    out->suppress_irq = s_suppress_irq;
    out->callcount = s_irq_callcount;
    out->suppressed = s_irq_suppressed;
}

void overlay_ci_restore(const OverlayCiSaved *saved) {
    if (!saved) return;
    s_suppress_irq = saved->suppress_irq;
    s_irq_callcount = saved->callcount;
    s_irq_suppressed = saved->suppressed;
}

// Unlike overlay_ci_set_suppression, leaves the rate limit's count and the budget running.
void overlay_ci_set_suppress_flag(int flag) { s_suppress_irq = flag ? 1 : 0; }

void overlay_ci_get_counters(OverlayCiCounters *out) {
    if (!out) return;
    out->irq_suppressed = s_irq_suppressed;
    out->skip_unit = s_ci_skip_unit;
    out->skip_supp = s_ci_skip_supp;
    out->skip_none = s_ci_skip_none;
    out->skip_sr = s_ci_skip_sr;
    out->skip_deliv = s_ci_skip_deliv;
    out->enter = s_ci_enter;
}

void overlay_loader_get_ci_skip_diag(uint64_t *unit, uint64_t *suppressed, uint64_t *none, uint64_t *sr,
                                     uint64_t *not_needed, uint64_t *delivered) {
    if (unit) *unit = s_ci_skip_unit;
    if (suppressed) *suppressed = s_ci_skip_supp;
    if (none) *none = s_ci_skip_none;
    if (sr) *sr = s_ci_skip_sr;
    if (not_needed) *not_needed = s_ci_skip_deliv;
    if (delivered) *delivered = s_ci_enter;
}

}  // extern "C"
