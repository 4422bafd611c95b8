// Generations and suppression: one invalidation makes every shadow stale,
// a change of the switch inside a suppression waits for its end, the
// generation's wrap starts the tables afresh; and the small controls and
// accessors.
#include <cstring>

#include "pgxp_world.h"

namespace {

using namespace pgxp_test;

constexpr uint32_t kRam = 0x80100000u, kScratch = 0x1F800020u;

class Generations : public PgxpTest {
protected:
    // One current shadow in each table.
    static void precise_everywhere() {
        precise_word(kRam);
        precise_word(kScratch);
        precise_gpr(t0);
        precise_gpr(t1);
        ASSERT_TRUE(current(mem(kRam)) && current(mem(kScratch)) && current(gpr(t0)) && current(gte(kSxy2)));
    }
    static bool any_current() {
        return current(mem(kRam)) || current(mem(kScratch)) || current(gpr(t0)) || current(gpr(t1)) ||
               current(gte(kSxy2)) || current(gte(15));
    }
};

TEST_F(Generations, InvalidateAllMakesEveryShadowStaleAtOnce) {
    precise_everywhere();
    const uint32_t gen = pgxp_test_generation();
    pgxp_invalidate_all();
    EXPECT_EQ(pgxp_test_generation(), gen + 1);
    EXPECT_FALSE(any_current());
    int32_t x, y;
    EXPECT_EQ(pgxp_get_gte_sxy(2, &x, &y), 0);
    // Stale shadows are not reused: the register now loads an integer.
    load(lw(t2, 0, a0), kRam, kWord);
    EXPECT_EQ(gpr(t2), integer_only(kWord));
}

TEST_F(Generations, SwitchingInsideASuppressionWaitsForItsEnd) {
    pgxp_set_enabled(0);
    const uint32_t gen = pgxp_test_generation();
    EXPECT_EQ(pgxp_suppress_begin(), 0);
    EXPECT_EQ(pgxp_suppress_begin(), 0);
    EXPECT_EQ(pgxp_test_suppress_depth(), 2);
    pgxp_set_enabled(1);
    EXPECT_EQ(pgxp_enabled(), 1);
    EXPECT_EQ(g_pgxp_active, 0) << "still suppressed";
    EXPECT_EQ(pgxp_test_active(), 0);
    EXPECT_EQ(pgxp_test_generation(), gen) << "the invalidation waits";
    pgxp_invalidate_all();
    EXPECT_EQ(pgxp_test_generation(), gen);
    pgxp_suppress_end();
    EXPECT_EQ(g_pgxp_active, 0) << "the inner end leaves the outer suppression";
    EXPECT_EQ(pgxp_test_generation(), gen);
    pgxp_suppress_end();
    EXPECT_EQ(pgxp_test_suppress_depth(), 0);
    EXPECT_EQ(g_pgxp_active, 1);
    EXPECT_EQ(pgxp_test_generation(), gen + 1) << "one invalidation for both requests";

    // An end at depth 0 changes nothing; a suppression without any
    // request ends without an invalidation.
    pgxp_suppress_end();
    EXPECT_EQ(pgxp_test_suppress_depth(), 0);
    precise_everywhere();
    pgxp_suppress_begin();
    pgxp_suppress_end();
    EXPECT_EQ(pgxp_test_generation(), gen + 1);
    EXPECT_TRUE(current(mem(kRam)));

    // Switching off inside a suppression stays inactive at its end.
    pgxp_suppress_begin();
    pgxp_set_enabled(0);
    pgxp_suppress_end();
    EXPECT_EQ(g_pgxp_active, 0);
    EXPECT_EQ(pgxp_test_generation(), gen + 2);
}

TEST_F(Generations, OnlyARealChangeOfTheSwitchInvalidates) {
    precise_everywhere();
    const uint32_t gen = pgxp_test_generation();
    pgxp_set_enabled(1);
    EXPECT_EQ(pgxp_test_generation(), gen) << "already on";
    pgxp_set_enabled(0);
    EXPECT_EQ(pgxp_test_generation(), gen + 1);
    EXPECT_EQ(g_pgxp_active, 0);
    pgxp_set_enabled(0);
    EXPECT_EQ(pgxp_test_generation(), gen + 1) << "already off";
    pgxp_set_enabled(7);
    EXPECT_EQ(pgxp_enabled(), 1);
    EXPECT_EQ(g_pgxp_active, 1);
    EXPECT_EQ(pgxp_test_generation(), gen + 2);
}

// After 2^32 generations an old generation number comes round again: the
// tables are zero-filled so that nothing from then is current.
TEST_F(Generations, TheGenerationsWrapZeroFillsTheTables) {
    precise_everywhere();  // made in an early generation
    const uint32_t early = pgxp_test_generation();
    ASSERT_LT(early, 1000u);
    pgxp_test_set_generation(0xFFFFFFFFu);
    precise_word(kRam + 4);
    EXPECT_TRUE(current(mem(kRam + 4)));
    pgxp_invalidate_all();
    EXPECT_EQ(pgxp_test_generation(), 1u);
    const PGXPValue zero{};
    for (const PGXPValue &v : {mem(kRam), mem(kRam + 4), mem(kScratch), gpr(t0), gpr(t1), gte(kSxy2), gte(15)})
        EXPECT_EQ(std::memcmp(&v, &zero, sizeof v), 0) << v;
    for (uint32_t g = 1; g <= early; ++g) {
        pgxp_test_set_generation(g);
        EXPECT_FALSE(any_current()) << "generation " << g;
    }
}

TEST_F(Generations, ControlsAndAccessors) {
    EXPECT_EQ(pgxp_set_cpu_mode(5), 1);
    EXPECT_EQ(pgxp_cpu_mode(), 1);
    EXPECT_EQ(pgxp_set_cpu_mode(0), 0);
    pgxp_set_tolerance(0.25f);
    EXPECT_EQ(pgxp_tolerance(), 0.25f);
    pgxp_get_stats(nullptr);

    // Seeded SXY shadows: flags 7 with a depth, 3 without; stale on request.
    pgxp_test_seed_gte_sxy(1, kWord, kX, kY, kZ, 1);
    pgxp_test_seed_gte_sxy(3, 0x11u, 1, 2, 0, 1);
    pgxp_test_seed_gte_sxy(0, 0x22u, 3, 4, 5, 0);
    pgxp_test_seed_gte_sxy(4, 0x33u, 5, 6, 7, 1);  // no such index
    EXPECT_EQ(gte(13), (Shadow{kX, kY, kZ, 7, kWord}));
    EXPECT_EQ(gte(15), (Shadow{1, 2, 0, 3, 0x11u}));
    uint32_t value = 0;
    int32_t x = 0, y = 0;
    uint16_t z = 0;
    int valid = -1;
    pgxp_test_get_gte_sxy(1, &value, &x, &y, &z, &valid);
    EXPECT_EQ(value, kWord);
    EXPECT_EQ(x, kX);
    EXPECT_EQ(y, kY);
    EXPECT_EQ(z, kZ);
    EXPECT_EQ(valid, 1);
    pgxp_test_get_gte_sxy(0, &value, &x, &y, &z, &valid);
    EXPECT_EQ(value, 0x22u);
    EXPECT_EQ(valid, 0) << "seeded stale";
    pgxp_test_get_gte_sxy(4, &value, &x, &y, &z, &valid);
    EXPECT_EQ(valid, 0);

    // The GTE's screen reads: both halves precise, and with the check the
    // same word.
    struct Case {
        uint32_t index, word;
        int check;
        int result;
    };
    const Case cases[] = {{1, 0, 0, 1}, {1, kWord, 1, 1}, {1, kWord + 1, 1, 0}, {1, kWord + 1, 0, 1},
                          {0, 0x22u, 1, 0}, {3, 0x11u, 1, 1}, {4, 0, 0, 0}};
    for (const Case &c : cases) {
        x = y = 0;
        EXPECT_EQ(pgxp_get_gte_sxy_checked(c.index, c.word, c.check, &x, &y), c.result)
            << "index " << c.index << " check " << c.check;
        if (c.result) {
            EXPECT_EQ(x, c.index == 1 ? kX : 1);
        }
    }
    EXPECT_EQ(pgxp_get_gte_sxy(1, &x, &y), 1);
    EXPECT_EQ(y, kY);
    // One half precise is not enough.
    load(lh(t0, 0, a0), 0x1F801814u, 5);
    cop2(mtc2(t0, 13), 5);
    EXPECT_EQ(pgxp_get_gte_sxy(1, &x, &y), 0);
    pgxp_test_get_gte_sxy(1, &value, &x, &y, &z, &valid);
    EXPECT_EQ(valid, 1) << "but it is a valid shadow";

    // Projections shift the SXY shadows like the screen FIFO.
    pgxp_gte_push_sxy(fx(1.5), fx(2.5), 10, pack(1, 2));
    pgxp_gte_push_sxy(fx(3.5), fx(4.5), 0, pack(3, 4));
    pgxp_gte_push_sxy(fx(5.5), fx(6.5), 30, pack(5, 6));
    EXPECT_EQ(gte(12), (Shadow{fx(1.5), fx(2.5), 10, 7, pack(1, 2)}));
    EXPECT_EQ(gte(13), (Shadow{fx(3.5), fx(4.5), 0, 3, pack(3, 4)}));
    EXPECT_EQ(gte(14), (Shadow{fx(5.5), fx(6.5), 30, 7, pack(5, 6)}));
    EXPECT_EQ(gte(15), (Shadow{fx(5.5), fx(6.5), 30, 7, pack(5, 6)}));
}

}  // namespace
