// The DMA tests' world: a booted bus with a zero BIOS ROM, the GPU on the
// software backend, the clock, timers and interrupt controller reset, and
// the DMA controller initialised; helpers for the channel registers and
// guest RAM.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_cycles.h"
#include "core/timers.h"
#include "devices/dma.h"
#include "gpu/gpu.h"
#include "gpu/gpu_render.h"
#include "tests/support/zero_bios.h"

namespace dma_test {

constexpr uint32_t kChcrBusy = 1u << 24;
constexpr uint32_t kChcrTrigger = 1u << 28;

constexpr uint32_t madr_addr(int ch) { return DMA_REG_BASE + 16u * uint32_t(ch); }
constexpr uint32_t bcr_addr(int ch) { return madr_addr(ch) + 4u; }
constexpr uint32_t chcr_addr(int ch) { return madr_addr(ch) + 8u; }
// DPCR enable bit of a channel.
constexpr uint32_t dpcr_enable(int ch) { return 0x8u << (4 * ch); }
constexpr uint32_t kDpcrAllEnabled = 0x08888888u;
// DICR: channel enable, master enable, channel flag, force.
constexpr uint32_t dicr_enable(int ch) { return 1u << (16 + ch); }
constexpr uint32_t dicr_flag(int ch) { return 1u << (24 + ch); }
constexpr uint32_t kDicrMaster = 1u << 23;
constexpr uint32_t kDicrForce = 1u << 15;
constexpr uint32_t kDicrMasterFlag = 1u << 31;

// CHCR: direction (from RAM), step down, sync mode, start.
constexpr uint32_t chcr(bool from_ram, uint32_t sync, bool step_down = false) {
    return (from_ram ? 1u : 0u) | (step_down ? 2u : 0u) | (sync << 9) | kChcrBusy;
}
constexpr uint32_t bcr(uint32_t bs, uint32_t ba) { return (ba << 16) | bs; }

inline uint32_t ram_word(uint32_t phys) {
    uint32_t v;
    std::memcpy(&v, memory_get_ram_ptr() + (phys & 0x1FFFFFu), 4);
    return v;
}
inline void put_ram_word(uint32_t phys, uint32_t v) {
    std::memcpy(memory_get_ram_ptr() + (phys & 0x1FFFFFu), &v, 4);
}

inline bool irq3_raised() { return (i_stat >> PSX_IRQ_DMA) & 1u; }

// Programs a channel through the controller's entry points (CHCR last).
inline void program(int ch, uint32_t madr, uint32_t bcr_value, uint32_t chcr_value) {
    dma_write(madr_addr(ch), madr);
    dma_write(bcr_addr(ch), bcr_value);
    dma_write(chcr_addr(ch), chcr_value);
}
inline bool busy(int ch) { return dma_read(chcr_addr(ch)) & kChcrBusy; }

class DmaWorld : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string bios = zero_bios_file();
        ASSERT_FALSE(bios.empty());
        memory_init(bios.c_str());
        unlink(bios.c_str());
        psx_cycles_reset_for_boot();
        timers_init();
        interrupts_init();
        gr_set_backend(0);
        gr_set_scale(1);
        gpu_set_power_on_video_mode(0);
        gpu_init();
        dma_init();
        i_stat = 0;
        i_mask = 0;
    }
};

}  // namespace dma_test
