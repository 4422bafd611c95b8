// GTE register moves: what a write stores, what a read returns, and the
// registers whose moves do more than store a word (SXY FIFO, IRGB/ORGB,
// LZCS/LZCR, the sign-extended control words, FLAG).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/psx_runtime.h"
#include "devices/gte.h"

namespace {

// Checks the GTE register moves at two levels: the calls on a CPUState, whose gte_data and
// gte_ctrl arrays can also be inspected directly, and the calls on a GTEState record. Table-driven
// suites write one word, then compare both the value read and the word stored, so a register that
// is right on reading but wrong in storage still fails. Separate tests cover registers whose moves
// change or follow others. The last CPUState tests fill the arrays with words no write would
// leave, then check that writes, reads and the explicit canonicalize call all apply the same
// rules.
class GteRegisters : public ::testing::Test {
protected:
    // Runs before each test body, so a test starts from zeroed registers and nothing left by
    // another test can affect it.
    void SetUp() override { std::memset(&cpu, 0, sizeof cpu); }
    CPUState cpu;
};

// ---- Data registers ------------------------------------------------------

struct DataCase {
    uint32_t reg;
    uint32_t value;
    uint32_t read_back;  // MFC2 afterwards
};

class GteDataWriteRead : public GteRegisters, public ::testing::WithParamInterface<DataCase> {};

// Checks the read and the array separately: the rule has to be applied when the word is stored,
// not just worked out when it is read.
TEST_P(GteDataWriteRead, StoresCanonicalWordAndReadsIt) {
    const DataCase &c = GetParam();
    gte_write_data(&cpu, c.reg, c.value);
    EXPECT_EQ(gte_read_data(&cpu, c.reg), c.read_back) << "register " << c.reg;
    // The stored word is what a read returns (canonical form).
    EXPECT_EQ(cpu.gte_data[c.reg], c.read_back) << "register " << c.reg;
}

// Many rows put stray bits in the upper half to show that they are dropped. For a sign-extended
// register 0x12348000 keeps its low half 0x8000, whose top bit is set, and becomes 0xFFFF8000; a
// zero-extended one turns 0xFFFF8001 into 0x00008001. Registers 14, 15, 28, 29 and 31 are left to
// the tests below, because their moves affect or follow other registers.
const DataCase kDataCases[] = {
    {0, 0x80017FFF, 0x80017FFF},   // VXY0: two signed halves, stored whole
    {1, 0x12348000, 0xFFFF8000},   // VZ0 sign-extended
    {1, 0xFFFF7FFF, 0x00007FFF},
    {2, 0xDEADBEEF, 0xDEADBEEF},   // VXY1
    {3, 0x0000FFFF, 0xFFFFFFFF},   // VZ1
    {4, 0x00000001, 0x00000001},   // VXY2
    {5, 0x00018001, 0xFFFF8001},   // VZ2
    {6, 0xA1B2C3D4, 0xA1B2C3D4},   // RGBC
    {7, 0xFFFF8001, 0x00008001},   // OTZ zero-extended
    {8, 0x00008000, 0xFFFF8000},   // IR0 sign-extended
    {9, 0x12340FFF, 0x00000FFF},   // IR1
    {10, 0x0000F000, 0xFFFFF000},  // IR2
    {11, 0xFFFF0001, 0x00000001},  // IR3
    {12, 0x01230456, 0x01230456},  // SXY0
    {13, 0xFC00FC00, 0xFC00FC00},  // SXY1
    {16, 0xFFFFFFFF, 0x0000FFFF},  // SZ0 zero-extended
    {17, 0x00018000, 0x00008000},
    {18, 0x7FFF7FFF, 0x00007FFF},
    {19, 0x80000001, 0x00000001},
    {20, 0x11223344, 0x11223344},  // RGB0..RGB2, RES1
    {21, 0x55667788, 0x55667788},
    {22, 0x99AABBCC, 0x99AABBCC},
    {23, 0xFFFFFFFF, 0xFFFFFFFF},
    {24, 0x80000000, 0x80000000},  // MAC0..MAC3 whole
    {25, 0x7FFFFFFF, 0x7FFFFFFF},
    {26, 0xFFFF0000, 0xFFFF0000},
    {27, 0x00000001, 0x00000001},
    {30, 0x00010000, 0x00010000},  // LZCS whole
};

// Builds a test name from letters, digits and underscores, as gtest requires. The index keeps
// names unique even if two rows share a register and value: the second row of kDataCases becomes
// r1_12348000_1. The longest result, with a 20-digit index, is 41 characters and fits the buffer.
std::string reg_value_name(uint32_t reg, uint32_t value, size_t index) {
    char name[48];
    std::snprintf(name, sizeof name, "r%u_%08X_%zu", reg, value, index);
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, GteDataWriteRead, ::testing::ValuesIn(kDataCases),
                         [](const ::testing::TestParamInfo<DataCase> &info) {
                             return reg_value_name(info.param.reg, info.param.value, info.index);
                         });

// Register 14 is a plain store with no push, unlike register 15 in the next test. The last two
// checks show that the stored word 15 follows 14 even though it was not written itself.
TEST_F(GteRegisters, WriteToSxy2LeavesTheOlderEntriesAlone) {
    gte_write_data(&cpu, 12, 0x00010001);
    gte_write_data(&cpu, 13, 0x00020002);
    gte_write_data(&cpu, 14, 0x00030003);
    EXPECT_EQ(gte_read_data(&cpu, 12), 0x00010001u);
    EXPECT_EQ(gte_read_data(&cpu, 13), 0x00020002u);
    EXPECT_EQ(gte_read_data(&cpu, 14), 0x00030003u);
    EXPECT_EQ(gte_read_data(&cpu, 15), 0x00030003u);  // SXYP reads SXY2
    EXPECT_EQ(cpu.gte_data[15], 0x00030003u);
}

// Writing register 15 moves each entry one place down and drops the oldest: 1, 2, 3 followed by a
// push of 4 leaves 2, 3, 4. Registers 12 to 14 are filled with distinct values so that a wrong
// shift order shows.
TEST_F(GteRegisters, WriteToSxypPushesTheScreenFifo) {
    gte_write_data(&cpu, 12, 0x00010001);
    gte_write_data(&cpu, 13, 0x00020002);
    gte_write_data(&cpu, 14, 0x00030003);
    gte_write_data(&cpu, 15, 0x00040004);
    EXPECT_EQ(gte_read_data(&cpu, 12), 0x00020002u);
    EXPECT_EQ(gte_read_data(&cpu, 13), 0x00030003u);
    EXPECT_EQ(gte_read_data(&cpu, 14), 0x00040004u);
    EXPECT_EQ(gte_read_data(&cpu, 15), 0x00040004u);
}

TEST_F(GteRegisters, IrgbReadPacksIr1To3) {
    gte_write_data(&cpu, 9, 0x0F80);        // 0x0F80 >> 7 = 31
    gte_write_data(&cpu, 10, 0xFFFFFFFF);   // negative: 0
    gte_write_data(&cpu, 11, 0x1000);       // 0x20, clamped to 31
    // IR1 fills bits 0-4, IR2 bits 5-9 and IR3 bits 10-14, so the fields 31, 0 and 31 give 0x1F +
    // 0x7C00 = 0x7C1F. Register 29 gives the same word as 28.
    EXPECT_EQ(gte_read_data(&cpu, 28), 0x7C1Fu);
    EXPECT_EQ(gte_read_data(&cpu, 29), 0x7C1Fu);
    EXPECT_EQ(cpu.gte_data[28], 0x7C1Fu);
    EXPECT_EQ(cpu.gte_data[29], 0x7C1Fu);

    gte_write_data(&cpu, 9, 0x007F);        // below one step: 0
    gte_write_data(&cpu, 10, 0x0080);       // 1
    gte_write_data(&cpu, 11, 0x7FFF);       // 0xFF, clamped to 31
    // The fields are 0, 1 and 31: 0x20 + 0x7C00 = 0x7C20. The stored words must be repacked after
    // each IR write, not just the first time.
    EXPECT_EQ(gte_read_data(&cpu, 28), 0x7C20u);
}

TEST_F(GteRegisters, IrgbWriteSetsIr1To3) {
    // Bit 15 belongs to no colour field and is dropped, which is why 0x7FFF is stored. Each
    // five-bit field is 31, and 31 << 7 = 0xF80 lands in its IR register.
    gte_write_data(&cpu, 28, 0xFFFF);
    EXPECT_EQ(gte_read_data(&cpu, 9), 0xF80u);
    EXPECT_EQ(gte_read_data(&cpu, 10), 0xF80u);
    EXPECT_EQ(gte_read_data(&cpu, 11), 0xF80u);
    EXPECT_EQ(cpu.gte_data[28], 0x7FFFu);
    EXPECT_EQ(cpu.gte_data[29], 0x7FFFu);

    gte_write_data(&cpu, 28, 0x0C41);  // R 1, G 2, B 3
    EXPECT_EQ(gte_read_data(&cpu, 9), 1u << 7);
    EXPECT_EQ(gte_read_data(&cpu, 10), 2u << 7);
    EXPECT_EQ(gte_read_data(&cpu, 11), 3u << 7);
    EXPECT_EQ(gte_read_data(&cpu, 29), 0x0C41u);
}

// 0x0421 holds 1 in each field. After the attempt to write register 29, both the packed word and
// IR1 must still show that 1, so the write may not reach the IR registers either.
TEST_F(GteRegisters, OrgbWriteIsIgnored) {
    gte_write_data(&cpu, 28, 0x0421);
    gte_write_data(&cpu, 29, 0x7FFF);
    EXPECT_EQ(gte_read_data(&cpu, 29), 0x0421u);
    EXPECT_EQ(gte_read_data(&cpu, 9), 1u << 7);
}

// lzcr is the length of the run of bits equal to bit 31, counted from the top, so it lies between
// 1 and 32. 0x00010000 starts with 15 zeros and 0xFFFE0000 with 15 ones: both give 15. All zeros
// and all ones give 32.
struct LzcCase {
    uint32_t lzcs;
    uint32_t lzcr;
};

class GteLeadingCount : public GteRegisters, public ::testing::WithParamInterface<LzcCase> {};

TEST_P(GteLeadingCount, LzcrCountsLeadingSignBits) {
    gte_write_data(&cpu, 30, GetParam().lzcs);
    EXPECT_EQ(gte_read_data(&cpu, 31), GetParam().lzcr);
    EXPECT_EQ(cpu.gte_data[31], GetParam().lzcr);
    gte_write_data(&cpu, 31, 7);  // LZCR cannot be written
    EXPECT_EQ(gte_read_data(&cpu, 31), GetParam().lzcr);
}

const LzcCase kLzcCases[] = {
    {0x00000000, 32}, {0xFFFFFFFF, 32}, {0x00010000, 15}, {0xFFFE0000, 15}, {0x00000001, 31},
    {0xFFFFFFFE, 31}, {0x80000000, 1},  {0x7FFFFFFF, 1},  {0x40000000, 1},  {0xC0000000, 2},
    {0x00008000, 16}, {0xFFFF7FFF, 16},
};

INSTANTIATE_TEST_SUITE_P(Table, GteLeadingCount, ::testing::ValuesIn(kLzcCases),
                         [](const ::testing::TestParamInfo<LzcCase> &info) {
                             return reg_value_name(30, info.param.lzcs, info.index);
                         });

TEST_F(GteRegisters, RegisterNumbersAbove31) {
    // Each word carries its own register number, so a read shows which register it reached.
    for (uint32_t i = 0; i < 32; i++) cpu.gte_data[i] = cpu.gte_ctrl[i] = 0x1000 + i;
    EXPECT_EQ(gte_read_data(&cpu, 32), 0u);
    EXPECT_EQ(gte_read_ctrl(&cpu, 0xFF), 0u);
    // Reads count only the low 8 bits of the number.
    EXPECT_EQ(gte_read_data(&cpu, 0x106), 0x1006u);
    // 0x205 keeps its low byte 5 and reads control register 5, whereas 0xFF above is still over 31
    // after that cut and reads 0.
    EXPECT_EQ(gte_read_ctrl(&cpu, 0x205), 0x1005u);

    // Copied with memcpy so that padding bytes match too, since the memcmp below compares the
    // whole object.
    CPUState before;
    std::memcpy(&before, &cpu, sizeof cpu);
    gte_write_data(&cpu, 32, 0xDEAD);
    // Writes use the full number: 0x106 does not fall back to register 6 as it does for a read.
    // The words set above are not canonical (word 15 is 0x100F, word 14 0x100E), so the memcmp
    // also shows that an ignored write leaves the file unconverted.
    gte_write_data(&cpu, 0x106, 0xDEAD);
    gte_write_ctrl(&cpu, 40, 0xDEAD);
    gte_write_ctrl(&cpu, 0x105, 0xDEAD);
    EXPECT_EQ(std::memcmp(&before, &cpu, sizeof cpu), 0);
}

// ---- Control registers ---------------------------------------------------

struct CtrlCase {
    uint32_t reg;
    uint32_t value;
    uint32_t read_back;
};

class GteCtrlWriteRead : public GteRegisters, public ::testing::WithParamInterface<CtrlCase> {};

TEST_P(GteCtrlWriteRead, StoresCanonicalWordAndReadsIt) {
    const CtrlCase &c = GetParam();
    gte_write_ctrl(&cpu, c.reg, c.value);
    EXPECT_EQ(gte_read_ctrl(&cpu, c.reg), c.read_back) << "register " << c.reg;
    EXPECT_EQ(cpu.gte_ctrl[c.reg], c.read_back) << "register " << c.reg;
}

// For FLAG, bits 12-30 are kept as written and bit 31 is worked out from them, so a register may
// have several rows. 0x00002000 becomes 0x80002000, while 0x80000000 alone becomes 0 because none
// of the bits it follows is set.
const CtrlCase kCtrlCases[] = {
    {0, 0x8000FFFF, 0x8000FFFF},   // RT11RT12 whole
    {3, 0x12345678, 0x12345678},
    {4, 0x12348000, 0xFFFF8000},   // RT33 sign-extended
    {5, 0x80000000, 0x80000000},   // TRX whole
    {7, 0xFFFFFFFF, 0xFFFFFFFF},
    {8, 0x7FFF8000, 0x7FFF8000},
    {12, 0x0000FFFF, 0xFFFFFFFF},  // L33
    {13, 0xCAFEF00D, 0xCAFEF00D},  // RBK
    {20, 0xFFFF7FFF, 0x00007FFF},  // LB3
    {21, 0x00012345, 0x00012345},  // RFC
    {24, 0xFFFF0000, 0xFFFF0000},  // OFX
    {25, 0x00A00000, 0x00A00000},
    {26, 0x0000FFFF, 0xFFFFFFFF},  // H reads sign-extended
    {26, 0x12340100, 0x00000100},
    {27, 0x00008001, 0xFFFF8001},  // DQA
    {28, 0x01400000, 0x01400000},  // DQB whole
    {29, 0xABCD8000, 0xFFFF8000},  // ZSF3
    {30, 0xFFFF1555, 0x00001555},  // ZSF4
    {31, 0x00001000, 0x00001000},  // FLAG: bit 12 does not raise bit 31
    {31, 0x00002000, 0x80002000},  // bit 13 does
    {31, 0x00000FFF, 0x00000000},  // bits 0-11 read 0
    {31, 0x80000000, 0x00000000},  // bit 31 only follows the others
    {31, 0x00010000, 0x80010000},  // MAC0 positive and negative overflow
    {31, 0x00008000, 0x80008000},
    {31, 0x00780000, 0x00780000},  // bits 19-22 (colour B, G, R; IR3) do not
    {31, 0x00800000, 0x80800000},  // bit 23 (IR2)
    {31, 0xFFFFFFFF, 0xFFFFF000},
};

INSTANTIATE_TEST_SUITE_P(Table, GteCtrlWriteRead, ::testing::ValuesIn(kCtrlCases),
                         [](const ::testing::TestParamInfo<CtrlCase> &info) {
                             return reg_value_name(info.param.reg, info.param.value, info.index);
                         });

// ---- Canonical form ------------------------------------------------------

// Words that are not canonical (as a snapshot or plain stores could leave
// them) are brought into form by any write, and by the explicit call.
void fill_non_canonical(CPUState &cpu) {
    for (uint32_t i = 0; i < 32; i++) {
        // The low half is negative and the upper half 0x5A5A is neither its sign nor zero
        // extension, so a word left unconverted cannot pass for a converted one. Adding i ties
        // each word to its register.
        cpu.gte_data[i] = 0x5A5A8000u + i;
        cpu.gte_ctrl[i] = 0xA5A58000u + i;
    }
}

// Expects the result of fill_non_canonical and nothing else: the numbers below are its patterns
// after sign extension, zero extension or plain storage. Changing the patterns there means
// changing them here.
void expect_canonical(const CPUState &cpu) {
    for (uint32_t r : {1u, 3u, 5u, 8u, 9u, 10u, 11u}) {
        EXPECT_EQ(cpu.gte_data[r], 0xFFFF8000u + r) << "data " << r;
    }
    for (uint32_t r : {7u, 16u, 17u, 18u, 19u}) {
        EXPECT_EQ(cpu.gte_data[r], 0x8000u + r) << "data " << r;
    }
    EXPECT_EQ(cpu.gte_data[15], cpu.gte_data[14]);
    // IR1..IR3 are negative: IRGB/ORGB 0.
    EXPECT_EQ(cpu.gte_data[28], 0u);
    EXPECT_EQ(cpu.gte_data[29], 0u);
    EXPECT_EQ(cpu.gte_data[31], 1u);  // 0x5A5A801E has one leading zero
    for (uint32_t r : {4u, 12u, 20u, 26u, 27u, 29u, 30u}) {
        EXPECT_EQ(cpu.gte_ctrl[r], 0xFFFF8000u + r) << "ctrl " << r;
    }
    // These control words are stored whole, so the upper half 0xA5A5 must survive.
    for (uint32_t r : {0u, 5u, 13u, 21u, 24u, 28u}) {
        EXPECT_EQ(cpu.gte_ctrl[r], 0xA5A58000u + r) << "ctrl " << r;
    }
}

// Uses the explicit call alone, with no register write, as after a snapshot has put words straight
// into the arrays.
TEST_F(GteRegisters, CanonicalizeBringsEveryWordIntoForm) {
    fill_non_canonical(cpu);
    gte_canonicalize_cpu_state(&cpu);
    expect_canonical(cpu);
}

TEST_F(GteRegisters, AnyWriteCanonicalizesTheWholeFile) {
    fill_non_canonical(cpu);
    gte_write_data(&cpu, 0, 0x5A5A8000u);  // a plain register, same value
    expect_canonical(cpu);

    // The write above has already converted both arrays, so they must be filled again; otherwise
    // the control write would pass without converting anything.
    fill_non_canonical(cpu);
    gte_write_ctrl(&cpu, 0, 0xA5A58000u);
    expect_canonical(cpu);
}

// No write comes first, so each read has to apply the rule itself. Register 15 returns word 14
// (0x5A5A800E), 28 is packed from the negative IR words, and 31 is counted from word 30, not taken
// from the stored words.
TEST_F(GteRegisters, ReadsFollowTheRulesEvenOnNonCanonicalWords) {
    fill_non_canonical(cpu);
    EXPECT_EQ(gte_read_data(&cpu, 1), 0xFFFF8001u);
    EXPECT_EQ(gte_read_data(&cpu, 7), 0x8007u);
    EXPECT_EQ(gte_read_data(&cpu, 15), 0x5A5A800Eu);
    EXPECT_EQ(gte_read_data(&cpu, 28), 0u);
    EXPECT_EQ(gte_read_data(&cpu, 31), 1u);
    EXPECT_EQ(gte_read_data(&cpu, 6), 0x5A5A8006u);
    EXPECT_EQ(gte_read_ctrl(&cpu, 26), 0xFFFF801Au);
    EXPECT_EQ(gte_read_ctrl(&cpu, 25), 0xA5A58019u);
}

// ---- Record-level moves -------------------------------------------------

TEST(GteRecordMoves, FollowTheSameRules) {
    Tolvane::GTE::GTEState g;
    uint32_t d[32] = {}, c[32] = {};
    // Sets the record from zeroed data and control words before the first move; the expectations
    // below build on that state.
    Tolvane::GTE::gte_state_load(&g, d, c);

    Tolvane::GTE::gte_mtc2(&g, 12, 0x00010001);
    Tolvane::GTE::gte_mtc2(&g, 13, 0x00020002);
    Tolvane::GTE::gte_mtc2(&g, 14, 0x00030003);
    Tolvane::GTE::gte_mtc2(&g, 15, 0x00040004);
    EXPECT_EQ(Tolvane::GTE::gte_mfc2(&g, 12), 0x00020002u);
    EXPECT_EQ(Tolvane::GTE::gte_mfc2(&g, 15), 0x00040004u);

    Tolvane::GTE::gte_mtc2(&g, 28, 0xFFFF);
    EXPECT_EQ(Tolvane::GTE::gte_mfc2(&g, 9), 0xF80u);
    EXPECT_EQ(Tolvane::GTE::gte_mfc2(&g, 29), 0x7FFFu);

    Tolvane::GTE::gte_mtc2(&g, 30, 0xFFFE0000);
    EXPECT_EQ(Tolvane::GTE::gte_mfc2(&g, 31), 15u);
    Tolvane::GTE::gte_mtc2(&g, 1, 0x8000);
    EXPECT_EQ(Tolvane::GTE::gte_mfc2(&g, 1), 0xFFFF8000u);
    EXPECT_EQ(Tolvane::GTE::gte_mfc2(&g, 40), 0u);

    Tolvane::GTE::gte_ctc2(&g, 26, 0xFFFF);
    EXPECT_EQ(Tolvane::GTE::gte_cfc2(&g, 26), 0xFFFFFFFFu);
    // The record keeps H as the unsigned value 65535; the sign extension seen above is applied by
    // the read.
    EXPECT_EQ(g.h, 0xFFFF);
    Tolvane::GTE::gte_ctc2(&g, 31, 0x2000);
    EXPECT_EQ(Tolvane::GTE::gte_cfc2(&g, 31), 0x80002000u);
    Tolvane::GTE::gte_ctc2(&g, 5, 0x12345678);
    EXPECT_EQ(g.tr[0], 0x12345678);
    // Number 33 must not wrap onto register 1: if both the write and the read did so, the result
    // would be 1 instead of 0.
    Tolvane::GTE::gte_ctc2(&g, 33, 1);
    EXPECT_EQ(Tolvane::GTE::gte_cfc2(&g, 33), 0u);
}

} // namespace
