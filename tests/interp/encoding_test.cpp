// The test encoder against GNU as: the words of encodings.s, assembled at
// build time, in the same order as this table.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <vector>

#include "mips_asm.h"

namespace {

using namespace mips;

std::vector<uint32_t> assembled() {
    std::ifstream in(INTERP_ENCODINGS_BIN, std::ios::binary);
    std::vector<uint32_t> words;
    uint8_t b[4];
    while (in.read(reinterpret_cast<char *>(b), 4))
        words.push_back(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return words;
}

TEST(Encoder, MatchesTheAssembler) {
    // Branch offsets and jump targets as encodings.s writes them (the jump
    // words are assembled at address 0x84 and 0x88: region 0).
    const uint32_t ours[] = {
        sll(v1, a0, 5), srl(v1, a0, 31), sra(v1, a0, 1), sllv(v1, a0, a1), srlv(v1, a0, a1), srav(v1, a0, a1),
        jr(ra), jalr(a1, a2), syscall(), brk(7u << 10), mfhi(a3), mthi(a3), mflo(a3), mtlo(a3), mult(t0, t1),
        multu(t0, t1), div(t0, t1), divu(t0, t1), add(v1, a0, a1), addu(v1, a0, a1), sub(v1, a0, a1),
        subu(v1, a0, a1), and_(v1, a0, a1), or_(v1, a0, a1), xor_(v1, a0, a1), nor(v1, a0, a1), slt(v1, a0, a1),
        sltu(v1, a0, a1), nop(), bltz(a0, 4), bgez(a0, -2), bltzal(a0, 100), bgezal(a0, -1), j(0x00100040u),
        jal(0x00180834u), beq(a0, a1, 3), bne(a0, a1, -3), blez(a0, 2), bgtz(a0, 0), addi(v1, a0, -5),
        addiu(v1, a0, 0x7FFF), slti(v1, a0, -1), sltiu(v1, a0, 100), andi(v1, a0, 0xFF00), ori(v1, a0, 0x8001),
        xori(v1, a0, 0xFFFF), lui(v1, 0xBEEF), mfc0(v1, 12), mtc0(v1, 13), rfe(), mfc2(v1, 9), cfc2(v1, 31),
        mtc2(v1, 0), ctc2(v1, 5), lb(v1, -4, a0), lh(v1, 2, a0), lwl(v1, 1, a0), lw(v1, 0x7FF0, a0),
        lbu(v1, -32768, a0), lhu(v1, 6, a0), lwr(v1, 3, a0), sb(v1, 1, a0), sh(v1, -2, a0), swl(v1, 5, a0),
        sw(v1, 8, a0), swr(v1, 7, a0), lwc2(9, 12, a0), swc2(9, -12, a0),
    };
    const std::vector<uint32_t> ref = assembled();
    ASSERT_EQ(ref.size(), sizeof ours / sizeof ours[0]) << "encodings.s and this table list the same instructions";
    for (size_t i = 0; i < ref.size(); ++i) EXPECT_EQ(ours[i], ref[i]) << "instruction " << i;
}

}  // namespace
