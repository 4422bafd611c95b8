// Interrupt presentation through the real interrupt controller: the flag
// and the response are there at once, I_STAT bit 2 follows 5,000 cycles
// later; the device service's distance to it; a masked flag is never
// presented until it is enabled; a presented interrupt is no event while
// the guest leaves it unacknowledged.
#include "cdrom_world.h"

#include "core/psx_cycles.h"

using namespace cdtest;

namespace {

class Presentation : public CdromWorld {};

TEST_F(Presentation, AResponseIsReadableAtOnceAndReachesIStat5000CyclesLater) {
    command(0x01);  // Getstat
    EXPECT_EQ(flag(), 3u);
    EXPECT_EQ(cdrom_cycles_to_irq(0xFF), kPresent);
    run(kPresent - 1);
    EXPECT_FALSE(irq2()) << "at 4,999 cycles";
    EXPECT_EQ(cdrom_cycles_to_irq(0xFF), 1u);
    EXPECT_EQ(response(), (Bytes{0x02})) << "read while not yet presented";
    run(1);
    EXPECT_TRUE(irq2()) << "at 5,000 cycles";
}

TEST_F(Presentation, TheDistanceCountsOnlyWithLine2InTheMask) {
    command(0x01);
    EXPECT_EQ(cdrom_cycles_to_irq(0), 0xFFFFFFFFu) << "an interrupt is due, line 2 not asked for";
    EXPECT_EQ(cdrom_cycles_to_irq(~(1u << PSX_IRQ_CDROM)), 0xFFFFFFFFu);
    EXPECT_EQ(cdrom_cycles_to_irq(1u << PSX_IRQ_CDROM), kPresent);
    run(1234);
    EXPECT_EQ(cdrom_cycles_to_irq(0xFF), kPresent - 1234);
    acknowledge();
    EXPECT_EQ(cdrom_cycles_to_irq(0xFF), 0xFFFFFFFFu) << "acknowledged before it was presented";
    run(10000);
    EXPECT_FALSE(irq2());
}

TEST_F(Presentation, AMaskedFlagIsSetButNotPresentedUntilEnabled) {
    enable_irqs(0x00);
    command(0x01);
    EXPECT_EQ(flag(), 3u);
    EXPECT_EQ(cdrom_cycles_to_irq(0xFF), 0xFFFFFFFFu);
    run(100000);
    EXPECT_FALSE(irq2());
    EXPECT_EQ(response(), (Bytes{0x02}));
    enable_irqs(0x04);  // INT4 only: still masked for code 3
    run(100);
    EXPECT_FALSE(irq2());
    enable_irqs(0x01);  // shares bit 0 with code 3
    EXPECT_EQ(cdrom_cycles_to_irq(0xFF), 0u) << "its time has passed: the next check presents it";
    EXPECT_FALSE(irq2());
    run(1);
    EXPECT_TRUE(irq2());
}

TEST_F(Presentation, EachInterruptIsPresentedOnceUntilAcknowledged) {
    command(0x01);
    run(kPresent);
    ASSERT_TRUE(irq2());
    i_stat = 0;  // the guest clears I_STAT but not the drive
    run(50000);
    EXPECT_FALSE(irq2());
    acknowledge();
    command(0x01);
    run(kPresent);
    EXPECT_TRUE(irq2()) << "the next interrupt is presented again";
}

// Once handed to I_STAT an interrupt has nothing more to do until the guest
// acknowledges it, however long that takes (a polled guest that never reads
// the end of a track): no distance of 0, with or without a second response
// come due behind it.
struct Unacknowledged {
    const char *name;
    uint8_t cmd;
    uint32_t second;  // cycles from the presentation to a second response not yet due
    uint32_t wait;    // after the presentation, past any second response
};

class PresentedInterrupt : public CdromWorld, public ::testing::WithParamInterface<Unacknowledged> {};

TEST_P(PresentedInterrupt, IsNoEventUntilAcknowledged) {
    const Unacknowledged &c = GetParam();
    command(c.cmd);
    run(kPresent);
    ASSERT_TRUE(irq2());
    EXPECT_EQ(cdrom_cycles_to_irq(0xFF), c.second ? c.second : 0xFFFFFFFFu)
        << "presented, waiting for the acknowledge: only a second response to come counts";
    run(c.wait);
    EXPECT_EQ(cdrom_cycles_to_irq(0xFF), 0xFFFFFFFFu) << "still waiting after " << c.wait << " cycles";
    EXPECT_EQ(flag(), 3u);
    i_stat = 0;
    acknowledge();
    const uint8_t second = flag();
    EXPECT_EQ(cdrom_cycles_to_irq(0xFF), second ? kPresent : 0xFFFFFFFFu)
        << "a second response due behind it is set by the acknowledge and presented anew";
    run(kPresent);
    EXPECT_EQ(irq2(), second != 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PresentedInterrupt,
                         ::testing::Values(Unacknowledged{"Getstat", 0x01, 0, 2000000},
                                           Unacknowledged{"Pause", 0x09, 0, 20000},
                                           Unacknowledged{"Init", 0x0A, 131072 - kPresent, 400000}),
                         [](const auto &info) { return std::string(info.param.name); });

// Through the bus and the clock: the device service's next point stays far
// off while a presented interrupt waits, and the acknowledge brings it in.
TEST_F(Presentation, AnUnacknowledgedInterruptLeavesTheServicePointFarOff) {
    psx_cycles_reset_for_boot();
    psx_write_byte(CDROM_REG_BASE, 0);
    psx_write_byte(CDROM_REG_BASE + 1, 0x01);
    const uint64_t written = psx_get_cycle_count();
    while (psx_get_cycle_count() < written + kPresent) psx_advance_cycles(1);
    ASSERT_TRUE(irq2());
    psx_advance_cycles(1);
    EXPECT_EQ(cdrom_cycles_to_irq(0xFF), 0xFFFFFFFFu);
    EXPECT_GT(psx_next_service_cycle, psx_get_cycle_count() + 1000)
        << "the service point is " << psx_next_service_cycle - psx_get_cycle_count() << " cycles on";
    psx_write_byte(CDROM_REG_BASE, 1);
    psx_write_byte(CDROM_REG_BASE + 3, 0x07);
    psx_write_byte(CDROM_REG_BASE, 0);
    psx_write_byte(CDROM_REG_BASE + 1, 0x01);
    EXPECT_EQ(psx_next_service_cycle, psx_get_cycle_count() + kPresent) << "the next command's presentation";
}

// Through the bus and the clock: the command write pulls the service point
// in, and I_STAT bit 2 is set on the 5,000th cycle with no further access.
TEST_F(Presentation, ThroughTheBusAndClockTheBitIsSetOnItsCycle) {
    psx_cycles_reset_for_boot();
    psx_write_byte(CDROM_REG_BASE, 0);
    psx_write_byte(CDROM_REG_BASE + 1, 0x01);
    const uint64_t written = psx_get_cycle_count();
    while (psx_get_cycle_count() < written + kPresent - 1) psx_advance_cycles(1);
    EXPECT_FALSE(irq2());
    psx_advance_cycles(1);
    EXPECT_TRUE(irq2()) << "set at cycle " << psx_get_cycle_count() - written << " after the write";
    EXPECT_EQ(psx_read_byte(CDROM_REG_BASE + 1), 0x02u);
}

} // namespace
