// A census ring that cannot be allocated switches the census off, and the
// command that asked for it is drawn all the same. The ring's allocation is
// failed at link time (calloc of the ring's record count); every other
// allocation passes.
#include "gpu/gpu_ws_census.h"
#include "prepass_fixture.h"

namespace {
bool s_fail_ring = false;
}

extern "C" void *__real_calloc(size_t n, size_t size);
extern "C" void *__wrap_calloc(size_t n, size_t size) {
    if (s_fail_ring && n == WS_CENSUS_RECORDS) return nullptr;
    return __real_calloc(n, size);
}

namespace {

using namespace prepass_test;

class CensusAllocation : public PrepassWorld {};

void draw_rect(int x) { gp0_from(0x1400u, {0x60FF0000u, xy(x, 0), xy(4, 4)}); }

TEST_F(CensusAllocation, AFailedRingSwitchesTheCensusOffAndDrawingGoesOn) {
    ASSERT_EQ(ws_census, nullptr) << "no record before this test";
    ASSERT_EQ(ws_census_on, 1) << "on from the start";
    s_fail_ring = true;
    draw_rect(0);
    EXPECT_EQ(ws_census_on, 0);
    EXPECT_EQ(ws_census, nullptr);
    EXPECT_EQ(gpu_ws_census_seq(), 0u);
    EXPECT_NE(pixel(1, 1), 0);
    draw_rect(10);
    EXPECT_NE(pixel(11, 1), 0);
    EXPECT_EQ(gpu_ws_census_dump(0, 0xFFFFFFFFu, "census.csv"), 0) << "no ring: nothing to dump";

    // Switched on again, the next record tries anew.
    s_fail_ring = false;
    gpu_ws_census_set(1);
    draw_rect(20);
    ASSERT_NE(ws_census, nullptr);
    EXPECT_EQ(gpu_ws_census_seq(), 1u);
    EXPECT_EQ(ws_census[0].x, 20);
}

}  // namespace
