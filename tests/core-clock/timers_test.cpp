// Root counters and video timing.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/psx_video_timing.h"
#include "core/timers.h"
#include "fake_devices.h"

namespace {

uint32_t reg(int timer, uint32_t offset) { return 0x1F801100u + 16u * (uint32_t)timer + offset; }
void set_mode(int t, uint32_t mode) { timers_write(reg(t, 4), mode); }
void set_target(int t, uint32_t target) { timers_write(reg(t, 8), target); }
void set_count(int t, uint32_t count) { timers_write(reg(t, 0), count); }
uint32_t count_of(int t) { return timers_read(reg(t, 0)); }
uint32_t mode_of(int t) { return timers_read(reg(t, 4)); }  // clears bits 11 and 12

class RootCounters : public ::testing::Test {
protected:
    void SetUp() override {
        fake_reset();
        psx_video_timing_set_pal(0);
    }
    size_t irqs() const { return g_fake.irqs.size(); }
};

TEST_F(RootCounters, ResetAtTargetRepeatTwoIrqsIn250Cycles) {
    set_mode(0, 0x58);
    set_target(0, 100);
    timers_advance(250);
    ASSERT_EQ(irqs(), 2u);
    EXPECT_EQ(g_fake.irqs[0].bit, 4);
    EXPECT_EQ(g_fake.irqs[0].source, 0);
    EXPECT_EQ(count_of(0), 50u);
    EXPECT_EQ(g_timer_irq_fired[0], 2u);
    uint32_t mode = mode_of(0);
    EXPECT_TRUE(mode & TIMER_MODE_REACHED_TARGET);
    EXPECT_TRUE(mode & TIMER_MODE_IRQ_N);  // back high after each pulse
    EXPECT_FALSE(mode_of(0) & TIMER_MODE_REACHED_TARGET);  // cleared by the read
}

TEST_F(RootCounters, TargetZeroWithoutResetIsMetAtTheWrap) {
    set_mode(1, 0x40);
    set_target(1, 0);
    timers_advance(0xFFFF);
    EXPECT_EQ(mode_of(1) & 0x1800u, 0u);
    timers_advance(1);
    EXPECT_EQ(count_of(1), 0u);
    EXPECT_EQ(mode_of(1) & 0x1800u, 0x1800u);  // target and overflow reached together
}

TEST_F(RootCounters, OneShotFiresOnceAndClearsItsIrqBits) {
    set_mode(2, 0x18);  // reset and IRQ at target, one-shot
    set_target(2, 10);
    timers_advance(35);
    EXPECT_EQ(irqs(), 1u);
    EXPECT_EQ(g_fake.irqs[0].bit, 6);
    EXPECT_EQ(mode_of(2) & 0x30u, 0u);
    EXPECT_EQ(timers_cycles_to_irq(0xFFFFFFFFu), 0xFFFFFFFFu);  // nothing left to predict
    set_mode(2, 0x18);  // writing the mode arms it again
    timers_advance(10);
    EXPECT_EQ(irqs(), 2u);
}

TEST_F(RootCounters, ToggleModeRaisesOnEveryOtherEvent) {
    set_mode(0, 0xD8);  // toggle, repeat, IRQ and reset at target
    set_target(0, 5);
    timers_advance(5);
    EXPECT_EQ(irqs(), 1u);
    EXPECT_FALSE(mode_of(0) & TIMER_MODE_IRQ_N);  // the line stays low
    timers_advance(5);
    EXPECT_EQ(irqs(), 1u);  // the second event only sets bit 10 again
    EXPECT_TRUE(mode_of(0) & TIMER_MODE_IRQ_N);
    EXPECT_EQ(g_timer_irq_fired[0], 2u);
    timers_advance(5);
    EXPECT_EQ(irqs(), 2u);
}

TEST_F(RootCounters, OverflowIrq) {
    set_mode(1, 0x60);  // IRQ on overflow, repeat
    set_count(1, 0xFFF0);
    timers_advance(0xF);
    EXPECT_EQ(irqs(), 0u);
    timers_advance(1);
    ASSERT_EQ(irqs(), 1u);
    EXPECT_EQ(g_fake.irqs[0].bit, 5);
    EXPECT_EQ(g_fake.irqs[0].source, 1);
    EXPECT_TRUE(mode_of(1) & TIMER_MODE_REACHED_OVERFLOW);
    EXPECT_EQ(count_of(1), 0u);
}

TEST_F(RootCounters, ClockSources) {
    struct Case {
        int timer;
        uint32_t mode;
        uint32_t cycles;
        uint32_t count;
    } cases[] = {
        {0, 0x000, 1000, 1000},
        {0, 0x100, 4, 0},          // dot clock: every 5 cycles
        {0, 0x100, 5, 1},
        {0, 0x100, 1000, 200},
        {0, 0x200, 1000, 1000},    // bit 9 means nothing to timer 0
        {1, 0x000, 1000, 1000},
        {1, 0x100, 2145, 0},       // horizontal blank: one per NTSC line of 2,146
        {1, 0x100, 2146 * 3, 3},
        {2, 0x000, 1000, 1000},
        {2, 0x100, 1000, 1000},    // source 1 is the system clock for timer 2
        {2, 0x200, 1000, 125},     // sources 2 and 3: every 8 cycles
        {2, 0x300, 1007, 125},
    };
    for (const Case &c : cases) {
        SetUp();
        set_mode(c.timer, c.mode);
        timers_advance(c.cycles);
        EXPECT_EQ(count_of(c.timer), c.count) << "timer " << c.timer << " mode " << std::hex << c.mode;
    }
}

TEST_F(RootCounters, FractionsCarryAcrossAdvances) {
    set_mode(0, 0x100);
    for (int i = 0; i < 4; ++i) timers_advance(1);
    EXPECT_EQ(count_of(0), 0u);
    timers_advance(1);
    EXPECT_EQ(count_of(0), 1u);
    set_mode(2, 0x200);
    for (int i = 0; i < 23; ++i) timers_advance(1);
    EXPECT_EQ(count_of(2), 2u);
    psx_video_timing_set_pal(1);  // PAL lines are 2,157 cycles
    set_mode(1, 0x100);
    timers_advance(2156);
    EXPECT_EQ(count_of(1), 0u);
    timers_advance(1);
    EXPECT_EQ(count_of(1), 1u);
    psx_video_timing_set_pal(0);
}

TEST_F(RootCounters, RegisterInterface) {
    set_count(0, 0x12345);
    EXPECT_EQ(count_of(0), 0x2345u);
    set_target(1, 0xABCDE);
    EXPECT_EQ(timers_read(reg(1, 8)), 0xBCDEu);
    set_count(2, 77);
    set_mode(2, 0xFFFF);  // resets the count, keeps the writable bits, sets bit 10
    EXPECT_EQ(count_of(2), 0u);
    EXPECT_EQ(mode_of(2), 0x3FFu | 0x400u);
    EXPECT_EQ(timers_read(reg(0, 12)), 0u);
    EXPECT_EQ(timers_read(reg(0, 2)), 0u);
    EXPECT_EQ(timers_read(0x1F801130), 0u);
    EXPECT_EQ(timers_read(0x1F8010FC), 0u);
    timers_write(reg(0, 12), 5);  // ignored
    timers_write(0x1F801130, 5);
    set_target(0, 0x55);
    EXPECT_EQ(timers_read(0xBF801108), 0x55u);  // the KSEG1 alias decodes alike
}

TEST_F(RootCounters, CyclesToIrqTable) {
    struct Case {
        int timer;
        uint32_t mode, count, target, mask, expected;
    } cases[] = {
        {0, 0x10, 0, 100, 0x10, 100},
        {0, 0x10, 0, 100, 0x20, 0xFFFFFFFFu},        // its line is not in the mask
        {0, 0x00, 0, 100, 0x70, 0xFFFFFFFFu},        // no IRQ bits
        {0, 0x20, 0xFFF0, 100, 0x10, 0x10},          // overflow only
        {0, 0x30, 0xFFF0, 0xFFF8, 0x10, 8},          // the nearer of target and wrap
        {0, 0x30, 50, 20, 0x10, 0x10000 - 50},       // target behind: the wrap comes first
        {0, 0x110, 0, 3, 0x10, 15},                  // dot clock: 5 cycles a tick
        {1, 0x110, 0, 2, 0x20, 2 * 2146},            // hblank
        {2, 0x210, 0, 4, 0x40, 32},                  // system clock / 8
        {2, 0x10, 7, 7, 0x40, 0x10000},              // target equal to the count: a whole turn
    };
    for (const Case &c : cases) {
        SetUp();
        set_mode(c.timer, c.mode);
        set_count(c.timer, c.count);
        set_target(c.timer, c.target);
        EXPECT_EQ(timers_cycles_to_irq(c.mask), c.expected)
            << "timer " << c.timer << " mode " << std::hex << c.mode << " count " << c.count;
    }
    // The fraction already accumulated shortens the wait.
    SetUp();
    set_mode(0, 0x110);
    set_target(0, 3);
    timers_advance(2);
    EXPECT_EQ(timers_cycles_to_irq(0x10), 13u);
    // The smallest over the counters.
    SetUp();
    set_mode(0, 0x10);
    set_target(0, 500);
    set_mode(2, 0x10);
    set_target(2, 300);
    EXPECT_EQ(timers_cycles_to_irq(0xFFFFFFFFu), 300u);
    EXPECT_EQ(timers_cycles_to_irq(0x10), 500u);
}

// The prediction holds in pulse mode whenever the predicted event can
// happen: one cycle short raises nothing, one more raises it.
TEST_F(RootCounters, PredictionPropertyInPulseMode) {
    std::mt19937 rng(7);
    int checked = 0;
    for (int iter = 0; iter < 3000; ++iter) {
        SetUp();
        int t = (int)(rng() % 3);
        uint32_t mode = 0;
        if (rng() & 1) mode |= TIMER_MODE_RESET_AT_TARGET;
        if (rng() & 1) mode |= TIMER_MODE_REPEAT;
        uint32_t irq_bits = 1 + rng() % 3;  // target, overflow or both
        mode |= irq_bits << 4;
        mode |= (rng() % 4) << 8;  // any clock source
        set_mode(t, mode);
        uint16_t counts[3], targets[3];
        uint32_t modes[3], toggles[3], fractions[3];
        timers_get_snapshot(counts, modes, targets, toggles, fractions);
        counts[t] = (uint16_t)rng();
        targets[t] = (uint16_t)(rng() % 8 == 0 ? 0 : rng());
        uint32_t per_tick = t == 0 && (mode & 0x100) ? 5 : t == 1 && (mode & 0x100) ? 2146 : t == 2 && (mode & 0x200) ? 8 : 1;
        fractions[t] = per_tick > 1 ? rng() % per_tick : 0;
        timers_set_snapshot(counts, modes, targets, toggles, fractions);

        // Unreachable: reset at the target stops the counter short of the
        // wrap that an overflow-only IRQ waits for.
        uint32_t to_target = (uint16_t)(targets[t] - counts[t]);
        if (!to_target) to_target = 0x10000;
        uint32_t to_wrap = 0x10000u - counts[t];
        if ((mode & 0x38) == 0x28 && to_target < to_wrap) continue;

        uint32_t c = timers_cycles_to_irq(0x70);
        ASSERT_NE(c, 0xFFFFFFFFu);
        ASSERT_GT(c, 0u);
        // Advance c - 1 in uneven steps, as the device service does.
        uint32_t left = c - 1;
        while (left) {
            uint32_t n = 1 + rng() % (left < 200000 ? left : 200000);
            timers_advance(n);
            left -= n;
        }
        ASSERT_EQ(irqs(), 0u) << "iter " << iter << " timer " << t << " mode " << std::hex << mode;
        timers_advance(1);
        ASSERT_GE(irqs(), 1u) << "iter " << iter << " timer " << t << " mode " << std::hex << mode;
        for (const auto &irq : g_fake.irqs) EXPECT_EQ(irq.bit, 4 + t);
        ++checked;
    }
    EXPECT_GT(checked, 2000);
}

TEST_F(RootCounters, ToggleAndUnreachableEventsByCase) {
    // Toggle mode: the prediction is the next event, which raises only every
    // other time.
    set_mode(0, 0xD8);
    set_target(0, 40);
    timers_advance(timers_cycles_to_irq(0x10));
    EXPECT_EQ(irqs(), 1u);
    EXPECT_EQ(timers_cycles_to_irq(0x10), 40u);
    timers_advance(40);
    EXPECT_EQ(irqs(), 1u);  // predicted, but the line only went high again

    // Reset at target with an overflow-only IRQ: the predicted wrap never comes.
    SetUp();
    set_mode(1, 0x68);
    set_target(1, 100);
    uint32_t c = timers_cycles_to_irq(0x20);
    EXPECT_EQ(c, 0x10000u);
    timers_advance(c + 1000);
    EXPECT_EQ(irqs(), 0u);
    EXPECT_FALSE(mode_of(1) & TIMER_MODE_REACHED_OVERFLOW);
}

TEST_F(RootCounters, SnapshotSectionRoundTripsAtItsExactSize) {
    set_mode(0, 0x158);
    set_target(0, 0x1234);
    set_mode(1, 0xD8);
    set_target(1, 15);
    set_mode(2, 0x210);
    timers_advance(13);  // fractions carry over ...
    timers_advance(7);   // ... and timer 1 toggles once, at 15
    ASSERT_EQ(timers_snapshot_bytes(), 48u);
    uint8_t section[48];
    ASSERT_EQ(timers_snapshot_write(section, sizeof section), 1);
    // Layout: u16 count[3] at 0, u32 mode[3] at 6, u16 target[3] at 18, u32
    // toggle[3] at 24, u32 fraction[3] at 36.
    EXPECT_EQ(section[0] | (section[1] << 8), 4);      // timer 0: 20 cycles / 5
    EXPECT_EQ(section[18] | (section[19] << 8), 0x1234);
    EXPECT_EQ(section[24 + 4], 1);                     // timer 1's toggle line
    EXPECT_EQ(section[36 + 8], 20 % 8);                // timer 2's fraction
    EXPECT_EQ(section[6] | (section[7] << 8), 0x558);  // timer 0's mode with bit 10

    uint8_t live[48];
    timers_init();
    set_mode(2, 0x18);
    ASSERT_EQ(timers_snapshot_write(live, sizeof live), 1);
    for (uint32_t len : {0u, 12u, 47u, 49u, 96u}) {
        EXPECT_EQ(timers_snapshot_read(section, len), 0) << len;
        uint8_t now[48];
        timers_snapshot_write(now, sizeof now);
        EXPECT_EQ(std::memcmp(now, live, 48), 0) << "refused section of " << len << " bytes changed the counters";
    }
    uint8_t bad[48];
    std::memcpy(bad, section, 48);
    bad[24] = 2;  // a toggle line of 2
    EXPECT_EQ(timers_snapshot_read(bad, 48), 0);
    std::memcpy(bad, section, 48);
    bad[7] = 0x20;  // a mode bit no counter has
    EXPECT_EQ(timers_snapshot_read(bad, 48), 0);

    ASSERT_EQ(timers_snapshot_read(section, 48), 1);
    uint8_t again[48];
    timers_snapshot_write(again, sizeof again);
    EXPECT_EQ(std::memcmp(again, section, 48), 0);
    EXPECT_EQ(count_of(0), 4u);
}

TEST(VideoTiming, SwitchingStandards) {
    psx_video_timing_set_pal(0);
    int generation = psx_video_timing_generation();
    EXPECT_EQ(psx_video_timing_set_pal(1), 1);
    EXPECT_EQ(psx_video_timing_set_pal(1), 0);
    EXPECT_EQ(psx_video_timing_is_pal(), 1);
    EXPECT_EQ(g_psx_vblank_cycles, 677376u);
    EXPECT_EQ(g_psx_hblank_cycles, 2157u);
    EXPECT_EQ(g_psx_lines_per_frame, 314u);
    EXPECT_EQ(psx_video_timing_generation(), generation + 1);
    EXPECT_EQ(psx_video_timing_set_pal(0), 1);
    EXPECT_EQ(g_psx_vblank_cycles, 564480u);
    EXPECT_EQ(g_psx_hblank_cycles, 2146u);
    EXPECT_EQ(g_psx_lines_per_frame, 263u);
    EXPECT_EQ(psx_video_timing_generation(), generation + 2);
}

}  // namespace
