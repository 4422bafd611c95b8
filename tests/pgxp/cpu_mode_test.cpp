// The arithmetic hook: the moves and exact halves it follows in either
// mode, and the additions, subtractions, OR and 16-bit shifts it follows
// only in CPU mode, each only while no carry or borrow crosses the halves.
#include "pgxp_world.h"

namespace {

using namespace pgxp_test;

class Arithmetic : public PgxpTest {
protected:
    void SetUp() override {
        PgxpTest::SetUp();
        pgxp_set_cpu_mode(1);
    }
    // t0 holds kWord's precise shadow (100.25, 50.75, depth 300).
    static void precise_t0() { precise_gpr(t0); }
    // reg holds word with no precision.
    static void integer_reg(uint32_t reg, uint32_t word) { cop2(cfc2(reg, 31), word); }
};

TEST_F(Arithmetic, LuiThenOriBuildsAnExactPair) {
    alu(lui(t0, 0x1234), 0x12340000u, 0, 0);
    EXPECT_EQ(gpr(t0), (Shadow{0, 0x12340000, 0, 3, 0x12340000u}));
    alu(ori(t0, t0, 0x5678), 0x12345678u, 0x12340000u, 0x5678u);
    EXPECT_EQ(gpr(t0), (Shadow{0x56780000, 0x12340000, 0, 3, 0x12345678u}));

    // An immediate over a non-zero low half says nothing about it.
    alu(ori(t1, t0, 0x0001), 0x12345679u, 0x12345678u, 1);
    EXPECT_EQ(gpr(t1), integer_only(0x12345679u));
    // Over a register without precision only the immediate's half is exact.
    integer_reg(t2, 0x00070000u);
    alu(ori(t2, t2, 0x0003), 0x00070003u, 0x00070000u, 3);
    EXPECT_EQ(gpr(t2), (Shadow{0x00030000, 0, 0, 1, 0x00070003u}));
}

TEST_F(Arithmetic, AddImmediateAddsToThePreciseLowHalfUnlessItCarriesOrWasAdjusted) {
    enum Source { kPrecise, kExact, kPreciseMinusHalf, kInteger };
    struct Case {
        const char *what;
        Source source;     // t0: kWord's shadow; LUI's exact halves; -0.5, 1.25 on 0x0001FFFF; no precision
        uint32_t rs_word;  // t0's value
        int32_t imm;
        uint32_t result;   // what the interpreter wrote
        Shadow expect;
    };
    const Case cases[] = {
        {"+5", kPrecise, kWord, 5, kWord + 5, {kX + 0x50000, kY, 0, 3, kWord + 5}},
        {"-1", kPrecise, kWord, -1, kWord - 1, {kX - 0x10000, kY, 0, 3, kWord - 1}},
        {"0xFFFF on a low half of 0 borrows", kExact, 0x12340000u, -1, 0x1233FFFFu, integer_only(0x1233FFFFu)},
        {"+1 on a low half of 0xFFFF carries", kPreciseMinusHalf, 0x0001FFFFu, 1, 0x00020000u,
         integer_only(0x00020000u)},
        {"a result the interpreter adjusted (widescreen bias)", kPrecise, kWord, 5, kWord + 5 + 32,
         integer_only(kWord + 5 + 32)},
        {"an operand without precision", kInteger, kWord, 5, kWord + 5, integer_only(kWord + 5)},
    };
    for (const Case &c : cases) {
        switch (c.source) {
        case kPrecise: precise_t0(); break;
        case kExact: alu(lui(t0, c.rs_word >> 16), c.rs_word, 0, 0); break;
        case kPreciseMinusHalf: precise_gpr(t0, c.rs_word, fx(-0.5), fx(1.25)); break;
        case kInteger: integer_reg(t0, c.rs_word); break;
        }
        alu(addiu(t1, t0, c.imm), c.result, c.rs_word, uint32_t(c.imm));
        EXPECT_EQ(gpr(t1), c.expect) << c.what;
    }
    // The exact halves of LUI add like precise ones.
    alu(lui(t0, 0x1234), 0x12340000u, 0, 0);
    alu(addiu(t1, t0, 0x10), 0x12340010u, 0x12340000u, 0x10);
    EXPECT_EQ(gpr(t1), (Shadow{0x00100000, 0x12340000, 0, 3, 0x12340010u}));
    // ADDI follows the same rule.
    precise_t0();
    alu(addi(t1, t0, 2), kWord + 2, kWord, 2);
    EXPECT_EQ(gpr(t1), (Shadow{kX + 0x20000, kY, 0, 3, kWord + 2}));
}

TEST_F(Arithmetic, RegisterAdditionsAndSubtractionsWithAndWithoutCarryOrBorrow) {
    const uint32_t b = 0x00050003u;  // t1, integer-only
    struct Case {
        const char *what;
        uint32_t insn;
        uint32_t a, b, result;
        Shadow expect;
    };
    const Case cases[] = {
        {"ADDU", addu(t2, t0, t1), kWord, b, kWord + b, {kX + 0x30000, kY + 0x50000, 0, 3, kWord + b}},
        {"ADD", add(t2, t1, t0), b, kWord, kWord + b, {0x30000 + kX, 0x50000 + kY, 0, 3, kWord + b}},
        {"SUBU", subu(t2, t0, t1), kWord, b, kWord - b, {kX - 0x30000, kY - 0x50000, 0, 3, kWord - b}},
        {"SUB of an integer minus a precise", sub(t2, t1, t0), 0x00FF00FFu, kWord, 0x00FF00FFu - kWord,
         {0x00FF0000 - kX, 0x00FF0000 - kY, 0, 3, 0x00FF00FFu - kWord}},
        {"SUBU minus r0", subu(t2, t0, zero), kWord, 0, kWord, {kX, kY, 0, 3, kWord}},
        {"ADDU with a carry", addu(t2, t0, t1), kWord, 0x0000FFF0u, kWord + 0xFFF0u, integer_only(kWord + 0xFFF0u)},
        {"SUBU with a borrow", subu(t2, t0, t1), kWord, 0x00000070u, kWord - 0x70u, integer_only(kWord - 0x70u)},
        {"SUBU r0 minus a precise (negation borrows)", subu(t2, zero, t0), 0, kWord, 0u - kWord,
         integer_only(0u - kWord)},
        {"an adjusted result", addu(t2, t0, t1), kWord, b, kWord + b + 1, integer_only(kWord + b + 1)},
    };
    for (const Case &c : cases) {
        precise_t0();
        integer_reg(t1, c.insn == add(t2, t1, t0) || c.insn == sub(t2, t1, t0) ? c.a : c.b);
        alu(c.insn, c.result, c.a, c.b);
        EXPECT_EQ(gpr(t2), c.expect) << c.what;
    }
    // Neither operand precise: nothing to follow.
    integer_reg(t0, kWord);
    integer_reg(t1, b);
    alu(addu(t2, t0, t1), kWord + b, kWord, b);
    EXPECT_EQ(gpr(t2), integer_only(kWord + b));
}

TEST_F(Arithmetic, OrMergesHalvesOfOperandsWithNoCommonBit) {
    // t0: x = 100.25 on 0x00000064; t1: y = 50.75 on 0x00320000.
    const auto setup = [] {
        precise_gpr(t0, 0x00000064u, kX, 0, 0);
        precise_gpr(t1, 0x00320000u, 0, kY, 0);
    };
    setup();
    alu(or_(t2, t0, t1), kWord, 0x64u, 0x00320000u);
    EXPECT_EQ(gpr(t2), (Shadow{kX, kY, 0, 3, kWord}));
    setup();
    alu(or_(t2, t1, t0), kWord, 0x00320000u, 0x64u);
    EXPECT_EQ(gpr(t2), (Shadow{kX, kY, 0, 3, kWord})) << "either order";

    // A half of the result that is 0 and has no precise source is exact 0.
    precise_gpr(t0, 0x00000064u, kX, 0, 0);
    integer_reg(t1, 0);
    alu(or_(t2, t0, t1), 0x64u, 0x64u, 0);
    EXPECT_EQ(gpr(t2), (Shadow{kX, 0, 0, 3, 0x64u}));

    // Common bits: integer-only.
    setup();
    integer_reg(t3, 0x00000004u);
    alu(or_(t2, t0, t3), 0x64u, 0x64u, 0x4u);
    EXPECT_EQ(gpr(t2), integer_only(0x64u));

    // The other operand sets bits in the low half too: that half of the
    // result is not the one t0's precision belongs to.
    precise_gpr(t0, 0x00000064u, kX, 0, 0);
    precise_gpr(t1, 0x00320001u, 0, kY, 0);
    alu(or_(t2, t0, t1), 0x00320065u, 0x64u, 0x00320001u);
    EXPECT_EQ(gpr(t2), (Shadow{0, kY, 0, 2, 0x00320065u}));
}

TEST_F(Arithmetic, ShiftsBySixteenMoveAPreciseHalfToTheOther) {
    struct Case {
        const char *what;
        uint32_t insn;
        uint32_t a, b;  // rt's value, rs's value (the variable amount)
        uint32_t result;
        Shadow expect;
    };
    const int32_t neg_y = fx(-99.75);  // on the high half 0xFF9C
    const Case cases[] = {
        {"SLL 16", sll(t1, t0, 16), kWord, 0, 0x00640000u, {0, kX, 0, 3, 0x00640000u}},
        {"SLLV 16 (48 & 31)", sllv(t1, t0, t2), kWord, 48, 0x00640000u, {0, kX, 0, 3, 0x00640000u}},
        {"SRL 16", srl(t1, t0, 16), kWord, 0, 0x00000032u, {kY, 0, 0, 3, 0x00000032u}},
        {"SRA 16", sra(t1, t0, 16), kWord, 0, 0x00000032u, {kY, 0, 0, 3, 0x00000032u}},
        {"SRA 16 of a negative half", sra(t1, t0, 16), 0xFF9C0064u, 0, 0xFFFFFF9Cu,
         {neg_y, int32_t(0xFFFF0000u), 0, 3, 0xFFFFFF9Cu}},
        {"SRAV 16", srav(t1, t0, t2), kWord, 16, 0x00000032u, {kY, 0, 0, 3, 0x00000032u}},
        {"SLL 15", sll(t1, t0, 15), kWord, 0, kWord << 15, integer_only(kWord << 15)},
        {"SRLV 8", srlv(t1, t0, t2), kWord, 8, kWord >> 8, integer_only(kWord >> 8)},
    };
    for (const Case &c : cases) {
        precise_gpr(t0, c.a, kX, c.a == kWord ? kY : neg_y);
        alu(c.insn, c.result, c.a, c.b);
        EXPECT_EQ(gpr(t1), c.expect) << c.what;
    }
    // Only the precise half moves; the other becomes the exact shifted-in 0.
    precise_gpr(t0);
    load(lh(t0, 0, a0), 0x1F801814u, 0x00000064u);  // t0: y exact, x unknown
    alu(sll(t1, t0, 16), 0x00640000u, 0x64u, 0);
    EXPECT_EQ(gpr(t1), (Shadow{0, 0, 0, 1, 0x00640000u}));
}

TEST_F(Arithmetic, HiAndLoMovesFollowInCpuModeOnly) {
    for (int mode : {1, 0}) {
        pgxp_set_cpu_mode(mode);
        precise_t0();
        alu(mthi(t0), kWord, kWord, 0);
        alu(mtlo(t0), kWord, kWord, 0);
        alu(mfhi(t1), kWord, kWord, 0);
        alu(mflo(t2), kWord, kWord, 0);
        const Shadow expect = mode ? Shadow{kX, kY, kZ, 7, kWord} : integer_only(kWord);
        EXPECT_EQ(gpr(kHi), expect) << "mode " << mode;
        EXPECT_EQ(gpr(kLo), expect) << "mode " << mode;
        EXPECT_EQ(gpr(t1), expect) << "mode " << mode;
        EXPECT_EQ(gpr(t2), expect) << "mode " << mode;
    }
}

// Outside CPU mode two real operands give an integer, but moves (one
// operand r0, or an immediate 0) and exact halves still follow.
TEST_F(Arithmetic, OutsideCpuModeOnlyMovesAndExactHalvesFollow) {
    pgxp_set_cpu_mode(0);
    struct Case {
        const char *what;
        uint32_t insn;
        uint32_t a, b, result;
        bool copies;  // t1 gets t0's shadow, else integer-only
    };
    const Case cases[] = {
        {"ADDU rd, rs, r0", addu(t1, t0, zero), kWord, 0, kWord, true},
        {"ADDU rd, r0, rt", addu(t1, zero, t0), 0, kWord, kWord, true},
        {"ADD rd, rs, r0", add(t1, t0, zero), kWord, 0, kWord, true},
        {"OR rd, r0, rt", or_(t1, zero, t0), 0, kWord, kWord, true},
        {"ADDIU rd, rs, 0", addiu(t1, t0, 0), kWord, 0, kWord, true},
        {"ADDU of two registers", addu(t1, t0, t2), kWord, 0, kWord, false},
        {"OR of two registers", or_(t1, t0, t2), kWord, 0, kWord, false},
        {"SUBU rd, rs, r0", subu(t1, t0, zero), kWord, 0, kWord, false},
        {"ADDIU by 4", addiu(t1, t0, 4), kWord, 4, kWord + 4, false},
        {"ORI over a zero half", ori(t1, t0, 1), 0x00320000u, 1, 0x00320001u, false},
        {"SLL 16", sll(t1, t0, 16), kWord, 0, 0x00640000u, false},
    };
    for (const Case &c : cases) {
        precise_gpr(t0, c.a == 0 ? c.b : c.a);
        integer_reg(t2, 0);
        alu(c.insn, c.result, c.a, c.b);
        const uint32_t w = c.a == 0 ? c.b : c.a;
        const Shadow expect = c.copies ? Shadow{kX, kY, kZ, 7, w} : integer_only(c.result);
        EXPECT_EQ(gpr(t1), expect) << c.what;
    }
    // ORI 0 copies both precise halves (the depth stays behind).
    precise_t0();
    alu(ori(t1, t0, 0), kWord, kWord, 0);
    EXPECT_EQ(gpr(t1), (Shadow{kX, kY, 0, 3, kWord}));
    // LUI is exact in either mode.
    alu(lui(t1, 0xFFFE), 0xFFFE0000u, 0, 0);
    EXPECT_EQ(gpr(t1), (Shadow{0, int32_t(0xFFFE0000u), 0, 3, 0xFFFE0000u}));
}

TEST_F(Arithmetic, MovesValidateTheirSourceAgainstTheResult) {
    // Translated code changed t0's low half without telling: the move keeps
    // only the high half's precision.
    precise_t0();
    alu(addu(t1, t0, zero), kWord + 1, kWord + 1, 0);
    EXPECT_EQ(gpr(t1), (Shadow{kX, kY, kZ, PGXP_Y_VALID, kWord + 1}));
    EXPECT_EQ(gpr(t0).flags, PGXP_Y_VALID) << "the source is validated in place";
}

TEST_F(Arithmetic, OtherFormsGiveIntegersAndR0IsNeverWritten) {
    for (uint32_t insn : {and_(t1, t0, t2), xor_(t1, t0, t2), nor(t1, t0, t2), slt(t1, t0, t2), sltu(t1, t0, t2),
                          andi(t1, t0, 0xFF), xori(t1, t0, 1), slti(t1, t0, 1), sltiu(t1, t0, 1)}) {
        precise_t0();
        precise_gpr(t1);
        alu(insn, 7, kWord, 0);
        EXPECT_EQ(gpr(t1), integer_only(7)) << std::hex << insn;
    }
    precise_t0();
    for (uint32_t insn : {addu(zero, t0, zero), or_(zero, t0, t1), sll(zero, t0, 16), mflo(zero), addiu(zero, t0, 0),
                          ori(zero, t0, 0), lui(zero, 1)})
        alu(insn, kWord, kWord, 0);
    EXPECT_FALSE(current(gpr(0)));
}

}  // namespace
