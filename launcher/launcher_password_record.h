// The password save's 22-byte record, shared by its reader (the model's
// reload) and its writer (the commit): an 8-byte magic, version 1, the
// twelve password digits (1..8 each) and a check byte over them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace launcher_password {

constexpr char kMagic[8] = {'V', 'O', 'R', 'L', 'I', 'N', 'P', 0};
constexpr uint8_t kVersion = 1;
constexpr size_t kDigits = 12;
constexpr size_t kRecordBytes = 22;
constexpr size_t kDigitsAt = 9, kCheckAt = 21;
constexpr int kDefaultFileBytes = 2048;  // a binary save of no configured size

// h = 0x9A ^ d1, then h = h * 33 ^ d for each further digit, modulo 256.
inline uint8_t check_byte(const uint8_t digits[kDigits]) {
    unsigned h = 0x9Au ^ digits[0];
    for (size_t i = 1; i < kDigits; ++i) h = ((h * 33u) ^ digits[i]) & 0xFFu;
    return uint8_t(h);
}

}  // namespace launcher_password
