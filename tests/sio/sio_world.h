// The serial port on its own: power-on with one digital pad plugged into
// port 1 (as start-up plugs it in), the interrupt controller's I_STAT
// cleared, and helpers that drive the port as the guest does and walk its
// clock as the device service does.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/interrupts.h"
#include "core/memory.h"
#include "devices/sio.h"

namespace sio_test {

constexpr uint16_t kTx = SIO_CTRL_TX_ENABLE;
constexpr uint16_t kSelect = SIO_CTRL_SELECT;
constexpr uint16_t kIrqEnable = SIO_CTRL_ACK_IRQ_ENABLE;
constexpr uint32_t kByte = SIO_BYTE_CYCLES;        // 1,088
constexpr uint32_t kAckDelay = SIO_ACK_DELAY_CYCLES;  // 170

inline void ctrl(uint16_t value) { sio_write(SIO_REG_CTRL, value, 2); }
inline void send(uint8_t byte) { sio_write(SIO_REG_DATA, byte, 1); }
inline uint8_t read_data() { return uint8_t(sio_read(SIO_REG_DATA)); }
inline uint16_t read_stat() { return uint16_t(sio_read(SIO_REG_STAT)); }
inline bool irq7() { return (i_stat >> PSX_IRQ_SIO) & 1u; }

// A byte each way: the answer once the byte is shifted, and whether the
// device pulled /ACK for it (seen when its pulse is due).
struct Answer {
    uint8_t reply;
    bool ack;
    bool operator==(const Answer &o) const { return reply == o.reply && ack == o.ack; }
};

inline Answer transfer(uint8_t byte) {
    send(byte);
    sio_advance(kByte);
    const uint8_t reply = read_data();
    sio_advance(kAckDelay);
    return Answer{reply, (sio_peek_stat() & SIO_STAT_ACK) != 0};
}

// One selection: the bytes in turn, then the select line released.
inline std::vector<Answer> exchange_bytes(const std::vector<uint8_t> &bytes, uint16_t extra_ctrl = 0) {
    ctrl(kTx | kSelect | extra_ctrl);
    std::vector<Answer> answers;
    for (uint8_t b : bytes) answers.push_back(transfer(b));
    ctrl(0);
    return answers;
}

inline std::vector<uint8_t> replies(const std::vector<Answer> &answers) {
    std::vector<uint8_t> r;
    for (const Answer &a : answers) r.push_back(a.reply);
    return r;
}
inline std::vector<bool> acks(const std::vector<Answer> &answers) {
    std::vector<bool> r;
    for (const Answer &a : answers) r.push_back(a.ack);
    return r;
}

inline std::vector<uint8_t> snapshot() {
    std::vector<uint8_t> bytes(sio_snapshot_bytes());
    sio_snapshot_write(bytes.data());
    return bytes;
}

class SioWorld : public ::testing::Test {
protected:
    void SetUp() override {
        sio_set_legacy_cfg(0);
        sio_init();
        sio_set_pad_connected(0, 1);
        sio_set_pad_analog(0, 0, 128, 128, 128, 128);
        sio_set_pad_config_capable(0, 1);
        i_stat = 0;
        i_mask = 0;
    }
};

}  // namespace sio_test
