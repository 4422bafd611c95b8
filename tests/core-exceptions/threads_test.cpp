// The run loop and guest threads: the first start at the reset vector,
// thread contexts in TCBs, ChangeThread ping-pong in both scheduler modes
// without growth, the fiber table's limit, a thread switch found after an
// interrupt handler, and the system calls done in the host.
#include "exc_world.h"

#include "tests/core-exceptions/fatal_check.h"

namespace {

using Threads = ExcWorld;

// No thread is set up here, so the run loop has no TCB to load from and must start at cpu.pc. When
// that code ends, the loop returns 0 with its running flag back at zero.
TEST_F(Threads, FirstStartRunsThePcWhenNoThreadIsCurrent) {
    cpu.pc = XB_RUN_ONCE;
    EXPECT_EQ(psx_scheduler_run(&cpu), 0);
    EXPECT_EQ(xb_obs.run_once_runs, 1);
    EXPECT_EQ(g_in_scheduler_run, 0);
    EXPECT_EQ(g_sched_escape.code, PSX_SCHED_ESC_END);
}

TEST_F(Threads, ContextSavePushesTheStackAndRestorePopsIt) {
    setup_threads(tcb_at(0));
    fill_registers(0x9000);
    cpu.cop0[PSX_COP0_SR] = 0x0000040Fu;
    cpu.cop0[PSX_COP0_CAUSE] = 0x00000400u;
    psx_save_context_to_tcb(&cpu, tcb_at(0), 0x80045678u);
    EXPECT_EQ(peek(tcb_at(0) + PSX_TCB_OFF_EPC), 0x80045678u);
    // 0x40F has bits 0-3 set; moved up by two they give 0x3C, and bit 10 stays, hence 0x43C. The
    // old bits 4-5 are overwritten by the push.
    EXPECT_EQ(peek(tcb_at(0) + PSX_TCB_OFF_SR), 0x0000043Cu) << "bits 0-3 to 2-5, 0-1 cleared";
    EXPECT_EQ(peek(tcb_at(0) + PSX_TCB_OFF_REGS + 4 * 26), 0u) << "k0 is not saved";
    EXPECT_EQ(peek(tcb_at(0) + PSX_TCB_OFF_REGS + 4 * 31), 0x9000u + 31);
    EXPECT_EQ(peek(tcb_at(0) + PSX_TCB_OFF_HI), 0x9100u);

    std::memset(cpu.gpr, 0, sizeof cpu.gpr);
    cpu.cop0[PSX_COP0_SR] = 0;
    EXPECT_EQ(psx_restore_context_from_tcb(&cpu, tcb_at(0)), 0x80045678u);
    // Save and restore do not cancel out: 0x43C has bits 2-5 set, the pop copies them to bits 0-3,
    // and bits 4-5 stay set, so SR ends at 0x43F and not at the 0x40F it began with.
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x0000043Fu) << "0x43C pops to 0x43F: bits 4-5 keep their value";
    EXPECT_EQ(cpu.gpr[26], 0x80045678u) << "k0 takes the resume address";
    EXPECT_EQ(cpu.gpr[31], 0x9000u + 31);
    EXPECT_EQ(cpu.lo, 0x9200u);
}

TEST_F(Threads, TcbValidityFollowsTheArray) {
    setup_threads(tcb_at(0));
    EXPECT_TRUE(psx_sched_tcb_valid(&cpu, tcb_at(0)));
    EXPECT_TRUE(psx_sched_tcb_valid(&cpu, tcb_at(kTcbCount - 1)));
    // A valid TCB address is the array base plus a whole number of blocks below the count. The
    // three rejected ones are one block past the end, four bytes into a block, and one block
    // before the base.
    EXPECT_FALSE(psx_sched_tcb_valid(&cpu, tcb_at(kTcbCount)));
    EXPECT_FALSE(psx_sched_tcb_valid(&cpu, tcb_at(1) + 4));
    EXPECT_FALSE(psx_sched_tcb_valid(&cpu, kTcbBase - PSX_TCB_BYTES));
    EXPECT_EQ(psx_sched_current_tcb(&cpu), tcb_at(0));
    psx_sched_set_current_tcb(&cpu, tcb_at(3));
    EXPECT_EQ(peek(kPcb), tcb_at(3));
}

struct PingPongCase {
    // Used as the test name suffix, so it must be unique and made of letters, digits and
    // underscores.
    const char *name;
    int deterministic;
};

class PingPong : public ExcWorld, public ::testing::WithParamInterface<PingPongCase> {};

// Two threads hand control to each other until 10,000 switches are counted. Host stack depth and
// the nesting counters are sampled on the way; a leak of one frame per switch would pull the
// minimum and maximum apart.
TEST_P(PingPong, TenThousandSwitchesWithoutGrowth) {
    psx_hle_scheduler_set_default(GetParam().deterministic);
    ASSERT_EQ(psx_hle_scheduler_enabled(), GetParam().deterministic);
    xb_tcb_a = tcb_at(0);
    xb_tcb_b = tcb_at(1);
    setup_threads(xb_tcb_a);
    make_thread(xb_tcb_a, XB_THREAD_A);
    make_thread(xb_tcb_b, XB_THREAD_B);
    xb_switch_limit = 10000;

    EXPECT_EQ(psx_scheduler_run(&cpu), 0);

    EXPECT_GE(xb_switches, 10000);
    // Half of the 10,000 switches go into each thread. Of the 5,000 into B the first starts it and
    // does not resume it, which leaves 4,999.
    EXPECT_GE(xb_probe_a.resumes, 4999);
    EXPECT_GE(xb_probe_b.resumes, 4999);
    for (const XbThreadProbe *p : {&xb_probe_a, &xb_probe_b}) {
        EXPECT_EQ(p->frame_min, p->frame_max) << "a thread resumes at one host stack depth";
        EXPECT_EQ(p->depth_min, p->depth_max);
        EXPECT_EQ(p->defer_min, p->defer_max);
        EXPECT_LE(p->depth_max, 1) << "each thread runs in one outermost dispatcher loop";
    }
    EXPECT_EQ(g_psx_dispatch_depth, 0);
    EXPECT_EQ(g_psx_cyc_bb_defer, 0);
    // Fiber mode still holds one fiber for each of the two threads after the run; the
    // deterministic mode uses none.
    EXPECT_EQ(psx_host_threads_in_use(), GetParam().deterministic ? 0 : 2);
    // Every switch saved the thread that left with its ChangeThread return.
    EXPECT_EQ(peek(xb_tcb_a + PSX_TCB_OFF_EPC), XB_THREAD_A_RESUME);
    EXPECT_EQ(peek(xb_tcb_b + PSX_TCB_OFF_EPC), XB_THREAD_B_RESUME);
}

INSTANTIATE_TEST_SUITE_P(Modes, PingPong,
                         ::testing::Values(PingPongCase{"deterministic", 1}, PingPongCase{"host_fibers", 0}),
                         [](const ::testing::TestParamInfo<PingPongCase> &i) { return std::string(i.param.name); });

// A ChangeThread comes in the middle of a block: the cycles the block
// charged before it are still open (in the batch, or in a local accumulator
// of the block's frame) when the switch leaves that code. They reach the
// clock in both modes; the deterministic switch, which abandons the frame,
// lets the accumulator go first.
struct ChargeCase {
    const char *name;
    int deterministic;
    int via_acc;
};

class ChangeThreadCycles : public ExcWorld, public ::testing::WithParamInterface<ChargeCase> {};

TEST_P(ChangeThreadCycles, NoCycleOfTheSwitchingBlockIsLost) {
    psx_hle_scheduler_set_default(GetParam().deterministic);
    setup_threads(tcb_at(0));
    make_thread(tcb_at(0), XB_CHARGE_THREAD);
    make_thread(tcb_at(1), XB_RUN_ONCE);
    // Thread 0 charges 5,000 cycles and then changes to thread 1, which notes the clock. If the
    // switch dropped the open charge, thread 1 would see less than 5,000.
    xb_switch_to = tcb_at(1);
    xb_charge_cycles = 5000;
    xb_charge_via_acc = GetParam().via_acc;

    EXPECT_EQ(psx_scheduler_run(&cpu), 0);

    EXPECT_EQ(xb_obs.charge_clock, 5000u);
    EXPECT_EQ(xb_obs.run_once_runs, 1);
    EXPECT_EQ(xb_obs.run_once_clock, xb_obs.charge_clock) << "the new thread starts where the old one left";
    EXPECT_EQ(xb_obs.charge_resumes, 1) << "the old thread came back after the new one ended";
    EXPECT_EQ(psx_get_cycle_count(), 5000u);
    EXPECT_EQ(psx_cycle_count, 5000u) << "everything committed";
    if (GetParam().deterministic) {
        EXPECT_EQ(xb_obs.run_once_acc_attached, 0) << "the accumulator of the abandoned frame was let go";
    }
    // The accumulator lives in a block's frame, so a pointer left set after the run would refer to
    // a frame that has gone.
    EXPECT_EQ(g_psx_cyc_local_acc, nullptr);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    EXPECT_EQ(g_psx_cyc_bb_defer, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, ChangeThreadCycles,
                         ::testing::Values(ChargeCase{"deterministic_batch", 1, 0},
                                           ChargeCase{"deterministic_accumulator", 1, 1},
                                           ChargeCase{"host_fibers_batch", 0, 0},
                                           ChargeCase{"host_fibers_accumulator", 0, 1}),
                         [](const ::testing::TestParamInfo<ChargeCase> &i) { return std::string(i.param.name); });

TEST_F(Threads, ChangeThreadToTheRunningThreadDoesNothing) {
    setup_threads(tcb_at(0));
    make_thread(tcb_at(0), XB_THREAD_A);
    fill_registers(0x4000);
    cpu.gpr[4] = 3;
    cpu.gpr[5] = tcb_at(0);
    cpu.pc = 0x80011110u;
    const CPUState before = cpu;
    // 0 means the caller goes on where it is; a ChangeThread that loads a context returns 1, as
    // the next test shows.
    EXPECT_EQ(psx_syscall(&cpu), 0);
    EXPECT_EQ(cpu.pc, 0x80011110u);
    EXPECT_EQ(std::memcmp(cpu.gpr, before.gpr, sizeof cpu.gpr), 0);
}

TEST_F(Threads, ChangeThreadToAnInvalidTcbFallsBackToTheCurrentThread) {
    setup_threads(tcb_at(0));
    make_thread(tcb_at(0), XB_THREAD_A);
    // k0 tells the two ways of loading a context apart: psx_restore_context_from_tcb puts the
    // resume address there, while the fallback takes the stored word, here 0x1234.
    poke(tcb_at(0) + PSX_TCB_OFF_REGS + 4 * 26, 0x1234u);  // the fallback loads every register
    cpu.gpr[4] = 3;
    cpu.gpr[5] = tcb_at(1) + 8;  // not a block of the array
    EXPECT_EQ(psx_syscall(&cpu), 1);
    EXPECT_EQ(cpu.pc, XB_THREAD_A);
    EXPECT_EQ(cpu.gpr[26], 0x1234u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x401u);
}

// The handler makes another thread current while a dispatch is running:
// the switch waits for the next check outside the handler, which saves the
// interrupted thread at its resume pc and runs the new one.
TEST_F(Threads, SwitchFoundAfterAHandlerIsDeferredToTheNextCheck) {
    setup_threads(tcb_at(0));
    make_thread(tcb_at(0), XB_IRQ_THREAD);
    make_thread(tcb_at(1), XB_RUN_ONCE);
    // The handler makes thread 1 current by itself. The interrupt is enabled and raised before the
    // run, so it is already pending when the first thread starts.
    xb_handler_mode = XB_SWITCH_THREAD;
    xb_switch_to = tcb_at(1);
    i_mask = 1u;
    psx_irq_raise(PSX_IRQ_VBLANK, 0);

    EXPECT_EQ(psx_scheduler_run(&cpu), 0);

    EXPECT_EQ(xb_obs.handler_runs, 1);
    EXPECT_EQ(xb_obs.irq_thread_blocks, 1) << "the second block end switched";
    EXPECT_EQ(xb_obs.run_once_runs, 1);
    EXPECT_EQ(psx_sched_current_tcb(&cpu), tcb_at(1));
    EXPECT_EQ(peek(tcb_at(0) + PSX_TCB_OFF_EPC), XB_IRQ_THREAD + 0x20u);
    uint64_t deferred = 0;
    psx_interrupt_delivery_diag(&deferred, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_GE(deferred, 1u);
}

TEST_F(Threads, CriticalSectionsAreDoneInTheHost) {
    cpu.cop0[PSX_COP0_SR] = 0x401u;
    cpu.gpr[4] = 1;
    cpu.pc = 0x80011110u;
    EXPECT_EQ(psx_syscall(&cpu), 0);
    EXPECT_EQ(cpu.gpr[2], 1u) << "interrupts were enabled";
    // Call 1 clears bit 0 of SR and leaves bit 10, so 0x401 becomes 0x400. Its result is the
    // former state of bit 0, so a nested second call returns 0.
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x400u);
    EXPECT_EQ(cpu.pc, 0u);
    cpu.gpr[4] = 1;
    EXPECT_EQ(psx_syscall(&cpu), 0);
    EXPECT_EQ(cpu.gpr[2], 0u);
    cpu.cop0[PSX_COP0_SR] = 0;
    cpu.gpr[4] = 2;
    EXPECT_EQ(psx_syscall(&cpu), 0);
    // Call 2 sets both bit 0 and bit 10, so SR goes from 0 to 0x401.
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x401u);
}

TEST_F(Threads, OtherSystemCallsEnterTheHandler) {
    cpu.cop0[PSX_COP0_SR] = 0x00000401u;
    cpu.cop0[PSX_COP0_CAUSE] = 0x0000047Cu;
    cpu.gpr[4] = 7;
    cpu.pc = 0x80011110u;
    EXPECT_EQ(psx_syscall(&cpu), 1);
    EXPECT_EQ(xb_obs.ram_vector_runs, 1);
    EXPECT_EQ(xb_obs.ram_vector_epc, 0x80011110u);
    // ExcCode is bits 2-6: 0x47C without 0x7C is 0x400, and 8 << 2 adds 0x20.
    EXPECT_EQ(xb_obs.ram_vector_cause, 0x00000420u) << "ExcCode 8 in place of 0x1F, the rest kept";
    // Entering the handler pushes the stack in SR: bit 0 moves to bit 2 and is left clear, so the
    // handler starts with interrupts off.
    EXPECT_EQ(xb_obs.ram_vector_sr, 0x00000404u);

    // With BEV the ROM vector runs; its return lands at EPC.
    xb_reset();
    cpu.cop0[PSX_COP0_SR] = 0x00400401u;
    cpu.gpr[4] = 9;
    // pc becomes EPC, so it is set to a block that can run and be counted when the handler
    // returns.
    cpu.pc = XB_RUN_ONCE;
    EXPECT_EQ(psx_syscall(&cpu), 1);
    EXPECT_EQ(xb_obs.bev_runs, 1);
    EXPECT_EQ(xb_obs.ram_vector_runs, 0);
    EXPECT_EQ(xb_obs.run_once_runs, 1);
}

TEST_F(Threads, DispatchableExcludesZeroAndTheSentinel) {
    EXPECT_FALSE(psx_is_dispatchable(0));
    EXPECT_FALSE(psx_is_dispatchable(PSX_EXC_SENTINEL_EPC));
    // 0x80000044 is one word below the sentinel 0x80000048, so the exclusion is for that one
    // address and not for the area around it.
    EXPECT_TRUE(psx_is_dispatchable(0x80000044u));
    EXPECT_TRUE(psx_is_dispatchable(0xBFC00000u));
}

// ------------------------------------------------------------ fatal ends

using ThreadsFatal = FatalCheck;

TEST_F(ThreadsFatal, TheThirtyThirdFiberThreadFillsTheTable) {
    expect_fatal(
        [this] {
            psx_hle_scheduler_set_default(0);
            setup_threads(tcb_at(0));
            for (uint32_t i = 0; i < 34; ++i) {
                make_thread(tcb_at(i), XB_CHAIN_THREAD);
                poke(tcb_at(i) + PSX_TCB_OFF_REGS + 4 * 17, tcb_at(i + 1));  // s1: the next thread
            }
            psx_scheduler_run(&cpu);
        },
        "BIOS thread fiber table full");
}

TEST_F(ThreadsFatal, SystemCallWithoutAHandler) {
    expect_fatal(
        [this] {
            set_vector(0, 0);
            // Calls 1, 2 and 3 are done in the host, so the test needs another number to reach the
            // handler lookup.
            cpu.gpr[4] = 4;
            cpu.pc = 0x80012340u;
            psx_syscall(&cpu);
        },
        "SYSCALL 4 with no handler @ PC=0x80012340");
}

TEST_F(ThreadsFatal, ResumeAtANonDispatchablePc) {
    expect_fatal([] { psx_scheduler_resume_at(PSX_EXC_SENTINEL_EPC); },
                 "savestate restore: non-dispatchable resume PC 0x80000048");
}

TEST_F(ThreadsFatal, SentinelPersistedInATcb) {
    expect_fatal(
        [this] {
            setup_threads(tcb_at(0));
            // The save itself refuses the address, before a thread can resume there. The reported
            // TCB is block 2: 0x80002000 + 2 * 0xC0 = 0x80002180.
            psx_save_context_to_tcb(&cpu, tcb_at(2), PSX_EXC_SENTINEL_EPC);
        },
        "fatal: exception sentinel 0x80000048 persisted in TCB 0x80002180 resume PC (save_context_to_tcb)");
}

TEST_F(ThreadsFatal, RunLoopRefusesAThreadThatCannotResume) {
    expect_fatal(
        [this] {
            setup_threads(tcb_at(0));
            make_thread(tcb_at(0), 0);
            psx_scheduler_run(&cpu);
        },
        "scheduler: TCB 0x80002000 has non-dispatchable resume PC 0x00000000");
}

}  // namespace
