// Exception delivery at block ends: EPC, COP0 on entry and after RFE, the
// gates that keep an interrupt out, the vector choice and the LUI/ADDIU
// pair, the acknowledge cooldowns, the sentinel path without a resume pc,
// the restore-state escape, handlers that leave without RFE, and a million
// deliveries that leave no trace on the depths or the host stack.
#include "exc_world.h"

#include <csignal>
#include <vector>

#include "core/psx_video_timing.h"
#include "host/crash_report.h"

namespace {

// Filled by recording_read with each address it is asked for. It lives at file scope because the
// read hook is a plain function pointer with no room for context, so a test that installs the hook
// must clear the list first.
std::vector<uint32_t> s_reads;
uint32_t recording_read(uint32_t address) {
    s_reads.push_back(address);
    return psx_read_word(address);
}

// The sequence counter stands one past the newest record, hence the minus one. Masking wraps the
// index correctly only while the ring size is a power of two, and the result means something only
// after a delivery has been recorded.
const PsxIrqCtxRecord &last_record() { return g_irqctx_ring[(g_irqctx_seq - 1) & (PSX_IRQCTX_RING_SIZE - 1)]; }

using Delivery = ExcWorld;

// The plain case the other tests vary: one vertical blank, acknowledged by the handler and left by
// RFE. What the handler saw is read from xb_obs, since by the time the check returns COP0 and the
// registers have already been put back.
TEST_F(Delivery, HandlerRunsWithEpcAtTheBlocksResumeAddress) {
    fill_registers(0x1000);
    const CPUState before = cpu;
    arm_irq(PSX_IRQ_VBLANK);
    ASSERT_TRUE(cpu.cop0[PSX_COP0_CAUSE] & (1u << 10)) << "IP2 follows I_STAT AND I_MASK";

    block_end_check(0x80012340u);

    ASSERT_EQ(xb_obs.handler_runs, 1);
    EXPECT_EQ(xb_obs.epc, 0x80012340u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_EPC], 0x80012340u);
    EXPECT_EQ(xb_obs.in_exception, 1);
    // Entry shifts the low six SR bits left by two: 0x401 ends in 000001, which becomes 000100, or
    // 0x04. RFE shifts them back, which is why SR reads 0x401 again further down.
    EXPECT_EQ(xb_obs.sr & 0x3Fu, 0x04u) << "KU/IE stack pushed: IEc cleared, IEp = the old IEc";
    EXPECT_EQ(xb_obs.cause & 0x7Cu, 0u) << "ExcCode 0 (interrupt)";
    EXPECT_EQ(xb_obs.k0, 0xBFC01000u) << "the vector pair loads k0";
    // After RFE: the stack popped, nothing pending, registers as before
    // (k0 too), the handler left.
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x401u);
    EXPECT_EQ(i_stat, 0u);
    EXPECT_FALSE(cpu.cop0[PSX_COP0_CAUSE] & (1u << 10));
    EXPECT_EQ(psx_get_in_exception(), 0);
    EXPECT_EQ(psx_exception_nest_depth(), 0);
    // The comparison spans all 32 registers. The handler saw k0 as 0xBFC01000, so this holds only
    // if delivery puts back the register that the vector pair loaded.
    EXPECT_EQ(std::memcmp(cpu.gpr, before.gpr, sizeof cpu.gpr), 0);
    EXPECT_EQ(g_psx_cyc_bb_defer, 0);
    EXPECT_EQ(g_psx_dispatch_depth, 0);
    const PsxIrqCtxRecord &r = last_record();
    EXPECT_EQ(r.epc, 0x80012340u);
    EXPECT_EQ(r.exit_reason, 1u) << "left by RFE";
    EXPECT_EQ(r.restored, 1u);
    EXPECT_EQ(r.vblank_pending, 1u);
}

// One reason for refusing an interrupt, given as the SR, I_MASK and I_STAT values in force when
// the block ends.
struct Gate {
    const char *name;
    uint32_t sr;
    uint32_t mask;
    uint32_t pending;
};

class DeliveryGates : public ExcWorld, public ::testing::WithParamInterface<Gate> {};

TEST_P(DeliveryGates, NothingHappens) {
    const Gate g = GetParam();
    cpu.cop0[PSX_COP0_SR] = g.sr;
    i_mask = g.mask;
    i_stat = g.pending;
    // I_MASK and I_STAT were assigned directly above, so Cause bit 10 has to be recomputed by
    // hand. Without this the check would judge a stale IP2 and not the gate being tested.
    psx_irq_refresh_cause_ip2();
    block_end_check(0x80012340u);
    EXPECT_EQ(xb_obs.handler_runs, 0);
    EXPECT_EQ(i_stat, g.pending);
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], g.sr);
    // Together with the unchanged SR this shows that exception entry did not even start, not
    // merely that the handler was skipped.
    EXPECT_EQ(cpu.cop0[PSX_COP0_EPC], 0u);
}

// 0x401 is IEc (bit 0) plus the mask bit for IP2 (bit 10), so 0x001 and 0x400 each lack one half.
// In the masked case I_STAT 1 AND I_MASK 4 gives 0; in the last, all eleven lines are unmasked but
// none is pending.
INSTANTIATE_TEST_SUITE_P(Gates, DeliveryGates,
                         ::testing::Values(Gate{"im2_clear", 0x001u, 1u, 1u}, Gate{"iec_clear", 0x400u, 1u, 1u},
                                           Gate{"both_clear", 0x000u, 1u, 1u}, Gate{"masked", 0x401u, 0x4u, 1u},
                                           Gate{"nothing_pending", 0x401u, 0x7FFu, 0u}),
                         [](const ::testing::TestParamInfo<Gate> &i) { return std::string(i.param.name); });

TEST_F(Delivery, SoftwareInterruptIsDeliveredWithoutHardwareLines) {
    cpu.cop0[PSX_COP0_SR] = 0x101u;  // IEc and the mask of software interrupt 0
    // Cause bit 8 pairs with SR bit 8, so 0x100 AND 0x101 leaves a pending, unmasked request while
    // IEc is set. No I_STAT line is raised, so delivery cannot depend on IP2 alone.
    cpu.cop0[PSX_COP0_CAUSE] = 0x100u;
    block_end_check(0x80012340u);
    EXPECT_EQ(xb_obs.handler_runs, 1);
    EXPECT_EQ(xb_obs.epc, 0x80012340u);
}

TEST_F(Delivery, BevChoosesTheRomVectorWithoutReadingTheRamPair) {
    cpu.read_word = recording_read;
    s_reads.clear();
    arm_irq(PSX_IRQ_VBLANK);
    // Bit 22 is BEV, added to the usual 0x401. The two addresses checked below are the words of
    // the RAM vector pair, which must not be consulted when the ROM vector applies.
    cpu.cop0[PSX_COP0_SR] = 0x00400401u;
    block_end_check(0x80012340u);
    EXPECT_EQ(xb_obs.bev_runs, 1);
    EXPECT_EQ(xb_obs.handler_runs, 0);
    EXPECT_EQ(xb_obs.epc, 0x80012340u);
    for (uint32_t a : s_reads) {
        EXPECT_NE(a, 0x80000080u);
        EXPECT_NE(a, 0x80000084u);
    }
}

// An instruction pair placed at the RAM vector, and where it should lead. In the far cases reg
// also selects which observed register, k0 or at, is compared with the vector.
struct VectorCase {
    const char *name;
    uint32_t w0, w1;
    uint32_t reg;      // register that receives the vector (0 = none)
    bool far;          // lands in the far handler (else the default one)
};

class VectorPair : public ExcWorld, public ::testing::WithParamInterface<VectorCase> {};

TEST_P(VectorPair, GivesTheVectorAndLoadsItsRegister) {
    const VectorCase c = GetParam();
    set_vector(c.w0, c.w1);
    // Registers get recognisable values first, so one the pair did not load can be told apart: k0
    // is r26 and stays 0x701A, at stays 0x7001.
    fill_registers(0x7000);
    arm_irq(PSX_IRQ_VBLANK);
    block_end_check(0x80012340u);
    if (c.far) {
        // (0xBFC1 << 16) + sign-extended 0x8000 = 0xBFC10000 - 0x8000.
        ASSERT_EQ(xb_obs.far_runs, 1);
        EXPECT_EQ(c.reg == kK0 ? xb_obs.k0 : xb_obs.at, 0xBFC08000u);
    } else {
        ASSERT_EQ(xb_obs.handler_runs, 1);
        EXPECT_EQ(xb_obs.k0, 0x7000u + kK0) << "a pair aimed at r0 loads nothing";
        EXPECT_EQ(xb_obs.at, 0x7000u + 1);
    }
}

// The r0 pair still lands at 0xBFC00000 + 0x1000 = 0xBFC01000, the default handler. The target
// therefore has to come from the two immediates; reading it back from the destination register
// would give 0.
INSTANTIATE_TEST_SUITE_P(
    Pairs, VectorPair,
    ::testing::Values(VectorCase{"k0_negative_low", lui(kK0, 0xBFC1), addiu(kK0, kK0, 0x8000), kK0, true},
                      VectorCase{"at_negative_low", lui(1, 0xBFC1), addiu(1, 1, 0x8000), 1, true},
                      VectorCase{"to_r0", lui(0, 0xBFC0), addiu(0, 0, 0x1000), 0, false}),
    [](const ::testing::TestParamInfo<VectorCase> &i) { return std::string(i.param.name); });

// The handler's acknowledge mode, the lines raised together, and the delay expected before another
// delivery is allowed.
struct CooldownCase {
    const char *name;
    int mode;
    uint32_t lines;      // pending and unmasked at entry
    uint64_t cooldown;   // cycles left after the handler
};

class Cooldown : public ExcWorld, public ::testing::WithParamInterface<CooldownCase> {};

TEST_P(Cooldown, FollowsWhatTheHandlerAcknowledged) {
    const CooldownCase c = GetParam();
    xb_handler_mode = c.mode;
    cpu.cop0[PSX_COP0_SR] = 0x401u;
    i_mask = c.lines;
    // Raises every line in the set before the single check, so the handler finds them pending
    // together: 0x81 raises bits 0 and 7.
    for (int b = 0; b < 11; ++b)
        if (c.lines & (1u << b)) psx_irq_raise(b, 0);
    block_end_check(0x80012340u);
    ASSERT_EQ(xb_obs.handler_runs, 1);
    EXPECT_EQ(cooldown_left(), c.cooldown);
}

INSTANTIATE_TEST_SUITE_P(
    Acks, Cooldown,
    ::testing::Values(CooldownCase{"nothing_acknowledged", XB_ACK_NONE, 0x1u, 0x2000},
                      CooldownCase{"acknowledged", XB_ACK_ALL, 0x1u, 0x80},
                      CooldownCase{"line7_acknowledged", XB_ACK_SIO, 0x81u, 0},
                      CooldownCase{"line7_still_pending", XB_ACK_VBLANK, 0x81u, 0},
                      CooldownCase{"line7_alone_unacknowledged", XB_ACK_NONE, 0x80u, 0x2000}),
    [](const ::testing::TestParamInfo<CooldownCase> &i) { return std::string(i.param.name); });

TEST_F(Delivery, CooldownHoldsTheNextDeliveryUntilItEnds) {
    arm_irq(PSX_IRQ_VBLANK);
    block_end_check(0x80012340u);
    ASSERT_EQ(xb_obs.handler_runs, 1);
    ASSERT_EQ(cooldown_left(), 0x80u);
    psx_irq_raise(PSX_IRQ_VBLANK, 0);
    psx_advance_cycles(0x7F);
    block_end_check(0x80012340u);
    EXPECT_EQ(xb_obs.handler_runs, 1) << "one cycle before the cooldown ends";
    // 0x7F + 1 completes the 0x80 cycles. The request is not raised again: the refused check must
    // have left it pending in I_STAT for this one to deliver.
    psx_advance_cycles(1);
    block_end_check(0x80012340u);
    EXPECT_EQ(xb_obs.handler_runs, 2);
}

TEST_F(Delivery, WithoutAResumePcTheSentinelIsUsedAndRegistersComeBack) {
    // A non-zero pattern is planted first, so that the zero read back later proves delivery wrote
    // the NOP and the word was not simply zero already.
    poke(PSX_EXC_SENTINEL_EPC, 0xDEADBEEFu);
    fill_registers(0x5000);
    const CPUState before = cpu;
    xb_handler_mode = XB_CLOBBER;
    arm_irq(PSX_IRQ_VBLANK);
    // An earlier block end may have latched a resume address. Clearing the latches makes sure the
    // check has none to use and must fall back to the sentinel.
    psx_irq_clear_resume_latches();
    psx_check_interrupts(&cpu);  // the dispatcher's end of a run: no block, no resume pc

    ASSERT_EQ(xb_obs.handler_runs, 1);
    EXPECT_EQ(xb_obs.epc, PSX_EXC_SENTINEL_EPC);
    EXPECT_EQ(peek(PSX_EXC_SENTINEL_EPC), 0u) << "a NOP is written at the sentinel";
    // XB_CLOBBER overwrote r1-r31, HI and LO, so equality here comes from delivery restoring its
    // saved copy and not from a well-behaved handler.
    for (int r = 0; r < 32; ++r) EXPECT_EQ(cpu.gpr[r], before.gpr[r]) << "r" << r;
    EXPECT_EQ(cpu.hi, before.hi);
    EXPECT_EQ(cpu.lo, before.lo);
    EXPECT_EQ(psx_get_in_exception(), 0);
    EXPECT_EQ(last_record().exit_reason, 3u);
    EXPECT_EQ(last_record().restored, 1u);
}

// A translated function raises g_psx_cyc_bb_defer on entry and lowers it at its end. An escape
// jumps past that end, so the level has to be corrected elsewhere or it would creep up with each
// escape.
TEST_F(Delivery, RestoreStateEscapeRestartsTheHandlerAtItsNewPc) {
    fill_registers(0x3000);
    const CPUState before = cpu;
    xb_handler_mode = XB_RESTORE_STATE;
    arm_irq(PSX_IRQ_VBLANK);
    block_end_check(0x80012340u);
    EXPECT_EQ(xb_obs.handler_runs, 1);
    // The restart enters at XB_HANDLER_RESTART, which has its own counter; that is why
    // handler_runs stays at 1 for the same delivery.
    EXPECT_EQ(xb_obs.restart_runs, 1);
    EXPECT_EQ(last_record().restore_jumps, 1u);
    EXPECT_EQ(std::memcmp(cpu.gpr, before.gpr, sizeof cpu.gpr), 0);
    EXPECT_EQ(g_psx_cyc_bb_defer, 0) << "the level the escape abandoned is not left behind";
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x401u);
}

TEST_F(Delivery, AHandlerThatEnablesInterruptsTakesANestedOne) {
    fill_registers(0x2000);
    const CPUState before = cpu;
    xb_handler_mode = XB_NESTED;
    arm_irq(PSX_IRQ_VBLANK);
    block_end_check(0x80012340u);
    // Both the outer and the nested run enter through the same handler, so one block-end check
    // accounts for two runs.
    EXPECT_EQ(xb_obs.handler_runs, 2);
    EXPECT_EQ(xb_obs.inner_nest_depth, 2);
    EXPECT_EQ(xb_obs.inner_epc, XB_HANDLER + 0x40u);
    EXPECT_EQ(xb_obs.outer_resumed, 1) << "the nested RFE came back into the outer handler";
    // Taking the nested interrupt set EPC to an address inside the handler. The outer resume
    // address must be back by the end, or the outer return would go to the wrong place.
    EXPECT_EQ(cpu.cop0[PSX_COP0_EPC], 0x80012340u);
    EXPECT_EQ(std::memcmp(cpu.gpr, before.gpr, sizeof cpu.gpr), 0);
    EXPECT_EQ(psx_exception_nest_depth(), 0);
    EXPECT_EQ(psx_get_in_exception(), 0);
    EXPECT_EQ(g_psx_dispatch_depth, 0);
    EXPECT_EQ(g_psx_cyc_bb_defer, 0);
    EXPECT_EQ(i_stat, 0u);
}

// The SR a handler leaves behind when it stops without RFE, and the SR expected once delivery has
// popped the stack for it.
struct NoRfeCase {
    uint32_t sr_left;
    uint32_t sr_after;
};

class LeftWithoutRfe : public ExcWorld, public ::testing::WithParamInterface<NoRfeCase> {};

TEST_P(LeftWithoutRfe, PopsTheStack) {
    xb_handler_mode = XB_NO_RFE;
    xb_handler_sr = GetParam().sr_left;
    arm_irq(PSX_IRQ_VBLANK);
    block_end_check(0x80012340u);
    ASSERT_EQ(xb_obs.handler_runs, 1);
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], GetParam().sr_after);
    EXPECT_EQ(psx_get_in_exception(), 0);
}

// The pop copies bits 2-5 into bits 0-3 and keeps bits 4-5 and everything above. So 0x3C gives
// 0x0F with 0x30 kept, which is 0x3F, and 0x404 gives 0x401.
INSTANTIATE_TEST_SUITE_P(Srs, LeftWithoutRfe,
                         ::testing::Values(NoRfeCase{0x0000000Cu, 0x00000003u}, NoRfeCase{0x0000003Cu, 0x0000003Fu},
                                           NoRfeCase{0x00000404u, 0x00000401u}));

TEST_F(Delivery, ACheckAtTheSameCycleAndPcIsNotRepeatedAtAFunctionEntry) {
    arm_irq(PSX_IRQ_VBLANK);
    block_end_check(0x80012340u);
    ASSERT_EQ(xb_obs.handler_runs, 1);
    psx_irq_raise(PSX_IRQ_VBLANK, 0);  // held by the cooldown: the check evaluates, nothing more
    block_end_check(0x80012400u);
    const uint64_t checks = psx_interrupt_total_checks();
    // Dropping the KSEG0 segment bits turns 0x80012400 into 0x00012400, so both spellings of the
    // address match the check just made.
    EXPECT_TRUE(psx_interrupts_checked_at_current_cycle(0x00012400u)) << "compared physically";
    psx_check_interrupts_dispatch_entry(&cpu, 0x80012400u);
    EXPECT_EQ(psx_interrupt_total_checks(), checks);
    // One cycle is enough to make the remembered check stale, so the same function entry now
    // evaluates again and the total rises by one.
    psx_advance_cycles(1);
    psx_check_interrupts_dispatch_entry(&cpu, 0x80012400u);
    EXPECT_EQ(psx_interrupt_total_checks(), checks + 1);
}

TEST_F(Delivery, DeliveryNeededAgreesWithTheCheck) {
    EXPECT_EQ(psx_interrupt_delivery_needed(&cpu), 0);
    arm_irq(PSX_IRQ_CDROM);
    EXPECT_EQ(psx_interrupt_delivery_needed(&cpu), 1);
    block_end_check(0x80012340u);
    EXPECT_EQ(g_cdrom_deliver_count > 0, true);
    // The line is pending and unmasked again, but the handler's acknowledge started a 0x80-cycle
    // cooldown. The query has to honour that as the real check does.
    psx_irq_raise(PSX_IRQ_CDROM, 0);
    EXPECT_EQ(psx_interrupt_delivery_needed(&cpu), 0) << "inside the cooldown";
}

// A million deliveries through a translated worker, the handler cycling
// through RFE, a restore-state escape, a return without RFE and a register
// clobber: the dispatch depth, the defer depth and the host stack stay put.
TEST_F(Delivery, SoakOfAMillionDeliveriesLeavesNoTrace) {
    // The rounds divide evenly over the four modes, 250,000 each. Restore-state rounds restart at
    // a separate entry, so handler_runs should still equal the number of rounds.
    xb_soak_rounds = 1000000;
    xb_soak_modes[0] = XB_ACK_ALL;
    xb_soak_modes[1] = XB_RESTORE_STATE;
    xb_soak_modes[2] = XB_NO_RFE;
    xb_soak_modes[3] = XB_CLOBBER;
    xb_soak_mode_count = 4;
    xb_handler_sr = 0x404u;  // the pushed SR, so the pop gives 0x401 back
    cpu.cop0[PSX_COP0_SR] = 0x401u;
    i_mask = 1u;
    const int depth0 = g_psx_dispatch_depth, defer0 = g_psx_cyc_bb_defer;

    psx_dispatch(&cpu, XB_SOAK_WORKER);

    EXPECT_EQ(xb_soak_delivered, 1000000);
    EXPECT_EQ(xb_obs.handler_runs, 1000000);
    EXPECT_EQ(xb_soak_depth_mismatch, 0);
    EXPECT_EQ(xb_soak_defer_mismatch, 0);
    // Equal extremes over all rounds mean that not even one frame was leaked. The next comparison
    // relies on a host stack that grows downwards: a lower address is a deeper frame.
    EXPECT_EQ(xb_obs.handler_frame_min, xb_obs.handler_frame_max) << "the handler ran at one host stack depth";
    EXPECT_LT(xb_obs.handler_frame_max, xb_soak_worker_frame) << "nested below the worker";
    EXPECT_EQ(g_psx_dispatch_depth, depth0);
    EXPECT_EQ(g_psx_cyc_bb_defer, defer0);
    EXPECT_EQ(psx_exception_nest_depth(), 0);
    EXPECT_EQ(psx_get_in_exception(), 0);
}

// ------------------------------------------------------ vertical blank

int s_pumps = 0;
void count_pump() { ++s_pumps; }

TEST_F(Delivery, VerticalBlankIsRaisedOncePerPeriodWithTheAudioPump) {
    s_pumps = 0;
    psx_set_midframe_audio_pump(count_pump);
    const uint32_t period = g_psx_vblank_cycles;
    EXPECT_EQ(interrupts_cycles_to_vblank(), period);
    psx_advance_cycles(period - 1);
    EXPECT_EQ(interrupts_vblank_raise_count(), 0u);
    EXPECT_EQ(i_stat & 1u, 0u);
    EXPECT_EQ(interrupts_cycles_to_vblank(), 1u);
    psx_advance_cycles(1);
    EXPECT_EQ(interrupts_vblank_raise_count(), 1u);
    EXPECT_EQ(i_stat & 1u, 1u);
    EXPECT_EQ(s_pumps, 1);
    // One advance across two periods must raise twice and not merge them, giving 1 + 2 = 3.
    // Nothing acknowledged the first, so the counter has to count raises and not changes of the
    // I_STAT bit.
    psx_advance_cycles(2 * period);
    EXPECT_EQ(interrupts_vblank_raise_count(), 3u);
    EXPECT_EQ(s_pumps, 3) << "SPUCNT bit 6 is clear: only the vertical blanks pump";
    EXPECT_EQ(interrupts_get_cycles_since_vblank(), 0u);
    EXPECT_EQ(psx_spu_sample_event_cycles_to_next(), 0xFFFFFFFFu);
}

// 0xFFFFFFFF stands for no event. With the vertical blank masked it is not counted even though its
// timer still runs; once unmasked, the distance shrinks with the clock.
TEST_F(Delivery, NextEventCountsOnlyUnmaskedLines) {
    i_mask = 0;
    EXPECT_EQ(cycles_to_next_event(), 0xFFFFFFFFu);
    i_mask = 1;
    EXPECT_EQ(cycles_to_next_event(), g_psx_vblank_cycles);
    psx_advance_cycles(1000);
    EXPECT_EQ(cycles_to_next_event(), g_psx_vblank_cycles - 1000);
}

// ------------------------------------------------------------ polls

// A soft exit asked for by signal leaves at the next poll point: the
// 16,384th pass of the fast path.
TEST_F(Delivery, PendingExitLeavesAtThe16384thFastCheck) {
    // A writable array is needed because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/psx_exc_poll_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string marker = std::string(tmpl) + "/before_last_check";
    // The exit happens in a child process, whose variables the parent cannot see, so a marker file
    // records how far it got. The number of passes left is counted to the next multiple of 0x4000:
    // a counter at 5 gives 16,379, of which all but one run before the marker is written. Leaving
    // too early means no marker, leaving too late means status 5.
    EXPECT_EXIT(
        {
            psx_soft_exit_handler(SIGUSR1);
            const uint32_t left = 0x4000u - (psx_interrupt_fast_maintenance() & 0x3FFFu);
            for (uint32_t i = 1; i < left; ++i) block_end_check(0x80012340u);
            std::FILE *f = std::fopen(marker.c_str(), "w");
            if (f) std::fclose(f);
            block_end_check(0x80012340u);
            std::_Exit(5);  // the poll did not leave
        },
        ::testing::ExitedWithCode(0), "");
    struct stat st;
    EXPECT_EQ(stat(marker.c_str(), &st), 0) << "no exit before the 16,384th pass";
    // The marker goes first, since rmdir removes only an empty directory.
    std::remove(marker.c_str());
    rmdir(tmpl);
}

// Outside handlers every slow evaluation polls (here a masked software
// interrupt takes that path).
TEST_F(Delivery, PendingExitLeavesAtASlowEvaluation) {
    // The request is unmasked but IEc is clear, so nothing can be delivered and only the poll can
    // end the child with status 0. A single check suffices here, without counting passes.
    EXPECT_EXIT(
        {
            psx_soft_exit_handler(SIGUSR1);
            cpu.cop0[PSX_COP0_SR] = 0x100u;  // software interrupt 0 unmasked, IEc clear
            cpu.cop0[PSX_COP0_CAUSE] = 0x100u;
            block_end_check(0x80012340u);
            std::_Exit(5);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
