// Every instruction the interpreter executes, one encoded word at a time in
// game RAM (no load delay there): the registers, HI/LO, memory and COP0/GTE
// state it leaves, worked out by hand; and the words it refuses, with the
// reason it records.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "interp_world.h"

namespace {

using namespace mips;
using RegValues = std::vector<std::pair<uint32_t, uint32_t>>;

// Test names from the cases' names.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case> &info) {
    // Test names may hold only ASCII letters, digits and underscores, and must be unique within a
    // suite. Anything else in a case's name becomes an underscore, so "lwl +0" gives lwl__0. Two
    // names that differ only in punctuation would collide.
    std::string out;
    // The cast matters where char is signed: isalnum is undefined for negative values other than
    // EOF.
    for (const char *p = info.param.name; *p; ++p) out += std::isalnum((unsigned char)*p) ? *p : '_';
    return out;
}

// Base of the table fixtures below. A test seeds registers, places encoded words at kCode and runs
// them with step or run_straight. In these tests step returns 0 when execution goes on at the next
// word, and 1 after a branch, an exception or a refused word.
class Instructions : public InterpWorld {
protected:
    // Writes the pairs in order, so a register listed twice ends with the later value. Registers
    // that are not listed keep what they held.
    void set(const RegValues &regs) {
        for (auto [r, v] : regs) cpu.gpr[r] = v;
    }
};

// ------------------------------------------------------------ arithmetic

struct AluCase {
    const char *name;
    uint32_t insn;
    // Register number and value pairs, loaded before the step.
    RegValues regs;
    // Registers that must differ from their input state afterwards, or that are worth naming.
    // Those left out must come through unchanged.
    RegValues expect;
    int64_t hi_in = 0, lo_in = 0;
    // The 64-bit type keeps the marker apart from real results: an expected 0xFFFFFFFFu widens to
    // 4294967295, which is not negative, while -1 is.
    int64_t hi_out = -1, lo_out = -1;  // -1: unchanged
};

// The four trailing numbers are HI and LO before, then HI and LO after. Division leaves the
// remainder in HI and the quotient in LO: 7 / -2 gives quotient -3 (0xFFFFFFFD) and remainder 1.
// Dividing by zero does not trap: HI takes the dividend, and signed LO is -1 for the dividend 5
// but 1 for -5. Multiplication splits the 64-bit product, so -3 * 5 = -15 leaves 0xFFFFFFFF in HI
// and 0xFFFFFFF1 in LO.
const AluCase kAlu[] = {
    {"sll", sll(t0, t1, 4), {{t1, 0x12345678u}}, {{t0, 0x23456780u}}},
    {"srl", srl(t0, t1, 4), {{t1, 0x87654321u}}, {{t0, 0x08765432u}}},
    {"sra keeps the sign", sra(t0, t1, 4), {{t1, 0x87654321u}}, {{t0, 0xF8765432u}}},
    {"sllv takes rs & 31", sllv(t0, t1, t2), {{t1, 1}, {t2, 33}}, {{t0, 2}}},
    {"srlv", srlv(t0, t1, t2), {{t1, 0x80000000u}, {t2, 31}}, {{t0, 1}}},
    {"srav", srav(t0, t1, t2), {{t1, 0x80000000u}, {t2, 0x3F}}, {{t0, 0xFFFFFFFFu}}},
    {"mfhi", mfhi(t0), {}, {{t0, 0xAAu}}, 0xAA, 0xBB},
    {"mflo", mflo(t0), {}, {{t0, 0xBBu}}, 0xAA, 0xBB},
    {"mthi", mthi(t1), {{t1, 5}}, {}, 0, 0, 5, -1},
    {"mtlo", mtlo(t1), {{t1, 6}}, {}, 0, 0, -1, 6},
    {"mult signed", mult(t1, t2), {{t1, 0xFFFFFFFDu}, {t2, 5}}, {}, 0, 0, 0xFFFFFFFFu, 0xFFFFFFF1u},
    {"mult large", mult(t1, t2), {{t1, 0x7FFFFFFFu}, {t2, 0x7FFFFFFFu}}, {}, 0, 0, 0x3FFFFFFFu, 1},
    {"multu", multu(t1, t2), {{t1, 0xFFFFFFFFu}, {t2, 0xFFFFFFFFu}}, {}, 0, 0, 0xFFFFFFFEu, 1},
    {"div truncates", div(t1, t2), {{t1, 7}, {t2, 0xFFFFFFFEu}}, {}, 0, 0, 1, 0xFFFFFFFDu},
    {"div negative dividend", div(t1, t2), {{t1, 0xFFFFFFF9u}, {t2, 2}}, {}, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFDu},
    {"div by zero, positive", div(t1, t2), {{t1, 5}, {t2, 0}}, {}, 0, 0, 5, 0xFFFFFFFFu},
    {"div by zero, negative", div(t1, t2), {{t1, 0xFFFFFFFBu}, {t2, 0}}, {}, 0, 0, 0xFFFFFFFBu, 1},
    {"div 0x80000000 by -1", div(t1, t2), {{t1, 0x80000000u}, {t2, 0xFFFFFFFFu}}, {}, 0, 0, 0, 0x80000000u},
    {"divu", divu(t1, t2), {{t1, 7}, {t2, 2}}, {}, 0, 0, 1, 3},
    {"divu large", divu(t1, t2), {{t1, 0x80000000u}, {t2, 0xFFFFFFFFu}}, {}, 0, 0, 0x80000000u, 0},
    {"divu by zero", divu(t1, t2), {{t1, 5}, {t2, 0}}, {}, 0, 0, 5, 0xFFFFFFFFu},
    {"add wraps without trapping", add(t0, t1, t2), {{t1, 0x7FFFFFFFu}, {t2, 1}}, {{t0, 0x80000000u}}},
    {"addu", addu(t0, t1, t2), {{t1, 0xFFFFFFFFu}, {t2, 2}}, {{t0, 1}}},
    {"sub wraps without trapping", sub(t0, t1, t2), {{t1, 0x80000000u}, {t2, 1}}, {{t0, 0x7FFFFFFFu}}},
    {"subu", subu(t0, t1, t2), {{t1, 1}, {t2, 2}}, {{t0, 0xFFFFFFFFu}}},
    {"and", and_(t0, t1, t2), {{t1, 0xF0F0FF00u}, {t2, 0x0FF0F0F0u}}, {{t0, 0x00F0F000u}}},
    {"or", or_(t0, t1, t2), {{t1, 0xF0F0FF00u}, {t2, 0x0FF0F0F0u}}, {{t0, 0xFFF0FFF0u}}},
    {"xor", xor_(t0, t1, t2), {{t1, 0xF0F0FF00u}, {t2, 0x0FF0F0F0u}}, {{t0, 0xFF000FF0u}}},
    {"nor", nor(t0, t1, t2), {{t1, 0xF0F0FF00u}, {t2, 0x0FF0F0F0u}}, {{t0, 0x000F000Fu}}},
    {"slt signed", slt(t0, t1, t2), {{t1, 0xFFFFFFFFu}, {t2, 1}}, {{t0, 1}}},
    {"slt false", slt(t0, t1, t2), {{t1, 1}, {t2, 0xFFFFFFFFu}}, {{t0, 0}}},
    {"sltu unsigned", sltu(t0, t1, t2), {{t1, 0xFFFFFFFFu}, {t2, 1}}, {{t0, 0}}},
    {"sltu true", sltu(t0, t1, t2), {{t1, 1}, {t2, 0xFFFFFFFFu}}, {{t0, 1}}},
    {"addi wraps without trapping", addi(t0, t1, 1), {{t1, 0x7FFFFFFFu}}, {{t0, 0x80000000u}}},
    {"addiu sign-extends", addiu(t0, t1, -1), {{t1, 0}}, {{t0, 0xFFFFFFFFu}}},
    {"slti", slti(t0, t1, -1), {{t1, 0xFFFFFFFEu}}, {{t0, 1}}},
    {"slti false", slti(t0, t1, -1), {{t1, 0}}, {{t0, 0}}},
    {"sltiu against the extended immediate", sltiu(t0, t1, -1), {{t1, 5}}, {{t0, 1}}},
    {"sltiu false", sltiu(t0, t1, 100), {{t1, 0xFFFFFFFFu}}, {{t0, 0}}},
    {"andi zero-extends", andi(t0, t1, 0xFFFF), {{t1, 0xFFFFFFFFu}}, {{t0, 0xFFFFu}}},
    {"ori zero-extends", ori(t0, t1, 0x8000), {{t1, 0x10000u}}, {{t0, 0x18000u}}},
    {"xori", xori(t0, t1, 0xFFFF), {{t1, 0x12345678u}}, {{t0, 0x1234A987u}}},
    {"lui", lui(t0, 0x8001), {}, {{t0, 0x80010000u}}},
    {"r0 stays zero", addiu(zero, zero, 5), {}, {{zero, 0}}},
    {"special function 0x0F does nothing", r_type(0, t1, t0, 0, 0x0F), {{t1, 7}}, {}},
};

class AluTable : public Instructions, public ::testing::WithParamInterface<AluCase> {};

// Compares the whole register file rather than just the destination, so an instruction that also
// disturbs an unrelated register fails.
TEST_P(AluTable, Result) {
    const AluCase &c = GetParam();
    set(c.regs);
    cpu.hi = (uint32_t)c.hi_in;
    cpu.lo = (uint32_t)c.lo_in;
    uint32_t before[32];
    // The copy must follow set(), so that the inputs count as part of the state to be preserved.
    // Overlaying the expected pairs then turns it into the full expected register file.
    std::memcpy(before, cpu.gpr, sizeof before);
    for (auto [r, v] : c.expect) before[r] = v;
    place(kCode, {c.insn});
    // Starts at a value that cannot be the right answer, so a step that leaves it unwritten fails
    // the check for kCode + 4.
    uint32_t next = 0;
    ASSERT_EQ(step(kCode, &next), 0);
    EXPECT_EQ(next, kCode + 4);
    EXPECT_EQ(cpu.pc, 0u);  // sequential flow leaves the record's pc alone
    for (uint32_t r = 0; r < 32; ++r) EXPECT_EQ(cpu.gpr[r], before[r]) << "r" << r;
    // A negative marker means the register must still hold its input. For mthi, HI must become 5
    // while LO, marked -1, must remain 0.
    EXPECT_EQ(cpu.hi, c.hi_out < 0 ? (uint32_t)c.hi_in : (uint32_t)c.hi_out);
    EXPECT_EQ(cpu.lo, c.lo_out < 0 ? (uint32_t)c.lo_in : (uint32_t)c.lo_out);
    EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE], 0u) << "no exception";
    // Separates an instruction that deliberately does nothing from one that was refused. SPECIAL
    // function 0x0F passes here as a no-op.
    EXPECT_EQ(g_unsupported_seen, 0);
}

INSTANTIATE_TEST_SUITE_P(Every, AluTable, ::testing::ValuesIn(kAlu), case_name<AluCase>);

// ------------------------------------------------------- branches, jumps

struct BranchCase {
    const char *name;
    uint32_t insn;
    RegValues regs;
    bool taken;
    // Rows that are not taken put 0 here, and the test does not read it for them.
    uint32_t target;   // when taken
    // Also set on a row that is not taken: bltzal writes its link whether or not it branches.
    int link = -1;     // register holding pc + 8 afterwards
};

// Branch offsets count words from the delay slot, not from the branch. An offset of 4 therefore
// lands on kCode + 4 + 16 = kCode + 20, and -2 lands on kCode + 4 - 8 = kCode - 4.
const BranchCase kBranches[] = {
    {"beq taken", beq(t0, t1, 4), {{t0, 3}, {t1, 3}}, true, kCode + 4 + 16},
    {"beq not taken", beq(t0, t1, 4), {{t0, 3}, {t1, 4}}, false, 0},
    {"beq backwards", beq(zero, zero, -2), {}, true, kCode + 4 - 8},
    {"bne taken", bne(t0, t1, 4), {{t0, 3}, {t1, 4}}, true, kCode + 20},
    {"bne not taken", bne(t0, t1, 4), {{t0, 3}, {t1, 3}}, false, 0},
    {"blez zero", blez(t0, 4), {{t0, 0}}, true, kCode + 20},
    {"blez negative", blez(t0, 4), {{t0, 0x80000000u}}, true, kCode + 20},
    {"blez positive", blez(t0, 4), {{t0, 1}}, false, 0},
    {"bgtz positive", bgtz(t0, 4), {{t0, 1}}, true, kCode + 20},
    {"bgtz zero", bgtz(t0, 4), {{t0, 0}}, false, 0},
    {"bltz negative", bltz(t0, 4), {{t0, 0xFFFFFFFFu}}, true, kCode + 20},
    {"bltz zero", bltz(t0, 4), {{t0, 0}}, false, 0},
    {"bgez zero", bgez(t0, 4), {{t0, 0}}, true, kCode + 20},
    {"bgez negative", bgez(t0, 4), {{t0, 0xFFFFFFFFu}}, false, 0},
    {"bltzal links when taken", bltzal(t0, 4), {{t0, 0xFFFFFFFFu}}, true, kCode + 20, ra},
    {"bltzal links when not taken", bltzal(t0, 4), {{t0, 1}}, false, 0, ra},
    {"bgezal", bgezal(t0, 4), {{t0, 0}}, true, kCode + 20, ra},
    {"bltzal reads rs before the link", bltzal(ra, 4), {{ra, 0xFFFFFFFFu}}, true, kCode + 20, ra},
    {"j", j(kCode + 0x400), {}, true, kCode + 0x400},
    {"jr", jr(t0), {{t0, kCode + 0x800}}, true, kCode + 0x800},
    {"jalr links rd", jalr(a1, t0), {{t0, kCode + 0x800}}, true, kCode + 0x800, a1},
    // A callee in dirty RAM is interpreted in place.
    {"jal into dirty RAM", jal(kCode + 0x200), {}, true, kCode + 0x200, ra},
    {"jalr ra into dirty RAM", jalr(ra, t0), {{t0, kCode + 0x900}}, true, kCode + 0x900, ra},
};

class BranchTable : public Instructions, public ::testing::WithParamInterface<BranchCase> {};

// A branch and its delay slot are one step, so step returns 1 even when the branch is not taken,
// and the result is read from cpu.pc instead of a next address.
TEST_P(BranchTable, TargetLinkAndDelaySlot) {
    const BranchCase &c = GetParam();
    set(c.regs);
    place(kCode, {c.insn, addiu(t7, zero, 0x55)});  // the delay slot marks t7
    ASSERT_EQ(step(kCode), 1);
    // An untaken branch resumes after the slot at kCode + 8, because the word at kCode + 4 has
    // already run.
    EXPECT_EQ(cpu.pc, c.taken ? c.target : kCode + 8);
    EXPECT_EQ(cpu.gpr[t7], 0x55u) << "the delay slot ran";
    // The marker -1 must be filtered out before it is used as an index into gpr.
    if (c.link >= 0) {
        EXPECT_EQ(cpu.gpr[c.link], kCode + 8);
    }
    EXPECT_EQ(g_unsupported_seen, 0);
}

INSTANTIATE_TEST_SUITE_P(Every, BranchTable, ::testing::ValuesIn(kBranches), case_name<BranchCase>);

TEST_F(Instructions, BranchConditionIsReadBeforeTheDelaySlot) {
    cpu.gpr[t0] = 3;
    cpu.gpr[t1] = 3;
    // The slot raises t0 from 3 to 4, which would make the operands unequal. Evaluating the
    // condition after the slot would fall through to kCode + 8 instead of reaching kCode + 20.
    place(kCode, {beq(t0, t1, 4), addiu(t0, t0, 1)});
    ASSERT_EQ(step(kCode), 1);
    EXPECT_EQ(cpu.pc, kCode + 20);
    EXPECT_EQ(cpu.gpr[t0], 4u);
}

TEST_F(Instructions, DelaySlotsCountAsInterpretedInstructions) {
    place(kCode, {beq(zero, zero, 4), nop()});
    // The counter accumulates across steps, so only its difference means anything.
    const uint64_t before = g_dirty_ram_insns_run;
    ASSERT_EQ(step(kCode), 1);
    EXPECT_EQ(g_dirty_ram_insns_run, before + 1);  // the slot; the branch is the loop's to count
}

// ---------------------------------------------------------- loads, stores

struct MemCase {
    const char *name;
    uint32_t insn;
    // For the merging loads this supplies the bytes that survive, and for stores it is the value
    // written.
    uint32_t t0_in;
    uint32_t expect_t0;              // loads
    uint32_t expect_w0, expect_w1;   // the two data words afterwards
};

// Chosen so that sign extension shows: bytes 0, 2 and 3 have their top bit set and byte 1 does
// not. Memory is little-endian, so the halfword at +2 is 0x8081, which lh extends to 0xFFFF8081
// and lhu to 0x8081.
constexpr uint32_t kW0 = 0x80817F80u;  // bytes 80 7F 81 80
constexpr uint32_t kW1 = 0x88776655u;
constexpr uint32_t kM0 = 0x44332211u;  // the merge tests' words: bytes 11 22 33 44
// Four distinct bytes, none of them found in kM0, so a merged result shows which bytes came from
// the register and which from memory.
constexpr uint32_t kRt = 0xAABBCCDDu;

const MemCase kLoads[] = {
    {"lb sign-extends", lb(t0, 0, a0), 0, 0xFFFFFF80u, kW0, kW1},
    {"lb", lb(t0, 1, a0), 0, 0x7Fu, kW0, kW1},
    {"lbu zero-extends", lbu(t0, 3, a0), 0, 0x80u, kW0, kW1},
    {"lh sign-extends", lh(t0, 2, a0), 0, 0xFFFF8081u, kW0, kW1},
    {"lh", lh(t0, 0, a0), 0, 0x7F80u, kW0, kW1},
    {"lhu zero-extends", lhu(t0, 2, a0), 0, 0x8081u, kW0, kW1},
    {"lw", lw(t0, 0, a0), 0, kW0, kW0, kW1},
    {"lw negative offset", lw(t0, -4, a1), 0, kW0, kW0, kW1},
};

class LoadTable : public Instructions, public ::testing::WithParamInterface<MemCase> {};

TEST_P(LoadTable, Value) {
    const MemCase &c = GetParam();
    place(kData, {kW0, kW1});
    cpu.gpr[a0] = kData;
    // Points one word past the data, so that the row with offset -4 reaches kW0 and proves the
    // offset is sign-extended.
    cpu.gpr[a1] = kData + 4;
    cpu.gpr[t0] = c.t0_in;
    place(kCode, {c.insn});
    ASSERT_EQ(step(kCode), 0);
    EXPECT_EQ(cpu.gpr[t0], c.expect_t0);
}

INSTANTIATE_TEST_SUITE_P(Every, LoadTable, ::testing::ValuesIn(kLoads), case_name<MemCase>);

// The merges against memory 11 22 33 44 | 55 66 77 88 and t0 = AABBCCDD.
const MemCase kMerges[] = {
    {"lwl +0", lwl(t0, 0, a0), kRt, 0x11BBCCDDu, kM0, kW1},
    {"lwl +1", lwl(t0, 1, a0), kRt, 0x2211CCDDu, kM0, kW1},
    {"lwl +2", lwl(t0, 2, a0), kRt, 0x332211DDu, kM0, kW1},
    {"lwl +3", lwl(t0, 3, a0), kRt, 0x44332211u, kM0, kW1},
    {"lwr +0", lwr(t0, 0, a0), kRt, 0x44332211u, kM0, kW1},
    {"lwr +1", lwr(t0, 1, a0), kRt, 0xAA443322u, kM0, kW1},
    {"lwr +2", lwr(t0, 2, a0), kRt, 0xAABB4433u, kM0, kW1},
    {"lwr +3", lwr(t0, 3, a0), kRt, 0xAABBCC44u, kM0, kW1},
    {"swl +0", swl(t0, 0, a0), kRt, kRt, 0x443322AAu, kW1},
    {"swl +1", swl(t0, 1, a0), kRt, kRt, 0x4433AABBu, kW1},
    {"swl +2", swl(t0, 2, a0), kRt, kRt, 0x44AABBCCu, kW1},
    {"swl +3", swl(t0, 3, a0), kRt, kRt, kRt, kW1},
    {"swr +0", swr(t0, 0, a0), kRt, kRt, kRt, kW1},
    {"swr +1", swr(t0, 1, a0), kRt, kRt, 0xBBCCDD11u, kW1},
    {"swr +2", swr(t0, 2, a0), kRt, kRt, 0xCCDD2211u, kW1},
    {"swr +3", swr(t0, 3, a0), kRt, kRt, 0xDD332211u, kW1},
    {"sb", sb(t0, 2, a0), 0x123456ABu, 0x123456ABu, 0x44AB2211u, kW1},
    {"sh", sh(t0, 2, a0), 0x123456ABu, 0x123456ABu, 0x56AB2211u, kW1},
    {"sw", sw(t0, 4, a0), 0x123456ABu, 0x123456ABu, kM0, 0x123456ABu},
};

class MergeTable : public Instructions, public ::testing::WithParamInterface<MemCase> {};

// At byte n of a word, lwl puts bytes 0 to n at the top of the register, and lwr puts bytes n to 3
// at the bottom. For lwl +1, bytes 11 22 become the upper half 0x2211 and the lower half CCDD
// stays. The stores mirror this: swr +1 writes DD CC BB to bytes 1 to 3 and keeps 11, which reads
// back as 0xBBCCDD11.
TEST_P(MergeTable, RegisterAndMemory) {
    const MemCase &c = GetParam();
    place(kData, {kM0, kW1});
    cpu.gpr[a0] = kData;
    cpu.gpr[t0] = c.t0_in;
    place(kCode, {c.insn});
    // Cleared so that a value left by an earlier store cannot satisfy the check, and so that loads
    // can be shown not to touch it.
    g_debug_last_store_pc = 0;
    ASSERT_EQ(step(kCode), 0);
    EXPECT_EQ(cpu.gpr[t0], c.expect_t0);
    EXPECT_EQ(peek(kData), c.expect_w0);
    EXPECT_EQ(peek(kData + 4), c.expect_w1);
    // The primary opcode is the top six bits. The loads in this table lie below 0x28 (lwl is 0x22,
    // lwr 0x26), and its stores start at sb, 0x28.
    const bool store = (c.insn >> 26) >= 0x28;
    EXPECT_EQ(g_debug_last_store_pc, store ? kCode : 0u);
}

INSTANTIATE_TEST_SUITE_P(Every, MergeTable, ::testing::ValuesIn(kMerges), case_name<MemCase>);

// Shows that the two halves of an unaligned access at kData + 1 fit together. lwr takes 22 33 44
// into the low three bytes and lwl takes 55 from the next word into the top byte, so nothing of
// the old t0 remains.
TEST_F(Instructions, UnalignedPairsMoveFourBytes) {
    place(kData, {kM0, kW1});
    cpu.gpr[a0] = kData;
    run_straight(kCode, {lwr(t0, 1, a0), lwl(t0, 4, a0)});
    EXPECT_EQ(cpu.gpr[t0], 0x55443322u);  // bytes 22 33 44 55

    cpu.gpr[t1] = kRt;
    // The loads above left memory as placed, so the store pair starts from the same two words. The
    // bytes outside the four stored, 11 and 66 77 88, must survive.
    run_straight(kCode + 0x40, {swr(t1, 1, a0), swl(t1, 4, a0)});
    EXPECT_EQ(peek(kData), 0xBBCCDD11u);  // DD CC BB land at +1..+3
    EXPECT_EQ(peek(kData + 4), 0x887766AAu);  // and AA at +4
}

// ----------------------------------------------------------- coprocessors

TEST_F(Instructions, Mfc0ReadsAndLeavesAZeroLatencyLoad) {
    cpu.cop0[PSX_COP0_SR] = 0x401u;
    run_straight(kCode, {mfc0(t0, PSX_COP0_SR)});
    EXPECT_EQ(cpu.gpr[t0], 0x401u);
    // The target is still recorded as a pending load, but with latency 0, and the value can
    // already be read from t0.
    EXPECT_EQ(cpu.pending_load_reg, t0);
    EXPECT_EQ(cpu.pending_load_latency, 0u);
}

TEST_F(Instructions, Mtc0ToCauseTakesOnlyTheSoftwareBits) {
    cpu.gpr[t0] = 0xFFFFFFFFu;
    // Sets the BD bit and an exception code, two fields a guest write must not alter. Writing all
    // ones may add only bits 8 and 9, so 0x80000010 becomes 0x80000310.
    cpu.cop0[PSX_COP0_CAUSE] = 0x80000010u;
    run_straight(kCode, {mtc0(t0, PSX_COP0_CAUSE)});
    EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE], 0x80000310u);
    cpu.gpr[t0] = 0x12345678u;
    // In contrast to Cause, both of these registers take the full 32-bit value.
    run_straight(kCode + 8, {mtc0(t0, PSX_COP0_SR), mtc0(t0, 3)});
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x12345678u & 0xFFFFFFFFu);
    EXPECT_EQ(cpu.cop0[3], 0x12345678u);
}

TEST_F(Instructions, RfePopsTheInterruptStack) {
    // RFE copies bits 5 to 2 down to bits 3 to 0 and leaves bits 5 and 4 as they were. For 0x14
    // (binary 010100) the low four bits become 0101 and the top pair stays 01, giving 0x15. The
    // bit at 0x00400000 shows that the rest of SR is kept.
    const uint32_t cases[][2] = {{0x0000003Cu, 0x0000003Fu}, {0x0000000Cu, 0x00000003u}, {0x00400014u, 0x00400015u}};
    for (const auto &c : cases) {
        cpu.cop0[PSX_COP0_SR] = c[0];
        run_straight(kCode, {rfe()});
        EXPECT_EQ(cpu.cop0[PSX_COP0_SR], c[1]) << std::hex << c[0];
    }
}

TEST_F(Instructions, GteTransfersAndCommands) {
    cpu.gpr[t0] = 0x12345678u;
    cpu.gpr[t1] = 0x00001234u;
    // Each write is read back through its matching move, so both directions are checked for a data
    // register and for a control register.
    run_straight(kCode, {mtc2(t0, 0), mfc2(t2, 0), ctc2(t1, 0), cfc2(t3, 0)});
    EXPECT_EQ(cpu.gte_data[0], 0x12345678u);
    EXPECT_EQ(cpu.gpr[t2], 0x12345678u);
    EXPECT_EQ(cpu.gte_ctrl[0], 0x00001234u);
    EXPECT_EQ(cpu.gpr[t3], 0x00001234u);

    place(kData, {0xCAFEF00Du, 0});
    cpu.gpr[a0] = kData;
    run_straight(kCode + 0x20, {lwc2(6, 0, a0), swc2(6, 4, a0)});  // RGBC: all 32 bits
    EXPECT_EQ(cpu.gte_data[6], 0xCAFEF00Du);
    EXPECT_EQ(peek(kData + 4), 0xCAFEF00Du);

    // SQR (function 0x28, no shift): MAC1-3 and IR1-3 take the squares.
    cpu.gpr[t0] = 2;
    cpu.gpr[t1] = 3;
    cpu.gpr[t2] = 4;
    // The inputs 2, 3 and 4 go to data registers 9 to 11 (IR1 to IR3). Register 25 (MAC1) then
    // reads 2 * 2 = 4. Register 11 is both input and output, and reads 4 * 4 = 16.
    run_straight(kCode + 0x40, {mtc2(t0, 9), mtc2(t1, 10), mtc2(t2, 11), cop2(0x28), mfc2(t3, 25), mfc2(t4, 11)});
    EXPECT_EQ(cpu.gpr[t3], 4u);
    EXPECT_EQ(cpu.gpr[t4], 16u);
}

// ------------------------------------------------------- system calls

TEST_F(Instructions, SyscallEnterCriticalSectionGoesOn) {
    cpu.gpr[a0] = 1;  // EnterCriticalSection
    cpu.cop0[PSX_COP0_SR] = 0x401u;
    place(kCode, {syscall()});
    uint32_t next = 0;
    // The result 0 shows that the call is completed within the step and execution goes on at the
    // next word, with no detour through an exception vector.
    ASSERT_EQ(step(kCode, &next), 0);
    EXPECT_EQ(next, kCode + 4);
    EXPECT_EQ(cpu.gpr[v0], 1u);
    // Clears only the current interrupt enable, bit 0. The mask bit at 0x400 stays set.
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x400u);
}

TEST_F(Instructions, BreakEndsTheRunWithItsReport) {
    // The fast style forks the running process, so the child shares the directory name and the
    // placed word. The threadsafe style would rerun this test in the child, where mkdtemp picks
    // another directory, and the report would not be found below.
    GTEST_FLAG_SET(death_test_style, "fast");
    // Must be a writable array, because mkdtemp replaces the trailing X characters in place.
    char tmpl[] = "/tmp/psx_interp_break_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    place(kCode, {brk(0x1234)});
    // The child changes directory so the report lands in the temporary one, while the parent's
    // working directory stays put. The exit codes tell the outcomes apart: 99 if chdir failed, 7
    // if step returned, and 1 for the expected end.
    EXPECT_EXIT(
        {
            if (chdir(dir.c_str()) != 0) std::_Exit(99);
            step(kCode);
            std::_Exit(7);
        },
        ::testing::ExitedWithCode(1), "");
    std::ifstream in(dir + "/psx_crash.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "BREAK @ PC=0x80100000, code=0x01234\n");
    // rmdir removes only an empty directory, so the files have to go first. The results are
    // ignored, which lets a missing file pass.
    std::remove((dir + "/psx_crash.txt").c_str());
    std::remove((dir + "/psx_last_run_report.json").c_str());
    rmdir(dir.c_str());
}

// ---------------------------------------------------------- refused words

struct RefusedCase {
    const char *name;
    uint32_t insn;
    // The exact text the interpreter must record. It names the level at which decoding gave up.
    const char *reason;
};

// The primary opcode is the top six bits: 0x44000000 has 0x11 and 0xC0000000 has 0x30. Words whose
// primary opcode is known are refused one level down, by function, rt or coprocessor operation.
const RefusedCase kRefused[] = {
    {"COP1", 0x44000000u, "primary opcode"},
    {"LWC0 looks decodable but is not executed", 0xC0000000u, "primary opcode"},
    {"SWC0", 0xE0000000u, "primary opcode"},
    {"all ones", 0xFFFFFFFFu, "primary opcode"},
    {"SPECIAL 0x01", r_type(t0, t1, t2, 0, 0x01), "SPECIAL funct"},
    {"SPECIAL 0x0A", r_type(t0, t1, t2, 0, 0x0A), "SPECIAL funct"},
    {"SPECIAL 0x28", r_type(t0, t1, t2, 0, 0x28), "SPECIAL funct"},
    {"REGIMM rt 2", i_type(1, t0, 2, 4), "REGIMM rt"},
    {"COP0 rs 1", 0x40200000u, "COP0 op"},
    {"TLBR", 0x42000001u, "COP0 op"},
    {"COP2 rs 1", 0x48200000u, "COP2 op"},
    {"BC2F", 0x49000000u, "COP2 op"},
};

class RefusedTable : public Instructions, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTable, RecordedAndNotExecuted) {
    const RefusedCase &c = GetParam();
    // Gives each register its own value, so that even a copy between two registers would show. r0
    // is left out because it must stay zero.
    for (uint32_t r = 1; r < 32; ++r) cpu.gpr[r] = 0x100u + r;
    uint32_t before[32];
    std::memcpy(before, cpu.gpr, sizeof before);
    // An arbitrary marker. A refusal returns 1 just as a branch does but leaves cpu.pc alone, so a
    // caller has to consult g_unsupported_seen before relying on pc.
    cpu.pc = 0x1234u;
    const uint64_t aborts = g_dirty_ram_aborts;
    place(kCode, {c.insn});
    ASSERT_EQ(step(kCode), 1);
    EXPECT_EQ(g_unsupported_seen, 1);
    ASSERT_NE(g_interp_unsupported_reason, nullptr);
    EXPECT_STREQ(g_interp_unsupported_reason, c.reason);
    EXPECT_EQ(g_interp_unsupported_insn, c.insn);
    EXPECT_EQ(g_interp_unsupported_pc, kCode);
    EXPECT_EQ(g_dirty_ram_aborts, aborts + 1);
    EXPECT_EQ(cpu.pc, 0x1234u);
    EXPECT_EQ(std::memcmp(before, cpu.gpr, sizeof before), 0);
}

INSTANTIATE_TEST_SUITE_P(Every, RefusedTable, ::testing::ValuesIn(kRefused), case_name<RefusedCase>);

TEST_F(Instructions, ControlTransferInADelaySlotIsRefused) {
    cpu.pc = 0x1234u;
    cpu.gpr[ra] = 0x5555u;
    // The branch would be taken, yet cpu.pc keeps its marker: refusing the slot abandons the whole
    // step. The recorded pc is that of the slot, kCode + 4, not of the branch.
    place(kCode, {beq(zero, zero, 4), jal(kCode + 0x100)});
    ASSERT_EQ(step(kCode), 1);
    EXPECT_EQ(g_unsupported_seen, 1);
    EXPECT_STREQ(g_interp_unsupported_reason, "control-transfer in delay slot");
    EXPECT_EQ(g_interp_unsupported_pc, kCode + 4);
    EXPECT_EQ(cpu.gpr[ra], 0x5555u) << "the jump in the slot did not link";
    EXPECT_EQ(cpu.pc, 0x1234u);
}

TEST_F(Instructions, DelaySlotHelperReportsTheSlot) {
    // One word for each outcome of the helper: a plain instruction, a load from misaligned address
    // 2, and a jump. The helper is called directly with the slot's own address, so no branch needs
    // to be placed.
    place(kCode, {addiu(t0, zero, 9), lw(t1, 2, zero), j(kCode + 0x40)});
    EXPECT_EQ(exec_delay_slot(&cpu, kCode), DIRTY_RAM_SLOT_DONE);
    EXPECT_EQ(cpu.gpr[t0], 9u);
    EXPECT_EQ(exec_delay_slot(&cpu, kCode + 4), DIRTY_RAM_SLOT_EXCEPTION);
    // The helper derives EPC as the slot's address minus 4: the slot at kCode + 4 reports kCode.
    // Together with the BD bit in Cause, this lets a handler return to the branch and run it
    // again.
    EXPECT_EQ(cpu.cop0[PSX_COP0_EPC], kCode) << "the branch before the slot";
    EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE] >> 31, 1u);
    EXPECT_EQ(exec_delay_slot(&cpu, kCode + 8), DIRTY_RAM_SLOT_REFUSED);
}

// Needs no fixture, since the answer depends on the word alone.
TEST(Decodable, TheListOfPlausibleWords) {
    struct Case {
        uint32_t word;
        int expected;
    };
    // Looking decodable is not the same as being executed. LWC0 (0xC0000000) answers 1 here
    // although step refuses it, and SPECIAL function 0x0F answers 0 although step runs it as a
    // no-op. Neither check can stand in for the other.
    const Case cases[] = {
        {nop(), 1},         {0x30000000u, 1} /* ANDI */, {0x40000000u, 1} /* COP0 */,
        {0x44000000u, 0},   {0xC0000000u, 1} /* LWC0 */, {0xC4000000u, 0} /* LWC1 */,
        {0xC8000000u, 1},   {0xE0000000u, 1},            {0xE8000000u, 1},
        {0xAC000000u, 1},   {0xB0000000u, 0} /* 0x2C */, {0xB8000000u, 1} /* SWR */,
        {0xFFFFFFFFu, 0},   {0xFFFFFFFDu, 0},            {r_type(0, 0, 0, 0, 0x0F), 0},
        {r_type(0, 0, 0, 0, 0x05), 0}, {syscall(), 1},   {r_type(0, 0, 0, 0, 0x27), 1},
        {i_type(1, 0, 2, 0), 0},       {i_type(1, 0, 17, 0), 1}, {0x48000000u, 1} /* COP2 */,
    };
    for (const Case &c : cases) EXPECT_EQ(dirty_ram_word_looks_decodable(c.word), c.expected) << std::hex << c.word;
}

}  // namespace
