// The geometry-correction cache (recording, ambiguity, generations, the
// switch), the speculative regions of the precision timeline, and the
// precise NCLIP sign with its counters.
//
// The precise-geometry module's screen and memory answers are intercepted
// at link time (tests/ws-cull/CMakeLists.txt) and give the values a test
// sets, or nothing (the module's own answers are its tests' business).
#include <cstring>

#include "devices/pgxp.h"
#include "ws_cull_fixture.h"

namespace {

using namespace ws_cull_test;

// ---- the precise-geometry answers ------------------------------------------------------

bool g_have_precise = false;
int32_t g_precise_x[4], g_precise_y[4];
int g_precise_asks = 0;
int g_load_word_answer = 0;

}  // namespace

extern "C" {
int __wrap_pgxp_get_gte_sxy_checked(uint32_t index, uint32_t, int check, int32_t *x, int32_t *y) {
    ++g_precise_asks;
    EXPECT_NE(check, 0);
    if (!g_have_precise || index > 3) return 0;
    *x = g_precise_x[index];
    *y = g_precise_y[index];
    return 1;
}
int __wrap_pgxp_load_precise_word(uint32_t, uint32_t, int32_t *x, int32_t *y, uint16_t *z) {
    if (x) *x = 0x10000;
    if (y) *y = 0x20000;
    if (z) *z = 5;
    return g_load_word_answer;
}
}

namespace {

uint32_t sxy(int x, int y) { return uint32_t(uint16_t(y)) << 16 | uint16_t(x); }

class Precision : public WsCullTest {
protected:
    void SetUp() override {
        WsCullTest::SetUp();
        g_have_precise = false;
        g_precise_asks = 0;
        g_load_word_answer = 0;
        gte_geometry_correction_set(1);
        ASSERT_EQ(gte_geometry_correction_enabled(), 1);
    }
    void TearDown() override {
        gte_geometry_correction_set(0);
        WsCullTest::TearDown();
    }
    static void stats(uint32_t &lookups, uint32_t &hits, uint32_t &unrec, uint32_t &ambig) {
        gte_geometry_correction_stats(&lookups, &hits, &unrec, &ambig);
    }
};

TEST_F(Precision, RecordedPositionsAreFoundUntilANewGeneration) {
    gte_geometry_correction_record(0x0123'4567, -0x0012'3456, sxy(291, -19));
    int32_t x = 0, y = 0;
    ASSERT_EQ(gte_geometry_correction_lookup(sxy(291, -19), &x, &y), 1);
    EXPECT_EQ(x, 0x0123'4567);
    EXPECT_EQ(y, -0x0012'3456);
    EXPECT_EQ(gte_geometry_correction_lookup(sxy(292, -19), &x, &y), 0);
    EXPECT_EQ(gte_geometry_correction_lookup(sxy(291, -19), nullptr, nullptr), 1);
    uint32_t lookups, hits, unrec, ambig;
    stats(lookups, hits, unrec, ambig);
    EXPECT_EQ(lookups, 3u);
    EXPECT_EQ(hits, 2u);
    EXPECT_EQ(gte_geometry_correction_hits(), 2u);
    EXPECT_EQ(unrec, 1u);
    EXPECT_EQ(ambig, 0u);

    // Off and on again: the cache stays, but nothing recorded before is
    // current any more, and the counters start afresh.
    gte_geometry_correction_set(0);
    EXPECT_EQ(gte_geometry_correction_enabled(), 0);
    EXPECT_EQ(gte_geometry_correction_lookup(sxy(291, -19), &x, &y), 0);
    stats(lookups, hits, unrec, ambig);
    EXPECT_EQ(lookups, 0u);  // not counted while off
    gte_geometry_correction_set(1);
    EXPECT_EQ(gte_geometry_correction_lookup(sxy(291, -19), &x, &y), 0);
    stats(lookups, hits, unrec, ambig);
    EXPECT_EQ(lookups, 1u);
    EXPECT_EQ(unrec, 1u);

    // An invalidation of the timeline starts a new generation too.
    gte_geometry_correction_record(7, 8, sxy(10, 10));
    ASSERT_EQ(gte_geometry_correction_lookup(sxy(10, 10), &x, &y), 1);
    gte_precision_timeline_invalidate();
    EXPECT_EQ(gte_geometry_correction_lookup(sxy(10, 10), &x, &y), 0);
}

TEST_F(Precision, SaturatedPositionsAreNeverRecorded) {
    struct Case {
        int sx, sy;
        bool recorded;
    };
    const Case cases[] = {
        {1023, 5, false}, {-1024, 5, false}, {5, 1023, false}, {5, -1024, false},
        {1022, -1023, true}, {-1023, 1022, true},
    };
    for (const Case &c : cases) {
        gte_geometry_correction_record(111, 222, sxy(c.sx, c.sy));
        int32_t x = 0, y = 0;
        EXPECT_EQ(gte_geometry_correction_lookup(sxy(c.sx, c.sy), &x, &y), c.recorded ? 1 : 0)
            << c.sx << "," << c.sy;
    }
    // Outside the grid a lookup is not even counted.
    uint32_t before, after, h, u, a;
    stats(before, h, u, a);
    int32_t x, y;
    EXPECT_EQ(gte_geometry_correction_lookup(sxy(1024, 0), &x, &y), 0);
    EXPECT_EQ(gte_geometry_correction_lookup(sxy(0, -1025), &x, &y), 0);
    stats(after, h, u, a);
    EXPECT_EQ(after, before);
}

TEST_F(Precision, TwoPreciseValuesOnOneCellMakeItAmbiguous) {
    gte_geometry_correction_record(100, 200, sxy(3, 4));
    gte_geometry_correction_record(100, 200, sxy(3, 4));  // identical: nothing changes
    int32_t x = 0, y = 0;
    ASSERT_EQ(gte_geometry_correction_lookup(sxy(3, 4), &x, &y), 1);
    gte_geometry_correction_record(100, 201, sxy(3, 4));
    gte_geometry_correction_record(100, 200, sxy(3, 4));  // and it stays ambiguous
    for (int i = 0; i < 3; ++i) EXPECT_EQ(gte_geometry_correction_lookup(sxy(3, 4), &x, &y), 0);
    uint32_t lookups, hits, unrec, ambig;
    stats(lookups, hits, unrec, ambig);
    EXPECT_EQ(ambig, 3u);
    EXPECT_EQ(hits, 1u);
    EXPECT_EQ(unrec, 0u);
}

TEST_F(Precision, ProjectionsRecordTheirUnclampedPosition) {
    static CPUState cpu;
    std::memset(&cpu, 0, sizeof cpu);
    gte_write_ctrl(&cpu, 0, 0x1000);
    gte_write_ctrl(&cpu, 2, 0x1000);
    gte_write_ctrl(&cpu, 4, 0x1000);
    gte_write_ctrl(&cpu, 7, 1000);          // TRZ
    gte_write_ctrl(&cpu, 24, 160u << 16);   // OFX
    gte_write_ctrl(&cpu, 25, 120u << 16);   // OFY
    gte_write_ctrl(&cpu, 26, 1000);         // H
    gte_write_data(&cpu, 0, 0x0032'0064);   // (100, 50)
    gte_write_data(&cpu, 1, 0);
    gte_execute(&cpu, 0x0008'0001);
    const uint32_t s = cpu.gte_data[14];
    int32_t x = 0, y = 0;
    ASSERT_EQ(gte_geometry_correction_lookup(s, &x, &y), 1);
    EXPECT_EQ(x >> 16, int16_t(s & 0xFFFF));
    EXPECT_EQ(y >> 16, int16_t(s >> 16));

    // Inside the replay sandbox the same projection records nothing.
    gte_precision_timeline_invalidate();
    ASSERT_EQ(gte_replay_side_effects_begin(), 1);
    gte_execute(&cpu, 0x0008'0001);
    gte_replay_side_effects_end();
    EXPECT_EQ(gte_geometry_correction_lookup(s, &x, &y), 0);
}

TEST_F(Precision, SpeculativeRegionsDeferInvalidationToTheOutermostClose) {
    gte_geometry_correction_record(1, 2, sxy(50, 60));
    g_load_word_answer = 1;
    int32_t x, y;
    uint16_t z;
    ASSERT_EQ(gte_precision_load_word(0x80001000u, 0x1234u, &x, &y, &z), 1);

    gte_precision_speculative_begin();
    gte_precision_speculative_begin();
    // Inside: nothing is found, recorded or invalidated.
    EXPECT_EQ(gte_geometry_correction_lookup(sxy(50, 60), &x, &y), 0);
    EXPECT_EQ(gte_precision_load_word(0x80001000u, 0x1234u, &x, &y, &z), 0);
    gte_geometry_correction_record(9, 9, sxy(70, 70));
    gte_precision_timeline_invalidate();
    gte_precision_speculative_end();
    EXPECT_EQ(gte_geometry_correction_lookup(sxy(50, 60), &x, &y), 0);  // still inside
    gte_precision_speculative_end();
    // The outermost close carried the invalidation out.
    EXPECT_EQ(gte_geometry_correction_lookup(sxy(50, 60), &x, &y), 0);
    EXPECT_EQ(gte_geometry_correction_lookup(sxy(70, 70), &x, &y), 0);
    EXPECT_EQ(gte_precision_load_word(0x80001000u, 0x1234u, &x, &y, &z), 1);

    // A region without an invalidation leaves the cells current; a close
    // at depth 0 does nothing.
    gte_geometry_correction_record(1, 2, sxy(50, 60));
    gte_precision_speculative_begin();
    gte_precision_speculative_end();
    gte_precision_speculative_end();
    EXPECT_EQ(gte_geometry_correction_lookup(sxy(50, 60), &x, &y), 1);
}

// ---- precise NCLIP ------------------------------------------------------------------------

class PreciseNclip : public Precision {
protected:
    void SetUp() override {
        Precision::SetUp();
        gpu_ws_set_precise_nclip(1);
        squash_16_9(true);
        ASSERT_EQ(gpu_ws_precise_nclip_enabled(), 1);
        std::memset(&cpu, 0, sizeof cpu);
    }
    // NCLIP of three integer screen points; returns MAC0.
    int32_t nclip(int x0, int y0, int x1, int y1, int x2, int y2) {
        gte_write_data(&cpu, 12, sxy(x0, y0));
        gte_write_data(&cpu, 13, sxy(x1, y1));
        gte_write_data(&cpu, 14, sxy(x2, y2));
        gte_execute(&cpu, 0x0000'0006);
        return int32_t(cpu.gte_data[24]);
    }
    static void precise(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        g_have_precise = true;
        const int32_t xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
        for (int i = 0; i < 3; ++i) {
            g_precise_x[i] = xs[i];
            g_precise_y[i] = ys[i];
        }
    }
    CPUState cpu;
};

TEST_F(PreciseNclip, MissingPreciseValuesCountFallbacksAndMacZeroStaysInteger) {
    uint64_t hits = 9, fallbacks = 9, disagreements = 9;
    gte_nclip_precise_stats(&hits, &fallbacks, &disagreements);
    const int32_t mac0 = nclip(0, 0, 10, 0, 0, 10);
    EXPECT_EQ(mac0, 100);  // 0 * (0 - 10) + 10 * (10 - 0) + 0
    uint64_t h2, f2, d2;
    gte_nclip_precise_stats(&h2, &f2, &d2);
    EXPECT_EQ(h2, hits);
    EXPECT_EQ(f2, fallbacks + 1);
    EXPECT_EQ(d2, disagreements);
    // No precise sign: a BLTZ on MAC0 answers from its sign bit.
    EXPECT_EQ(gte_nclip_precise_bltz(uint32_t(mac0)), 0);
    EXPECT_EQ(gte_nclip_precise_bltz(0x80000000u), 1);
}

TEST_F(PreciseNclip, PreciseSignAndDisagreements) {
    uint64_t hits0, fallbacks0, dis0;
    gte_nclip_precise_stats(&hits0, &fallbacks0, &dis0);
    // Integer points in a line (MAC0 0) whose precise positions wind
    // clockwise (negative cross product): a disagreement, and a BLTZ on
    // that MAC0 is taken.
    precise(0, 0, 10 << 16, 0x8000, 20 << 16, 0);
    const int32_t flat = nclip(0, 0, 10, 0, 20, 0);
    EXPECT_EQ(flat, 0);
    EXPECT_EQ(gte_nclip_precise_bltz(uint32_t(flat)), 1);
    EXPECT_EQ(gte_nclip_precise_bltz(1u), 0);  // another value: its own sign

    // Both agree on a positive winding.
    precise(0, 0, 10 << 16, 0, 0, 10 << 16);
    const int32_t pos = nclip(0, 0, 10, 0, 0, 10);
    EXPECT_GT(pos, 0);
    EXPECT_EQ(gte_nclip_precise_bltz(uint32_t(pos)), 0);

    // Integer positive, precise positive too far the other way: -1.
    precise(0, 0, 0, 10 << 16, 10 << 16, 0);
    const int32_t pos2 = nclip(0, 0, 10, 0, 0, 10);
    EXPECT_EQ(gte_nclip_precise_bltz(uint32_t(pos2)), 1);
    uint64_t hits, fallbacks, dis;
    gte_nclip_precise_stats(&hits, &fallbacks, &dis);
    EXPECT_EQ(hits, hits0 + 3);
    EXPECT_EQ(fallbacks, fallbacks0);
    EXPECT_EQ(dis, dis0 + 2);
    EXPECT_EQ(int32_t(cpu.gte_data[24]), pos2);  // MAC0 keeps the integer result
}

TEST_F(PreciseNclip, NothingIsAskedOffSandboxedOrSpeculative) {
    precise(0, 0, 0, 10 << 16, 10 << 16, 0);
    uint64_t hits0, f0, d0;
    gte_nclip_precise_stats(&hits0, &f0, &d0);
    struct Case {
        const char *what;
        void (*enter)();
        void (*leave)();
    };
    const Case cases[] = {
        {"precise NCLIP off", [] { gpu_ws_set_precise_nclip(0); }, [] { gpu_ws_set_precise_nclip(1); }},
        {"native 4:3 frame", [] { gpu_ws_set_full_2d(0); }, [] { gpu_ws_set_full_2d(1); }},
        {"replay sandbox", [] { gte_replay_side_effects_begin(); }, [] { gte_replay_side_effects_end(); }},
        {"speculative region", [] { gte_precision_speculative_begin(); }, [] { gte_precision_speculative_end(); }},
    };
    for (const Case &c : cases) {
        g_precise_asks = 0;
        c.enter();
        const int32_t mac0 = nclip(0, 0, 10, 0, 0, 10);
        c.leave();
        EXPECT_EQ(g_precise_asks, 0) << c.what;
        EXPECT_EQ(gte_nclip_precise_bltz(uint32_t(mac0)), 0) << c.what;  // no precise sign kept
    }
    uint64_t hits, f, d;
    gte_nclip_precise_stats(&hits, &f, &d);
    EXPECT_EQ(hits, hits0);
    EXPECT_EQ(f, f0);
}

TEST(GteTraceStubs, AnswerNothing) {
    char text[8] = "x";
    EXPECT_EQ(gte_rtp_ring_total(), 0u);
    EXPECT_EQ(gte_latch_total(), 0u);
    EXPECT_EQ(gte_intpl_ring_total(), 0u);
    for (int (*dump)(char *, size_t) :
         {gte_rtp_ring_dump_json, gte_latch_dump_json, gte_intpl_ring_dump_json, gte_fstat_dump_json}) {
        std::strcpy(text, "x");
        EXPECT_EQ(dump(text, sizeof text), 0);
        EXPECT_STREQ(text, "");
        std::strcpy(text, "x");
        EXPECT_EQ(dump(text, 0), 0);
        EXPECT_STREQ(text, "x");
        EXPECT_EQ(dump(nullptr, 8), 0);
    }
}

}  // namespace
