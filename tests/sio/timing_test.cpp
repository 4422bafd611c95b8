// The exchange in cycles: a byte is received 1,088 cycles after it was
// written, its /ACK pulse follows 170 cycles later and raises interrupt 7
// when JOY_CTRL bit 12 was set at the write or is set at the pulse; two
// JOY_STAT reads see the pulse; one byte waits behind a shifting one, a
// third is dropped; clearing TX enable cancels the byte and its pulse; the
// device service's next-event distance.
#include "sio_world.h"

#include <string>

#include "core/psx_cycles.h"
#include "core/psx_runtime.h"

using namespace sio_test;

namespace {

class Timing : public SioWorld {};

TEST_F(Timing, AByteIsReceivedOneByteTimeAfterItWasWritten) {
    ctrl(kTx | kSelect);
    transfer(0x01);  // the pad is addressed; its answer to 0x42 is its id
    send(0x42);
    EXPECT_FALSE(sio_peek_stat() & (SIO_STAT_TX_READY | SIO_STAT_TX_IDLE)) << "the shifter is busy";
    sio_advance(kByte - 1);
    EXPECT_FALSE(sio_peek_stat() & SIO_STAT_RX_READY);
    EXPECT_EQ(sio_peek_rx_data(), 0xFF);
    sio_advance(1);
    EXPECT_EQ(sio_peek_stat() & 0x7u, 0x7u);
    EXPECT_EQ(read_data(), 0x41);
    EXPECT_FALSE(sio_peek_stat() & SIO_STAT_RX_READY) << "reading JOY_DATA takes the byte";
}

struct IrqCase {
    const char *name;
    bool enable_at_write;
    bool enable_at_pulse;
    bool raised;
};

class AckPulse : public SioWorld, public ::testing::WithParamInterface<IrqCase> {};

TEST_P(AckPulse, ComesAnAcknowledgeDelayAfterTheByteAndRaisesInterrupt7WhenEnabled) {
    const IrqCase &c = GetParam();
    ctrl(kTx | kSelect | (c.enable_at_write ? kIrqEnable : 0));
    send(0x01);
    sio_advance(kByte + 100);
    ctrl(kTx | kSelect | (c.enable_at_pulse ? kIrqEnable : 0));
    sio_advance(kAckDelay - 101);
    EXPECT_FALSE(sio_peek_stat() & SIO_STAT_ACK) << "one cycle before the pulse";
    EXPECT_FALSE(irq7());
    sio_advance(1);  // 1,258 cycles after the write
    EXPECT_TRUE(sio_peek_stat() & SIO_STAT_ACK);
    EXPECT_EQ(irq7(), c.raised);
    EXPECT_EQ((sio_peek_stat() & SIO_STAT_IRQ) != 0, c.raised);
}

INSTANTIATE_TEST_SUITE_P(
    Enables, AckPulse,
    ::testing::Values(IrqCase{"bit12_at_write_only", true, false, true},
                      IrqCase{"bit12_at_pulse_only", false, true, true},
                      IrqCase{"bit12_at_both", true, true, true},
                      IrqCase{"bit12_never", false, false, false}),
    [](const ::testing::TestParamInfo<IrqCase> &i) { return std::string(i.param.name); });

TEST_F(Timing, TwoStatReadsSeeThePulseAndTheThirdDoesNot) {
    ctrl(kTx | kSelect);
    send(0x01);
    sio_advance(kByte + kAckDelay);
    EXPECT_TRUE(read_stat() & SIO_STAT_ACK);
    EXPECT_TRUE(read_stat() & SIO_STAT_ACK);
    EXPECT_FALSE(read_stat() & SIO_STAT_ACK);
    EXPECT_FALSE(read_stat() & SIO_STAT_ACK);
}

TEST_F(Timing, AcknowledgingInCtrlClearsThePulseAndTheInterruptBit) {
    ctrl(kTx | kSelect | kIrqEnable);
    send(0x01);
    sio_advance(kByte + kAckDelay);
    ASSERT_EQ(sio_peek_stat() & (SIO_STAT_ACK | SIO_STAT_IRQ), SIO_STAT_ACK | SIO_STAT_IRQ);
    ctrl(kTx | kSelect | kIrqEnable | SIO_CTRL_ACK);
    EXPECT_EQ(sio_peek_stat() & (SIO_STAT_ACK | SIO_STAT_IRQ), 0u);
    EXPECT_EQ(sio_get_seq(), 1u) << "one byte was routed";
}

TEST_F(Timing, ASecondByteShiftsWhenTheFirstEndsAndAThirdIsDropped) {
    const uint32_t seq = sio_get_seq();
    ctrl(kTx | kSelect);
    send(0x01);
    sio_advance(100);
    send(0x42);  // waits behind the first
    EXPECT_FALSE(sio_peek_stat() & SIO_STAT_TX_IDLE);
    sio_advance(100);
    send(0x00);  // shifter and buffer busy: lost
    sio_advance(kByte - 200);
    EXPECT_EQ(sio_peek_rx_data(), 0xFF) << "the pad's answer to its address";
    EXPECT_EQ(sio_get_seq(), seq + 1);
    sio_advance(kByte - 1);
    EXPECT_EQ(sio_get_seq(), seq + 1) << "the second byte is still on the wire";
    sio_advance(1);
    EXPECT_EQ(sio_peek_rx_data(), 0x41) << "the second byte was shifted right after the first";
    sio_advance(10 * kByte);
    EXPECT_EQ(sio_get_seq(), seq + 2) << "the third byte never went out";
    EXPECT_EQ(sio_peek_rx_data(), 0x41);
    EXPECT_EQ(sio_cycles_to_irq(0xFFFFFFFFu), 0xFFFFFFFFu);
}

TEST_F(Timing, ClearingTxEnableMidShiftCancelsTheByteAndItsPulse) {
    const uint32_t seq = sio_get_seq();
    ctrl(kTx | kSelect | kIrqEnable);
    send(0x01);
    sio_advance(500);
    ctrl(kSelect | kIrqEnable);
    EXPECT_EQ(sio_peek_stat() & (SIO_STAT_TX_READY | SIO_STAT_TX_IDLE), SIO_STAT_TX_READY | SIO_STAT_TX_IDLE);
    EXPECT_EQ(sio_cycles_to_irq(0xFFFFFFFFu), 0xFFFFFFFFu);
    sio_advance(4 * kByte);
    EXPECT_EQ(sio_get_seq(), seq) << "nothing was shifted";
    EXPECT_FALSE(sio_peek_stat() & (SIO_STAT_RX_READY | SIO_STAT_ACK));
    EXPECT_FALSE(irq7());
}

TEST_F(Timing, ClearingTxEnableAfterTheByteCancelsItsPulse) {
    ctrl(kTx | kSelect | kIrqEnable);
    send(0x01);
    sio_advance(kByte + 10);
    ctrl(kSelect | kIrqEnable);
    sio_advance(kAckDelay);
    EXPECT_FALSE(sio_peek_stat() & SIO_STAT_ACK);
    EXPECT_FALSE(irq7());
    EXPECT_EQ(read_data(), 0xFF) << "the received byte stays";
}

TEST_F(Timing, AWriteWithTxDisabledSendsNothing) {
    ctrl(kSelect);
    send(0x01);
    EXPECT_EQ(sio_peek_stat() & 0x7u, SIO_STAT_RESET);
    EXPECT_EQ(sio_cycles_to_irq(0xFFFFFFFFu), 0xFFFFFFFFu);
}

TEST_F(Timing, TheNextEventIsTheNearerOfShiftAndPulseWhenTheMaskHasBit7) {
    const uint32_t all = 0xFFFFFFFFu, no7 = ~(1u << PSX_IRQ_SIO);
    EXPECT_EQ(sio_cycles_to_irq(all), 0xFFFFFFFFu) << "idle";
    ctrl(kTx | kSelect);
    send(0x01);
    EXPECT_EQ(sio_cycles_to_irq(all), kByte);
    EXPECT_EQ(sio_cycles_to_irq(no7), 0xFFFFFFFFu);
    sio_advance(1000);
    EXPECT_EQ(sio_cycles_to_irq(all), kByte - 1000);
    send(0x42);  // buffered: shifts from cycle 1,088 to 2,176
    sio_advance(kByte - 1000);
    EXPECT_EQ(sio_cycles_to_irq(all), kAckDelay) << "pulse at 1,258 before the shift's end at 2,176";
    EXPECT_EQ(sio_cycles_to_irq(1u << PSX_IRQ_SIO), kAckDelay);
    EXPECT_EQ(sio_cycles_to_irq(no7), 0xFFFFFFFFu);
    sio_advance(kAckDelay);
    EXPECT_EQ(sio_cycles_to_irq(all), kByte - kAckDelay) << "the shift's end";
    sio_advance(kByte - kAckDelay);
    EXPECT_EQ(sio_cycles_to_irq(all), kAckDelay) << "the second byte's pulse";
    sio_advance(kAckDelay);
    EXPECT_EQ(sio_cycles_to_irq(all), 0xFFFFFFFFu);
}

TEST_F(Timing, ATickWithCyclesWalksLikeAnAdvance) {
    ctrl(kTx | kSelect);
    send(0x01);
    sio_tick(kByte - 1);
    EXPECT_FALSE(sio_peek_stat() & SIO_STAT_RX_READY);
    sio_tick(0);
    EXPECT_FALSE(sio_peek_stat() & SIO_STAT_RX_READY) << "a tick of 0 walks nothing";
    sio_tick(1);
    EXPECT_TRUE(sio_peek_stat() & SIO_STAT_RX_READY);
}

TEST_F(Timing, TheWalkTakesEventsInOrderWithinOneAdvance) {
    // Three bytes in one walk: 0x01 and 0x42 (buffered) shifted back to
    // back, each pulse 170 cycles after its byte, raising interrupt 7 twice.
    ctrl(kTx | kSelect | kIrqEnable);
    send(0x01);
    send(0x42);
    sio_advance(2 * kByte + kAckDelay - 1);
    EXPECT_EQ(sio_peek_rx_data(), 0x41);
    EXPECT_FALSE(sio_peek_stat() & SIO_STAT_ACK) << "the second pulse is one cycle away";
    EXPECT_TRUE(irq7()) << "the first pulse raised it";
    i_stat = 0;
    sio_advance(1);
    EXPECT_TRUE(irq7());
}

TEST_F(Timing, LoweringTheSelectLineEndsTheExchange) {
    ctrl(kTx | kSelect);
    EXPECT_EQ(transfer(0x01), (Answer{0xFF, true}));
    ctrl(kTx);
    ctrl(kTx | kSelect);
    EXPECT_EQ(transfer(0x42), (Answer{0xFF, false})) << "a new selection starts with its address";
    EXPECT_EQ(transfer(0x01), (Answer{0xFF, true}));
    EXPECT_EQ(transfer(0x42), (Answer{0x41, true}));
}

TEST_F(Timing, ResetRestoresThePowerOnRegisters) {
    sio_write(SIO_REG_MODE, 0x000D, 2);
    sio_write(SIO_REG_BAUD, 0x0088, 2);
    ctrl(kTx | kSelect | kIrqEnable);
    send(0x01);
    sio_advance(300);
    ctrl(SIO_CTRL_RESET);
    EXPECT_EQ(sio_peek_stat(), SIO_STAT_RESET);
    EXPECT_EQ(sio_read(SIO_REG_MODE), 0u);
    EXPECT_EQ(sio_read(SIO_REG_CTRL), 0u);
    EXPECT_EQ(sio_read(SIO_REG_BAUD), 0u);
    EXPECT_EQ(sio_cycles_to_irq(0xFFFFFFFFu), 0xFFFFFFFFu);
}

TEST_F(Timing, RegistersKeepWhatTheBusDelivers) {
    sio_write(SIO_REG_CTRL, 0x1003, 2);
    EXPECT_EQ(sio_read(SIO_REG_CTRL), 0x1003u);
    sio_write(SIO_REG_CTRL, 0xAB02, 1);  // a byte write brings only the low 8 bits
    EXPECT_EQ(sio_read(SIO_REG_CTRL), 0x0002u);
    sio_write(SIO_REG_BAUD, 0x12345678, 4);
    EXPECT_EQ(sio_read(SIO_REG_BAUD), 0x5678u);
    sio_write(SIO_REG_STAT, 0xFFFF, 2);  // read-only
    EXPECT_EQ(sio_peek_stat(), SIO_STAT_RESET);
    for (uint32_t a : {0x1F801042u, 0x1F80104Cu, 0x1F801050u, 0x1F80105Cu}) {
        sio_write(a, 0xFFFF, 2);
        EXPECT_EQ(sio_read(a), 0u) << std::hex << a;
    }
}

}  // namespace

// Through the bus and the clock, as the guest drives the port: the write
// arms the shift, and the acknowledge interrupt is raised on its own cycle
// with no further register access to bring the port up to date.
TEST_F(Timing, ThroughTheBusTheInterruptIsRaisedOnItsCycleWithoutAnotherAccess) {
    psx_cycles_reset_for_boot();
    psx_write_half(0x1F80104Au, kTx | kSelect | kIrqEnable);
    psx_write_byte(0x1F801040u, 0x01);
    const uint64_t written = psx_cycle_count;
    while (psx_get_cycle_count() < written + kByte + kAckDelay - 1) psx_advance_cycles(1);
    EXPECT_FALSE(irq7());
    psx_advance_cycles(1);
    EXPECT_TRUE(irq7()) << "raised at cycle " << psx_get_cycle_count() - written << " after the write";
}
