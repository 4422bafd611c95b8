// The check of the VRAM mirror (PSX_NET_VRAM_DIRTY_VERIFY, read once, so
// set in a program of its own before anything reads it): a raw snapshot
// with dirty-row tracking on reads VRAM back, and a mirror that missed a
// write is replaced by what was read.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "bxsp_world.h"

using namespace bxsp;

namespace {

const int s_verify_on = setenv("PSX_NET_VRAM_DIRTY_VERIFY", "1", 1);

TEST(VramMirrorVerify, AMirrorThatMissedAWriteIsReplaced) {
    ASSERT_EQ(s_verify_on, 0);
    CPUState cpu;
    boot(cpu, Machine{});
    gpu_vram_dirty_set_tracking(1);
    ASSERT_FALSE(raw_snapshot(cpu).empty());  // the whole of VRAM: the mirror is valid
    gpu_get_vram()[300 * 1024 + 5] = 0x4321;  // behind the dirty-row map's back

    testing::internal::CaptureStderr();
    Snapshot s;
    ASSERT_TRUE(parse(raw_snapshot(cpu), s));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tolvane: VRAM dirty VERIFY FAIL dirty_rows=0 incr=1 — forcing full mirror\n");
    EXPECT_EQ(boot_state_last_vram_dirty_rows(), 512u);
    EXPECT_EQ(boot_state_last_vram_incremental(), 0);
    const Bytes vram = content(*find(s, 8));
    ASSERT_EQ(vram.size(), 1048576u);
    EXPECT_EQ(vram[(300 * 1024 + 5) * 2], 0x21);
    EXPECT_EQ(vram[(300 * 1024 + 5) * 2 + 1], 0x43);

    testing::internal::CaptureStderr();
    raw_snapshot(cpu);  // the mirror holds it now
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(boot_state_last_vram_incremental(), 1);
    gpu_vram_dirty_set_tracking(0);
}

}  // namespace
