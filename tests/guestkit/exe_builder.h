// Builds PS-X EXE bytes field by field for the reader and packer tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace guestkit {

inline void put32(std::vector<uint8_t> &b, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; i++) b[offset + i] = uint8_t(v >> (8 * i));
}

inline uint32_t get32(const std::vector<uint8_t> &b, size_t offset) {
    return uint32_t(b[offset]) | uint32_t(b[offset + 1]) << 8 | uint32_t(b[offset + 2]) << 16 |
           uint32_t(b[offset + 3]) << 24;
}

struct ExeFields {
    const char *magic = "PS-X EXE";
    uint32_t pc0 = 0x80010000;
    uint32_t gp0 = 0;
    uint32_t t_addr = 0x80010000;
    uint32_t t_size = 2048;
    uint32_t b_addr = 0;
    uint32_t b_size = 0;
    uint32_t s_addr = 0;
    // Payload bytes that follow the header; -1 means exactly t_size.
    long payload_bytes = -1;
    // Every payload byte is this value (0x11 keeps the BSS checks honest).
    uint8_t fill = 0x11;
};

inline std::vector<uint8_t> make_exe(const ExeFields &f) {
    size_t payload = f.payload_bytes < 0 ? f.t_size : size_t(f.payload_bytes);
    std::vector<uint8_t> b(2048 + payload, f.fill);
    std::memset(b.data(), 0, 2048);
    std::memcpy(b.data(), f.magic, std::min<size_t>(std::strlen(f.magic), 8));
    put32(b, 0x10, f.pc0);
    put32(b, 0x14, f.gp0);
    put32(b, 0x18, f.t_addr);
    put32(b, 0x1C, f.t_size);
    put32(b, 0x28, f.b_addr);
    put32(b, 0x2C, f.b_size);
    put32(b, 0x30, f.s_addr);
    return b;
}

} // namespace guestkit
