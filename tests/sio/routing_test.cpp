// The routing of shifted bytes between the pad and the memory cards (two
// freshly formatted cards in a scratch directory): the first byte of a
// selection picks the device, a card keeps its FLAG byte across
// selections, a card's turn ends at a byte that is not a new command, and
// an interrupted card transaction waits in its slot's record (such states
// come only from restored snapshots) until its slot is addressed again.
#include "sio_world.h"

#include "core/psx_runtime.h"
#include "devices/memcard.h"
#include "devices/sio_card.h"
#include "tests/support/card_commands.h"
#include "tests/support/scratch_dir.h"

using namespace sio_test;

namespace {

using Bytes = std::vector<uint8_t>;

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
        ASSERT_TRUE(dir_.ok());
        memcard_init(dir_.path().c_str());
        ASSERT_EQ(memcard_is_present(0), 1);
        ASSERT_EQ(memcard_is_present(1), 1);
    }
    void TearDown() override { memcard_init_slots(nullptr, nullptr); }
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
    ScratchDir dir_{"sio_routing"};
};

TEST_F(Routing, EachCardKeepsItsFlagByteAcrossSelections) {
    EXPECT_EQ(replies(exchange_bytes(card::ident_command())), card::ident_reply(card::kFlagFresh));
    const Bytes data = card::pattern(1);
    EXPECT_EQ(replies(exchange_bytes(card::write_command(100, data))),
              card::write_reply(100, card::kFlagFresh, card::kEndGood));
    EXPECT_EQ(replies(exchange_bytes(card::ident_command(), SIO_CTRL_PORT2)), card::ident_reply(card::kFlagFresh))
        << "the other card has not been written";
    EXPECT_EQ(replies(exchange_bytes(card::ident_command())), card::ident_reply(0x00));
}

TEST_F(Routing, ACardsTurnEndsAtAByteThatIsNotANewCommand) {
    ctrl(kTx | kSelect);
    for (uint8_t b : card::ident_command()) transfer(b);
    EXPECT_EQ(transfer(0x81), (Answer{0xFF, true})) << "a new command for the same card";
    for (size_t i = 1; i < card::ident_command().size(); ++i) transfer(card::ident_command()[i]);
    EXPECT_EQ(transfer(0x01), (Answer{0xFF, true})) << "the pad takes its address";
    EXPECT_EQ(transfer(0x42), (Answer{0x41, true}));
    ctrl(0);

    ctrl(kTx | kSelect);
    for (uint8_t b : card::ident_command()) transfer(b);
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
    EXPECT_EQ(replies(exchange_bytes(card::ident_command())), card::ident_reply(card::kFlagFresh));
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
    ctrl(0);
    EXPECT_EQ(sio_card_protocol_active(), 0) << "the select line ends it";
}

TEST_F(Routing, ABytePastTheAddressResumesTheSlotsParkedTransaction) {
    restore_with(SIO_CTRL_PORT2, kOffParked1, 2, 1);
    EXPECT_EQ(transfer(0x00), (Answer{0x5A, true})) << "step 2 of the card protocol";
    const Bytes now = snapshot();
    EXPECT_EQ(word_at(now, kOffCardState), 3u);
    EXPECT_EQ(word_at(now, kOffParked1), 0u) << "the transaction left its record";
    EXPECT_EQ(transfer(0x00), (Answer{0x5D, true}));
    EXPECT_EQ(transfer(0x00), (Answer{0x00, true})) << "the sector's high byte taken";
}

TEST_F(Routing, AParkedTransactionOfAnotherCardIsNotResumed) {
    restore_with(SIO_CTRL_PORT2, kOffParked1, 2, 0);  // parked under slot 1, but slot 0 talked last
    EXPECT_EQ(transfer(0x00), (Answer{0xFF, false}));
    EXPECT_EQ(sio_card_protocol_active(), 0);
}

TEST_F(Routing, AddressingTheSlotAgainAbandonsItsParkedTransaction) {
    restore_with(0, kOffParked0, 3, 0);
    EXPECT_EQ(transfer(0x81), (Answer{0xFF, true})) << "the card starts afresh";
    EXPECT_EQ(transfer(0x52), (Answer{card::kFlagFresh, true}));
    EXPECT_EQ(transfer(0x00), (Answer{0x5A, true}));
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
