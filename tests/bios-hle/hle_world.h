// The world of the BIOS high-level emulation tests: a booted bus with a zero
// BIOS ROM, the HB image active, a CPU record as main prepares it, the
// game's text image registered (all zeros, as RAM is), and the kernel's
// event control blocks in guest RAM where the console's kernel keeps them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <unistd.h>

#include "core/bios_hle.h"
#include "core/dirty_ram_interp.h"
#include "core/fntrace.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_cycles.h"
#include "core/psx_icache.h"
#include "core/psx_neighbours.h"
#include "core/timers.h"
#include "core/traps.h"
#include "tests/support/zero_bios.h"
#include "hle_units.h"

namespace hle {

constexpr uint32_t kV0 = 2, kA0 = 4, kA1 = 5, kA2 = 6, kA3 = 7, kT1 = 9, kSp = 29, kRa = 31;

// The kernel's variables and its event control blocks (28 bytes each).
constexpr uint32_t kVarPcb = 0x80000108u;
constexpr uint32_t kVarEcbBase = 0x80000120u;
constexpr uint32_t kVarEcbBytes = 0x80000124u;
constexpr uint32_t kEcbs = 0x80008800u;
constexpr uint32_t kEcbBytes = 28;
constexpr uint32_t kFree = 0, kDisabled = 0x1000, kEnabled = 0x2000, kReady = 0x4000;
constexpr uint32_t kModeCall = 0x1000, kModeReady = 0x2000;

constexpr uint32_t kCallerRa = 0x80123450u;  // where the program's calls return
constexpr uint32_t kStack = 0x801FFF00u;

inline void poke(uint32_t addr, uint32_t value) { psx_host_write_word(addr, value); }
inline uint32_t peek(uint32_t addr) { return memory_peek_ram_word(addr & 0x1FFFFFFFu); }

inline uint32_t ecb(uint32_t index) { return kEcbs + index * kEcbBytes; }

struct Ecb {
    uint32_t ev_class, status, type, mode, handler;
};

inline void put_ecb(uint32_t index, const Ecb &e) {
    const uint32_t b = ecb(index);
    poke(b + 0, e.ev_class);
    poke(b + 4, e.status);
    poke(b + 8, e.type);
    poke(b + 12, e.mode);
    poke(b + 16, e.handler);
}
inline uint32_t status_of(uint32_t index) { return peek(ecb(index) + 4); }

class HleWorld : public ::testing::Test {
protected:
    CPUState cpu;

    void SetUp() override {
        const std::string bios = zero_bios_file();
        memory_init(bios.c_str());
        unlink(bios.c_str());
        psx_cycles_reset_for_boot();
        timers_init();
        interrupts_init();
        psx_icache_reset();
        psx_bail_ledger_reset();
        psx_hle_scheduler_set_default(1);
        psx_scheduler_top_level_resume_clear();
        g_idle_skip_enabled = 0;
        g_psx_call_bail = 0;
        g_psx_dispatch_depth = 0;
        g_exec_phase = 0;
        psx_set_midframe_audio_pump(nullptr);
        fntrace_set_game_range(0);
        ASSERT_EQ(psx_bios_register(&HB_backend), 1);
        ASSERT_EQ(psx_bios_register(&HN_backend), 1);
        ASSERT_EQ(psx_bios_activate(&HB_backend), 1);
        hb_reset();
        static uint8_t text_image[0xB000];  // RAM is zero, so the image matches it
        std::memset(text_image, 0, sizeof text_image);
        dirty_ram_register_text_image(0x180000u, text_image, sizeof text_image);

        memory_reset_cpu(&cpu);
        cpu.pc = 0;
        cpu.cop0[PSX_COP0_SR] = 0;  // interrupts off at the CPU: nothing is delivered
        cpu.gpr[kSp] = kStack;
        cpu.gpr[kRa] = kCallerRa;
        memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
        psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
        debug_server_set_cpu(&cpu);
    }

    void TearDown() override {
        psx_bios_hle_configure(0, 0);
        psx_irq_set_cause_ptr(nullptr);
        memory_set_sr_ptr(nullptr);
        debug_server_set_cpu(nullptr);
    }

    // The kernel's event table: blocks of 28 bytes at kEcbs, all free.
    static void event_table(uint32_t blocks) {
        poke(kVarEcbBase, kEcbs);
        poke(kVarEcbBytes, blocks * kEcbBytes);
        for (uint32_t i = 0; i < blocks && i < 64; ++i) put_ecb(i, {0, kFree, 0, 0, 0});
    }

    // A B0h call as the program makes it: the number in t1, the arguments.
    void b0_args(uint32_t function, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
        cpu.gpr[kT1] = function;
        cpu.gpr[kA0] = a0;
        cpu.gpr[kA1] = a1;
        cpu.gpr[kA2] = a2;
        cpu.gpr[kA3] = a3;
        cpu.gpr[kRa] = kCallerRa;
    }

    // The hook on a B0h call: whether it served it, and the cycles charged.
    struct Served {
        int served;
        uint64_t cycles;
    };
    Served hook_b0(uint32_t function, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
        b0_args(function, a0, a1, a2, a3);
        const uint64_t before = psx_get_cycle_count();
        const int served = bios_hle_dispatch(&cpu, 0xB0u);
        return {served, psx_get_cycle_count() - before};
    }
};

}  // namespace hle
