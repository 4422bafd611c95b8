// The world of the interpreter tests: a booted bus with a zero BIOS ROM, the
// IB image active, a CPU record as main prepares it, the game's text image
// registered (all zeros, as RAM is), and helpers that place code in guest
// RAM and run it.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include <unistd.h>

#include "core/dirty_ram_interp.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_cycles.h"
#include "core/psx_icache.h"
#include "core/psx_neighbours.h"
#include "core/timers.h"
#include "core/traps.h"
#include "tests/support/zero_bios.h"
#include "interp_units.h"
#include "mips_asm.h"

// Where the tests put things (KSEG0). Game RAM at and above the overlay
// floor runs in the interpreter and has no load delay; the kernel area has.
constexpr uint32_t kCode = 0x80100000u;
constexpr uint32_t kData = 0x80120000u;
constexpr uint32_t kKernelCode = 0x80001000u;
constexpr uint32_t kCleanStop = IB_RECORD_STOP;  // clean: a run that jumps there stops
constexpr uint32_t kRamVector = 0x80000080u;

inline void poke(uint32_t addr, uint32_t value) { psx_host_write_word(addr, value); }
inline uint32_t peek(uint32_t addr) { return memory_peek_ram_word(addr & 0x1FFFFFFFu); }
inline void place(uint32_t addr, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) {
        poke(addr, w);
        addr += 4;
    }
}

// The name of a table case's test: its text, with letters and digits kept
// and everything else '_'.
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case> &info) const {
        std::string out;
        for (const char *p = info.param.name; *p; ++p) out += std::isalnum((unsigned char)*p) ? *p : '_';
        return out;
    }
};

class InterpWorld : public ::testing::Test {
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
        g_async_rfe_resume_pc = 0;
        g_psx_call_bail = 0;
        g_psx_dispatch_depth = 0;
        psx_set_midframe_audio_pump(nullptr);
        ASSERT_EQ(psx_bios_register(&IB_backend), 1);
        ASSERT_EQ(psx_bios_activate(&IB_backend), 1);
        ib_reset();
        static uint8_t text_image[0xB000];  // RAM is zero, so the image matches it
        std::memset(text_image, 0, sizeof text_image);
        dirty_ram_register_text_image(0x180000u, text_image, sizeof text_image);

        dirty_ram_ld_delay_discard();
        g_unsupported_seen = 0;
        g_dirty_interp_chain_target = 0;
        g_exec_phase = 0;
        g_dirty_interp_active = 0;

        memory_reset_cpu(&cpu);
        cpu.prev_load_reg = PSX_NO_REG;
        cpu.pc = 0;
        cpu.cop0[PSX_COP0_SR] = 0;  // BEV clear: exceptions go to the RAM vector
        cpu.gpr[mips::sp] = 0x801FFF00u;
        cpu.gpr[mips::ra] = kCleanStop;
        memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
        psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
        debug_server_set_cpu(&cpu);
    }

    void TearDown() override {
        psx_irq_set_cause_ptr(nullptr);
        memory_set_sr_ptr(nullptr);
        debug_server_set_cpu(nullptr);
    }


    // One instruction at pc (the word in RAM there): exec_one_fetched's
    // result, the next pc it stored in *next.
    int step(uint32_t pc, uint32_t *next = nullptr) {
        uint32_t n = 0;
        int r = exec_one_fetched(&cpu, pc, fetch_word(pc & 0x1FFFFFFFu), &n);
        if (next) *next = n;
        return r;
    }

    // Places words at addr and steps through them sequentially.
    void run_straight(uint32_t addr, std::initializer_list<uint32_t> words) {
        place(addr, words);
        for (size_t i = 0; i < words.size(); ++i) {
            uint32_t next = 0;
            ASSERT_EQ(step(addr + 4 * (uint32_t)i, &next), 0) << "instruction " << i;
            ASSERT_EQ(next, addr + 4 * (uint32_t)i + 4);
        }
    }

    // The exception vector pair at 0x80000080 that sends interrupts to the
    // IB handler: lui k0, 0xBFC0 / addiu k0, k0, 0x1000.
    static void set_irq_vector() {
        place(kRamVector, {mips::lui(mips::k0, 0xBFC0), mips::addiu(mips::k0, mips::k0, 0x1000)});
    }
};
