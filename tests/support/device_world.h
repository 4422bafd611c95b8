// Every device of the machine initialised afresh on a BIOS image of zeros,
// with the software renderer, for tests and benchmarks that drive the
// devices directly (snapshots, digests).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <string>

#include "cdrom/cdrom.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_cycles.h"
#include "core/psx_icache.h"
#include "core/timers.h"
#include "devices/dma.h"
#include "devices/mdec.h"
#include "devices/sio.h"
#include "devices/spu.h"
#include "gpu/gpu.h"
#include "gpu/gpu_render.h"
#include "tests/support/zero_bios.h"

// Every device afresh on the BIOS image at bios_path. The clock starts at
// `clock` before the devices are initialised (they schedule from it); the
// CPU record is reset as the BIOS's start finds it.
inline void device_world_init_with(const char *bios_path, CPUState *cpu, uint64_t clock) {
    memory_init(bios_path);
    psx_cycles_reset_for_boot();
    psx_cycle_count = clock;
    psx_icache_reset();
    gr_set_backend(0);
    gpu_init();
    dma_init();
    mdec_init();
    timers_init();
    interrupts_init();
    sio_init();
    spu_init();
    cdrom_init(nullptr);
    memory_reset_cpu(cpu);
}

// The same on a BIOS image of zeros.
inline void device_world_init(CPUState *cpu, uint64_t clock) {
    const std::string bios = zero_bios_file();
    device_world_init_with(bios.c_str(), cpu, clock);
    unlink(bios.c_str());
}
