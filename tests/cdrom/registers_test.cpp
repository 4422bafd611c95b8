// The register file: the status register's bits, the parameter and
// response FIFOs and their limits, the interrupt enable and flag banks of
// register 3, partial acknowledges, and what cdrom_init resets and keeps.
#include "cdrom_world.h"

#include "cdrom/cdrom_state.h"

using namespace cdtest;

namespace {

class Registers : public CdromWorld {};

constexpr uint8_t kParamEmpty = 0x08, kParamNotFull = 0x10, kResponse = 0x20, kBusy = 0x80;

TEST_F(Registers, StatusShowsTheIndexAndTheParameterFifo) {
    EXPECT_EQ(status(), kParamEmpty | kParamNotFull);
    for (uint8_t i = 0; i < 4; ++i) {
        select_bank(i | 0xFC);  // only bits 0-1 are the index
        EXPECT_EQ(status() & 3u, i);
    }
    select_bank(0);
    reg_write(2, 0x11);
    EXPECT_EQ(status(), kParamNotFull) << "one parameter: neither empty nor full";
    for (int i = 1; i < 16; ++i) reg_write(2, uint8_t(i));
    EXPECT_EQ(status(), 0u) << "sixteen parameters: full";
}

TEST_F(Registers, StatusCountsTheResponseBytesLeft) {
    command(0x0F);  // Getparam: five bytes
    ASSERT_EQ(flag(), 3u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(status() & kResponse) << "before byte " << i;
        reg_read(1);
    }
    EXPECT_FALSE(status() & kResponse);
}

TEST_F(Registers, StatusBit7ShowsAQueuedCommandAndBit2IsNeverSet) {
    command(0x01);
    EXPECT_FALSE(status() & kBusy) << "the command ran at once";
    command(0x01);  // behind the outstanding INT3
    EXPECT_TRUE(status() & kBusy);
    EXPECT_FALSE(status() & 0x04);
    acknowledge();
    EXPECT_FALSE(status() & kBusy) << "it ran inside the acknowledge";
    for (uint8_t i = 0; i < 4; ++i) {
        select_bank(i);
        for (int n = 0; n < 17; ++n) {
            EXPECT_FALSE(status() & 0x04) << "bank " << int(i) << ", " << n << " parameters";
            reg_write(2, 0x00);
        }
    }
}

TEST_F(Registers, TheSeventeenthParameterIsDropped) {
    // 00:02:16 (LBA 16), thirteen more, then one that would overwrite the
    // first of a ring.
    params({0x00, 0x02, 0x16});
    for (int i = 0; i < 13; ++i) reg_write(2, 0x55);
    EXPECT_EQ(status() & (kParamEmpty | kParamNotFull), 0u);
    reg_write(2, 0x99);
    EXPECT_EQ(status() & (kParamEmpty | kParamNotFull), 0u);
    command(0x02);  // Setloc takes the first three
    EXPECT_EQ(cdrom_get_setloc_lba(), 16);
    EXPECT_EQ(status() & kParamEmpty, kParamEmpty) << "the command consumed them all";
}

TEST_F(Registers, ResponseReadsPastTheEndReturnZeroWithoutWrapping) {
    command(0x10);  // GetlocL: eight bytes, the first 0x00, the fourth 0x02
    Bytes reads;
    for (int i = 0; i < 17; ++i) reads.push_back(reg_read(1));
    EXPECT_EQ(reads, (Bytes{0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(Registers, Acknowledge0x40EmptiesTheParameterFifoEvenWithNoFlagToClear) {
    params({0x01, 0x02, 0x03});
    ASSERT_EQ(flag(), 0u);
    acknowledge(0x40);
    EXPECT_EQ(status() & kParamEmpty, kParamEmpty);
    // With a flag outstanding, bit 6 alone leaves the flag.
    command(0x01);
    params({0x01});
    acknowledge(0x40);
    EXPECT_EQ(flag(), 3u);
    EXPECT_EQ(status() & kParamEmpty, kParamEmpty);
}

TEST_F(Registers, Register3ReadsTheEnableInBanks0And2AndTheFlagOrE0InBanks1And3) {
    enable_irqs(0xFD);  // five bits are kept
    command(0x01);      // INT3
    const uint8_t expected[4] = {0x1D, 0xE3, 0x1D, 0xE3};
    for (uint8_t bank = 0; bank < 4; ++bank) {
        select_bank(bank);
        EXPECT_EQ(reg_read(3), expected[bank]) << "bank " << int(bank);
    }
    acknowledge();
    select_bank(3);
    EXPECT_EQ(reg_read(3), 0xE0);
}

TEST_F(Registers, APartialAcknowledgeLeavesTheOtherFlagBits) {
    command(0x01);  // INT3 = bits 0 and 1
    run(kPresent);
    ASSERT_TRUE(irq2());
    i_stat = 0;
    acknowledge(0x01);
    EXPECT_EQ(flag(), 2u);
    run(kPresent * 2);
    EXPECT_FALSE(irq2()) << "the remaining bits were presented already";
    acknowledge(0x02);
    EXPECT_EQ(flag(), 0u);
}

TEST_F(Registers, InitResetsTheControllerAndSetsTheStatusByDisc) {
    // Dirty everything that cdrom_init resets.
    cdrom_set_speed(4);
    command(0x0E, {0x80});        // Setmode: double speed
    acknowledge();
    command(0x0D, {0x01, 0x02});  // Setfilter
    acknowledge();
    command(0x02, {0x00, 0x02, 0x16});
    acknowledge();
    command(0x09);                // Pause: a second response scheduled
    command(0x01);                // queued
    enable_irqs(0x03);
    params({0x01, 0x02});
    select_bank(2);
    ASSERT_NE(cdrom_cycles_to_irq(0xFF), 0xFFFFFFFFu);

    cdrom_init(nullptr);
    EXPECT_EQ(status(), kParamEmpty | kParamNotFull) << "index 0, FIFOs empty, nothing queued";
    EXPECT_EQ(flag(), 0u);
    select_bank(0);
    EXPECT_EQ(reg_read(3), 0x1F) << "every interrupt enabled";
    EXPECT_EQ(cdrom_cycles_to_irq(0xFF), 0xFFFFFFFFu) << "no second response, no interrupt";
    EXPECT_EQ(cdrom_get_setloc_lba(), -1);
    command(0x0F);  // Getparam: status, mode, 0, filter file, channel
    EXPECT_EQ(response(), (Bytes{0x02, 0x00, 0x00, 0x00, 0x00})) << "motor on with the disc kept";
    acknowledge();
    command(0x08);  // Stop: its second response at the boot speed again
    acknowledge();
    const uint64_t stopped = now();
    run(30000 - 1);
    EXPECT_EQ(flag(), 0u);
    run(1);
    EXPECT_EQ(flag(), 2u) << "30,000 cycles at divisor 1, " << now() - stopped;
}

TEST_F(Registers, InitWithANullPathKeepsTheImageAndWithABadOneEmptiesTheDrive) {
    cdrom_init(nullptr);
    EXPECT_EQ(cdrom_has_disc(), 1);
    command(0x13);  // GetTN: the disc's two tracks
    EXPECT_EQ(response(), (Bytes{0x02, 0x01, 0x02}));

    eject();
    EXPECT_EQ(cdrom_has_disc(), 0);
    command(0x0F);
    EXPECT_EQ(response().at(0), 0x10) << "shell open without a disc";
    cdrom_init(nullptr);
    EXPECT_EQ(cdrom_has_disc(), 0);
}

TEST_F(Registers, InitKeepsTheCdAudioVolumes) {
    const uint8_t writes[4][3] = {{2, 2, 0x11}, {3, 2, 0x22}, {2, 3, 0x33}, {1, 3, 0x44}};
    for (const auto &w : writes) {  // register, bank, value
        select_bank(w[1]);
        reg_write(w[0], w[2]);
    }
    select_bank(3);
    reg_write(3, 0x20);  // apply
    reg_write(2, 0x55);  // a new pending right-to-left, not applied
    cdrom_init(nullptr);
    EXPECT_EQ(Bytes(g_cdrom_volumes.decode, g_cdrom_volumes.decode + 4), (Bytes{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(Bytes(g_cdrom_volumes.pending, g_cdrom_volumes.pending + 4), (Bytes{0x11, 0x22, 0x55, 0x44}));
    // Register 3 in bank 3 without bit 5 applies nothing.
    select_bank(3);
    reg_write(3, 0x1F);
    EXPECT_EQ(g_cdrom_volumes.decode[0], 0x11);
}

} // namespace
