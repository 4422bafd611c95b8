// The planner (present grid, skipped early instants, the count limits, the
// budget and even thinning), the generation pair, the exponential average,
// the cost model with its re-warm period, and the budget.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/render_pass_plan.h"

namespace {

constexpr double kNoBudget = -1.0;

RenderPassPlanInput plan(double slot, double period, double base, double span, double cost, double budget,
                         uint32_t maximum) {
    return RenderPassPlanInput{slot, period, base, span, cost, budget, maximum};
}

struct Planned {
    std::vector<uint32_t> phases;
    uint32_t candidates;
};

Planned run(const RenderPassPlanInput &in) {
    uint32_t out[RENDER_PASS_MAX_PHASES + 1] = {};
    uint32_t candidates = 0xDEAD;
    const uint32_t n = render_pass_plan_phases(&in, out, &candidates);
    EXPECT_LE(n, RENDER_PASS_MAX_PHASES);
    return Planned{std::vector<uint32_t>(out, out + n), candidates};
}

// The 16.16 fraction of grid instant t in the span [base, base + span).
uint32_t fixed(double t, double base, double span) { return uint32_t(std::lround((t - base) / span * 65536.0)); }

struct PlanCase {
    const char *name;
    RenderPassPlanInput in;
    std::vector<uint32_t> phases;
    uint32_t candidates;
};

class Planner : public ::testing::TestWithParam<PlanCase> {};

TEST_P(Planner, PhasesAndCandidates) {
    const PlanCase &c = GetParam();
    const Planned p = run(c.in);
    EXPECT_EQ(p.phases, c.phases);
    EXPECT_EQ(p.candidates, c.candidates);
}

// Twenty candidates, the instants 1 .. 20 in the span [0, 21): the one at
// index i has the phase (i + 1) / 21.
std::vector<uint32_t> twenty_at(std::initializer_list<int> indices) {
    std::vector<uint32_t> v;
    for (int i : indices) v.push_back(fixed(i + 1, 0.0, 21.0));
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Planner,
    ::testing::Values(
        // Grid 0, 100, ... over [1000, 1400): 1,000 itself is not after the base.
        PlanCase{"quarters", plan(0, 100, 1000, 400, 0, kNoBudget, 16), {16384, 32768, 49152}, 3},
        // 1,000 is 0.0125 of the span in: below 1/64, skipped.
        PlanCase{"early_instant_skipped",
                 plan(0, 100, 995, 400, 0, kNoBudget, 16),
                 {fixed(1100, 995, 400), fixed(1200, 995, 400), fixed(1300, 995, 400)},
                 3},
        // A slot after the base starts the walk at the slot.
        PlanCase{"slot_after_base", plan(1250, 100, 1000, 400, 0, kNoBudget, 16), {40960, 57344}, 2},
        // Twenty candidates, five wanted: the middle of each fourth.
        PlanCase{"thinned", plan(0, 1, 0, 21, 0, kNoBudget, 5), twenty_at({2, 6, 10, 14, 18}), 20},
        // Never more than sixteen.
        PlanCase{"sixteen_at_most", plan(0, 1, 0, 21, 0, kNoBudget, 100),
                 twenty_at({0, 1, 3, 4, 5, 6, 8, 9, 10, 11, 13, 14, 15, 16, 18, 19}), 20},
        // An unmeasured cost with a positive budget: one pass, the middle one.
        PlanCase{"cold_cost_one_pass", plan(0, 100, 1000, 400, 0, 50, 16), {32768}, 3},
        PlanCase{"zero_budget_none", plan(0, 100, 1000, 400, 0, 0, 16), {}, 3},
        // A budget for two passes of 30 ticks.
        PlanCase{"budget_two", plan(0, 100, 1000, 400, 30, 65, 16), {16384, 49152}, 3},
        PlanCase{"budget_below_one_pass", plan(0, 100, 1000, 400, 30, 29, 16), {}, 3},
        // Nothing usable: the span ends at or before the first instant.
        PlanCase{"span_before_grid", plan(0, 100, 1000, 100, 0, kNoBudget, 16), {}, 0},
        PlanCase{"slot_not_finite", plan(NAN, 100, 1000, 400, 0, kNoBudget, 16), {}, 0},
        PlanCase{"base_not_finite", plan(0, 100, INFINITY, 400, 0, kNoBudget, 16), {}, 0},
        PlanCase{"span_zero", plan(0, 100, 1000, 0, 0, kNoBudget, 16), {}, 0},
        PlanCase{"period_negative", plan(0, -100, 1000, 400, 0, kNoBudget, 16), {}, 0},
        PlanCase{"maximum_zero", plan(0, 100, 1000, 400, 0, kNoBudget, 0), {}, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Planner, NullArgumentsAndNoCandidatesPointer) {
    uint32_t out[16];
    uint32_t candidates = 7;
    const RenderPassPlanInput in = plan(0, 100, 1000, 400, 0, kNoBudget, 16);
    EXPECT_EQ(render_pass_plan_phases(nullptr, out, &candidates), 0u);
    EXPECT_EQ(candidates, 0u);
    EXPECT_EQ(render_pass_plan_phases(&in, nullptr, nullptr), 0u);
    EXPECT_EQ(render_pass_plan_phases(&in, out, nullptr), 3u);
}

// A grid much finer than the span: the walk does not crawl through the
// early instants, and 64 instants are the most one plan looks at.
TEST(Planner, FineGridSeesSixtyFourInstants) {
    const Planned p = run(plan(0, 1e-9, 0, 1e6, 0, kNoBudget, 16));
    EXPECT_EQ(p.candidates, 64u);
    ASSERT_EQ(p.phases.size(), 16u);
    EXPECT_EQ(p.phases.front(), 1024u) << "1/64 of the span";
}

struct SelectCase {
    double phase;
    uint32_t lower, upper;
    float t;
};

TEST(GenerationPair, TwoKeys) {
    const uint32_t keys[] = {16384, 49152};
    const SelectCase cases[] = {
        {0.5, 0, 1, 0.5f},   {0.25, 0, 0, 0.0f}, {0.76, 1, 1, 0.0f}, {0.0, 0, 0, 0.0f},
        {0.375, 0, 1, 0.25f}, // a quarter of the way from 16,384 to 49,152
        {0.2501, 0, 0, 0.0f}, // within 1/256 of the lower key
        {0.7499, 1, 1, 0.0f}, // within 1/256 of the upper key
        {4.0, 1, 1, 0.0f},
    };
    for (const SelectCase &c : cases) {
        SCOPED_TRACE("phase " + std::to_string(c.phase));
        uint32_t lower = 9, upper = 9;
        float t = -1.0f;
        ASSERT_EQ(render_pass_gen_select(keys, 2, &lower, &upper, &t, c.phase), 1);
        EXPECT_EQ(lower, c.lower);
        EXPECT_EQ(upper, c.upper);
        EXPECT_FLOAT_EQ(t, c.t);
    }
}

TEST(GenerationPair, ExpiredPhaseAndNoKeys) {
    const uint32_t keys[] = {16384, 49152};
    uint32_t lower = 0, upper = 0;
    float t = 0;
    EXPECT_EQ(render_pass_gen_select(keys, 2, &lower, &upper, &t, 4.01), 0);
    EXPECT_EQ(render_pass_select(keys, 2, &lower, &upper, &t, 4.01), 1);
    EXPECT_EQ(lower, 1u);
    EXPECT_EQ(upper, 1u);
    EXPECT_EQ(render_pass_gen_select(nullptr, 2, &lower, &upper, &t, 0.5), 0);
    EXPECT_EQ(render_pass_gen_select(keys, 0, &lower, &upper, &t, 0.5), 0);
    EXPECT_EQ(render_pass_select(keys, 2, &lower, &upper, &t, NAN), 0);
}

TEST(Ema, Table) {
    EXPECT_DOUBLE_EQ(render_pass_ema(0, 5), 5);
    EXPECT_DOUBLE_EQ(render_pass_ema(8, 4), 7);
    EXPECT_DOUBLE_EQ(render_pass_ema(8, NAN), 8);
    EXPECT_DOUBLE_EQ(render_pass_ema(8, -1), 8);
    EXPECT_DOUBLE_EQ(render_pass_ema(8, INFINITY), 8);
    EXPECT_DOUBLE_EQ(render_pass_ema(-3, 6), 6);
}

TEST(CostModel, MedianOfThreeThenAverage) {
    RenderPassCost c{};
    render_pass_cost_add(&c, 0, 5);
    render_pass_cost_add(&c, 0, 9);
    EXPECT_EQ(render_pass_cost_estimate(&c), 0.0) << "not warm yet";
    render_pass_cost_add(&c, 0, 7);
    EXPECT_EQ(render_pass_cost_estimate(&c), 7.0);
    render_pass_cost_add(&c, 0, 11);
    EXPECT_EQ(render_pass_cost_estimate(&c), 8.0);
    render_pass_cost_add(&c, 0, -1);
    render_pass_cost_add(&c, 0, NAN);
    EXPECT_EQ(render_pass_cost_estimate(&c), 8.0) << "unusable samples are ignored";
}

TEST(CostModel, AllocatingPassesSkippedUpToEight) {
    RenderPassCost c{};
    for (int i = 0; i < 8; ++i) render_pass_cost_add(&c, 1, 1000);
    EXPECT_EQ(c.samples, 0u);
    EXPECT_EQ(c.skipped, 8u);
    render_pass_cost_add(&c, 1, 4); // the ninth in a row counts
    EXPECT_EQ(c.samples, 1u);
    EXPECT_EQ(c.skipped, 0u);
}

// Warms a model at its re-warm period's end and feeds three samples of v.
void rewarm(RenderPassCost &c, double v) {
    const uint32_t period = c.rewarm_period ? c.rewarm_period : 30;
    for (uint32_t i = 1; i < period; ++i) ASSERT_EQ(render_pass_cost_note_plan(&c), 0) << "plan " << i;
    ASSERT_EQ(render_pass_cost_note_plan(&c), 1) << "plan " << period;
    EXPECT_EQ(render_pass_cost_estimate(&c), 0.0) << "cold while re-warming";
    EXPECT_EQ(render_pass_cost_note_plan(&c), 0) << "a cold model counts no plans";
    for (int i = 0; i < 3; ++i) render_pass_cost_add(&c, 0, v);
}

TEST(CostModel, RewarmPeriodAdapts) {
    RenderPassCost c{};
    EXPECT_EQ(render_pass_cost_note_plan(&c), 0);
    for (int i = 0; i < 3; ++i) render_pass_cost_add(&c, 0, 100);
    EXPECT_EQ(c.rewarm_period, 0u);
    const uint32_t expected[] = {60, 120, 240, 480, 960, 960};
    for (uint32_t p : expected) {
        rewarm(c, 100); // the cost held
        EXPECT_EQ(c.rewarm_period, p);
        EXPECT_EQ(c.reference, 0.0);
    }
    rewarm(c, 75); // fell by a quarter
    EXPECT_EQ(c.rewarm_period, 0u);
    rewarm(c, 56); // fell again, period 0 stays 0
    EXPECT_EQ(c.rewarm_period, 0u);
}

TEST(CostModel, SampleRestartsThePlanCount) {
    RenderPassCost c{};
    for (int i = 0; i < 3; ++i) render_pass_cost_add(&c, 0, 10);
    for (int i = 0; i < 29; ++i) render_pass_cost_note_plan(&c);
    render_pass_cost_add(&c, 0, 10);
    EXPECT_EQ(render_pass_cost_note_plan(&c), 0);
    EXPECT_EQ(c.plans_since_sample, 1u);
}

TEST(Budget, Table) {
    EXPECT_DOUBLE_EQ(render_pass_budget(100, 20, 1000, 0.5), 60);
    EXPECT_DOUBLE_EQ(render_pass_budget(100, -20, 1000, 0.5), 50);
    EXPECT_DOUBLE_EQ(render_pass_budget(3000, 0, 1000, 0.8), 1000) << "never more than the span";
    EXPECT_DOUBLE_EQ(render_pass_budget(0, 40, 1000, 0.5), 20);
    EXPECT_DOUBLE_EQ(render_pass_budget(0, 0, 1000, 0.25), 250);
    EXPECT_DOUBLE_EQ(render_pass_budget(100, 0, 1000, 2.0), 100) << "fraction capped at 1";
    EXPECT_DOUBLE_EQ(render_pass_budget(100, 0, 0, 0.5), 0);
    EXPECT_DOUBLE_EQ(render_pass_budget(100, 0, 1000, 0), 0);
}

} // namespace
