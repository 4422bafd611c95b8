// The digests' machine, for their tests and their benchmark: every device
// initialised on a zero BIOS with the software renderer, and main RAM, the
// scratchpad, VRAM and sound RAM filled with patterns, the root counters
// and the clock away from their reset state, and a CPU record with every
// general and COP0 register set.
#pragma once

#include <cstdint>

#include "core/psx_runtime.h"
#include "tests/support/device_world.h"

inline void digest_world_boot(CPUState *cpu) {
    device_world_init(cpu, 0);
    for (int r = 1; r < 32; ++r) cpu->gpr[r] = 0x01010101u * uint32_t(r);
    for (int r = 0; r < 32; ++r) cpu->cop0[r] = 0x100u + uint32_t(r);

    uint8_t *ram = memory_get_ram_ptr();
    for (uint32_t i = 0; i < memory_get_ram_bytes(); ++i) ram[i] = uint8_t(i * 7 + (i >> 11));
    uint8_t *spad = memory_get_scratchpad_ptr();
    for (uint32_t i = 0; i < 1024; ++i) spad[i] = uint8_t(i ^ 0x5A);
    uint16_t *vram = gpu_get_vram();
    for (uint32_t i = 0; i < 1024 * 512; ++i) vram[i] = uint16_t(i * 3);
    uint8_t *sound = spu_get_ram_ptr();
    for (uint32_t i = 0; i < spu_get_ram_bytes(); ++i) sound[i] = uint8_t(i * 13);
    timers_write(0x1F801108u, 0x1234);  // targets and a mode
    timers_write(0x1F801114u, 0x0058);
    timers_write(0x1F801120u, 0x0777);
    timers_advance(5000);
    psx_cycle_count = 0x123456789ull;
}
