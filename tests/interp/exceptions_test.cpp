// Exceptions the interpreter raises and takes: address errors (misaligned
// loads, stores and jump-register targets, also in a branch delay slot)
// with Cause, EPC, BadVaddr and the vector BEV selects, reached through
// normal dispatch; interrupts delivered to interpreted code (a root-counter
// interrupt to a spinning loop, a software interrupt unmasked by MTC0); the
// instruction guard of an endless loop.

#include "interp_world.h"

namespace {

using namespace mips;

constexpr uint32_t kBadVaddr = 8;
constexpr uint32_t kCauseBD = 0x80000000u;
constexpr uint32_t kCauseIn = 0x8000047Cu;  // BD and ExcCode 0x1F set before, IP2 pending

struct AdCase {
    const char *name;
    uint32_t insn, slot;
    uint32_t code;       // 4 load or jump target, 5 store
    uint32_t bad;        // BadVaddr
    bool in_slot;        // raised by the delay-slot instruction
};

constexpr uint32_t kMisTarget = kCode + 0x102;

const AdCase kAddressErrors[] = {
    {"lw +2", lw(t0, 2, a0), nop(), 4, kData + 2, false},
    {"lw +1", lw(t0, 1, a0), nop(), 4, kData + 1, false},
    {"lw +3", lw(t0, -1, a0), nop(), 4, kData - 1, false},
    {"lh odd", lh(t0, 1, a0), nop(), 4, kData + 1, false},
    {"lhu odd", lhu(t0, 3, a0), nop(), 4, kData + 3, false},
    {"sh odd", sh(t0, 1, a0), nop(), 5, kData + 1, false},
    {"sw misaligned", sw(t0, 2, a0), nop(), 5, kData + 2, false},
    {"jr to a target ending in 2", jr(t1), addiu(t7, zero, 0x55), 4, kMisTarget, false},
    {"jalr to a misaligned target", jalr(a1, t1), addiu(t7, zero, 0x55), 4, kMisTarget, false},
    {"lw in the delay slot of a branch", beq(zero, zero, 4), lw(t0, 2, a0), 4, kData + 2, true},
    {"sw in the delay slot of a jump", j(kCode + 0x40), sw(t0, 1, a0), 5, kData + 1, true},
    {"lh in the delay slot of jr", jr(ra), lh(t0, 3, a0), 4, kData + 3, true},
};

class AddressErrors : public InterpWorld, public ::testing::WithParamInterface<AdCase> {
protected:
    void arrange(uint32_t sr) {
        const AdCase &c = GetParam();
        cpu.gpr[a0] = kData;
        cpu.gpr[t0] = 0x600Du;
        cpu.gpr[t1] = kMisTarget;
        cpu.gpr[a1] = 0x1111u;
        cpu.cop0[PSX_COP0_SR] = sr;
        cpu.cop0[PSX_COP0_CAUSE] = kCauseIn;
        place(kData, {0x12345678u, 0x9ABCDEF0u});
        place(kCode, {c.insn, c.slot});
    }

    void expect_exception_state(uint32_t sr_before, uint32_t epc, uint32_t cause, uint32_t bad, uint32_t sr) {
        const AdCase &c = GetParam();
        EXPECT_EQ(epc, kCode) << "EPC: the faulting instruction, or the branch of its delay slot";
        EXPECT_EQ(bad, c.bad);
        const uint32_t expected_cause = (kCauseIn & 0x7FFFFF83u) | (c.code << 2) | (c.in_slot ? kCauseBD : 0u);
        EXPECT_EQ(cause, expected_cause) << std::hex << cause;
        EXPECT_EQ(sr, (sr_before & ~0x3Fu) | ((sr_before << 2) & 0x3Cu)) << "the KU/IE stack pushed";
    }
};

TEST_P(AddressErrors, LeavesTheExceptionStateAndTheVectorBevSelects) {
    for (uint32_t sr : {0x00000401u, 0x00400401u}) {
        arrange(sr);
        cpu.pc = 0;
        ASSERT_EQ(step(kCode), 1);
        EXPECT_EQ(cpu.pc, (sr & 0x00400000u) ? 0xBFC00180u : 0x80000080u);
        expect_exception_state(sr, cpu.cop0[PSX_COP0_EPC], cpu.cop0[PSX_COP0_CAUSE], cpu.cop0[kBadVaddr],
                               cpu.cop0[PSX_COP0_SR]);
        EXPECT_EQ(cpu.gpr[t0], 0x600Du) << "a faulting load leaves its target alone";
        EXPECT_EQ(cpu.gpr[t7], 0u) << "a faulting jump runs no delay slot";
        EXPECT_EQ(cpu.gpr[a1], 0x1111u) << "a faulting jalr does not link";
        EXPECT_EQ(peek(kData), 0x12345678u);
        EXPECT_EQ(peek(kData + 4), 0x9ABCDEF0u);
        EXPECT_EQ(g_unsupported_seen, 0);
    }
}

// Through the dispatcher: the run stops at the vector and the guest's
// handler runs there, the ROM vector (translated) with BEV set, the RAM
// vector (interpreted, jumping on to the ROM) without.
TEST_P(AddressErrors, ReachTheGuestHandlerThroughDispatch) {
    // The RAM vector: lui k0, 0xBFC0 / ori k0, k0, 0x7000 / jr k0 / nop.
    place(kRamVector, {lui(k0, 0xBFC0), ori(k0, k0, 0x7000), jr(k0), nop()});
    for (uint32_t sr : {0x00000401u, 0x00400401u}) {
        arrange(sr);
        ib_reset();
        psx_dispatch(&cpu, kCode);
        const bool bev = (sr & 0x00400000u) != 0;
        EXPECT_EQ(ib_obs.bev_runs, bev ? 1 : 0);
        EXPECT_EQ(ib_obs.record_runs, bev ? 0 : 1);
        expect_exception_state(sr, ib_obs.epc, ib_obs.cause, ib_obs.badvaddr, ib_obs.sr);
        if (!bev) {
            EXPECT_EQ(cpu.gpr[k0], IB_RECORD_STOP) << "the RAM vector ran interpreted";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Every, AddressErrors, ::testing::ValuesIn(kAddressErrors), CaseName());

// ------------------------------------------------------------ interrupts

class Interrupts : public InterpWorld {
protected:
    void SetUp() override {
        InterpWorld::SetUp();
        set_irq_vector();
    }
};

TEST_F(Interrupts, ARootCounterInterruptReachesASpinningLoop) {
    // loop: lw t1, 0(a0) / nop / beq t1, zero, loop / nop / jr ra / nop
    place(kData, {0});
    cpu.gpr[a0] = kData;
    ib_irq_flag_addr = kData;  // the handler sets the flag the loop waits for
    place(kCode, {lw(t1, 0, a0), nop(), beq(t1, zero, -3), nop(), jr(ra), nop()});
    cpu.cop0[PSX_COP0_SR] = 0x401u;
    i_mask = 1u << 4;  // root counter 0
    psx_write_word(0x1F801108u, 3000);  // target
    psx_write_word(0x1F801104u, TIMER_MODE_IRQ_AT_TARGET | TIMER_MODE_RESET_AT_TARGET);

    ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode, 0), 1);
    EXPECT_EQ(cpu.pc, kCleanStop) << "the loop saw the flag and left";
    EXPECT_EQ(ib_obs.irq_runs, 1);
    EXPECT_EQ(ib_obs.irq_epc, kCode) << "taken at the loop's branch target";
    EXPECT_NE(ib_obs.irq_istat & (1u << 4), 0u);
    EXPECT_EQ(g_timer_irq_fired[0], 1u);
    EXPECT_GE(psx_get_cycle_count(), 3000u);
    EXPECT_EQ(i_stat & (1u << 4), 0u) << "acknowledged by the handler";
}

TEST_F(Interrupts, Mtc0ThatUnmasksASoftwareInterruptTakesItAtOnce) {
    cpu.cop0[PSX_COP0_SR] = 0x101u;  // IEc and software mask 0
    place(kCode, {addiu(t0, zero, 0x100), mtc0(t0, PSX_COP0_CAUSE), addiu(t1, zero, 1), jr(ra), nop()});
    ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode, 0), 1);
    EXPECT_EQ(ib_obs.irq_runs, 1);
    EXPECT_EQ(ib_obs.irq_epc, kCode + 8) << "resumes after the MTC0";
    EXPECT_NE(ib_obs.irq_cause & 0x100u, 0u);
    EXPECT_EQ(cpu.gpr[t1], 1u);
    EXPECT_EQ(cpu.pc, kCleanStop);
}

TEST_F(Interrupts, Mtc0InADelaySlotResumesAtTheBranchTarget) {
    cpu.cop0[PSX_COP0_SR] = 0x101u;
    cpu.gpr[t0] = 0x100u;
    place(kCode, {beq(zero, zero, 4), mtc0(t0, PSX_COP0_CAUSE)});
    place(kCode + 20, {addiu(t1, zero, 1), jr(ra), nop()});
    ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode, 0), 1);
    EXPECT_EQ(ib_obs.irq_runs, 1);
    EXPECT_EQ(ib_obs.irq_epc, kCode + 20);
    EXPECT_EQ(cpu.gpr[t1], 1u);
}

TEST_F(Interrupts, NothingIsTakenWhileInterruptsAreOff) {
    cpu.cop0[PSX_COP0_SR] = 0x100u;  // the mask without IEc
    place(kCode, {addiu(t0, zero, 0x100), mtc0(t0, PSX_COP0_CAUSE), jr(ra), nop()});
    ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode, 0), 1);
    EXPECT_EQ(ib_obs.irq_runs, 0);
}

// ----------------------------------------------------------------- guard

TEST_F(InterpWorld, AnEndlessLoopYieldsAtTheInstructionGuard) {
    place(kCode, {beq(zero, zero, -1), nop()});
    const uint64_t yields = g_dirty_ram_guard_yields;
    ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode, 0), 1);
    EXPECT_EQ(cpu.pc, kCode) << "the loop's pc is kept";
    EXPECT_EQ(g_dirty_ram_guard_yields, yields + 1);
    ASSERT_NE(g_dirty_ram_last_unsupported_reason, nullptr);
    EXPECT_STREQ(g_dirty_ram_last_unsupported_reason, "instruction guard");
    EXPECT_EQ(g_dirty_ram_last_unsupported_pc, kCode);
    EXPECT_EQ(g_dirty_ram_last_unsupported_insn, beq(zero, zero, -1));
    EXPECT_EQ(g_dirty_ram_last_unsupported_insns, 1000000u);
    EXPECT_EQ(g_dirty_ram_last_unsupported_entry, kCode);
    EXPECT_EQ(g_dirty_interp_chain_target, kCode);
}

}  // namespace
