// The routing of shifted bytes between the pad and the memory cards, with
// a fake card in place of the memory-card module's stand-in: the first
// byte of a selection picks the device, a card keeps its FLAG byte across
// selections, a card's turn ends at a byte that is not a new command, and
// an interrupted card transaction waits in its slot's record (such states
// come only from restored snapshots) until its slot is addressed again.
#include "sio_world.h"

#include "core/psx_runtime.h"
#include "devices/sio_card.h"

using namespace sio_test;

namespace {

// The fake card: 0x81 opens a transaction; then the FLAG byte, 0xC2, 0xC3,
// all acknowledged, and the end byte 0x47 without acknowledge, which
// clears the FLAG (as a completed write does) and ends the transaction.
struct CardByte {
    uint8_t byte;
    int32_t state, slot;
};
std::vector<CardByte> s_card_bytes;

}  // namespace

extern "C" int mc_process_byte(uint8_t byte, uint8_t *reply) {
    s_card_bytes.push_back({byte, g_mc.state, g_mc_slot});
    switch (g_mc.state) {
    case 0:
        *reply = 0xFF;
        if (byte != 0x81) return 0;
        g_mc.state = 1;
        return 1;
    case 1:
        *reply = g_mc.flag;
        g_mc.state = 2;
        return 1;
    case 2:
    case 3:
        *reply = uint8_t(0xC0 + g_mc.state);
        ++g_mc.state;
        return 1;
    default:
        *reply = 0x47;
        g_mc.flag = 0;
        g_mc.state = 0;
        return 0;
    }
}
extern "C" int memcard_is_present(int) { return 1; }

namespace {

using Bytes = std::vector<uint8_t>;
const Bytes kCardCommand = {0x81, 0x52, 0x00, 0x00, 0x00};
const Bytes kCardReplyTail = {0xC2, 0xC3, 0x47};

constexpr size_t kOffCardState = 34, kOffCardSlot = 38, kOffParked0 = 181, kOffParked1 = 324,
                 kOffActiveDevice = 467, kOffCountdownArmed = 517, kOffCountdown = 521, kOffIrqSource = 529;

void put_word(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
uint32_t word_at(const Bytes &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

class Routing : public SioWorld {
protected:
    void SetUp() override {
        SioWorld::SetUp();
        s_card_bytes.clear();
    }
    // The selection held on a port, then the live record changed and
    // restored: a card transaction at a step, active or parked, with no
    // device active.
    void restore_with(uint16_t port, size_t state_offset, uint32_t state, uint32_t card_slot) {
        ctrl(kTx | kSelect | port);
        Bytes record = snapshot();
        put_word(record, state_offset, state);
        put_word(record, kOffCardSlot, card_slot);
        put_word(record, kOffActiveDevice, 0);
        ASSERT_EQ(sio_snapshot_read(record.data(), uint32_t(record.size())), 1);
    }
};

TEST_F(Routing, EachCardKeepsItsFlagByteAcrossSelections) {
    EXPECT_EQ(replies(exchange_bytes(kCardCommand)), (Bytes{0xFF, 0x08, 0xC2, 0xC3, 0x47}));
    EXPECT_EQ(replies(exchange_bytes(kCardCommand, SIO_CTRL_PORT2)), (Bytes{0xFF, 0x08, 0xC2, 0xC3, 0x47}))
        << "the other card has not been written";
    EXPECT_EQ(replies(exchange_bytes(kCardCommand)), (Bytes{0xFF, 0x00, 0xC2, 0xC3, 0x47}));
    ASSERT_EQ(s_card_bytes.size(), 15u);
    EXPECT_EQ(s_card_bytes[5].slot, 1);
    EXPECT_EQ(s_card_bytes[10].slot, 0);
}

TEST_F(Routing, ACardsTurnEndsAtAByteThatIsNotANewCommand) {
    ctrl(kTx | kSelect);
    for (uint8_t b : kCardCommand) transfer(b);
    EXPECT_EQ(transfer(0x81), (Answer{0xFF, true})) << "a new command for the same card";
    for (uint8_t b : {0x52, 0x00, 0x00, 0x00}) transfer(b);
    EXPECT_EQ(transfer(0x01), (Answer{0xFF, true})) << "the pad takes its address";
    EXPECT_EQ(transfer(0x42), (Answer{0x41, true}));
    ctrl(0);

    ctrl(kTx | kSelect);
    for (uint8_t b : kCardCommand) transfer(b);
    EXPECT_EQ(transfer(0x33), (Answer{0xFF, false})) << "nobody answers";
    ctrl(0);
}

TEST_F(Routing, TheNextInterruptIsRecordedForTheDeviceThatAnswered) {
    ctrl(kTx | kSelect);
    transfer(0x81);
    EXPECT_EQ(snapshot()[kOffIrqSource], 1) << "memory card";
    ctrl(0);
    ctrl(kTx | kSelect);
    transfer(0x01);
    EXPECT_EQ(snapshot()[kOffIrqSource], 2);
}

TEST_F(Routing, TheSelectLineEndsACardTransaction) {
    ctrl(kTx | kSelect);
    transfer(0x81);
    transfer(0x52);
    EXPECT_EQ(sio_card_protocol_active(), 1);
    ctrl(0);
    EXPECT_EQ(sio_card_protocol_active(), 0);
    EXPECT_EQ(replies(exchange_bytes(kCardCommand)), (Bytes{0xFF, 0x08, 0xC2, 0xC3, 0x47}));
}

TEST_F(Routing, ResetAbandonsACardTransaction) {
    ctrl(kTx | kSelect);
    transfer(0x81);
    transfer(0x52);
    ctrl(SIO_CTRL_RESET);
    EXPECT_EQ(sio_card_protocol_active(), 0);
}

TEST_F(Routing, APadAddressParksTheCardTransactionInItsSlot) {
    restore_with(0, kOffCardState, 2, 1);
    EXPECT_EQ(transfer(0x01), (Answer{0xFF, true}));
    const Bytes now = snapshot();
    EXPECT_EQ(word_at(now, kOffCardState), 0u);
    EXPECT_EQ(word_at(now, kOffParked1), 2u) << "slot 1's record";
    EXPECT_EQ(word_at(now, kOffParked0), 0u);
    EXPECT_EQ(sio_card_protocol_active(), 1);
    EXPECT_TRUE(s_card_bytes.empty());
    ctrl(0);
    EXPECT_EQ(sio_card_protocol_active(), 0) << "the select line ends it";
}

TEST_F(Routing, ABytePastTheAddressResumesTheSlotsParkedTransaction) {
    restore_with(SIO_CTRL_PORT2, kOffParked1, 2, 1);
    EXPECT_EQ(transfer(0x00), (Answer{0xC2, true}));
    ASSERT_EQ(s_card_bytes.size(), 1u);
    EXPECT_EQ(s_card_bytes[0].state, 2);
    EXPECT_EQ(s_card_bytes[0].slot, 1);
    const Bytes now = snapshot();
    EXPECT_EQ(word_at(now, kOffCardState), 3u);
    EXPECT_EQ(word_at(now, kOffParked1), 0u) << "the transaction left its record";
    EXPECT_EQ(transfer(0x00), (Answer{0xC3, true}));
    EXPECT_EQ(transfer(0x00), (Answer{0x47, false}));
}

TEST_F(Routing, AParkedTransactionOfAnotherCardIsNotResumed) {
    restore_with(SIO_CTRL_PORT2, kOffParked1, 2, 0);  // parked under slot 1, but slot 0 talked last
    EXPECT_EQ(transfer(0x00), (Answer{0xFF, false}));
    EXPECT_TRUE(s_card_bytes.empty());
    EXPECT_EQ(sio_card_protocol_active(), 0);
}

TEST_F(Routing, AddressingTheSlotAgainAbandonsItsParkedTransaction) {
    restore_with(0, kOffParked0, 3, 0);
    EXPECT_EQ(transfer(0x81), (Answer{0xFF, true}));
    ASSERT_EQ(s_card_bytes.size(), 1u);
    EXPECT_EQ(s_card_bytes[0].byte, 0x81);
    EXPECT_EQ(s_card_bytes[0].state, 0) << "the card starts afresh";
    EXPECT_EQ(transfer(0x52), (Answer{0x08, true}));
}

// Netplay's present waits for a card transaction while it keeps moving,
// and at most ten NTSC frames after its last byte.
TEST_F(Routing, ThePresentWaitsForACardTransactionThatKeepsMoving) {
    constexpr uint64_t kTenFrames = 5644800;
    psx_cycle_count = 1000;
    EXPECT_EQ(sio_hold_present_for_card(), 0) << "no transaction";
    ctrl(kTx | kSelect);
    transfer(0x81);
    EXPECT_EQ(sio_hold_present_for_card(), 1) << "armed";
    psx_cycle_count += kTenFrames - 1;
    EXPECT_EQ(sio_hold_present_for_card(), 1);
    psx_cycle_count += 1;
    EXPECT_EQ(sio_hold_present_for_card(), 0) << "stalled for ten frames";
    transfer(0x52);  // progress: armed again from now
    EXPECT_EQ(sio_hold_present_for_card(), 1);
    psx_cycle_count += kTenFrames - 1;
    EXPECT_EQ(sio_hold_present_for_card(), 1);
    ctrl(0);
    EXPECT_EQ(sio_hold_present_for_card(), 0) << "the transaction ended";
    psx_cycle_count = 0;
}

TEST_F(Routing, TheFreezeReportSeesTheCountdownTheRegistersAndTheCard) {
    ctrl(kTx | kSelect);
    transfer(0x81);
    Bytes record = snapshot();
    put_word(record, kOffCountdownArmed, 1);
    put_word(record, kOffCountdown, 40);
    ASSERT_EQ(sio_snapshot_read(record.data(), uint32_t(record.size())), 1);
    int pending = 0, countdown = 0, card = 0;
    uint16_t stat = 0, control = 0;
    sio_get_freeze_diag(&pending, &countdown, &stat, &control, &card);
    EXPECT_EQ(pending, 1);
    EXPECT_EQ(countdown, 40);
    EXPECT_EQ(stat, sio_peek_stat());
    EXPECT_EQ(control, kTx | kSelect);
    EXPECT_EQ(card, 1);
    sio_get_freeze_diag(nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace
