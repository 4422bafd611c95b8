// The precise-geometry tests' world: tracking on with its start-up
// settings and a fresh generation before each test, off after it; the
// hooks called as the interpreter calls them (the instruction words from
// the interpreter tests' encoder); shadows set up the way the guest makes
// them (a projection's SXY shadow moved on by MFC2, SWC2 and loads) and
// read back through the test accessors.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "core/psx_runtime.h"
#include "devices/pgxp.h"
#include "tests/interp/mips_asm.h"

namespace pgxp_test {

using namespace mips;

inline constexpr uint32_t kHi = 32, kLo = 33;
inline constexpr uint32_t kSxy0 = 12, kSxy2 = 14;

// A packed screen word and its precise halves (16.16).
inline uint32_t pack(int x, int y) { return uint32_t(uint16_t(y)) << 16 | uint16_t(x); }
inline int32_t fx(double v) { return int32_t(v * 65536.0); }

// A precise coordinate pair as a projection leaves it: (100.25, 50.75) at
// depth 300 on the word (100, 50).
inline constexpr uint32_t kWord = 0x00320064u;
inline constexpr int32_t kX = 0x00644000, kY = 0x0032C000;
inline constexpr uint16_t kZ = 300;

inline PGXPValue gpr(uint32_t reg) {
    PGXPValue v{};
    EXPECT_EQ(pgxp_test_gpr_shadow(reg, &v), 1);
    return v;
}
inline PGXPValue gte(uint32_t reg) {
    PGXPValue v{};
    EXPECT_EQ(pgxp_test_gte_shadow(reg, &v), 1);
    return v;
}
inline PGXPValue mem(uint32_t address) {
    PGXPValue v{};
    EXPECT_EQ(pgxp_test_memory_shadow(address, &v), 1) << std::hex << address;
    return v;
}
inline bool current(const PGXPValue &v) { return v.gen == pgxp_test_generation(); }

// What a shadow should hold; gen is always the current generation.
struct Shadow {
    int32_t x, y;
    uint16_t z, flags;
    uint32_t value;
};
inline Shadow integer_only(uint32_t word) { return Shadow{0, 0, 0, 0, word}; }

inline bool operator==(const PGXPValue &v, const Shadow &s) {
    return current(v) && v.x == s.x && v.y == s.y && v.z == s.z && v.flags == s.flags && v.value == s.value;
}
inline std::ostream &operator<<(std::ostream &os, const Shadow &s) {
    return os << std::hex << "{x 0x" << s.x << ", y 0x" << s.y << ", z " << std::dec << s.z << ", flags "
              << s.flags << ", value 0x" << std::hex << s.value << "}";
}

// The hooks as the interpreter calls them (the CPU record is not read).
inline void load(uint32_t insn, uint32_t address, uint32_t value) { psx_pgxp_load(nullptr, insn, address, value); }
inline void store(uint32_t insn, uint32_t address, uint32_t value) { psx_pgxp_store(nullptr, insn, address, value); }
inline void alu(uint32_t insn, uint32_t result, uint32_t a, uint32_t b) { psx_pgxp_alu(nullptr, insn, result, a, b); }
inline void cop2(uint32_t insn, uint32_t value, uint32_t address = 0) { psx_pgxp_cop2(nullptr, insn, value, address); }

// A projection's shadow in SXY2 (x, y, depth z on word), moved into reg
// by MFC2.
inline void precise_gpr(uint32_t reg, uint32_t word = kWord, int32_t x = kX, int32_t y = kY, uint16_t z = kZ) {
    pgxp_gte_push_sxy(x, y, z, word);
    cop2(mfc2(reg, kSxy2), word);
}
// The same shadow stored by SWC2 at address.
inline void precise_word(uint32_t address, uint32_t word = kWord, int32_t x = kX, int32_t y = kY, uint16_t z = kZ) {
    pgxp_gte_push_sxy(x, y, z, word);
    cop2(swc2(kSxy2, 0, a0), word, address);
}

class PgxpTest : public ::testing::Test {
protected:
    void SetUp() override {
        while (pgxp_test_suppress_depth() > 0) pgxp_suppress_end();
        pgxp_set_cpu_mode(0);
        pgxp_set_tolerance(0.5f);
        pgxp_set_enabled(1);
        ASSERT_EQ(pgxp_enabled(), 1);
        pgxp_invalidate_all();
        ASSERT_EQ(g_pgxp_active, 1);
    }
    void TearDown() override {
        while (pgxp_test_suppress_depth() > 0) pgxp_suppress_end();
        pgxp_set_enabled(0);
        pgxp_set_cpu_mode(0);
        pgxp_set_tolerance(0.5f);
    }
};

}  // namespace pgxp_test

// Beside PGXPValue, so that the test macros find it.
inline std::ostream &operator<<(std::ostream &os, const PGXPValue &v) {
    return os << std::hex << "{x 0x" << v.x << ", y 0x" << v.y << ", z " << std::dec << v.z << ", flags "
              << v.flags << ", value 0x" << std::hex << v.value << ", gen " << std::dec << v.gen
              << (pgxp_test::current(v) ? " (current)}" : " (stale)}");
}
