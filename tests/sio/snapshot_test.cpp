// The snapshot section: 545 bytes that round-trip; an exchange saved in the
// middle of a byte goes on after a restore exactly as it would have; the
// older 537-byte form gets the standard motor map; other lengths, no
// buffer, and card data indices or slots that would reach outside their
// arrays are refused with the live port untouched; what a restore derives.
#include "sio_world.h"

#include <cstring>
#include <string>

using namespace sio_test;

namespace {

using Bytes = std::vector<uint8_t>;

// Offsets in the record.
constexpr size_t kOffPadState = 12, kOffSelectedSlot = 16, kOffReplyLen = 28, kOffReplyIdx = 29,
                 kOffCmd = 30, kOffCardSlot = 38, kOffCardDataIdx = 175, kOffParked0 = 181, kOffParked1 = 324,
                 kParkedDataIdx = 4 + 1 + 2 + 1 + 1 + 128, kOffCountdownArmed = 517, kOffCountdown = 521, kOffByteSeq = 533, kOffRumbleMap = 537, kOffSmall = 543,
                 kOffLarge = 544;

// Stores v low byte first at offsets that need not be aligned: 129 written at 175 becomes 81 00 00
// 00 in hex. The index is unchecked, so at + 3 must lie inside the buffer.
void put_word(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
uint32_t word_at(const Bytes &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

class Snapshot : public SioWorld {
protected:
    // The pad in analog configuration mode with a rumble map and motors,
    // in the middle of an exchange.
    void busy_port() {
        // The order matters: command 0x43 with parameter 1 enters configuration mode, which 0x4D
        // needs before it will take a new motor map. That map begins 01 00 instead of 00 01, so
        // the following 0x42 sends 0x55 to the large motor and 0x66 to the small one.
        sio_set_pad_analog(0, 1, 0x10, 0x20, 0x30, 0x40);
        exchange_bytes({0x01, 0x43, 0x00, 0x01, 0, 0, 0, 0, 0});
        exchange_bytes({0x01, 0x4D, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
        exchange_bytes({0x01, 0x42, 0x00, 0x55, 0x66, 0, 0, 0, 0});
        sio_write(SIO_REG_MODE, 0x000D, 2);
        sio_write(SIO_REG_BAUD, 0x0088, 2);
        ctrl(kTx | kSelect | kIrqEnable);
        transfer(0x01);
        transfer(0x42);
        send(0x00);
        // 400 of the byte's 1,088 cycles pass, so the third byte is still shifting when a test
        // takes its snapshot.
        sio_advance(400);
    }
};

TEST_F(Snapshot, TheRecordRoundTrips) {
    EXPECT_EQ(sio_snapshot_bytes(), 545u);
    busy_port();
    const Bytes saved = snapshot();
    sio_init();
    // Guards the test itself: if power-on state already equalled the saved record, a restore that
    // did nothing would pass.
    ASSERT_NE(snapshot(), saved);
    ASSERT_EQ(sio_snapshot_validate(saved.data(), uint32_t(saved.size())), 1);
    ASSERT_EQ(sio_snapshot_read(saved.data(), uint32_t(saved.size())), 1);
    EXPECT_EQ(snapshot(), saved);
}

TEST_F(Snapshot, TheSectionEndsSplitTheRecordIntoItsFiveParts) {
    uint32_t ends[5] = {};
    sio_snapshot_section_ends(ends);
    // Each end is exclusive and counted from the start of the record, so the parts are 0-9, 10-33,
    // 34-470, 471-528 and 529-544, and the last end equals the full length.
    EXPECT_EQ(std::vector<uint32_t>(ends, ends + 5), (std::vector<uint32_t>{10, 34, 471, 529, 545}));
}

// A guest that sends a byte every 1,400 cycles (the pad acknowledges each
// but the last), reads each answer after its pulse and acknowledges the
// interrupt; the log holds what it read and the cycles interrupt 7 rose.
struct GuestLog {
    std::vector<uint8_t> reads;
    std::vector<uint64_t> irq_cycles;
    bool operator==(const GuestLog &o) const { return reads == o.reads && irq_cycles == o.irq_cycles; }
};

// Longer than a byte plus its acknowledge delay (1,088 + 170 = 1,258), which leaves room for the
// guest's read at phase 1,300 before the next send.
constexpr uint64_t kPeriod = 1400;
const Bytes kAnalogRead = {0x01, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// Runs one cycle of the guest. Everything it does follows from the absolute time t, so a run can
// be cut at any t and continued by another loop starting there.
void guest_cycle(uint64_t t, GuestLog &log) {
    if (t == 0) ctrl(kTx | kSelect | kIrqEnable);
    const uint64_t k = t / kPeriod, phase = t % kPeriod;
    if (k < kAnalogRead.size() && phase == 0) send(kAnalogRead[k]);
    if (k < kAnalogRead.size() && phase == 1300) {
        log.reads.push_back(read_data());
        // CTRL is written whole, so the select, transmit and interrupt-enable bits are repeated
        // beside the acknowledge; leaving out select would release the pad in mid-exchange.
        ctrl(kTx | kSelect | kIrqEnable | SIO_CTRL_ACK);
    }
    sio_advance(1);
    if (irq7()) {
        // The port has already advanced past cycle t, hence t + 1: the first byte, sent at 0, logs
        // 1,258.
        log.irq_cycles.push_back(t + 1);
        // Cleared so that the next interrupt counts as a new rise; otherwise the same one would be
        // logged again on the following cycles.
        i_stat = 0;
    }
}

TEST_F(Snapshot, AnExchangeSavedMidByteGoesOnAsIfNeverInterrupted) {
    sio_set_pad_analog(0, 1, 0x10, 0x20, 0x30, 0x40);
    sio_set_pad_state_slot(0, 0xABCD);
    // The cut falls at 4,700, 500 cycles into the byte sent at 4,200, out of 12,600 cycles in all.
    const uint64_t end = kPeriod * kAnalogRead.size(), cut = 3 * kPeriod + 500;  // byte 3 is on the wire

    GuestLog whole;
    for (uint64_t t = 0; t < end; ++t) guest_cycle(t, whole);

    // Puts the port back to the fixture's starting state, so the second run begins exactly as the
    // first did.
    SetUp();
    sio_set_pad_analog(0, 1, 0x10, 0x20, 0x30, 0x40);
    sio_set_pad_state_slot(0, 0xABCD);
    GuestLog before, after;
    for (uint64_t t = 0; t < cut; ++t) guest_cycle(t, before);
    const Bytes saved = snapshot();
    // Something else happens to the port, then the restore.
    sio_init();
    sio_set_pad_connected(0, 1);
    exchange_bytes({0x01, 0x42, 0x00});
    ASSERT_EQ(sio_snapshot_read(saved.data(), uint32_t(saved.size())), 1);
    // Time goes on from cut rather than from 0, so the select at t == 0 is not repeated and the
    // held selection has to come from the record. It also lets the two logs be joined without
    // shifting any cycle numbers.
    for (uint64_t t = cut; t < end; ++t) guest_cycle(t, after);

    GuestLog joined = before;
    joined.reads.insert(joined.reads.end(), after.reads.begin(), after.reads.end());
    joined.irq_cycles.insert(joined.irq_cycles.end(), after.irq_cycles.begin(), after.irq_cycles.end());
    // The button word 0xABCD arrives low byte first, and the last two stick values passed in come
    // before the first two.
    EXPECT_EQ(whole.reads, (Bytes{0xFF, 0x73, 0x5A, 0xCD, 0xAB, 0x30, 0x40, 0x10, 0x20}));
    ASSERT_EQ(whole.irq_cycles.size(), 8u) << "every byte but the last";
    // For k = 3 this gives 4,200 + 1,258 = 5,458, the first interrupt after the cut at 4,700.
    for (size_t k = 0; k < 8; ++k) EXPECT_EQ(whole.irq_cycles[k], k * kPeriod + kByte + kAckDelay);
    EXPECT_EQ(joined.reads, whole.reads);
    EXPECT_EQ(joined.irq_cycles, whole.irq_cycles);
}

TEST_F(Snapshot, TheOlderFormLoadsWithTheStandardMotorMap) {
    busy_port();
    Bytes older = snapshot();
    // Makes sure the saved map differs from the standard one; otherwise the check after the
    // restore could not tell a default from a kept value.
    ASSERT_NE(Bytes(older.begin() + kOffRumbleMap, older.begin() + kOffRumbleMap + 6),
              (Bytes{0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}));
    ASSERT_EQ(older[kOffSmall], 0x66) << "the swapped map put parameter 3 on the small motor";
    // Drops the last eight bytes: the six map entries and the two motor levels.
    older.resize(537);
    sio_init();
    ASSERT_EQ(sio_snapshot_validate(older.data(), 537), 1);
    ASSERT_EQ(sio_snapshot_read(older.data(), 537), 1);
    const Bytes now = snapshot();
    EXPECT_EQ(Bytes(now.begin(), now.begin() + 537), older);
    EXPECT_EQ(Bytes(now.begin() + kOffRumbleMap, now.begin() + kOffRumbleMap + 6),
              (Bytes{0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(now[kOffSmall], 0);
    EXPECT_EQ(now[kOffLarge], 0);
}

// One record to be refused: a busy port's snapshot brought to a given length, then optionally
// given one bad word.
struct Refused {
    // Becomes part of the generated test's name, so it must be unique and use only letters, digits
    // and underscores.
    const char *name;
    size_t length;                      // the record's length
    size_t offset;                      // a word to change (SIZE_MAX: none)
    uint32_t value;
};

class Refusals : public Snapshot, public ::testing::WithParamInterface<Refused> {};

TEST_P(Refusals, LeaveTheLivePortAsItWas) {
    const Refused &c = GetParam();
    busy_port();
    Bytes record = snapshot();
    // Cuts the record or pads it with zeros. This comes before the word is changed, so a case's
    // offset must fit the new length, not the original 545.
    record.resize(c.length, 0);
    if (c.offset != SIZE_MAX) put_word(record, c.offset, c.value);
    const Bytes live = snapshot();
    // Compared separately because a successful restore also sets this sequence number.
    const uint32_t seq = sio_get_seq();
    EXPECT_EQ(sio_snapshot_validate(record.data(), uint32_t(record.size())), 0);
    EXPECT_EQ(sio_snapshot_read(record.data(), uint32_t(record.size())), 0);
    EXPECT_EQ(snapshot(), live);
    EXPECT_EQ(sio_get_seq(), seq);
}

// The lengths sit on both sides of the two accepted ones, 537 and 545. The data buffer holds 128
// bytes, so 129 is the first index refused, and 0xFFFFFFFF stands for -1. Two cases use 537 bytes
// to show that the older form gets the same range checks.
INSTANTIATE_TEST_SUITE_P(
    Records, Refusals,
    ::testing::Values(Refused{"empty", 0, SIZE_MAX, 0}, Refused{"short_536", 536, SIZE_MAX, 0},
                      Refused{"between_538", 538, SIZE_MAX, 0}, Refused{"short_544", 544, SIZE_MAX, 0},
                      Refused{"long_546", 546, SIZE_MAX, 0},
                      Refused{"card_data_index_129", 545, kOffCardDataIdx, 129},
                      Refused{"card_data_index_negative", 545, kOffCardDataIdx, 0xFFFFFFFFu},
                      Refused{"parked_0_data_index_129", 545, kOffParked0 + kParkedDataIdx, 129},
                      Refused{"parked_1_data_index_129", 545, kOffParked1 + kParkedDataIdx, 129},
                      Refused{"parked_1_data_index_huge", 537, kOffParked1 + kParkedDataIdx, 0x7FFFFFFFu},
                      Refused{"card_slot_2", 545, kOffCardSlot, 2},
                      Refused{"card_slot_negative", 545, kOffCardSlot, 0xFFFFFFFFu},
                      Refused{"older_form_card_slot_2", 537, kOffCardSlot, 2}),
    [](const ::testing::TestParamInfo<Refused> &i) { return std::string(i.param.name); });

TEST_F(Snapshot, NoBufferIsRefused) {
    // The lengths here are valid ones, so the refusal can come only from the null pointer.
    EXPECT_EQ(sio_snapshot_validate(nullptr, 545), 0);
    EXPECT_EQ(sio_snapshot_read(nullptr, 545), 0);
    EXPECT_EQ(sio_snapshot_read(nullptr, 537), 0);
    sio_snapshot_write(nullptr);  // nothing to write into
}

TEST_F(Snapshot, TheLimitsThemselvesAreAccepted) {
    Bytes record = snapshot();
    // An index of 128 means a full buffer, one past its last byte, and is still legal.
    put_word(record, kOffCardDataIdx, 128);
    put_word(record, kOffParked0 + kParkedDataIdx, 128);
    put_word(record, kOffParked1 + kParkedDataIdx, 0);
    put_word(record, kOffCardSlot, 1);
    ASSERT_EQ(sio_snapshot_read(record.data(), 545), 1);
    EXPECT_EQ(snapshot(), record);
}

TEST_F(Snapshot, AReplyLongerThanEightBytesLeavesTheExchangeIdle) {
    // Unlike an index or slot out of range, an overlong reply does not refuse the record: the read
    // returns 1 and the pad exchange is reset instead.
    busy_port();
    Bytes record = snapshot();
    ASSERT_EQ(word_at(record, kOffPadState), 2u) << "mid-exchange when saved";
    record[kOffReplyLen] = 9;
    ASSERT_EQ(sio_snapshot_read(record.data(), 545), 1);
    const Bytes now = snapshot();
    EXPECT_EQ(word_at(now, kOffPadState), 0u);
    EXPECT_EQ(now[kOffReplyLen], 0);
    EXPECT_EQ(now[kOffReplyIdx], 0);
    EXPECT_EQ(now[kOffCmd], 0);
}

TEST_F(Snapshot, APadStateOrPortOutOfRangeEndsTheExchangeWithoutAcknowledge) {
    struct Case {
        uint32_t pad_state, selected_slot;
    };
    // A state out of range, then a valid state with a port too high, then one with port -1. These
    // records are accepted, and the effect appears at the next byte.
    for (Case c : {Case{7, 0}, Case{1, 5}, Case{2, 0xFFFFFFFFu}}) {
        SetUp();
        ctrl(kTx | kSelect);
        transfer(0x01);
        Bytes record = snapshot();
        put_word(record, kOffPadState, c.pad_state);
        put_word(record, kOffSelectedSlot, c.selected_slot);
        ASSERT_EQ(sio_snapshot_read(record.data(), 545), 1);
        // An intact exchange would answer 0x41 with an acknowledge here.
        EXPECT_EQ(transfer(0x42), (Answer{0xFF, false})) << c.pad_state << " " << c.selected_slot;
        EXPECT_EQ(word_at(snapshot(), kOffPadState), 0u);
    }
}

TEST_F(Snapshot, TheTraceSequenceComesFromThePendingInterruptsByte) {
    Bytes record = snapshot();
    put_word(record, kOffByteSeq, 0x12345678u);
    ASSERT_EQ(sio_snapshot_read(record.data(), 545), 1);
    EXPECT_EQ(sio_get_seq(), 0x12345678u);
}

TEST_F(Snapshot, ARestoredAccessCountdownFiresAfterItsAccesses) {
    // Only a restored record arms it: three counted accesses later it acts
    // as an acknowledge with its interrupt.
    Bytes record = snapshot();
    put_word(record, kOffCountdownArmed, 1);
    put_word(record, kOffCountdown, 3);
    ASSERT_EQ(sio_snapshot_read(record.data(), 545), 1);
    EXPECT_EQ(sio_cycles_to_irq(0xFFFFFFFFu), 3u);
    // The tick, the MODE read and the MODE write are the three counted accesses, taking the
    // countdown from 3 to 0. Another port access added between them would make it fire early.
    sio_tick(0);
    sio_read(SIO_REG_MODE);
    EXPECT_FALSE(irq7());
    sio_write(SIO_REG_MODE, 0, 2);
    EXPECT_TRUE(irq7());
    const uint16_t want = SIO_STAT_RESET | SIO_STAT_ACK | SIO_STAT_IRQ;
    EXPECT_EQ(sio_peek_stat() & want, want);
    EXPECT_EQ(sio_cycles_to_irq(0xFFFFFFFFu), 0xFFFFFFFFu) << "disarmed";
    // The acknowledge level lasts for two of these status reads and is gone at the third, so their
    // number and order are part of the test.
    EXPECT_TRUE(read_stat() & SIO_STAT_ACK);
    EXPECT_TRUE(read_stat() & SIO_STAT_ACK);
    EXPECT_FALSE(read_stat() & SIO_STAT_ACK);
}

}  // namespace
