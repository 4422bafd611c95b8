// CRC-32 with the slicing-by-8 method: eight bytes per step through eight
// 256-entry tables, the tail one byte at a time through the first.
#include "core/crc32.h"

#include <array>

namespace {

using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

// Table 0 is the byte-wise table of the reflected polynomial; table k+1
// entry j is (table k entry j >> 8) XOR table 0 entry (table k entry j & 0xFF).
constexpr CrcTables make_tables() {
    CrcTables t{};
    for (uint32_t j = 0; j < 256; ++j) {
        uint32_t c = j;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[0][j] = c;
    }
    for (int k = 0; k + 1 < 8; ++k)
        for (uint32_t j = 0; j < 256; ++j) t[k + 1][j] = (t[k][j] >> 8) ^ t[0][t[k][j] & 0xFFu];
    return t;
}

// Built at compile time, so there is no first-use race between threads.
constexpr CrcTables kTables = make_tables();

}  // namespace

extern "C" {

uint32_t crc32_update(uint32_t crc, const void *data, size_t length) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    while (length >= 8) {
        uint32_t lo = crc ^ ((uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24));
        crc = kTables[7][lo & 0xFFu] ^ kTables[6][(lo >> 8) & 0xFFu] ^ kTables[5][(lo >> 16) & 0xFFu] ^
              kTables[4][lo >> 24] ^ kTables[3][p[4]] ^ kTables[2][p[5]] ^ kTables[1][p[6]] ^ kTables[0][p[7]];
        p += 8;
        length -= 8;
    }
    while (length--) crc = (crc >> 8) ^ kTables[0][(crc ^ *p++) & 0xFFu];
    return crc;
}

uint32_t crc32_compute(const void *data, size_t length) { return ~crc32_update(0xFFFFFFFFu, data, length); }

}  // extern "C"
