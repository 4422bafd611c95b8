// The one-deep command queue and second responses: a second response waits
// for the acknowledge of the first and is set inside it; a command written
// behind an outstanding interrupt runs inside the acknowledge with the
// parameters written before it; a later one replaces it; any new command
// cancels a scheduled second response.
#include "cdrom_world.h"

using namespace cdtest;

namespace {

class Queue : public CdromWorld {};

constexpr uint8_t kBusy = 0x80;

TEST_F(Queue, ASecondResponseDueBehindTheFirstIsSetInsideTheAcknowledge) {
    command(0x09);  // Pause while idle: INT2 due 5,000 cycles on
    run(kPresent + 700);
    EXPECT_EQ(flag(), 3u) << "the first is still outstanding";
    EXPECT_EQ(cdrom_cycles_to_irq(0xFF), 0xFFFFFFFFu) << "presented, waiting for the acknowledge: no event";
    EXPECT_EQ(response(), (Bytes{0x02}));
    i_stat = 0;
    acknowledge(0x07);
    EXPECT_EQ(flag(), 2u) << "inside the acknowledging write";
    EXPECT_EQ(response(), (Bytes{0x02}));
    EXPECT_EQ(cdrom_cycles_to_irq(0xFF), kPresent);
    run(kPresent - 1);
    EXPECT_FALSE(irq2());
    run(1);
    EXPECT_TRUE(irq2());
}

TEST_F(Queue, AQueuedCommandRunsInsideTheAcknowledgeWithTheParametersWrittenBeforeIt) {
    command(0x01);                      // INT3 outstanding
    command(0x02, {0x00, 0x02, 0x16});  // Setloc LBA 16, queued
    EXPECT_TRUE(status() & kBusy);
    EXPECT_EQ(status() & 0x08, 0x08u) << "its parameters went with it";
    EXPECT_EQ(cdrom_get_setloc_lba(), -1) << "not run yet";
    params({0x00, 0x02, 0x30});         // written after it: LBA 30
    EXPECT_EQ(response(), (Bytes{0x02})) << "Getstat's response is still the one readable";
    acknowledge();
    EXPECT_FALSE(status() & kBusy);
    EXPECT_EQ(cdrom_get_setloc_lba(), 16);
    EXPECT_EQ(flag(), 3u) << "Setloc's own INT3";
    EXPECT_EQ(response(), (Bytes{0x02}));
    EXPECT_EQ(status() & 0x08, 0x08u) << "the later parameters are gone";
}

TEST_F(Queue, ASecondQueuedCommandReplacesTheFirst) {
    command(0x01);
    command(0x02, {0x00, 0x02, 0x16});
    command(0x19, {0x20});  // Test 0x20 in its place
    acknowledge();
    EXPECT_EQ(response(), (Bytes{0x94, 0x09, 0x19, 0xC0}));
    EXPECT_EQ(cdrom_get_setloc_lba(), -1) << "the replaced Setloc never ran";
    acknowledge();
    EXPECT_FALSE(status() & kBusy);
    EXPECT_EQ(flag(), 0u);
}

TEST_F(Queue, AQueuedCommandWaitsBehindADueSecondResponse) {
    command(0x09);  // Pause: INT3 now, INT2 due in 5,000
    command(0x13);  // GetTN, queued
    run(kPresent * 2);
    EXPECT_TRUE(status() & kBusy) << "the second response is due but the flag is set";
    acknowledge();
    EXPECT_EQ(flag(), 2u) << "the second response came first";
    EXPECT_TRUE(status() & kBusy);
    acknowledge();
    EXPECT_EQ(flag(), 3u);
    EXPECT_EQ(response(), (Bytes{0x02, 0x01, 0x02}));
}

struct Cancel {
    const char *name;
    uint8_t cmd;
    uint32_t delay;  // of its second response
};
void PrintTo(const Cancel &c, std::ostream *os) { *os << c.name; }

class Cancelled : public CdromWorld, public ::testing::WithParamInterface<Cancel> {};

TEST_P(Cancelled, ANewCommandCancelsTheScheduledSecondResponse) {
    const Cancel &c = GetParam();
    command(c.cmd);
    acknowledge();
    run(c.delay - 1);
    ASSERT_EQ(flag(), 0u);
    command(0x01);  // Getstat, one cycle before the second response
    acknowledge();
    EXPECT_EQ(cdrom_cycles_to_irq(0xFF), 0xFFFFFFFFu) << "nothing scheduled any more";
    run(uint64_t(c.delay) * 2);
    EXPECT_EQ(flag(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Commands, Cancelled,
                         ::testing::Values(Cancel{"Pause", 0x09, 5000}, Cancel{"GetID", 0x1A, 33868},
                                           Cancel{"SeekL", 0x15, 2048}, Cancel{"Init", 0x0A, 131072}),
                         [](const ::testing::TestParamInfo<Cancel> &i) { return std::string(i.param.name); });

} // namespace
