// PSX_WS_FORCE_2D=1 (read once, so set before anything asks): every
// gameplay frame is widened without the 3D latch, movies still at 4:3.
#include <cstdlib>

#include "core/psx_runtime.h"
#include "devices/mdec.h"
#include "ws_fixture.h"

namespace {

// Runs during static initialisation, before main and so before a test body can run. The outcome of
// setenv is kept for the test to assert.
const bool kForced = [] { return setenv("PSX_WS_FORCE_2D", "1", 1) == 0; }();

using Force2d = ws_test::WsTest;

TEST_F(Force2d, EveryFrameIsGameplayAndWidenedWithoutA3DSignal) {
    ASSERT_TRUE(kForced);
    gpu_ws_configure(16, 9, 0, 0, 1);
    EXPECT_EQ(ws_game_mode(), 1);
    EXPECT_EQ(gpu_ws_present_native_43(), 0) << "no overhang run, no latch";
    EXPECT_EQ(ws_scene_latch.valid, 0u) << "the latch was not consulted";
    gpu_ws_configure(16, 9, 0, 0, 2);
    EXPECT_EQ(ws_native_wide_active(), 1);
}

TEST_F(Force2d, AGateStillDecidesAndMoviesStay43) {
    const uint32_t values[1] = {1};
    std::memset(memory_get_ram_ptr() + 0x2000, 0, 4);
    // The gate accepts only the value 1, and the word it watches was just cleared to 0.
    gpu_ws_set_gameplay_state_gate(0x80002000u, values, 1);
    gpu_ws_configure(16, 9, 0, 0, 1);
    EXPECT_EQ(gpu_ws_present_native_43(), 1) << "the gate word is 0";
    // The gate goes first, so that the 4:3 answer below comes from the decode stamp, which equals
    // the current cycle count.
    gpu_ws_set_gameplay_state_gate(0, nullptr, 0);
    psx_cycle_count = 50000000;
    mdec_last_color_decode_cycle = int64_t(psx_cycle_count);
    next_frame();
    EXPECT_EQ(gpu_ws_present_native_43(), 1);
    mdec_last_color_decode_cycle = -1000;
}

}  // namespace
