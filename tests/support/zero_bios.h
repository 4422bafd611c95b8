// A BIOS image of 512 KiB of zeros in a temporary file, for the machines of
// tests and benchmarks that run no BIOS code: memory_init needs an image of
// the right size. The caller unlinks it once the bus has read it.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "core/memory.h"

inline std::string zero_bios_file() {
    char path[] = "/tmp/psx_zero_bios_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return std::string();
    static const char zeros[4096] = {};
    for (uint32_t done = 0; done < PSX_BIOS_ROM_BYTES; done += sizeof zeros)
        if (write(fd, zeros, sizeof zeros) != (ssize_t)sizeof zeros) break;
    close(fd);
    return path;
}
