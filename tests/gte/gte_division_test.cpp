// The projection's division H / SZ3: the seed table against its closed
// form, the overflow rule, and the quotient for every divisor.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "gte_reference_model.h"
#include "gte_test_util.h"

namespace {

using namespace gte_test;

TEST(GteDivisionTable, MatchesItsClosedForm) {
    const uint8_t *table = Tolvane::GTE::gte_division_table();
    for (int i = 0; i <= 256; i++) {
        int closed = (0x40000 / (i + 0x100) + 1) / 2 - 0x101;
        if (closed < 0) closed = 0;
        EXPECT_EQ(table[i], closed) << "entry " << i;
    }
}

TEST(GteDivisionTable, StartsAndEndsAsDocumented) {
    const uint8_t *table = Tolvane::GTE::gte_division_table();
    const uint8_t first[] = {0xFF, 0xFD, 0xFB, 0xF9, 0xF7, 0xF5, 0xF3, 0xF1, 0xEF, 0xEE};
    for (int i = 0; i < 10; i++) EXPECT_EQ(table[i], first[i]) << "entry " << i;
    EXPECT_EQ(table[254], 0);
    EXPECT_EQ(table[255], 0);
    EXPECT_EQ(table[256], 0);
}

// RTPS with a zero rotation, V0 = 0 and TRZ = SZ3 (sf set) projects at depth
// SZ3; with DQA = 1 and DQB = 0, MAC0 is the quotient itself.
struct Division {
    Gte g;
    explicit Division(uint32_t h, uint32_t sz3) {
        g.cpu.gte_ctrl[TRZ] = sz3;
        g.cpu.gte_ctrl[H] = h;
        g.cpu.gte_ctrl[DQA] = 1;
        g.run(kRtps | kSf);
    }
    uint32_t quotient() { return g.data(MAC0); }
    bool overflow() { return (g.flag() >> 17) & 1; }
};

struct DivisionCase {
    uint32_t h, sz3, quotient;
    bool overflow;
};

class GteDivisionCases : public ::testing::TestWithParam<DivisionCase> {};

TEST_P(GteDivisionCases, QuotientAndOverflow) {
    const DivisionCase &c = GetParam();
    Division d(c.h, c.sz3);
    EXPECT_EQ(d.g.data(SZ3), c.sz3);
    EXPECT_EQ(d.quotient(), c.quotient) << std::hex << "H 0x" << c.h << " SZ3 0x" << c.sz3;
    EXPECT_EQ(d.overflow(), c.overflow);
}

const DivisionCase kDivisionCases[] = {
    {0x100, 0x80, 0x1FFFF, true},    // H = 2 * SZ3: overflow
    {0xFF, 0x80, 0x1FE00, false},    // just below: 0xFF / 0x80 exactly
    {0x0, 0x0, 0x1FFFF, true},       // SZ3 = 0 always overflows
    {0x1234, 0x0, 0x1FFFF, true},
    {0x0, 0x1, 0x0, false},
    {0x1, 0x1, 0x10000, false},
    {0x80, 0x100, 0x8000, false},
    {0x7FFF, 0x4000, 0x1FFFC, false},
    {0xFFFF, 0x8000, 0x1FFFE, false},
    {0xFFFF, 0x7FFF, 0x1FFFF, true}, // H is unsigned: 0xFFFF >= 2 * 0x7FFF
    {0x1000, 0x1001, 0xFFF0, false},
    {0xFFFF, 0xFFFF, 0xFFFF, false}, // the approximation falls one short here
};

INSTANTIATE_TEST_SUITE_P(Table, GteDivisionCases, ::testing::ValuesIn(kDivisionCases),
                         [](const ::testing::TestParamInfo<DivisionCase> &info) {
                             char name[40];
                             std::snprintf(name, sizeof name, "H%04X_SZ3_%04X", info.param.h, info.param.sz3);
                             return std::string(name);
                         });

// Every divisor, with the smallest and largest dividends that do not
// overflow, the first that does, and a random one: against the reference
// model, and within a few units of the exact rounded quotient.
TEST(GteDivision, EveryDivisorAgreesWithTheModel) {
    std::mt19937 rng(0xD1D1);
    for (uint32_t sz3 = 1; sz3 <= 0xFFFF; sz3++) {
        const uint32_t top = 2 * sz3 - 1 > 0xFFFF ? 0xFFFF : 2 * sz3 - 1;
        const uint32_t hs[] = {0, 1, top, uint32_t(rng() % (top + 1)), 2 * sz3};
        for (uint32_t h : hs) {
            if (h > 0xFFFF) continue;
            Division d(h, sz3);
            bool overflow = false;
            const int64_t want = gte_ref::divide(h, sz3, &overflow);
            ASSERT_EQ(d.quotient(), uint32_t(want)) << "H " << h << " SZ3 " << sz3;
            ASSERT_EQ(d.overflow(), overflow) << "H " << h << " SZ3 " << sz3;
            if (!overflow) {
                int64_t exact = (int64_t(h) * 0x20000 / sz3 + 1) / 2;
                if (exact > 0x1FFFF) exact = 0x1FFFF;
                ASSERT_LE(std::llabs(int64_t(d.quotient()) - exact), 4) << "H " << h << " SZ3 " << sz3;
            }
        }
    }
}

} // namespace
