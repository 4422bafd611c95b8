// Precise slices: the decision at a block start (the settings, the next
// interrupt's distance against the block's cycles and the margin, a
// deliverable interrupt, never inside a handler or another slice), the
// slice's exits with their records, the globals it sets and puts back, and
// an interrupt taken inside a slice at the instruction it fell due before.
#include "precise_world.h"

namespace {

using namespace mips;

class Slices : public PreciseWorld {
protected:
    // The globals a slice sets, as a translated function's block start has
    // them.
    void translated_context() {
        g_exec_phase = 3;
        g_dirty_interp_active = 0;
        g_precise_mode = 0;
        g_psx_cyc_bb_defer = 1;
    }
    void expect_context_back() {
        EXPECT_EQ(g_exec_phase, 3);
        EXPECT_EQ(g_dirty_interp_active, 0);
        EXPECT_EQ(g_precise_mode, 0);
        EXPECT_EQ(g_psx_cyc_bb_defer, 1);
    }
};

struct DecisionCase {
    const char *name;
    const char *slice, *always, *margin;  // the settings (null: unset)
    uint32_t timer_in;                    // root counter 2 fires this many cycles ahead (0: not armed)
    uint32_t sr;                          // interrupts off unless said
    bool pending;                         // the counter's line pending in I_STAT
    bool in_slice;                        // a slice runs already
    bool sliced;
};

const DecisionCase kDecisions[] = {
    {"SettingUnset", nullptr, "1", nullptr, 3, 0, false, false, false},
    {"SettingOtherThanOne", "yes", nullptr, nullptr, 3, 0, false, false, false},
    {"InterruptThreeCyclesIntoAFourCycleBlock", "1", nullptr, nullptr, 3, 0, false, false, true},
    {"InterruptTenCyclesAwayMarginZero", "1", nullptr, "0", 10, 0, false, false, false},
    {"InterruptTenCyclesAwayMarginTen", "1", nullptr, "10", 10, 0, false, false, true},
    {"NegativeMarginCountsAsZero", "1", nullptr, "-20", 10, 0, false, false, false},
    {"NothingArmed", "1", nullptr, nullptr, 0, 0x401, false, false, false},
    {"PendingWithInterruptsOff", "1", nullptr, nullptr, 0, 0x400, true, false, false},
    {"PendingAndDeliverable", "1", nullptr, nullptr, 0, 0x401, true, false, true},
    {"AlwaysSlicesEveryBlock", "1", "1", nullptr, 0, 0, false, false, true},
    {"NeverInsideAnotherSlice", "1", "1", nullptr, 3, 0, false, true, false},
};

class Decision : public Slices, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(Decision, SlicesTheFourCycleBlockOrNot) {
    const DecisionCase &c = GetParam();
    settings(c.slice, c.always, c.margin);
    // A block of loaded code: the slice ends at its jump.
    place(kDirtyCode, {addiu(t0, t0, 1), addiu(t0, t0, 1), j(kDirtyCode + 0x40), nop()});
    if (c.timer_in) timer2_fires_in(c.timer_in);
    if (c.pending) {
        i_stat |= kTimer2Irq;
        i_mask |= kTimer2Irq;
        psx_irq_refresh_cause_ip2();
    }
    cpu.cop0[PSX_COP0_SR] = c.sr;
    g_precise_mode = c.in_slice ? 1 : 0;
    const uint64_t fired = g_slice_fired;
    const int r = psx_slice_block_impl(&cpu, kDirtyCode, 4, 0);
    EXPECT_EQ(r, c.sliced ? 1 : 0);
    EXPECT_EQ(g_slice_fired - fired, c.sliced ? 1u : 0u);
    if (c.sliced) {
        EXPECT_EQ(g_slice_entry_deliverable, c.pending && (c.sr & 1u) ? 1 : 0);
        EXPECT_EQ(g_slice_last_block, kDirtyCode);
        EXPECT_EQ(g_slice_last_first_insn, addiu(t0, t0, 1));
        EXPECT_EQ(g_slice_exit_reason, PSX_SLICE_EXIT_DISPATCHABLE);
        EXPECT_EQ(cpu.pc, g_slice_exit_pc);
    }
    g_precise_mode = 0;
}

INSTANTIATE_TEST_SUITE_P(Table, Decision, ::testing::ValuesIn(kDecisions),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Slices, NoBlockIsSlicedInsideAnExceptionHandler) {
    settings("1", "1");
    cpu.cop0[PSX_COP0_SR] = 0x401;
    i_mask = kTimer2Irq;
    i_stat = kTimer2Irq;
    psx_irq_refresh_cause_ip2();
    const uint64_t fired = g_slice_fired;
    psx_check_interrupts_at(&cpu, kDirtyCode);
    EXPECT_EQ(pb_obs.irq_runs, 1);
    EXPECT_EQ(pb_obs.slice_asked, 1) << "the handler's block start asked";
    EXPECT_EQ(pb_obs.slice_answer, 0);
    EXPECT_EQ(g_slice_fired, fired);
}

struct ExitCase {
    const char *name;
    std::vector<uint32_t> code;  // at kCodeInText, clean game text and no entry
    int reason;
    uint32_t exit_pc;
    uint32_t iter;
    int dispatchable, dirty, in_text;
};

const ExitCase kExits[] = {
    {"JumpToATranslatedEntry", {addiu(t0, t0, 1), j(PG_ENTRY), nop()}, PSX_SLICE_EXIT_DISPATCHABLE, PG_ENTRY, 1, 1,
     0, 1},
    {"JumpIntoLoadedCode", {j(kDirtyCode), nop()}, PSX_SLICE_EXIT_DISPATCHABLE, kDirtyCode, 0, 1, 1, 0},
    {"UnsupportedInstructionAtItsOwnAddress", {addiu(t0, t0, 1), addiu(t0, t0, 1), 0x4C000000u},
     PSX_SLICE_EXIT_UNSUPPORTED, kCodeInText + 8, 2, 0, 0, 1},
    {"ControlTransferInADelaySlot", {addiu(t0, t0, 1), beq(zero, zero, 4), j(PG_ENTRY)},
     PSX_SLICE_EXIT_UNSUPPORTED, kCodeInText + 4, 1, 0, 0, 1},
    {"LoopThatNeverLeavesTheText", {beq(zero, zero, -1), addiu(t0, t0, 1)}, PSX_SLICE_EXIT_CAP, kCodeInText,
     PSX_SLICE_STEP_CAP, 0, 0, 1},
};

class Exits : public Slices, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(Exits, EndWithTheirReasonAndRecord) {
    const ExitCase &c = GetParam();
    settings("1");
    uint32_t at = kCodeInText;
    for (uint32_t w : c.code) {
        poke(at, w);
        at += 4;
    }
    // Written after the reference image was taken: the page is modified
    // but not dirty (only loaded code is), so the slice goes on through it.
    cpu.gpr[t0] = 0;
    translated_context();
    const uint64_t insns = g_dirty_ram_insns_run;
    ASSERT_EQ(psx_slice_block_impl(&cpu, kCodeInText, (uint32_t)c.code.size(), 1), 1);
    EXPECT_EQ(g_slice_exit_reason, c.reason);
    EXPECT_EQ(g_slice_exit_pc, c.exit_pc);
    EXPECT_EQ(cpu.pc, c.exit_pc);
    EXPECT_EQ(g_slice_exit_iter, c.iter);
    EXPECT_EQ(g_slice_exit_dispatchable, c.dispatchable);
    EXPECT_EQ(g_slice_exit_dirty, c.dirty);
    EXPECT_EQ(g_slice_exit_in_text, c.in_text);
    EXPECT_EQ(g_slice_exit_want, 0);
    if (c.reason == PSX_SLICE_EXIT_CAP) {
        EXPECT_EQ(cpu.gpr[t0], PSX_SLICE_STEP_CAP) << "every step ran the loop's delay slot";
        EXPECT_EQ(g_dirty_ram_insns_run - insns, 2u * PSX_SLICE_STEP_CAP);
    }
    expect_context_back();
}

INSTANTIATE_TEST_SUITE_P(Table, Exits, ::testing::ValuesIn(kExits),
                         [](const auto &info) { return std::string(info.param.name); });

// A translated function's block start asks; its slice meets a system call
// whose handler makes a guest call that comes back with another stack: the
// bail ends the slice, and the dispatcher takes it from there.
TEST_F(Slices, APendingCallBailEndsTheSlice) {
    settings("1");
    cpu.cop0[PSX_COP0_SR] = 0x00400000u;  // BEV: the system call goes to the ROM vector
    const uint64_t bails = g_psx_bail_first;
    cpu.pc = 0;
    psx_dispatch(&cpu, PG_SLICED);
    EXPECT_EQ(pb_obs.syscall_runs, 1);
    EXPECT_EQ(g_psx_bail_first, bails + 1);
    EXPECT_EQ(g_slice_exit_reason, PSX_SLICE_EXIT_CALL_BAIL);
    EXPECT_EQ(g_slice_exit_pc, PG_SLICED + 8) << "after the SYSCALL";
    EXPECT_EQ(g_psx_call_bail, 0) << "the outermost dispatcher flattened it";
    EXPECT_EQ(cpu.pc, 0u) << "the run went on to its stop";
    EXPECT_EQ(g_precise_mode, 0);
    EXPECT_EQ(g_psx_dispatch_depth, 0);
}

// With the instruction cache off every instruction of the block costs one
// cycle: root counter 2 armed five cycles ahead falls due during the fifth
// instruction's cycle, and the check before the sixth delivers it there.
TEST_F(Slices, AnInterruptIsTakenAtTheInstructionItFellDueBefore) {
    settings("1");
    g_psx_icache_active = 0;
    std::vector<uint32_t> block(10, addiu(t0, t0, 1));
    block.push_back(j(PG_ENTRY));
    block.push_back(nop());
    uint32_t at = kCodeInText;
    for (uint32_t w : block) {
        poke(at, w);
        at += 4;
    }
    cpu.gpr[t0] = 0;
    timer2_fires_in(5);
    cpu.cop0[PSX_COP0_SR] = 0x401;
    translated_context();
    const uint64_t taken = g_slice_irq_taken;
    ASSERT_EQ(psx_slice_block_impl(&cpu, kCodeInText, (uint32_t)block.size(), 0), 1);
    EXPECT_EQ(pb_obs.irq_runs, 1);
    EXPECT_EQ(pb_obs.irq_epc, kCodeInText + 5 * 4);
    EXPECT_EQ(g_slice_irq_taken, taken + 1);
    EXPECT_EQ(g_slice_last_first_pc, kCodeInText + 5 * 4);
    EXPECT_EQ(g_slice_last_istat & kTimer2Irq, kTimer2Irq);
    EXPECT_EQ(g_slice_last_imask, kTimer2Irq);
    EXPECT_EQ(g_slice_last_sr, 0x401u);
    // Then on, without further checks, to the translated entry.
    EXPECT_EQ(g_slice_exit_reason, PSX_SLICE_EXIT_DISPATCHABLE);
    EXPECT_EQ(cpu.pc, PG_ENTRY);
    EXPECT_EQ(cpu.gpr[t0], 10u);
    expect_context_back();
}

}  // namespace
