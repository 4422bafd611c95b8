// The GPU's questions: the precise position of a vertex word from its
// memory shadow, from the geometry-correction cache, or its integer
// position, with the position test, the tolerance and the counters; and
// the precise value of a memory word. The shadows come from real
// projections stored by SWC2 the way translated code stores them.
#include <cstring>
#include <string>

#include "core/memory.h"
#include "devices/gte_ws.h"
#include "pgxp_world.h"
#include "tests/gte/gte_reference_model.h"
#include "tests/gte/gte_test_util.h"
#include "tests/support/zero_bios.h"

namespace {

using namespace pgxp_test;
namespace g = gte_test;

constexpr uint32_t kPacket = 0x80104000u;

// A projection of (vx, vy, 0) through an identity rotation at depth 1000
// with H = 1000 (one pixel per unit), the offsets carrying the fractions.
struct Projection {
    uint32_t word;     // SXY2
    int32_t x, y;      // the reference model's 16.16 position
    int sx, sy;        // the integer position
};

class VertexQuery : public PgxpTest {
protected:
    g::Gte gte;

    void SetUp() override {
        const std::string bios = zero_bios_file();
        memory_init(bios.c_str());
        unlink(bios.c_str());
        PgxpTest::SetUp();
        gte_geometry_correction_set(1);
        ASSERT_EQ(gte_geometry_correction_enabled(), 1);
        offsets(0.25, 0.375);
        gte.ctrl(g::RT11RT12, 0x1000);
        gte.ctrl(g::RT22RT23, 0x1000);
        gte.ctrl(g::RT33, 0x1000);
        gte.ctrl(g::TRZ, 1000);
        gte.ctrl(g::H, 1000);
    }
    void TearDown() override {
        gte_geometry_correction_set(0);
        PgxpTest::TearDown();
    }
    // OFX = 160 + fx, OFY = 120 + fy.
    void offsets(double fx_, double fy_) {
        gte.ctrl(g::OFX, uint32_t(fx(160.0 + fx_)));
        gte.ctrl(g::OFY, uint32_t(fx(120.0 + fy_)));
    }
    Projection project(int vx, int vy) {
        gte.data(g::VXY0, pack(vx, vy));
        gte.data(g::VZ0, 0);
        uint32_t data[32], ctrl[32];
        std::memcpy(data, gte.cpu.gte_data, sizeof data);
        std::memcpy(ctrl, gte.cpu.gte_ctrl, sizeof ctrl);
        gte.run(g::kSf | g::kRtps);
        EXPECT_TRUE(gte_ref::execute(data, ctrl, g::kSf | g::kRtps));
        int64_t x[3], y[3];
        gte_ref::last_screen_positions(x, y);
        Projection p{gte.data(g::SXY2), int32_t(x[2]), int32_t(y[2]), 0, 0};
        EXPECT_EQ(p.word, data[14]) << "the GTE and its reference model agree";
        p.sx = int16_t(p.word & 0xFFFF);
        p.sy = int16_t(p.word >> 16);
        return p;
    }
    // SWC2 of SXY2 as translated code does it: the bus write, then the
    // precision notice.
    void swc2_sxy2(uint32_t address) {
        psx_write_word(address, gte.data(g::SXY2));
        gte_precision_store_word(address, g::SXY2);
    }
    struct Answer {
        int source;
        int32_t x, y;
        uint16_t z;
    };
    // The GPU's question for the vertex word at address, as it parses it.
    static Answer query(uint32_t address) {
        const uint32_t word = psx_read_word(address);
        return query_word(address, word, int16_t(word & 0xFFFF), int16_t(word >> 16));
    }
    static Answer query_word(uint32_t address, uint32_t word, int x, int y) {
        Answer a{};
        a.source = pgxp_get_precise_vertex(address, word, x, y, &a.x, &a.y, &a.z);
        return a;
    }
    static PgxpStats stats() {
        PgxpStats s;
        pgxp_get_stats(&s);
        return s;
    }
};

// Counters moved since `before`, in PgxpStats order.
std::string moved(const PgxpStats &before, const PgxpStats &after) {
    const uint64_t *b = &before.lookups, *a = &after.lookups;
    static const char *const names[] = {"lookups",    "shadow_hits", "cache_hits", "fallbacks", "shadow_unusable",
                                        "mismatches", "tolerance",   "depth_hits", "pushes",    "gte_stores"};
    std::string text;
    for (int i = 0; i < 10; ++i)
        if (a[i] != b[i]) text += std::string(text.empty() ? "" : " ") + names[i] + "+" + std::to_string(a[i] - b[i]);
    return text;
}

TEST_F(VertexQuery, AStoredProjectionAnswersItsPreciseValuesAndDepth) {
    const PgxpStats s0 = stats();
    const Projection p = project(100, 50);
    swc2_sxy2(kPacket);
    EXPECT_EQ(moved(s0, stats()), "pushes+1 gte_stores+1");
    ASSERT_EQ(p.x, fx(260.25));  // one pixel per unit: the offsets' fractions
    ASSERT_EQ(p.y, fx(170.375));

    const PgxpStats s1 = stats();
    const Answer a = query(kPacket);
    EXPECT_EQ(a.source, 2);
    EXPECT_EQ(a.x, p.x);
    EXPECT_EQ(a.y, p.y);
    EXPECT_EQ(a.z, 1000);
    EXPECT_EQ(moved(s1, stats()), "lookups+1 shadow_hits+1 depth_hits+1");

    // Also through the vertex's KSEG1 alias; and the word's own query.
    EXPECT_EQ(query(kPacket | 0x20000000u).source, 2);
    int32_t x = 0, y = 0;
    uint16_t z = 0;
    EXPECT_EQ(pgxp_load_precise_word(kPacket, p.word, &x, &y, &z), 1);
    EXPECT_EQ(x, p.x);
    EXPECT_EQ(y, p.y);
    EXPECT_EQ(z, 1000);
    EXPECT_EQ(pgxp_load_precise_word(kPacket, p.word, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(pgxp_load_precise_word(kPacket, p.word + 1, &x, &y, &z), 0) << "another word";
    EXPECT_EQ(pgxp_load_precise_word(kPacket + 4, 0, &x, &y, &z), 0) << "a word never stored";
}

// Translated code changes the stored word without a report: its shadow no
// longer belongs to it, so the answer comes from the cache (a projection
// landed exactly there) or is the integer position.
TEST_F(VertexQuery, AWordChangedBehindTheShadowsBackFallsBackToTheCacheOrTheInteger) {
    for (bool correction : {true, false}) {
        gte_geometry_correction_set(correction);
        pgxp_set_enabled(1);
        const Projection p = project(100, 50);
        swc2_sxy2(kPacket);
        const Projection q = project(101, 50);  // one pixel right: the word + 1
        ASSERT_EQ(q.word, p.word + 1);
        psx_write_word(kPacket, p.word + 1);

        const PgxpStats s = stats();
        const Answer a = query(kPacket);
        if (correction) {
            EXPECT_EQ(a.source, 1);
            EXPECT_EQ(a.x, q.x);
            EXPECT_EQ(a.y, q.y);
            EXPECT_EQ(a.z, 0) << "the cache keeps no depth";
            EXPECT_EQ(moved(s, stats()), "lookups+1 cache_hits+1 shadow_unusable+1");
        } else {
            EXPECT_EQ(a.source, 0);
            EXPECT_EQ(a.x, (p.sx + 1) << 16);
            EXPECT_EQ(a.y, p.sy << 16);
            EXPECT_EQ(moved(s, stats()), "lookups+1 fallbacks+1 shadow_unusable+1");
        }
    }
}

TEST_F(VertexQuery, ToleranceDecidesHowFarAboveItsIntegerAPreciseValueMayLie) {
    struct Case {
        float tolerance;
        double fx_, fy_;  // the fractions of the projection
        int source;
    };
    const Case cases[] = {
        {0.5f, 0.25, 0.375, 2}, {0.5f, 0.5, 0.5, 2},   {0.5f, 0.75, 0.25, 0}, {0.5f, 0.25, 0.5625, 0},
        {0.0f, 0.0, 0.0, 2},    {0.0f, 0.0, 0.25, 0},  {-1.0f, 0.75, 0.96875, 2},
    };
    for (const Case &c : cases) {
        pgxp_set_tolerance(c.tolerance);
        offsets(c.fx_, c.fy_);
        const Projection p = project(-40, 30);
        swc2_sxy2(kPacket);
        const PgxpStats s = stats();
        const Answer a = query(kPacket);
        const std::string what = "tolerance " + std::to_string(c.tolerance) + ", fractions " +
                                 std::to_string(c.fx_) + ", " + std::to_string(c.fy_);
        EXPECT_EQ(a.source, c.source) << what;
        EXPECT_EQ(a.x, c.source ? p.x : p.sx << 16) << what;
        EXPECT_EQ(a.y, c.source ? p.y : p.sy << 16) << what;
        EXPECT_EQ(moved(s, stats()), c.source ? "lookups+1 shadow_hits+1 depth_hits+1"
                                              : "lookups+1 fallbacks+1 tolerance+1")
            << what;
    }
    EXPECT_EQ(pgxp_tolerance(), -1.0f);
}

// A projection off the screen saturates its integer position; its precise
// value then lies elsewhere and is never used, from the shadow or the cache.
TEST_F(VertexQuery, APreciseValueOffItsIntegerPositionIsRefused) {
    const Projection p = project(1500, 20);
    ASSERT_EQ(p.sx, 1023);
    swc2_sxy2(kPacket);
    const PgxpStats s = stats();
    const Answer a = query(kPacket);
    EXPECT_EQ(a.source, 0);
    EXPECT_EQ(a.x, 1023 << 16);
    EXPECT_EQ(a.y, p.sy << 16);
    EXPECT_EQ(moved(s, stats()), "lookups+1 fallbacks+1 mismatches+1");

    // The GPU reads a coordinate other than the word's (a wider vertex
    // field): the same refusal, from the cache too.
    const Projection q = project(10, 20);
    swc2_sxy2(kPacket);
    EXPECT_EQ(query_word(kPacket, q.word, q.sx + 2048, q.sy).source, 0);
    EXPECT_EQ(query_word(0xFFFFFFFFu, q.word, q.sx, q.sy + 1).source, 0);
    EXPECT_EQ(query_word(0xFFFFFFFFu, q.word, q.sx, q.sy).source, 1) << "no address: the cache";
}

TEST_F(VertexQuery, WithoutTrackingOrPrecisionTheAnswerIsTheIntegerPosition) {
    const Projection p = project(7, 8);
    swc2_sxy2(kPacket);
    struct Case {
        const char *what;
        void (*enter)();
        void (*leave)();
        int source;
    };
    const Case cases[] = {
        // Tracking off: no shadow is asked, the cache still answers.
        {"tracking off", [] { pgxp_set_enabled(0); }, [] {}, 1},
        {"tracking and correction off", [] { gte_geometry_correction_set(0); }, [] {}, 0},
    };
    for (const Case &c : cases) {
        c.enter();
        const Answer a = query(kPacket);
        EXPECT_EQ(a.source, c.source) << c.what;
        c.leave();
    }
    int32_t x, y;
    uint16_t z;
    EXPECT_EQ(pgxp_load_precise_word(kPacket, p.word, &x, &y, &z), 0) << "tracking off";

    // An integer-only word: nothing precise, the integer position.
    gte_geometry_correction_set(1);
    pgxp_set_enabled(1);
    psx_write_word(kPacket, pack(-5, 9));
    store(sw(t0, 0, a0), kPacket, pack(-5, 9));
    const Answer a = query(kPacket);
    EXPECT_EQ(a.source, 0);
    EXPECT_EQ(a.x, -5 * 65536);
    EXPECT_EQ(a.y, 9 * 65536);
    EXPECT_EQ(a.z, 0);
}

// Shadows of a projection whose depth is 0 carry no depth.
TEST_F(VertexQuery, APushWithoutDepthKeepsNone) {
    pgxp_gte_push_sxy(fx(3.25), fx(4.25), 0, pack(3, 4));
    EXPECT_EQ(pgxp_test::gte(kSxy2).flags, 3);
    pgxp_store_gte_reg(kPacket, kSxy2);
    psx_write_word(kPacket, pack(3, 4));
    const PgxpStats s = stats();
    const Answer a = query(kPacket);
    EXPECT_EQ(a.source, 2);
    EXPECT_EQ(a.z, 0);
    EXPECT_EQ(moved(s, stats()), "lookups+1 shadow_hits+1");
    int32_t x, y;
    uint16_t z = 9;
    EXPECT_EQ(pgxp_load_precise_word(kPacket, pack(3, 4), &x, &y, &z), 0) << "precise, but no depth";
    EXPECT_EQ(z, 0);
    EXPECT_EQ(x, fx(3.25));
}

}  // namespace
