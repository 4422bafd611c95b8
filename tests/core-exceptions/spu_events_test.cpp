// SPU sample events: every 768 cycles the audio pump runs while a pump is
// registered, PSX_SPU_SAMPLE_EVENTS is on and SPUCNT bit 6 is set. The SPU
// is a fake here whose SPUCNT the test sets.
#include <gtest/gtest.h>

#include "core/interrupts.h"
#include "core/psx_cycles.h"
#include "core/psx_neighbours.h"
#include "core/timers.h"

namespace {
uint32_t s_spucnt = 0;
int s_pumps = 0;
void pump() { ++s_pumps; }
}  // namespace

extern "C" {
uint32_t spu_read(uint32_t) { return 0; }
void spu_write(uint32_t, uint32_t) {}
uint32_t spu_ctrl_read(void) { return s_spucnt; }
// The SPU's DMA port (channel 4) and the CD-ROM drive's audio input, unused here.
void spu_dma_write(uint32_t) {}
uint32_t spu_dma_read(void) { return 0; }
void spu_cd_audio_reset(void) {}
}

namespace {

class SpuEvents : public ::testing::Test {
protected:
    void SetUp() override {
        psx_cycles_reset_for_boot();
        timers_init();
        interrupts_init();
        s_pumps = 0;
        s_spucnt = 0x40u;
        psx_set_midframe_audio_pump(pump);
    }
    void TearDown() override { psx_set_midframe_audio_pump(nullptr); }
};

TEST_F(SpuEvents, PumpRunsAtEverySampleBoundary) {
    EXPECT_EQ(psx_spu_sample_event_cycles_to_next(), 768u);
    psx_advance_cycles(100);
    EXPECT_EQ(psx_spu_sample_event_cycles_to_next(), 668u);
    EXPECT_EQ(s_pumps, 0);
    psx_advance_cycles(668);
    EXPECT_EQ(s_pumps, 1) << "the service lands on the boundary itself";
    const uint64_t events = psx_spu_sample_event_count();
    psx_advance_cycles(768 * 10);
    EXPECT_EQ(s_pumps, 11);
    EXPECT_EQ(psx_spu_sample_event_count(), events + 10);
    EXPECT_EQ(psx_spu_sample_event_cycles_to_next(), 768u);
}

TEST_F(SpuEvents, SpucntBit6GatesThem) {
    s_spucnt = 0xFFBFu;  // everything but bit 6
    EXPECT_EQ(psx_spu_sample_event_cycles_to_next(), 0xFFFFFFFFu);
    psx_advance_cycles(768 * 4);
    EXPECT_EQ(s_pumps, 0);
}

TEST_F(SpuEvents, NoPumpNoEvents) {
    psx_set_midframe_audio_pump(nullptr);
    EXPECT_EQ(psx_spu_sample_event_cycles_to_next(), 0xFFFFFFFFu);
    psx_advance_cycles(768 * 4);
    EXPECT_EQ(s_pumps, 0);
}

}  // namespace
