// A guest program (guest/gpu_ot) builds an ordering table with the clear
// channel, links packets into it and sends it by linked-list DMA, then
// draws the same commands by CPU stores 256 pixels to the right: both
// regions of VRAM must be equal, and not empty.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/png15.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

TEST(GuestOrderingTable, LinkedListDmaDrawsWhatCpuStoresDraw) {
    ScratchDir dir("gpu_ot");
    const std::string exe = std::string(PSX_GUEST_DIR) + "/gpu_ot.exe";
    ToolRun r = run_tool(PSX_HEADLESS, "--exe " + shell_word(exe) + "--until-tty 'gpu_ot done' --vram-png " +
                                           shell_word(dir.file("vram.png")));
    ASSERT_EQ(r.status, 0) << r.output;
    Png15 vram;
    ASSERT_TRUE(vram.load(dir.file("vram.png")));
    int drawn = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) {
            ASSERT_EQ(vram.at(x, y), vram.at(x + 256, y)) << x << "," << y;
            drawn += vram.at(x, y) != 0;
        }
    EXPECT_GT(drawn, 2000);
    // The green rectangle (entry 2) is drawn after the red one (entry 6).
    EXPECT_EQ(vram.at(30, 20), 31 << 5);
    EXPECT_EQ(vram.at(10, 10), 31);
}
