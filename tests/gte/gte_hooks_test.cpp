// The calls the GTE makes to its neighbours: the widescreen projection note,
// the enhancement hooks of RTPS/RTPT/NCLIP, the precise-geometry notices of
// register writes and SWC2, and the replay sandbox that silences them.
// The enhancement hooks are intercepted at link time, and so are the
// precise-geometry notices, which are recorded and passed on to the module.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/pgxp.h"
#include "gte_test_util.h"

namespace {

struct Call {
    std::string what;
    int64_t a = 0, b = 0, c = 0, d = 0, e = 0;
    bool operator==(const Call &o) const {
        return what == o.what && a == o.a && b == o.b && c == o.c && d == o.d && e == o.e;
    }
};

std::ostream &operator<<(std::ostream &os, const Call &c) {
    return os << c.what << "(" << c.a << ", " << c.b << ", " << c.c << ", " << c.d << ", " << c.e << ")";
}

std::vector<Call> g_calls;
bool g_scale_x = false;  // the projection hook narrows X to 3/4
int g_suppress_depth = 0;

} // namespace

extern "C" {
void __wrap_psx_ws_note_gte_project(unsigned n) { g_calls.push_back({"ws_note", n}); }
int64_t __wrap_gte_ws_project_x(int64_t x, uint32_t sz3, uint32_t caller_ra, int sandbox) {
    g_calls.push_back({"project_x", x, sz3, caller_ra, sandbox});
    return g_scale_x ? x * 3 / 4 : x;
}
void __wrap_gte_geometry_correction_record(int32_t x, int32_t y, uint32_t sxy2) {
    g_calls.push_back({"geom_record", x, y, sxy2});
}
void __wrap_gte_nclip_precise(int32_t mac0, uint32_t sxy0, uint32_t sxy1, uint32_t sxy2, int sandbox) {
    g_calls.push_back({"nclip_precise", mac0, sxy0, sxy1, sxy2, sandbox});
}
void __wrap_gte_precision_timeline_invalidate(void) { g_calls.push_back({"timeline_invalidate"}); }
void __real_pgxp_gte_push_sxy(int32_t x, int32_t y, uint32_t z, uint32_t sxy);
void __real_pgxp_gte_reg_written(uint32_t reg, uint32_t value);
void __real_pgxp_store_gte_reg(uint32_t address, uint32_t reg);
int __real_pgxp_suppress_begin(void);
void __real_pgxp_suppress_end(void);
void __wrap_pgxp_gte_push_sxy(int32_t x, int32_t y, uint32_t z, uint32_t sxy) {
    g_calls.push_back({"pgxp_push", x, y, z, sxy});
    __real_pgxp_gte_push_sxy(x, y, z, sxy);
}
void __wrap_pgxp_gte_reg_written(uint32_t reg, uint32_t value) {
    g_calls.push_back({"pgxp_reg_written", reg, value});
    __real_pgxp_gte_reg_written(reg, value);
}
void __wrap_pgxp_store_gte_reg(uint32_t address, uint32_t reg) {
    g_calls.push_back({"pgxp_store", address, reg});
    __real_pgxp_store_gte_reg(address, reg);
}
int __wrap_pgxp_suppress_begin(void) {
    g_suppress_depth++;
    g_calls.push_back({"suppress_begin"});
    return __real_pgxp_suppress_begin();
}
void __wrap_pgxp_suppress_end(void) {
    g_suppress_depth--;
    g_calls.push_back({"suppress_end"});
    __real_pgxp_suppress_end();
}
}

namespace {

using namespace gte_test;

class GteHooks : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        g_scale_x = false;
        // Identity rotation, depth 0x100 from TRZ, H = 0x100: n = 0x10000,
        // so X = IR1 << 16 and Y = IR2 << 16 before the offsets.
        g.ctrl(RT11RT12, 0x1000);
        g.ctrl(RT22RT23, 0x1000);
        g.ctrl(RT33, 0x1000);
        g.ctrl(TRZ, 0x100);
        g.ctrl(H, 0x100);
        g.ctrl(OFX, 0x00080000);      // 8.0
        g.ctrl(OFY, 0xFFFC0000);      // -4.0
        g.data(VXY0, 0x00200010);     // (16, 32)
        g.data(2, 0x0FFF7000);        // V1 (0x7000, 0x0FFF): far off screen
        g.data(4, 0xFFF0FFF0);        // V2 (-16, -16)
        g_calls.clear();
    }
    Gte g;
};

TEST_F(GteHooks, RtpsNotesProjectsAndRecords) {
    g.run(kRtps | kSf);
    const uint32_t sxy2 = (28u << 16) | 24u;  // (16 + 8, 32 - 4)
    ASSERT_EQ(g.data(SXY2), sxy2);
    const std::vector<Call> want = {
        {"ws_note", 1},
        {"project_x", 16 << 16, 0x100, 0, 0},
        {"pgxp_push", 24 << 16, 28 << 16, 0x100, sxy2},
        {"geom_record", 24 << 16, 28 << 16, sxy2},
    };
    EXPECT_EQ(g_calls, want);
}

TEST_F(GteHooks, RtptNotesOnceAndHooksEachVertex) {
    g.run(kRtpt | kSf);
    ASSERT_EQ(g_calls.size(), 10u);
    EXPECT_EQ(g_calls[0], (Call{"ws_note", 3}));
    // The second vertex lands far off screen: the precise push is clamped
    // to the 16.16 screen range, the correction record takes the low 32
    // bits of the unclamped position.
    const int64_t x1 = (int64_t(0x7000) << 16) + 0x80000;
    const int64_t y1 = (int64_t(0x0FFF) << 16) - 0x40000;
    const uint32_t sxy1 = (0x3FFu << 16) | 0x3FF;
    EXPECT_EQ(g_calls[4], (Call{"project_x", int64_t(0x7000) << 16, 0x100, 0, 0}));
    EXPECT_EQ(g_calls[5], (Call{"pgxp_push", 0x0FFFFFFF, y1, 0x100, sxy1}));
    EXPECT_EQ(g_calls[6], (Call{"geom_record", int32_t(uint32_t(x1)), y1, sxy1}));
    const uint32_t sxy2 = (uint32_t(uint16_t(-20)) << 16) | uint16_t(-8);
    EXPECT_EQ(g_calls[8], (Call{"pgxp_push", -8 << 16, -20 << 16, 0x100, sxy2}));
    EXPECT_EQ(g.data(SXY1), sxy1);
    EXPECT_EQ(g.data(SXY2), sxy2);
}

TEST_F(GteHooks, ProjectionHookReplacesScreenX) {
    g_scale_x = true;
    g.run(kRtps | kSf);
    // X = 16 * 3/4 = 12, plus the offset 8.
    EXPECT_EQ(g.data(SXY2), (28u << 16) | 20u);
    EXPECT_EQ(g_calls[2], (Call{"pgxp_push", 20 << 16, 28 << 16, 0x100, (28u << 16) | 20u}));
}

TEST_F(GteHooks, NclipHandsOverItsResult) {
    g.data(SXY0, 0);
    g.data(SXY1, 0x10);
    g.data(SXY2, 0x00100000);
    g_calls.clear();
    g.run(kNclip);
    const std::vector<Call> want = {{"nclip_precise", 256, 0, 0x10, 0x00100000, 0}};
    EXPECT_EQ(g_calls, want);
}

TEST_F(GteHooks, OtherCommandsCallNothing) {
    for (uint32_t op : {0x0Cu, 0x10u, 0x11u, 0x12u, 0x13u, 0x14u, 0x16u, 0x1Bu, 0x1Cu, 0x1Eu, 0x20u, 0x28u,
                        0x29u, 0x2Au, 0x2Du, 0x2Eu, 0x3Du, 0x3Eu, 0x3Fu}) {
        g.run(op | kSf);
    }
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(GteHooks, ScreenRegisterWritesAreNoticed) {
    for (uint32_t reg = 0; reg < 32; reg++) g.data(reg, 0x00050006);
    const std::vector<Call> want = {
        {"pgxp_reg_written", 12, 0x00050006}, {"pgxp_reg_written", 13, 0x00050006},
        {"pgxp_reg_written", 14, 0x00050006}, {"pgxp_reg_written", 15, 0x00050006},
        {"pgxp_reg_written", 14, 0x00050006}, {"pgxp_reg_written", 15, 0x00050006},
    };
    EXPECT_EQ(g_calls, want);
    g_calls.clear();
    for (uint32_t reg = 0; reg < 32; reg++) g.ctrl(reg, 0x00050006);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(GteHooks, StoredScreenWordsAreHandedToThePreciseShadows) {
    for (uint32_t reg = 0; reg < 32; reg++) gte_precision_store_word(0x80001000 + 4 * reg, reg);
    const std::vector<Call> want = {
        {"pgxp_store", 0x80001030, 12}, {"pgxp_store", 0x80001034, 13},
        {"pgxp_store", 0x80001038, 14}, {"pgxp_store", 0x8000103C, 15},
    };
    EXPECT_EQ(g_calls, want);
}

TEST_F(GteHooks, CanonicalizeInvalidatesThePreciseHistory) {
    gte_canonicalize_cpu_state(&g.cpu);
    const std::vector<Call> want = {{"timeline_invalidate"}};
    EXPECT_EQ(g_calls, want);
}

TEST_F(GteHooks, ReplaySandboxSilencesTheSideEffects) {
    ASSERT_EQ(gte_replay_side_effects_begin(), 1);
    EXPECT_EQ(gte_replay_side_effects_begin(), 0);  // already open
    EXPECT_EQ(g_suppress_depth, 1);
    g_calls.clear();

    g.run(kRtps | kSf);
    g.run(kNclip);
    g.data(SXYP, 0x00010002);
    g.data(SXY0, 0x00010002);
    gte_precision_store_word(0x80001000, 14);
    const uint32_t sxy2 = (28u << 16) | 24u;
    // The projection still asks for its X (the scaling decision holds) and
    // the NCLIP hook still sees its result; both are told of the sandbox.
    const std::vector<Call> want = {
        {"project_x", 16 << 16, 0x100, 0, 1},
        {"nclip_precise", 0, 0, 0, sxy2, 1},
    };
    EXPECT_EQ(g_calls, want);
    // Guest-visible results are unchanged.
    EXPECT_EQ(g.data(SXY1), sxy2);

    g_calls.clear();
    gte_replay_side_effects_end();
    gte_replay_side_effects_end();  // already closed: nothing
    EXPECT_EQ(g_suppress_depth, 0);
    const std::vector<Call> want_end = {{"suppress_end"}};
    EXPECT_EQ(g_calls, want_end);

    g_calls.clear();
    g.run(kRtps | kSf);
    EXPECT_EQ(g_calls.size(), 4u);  // the hooks are back
}

} // namespace
