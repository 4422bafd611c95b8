// Helpers shared by the core-memory tests: BIOS image files and direct
// looks at RAM.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "core/memory.h"

// The byte at offset i of the test BIOS image: every word differs from its
// neighbours and from zero.
inline uint8_t bios_pattern_byte(uint32_t i) { return (uint8_t)((i * 0x9Du) ^ (i >> 8) ^ 0x5Au); }

inline uint32_t bios_pattern_word(uint32_t offset) {
    uint32_t w = 0;
    for (uint32_t b = 0; b < 4; ++b) w |= (uint32_t)bios_pattern_byte(offset + b) << (8 * b);
    return w;
}

// Writes a BIOS image of the given size (the pattern above) to a fresh
// temporary file and returns its path.
inline std::string write_bios_file(size_t size) {
    char path[] = "/tmp/psx_bios_test_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return std::string();
    std::FILE *f = fdopen(fd, "wb");
    for (size_t i = 0; i < size; ++i) std::fputc(bios_pattern_byte((uint32_t)i), f);
    std::fclose(f);
    return path;
}

// Loads the pattern image as the BIOS ROM (memory_init also zeroes RAM and
// the registers).
inline void load_pattern_bios() {
    std::string path = write_bios_file(PSX_BIOS_ROM_BYTES);
    memory_init(path.c_str());
    unlink(path.c_str());
}

inline uint32_t ram_word_at(uint32_t phys) {
    uint32_t v;
    std::memcpy(&v, memory_get_ram_ptr() + phys, 4);
    return v;
}

inline void put_ram_word(uint32_t phys, uint32_t v) { std::memcpy(memory_get_ram_ptr() + phys, &v, 4); }
