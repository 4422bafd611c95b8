// DMA channel 3 as the CD-ROM tests drive it: its registers, the bus over a
// BIOS of zeros and the DMA controller with the channel on, and guest time
// as the device service moves it (the drive, then DMA).
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "cdrom/cdrom.h"
#include "core/memory.h"
#include "core/psx_runtime.h"
#include "devices/dma.h"
#include "tests/support/zero_bios.h"

namespace dmacd {

constexpr uint32_t kDpcr = 0x1F8010F0u;
constexpr uint32_t kMadr3 = 0x1F8010B0u, kBcr3 = 0x1F8010B4u, kChcr3 = 0x1F8010B8u;
constexpr uint32_t kChcrStart = 0x11000000u;  // to RAM, manual start
constexpr uint32_t kBusy = 0x01000000u;
constexpr uint32_t kRamBase = 0x100000u;

// Once per suite: the bus, which DMA writes RAM through.
inline void bring_up_bus() {
    const std::string bios = zero_bios_file();
    memory_init(bios.c_str());
    unlink(bios.c_str());
}

inline void bring_up_channel3() {
    dma_init();
    dma_write(kDpcr, dma_read(kDpcr) | 0x8000u);
}

// One service step of the size the drive or DMA asks for (1 when they ask
// for 0), at most `limit` cycles.
inline void service_step(uint64_t limit = UINT64_MAX) {
    const uint32_t asked = std::min(cdrom_cycles_to_irq(0xFF), dma_cycles_to_internal_event());
    const uint32_t next = uint32_t(std::min<uint64_t>(asked == 0 ? 1 : asked, limit));
    psx_cycle_count += next;
    cdrom_advance(next);
    dma_advance(next);
}

} // namespace dmacd
