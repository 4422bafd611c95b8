// The synchronous pad path's audit (PSX_SIO_PAD_SYNC_RX=1, set before the
// port first reads it): each byte the path takes is counted in the group of
// the device active after it, as arming an acknowledge, unacknowledged, or
// acknowledged with the interrupt disabled, with the registers around it.
#include "card_world.h"

#include <cstdlib>

#include "devices/sio_diag.h"

using namespace card_test;

namespace {

// Before any test runs: the port reads the switch once.
const int kSyncOn = setenv("PSX_SIO_PAD_SYNC_RX", "1", 1);

class SyncAudit : public CardWorld {};

TEST_F(SyncAudit, APadPollCountsInThePadGroup) {
    ASSERT_EQ(kSyncOn, 0);
    const Bytes poll = {0x01, 0x42, 0x00, 0x00, 0x00};
    ctrl(kTx | kSelect | kIrqEnable);
    for (uint8_t b : poll) {
        send(b);
        sio_advance(kByte + kAckDelay);
        ctrl(kTx | kSelect | kIrqEnable | SIO_CTRL_ACK);
    }
    ctrl(kTx | kSelect);  // the interrupt off
    send(0x01);           // a new address byte: the pad's exchange had ended
    ctrl(0);

    SioCardArmAudit audit;
    sio_get_card_arm_audit(&audit);
    const SioCardArmGroup &pad = audit.group[SIO_ARM_GROUP_PAD];
    EXPECT_EQ(pad.bytes, 6u);
    EXPECT_EQ(pad.armed, 4u) << "every byte of the poll but the last";
    EXPECT_EQ(pad.not_acked, 1u);
    EXPECT_EQ(pad.acked_irq_off, 1u);
    EXPECT_EQ(pad.last_ctrl, kTx | kSelect);
    EXPECT_EQ(pad.last_stat_after & SIO_STAT_TX_READY, SIO_STAT_TX_READY);
    EXPECT_EQ(audit.group[SIO_ARM_GROUP_CARD].bytes, 0u);
    EXPECT_EQ(audit.group[SIO_ARM_GROUP_NONE].bytes, 0u);
}

// The recording entry as the path uses it, for each group; the card
// group's last countdown is kept apart.
TEST_F(SyncAudit, EachGroupKeepsItsOwnCounts) {
    sio_card_arm_audit_record(SIO_ARM_GROUP_CARD, 1, kIrqEnable, 0x0005, 0x0087, 12);
    sio_card_arm_audit_record(SIO_ARM_GROUP_CARD, 1, 0, 0x0005, 0x0087, 7);
    sio_card_arm_audit_record(SIO_ARM_GROUP_NONE, 0, kIrqEnable, 0x0005, 0x0005, 3);
    sio_card_arm_audit_record(3, 1, kIrqEnable, 0, 0, 0);  // no such group
    SioCardArmAudit audit;
    sio_get_card_arm_audit(&audit);
    const SioCardArmGroup &card = audit.group[SIO_ARM_GROUP_CARD], &none = audit.group[SIO_ARM_GROUP_NONE];
    EXPECT_EQ(card.bytes, 2u);
    EXPECT_EQ(card.armed, 1u);
    EXPECT_EQ(card.acked_irq_off, 1u);
    EXPECT_EQ(card.not_acked, 0u);
    EXPECT_EQ(card.last_ctrl, 0u);
    EXPECT_EQ(card.last_stat_before, 0x0005u);
    EXPECT_EQ(card.last_stat_after, 0x0087u);
    EXPECT_EQ(sio_get_card_arm_countdown_after(), 7);
    EXPECT_EQ(none.bytes, 1u);
    EXPECT_EQ(none.not_acked, 1u);
    EXPECT_EQ(audit.group[SIO_ARM_GROUP_PAD].bytes, 0u);
    sio_init();
    sio_get_card_arm_audit(&audit);
    EXPECT_EQ(audit.group[SIO_ARM_GROUP_CARD].bytes, 0u) << "power-on clears it";
    EXPECT_EQ(sio_get_card_arm_countdown_after(), 0);
}

}  // namespace
