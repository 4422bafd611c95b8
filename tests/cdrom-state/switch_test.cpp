// The two environment switches of the drive's diagnostics. Each is read
// once, at its first use, so this program turns both on before the drive
// first looks.
#include <cstdlib>

#include "core/interrupts.h"
#include "state_world.h"

using namespace statetest;

namespace {

class Switches : public StateWorld {
protected:
    void SetUp() override {
        ASSERT_EQ(setenv("PSX_CD_DMA_TRACE", "1", 1), 0);
        ASSERT_EQ(setenv("PSX_RB_CD_BISECT", "1", 1), 0);
        StateWorld::SetUp();
    }
};

// PSX_CD_DMA_TRACE: every word taken through the word port adds a record
// of kind 0x44 with the word and width 4; a word refused adds none.
TEST_F(Switches, DmaTraceRecordsEveryWord) {
    start_read(16, kModeDouble);
    ASSERT_TRUE(step_until([] { return flag() == 1; }));
    request(0x80);
    const uint64_t from = cdrom_debug_get_trace(nullptr);
    std::vector<uint32_t> words;
    while (cdrom_dma_ready()) words.push_back(cdrom_dma_read());
    ASSERT_EQ(words.size(), 512u);
    EXPECT_EQ(cdrom_dma_read(), 0u) << "the slot is used up";
    std::vector<uint32_t> traced;
    for (const CdromTraceEntry &e : trace_since(from)) {
        ASSERT_EQ(e.kind, 0x44);
        EXPECT_EQ(e.w, 4);
        traced.push_back(e.val);
    }
    EXPECT_EQ(traced, words);
}

// PSX_RB_CD_BISECT: every stream start prints its line with the cycle, the
// cycles since vblank, the first delay, mode, divisor, command, the new
// read position, the flag and the presentation delay.
TEST_F(Switches, BisectPrintsALineAtEveryStreamStart) {
    interrupts_set_cycles_since_vblank(12345);
    acked_command(0x0E, {0x00});
    setloc(16);
    ::testing::internal::CaptureStderr();
    const uint64_t first_at = now();
    acked_command(0x06);  // single speed: 903,168 to the first sector
    run(1000);
    acked_command(0x0E, {0x80});
    setloc(4500);  // 01:02:00 absolute
    const uint64_t second_at = now();
    acked_command(0x1B);
    const std::string err = ::testing::internal::GetCapturedStderr();
    char want[512];
    std::snprintf(want, sizeof want,
                  "tolvane: rb cd-bisect ReadN-arm cyc=%llu csv=12345 rd0=903168 mode=00 div=1 cmd=06 lba=16 "
                  "seek=00:02:16 irq_f=00 present_d=5000\n"
                  "tolvane: rb cd-bisect ReadN-arm cyc=%llu csv=12345 rd0=451584 mode=80 div=1 cmd=1b lba=4500 "
                  "seek=01:02:00 irq_f=00 present_d=5000\n",
                  (unsigned long long)first_at, (unsigned long long)second_at);
    EXPECT_EQ(err, want);
}

} // namespace
