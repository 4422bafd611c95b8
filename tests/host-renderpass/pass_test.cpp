// Passes on the guest kit's machine with a recording renderer: requests
// refused before the renderer is asked, a pass undone completely, the
// watchdog stopping a loop that never ends, stores routed and counted,
// plans and the continuation rule, faults up to the session's disable, and
// the status codes.
#include "pass_world.h"

#include <algorithm>
#include <string>

namespace {

using renderer_double::Begin;
using renderer_double::End;

struct RefusedCase {
    const char *name;
    RenderPassRequest request;
};

class Refused : public PassWorld, public ::testing::WithParamInterface<RefusedCase> {};

// No program is placed at kCode, so a refusal has to come back before the callback gets to
// dispatch there.
TEST_P(Refused, WithoutAnyRendererCall) {
    GuestCall call;
    EXPECT_EQ(psx_mod_render_pass(&cpu, &GetParam().request, call_guest, &call), 0);
    EXPECT_TRUE(renderer_double::g_calls.empty());
}

// Each row spoils one field of the good request {16, 7, 0, 0, 320, 240}, so it can be refused for
// one reason only. 65536 is the first tag that no longer fits in 16 bits, and 15 is one below the
// size every other request passes.
INSTANTIATE_TEST_SUITE_P(Table, Refused,
                         ::testing::Values(RefusedCase{"width_0", {16, 7, 0, 0, 0, 240}},
                                           RefusedCase{"height_0", {16, 7, 0, 0, 320, 0}},
                                           RefusedCase{"tag_0", {16, 0, 0, 0, 320, 240}},
                                           RefusedCase{"tag_65536", {16, 65536, 0, 0, 320, 240}},
                                           RefusedCase{"size_15", {15, 7, 0, 0, 320, 240}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PassWorld, MissingArgumentsRefused) {
    GuestCall call;
    const RenderPassRequest r = request();
    // Each of the three calls leaves out one argument and keeps the others valid, so no check can
    // hide behind another.
    EXPECT_EQ(psx_mod_render_pass(nullptr, &r, call_guest, &call), 0);
    EXPECT_EQ(psx_mod_render_pass(&cpu, nullptr, call_guest, &call), 0);
    EXPECT_EQ(psx_mod_render_pass(&cpu, &r, nullptr, &call), 0);
    EXPECT_TRUE(renderer_double::g_calls.empty());
}

uint32_t s_ram_inside;
// The pass puts RAM back before it returns, so the word has to be read from inside and kept in a
// global. The mask turns the address 0x80120000 into the physical 0x00120000.
void look_at_ram(CPUState *) { s_ram_inside = memory_peek_ram_word(kData & 0x1FFFFFFFu); }

TEST_F(PassWorld, PassIsUndoneAndReportedToTheRenderer) {
    place_ram_writer();
    // The guest program sets v0 to 1, so a pass that failed to restore the registers would show up
    // against this 0x55.
    cpu.gpr[mips::v0] = 0x55;
    const CPUState before = cpu;
    const uint64_t hash = state_hash(&cpu);
    const uint64_t clock = psx_get_cycle_count();
    GuestCall call;
    call.inside = look_at_ram;

    // Tag 42 differs from the default 7, which lets the key handed to the renderer's end call be
    // traced back to this request.
    EXPECT_EQ(pass(call, 42), 1);
    EXPECT_EQ(s_ram_inside, 0x1234u) << "the guest code ran";
    EXPECT_EQ(memory_peek_ram_word(kData & 0x1FFFFFFFu), 0u);
    // This also covers sp and ra, which call_guest overwrites before it dispatches.
    EXPECT_EQ(std::memcmp(&cpu, &before, sizeof cpu), 0) << "the CPU state";
    EXPECT_EQ(psx_get_cycle_count(), clock) << "guest time did not advance";
    EXPECT_EQ(state_hash(&cpu), hash);

    ASSERT_EQ(renderer_double::g_begins.size(), 1u);
    const Begin &b = renderer_double::g_begins[0];
    EXPECT_EQ((std::vector<int>{b.x, b.y, b.w, b.h, b.fresh, b.reuse_backup}), (std::vector<int>{0, 0, 320, 240, 0, 0}))
        << "no plan opened a generation; nothing to continue";
    EXPECT_EQ(renderer_double::g_ends, (std::vector<End>{{42, 1}}));
    ASSERT_EQ(renderer_double::g_costs.size(), 1u);
    // The double's clock moves on by 10 ticks at each read, so a cost taken between two reads is
    // above zero however fast the host is.
    EXPECT_GT(renderer_double::g_costs[0], 0u);
    EXPECT_EQ(renderer_double::g_presents_serviced, 1);
    const RenderPassStats s = stats();
    EXPECT_EQ(s.passes_completed, 1u);
    EXPECT_EQ(s.faults, 0u);
    EXPECT_GT(s.last_guest_cycles, 0u);
    EXPECT_GT(s.last_ms, 0.0);
    EXPECT_EQ(s.avg_ms, s.last_ms) << "the first sample is the average";
}

TEST_F(PassWorld, FailedCallbackIsNoFault) {
    place_ram_writer();
    GuestCall call;
    // The guest program still runs to its end; only the callback's answer reports failure. Such a
    // pass is rolled back silently and ends with key 0 and keep 0 instead of its tag.
    call.answer = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(pass(call), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(renderer_double::g_ends, (std::vector<End>{{0, 0}}));
    const RenderPassStats s = stats();
    EXPECT_EQ(s.callbacks_failed, 1u);
    EXPECT_EQ(s.faults, 0u);
    EXPECT_EQ(s.passes_completed, 0u);
}

TEST_F(PassWorld, WatchdogStopsALoopThatNeverEnds) {
    place_endless_loop();
    const CPUState before = cpu;
    // These two globals live outside CPUState, so the memcmp below would not notice if the abort
    // left them changed.
    const int interp_active = g_dirty_interp_active, exec_phase = g_exec_phase;
    const uint64_t hash = state_hash(&cpu);
    const uint64_t clock = psx_get_cycle_count();
    GuestCall call;

    testing::internal::CaptureStderr();
    EXPECT_EQ(pass(call), 0);
    const std::string err = testing::internal::GetCapturedStderr();

    const RenderPassStats s = stats();
    EXPECT_EQ(s.watchdog_overruns, 1u);
    EXPECT_EQ(s.faults, 1u);
    EXPECT_EQ(s.watchdog_fired, 0) << "cleared when the pass ends";
    // Noticed at the first service point past the limit.
    EXPECT_GT(s.last_guest_cycles, 8000000u);
    // The limit is checked at service points and not after every instruction, so the count may run
    // past 8,000,000 by up to one service horizon, with 64 cycles of slack.
    EXPECT_LE(s.last_guest_cycles, 8000000u + PSX_SERVICE_HORIZON + 64u);
    // The loop was interpreted (RAM code of no translated unit): the abort
    // left the interpreter's flag and execution phase (1) behind.
    EXPECT_EQ(err, "tolvane: render pass rolled back (guest-cycle watchdog; restored skipped exits: "
                   "interpreter flag, exec phase 1->0)\n");
    // Counted once for the pass, although the message names two restored values.
    EXPECT_EQ(s.restored_exit_aborts, 1u);
    EXPECT_EQ(renderer_double::g_ends, (std::vector<End>{{0, 0}}));

    EXPECT_EQ(std::memcmp(&cpu, &before, sizeof cpu), 0) << "the CPU state";
    EXPECT_EQ(psx_get_cycle_count(), clock);
    EXPECT_EQ(state_hash(&cpu), hash);
    EXPECT_EQ(g_dirty_interp_active, interp_active);
    EXPECT_EQ(g_exec_phase, exec_phase);

    // The machine runs on: a guest call, and a pass after it.
    place_ram_writer();
    // The program returns through ra, and the rolled back pass has restored the old value, so the
    // direct call has to set it itself.
    cpu.gpr[mips::ra] = kReturn;
    psx_dispatch_call(&cpu, kCode, kReturn);
    // This call ran outside a pass, so its store stays.
    EXPECT_EQ(memory_peek_ram_word(kData & 0x1FFFFFFFu), 0x1234u);
    EXPECT_EQ(pass(call), 1);
}

struct Inside {
    uint32_t gpustat, i_mask, scratch, ram;
} s_inside;
void look_at_devices(CPUState *) {
    s_inside = {gpu_read_gpustat(), i_mask, 0, memory_peek_ram_word(kData & 0x1FFFFFFFu)};
    // The guest stores to 0x1F800010, which is offset 0x10 of the scratchpad.
    std::memcpy(&s_inside.scratch, memory_get_scratchpad_ptr() + 0x10, 4);
}

// One store of each dropped class, and the ones a pass may make.
TEST_F(PassWorld, StoresRoutedAndCounted) {
    using namespace mips;
    // t0 holds 0x1F800000, so the offsets select the registers: 0x1C00 gives 0x1F801C00. The first
    // six stores each hit a different dropped class; the last four must take effect while the pass
    // runs and be undone after it.
    place(kCode, {lui(t0, 0x1F80),         ori(t1, zero, 0x1234),
                  sh(t1, 0x1C00, t0),      // SPU voice 0 volume: class 0
                  sb(t1, 0x1800, t0),      // CD-ROM index: 1
                  sh(t1, 0x1100, t0),      // root counter 0: 2
                  sw(t1, 0x10C0, t0),      // DMA 4 (SPU) address: 3
                  sw(zero, 0x1814, t0),    // GP1 reset: 4
                  lui(t2, 0xFFFE),         sw(t1, 0x0130, t2), // KSEG2 cache control: 5
                  lui(t3, 0xE100),         ori(t3, t3, 0x0208),
                  sw(t3, 0x1810, t0),      // GP0 draw mode: to the GPU
                  ori(t4, zero, 1),        sh(t4, 0x1074, t0), // I_MASK: to the controller
                  sw(t1, 0x0010, t0),      // scratchpad
                  lui(t5, kData >> 16),    sw(t1, 0, t5),      // RAM
                  jr(ra),                  nop()});
    const uint32_t gpustat = gpu_read_gpustat();
    // The low 11 bits must start at zero, or the 0x208 seen inside the pass could be left over
    // from earlier.
    ASSERT_EQ(gpustat & 0x7FFu, 0u);
    GuestCall call;
    call.inside = look_at_devices;

    EXPECT_EQ(pass(call), 1);
    // The GP0 word is 0xE1000208, and its low 11 bits reappear in GPUSTAT.
    EXPECT_EQ(s_inside.gpustat & 0x7FFu, 0x208u) << "GPUSTAT shows the draw mode";
    EXPECT_EQ(s_inside.i_mask, 1u);
    EXPECT_EQ(s_inside.scratch, 0x1234u);
    EXPECT_EQ(s_inside.ram, 0x1234u);
    RenderPassStats s = stats();
    // Exactly one for each class also shows that the four permitted stores were not counted as
    // dropped.
    for (int c = 0; c < 6; ++c) EXPECT_EQ(s.dropped_writes[c], 1u) << "class " << c;

    EXPECT_EQ(gpu_read_gpustat() & 0x7FFu, 0u) << "restored";
    EXPECT_EQ(i_mask, 0u);
    EXPECT_EQ(memory_peek_ram_word(kData & 0x1FFFFFFFu), 0u);

    // The counts outlive the pass that made them and go back to zero with the session, both in the
    // copied statistics and in the global array.
    render_pass_reset_session();
    s = stats();
    for (int c = 0; c < 6; ++c) EXPECT_EQ(s.dropped_writes[c], 0u) << "class " << c;
    for (uint64_t v : g_render_pass_dropped_writes) EXPECT_EQ(v, 0u);
}

TEST_F(PassWorld, PlanArgumentsAndStatistics) {
    uint32_t phases[4] = {};
    struct Bad {
        uint32_t period, lead;
        uint32_t *phases;
        uint32_t capacity;
    };
    // One bad argument in each row. The value 9 is just too large for period and lead; the call
    // with 8 and 8 further down does reach the renderer.
    for (const Bad &b : {Bad{0, 0, phases, 4}, Bad{9, 0, phases, 4}, Bad{1, 9, phases, 4}, Bad{1, 0, nullptr, 4},
                         Bad{1, 0, phases, 0}})
        EXPECT_EQ(psx_mod_render_pass_plan(b.period, b.lead, b.phases, b.capacity), 0u);
    EXPECT_TRUE(renderer_double::g_calls.empty());

    renderer_double::g_plan_candidates = 3; // seen, none fitted
    EXPECT_EQ(psx_mod_render_pass_plan(8, 8, phases, 4), 0u);
    renderer_double::g_plan = {1000, 2000, 3000};
    renderer_double::g_plan_candidates = 5;
    // Three phases are on offer but the caller's array holds two, so the third is cut off.
    EXPECT_EQ(psx_mod_render_pass_plan(2, 1, phases, 2), 2u);
    EXPECT_EQ(phases[0], 1000u);
    EXPECT_EQ(phases[1], 2000u);
    const RenderPassStats s = stats();
    // Only the plan that saw 3 candidates and got no phase counts as refused; the five calls with
    // bad arguments add nothing. The candidates of both real plans add up: 3 + 5 = 8.
    EXPECT_EQ(s.plans_refused, 1u);
    EXPECT_EQ(s.plans_granted, 1u);
    EXPECT_EQ(s.phases_planned, 2u);
    EXPECT_EQ(s.plan_candidates, 8u);

    renderer_double::g_fast_forward = 1;
    // Cleared so that the count below covers the fast-forward call alone, which must return 0
    // without asking for a plan.
    renderer_double::g_calls.clear();
    EXPECT_EQ(psx_mod_render_pass_plan(2, 1, phases, 2), 0u);
    EXPECT_EQ(std::count(renderer_double::g_calls.begin(), renderer_double::g_calls.end(), "plan"), 0);
}

// What happens between two passes of one plan.
struct Between {
    const char *name;
    void (*act)();
    int fresh, reuse_backup; // of the second pass's begin
};

class Continuation : public PassWorld, public ::testing::WithParamInterface<Between> {};

TEST_P(Continuation, OfTheSecondPass) {
    place_ram_writer();
    renderer_double::g_plan = {16384, 49152};
    renderer_double::g_plan_candidates = 2;
    uint32_t phases[4];
    ASSERT_EQ(psx_mod_render_pass_plan(2, 1, phases, 4), 2u);
    GuestCall call;
    ASSERT_EQ(pass(call), 1);
    GetParam().act();
    ASSERT_EQ(pass(call), 1);
    // The first pass after a plan opens a generation, so it is fresh and has no backup to reuse.
    const Begin first{0, 0, 320, 240, 1, 2, 0};
    const Begin second{0, 0, 320, 240, GetParam().fresh, 2, GetParam().reuse_backup};
    EXPECT_EQ(renderer_double::g_begins, (std::vector<Begin>{first, second}));
}

// An undisturbed second pass continues the generation and reuses the backup. One guest store, even
// to a word the program never touches, or 4 guest cycles rule out the reuse but keep the
// generation. A new plan opens another generation.
INSTANTIATE_TEST_SUITE_P(
    Table, Continuation,
    ::testing::Values(Between{"nothing", [] {}, 0, 1},
                      Between{"a_guest_store", [] { psx_write_word(kData + 8, 1); }, 0, 0},
                      Between{"guest_cycles", [] { psx_advance_cycles_slow(4); }, 0, 0},
                      Between{"a_new_plan",
                              [] {
                                  uint32_t phases[4];
                                  // A failed ASSERT leaves only this lambda, so the test body
                                  // would carry on with the failure recorded.
                                  ASSERT_EQ(psx_mod_render_pass_plan(2, 1, phases, 4), 2u);
                              },
                              1, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// Raises the double's running total during the pass, which then looks as if one write had landed
// outside its rectangle.
void leak_one_write(CPUState *) { ++renderer_double::g_leaks; }

TEST_F(PassWorld, EightFaultsDisablePassesUntilTheSessionIsReset) {
    place_ram_writer();
    GuestCall call;
    call.inside = leak_one_write;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(pass(call), 0) << "pass " << i;
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string line = "tolvane: render pass rolled back (VRAM write outside the pass rect)\n";
    // The first four faults print a line each, the next three print nothing, and the eighth prints
    // only the disable message.
    EXPECT_EQ(err, line + line + line + line + "tolvane: render passes disabled for this session after 8 faults\n");
    RenderPassStats s = stats();
    EXPECT_EQ(s.faults, 8u);
    // The double's total climbs from 1 to 8 over the passes, yet each adds only its own increase
    // of 1; adding the totals would give 36.
    EXPECT_EQ(s.vram_writes_outside, 8u);
    EXPECT_EQ(s.disabled, 1);
    EXPECT_EQ(renderer_double::g_ends.back(), (End{0, 0}));

    EXPECT_EQ(psx_mod_render_pass_status(), RENDER_PASS_DISABLED);
    renderer_double::g_begins.clear();
    // With the leak gone, the next refusal can only come from the disabled session and not from a
    // ninth fault.
    call.inside = nullptr;
    EXPECT_EQ(pass(call), 0);
    EXPECT_TRUE(renderer_double::g_begins.empty());

    render_pass_reset_session();
    EXPECT_EQ(psx_mod_render_pass_status(), RENDER_PASS_OK);
    s = stats();
    EXPECT_EQ(s.faults, 0u);
    EXPECT_EQ(s.disabled, 0);
    // The double's leak total still stands at 8, so an old total alone is no fault.
    EXPECT_EQ(pass(call), 1);
}

int s_status_inside;
void look_at_status(CPUState *) { s_status_inside = psx_mod_render_pass_status(); }

TEST_F(PassWorld, StatusCodes) {
    EXPECT_EQ(psx_mod_render_pass_status(), RENDER_PASS_OK);
    // The renderer's refusal code comes back unchanged as the status.
    for (int refusal : {1, 2, 6}) {
        renderer_double::g_unavailable = refusal;
        EXPECT_EQ(psx_mod_render_pass_status(), refusal);
    }
    // The refusal 6 from the loop is still set, so this shows which of the two reasons wins.
    renderer_double::g_fast_forward = 1;
    EXPECT_EQ(psx_mod_render_pass_status(), RENDER_PASS_FAST_FORWARD) << "before the renderer's refusal";
    renderer_double::g_fast_forward = 0;
    renderer_double::g_unavailable = 0;

    g_ls_mode = 1;
    EXPECT_EQ(psx_mod_render_pass_status(), RENDER_PASS_SESSION_BUSY);
    g_ls_mode = 0;

    place_ram_writer();
    GuestCall call;
    call.inside = look_at_status;
    EXPECT_EQ(pass(call), 1);
    // Asked from within the callback, the status says a pass cannot start now; once the pass has
    // returned it is OK again.
    EXPECT_EQ(s_status_inside, RENDER_PASS_NOT_NOW);
    EXPECT_EQ(psx_mod_render_pass_status(), RENDER_PASS_OK);
}

} // namespace
