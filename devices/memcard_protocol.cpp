// The card side of the memory-card byte protocol: read sector ("R"), write
// sector ("W") and get identification ("S"), one step per byte the port
// routes to the card.
//
//   read:  81 52 00 00 MSB LSB 00 00 00 00 [128 x 00] 00 00
//   card:  FF FLG 5A 5D 00 00  5C 5D MSB LSB [data]   CHK END
//   write: 81 57 00 00 MSB LSB [128 data]  CHK 00 00 00
//   card:  FF FLG 5A 5D 00 MSB LSB [127 x 00] 00 5C 5D END
//   ident: 81 53 00 00 00 00 00 00 00
//   card:  FF FLG 5A 5D 04 00 00 80
//
// The checksum is MSB XOR LSB XOR the 128 data bytes. The end byte is "G"
// (0x47), "N" (0x4E) for a write whose checksum is wrong, 0xFF for a
// sector above 1,023. Every reply but the end bytes and the last
// identification byte is acknowledged. FLAG is 0x08 from power-on until
// the card's first write command has sent its end byte, then 0.
#include <cstring>

#include "devices/memcard.h"
#include "devices/memcard_neighbours.h"
#include "devices/sio_card.h"

namespace {

constexpr uint8_t kAddress = 0x81;
constexpr uint8_t kCmdRead = 'R', kCmdWrite = 'W', kCmdIdentify = 'S';
constexpr uint8_t kEndGood = 'G', kEndBadChecksum = 'N', kEndBadSector = 0xFF;
constexpr uint16_t kLastSector = MEMCARD_SECTORS - 1;

// Protocol steps (0 = idle).
enum Step : int32_t {
    kIdle = 0,
    kCommand = 1,
    kTag1 = 2,           // 5A
    kTag2 = 3,           // 5D
    kSectorMsb = 4,
    kSectorLsb = 5,
    kReadAck1 = 6,       // 5C
    kReadAck2 = 7,       // 5D
    kReadEchoMsb = 8,
    kReadEchoLsb = 9,
    kReadData = 10,
    kReadChecksum = 11,
    kReadEnd = 12,
    kWriteFirst = 13,
    kWriteData = 14,
    kWriteChecksum = 15,
    kWriteAck1 = 16,     // 5C
    kWriteAck2 = 17,     // 5D
    kWriteEnd = 18,
    kIdent1 = 19,        // 04
    kIdent2 = 20,        // 00
    kIdent3 = 21,        // 00
    kIdent4 = 22,        // 80
    kStepCount = 23,
};

// Steps that answer a fixed byte whatever they receive, with the step
// that follows.
struct FixedStep {
    bool fixed;
    uint8_t reply;
    bool ack;
    int32_t next;
};
constexpr FixedStep kFixed[kStepCount] = {
    /* 0 */ {}, /* 1 */ {}, /* 2 */ {true, 0x5A, true, kTag2}, /* 3 */ {},
    /* 4 */ {}, /* 5 */ {}, /* 6 */ {true, 0x5C, true, kReadAck2}, /* 7 */ {true, 0x5D, true, kReadEchoMsb},
    /* 8 */ {}, /* 9 */ {}, /* 10 */ {}, /* 11 */ {}, /* 12 */ {}, /* 13 */ {}, /* 14 */ {}, /* 15 */ {},
    /* 16 */ {true, 0x5C, true, kWriteAck2}, /* 17 */ {true, 0x5D, true, kWriteEnd}, /* 18 */ {},
    /* 19 */ {true, 0x04, true, kIdent2}, /* 20 */ {true, 0x00, true, kIdent3},
    /* 21 */ {true, 0x00, true, kIdent4}, /* 22 */ {true, 0x80, false, kIdle},
};

uint8_t data_checksum(const McTransaction &t) {
    uint8_t x = t.sector_msb ^ t.sector_lsb;
    for (uint8_t b : t.data) x ^= b;
    return x;
}

// Reply and next step.
int answer(uint8_t *reply, uint8_t value, bool ack, int32_t next) {
    *reply = value;
    g_mc.state = next;
    return ack ? 1 : 0;
}

// Nothing sensible to say (a byte out of place, or a state only a restored
// snapshot can hold): the line stays high and the card goes idle.
int reject(uint8_t *reply) { return answer(reply, 0xFF, false, kIdle); }

// The sector number is complete: a read fills its buffer, a write starts
// collecting.
int sector_complete(uint8_t lsb, uint8_t *reply) {
    McTransaction &t = g_mc;
    t.sector_lsb = lsb;
    t.sector = uint16_t(t.sector_msb << 8 | lsb);
    t.data_idx = 0;
    if (t.cmd == kCmdWrite) return answer(reply, t.sector_msb, true, kWriteFirst);
    if (t.sector > kLastSector || memcard_read_sector(g_mc_slot, t.sector, t.data) != 0)
        std::memset(t.data, 0xFF, sizeof t.data);
    t.checksum = data_checksum(t);
    return answer(reply, 0x00, true, kReadAck1);
}

// The write's checksum has arrived: a good one for a real sector goes to
// the image and its file now, before the end byte is sent.
int write_judged(uint8_t received, uint8_t *reply) {
    McTransaction &t = g_mc;
    const bool valid_sector = t.sector <= kLastSector;
    if (received != data_checksum(t)) {
        t.checksum = valid_sector ? kEndBadChecksum : kEndBadSector;
    } else if (!valid_sector) {
        t.checksum = kEndBadSector;
    } else {
        memcard_write_sector(g_mc_slot, t.sector, t.data);
        memcard_flush(g_mc_slot);
        t.checksum = kEndGood;
    }
    return answer(reply, 0x00, true, kWriteAck1);
}

}  // namespace

extern "C" int mc_process_byte(uint8_t byte, uint8_t *reply) {
    McTransaction &t = g_mc;
    if (t.state < 0 || t.state >= kStepCount) return reject(reply);
    const FixedStep &f = kFixed[t.state];
    if (f.fixed) return answer(reply, f.reply, f.ack, f.next);

    switch (t.state) {
    case kIdle:
        if (byte != kAddress || !memcard_is_present(g_mc_slot)) return reject(reply);
        return answer(reply, 0xFF, true, kCommand);
    case kCommand:
        if (byte != kCmdRead && byte != kCmdWrite && byte != kCmdIdentify) return reject(reply);
        t.cmd = byte;
        return answer(reply, t.flag, true, kTag1);
    case kTag2:
        return answer(reply, 0x5D, true, t.cmd == kCmdIdentify ? kIdent1 : kSectorMsb);
    case kSectorMsb:
        t.sector_msb = byte;
        return answer(reply, 0x00, true, kSectorLsb);
    case kSectorLsb:
        return sector_complete(byte, reply);
    case kReadEchoMsb:
        return answer(reply, t.sector_msb, true, kReadEchoLsb);
    case kReadEchoLsb:
        return answer(reply, t.sector_lsb, true, kReadData);
    case kReadData: {
        if (t.data_idx < 0 || t.data_idx >= int32_t(MC_SECTOR_BYTES)) return reject(reply);
        const uint8_t value = t.data[t.data_idx++];
        return answer(reply, value, true, t.data_idx == int32_t(MC_SECTOR_BYTES) ? kReadChecksum : kReadData);
    }
    case kReadChecksum:
        return answer(reply, t.checksum, true, kReadEnd);
    case kReadEnd: {
        const int ack = answer(reply, t.sector > kLastSector ? kEndBadSector : kEndGood, false, kIdle);
        card_read_summary_record(g_mc_slot, t.cmd, t.sector, t.checksum, t.data_idx, t.data);
        return ack;
    }
    case kWriteFirst:
    case kWriteData: {
        if (t.data_idx < 0 || t.data_idx >= int32_t(MC_SECTOR_BYTES)) return reject(reply);
        const uint8_t echo = t.state == kWriteFirst ? t.sector_lsb : 0x00;
        t.data[t.data_idx++] = byte;
        return answer(reply, echo, true, t.data_idx == int32_t(MC_SECTOR_BYTES) ? kWriteChecksum : kWriteData);
    }
    case kWriteChecksum:
        return write_judged(byte, reply);
    case kWriteEnd:
        t.flag = 0;  // a write command has completed, whatever its end byte
        return answer(reply, t.checksum, false, kIdle);
    default:
        return reject(reply);
    }
}
