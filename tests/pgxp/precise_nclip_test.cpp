// The precise NCLIP over real shadows: with precise NCLIP on in 16:9
// squash on a widened frame, an RTPT whose three integer screen points lie
// on one line but whose precise points wind clockwise disagrees with its
// integer MAC0, and a BLTZ on that MAC0 is taken; a screen register written
// since (an integer without precision) makes it fall back.
#include <cstring>

#include "devices/pgxp.h"
#include "tests/gte/gte_test_util.h"
#include "tests/ws-cull/ws_cull_fixture.h"

namespace {

using namespace ws_cull_test;
namespace g = gte_test;

class PreciseNclipOverShadows : public WsCullTest {
protected:
    void SetUp() override {
        WsCullTest::SetUp();
        gpu_ws_set_precise_nclip(1);  // also switches precise tracking on
        squash_16_9(true);
        ASSERT_EQ(gpu_ws_precise_nclip_enabled(), 1);
        ASSERT_EQ(pgxp_enabled(), 1);
        ASSERT_EQ(g_pgxp_active, 1);
    }
    void TearDown() override {
        WsCullTest::TearDown();
        EXPECT_EQ(pgxp_enabled(), 0) << "precise NCLIP off switches tracking off";
    }
    static void stats(uint64_t &hits, uint64_t &fallbacks, uint64_t &disagreements) {
        gte_nclip_precise_stats(&hits, &fallbacks, &disagreements);
    }
};

TEST_F(PreciseNclipOverShadows, AFlatIntegerTriangleWithAClockwisePreciseWindingDisagrees) {
    g::Gte gte;
    gte.ctrl(g::RT11RT12, 0x1000);
    gte.ctrl(g::RT22RT23, 0x1000);
    gte.ctrl(g::RT33, 0x1000);
    gte.ctrl(g::TRZ, 1000);
    gte.ctrl(g::H, 1000);
    gte.ctrl(g::OFX, 160u << 16);
    gte.ctrl(g::OFY, 120u << 16);
    // The middle corner is nearer, so it projects a little further from the
    // centre: half a pixel lower, on the same integer row as the others.
    gte.data(0, 0x00320000u);  // (0, 50, 0)
    gte.data(1, 0);
    gte.data(2, 0x0032000Au);  // (10, 50, -10)
    gte.data(3, uint32_t(-10));
    gte.data(4, 0x00320014u);  // (20, 50, 0)
    gte.data(5, 0);
    gte.run(g::kSf | g::kRtpt);
    const uint32_t s0 = gte.data(g::SXY0), s1 = gte.data(g::SXY1), s2 = gte.data(g::SXY2);
    ASSERT_EQ(s0 >> 16, s1 >> 16);
    ASSERT_EQ(s1 >> 16, s2 >> 16);
    int32_t y0, y1, x;
    ASSERT_EQ(pgxp_get_gte_sxy(0, &x, &y0), 1);
    ASSERT_EQ(pgxp_get_gte_sxy(1, &x, &y1), 1);
    ASSERT_GT(y1 - y0, 0x4000) << "the middle corner lies lower";

    uint64_t hits0, fallbacks0, dis0;
    stats(hits0, fallbacks0, dis0);
    gte.run(g::kNclip);
    const int32_t mac0 = int32_t(gte.data(g::MAC0));
    EXPECT_EQ(mac0, 0) << "MAC0 keeps the integer winding";
    EXPECT_EQ(gte_nclip_precise_bltz(uint32_t(mac0)), 1);
    uint64_t hits, fallbacks, dis;
    stats(hits, fallbacks, dis);
    EXPECT_EQ(hits, hits0 + 1);
    EXPECT_EQ(fallbacks, fallbacks0);
    EXPECT_EQ(dis, dis0 + 1);

    // A screen register written since holds an integer: no precise sign,
    // and the BLTZ answers from MAC0's sign bit.
    gte.data(g::SXY1, s1);
    gte.run(g::kNclip);
    EXPECT_EQ(int32_t(gte.data(g::MAC0)), 0);
    EXPECT_EQ(gte_nclip_precise_bltz(0), 0);
    stats(hits, fallbacks, dis);
    EXPECT_EQ(hits, hits0 + 1);
    EXPECT_EQ(fallbacks, fallbacks0 + 1);
    EXPECT_EQ(dis, dis0 + 1);
}

}  // namespace
