// The sector ring and its word port: the slot's form in normal and
// whole-sector mode from raw and 2,048-byte images, the word count DMA
// takes for a block size of 0, what the port answers near a slot's end,
// the request register's rewind, INT1 deferred behind another interrupt,
// and the last-sector record GetlocL reads.
#include "stream_world.h"

using namespace streamtest;

namespace {

// Words of the current slot through the DMA port, as bytes.
Bytes take_words(uint32_t count) {
    Bytes out;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t w = cdrom_dma_read();
        for (int b = 0; b < 4; ++b) out.push_back(uint8_t(w >> (8 * b)));
    }
    return out;
}

class Ring : public StreamWorld {
protected:
    // The first sector of a stream from `lba` in `mode`, its INT1 taken and
    // the data wanted.
    void first_sector(uint32_t lba, uint8_t mode) {
        start_read(lba, mode);
        ASSERT_TRUE(step_until([] { return flag() == 1; }));
        acknowledge();
        request(0x80);
    }
};

TEST_F(Ring, NormalModeHoldsTheUserData) {
    first_sector(16, kModeDouble);
    EXPECT_EQ(cdrom_dma_sector_word_count(), 512u);
    EXPECT_EQ(take_words(512), user_data(16));
    EXPECT_EQ(cdrom_dma_ready(), 0);
}

TEST_F(Ring, WholeSectorsOfARawImageAreBytes12To2351) {
    first_sector(16, kModeDouble | 0x20);
    EXPECT_EQ(cdrom_dma_sector_word_count(), 585u);
    const Bytes raw = raw_sector(16, data_subheader(16));
    EXPECT_EQ(take_words(585), Bytes(raw.begin() + 12, raw.end()));
}

// 00:02:16 in BCD, mode 2, eight zero bytes where a subheader would be,
// then the user data: 2,060 bytes.
TEST_F(Ring, WholeSectorsOfA2048ByteImageGetAHeaderOfTheirPosition) {
    mount(cooked);
    first_sector(16, kModeDouble | 0x20);
    EXPECT_EQ(cdrom_dma_sector_word_count(), 515u);
    Bytes want = {0x00, 0x02, 0x16, 0x02, 0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes user = user_data(16);
    want.insert(want.end(), user.begin(), user.end());
    EXPECT_EQ(take_words(515), want);
}

TEST_F(Ring, AnEmptySlotCounts585WordsInWholeSectorModeElse512) {
    const std::pair<uint8_t, uint32_t> cases[] = {{0x00, 512}, {0x80, 512}, {0x20, 585}, {0xA0, 585}};
    for (const auto &[mode, words] : cases) {
        acked_command(0x0E, {mode});
        EXPECT_EQ(cdrom_dma_sector_word_count(), words) << "mode 0x" << std::hex << int(mode);
    }
}

TEST_F(Ring, AWordIsNotTakenWhenOnlyThreeBytesRemain) {
    first_sector(16, kModeDouble);
    const Bytes user = user_data(16);
    EXPECT_EQ(reg_read(2), user[0]);  // one byte through the data register
    EXPECT_EQ(take_words(511), Bytes(user.begin() + 1, user.begin() + 2045));
    EXPECT_EQ(cdrom_dma_ready(), 0);
    EXPECT_EQ(cdrom_dma_read(), 0u);
    EXPECT_EQ(status() & 0x40, 0x40) << "bytes remain";
    for (int i = 2045; i < 2048; ++i) EXPECT_EQ(reg_read(2), user[size_t(i)]) << "the read position stayed";
    EXPECT_EQ(status() & 0x40, 0);
    EXPECT_EQ(reg_read(2), 0);
}

TEST_F(Ring, RequestBit7ClearRewindsTheSector) {
    first_sector(16, kModeDouble);
    const Bytes first = take_words(100);
    request(0x00);
    EXPECT_EQ(cdrom_dma_ready(), 0) << "the guest does not want data";
    EXPECT_EQ(cdrom_dma_read(), 0u);
    EXPECT_EQ(status() & 0x40, 0);
    request(0x80);
    EXPECT_EQ(take_words(100), first);
}

// The sector due while Getstat's INT3 is outstanding becomes the current
// slot at once; its INT1 is set 500 cycles after the acknowledge and
// reaches I_STAT 5,000 cycles after that.
TEST_F(Ring, ASectorDueWhileAnotherInterruptIsOutstandingDefersItsInt1) {
    const uint64_t at = start_read(16, kModeDouble);
    run_to(at + 2 * kDouble - 1000);
    ASSERT_EQ(cdrom_get_delivered_lba(), -1);
    command(0x01);
    run_to(at + 2 * kDouble + 1000);
    ASSERT_EQ(cdrom_get_delivered_lba(), 16);
    EXPECT_EQ(flag(), 3);
    request(0x80);
    const Bytes user = user_data(16);
    EXPECT_EQ(take_words(4), Bytes(user.begin(), user.begin() + 16)) << "the current slot";
    request(0x00);

    i_stat = 0;
    const uint64_t acked = now();
    acknowledge();
    EXPECT_EQ(flag(), 0);
    ASSERT_TRUE(step_until([] { return flag() == 1; }));
    EXPECT_EQ(now() - acked, 500u);
    EXPECT_EQ(response(), Bytes{0x22});
    ASSERT_TRUE(step_until(irq2));
    EXPECT_EQ(now() - acked, 5500u);
}

// A guest that never acknowledges keeps getting sectors: each replaces the
// deferred INT1 (counted lost) and becomes the current slot.
TEST_F(Ring, ANeverAcknowledgedStreamMovesTheCurrentSlotToTheNewestSector) {
    const CdromStreamCounters before = g_cdrom_stream_counters;
    start_read(16, kModeDouble);
    step_until([] { return cdrom_get_delivered_lba() == 19; });
    EXPECT_EQ(flag(), 1) << "the first sector's INT1, still set";
    EXPECT_EQ(g_cdrom_stream_counters.int1_pended - before.int1_pended, 3u);
    EXPECT_EQ(g_cdrom_stream_counters.int1_lost - before.int1_lost, 2u);
    request(0x80);
    EXPECT_EQ(take_words(512), user_data(19));
}

// A delivery into a slot the guest has not read counts as dropped.
TEST_F(Ring, ASlotOverwrittenUnreadIsCountedAsDropped) {
    const CdromStreamCounters before = g_cdrom_stream_counters;
    start_read(16, kModeDouble);
    // Nine sectors, every INT1 taken, none of the data: the ninth lands in
    // the first sector's slot, which was never read.
    for (uint32_t lba = 16; lba < 25; ++lba) {
        ASSERT_TRUE(step_until([] { return flag() == 1; }));
        acknowledge();
    }
    EXPECT_EQ(g_cdrom_stream_counters.ring_dropped - before.ring_dropped, 1u);
    EXPECT_EQ(g_cdrom_stream_counters.dataready_fires - before.dataready_fires, 9u);
}

class RingSubheaders : public Ring {
protected:
    CdSubheader subheader_of(uint32_t lba) override {
        return lba == 20 ? CdSubheader{3, 5, 0x48, 0x01} : data_subheader(lba);
    }
};

// 00:02:20, the header's mode byte, then file, channel, submode and coding.
TEST_F(RingSubheaders, GetlocLAfterARawMode2SectorAnswersItsHeaderAndSubheader) {
    first_sector(20, kModeDouble);
    EXPECT_EQ(acked_command(0x10), (Bytes{0x00, 0x02, 0x20, 0x02, 3, 5, 0x48, 0x01}));
}

TEST_F(Ring, GetlocLAfterASectorOfA2048ByteImageAnswersModeTwoAndNoSubheader) {
    mount(cooked);
    first_sector(20, kModeDouble);
    EXPECT_EQ(acked_command(0x10), (Bytes{0x00, 0x02, 0x20, 0x02, 0, 0, 0, 0}));
}

} // namespace
