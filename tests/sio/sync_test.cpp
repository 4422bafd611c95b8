// The synchronous pad path (PSX_SIO_PAD_SYNC_RX=1, set before the port
// first reads it): a pad byte is answered at the write, and an acknowledged
// one raises interrupt 7 a byte time and an acknowledge delay after it.
#include "sio_world.h"

#include <cstdlib>

using namespace sio_test;

namespace {

// Before any test runs: the port reads the switch once.
const int kSyncOn = setenv("PSX_SIO_PAD_SYNC_RX", "1", 1);

class SyncPath : public SioWorld {};

TEST_F(SyncPath, TheReplyIsReadableAtOnceAndThePulseComesWithTheInterrupt) {
    ASSERT_EQ(kSyncOn, 0);
    ctrl(kTx | kSelect | kIrqEnable);
    send(0x01);
    EXPECT_TRUE(sio_peek_stat() & SIO_STAT_RX_READY);
    EXPECT_EQ(read_data(), 0xFF);
    sio_advance(kByte + kAckDelay);
    ASSERT_TRUE(irq7());
    ctrl(kTx | kSelect | kIrqEnable | SIO_CTRL_ACK);
    i_stat = 0;

    send(0x42);
    EXPECT_TRUE(sio_peek_stat() & SIO_STAT_RX_READY);
    EXPECT_FALSE(sio_peek_stat() & SIO_STAT_ACK);
    EXPECT_EQ(read_data(), 0x41);
    EXPECT_EQ(sio_cycles_to_irq(0xFFFFFFFFu), kByte + kAckDelay);
    sio_advance(kByte + kAckDelay - 1);
    EXPECT_FALSE(irq7());
    EXPECT_FALSE(sio_peek_stat() & SIO_STAT_ACK);
    sio_advance(1);  // 1,258 cycles after the write
    EXPECT_TRUE(irq7());
    EXPECT_EQ(sio_peek_stat() & (SIO_STAT_ACK | SIO_STAT_IRQ), SIO_STAT_ACK | SIO_STAT_IRQ);
}

TEST_F(SyncPath, WithoutTheInterruptEnableNoPulseFollows) {
    ctrl(kTx | kSelect);
    send(0x01);
    EXPECT_EQ(read_data(), 0xFF);
    EXPECT_TRUE(sio_peek_stat() & SIO_STAT_ACK) << "the pad's acknowledge stays as it left it";
    EXPECT_EQ(sio_peek_stat() & (SIO_STAT_TX_READY | SIO_STAT_TX_IDLE), SIO_STAT_TX_READY | SIO_STAT_TX_IDLE);
    EXPECT_EQ(sio_cycles_to_irq(0xFFFFFFFFu), 0xFFFFFFFFu);
    send(0x42);
    EXPECT_EQ(read_data(), 0x41);
    sio_advance(4 * kByte);
    EXPECT_FALSE(irq7());
}

TEST_F(SyncPath, OtherBytesStillGoOverTheWire) {
    // Not the pad's address, no pad selected: the shifted path.
    ctrl(kTx | kSelect);
    send(0x81);
    EXPECT_FALSE(sio_peek_stat() & SIO_STAT_RX_READY);
    sio_advance(kByte);
    EXPECT_TRUE(sio_peek_stat() & SIO_STAT_RX_READY);
    EXPECT_EQ(read_data(), 0xFF) << "no memory card answers";
}

}  // namespace
