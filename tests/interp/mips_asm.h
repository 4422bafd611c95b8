// A small R3000A encoder for the interpreter tests: one constexpr function
// per instruction, operands in assembler order. encoding_test.cpp checks it
// word for word against GNU as.
#pragma once

#include <cstdint>

namespace mips {

// Packs register numbers and immediates into 32-bit MIPS instruction words, so that tests can
// write guest code as a list of calls. r_type and i_type shift the fields into place; most
// instruction functions only pick an opcode or funct and reorder their operands for one of the
// two, while jumps, traps and coprocessor instructions build their words directly. Each
// enumerator's value is its hardware register number, from zero = 0 to ra = 31, so the order of
// the list is part of the encoding. Register numbers and shift amounts must stay within 0 to 31,
// because the packers do not mask them.
enum Reg : uint32_t {
    zero = 0, at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7,
    s0, s1, s2, s3, s4, s5, s6, s7, t8, t9, k0, k1, gp, sp, fp, ra
};

// The opcode bits 31..26 stay 0, which selects the funct-coded group. addu(t1, t0, zero) gives 8
// << 21 | 9 << 11 | 0x21 = 0x01004821.
constexpr uint32_t r_type(uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa, uint32_t funct) {
    return (rs << 21) | (rt << 16) | (rd << 11) | (sa << 6) | funct;
}
// The mask keeps a negative immediate from setting the register and opcode bits: lw(t0, -4, a0)
// gives 0x8C88FFFC. Bits above the low 16 are dropped without notice.
constexpr uint32_t i_type(uint32_t op, uint32_t rs, uint32_t rt, int32_t imm) {
    return (op << 26) | (rs << 21) | (rt << 16) | ((uint32_t)imm & 0xFFFFu);
}

constexpr uint32_t sll(uint32_t rd, uint32_t rt, uint32_t sa) { return r_type(0, rt, rd, sa, 0x00); }
constexpr uint32_t srl(uint32_t rd, uint32_t rt, uint32_t sa) { return r_type(0, rt, rd, sa, 0x02); }
constexpr uint32_t sra(uint32_t rd, uint32_t rt, uint32_t sa) { return r_type(0, rt, rd, sa, 0x03); }
// The register holding the shift amount is the last operand but goes into the rs field; the value
// shifted is in rt.
constexpr uint32_t sllv(uint32_t rd, uint32_t rt, uint32_t rs) { return r_type(rs, rt, rd, 0, 0x04); }
constexpr uint32_t srlv(uint32_t rd, uint32_t rt, uint32_t rs) { return r_type(rs, rt, rd, 0, 0x06); }
constexpr uint32_t srav(uint32_t rd, uint32_t rt, uint32_t rs) { return r_type(rs, rt, rd, 0, 0x07); }
constexpr uint32_t jr(uint32_t rs) { return r_type(rs, 0, 0, 0, 0x08); }
constexpr uint32_t jalr(uint32_t rd, uint32_t rs) { return r_type(rs, 0, rd, 0, 0x09); }
constexpr uint32_t syscall(uint32_t code = 0) { return (code << 6) | 0x0C; }
// break is a C++ keyword, so the function cannot bear that name; and, or and xor are reserved too,
// hence the trailing underscores below.
constexpr uint32_t brk(uint32_t code) { return (code << 6) | 0x0D; }
constexpr uint32_t mfhi(uint32_t rd) { return r_type(0, 0, rd, 0, 0x10); }
constexpr uint32_t mthi(uint32_t rs) { return r_type(rs, 0, 0, 0, 0x11); }
constexpr uint32_t mflo(uint32_t rd) { return r_type(0, 0, rd, 0, 0x12); }
constexpr uint32_t mtlo(uint32_t rs) { return r_type(rs, 0, 0, 0, 0x13); }
// Multiply and divide have no rd: their results go to HI and LO, which mfhi and mflo read.
constexpr uint32_t mult(uint32_t rs, uint32_t rt) { return r_type(rs, rt, 0, 0, 0x18); }
constexpr uint32_t multu(uint32_t rs, uint32_t rt) { return r_type(rs, rt, 0, 0, 0x19); }
constexpr uint32_t div(uint32_t rs, uint32_t rt) { return r_type(rs, rt, 0, 0, 0x1A); }
constexpr uint32_t divu(uint32_t rs, uint32_t rt) { return r_type(rs, rt, 0, 0, 0x1B); }
constexpr uint32_t add(uint32_t rd, uint32_t rs, uint32_t rt) { return r_type(rs, rt, rd, 0, 0x20); }
constexpr uint32_t addu(uint32_t rd, uint32_t rs, uint32_t rt) { return r_type(rs, rt, rd, 0, 0x21); }
constexpr uint32_t sub(uint32_t rd, uint32_t rs, uint32_t rt) { return r_type(rs, rt, rd, 0, 0x22); }
constexpr uint32_t subu(uint32_t rd, uint32_t rs, uint32_t rt) { return r_type(rs, rt, rd, 0, 0x23); }
constexpr uint32_t and_(uint32_t rd, uint32_t rs, uint32_t rt) { return r_type(rs, rt, rd, 0, 0x24); }
constexpr uint32_t or_(uint32_t rd, uint32_t rs, uint32_t rt) { return r_type(rs, rt, rd, 0, 0x25); }
constexpr uint32_t xor_(uint32_t rd, uint32_t rs, uint32_t rt) { return r_type(rs, rt, rd, 0, 0x26); }
constexpr uint32_t nor(uint32_t rd, uint32_t rs, uint32_t rt) { return r_type(rs, rt, rd, 0, 0x27); }
constexpr uint32_t slt(uint32_t rd, uint32_t rs, uint32_t rt) { return r_type(rs, rt, rd, 0, 0x2A); }
constexpr uint32_t sltu(uint32_t rd, uint32_t rs, uint32_t rt) { return r_type(rs, rt, rd, 0, 0x2B); }
// The same word as sll(zero, zero, 0), so zero-filled RAM executes as nops.
constexpr uint32_t nop() { return 0; }

// Branch offsets count instructions from the delay slot.
constexpr uint32_t bltz(uint32_t rs, int32_t off) { return i_type(1, rs, 0, off); }
// The four opcode 1 branches differ only in the rt field, where 16 adds the link to ra. At
// 0x80100000 an offset of 2 leads to 0x8010000C, and -1 back to the branch itself.
constexpr uint32_t bgez(uint32_t rs, int32_t off) { return i_type(1, rs, 1, off); }
constexpr uint32_t bltzal(uint32_t rs, int32_t off) { return i_type(1, rs, 16, off); }
constexpr uint32_t bgezal(uint32_t rs, int32_t off) { return i_type(1, rs, 17, off); }
// Takes a full address but keeps only bits 27..2. The CPU takes the top four from the delay slot's
// address, so code at 0x80001000 cannot reach 0xBFC01000 this way and needs jr.
constexpr uint32_t j(uint32_t target) { return (2u << 26) | ((target >> 2) & 0x03FFFFFFu); }
// jal(0x80180834) gives 0x0C06020D.
constexpr uint32_t jal(uint32_t target) { return (3u << 26) | ((target >> 2) & 0x03FFFFFFu); }
constexpr uint32_t beq(uint32_t rs, uint32_t rt, int32_t off) { return i_type(4, rs, rt, off); }
constexpr uint32_t bne(uint32_t rs, uint32_t rt, int32_t off) { return i_type(5, rs, rt, off); }
constexpr uint32_t blez(uint32_t rs, int32_t off) { return i_type(6, rs, 0, off); }
constexpr uint32_t bgtz(uint32_t rs, int32_t off) { return i_type(7, rs, 0, off); }
constexpr uint32_t addi(uint32_t rt, uint32_t rs, int32_t imm) { return i_type(0x08, rs, rt, imm); }
constexpr uint32_t addiu(uint32_t rt, uint32_t rs, int32_t imm) { return i_type(0x09, rs, rt, imm); }
constexpr uint32_t slti(uint32_t rt, uint32_t rs, int32_t imm) { return i_type(0x0A, rs, rt, imm); }
// The CPU sign-extends the immediate before the unsigned compare, so -1 compares as 0xFFFFFFFF.
constexpr uint32_t sltiu(uint32_t rt, uint32_t rs, int32_t imm) { return i_type(0x0B, rs, rt, imm); }
// The logical immediates are zero-extended by the CPU, hence the unsigned parameter. The cast only
// suits i_type, whose mask gives the same low 16 bits back.
constexpr uint32_t andi(uint32_t rt, uint32_t rs, uint32_t imm) { return i_type(0x0C, rs, rt, (int32_t)imm); }
constexpr uint32_t ori(uint32_t rt, uint32_t rs, uint32_t imm) { return i_type(0x0D, rs, rt, (int32_t)imm); }
constexpr uint32_t xori(uint32_t rt, uint32_t rs, uint32_t imm) { return i_type(0x0E, rs, rt, (int32_t)imm); }
// imm is the upper half itself, not a full address. When addiu supplies a low half of 0x8000 or
// more, its sign extension must be made up for here: 0x80018000 is lui 0x8002 followed by addiu
// -0x8000.
constexpr uint32_t lui(uint32_t rt, uint32_t imm) { return i_type(0x0F, 0, rt, (int32_t)imm); }

// The rs field gives the direction, 0 from the coprocessor and 4 to it. rt is the CPU register
// both ways, so mtc0 writes its second operand.
constexpr uint32_t mfc0(uint32_t rt, uint32_t rd) { return (0x10u << 26) | (0u << 21) | (rt << 16) | (rd << 11); }
constexpr uint32_t mtc0(uint32_t rt, uint32_t rd) { return (0x10u << 26) | (4u << 21) | (rt << 16) | (rd << 11); }
constexpr uint32_t rfe() { return 0x42000010u; }
constexpr uint32_t mfc2(uint32_t rt, uint32_t rd) { return (0x12u << 26) | (0u << 21) | (rt << 16) | (rd << 11); }
// 2 and 6 in the rs field select the control registers, where mfc2 and mtc2 use 0 and 4 for the
// data registers.
constexpr uint32_t cfc2(uint32_t rt, uint32_t rd) { return (0x12u << 26) | (2u << 21) | (rt << 16) | (rd << 11); }
constexpr uint32_t mtc2(uint32_t rt, uint32_t rd) { return (0x12u << 26) | (4u << 21) | (rt << 16) | (rd << 11); }
constexpr uint32_t ctc2(uint32_t rt, uint32_t rd) { return (0x12u << 26) | (6u << 21) | (rt << 16) | (rd << 11); }
// Bit 25 marks a command rather than a move. The mask protects the opcode, so cop2(0x4A180001) and
// cop2(0x180001) give the same word.
constexpr uint32_t cop2(uint32_t command) { return (0x12u << 26) | (1u << 25) | (command & 0x1FFFFFFu); }

constexpr uint32_t lb(uint32_t rt, int32_t off, uint32_t base) { return i_type(0x20, base, rt, off); }
constexpr uint32_t lh(uint32_t rt, int32_t off, uint32_t base) { return i_type(0x21, base, rt, off); }
// On this little-endian CPU an unaligned word at address A takes lwr at A and lwl at A + 3.
constexpr uint32_t lwl(uint32_t rt, int32_t off, uint32_t base) { return i_type(0x22, base, rt, off); }
constexpr uint32_t lw(uint32_t rt, int32_t off, uint32_t base) { return i_type(0x23, base, rt, off); }
constexpr uint32_t lbu(uint32_t rt, int32_t off, uint32_t base) { return i_type(0x24, base, rt, off); }
constexpr uint32_t lhu(uint32_t rt, int32_t off, uint32_t base) { return i_type(0x25, base, rt, off); }
constexpr uint32_t lwr(uint32_t rt, int32_t off, uint32_t base) { return i_type(0x26, base, rt, off); }
// In the stores rt is the source, though it keeps the place that the loads use for their
// destination.
constexpr uint32_t sb(uint32_t rt, int32_t off, uint32_t base) { return i_type(0x28, base, rt, off); }
constexpr uint32_t sh(uint32_t rt, int32_t off, uint32_t base) { return i_type(0x29, base, rt, off); }
constexpr uint32_t swl(uint32_t rt, int32_t off, uint32_t base) { return i_type(0x2A, base, rt, off); }
constexpr uint32_t sw(uint32_t rt, int32_t off, uint32_t base) { return i_type(0x2B, base, rt, off); }
constexpr uint32_t swr(uint32_t rt, int32_t off, uint32_t base) { return i_type(0x2E, base, rt, off); }
// Here rt numbers a coprocessor 2 data register, while base is still a CPU register.
constexpr uint32_t lwc2(uint32_t rt, int32_t off, uint32_t base) { return i_type(0x32, base, rt, off); }
constexpr uint32_t swc2(uint32_t rt, int32_t off, uint32_t base) { return i_type(0x3A, base, rt, off); }

}  // namespace mips
