// The interpreter's load delay: kernel code (the low 64 KiB) and the BIOS
// ROM see a loaded value one instruction late; LWL/LWR merge into a load
// still pending; game code sees it at once. And the cycles: the same load
// and step model as translated code.
#include <string>

#include "core/dirty_ram_exec.h"
#include "interp_world.h"

namespace {

using namespace mips;

class LoadDelay : public InterpWorld {
protected:
    void SetUp() override {
        InterpWorld::SetUp();
        place(kData, {0x11111111u, 0x44332211u});
        cpu.gpr[a0] = kData;
        cpu.gpr[t0] = 0xAAAAAAAAu;
    }
};

TEST_F(LoadDelay, KernelCodeSeesTheLoadOneInstructionLate) {
    run_straight(kKernelCode, {lw(t0, 0, a0), addu(t1, t0, zero), addu(t2, t0, zero)});
    EXPECT_EQ(cpu.gpr[t1], 0xAAAAAAAAu) << "the delay slot sees the old value";
    EXPECT_EQ(cpu.gpr[t2], 0x11111111u) << "the instruction after it sees the load";
    EXPECT_EQ(cpu.gpr[t0], 0x11111111u);
}

TEST_F(LoadDelay, GameCodeHasNoDelay) {
    run_straight(kCode, {lw(t0, 0, a0), addu(t1, t0, zero)});
    EXPECT_EQ(cpu.gpr[t1], 0x11111111u);
    EXPECT_EQ(g_dirty_ram_ld_delay.armed, 0);
}

TEST_F(LoadDelay, AWriteInTheDelaySlotIsOverwrittenByTheLoad) {
    run_straight(kKernelCode, {lw(t0, 0, a0), addiu(t0, zero, 5), addu(t1, t0, zero)});
    EXPECT_EQ(cpu.gpr[t1], 0x11111111u);
}

TEST_F(LoadDelay, LwlMergesIntoThePendingLoad) {
    // lw t0 = 11111111, then lwl t0, 1 merges bytes 11 22 of the second word
    // into the loaded value, not into AAAAAAAA.
    run_straight(kKernelCode, {lw(t0, 0, a0), lwl(t0, 5, a0), nop(), nop()});
    EXPECT_EQ(cpu.gpr[t0], 0x22111111u);
}

TEST_F(LoadDelay, LwrMergesIntoThePendingLoad) {
    run_straight(kKernelCode, {lw(t0, 0, a0), lwr(t0, 6, a0), nop(), nop()});
    EXPECT_EQ(cpu.gpr[t0], 0x11114433u);
}

TEST_F(LoadDelay, ALoadOfTheSameValueArmsNothing) {
    cpu.gpr[t0] = 0x11111111u;
    place(kKernelCode, {lw(t0, 0, a0)});
    ASSERT_EQ(step(kKernelCode), 0);
    EXPECT_EQ(g_dirty_ram_ld_delay.armed, 0);
}

// Two kernel loads into t0 back to back: the second supersedes the first,
// whatever either loads. Its delay slot still sees t0 as it was before both
// (the first load never lands), and the instruction after that sees the
// second load's value. Also when that value is what t0 held before the
// first load, so that the second load changes nothing by itself.
struct BackToBackCase {
    const char *name;
    uint32_t first, second;  // the words the two loads read
};

const BackToBackCase kBackToBack[] = {
    {"different values", 0x11111111u, 0x22222222u},
    {"the same value twice", 0x11111111u, 0x11111111u},
    {"the first leaves the register unchanged", 0xAAAAAAAAu, 0x22222222u},
    {"the second brings back the value before the first", 0x11111111u, 0xAAAAAAAAu},
};

class BackToBackLoads : public LoadDelay, public ::testing::WithParamInterface<BackToBackCase> {};

TEST_P(BackToBackLoads, TheSecondLoadSupersedesThePendingOne) {
    const BackToBackCase &c = GetParam();
    place(kData + 0x10, {c.first, c.second});
    run_straight(kKernelCode, {lw(t0, 0x10, a0), lw(t0, 0x14, a0), addu(t1, t0, zero), addu(t2, t0, zero), nop()});
    EXPECT_EQ(cpu.gpr[t1], 0xAAAAAAAAu) << "the second load's delay slot sees t0 as before both loads";
    EXPECT_EQ(cpu.gpr[t2], c.second) << "the instruction after it sees the second load";
    EXPECT_EQ(cpu.gpr[t0], c.second);
    EXPECT_EQ(g_dirty_ram_ld_delay.armed, 0);
}

INSTANTIATE_TEST_SUITE_P(Every, BackToBackLoads, ::testing::ValuesIn(kBackToBack), CaseName());

TEST_F(LoadDelay, TheSlotCanBeSavedRestoredFlushedAndDiscarded) {
    place(kKernelCode, {lw(t0, 0, a0)});
    ASSERT_EQ(step(kKernelCode), 0);
    ASSERT_EQ(g_dirty_ram_ld_delay.armed, 1);
    DirtyRamLdDelayState saved;
    dirty_ram_ld_delay_save(&saved);
    EXPECT_EQ(saved.rt, (uint32_t)t0);
    EXPECT_EQ(saved.value, 0x11111111u);
    dirty_ram_ld_delay_discard();
    EXPECT_EQ(dirty_ram_ld_delay_flush(&cpu), 0u);
    EXPECT_EQ(cpu.gpr[t0], 0xAAAAAAAAu);
    dirty_ram_ld_delay_restore(&saved);
    dirty_ram_ld_delay_restore(nullptr);
    EXPECT_EQ(dirty_ram_ld_delay_flush(&cpu), (uint32_t)t0);
    EXPECT_EQ(cpu.gpr[t0], 0x11111111u);
    EXPECT_EQ(g_dirty_ram_ld_delay.armed, 0);
}

TEST_F(LoadDelay, AnInterpretedRunCommitsThePendingLoadWhenItStops) {
    // A load in the delay slot of a jump to clean ROM: the run stops while
    // the load is still pending; the register must hold it afterwards.
    cpu.gpr[ra] = kCleanStop;
    place(kKernelCode, {nop(), jr(ra), lw(t0, 0, a0)});
    ASSERT_EQ(dirty_ram_dispatch(&cpu, kKernelCode, 0), 1);
    EXPECT_EQ(cpu.pc, kCleanStop);
    EXPECT_EQ(cpu.gpr[t0], 0x11111111u);
    EXPECT_EQ(g_dirty_ram_ld_delay.armed, 0);
}

// A load still pending when control leaves the interpreter completes first:
// the system call reads the loaded argument, the native callee sees (and
// may overwrite) the loaded register.
TEST_F(LoadDelay, ASystemCallInTheLoadDelaySlotSeesTheLoadedArgument) {
    place(kData + 8, {1});  // EnterCriticalSection
    cpu.gpr[a0] = 2;        // ExitCriticalSection, if the call saw the old value
    cpu.gpr[a1] = kData + 8;
    cpu.cop0[PSX_COP0_SR] = 0x401u;
    run_straight(kKernelCode, {lw(a0, 0, a1), syscall()});
    EXPECT_EQ(cpu.gpr[v0], 1u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x400u);
}

TEST_F(LoadDelay, ANativeCallCompletesTheLoadInItsDelaySlot) {
    place(kData + 8, {0x1111u});
    cpu.gpr[a1] = kData + 8;
    ig_callee_mode = IG_RETURN_TO_RA;  // sets v0 = 0x600D
    place(kKernelCode, {jal(IG_CALLEE), lw(v0, 0, a1)});
    ASSERT_EQ(dirty_ram_dispatch(&cpu, kKernelCode, 0), 1);
    EXPECT_EQ(ib_obs.callee_runs, 1);
    EXPECT_EQ(cpu.pc, kKernelCode + 8);
    EXPECT_EQ(cpu.gpr[v0], 0x600Du) << "the callee's value, not the load landing after it";
}

// The cycle model: with the instruction cache off, an ALU instruction costs
// one cycle; a word load from RAM 1 + 7 with nothing pending, after which
// its 5-cycle latency is absorbed: the first following instruction pays,
// the next five run inside the latency, the seventh pays again.
TEST_F(LoadDelay, CyclesFollowTheTranslatedCodeModel) {
    g_psx_icache_active = 0;
    place(kCode, {nop(), nop(), nop()});
    uint64_t t = psx_get_cycle_count();
    for (uint32_t i = 0; i < 3; ++i) ASSERT_EQ(step(kCode + 4 * i), 0);
    EXPECT_EQ(psx_get_cycle_count() - t, 3u);

    place(kCode + 0x100, {lw(t0, 0, a0), nop(), nop(), nop(), nop(), nop(), nop(), nop()});
    t = psx_get_cycle_count();
    ASSERT_EQ(step(kCode + 0x100), 0);
    EXPECT_EQ(psx_get_cycle_count() - t, 8u);
    const uint64_t expected_after[7] = {9, 9, 9, 9, 9, 9, 10};
    for (uint32_t i = 0; i < 7; ++i) {
        ASSERT_EQ(step(kCode + 0x104 + 4 * i), 0);
        EXPECT_EQ(psx_get_cycle_count() - t, expected_after[i]) << "nop " << i + 1;
    }
}

// With the cache on, the first fetch of a line misses (3 + the words to the
// line's end) and the others hit.
TEST_F(LoadDelay, InstructionFetchesGoThroughTheCache) {
    psx_icache_reset();
    ASSERT_EQ(g_psx_icache_active, 1);
    place(kCode + 0x208, {nop(), nop(), nop()});  // words 2 and 3 of a line, then the next line
    const uint64_t t = psx_get_cycle_count();
    ASSERT_EQ(step(kCode + 0x208), 0);
    EXPECT_EQ(psx_get_cycle_count() - t, 5u + 1u);
    ASSERT_EQ(step(kCode + 0x20C), 0);
    EXPECT_EQ(psx_get_cycle_count() - t, 7u);
    ASSERT_EQ(step(kCode + 0x210), 0);
    EXPECT_EQ(psx_get_cycle_count() - t, 7u + 7u + 1u);
}


// The interlock of the cycle step: an instruction ends the load overlap of
// every register it names (r0 and absent fields excepted, the "no
// register" entry 32 always), whatever else the word's fields hold. Each
// word has rs = a1, rt = a2, rd = a3 where the encoding allows; the roles
// are those the step names for the instruction.
constexpr uint32_t kRs = 1, kRt = 2, kRd = 4, kRa = 8;

uint32_t fields(uint32_t op, uint32_t rt, uint32_t low16) {
    return op << 26 | uint32_t(a1) << 21 | rt << 16 | low16;
}
uint32_t special(uint32_t funct) { return fields(0, a2, uint32_t(a3) << 11 | funct); }
uint32_t primary(uint32_t op) { return fields(op, a2, uint32_t(a3) << 11); }

struct InterlockCase {
    const char *name;
    uint32_t word;
    uint32_t roles;
};

const InterlockCase kInterlockCases[] = {
    {"sll", special(0x00), kRt | kRd},        {"srl", special(0x02), kRt | kRd},
    {"sra", special(0x03), kRt | kRd},        {"sllv", special(0x04), kRs | kRt | kRd},
    {"srlv", special(0x06), kRs | kRt | kRd}, {"srav", special(0x07), kRs | kRt | kRd},
    {"jr", special(0x08), kRs | kRd},         {"jalr a3", special(0x09), kRs | kRd},
    {"funct 0x0F", special(0x0F), 0},         {"mfhi", special(0x10), kRd},
    {"mthi", special(0x11), kRs},             {"mflo", special(0x12), kRd},
    {"mtlo", special(0x13), kRs},             {"mult", special(0x18), kRs | kRt},
    {"multu", special(0x19), kRs | kRt},      {"div", special(0x1A), kRs | kRt},
    {"divu", special(0x1B), kRs | kRt},       {"add", special(0x20), kRs | kRt | kRd},
    {"addu", special(0x21), kRs | kRt | kRd}, {"sub", special(0x22), kRs | kRt | kRd},
    {"subu", special(0x23), kRs | kRt | kRd}, {"and", special(0x24), kRs | kRt | kRd},
    {"or", special(0x25), kRs | kRt | kRd},   {"xor", special(0x26), kRs | kRt | kRd},
    {"nor", special(0x27), kRs | kRt | kRd},  {"slt", special(0x2A), kRs | kRt | kRd},
    {"sltu", special(0x2B), kRs | kRt | kRd}, {"funct 0x05 (refused)", special(0x05), 0},
    {"funct 0x2C (refused)", special(0x2C), 0},
    {"bltz", fields(0x01, 0x00, 4), kRs},     {"bgez", fields(0x01, 0x01, 4), kRs},
    {"bltzal", fields(0x01, 0x10, 4), kRs | kRa}, {"bgezal", fields(0x01, 0x11, 4), kRs | kRa},
    {"regimm rt 2 (refused)", fields(0x01, 0x02, 4), kRs},
    {"j", primary(0x02), 0},                  {"beq", primary(0x04), kRs | kRt},
    {"bne", primary(0x05), kRs | kRt},        {"blez", primary(0x06), kRs},
    {"bgtz", primary(0x07), kRs},             {"addi", primary(0x08), kRs | kRt},
    {"addiu", primary(0x09), kRs | kRt},      {"slti", primary(0x0A), kRs | kRt},
    {"sltiu", primary(0x0B), kRs | kRt},      {"andi", primary(0x0C), kRs | kRt},
    {"ori", primary(0x0D), kRs | kRt},        {"xori", primary(0x0E), kRs | kRt},
    {"lui", primary(0x0F), kRt},              {"cop0 rs 5 (refused)", primary(0x10), 0},
    {"cop2 rs 5 (refused)", primary(0x12), 0}, {"sb", primary(0x28), kRs | kRt},
    {"sh", primary(0x29), kRs | kRt},         {"swl", primary(0x2A), kRs | kRt},
    {"sw", primary(0x2B), kRs | kRt},         {"swr", primary(0x2E), kRs | kRt},
    {"op 0x27 (refused)", primary(0x27), 0},  {"op 0x2F (refused)", primary(0x2F), 0},
};

TEST_F(LoadDelay, EachInstructionEndsTheOverlapOfTheRegistersItNames) {
    g_psx_icache_active = 0;
    for (const InterlockCase &c : kInterlockCases) {
        SCOPED_TRACE(c.name);
        place(kCode, {c.word, nop()});  // a transfer's delay slot names nothing
        cpu.gpr[a1] = kData;            // a store's base, a jump's target
        cpu.gpr[a2] = 1;                // a divisor
        std::memset(cpu.load_countdown, 9, sizeof cpu.load_countdown);
        cpu.absorb_reg = 0;
        cpu.pending_load_reg = PSX_NO_REG;
        g_unsupported_seen = 0;
        step(kCode);
        const uint32_t named[4] = {uint32_t(a1), uint32_t(a2), uint32_t(a3), uint32_t(ra)};
        for (uint32_t r = 1; r < 32; ++r) {
            bool cleared = false;
            for (uint32_t i = 0; i < 4; ++i) cleared |= (c.roles >> i & 1u) && named[i] == r;
            EXPECT_EQ(cpu.load_countdown[r], cleared ? 0 : 9) << "register " << r;
        }
        EXPECT_EQ(cpu.load_countdown[PSX_NO_REG], 0);
        EXPECT_NE(cpu.load_countdown[0], 9) << "its own cycle is absorbed";
    }
}

// The interlock comes before the commit of the previous instruction's load:
// an instruction naming the register of that load leaves its latency whole.
TEST_F(LoadDelay, ThePreviousLoadIsCommittedAfterTheInterlock) {
    cpu.pending_load_reg = a2;
    cpu.pending_load_latency = 4;
    cpu.absorb_reg = 0;
    run_straight(kCode, {addu(a3, a2, a1)});
    EXPECT_EQ(cpu.load_countdown[a2], 4);
    EXPECT_EQ(cpu.absorb_reg, a2);
    EXPECT_EQ(cpu.prev_load_reg, a2);
    EXPECT_EQ(cpu.pending_load_reg, PSX_NO_REG);
}


// The interpreter's load timing is its own copy of the runtime's, with the
// own cycle and the load's charge taken in one step when both stay inside
// the batch: from each state below the two leave the clock, the batch and
// the load bookkeeping the same (the service point far enough away that no
// device runs).
struct LoadTimingCase {
    const char *name;
    uint32_t batch, limit;  // the batch as the load finds it (limit 0: none open)
    uint32_t room;          // cycles to the service point
    uint8_t absorbing;      // the absorbing entry's count
    uint32_t pending;       // the previous instruction's load (32: none)
};

const LoadTimingCase kLoadTimingCases[] = {
    {"no batch, nothing pending", 0, 0, 1000, 0, PSX_NO_REG},
    {"no batch, a load pending", 0, 0, 1000, 0, t1},
    {"back-to-back loads to one register", 0, 0, 1000, 0, t0},
    {"the own cycle absorbed", 0, 0, 1000, 3, PSX_NO_REG},
    {"an open batch with room", 4, 30, 1000, 0, PSX_NO_REG},
    {"an open batch the load fills", 5, 10, 1000, 0, PSX_NO_REG},
    {"an open batch the load fills exactly", 2, 10, 1000, 0, PSX_NO_REG},
    {"an open batch the own cycle fills", 9, 10, 1000, 0, t1},
    {"a batch opening short of the service point", 0, 0, 200, 0, PSX_NO_REG},
    {"a batch opening at the service point's edge", 0, 0, 70, 0, t1},
    {"a batch opening one cycle short of the service point", 0, 0, 9, 0, PSX_NO_REG},
};

TEST_F(LoadDelay, TheInterpretersLoadTimingIsTheRuntimes) {
    for (const LoadTimingCase &c : kLoadTimingCases) {
        SCOPED_TRACE(c.name);
        const uint64_t start = psx_cycle_count;
        CPUState reference = cpu, interpreted = cpu;
        for (CPUState *s : {&reference, &interpreted}) {
            s->absorb_reg = a3;
            s->load_countdown[a3] = c.absorbing;
            s->pending_load_reg = (uint8_t)c.pending;
            s->pending_load_latency = 5;
            s->load_countdown[t1] = 0;
        }
        auto arrange = [&] {
            psx_cycle_count = start;
            psx_next_service_cycle = start + c.room;
            g_psx_cyc_batch = c.batch;
            g_psx_cyc_batch_limit = c.limit;
        };
        arrange();
        psx_cyc_load_timing(&reference, t0, 1u << a0);
        const uint64_t clock = psx_cycle_count;
        const uint32_t batch = g_psx_cyc_batch, limit = g_psx_cyc_batch_limit;
        arrange();
        interp_load_timing(&interpreted, t0, 1u << a0);
        EXPECT_EQ(psx_cycle_count, clock);
        EXPECT_EQ(g_psx_cyc_batch, batch);
        EXPECT_EQ(g_psx_cyc_batch_limit, limit);
        EXPECT_EQ(std::memcmp(interpreted.load_countdown, reference.load_countdown, sizeof reference.load_countdown), 0);
        EXPECT_EQ(interpreted.absorb_reg, reference.absorb_reg);
        EXPECT_EQ(interpreted.prev_load_reg, reference.prev_load_reg);
        EXPECT_EQ(interpreted.pending_load_reg, reference.pending_load_reg);
        EXPECT_EQ(interpreted.pending_load_latency, reference.pending_load_latency);
        g_psx_cyc_batch = 0;
        g_psx_cyc_batch_limit = 0;
        psx_cycle_count = start;
        psx_next_service_cycle = start + 1000;
    }
}

}  // namespace
