// The world of the core-exceptions tests: a booted bus with a zero BIOS
// ROM, the XB image active, a CPU record as main prepares it, and guest
// RAM helpers (the exception vector pair, thread control blocks).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_cycles.h"
#include "core/psx_fiber.h"
#include "core/psx_neighbours.h"
#include "core/timers.h"
#include "core/traps.h"
#include "tests/support/zero_bios.h"
#include "exc_units.h"

// Instruction words the tests place in guest RAM.
constexpr uint32_t lui(uint32_t rt, uint32_t imm) { return 0x3C000000u | (rt << 16) | (imm & 0xFFFFu); }
constexpr uint32_t addiu(uint32_t rt, uint32_t rs, uint32_t imm) {
    return 0x24000000u | (rs << 21) | (rt << 16) | (imm & 0xFFFFu);
}
constexpr uint32_t ori(uint32_t rt, uint32_t rs, uint32_t imm) {
    return 0x34000000u | (rs << 21) | (rt << 16) | (imm & 0xFFFFu);
}
constexpr uint32_t jr(uint32_t rs) { return (rs << 21) | 8u; }
constexpr uint32_t j(uint32_t target) { return 0x08000000u | ((target >> 2) & 0x03FFFFFFu); }
constexpr uint32_t sll(uint32_t rd, uint32_t rt, uint32_t sa) { return (rt << 16) | (rd << 11) | (sa << 6); }
constexpr uint32_t addu(uint32_t rd, uint32_t rs, uint32_t rt) { return (rs << 21) | (rt << 16) | (rd << 11) | 0x21u; }
constexpr uint32_t lw(uint32_t rt, uint32_t base, uint32_t off) {
    return 0x8C000000u | (base << 21) | (rt << 16) | (off & 0xFFFFu);
}

constexpr uint32_t kK0 = 26;
constexpr uint32_t kPcb = 0x80001000u;    // the process control block
constexpr uint32_t kTcbBase = 0x80002000u;
constexpr uint32_t kTcbCount = 40;

inline void poke(uint32_t addr, uint32_t value) { psx_host_write_word(addr, value); }
inline uint32_t peek(uint32_t addr) { return memory_peek_ram_word(addr & 0x1FFFFFFFu); }

inline uint32_t tcb_at(uint32_t index) { return kTcbBase + index * PSX_TCB_BYTES; }

class ExcWorld : public ::testing::Test {
protected:
    CPUState cpu;

    void SetUp() override {
        const std::string bios = zero_bios_file();
        memory_init(bios.c_str());
        unlink(bios.c_str());
        psx_cycles_reset_for_boot();
        timers_init();
        interrupts_init();
        psx_host_threads_reset();
        psx_bail_ledger_reset();
        psx_hle_scheduler_set_default(1);
        psx_scheduler_top_level_resume_clear();
        psx_clear_return_to_lobby();
        g_sched_return_tcb = 0;
        g_idle_skip_enabled = 0;
        g_async_rfe_resume_pc = 0;
        psx_set_midframe_audio_pump(nullptr);
        ASSERT_EQ(psx_bios_register(&XB_backend), 1);
        ASSERT_EQ(psx_bios_activate(&XB_backend), 1);
        xb_reset();

        memory_reset_cpu(&cpu);
        memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
        psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
        debug_server_set_cpu(&cpu);

        // The BIOS's exception vector: lui k0, 0xBFC0 / addiu k0, k0, 0x1000.
        set_vector(lui(kK0, 0xBFC0), addiu(kK0, kK0, 0x1000));
    }

    void TearDown() override {
        psx_irq_set_cause_ptr(nullptr);
        memory_set_sr_ptr(nullptr);
        debug_server_set_cpu(nullptr);
    }


    static void set_vector(uint32_t w0, uint32_t w1) {
        poke(0x80000080u, w0);
        poke(0x80000084u, w1);
    }

    // Interrupts on (IEc and IM2) and the line pending and unmasked.
    void arm_irq(int line) {
        cpu.cop0[PSX_COP0_SR] = 0x401u;
        i_mask |= 1u << line;
        psx_irq_raise(line, 0);
    }

    // Gives every general register, HI and LO a recognisable value.
    void fill_registers(uint32_t base) {
        for (uint32_t r = 1; r < 32; ++r) cpu.gpr[r] = base + r;
        cpu.hi = base + 0x100;
        cpu.lo = base + 0x200;
    }

    // The thread bookkeeping of the BIOS: the process control block points
    // at the current TCB; the array holds kTcbCount blocks.
    void setup_threads(uint32_t current) {
        poke(0x80000108u, kPcb);
        poke(0x80000110u, kTcbBase);
        poke(0x80000114u, kTcbCount * PSX_TCB_BYTES);
        poke(kPcb, current);
    }

    // A TCB in use that starts at entry with SR 0x401 after the pop.
    void make_thread(uint32_t tcb, uint32_t entry) {
        poke(tcb, PSX_TCB_IN_USE);
        poke(tcb + PSX_TCB_OFF_EPC, entry);
        poke(tcb + PSX_TCB_OFF_SR, 0x404u);
        poke(tcb + PSX_TCB_OFF_REGS + 4 * 29, 0x801FFF00u - (tcb - kTcbBase) * 16);
    }

    // Runs like translated code at a block end: one level, the check with
    // the block's resume address.
    void block_end_check(uint32_t resume) {
        ++g_psx_cyc_bb_defer;
        psx_cyc_batch_flush();
        psx_check_interrupts_at(&cpu, resume);
        psx_cyc_bb_defer_end();
    }

    uint64_t cooldown_left() {
        uint64_t left = 0;
        psx_get_freeze_diag(nullptr, nullptr, nullptr, &left, nullptr, nullptr);
        return left;
    }
};
