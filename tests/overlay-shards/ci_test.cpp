// The interrupt checks of native code at its block ends (slots 1 and 2)
// over the live interrupt controller of the core-exceptions world, whose
// translated handler records each delivery: one outcome counted per check,
// the suppression rules (rate limit, CD-ROM only, cycle budget), the
// CD-ROM deferral and the idle detector held off around a delivery at r31.
#include "tests/core-exceptions/exc_world.h"

#include <ostream>
#include <vector>

#include "core/memory.h"
#include "host/diagnostics_neighbours.h"
#include "overlays/overlay_ci.h"

namespace {

// Serves as both the resume address passed to the check and the expected EPC, so a test can tell
// where a delivery would return to.
constexpr uint32_t kResume = 0x80012340u;

// kAt hands the check a resume address. kPlain has none to give, and a delivery through it then
// records PSX_EXC_SENTINEL_EPC as its EPC.
enum Wrapper { kAt, kPlain };

// What the idle detector's hold was while the delivery read the vector.
int s_hold_seen = -1;
// Stands in for cpu.read_word. The read of the general exception vector at 0x80000080 happens in
// the middle of a delivery, so sampling the hold there shows its value during the delivery, which
// the test could not see once the check has returned. The read itself is passed on unchanged.
uint32_t vector_watch(uint32_t address) {
    if (address == 0x80000080u) s_hold_seen = g_idle_note_suppress;
    return psx_read_word(address);
}

// Fixture for the checks. The suppression settings, the resume latches and the unit depth live
// outside the object, so they are reset here by hand, or one test's settings would decide the next
// one's outcomes.
class NativeChecks : public ExcWorld {
protected:
    void SetUp() override {
        ExcWorld::SetUp();
        overlay_ci_set_suppression(nullptr);
        psx_irq_clear_resume_latches();
        // -1 remains if the vector is never read through vector_watch.
        s_hold_seen = -1;
    }
    void TearDown() override {
        overlay_ci_set_suppression(nullptr);
        // The outcome cases raise this depth and do not lower it themselves; left at 1 it would
        // turn later checks into skip_unit.
        g_call_unit_depth = 0;
        ExcWorld::TearDown();
    }

    // A block end of native code: one level, the batch committed, the check.
    void native_check(Wrapper w, uint32_t resume = kResume) {
        // The level is taken before the flush and given back after the check, so the check runs
        // inside it with the batched cycles already committed. The cycle-based rules, such as the
        // budget, therefore see the current count.
        ++g_psx_cyc_bb_defer;
        psx_cyc_batch_flush();
        if (w == kAt) {
            overlay_ci_at_wrapper(&cpu, resume);
        } else {
            overlay_ci_wrapper(&cpu);
        }
        psx_cyc_bb_defer_end();
    }

    // Adds the lines to i_mask and raises them, over the eleven interrupt bits 0 to 10. Earlier
    // lines stay enabled and pending, and a mask of 0 changes nothing.
    void raise_lines(uint32_t lines) {
        i_mask |= lines;
        for (int b = 0; b < 11; ++b)
            if (lines & (1u << b)) psx_irq_raise(b, 0);
    }

    // The counters are running totals that SetUp does not zero, so tests take a snapshot before
    // and after and compare the differences.
    static OverlayCiCounters counters() {
        OverlayCiCounters c{};
        overlay_ci_get_counters(&c);
        return c;
    }
};

// ---- one outcome per check, both wrappers --------------------------------------------

struct OutcomeCase {
    const char *name;
    uint32_t sr;
    uint32_t lines;   // raised and enabled
    int unit_depth;
    bool cooldown;    // a delivery just made: the controller needs none now
    // A pointer to the one counter that must rise by 1; the test expects the other six to stay
    // put.
    uint64_t OverlayCiCounters::*counted;
};

// GoogleTest finds this by argument lookup and prints the case's name in a failure instead of its
// raw bytes.
void PrintTo(const OutcomeCase &c, std::ostream *os) { *os << c.name; }

class CheckOutcome : public NativeChecks, public ::testing::WithParamInterface<std::tuple<OutcomeCase, Wrapper>> {};

TEST_P(CheckOutcome, CountsItsOwnOutcomeOnly) {
    const OutcomeCase c = std::get<0>(GetParam());
    const Wrapper w = std::get<1>(GetParam());
    cpu.cop0[PSX_COP0_SR] = c.sr;
    // A real delivery comes first and no cycles are advanced after it. The line raised again below
    // is thus pending and enabled, yet the controller still wants no delivery.
    if (c.cooldown) {
        arm_irq(PSX_IRQ_VBLANK);
        block_end_check(kResume);
        ASSERT_EQ(xb_obs.handler_runs, 1);
    }
    raise_lines(c.lines);
    g_call_unit_depth = c.unit_depth;
    // Taken after the cooldown delivery, which already counted one handler run.
    const int runs = xb_obs.handler_runs;
    const OverlayCiCounters before = counters();

    native_check(w);

    const OverlayCiCounters after = counters();
    // Going through the whole list catches a check counted twice as well as one counted under the
    // wrong outcome. No case here expects irq_suppressed, so it must stay unchanged throughout.
    uint64_t OverlayCiCounters::*const all[] = {
        &OverlayCiCounters::irq_suppressed, &OverlayCiCounters::skip_unit,  &OverlayCiCounters::skip_supp,
        &OverlayCiCounters::skip_none,      &OverlayCiCounters::skip_sr,    &OverlayCiCounters::skip_deliv,
        &OverlayCiCounters::enter};
    for (auto field : all) EXPECT_EQ(after.*field - before.*field, field == c.counted ? 1u : 0u);
    const bool delivers = c.counted == &OverlayCiCounters::enter;
    EXPECT_EQ(xb_obs.handler_runs - runs, delivers ? 1 : 0);
    if (!delivers) {
        EXPECT_EQ(i_stat, c.lines) << "nothing acknowledged";
    }

    // The loader's diagnostic getter must report the same totals in this order; these are absolute
    // values, not differences.
    uint64_t diag[6] = {};
    overlay_loader_get_ci_skip_diag(&diag[0], &diag[1], &diag[2], &diag[3], &diag[4], &diag[5]);
    EXPECT_EQ(diag[0], after.skip_unit);
    EXPECT_EQ(diag[1], after.skip_supp);
    EXPECT_EQ(diag[2], after.skip_none);
    EXPECT_EQ(diag[3], after.skip_sr);
    EXPECT_EQ(diag[4], after.skip_deliv);
    EXPECT_EQ(diag[5], after.enter);
}

constexpr uint32_t kVblank = 1u << PSX_IRQ_VBLANK;

// Six outcomes times two wrappers give twelve tests. In SR, bit 0 is IEc and bit 10 is IM2: 0x401
// has both, while 0x400 and 0x001 each lack one and must end in skip_sr.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, CheckOutcome,
    ::testing::Combine(
        ::testing::Values(OutcomeCase{"inside_unit", 0x401u, kVblank, 1, false, &OverlayCiCounters::skip_unit},
                          OutcomeCase{"nothing_pending", 0x401u, 0, 0, false, &OverlayCiCounters::skip_none},
                          OutcomeCase{"sr_without_iec", 0x400u, kVblank, 0, false, &OverlayCiCounters::skip_sr},
                          OutcomeCase{"sr_without_im2", 0x001u, kVblank, 0, false, &OverlayCiCounters::skip_sr},
                          OutcomeCase{"no_delivery_needed", 0x401u, kVblank, 0, true, &OverlayCiCounters::skip_deliv},
                          OutcomeCase{"delivered", 0x401u, kVblank, 0, false, &OverlayCiCounters::enter}),
        ::testing::Values(kAt, kPlain)),
    [](const ::testing::TestParamInfo<std::tuple<OutcomeCase, Wrapper>> &i) {
        return std::string(std::get<0>(i.param).name) + (std::get<1>(i.param) == kAt ? "_at" : "_plain");
    });

// ---- suppression ------------------------------------------------------------------------------------

struct RateCase {
    const char *name;
    uint32_t rate_limit;
    std::vector<int> through;  // the checks (1-based) of nine that deliver
};

void PrintTo(const RateCase &c, std::ostream *os) { *os << c.name; }

class RateLimit : public NativeChecks, public ::testing::WithParamInterface<RateCase> {};

// With a limit of 3, checks 3, 6 and 9 deliver and the other six are suppressed. A limit of 0 lets
// none through, so all nine are suppressed rather than the limit being off.
TEST_P(RateLimit, LetsEveryNthCheckThrough) {
    const RateCase c = GetParam();
    OverlayCiSuppression s{};
    s.suppress_irq = 1;
    s.rate_limit = c.rate_limit;
    overlay_ci_set_suppression(&s);
    const OverlayCiCounters before = counters();
    std::vector<int> through;
    for (int check = 1; check <= 9; ++check) {
        arm_irq(PSX_IRQ_VBLANK);
        const int runs = xb_obs.handler_runs;
        native_check(kAt);
        if (xb_obs.handler_runs > runs) through.push_back(check);
        // Without this gap a check that the limit lets through could end in skip_deliv instead of
        // a delivery.
        psx_advance_cycles(0x100);  // past the acknowledge cooldown
    }
    EXPECT_EQ(through, c.through);
    const OverlayCiCounters after = counters();
    // A suppressed check raises both skip_supp and irq_suppressed, so the two must move together.
    EXPECT_EQ(after.skip_supp - before.skip_supp, 9 - c.through.size());
    EXPECT_EQ(after.irq_suppressed - before.irq_suppressed, 9 - c.through.size());
    EXPECT_EQ(after.enter - before.enter, c.through.size());
}

INSTANTIATE_TEST_SUITE_P(Limits, RateLimit,
                         ::testing::Values(RateCase{"every_third", 3, {3, 6, 9}}, RateCase{"none", 0, {}}),
                         [](const ::testing::TestParamInfo<RateCase> &i) { return std::string(i.param.name); });

struct CdromOnlyCase {
    const char *name;
    uint32_t lines;
    bool suppressed;
};

void PrintTo(const CdromOnlyCase &c, std::ostream *os) { *os << c.name; }

class CdromOnly : public NativeChecks, public ::testing::WithParamInterface<CdromOnlyCase> {};

// 0x4 is the CD-ROM line alone and is skipped. 0x5 adds VBLANK in bit 0, and the check then goes
// through to the handler.
TEST_P(CdromOnly, SkipsOnlyTheCdromLineAlone) {
    const CdromOnlyCase c = GetParam();
    OverlayCiSuppression s{};
    s.cdrom_only = 1;
    overlay_ci_set_suppression(&s);
    cpu.cop0[PSX_COP0_SR] = 0x401u;
    raise_lines(c.lines);
    const OverlayCiCounters before = counters();
    native_check(kAt);
    EXPECT_EQ(counters().skip_supp - before.skip_supp, c.suppressed ? 1u : 0u);
    EXPECT_EQ(xb_obs.handler_runs, c.suppressed ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Lines, CdromOnly,
                         ::testing::Values(CdromOnlyCase{"cdrom_alone", 0x4u, true},
                                           CdromOnlyCase{"cdrom_and_vblank", 0x5u, false}),
                         [](const ::testing::TestParamInfo<CdromOnlyCase> &i) { return std::string(i.param.name); });

// The budget counts from the last check that passed, not from the last one tried. The skip at +999
// does not restart it, so +1000 passes; +1999 is again 999 cycles after a pass and is skipped, and
// +2000 passes.
TEST_F(NativeChecks, BudgetPassesOnlyChecksAFullBudgetApart) {
    OverlayCiSuppression s{};
    s.budget_cycles = 1000;
    overlay_ci_set_suppression(&s);
    cpu.cop0[PSX_COP0_SR] = 0x401u;
    const uint64_t start = psx_get_cycle_count();
    // A check that passes the budget finds nothing pending.
    const struct {
        uint64_t at;  // cycles after the first check
        bool passes;
    } steps[] = {{0, true}, {999, false}, {1000, true}, {1999, false}, {2000, true}};
    for (const auto &step : steps) {
        // Advances by what is left to the absolute target, so cycles spent in between would not
        // add up from step to step; the assertion below stops the test if the target is missed.
        psx_advance_cycles(static_cast<uint32_t>(start + step.at - psx_get_cycle_count()));
        ASSERT_EQ(psx_get_cycle_count(), start + step.at);
        const OverlayCiCounters before = counters();
        native_check(kAt);
        const OverlayCiCounters after = counters();
        // No line is raised, so skip_none means the budget let the check reach the pending test,
        // while skip_supp means it was stopped before that.
        EXPECT_EQ(after.skip_none - before.skip_none, step.passes ? 1u : 0u) << "at +" << step.at;
        EXPECT_EQ(after.skip_supp - before.skip_supp, step.passes ? 0u : 1u) << "at +" << step.at;
    }
}

// ---- the delivery ---------------------------------------------------------------------------------

TEST_F(NativeChecks, CdromDeferralDeliversVblankAndKeepsTheCdromLinePending) {
    OverlayCiSuppression s{};
    s.defer_cdrom = 1;
    overlay_ci_set_suppression(&s);
    cpu.cop0[PSX_COP0_SR] = 0x401u;
    raise_lines(kVblank | 0x4u);
    const uint64_t cdrom_deliveries = g_cdrom_deliver_count;

    native_check(kAt);

    EXPECT_EQ(xb_obs.handler_runs, 1);
    EXPECT_EQ(xb_obs.epc, kResume);
    EXPECT_EQ(i_stat, 0x4u) << "the handler acknowledged what it saw; the CD-ROM line stays";
    EXPECT_EQ(g_cdrom_deliver_count, cdrom_deliveries) << "the CD-ROM interrupt was not entered";
    // Bit 10 of CAUSE is IP2. It must be set again after the delivery, or the guest would not see
    // the CD-ROM line that is still pending in i_stat.
    EXPECT_TRUE(cpu.cop0[PSX_COP0_CAUSE] & (1u << 10)) << "IP2 follows the line again";
}

struct IdleCase {
    const char *name;
    Wrapper wrapper;
    uint32_t r31;
    uint32_t epc;
    int held;  // g_idle_note_suppress above its value while the vector is read
};

void PrintTo(const IdleCase &c, std::ostream *os) { *os << c.name; }

class IdleHold : public NativeChecks, public ::testing::WithParamInterface<IdleCase> {};

// The hold rises by one during the delivery when the resume address equals r31, and must be
// balanced afterwards.
TEST_P(IdleHold, AroundTheDeliveryOnly) {
    const IdleCase c = GetParam();
    cpu.read_word = vector_watch;
    cpu.gpr[31] = c.r31;
    arm_irq(PSX_IRQ_VBLANK);
    const int suppress = g_idle_note_suppress;

    native_check(c.wrapper);

    ASSERT_EQ(xb_obs.handler_runs, 1);
    EXPECT_EQ(xb_obs.epc, c.epc);
    EXPECT_EQ(s_hold_seen, suppress + c.held);
    EXPECT_EQ(g_idle_note_suppress, suppress) << "back afterwards";
}

// The second case moves r31 eight bytes from the resume address, so no hold is taken. In the
// third, r31 equals the sentinel EPC, but the plain wrapper was given no resume address, so that
// match must not count.
INSTANTIATE_TEST_SUITE_P(
    Resumes, IdleHold,
    ::testing::Values(IdleCase{"resume_at_r31", kAt, kResume, kResume, 1},
                      IdleCase{"resume_elsewhere", kAt, kResume + 8, kResume, 0},
                      IdleCase{"no_resume_address", kPlain, PSX_EXC_SENTINEL_EPC, PSX_EXC_SENTINEL_EPC, 0}),
    [](const ::testing::TestParamInfo<IdleCase> &i) { return std::string(i.param.name); });

}  // namespace
