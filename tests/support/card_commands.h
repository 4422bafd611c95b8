// Memory-card commands as a guest sends them through the serial port, and
// the replies a card gives, worked out from the card's byte protocol:
//
//   read:  81 52 00 00 MSB LSB 00 00 00 00 [128 x 00] 00 00
//   card:  FF FLG 5A 5D 00 00  5C 5D MSB LSB [data]   CHK END
//   write: 81 57 00 00 MSB LSB [128 data]  CHK 00 00 00
//   card:  FF FLG 5A 5D 00 MSB LSB [127 x 00] 00 5C 5D END
//   ident: 81 53 00 00 00 00 00 00
//   card:  FF FLG 5A 5D 04 00 00 80
//
// CHK = MSB ^ LSB ^ every data byte; END = "G", "N" for a bad write
// checksum, 0xFF for a sector above 1,023. Every byte but the last of each
// command is acknowledged.
#pragma once

#include <cstdint>
#include <vector>

namespace card {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kFlagFresh = 0x08;  // no write has completed since power-on
constexpr uint8_t kEndGood = 'G', kEndBadChecksum = 'N', kEndBadSector = 0xFF;
constexpr size_t kSectorBytes = 128;

inline uint8_t msb(uint16_t sector) { return uint8_t(sector >> 8); }
inline uint8_t lsb(uint16_t sector) { return uint8_t(sector); }

inline uint8_t checksum(uint16_t sector, const Bytes &data) {
    uint8_t x = msb(sector) ^ lsb(sector);
    for (uint8_t b : data) x ^= b;
    return x;
}

inline Bytes cat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes read_command(uint16_t sector) {
    return cat(cat({0x81, 'R', 0x00, 0x00, msb(sector), lsb(sector), 0x00, 0x00, 0x00, 0x00}, Bytes(kSectorBytes, 0)),
               {0x00, 0x00});
}

inline Bytes read_reply(uint16_t sector, const Bytes &data, uint8_t flag, uint8_t end) {
    return cat(cat({0xFF, flag, 0x5A, 0x5D, 0x00, 0x00, 0x5C, 0x5D, msb(sector), lsb(sector)}, data),
               {checksum(sector, data), end});
}

inline Bytes write_command(uint16_t sector, const Bytes &data, uint8_t chk) {
    return cat(cat({0x81, 'W', 0x00, 0x00, msb(sector), lsb(sector)}, data), {chk, 0x00, 0x00, 0x00});
}
inline Bytes write_command(uint16_t sector, const Bytes &data) {
    return write_command(sector, data, checksum(sector, data));
}

inline Bytes write_reply(uint16_t sector, uint8_t flag, uint8_t end) {
    return cat(cat({0xFF, flag, 0x5A, 0x5D, 0x00, msb(sector), lsb(sector)}, Bytes(kSectorBytes - 1, 0)),
               {0x00, 0x5C, 0x5D, end});
}

inline Bytes ident_command() { return {0x81, 'S', 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}; }
inline Bytes ident_reply(uint8_t flag) { return {0xFF, flag, 0x5A, 0x5D, 0x04, 0x00, 0x00, 0x80}; }

// Every byte acknowledged but the last.
inline std::vector<bool> acks_but_last(size_t n) {
    std::vector<bool> a(n, true);
    if (n) a.back() = false;
    return a;
}

// 128 bytes that differ from a formatted card's and from each other's
// neighbours.
inline Bytes pattern(uint8_t seed) {
    Bytes d(kSectorBytes);
    for (size_t i = 0; i < d.size(); ++i) d[i] = uint8_t(seed + i * 7);
    return d;
}

}  // namespace card
