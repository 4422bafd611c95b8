// The card read summary over the real serial port and a card image the
// test writes itself, and the card data-write watch through the bus's RAM
// stores, with the store-observer bit it keeps for translated code.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/psx_runtime.h"
#include "debug/card_read_summary.h"
#include "debug/store_observer.h"
#include "tests/memcard/card_world.h"

namespace {

using card_test::Bytes;

// Sends read commands through the card port and compares what the summary kept with the image the
// fixture wrote, then makes stores of three widths on the bus to see which one an armed watch
// keeps. The summary, the watch and the observer bits are shared by the whole process, so SetUp
// empties both recorders once the card is up and TearDown resets the watch before the base class
// finishes. The summary hands out a pointer to its live records, so a test sees later changes
// through a pointer it fetched once.
class CardRecords : public card_test::CardWorld {
protected:
    void SetUp() override {
        CardWorld::SetUp();
        // card 1: formatted, sector 100 erased; byte i of sector s is
        // s + i elsewhere past the directory, so every read is its own
        image_ = card_test::formatted_reference();
        // The value is s * 3 + i cut to eight bits: sector 230 starts at 690, stored as 178.
        for (size_t s = 64; s < 1024; ++s)
            for (size_t i = 0; i < 128; ++i) image_[s * 128 + i] = uint8_t(s * 3 + i);
        // Runs after the loop above, which also fills sector 100 and would otherwise undo the
        // erased state.
        for (size_t i = 0; i < 128; ++i) image_[100 * 128 + i] = 0xFF;
        // Both images are on disk before memcard_init gets the folder.
        write_bytes(card_path(0), image_);
        write_bytes(card_path(1), card_test::formatted_reference());
        ::testing::internal::CaptureStderr();
        memcard_init(dir().c_str());
        ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(memcard_is_present(0), 1);
        card_read_summary_reset();
        card_data_writes_reset();
    }
    void TearDown() override {
        card_data_writes_reset();
        CardWorld::TearDown();
    }
    void read_sector(uint16_t sector) { card_test::command(card::read_command(sector)); }
    Bytes image_;
};

TEST_F(CardRecords, TheSummaryHoldsTheFirst32ReadsUntilAReset) {
    // The record copies these two globals at the time of the read, so they are set just before it
    // and cleared straight after.
    g_debug_current_func_addr = 0x80031000u;
    g_debug_last_store_pc = 0x80031044u;
    read_sector(100);
    g_debug_current_func_addr = g_debug_last_store_pc = 0;
    CardReadRecord *records = nullptr;
    ASSERT_EQ(card_read_summary_get(&records), 1);
    const CardReadRecord &r = records[0];
    EXPECT_EQ(r.seq, 0u);
    EXPECT_EQ(r.sector, 100u);
    EXPECT_EQ(r.slot, 0u);
    EXPECT_EQ(r.command, 'R');
    EXPECT_EQ(r.checksum, card::checksum(100, card_test::sector_of(image_, 100)));
    EXPECT_EQ(r.func, 0x80031000u);
    EXPECT_EQ(r.store_pc, 0x80031044u);
    EXPECT_EQ(r.dest, 0u);
    // Sector 100 starts at byte 100 * 128 = 12800; the first 16 bytes of the sector are compared.
    EXPECT_EQ(Bytes(r.data, r.data + 16), Bytes(image_.begin() + 12800, image_.begin() + 12816));
    card_read_summary_set_dest(0x80100000u);
    EXPECT_EQ(records[0].dest, 0x80100000u) << "the newest record's destination";

    // Sectors 200 to 230 are 31 reads, which with sector 100 make 32, so index 31 holds sector
    // 230.
    for (uint16_t s = 200; s < 231; ++s) read_sector(s);
    // A null pointer asks for the count alone; records still points at the same storage.
    ASSERT_EQ(card_read_summary_get(nullptr), 32);
    EXPECT_EQ(records[31].seq, 31u);
    EXPECT_EQ(records[31].sector, 230u);
    EXPECT_EQ(Bytes(records[31].data, records[31].data + 16),
              Bytes(image_.begin() + 230 * 128, image_.begin() + 230 * 128 + 16));
    EXPECT_GE(records[31].cycle, records[0].cycle);
    read_sector(300);  // the 33rd: not recorded
    EXPECT_EQ(card_read_summary_get(nullptr), 32);
    EXPECT_EQ(records[31].sector, 230u);

    card_read_summary_reset();
    EXPECT_EQ(card_read_summary_get(nullptr), 0);
    card_read_summary_set_dest(0x1234u);  // none held: nothing
    // This record's destination was 0x80100000 before the reset, so zero shows both that the reset
    // cleared it and that the call above left it alone.
    EXPECT_EQ(records[0].dest, 0u);
    read_sector(301);
    ASSERT_EQ(card_read_summary_get(nullptr), 1);
    EXPECT_EQ(records[0].seq, 0u) << "the sequence starts again";
    EXPECT_EQ(records[0].sector, 301u);

    // A read with no data copies none.
    card_read_summary_record(1, 'R', 7, 0x12, 3, nullptr);
    ASSERT_EQ(card_read_summary_get(nullptr), 2);
    EXPECT_EQ(records[1].slot, 1u);
    EXPECT_EQ(records[1].data_index, 3u);
    // Before the reset this record held sector 200, whose first byte is 88, so the zeroes show
    // that no old bytes remain.
    EXPECT_EQ(Bytes(records[1].data, records[1].data + 16), Bytes(16, 0));
}

// The bus's stores of each width, through the CPU record's callbacks.
void store(int width, uint32_t addr, uint32_t value, uint32_t pc) {
    // The watch takes its store_pc from this global, so it is set around the store and cleared
    // afterwards.
    g_debug_last_store_pc = pc;
    if (width == 4) psx_write_word(addr, value);
    if (width == 2) psx_write_half(addr, value);
    if (width == 1) psx_write_byte(addr, value);
    g_debug_last_store_pc = 0;
}

TEST_F(CardRecords, AnArmedWatchRecordsTheFirstStoreOfItsByte) {
    PsxStoreQuick *q = &g_psx_store_quick;
    ASSERT_TRUE(q);
    EXPECT_EQ(q->observers & PSX_STORE_OBSERVED_DEBUG, 0u);
    EXPECT_EQ(card_data_writes_get(nullptr, nullptr, nullptr), 0);

    const struct {
        // Near misses for 0x5A: the word has it in every byte but the lowest, the halfword is one
        // higher and the byte has its digits swapped.
        int width;
        uint32_t addr, value;
    } stores[] = {{4, 0x80100000u, 0x5A5A5A00u}, {2, 0x80100010u, 0x005Bu}, {1, 0x80100020u, 0xA5u}};
    // The arguments are the byte to wait for, then the state, index and slot that are copied into
    // the record.
    card_data_writes_arm(0x5A, 11, 7, 0);
    EXPECT_EQ(card_data_writes_armed(), 1);
    EXPECT_NE(q->observers & PSX_STORE_OBSERVED_DEBUG, 0u) << "translated stores reach the bus while armed";
    for (const auto &s : stores) store(s.width, s.addr, s.value, 0x80040000u);
    EXPECT_EQ(card_data_writes_get(nullptr, nullptr, nullptr), 0) << "other low bytes are ignored";
    EXPECT_EQ(card_data_writes_armed(), 1);

    // A second arming replaces the first.
    card_data_writes_arm(0x3C, 12, 9, 1);
    store(4, 0x80100030u, 0x0000005Au, 0x80040004u);
    EXPECT_EQ(card_data_writes_get(nullptr, nullptr, nullptr), 0) << "the first arming's byte no longer counts";
    // Only the low byte, 0x3C, has to match; the record keeps the whole halfword.
    store(2, 0x80100042u, 0x773Cu, 0x80040008u);
    CardDataWriteRecord *records = nullptr;
    uint64_t total = 0;
    int head = -1;
    ASSERT_EQ(card_data_writes_get(&records, &total, &head), 1);
    EXPECT_EQ(total, 1u);
    // The head is the index the next record will take, not that of the newest one.
    EXPECT_EQ(head, 1);
    const CardDataWriteRecord &r = records[0];
    EXPECT_EQ(r.seq, 0u);
    EXPECT_EQ(r.addr, 0x00100042u) << "the RAM address";
    EXPECT_EQ(r.value, 0x773Cu);
    EXPECT_EQ(r.size, 2u);
    EXPECT_EQ(r.store_pc, 0x80040008u);
    EXPECT_EQ(r.state, 12u);
    EXPECT_EQ(r.index, 9u);
    EXPECT_EQ(r.slot, 1u);
    EXPECT_EQ(card_data_writes_armed(), 0) << "one record, then disarmed";
    EXPECT_EQ(q->observers & PSX_STORE_OBSERVED_DEBUG, 0u) << "translated stores keep their inline path";
    store(1, 0x80100050u, 0x3Cu, 0x8004000Cu);
    EXPECT_EQ(card_data_writes_get(nullptr, nullptr, nullptr), 1) << "disarmed: nothing more";

    // The ring of 4,096 wraps with its head.
    for (int i = 0; i < 4100; ++i) {
        // Each record disarms the watch, so every turn arms it again, with the low byte of the
        // value it is about to check.
        card_data_writes_arm(uint8_t(i), 10, 0, 0);
        card_data_writes_check(0x1000u + uint32_t(i), uint32_t(i), 1);
    }
    ASSERT_EQ(card_data_writes_get(&records, &total, &head), 4096);
    // One record from the store above and 4,100 from the loop.
    EXPECT_EQ(total, 4101u);
    EXPECT_EQ(head, int(4101 % 4096));
    // The head is 4101 - 4096 = 5, so index 4 holds the newest record and index 5 the oldest one
    // left, number 5.
    EXPECT_EQ(records[4].seq, 4100u);
    EXPECT_EQ(records[5].seq, 4101u - 4096u);

    card_data_writes_reset();
    EXPECT_EQ(card_data_writes_get(&records, &total, &head), 0);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(head, 0);
    // This index held 4100, so a reset clears the records as well as the counters.
    EXPECT_EQ(records[4].seq, 0u);
    card_data_writes_arm(0x11, 10, 0, 0);
    card_data_writes_reset();
    EXPECT_EQ(card_data_writes_armed(), 0);
    EXPECT_EQ(q->observers & PSX_STORE_OBSERVED_DEBUG, 0u) << "a reset disarms";
}

// Users share one observer bit, which stays set until the last of them lets go; clearing it with
// the first would stop the stores another user still needs to see.
TEST(StoreObserver, TheBitFollowsAnyUser) {
    PsxStoreQuick *q = &g_psx_store_quick;
    ASSERT_TRUE(q);
    debug_store_observer_set(DEBUG_STORE_USER_CARD_WATCH, 1);
    debug_store_observer_set(DEBUG_STORE_USER_PARITY, 1);
    debug_store_observer_set(DEBUG_STORE_USER_CARD_WATCH, 0);
    EXPECT_NE(q->observers & PSX_STORE_OBSERVED_DEBUG, 0u) << "the parity trace still needs it";
    debug_store_observer_set(DEBUG_STORE_USER_PARITY, 0);
    EXPECT_EQ(q->observers & PSX_STORE_OBSERVED_DEBUG, 0u);
    EXPECT_EQ(debug_store_observer_users(), 0u);
}

}  // namespace
