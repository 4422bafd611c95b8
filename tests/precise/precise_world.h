// The world of the precise-slice and lockstep tests: a booted bus with a
// zero BIOS ROM and the PB image active, the clock, root counters and
// interrupts, a CPU record as main prepares it (interrupts off), the game
// code of the translated test functions placed in the text window and
// registered as its reference image, and RAM below the text image and from
// the text's end up counted as loaded code (dirty), as the runner sets it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/dirty_ram_interp.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_cycles.h"
#include "core/psx_icache.h"
#include "core/psx_lockstep.h"
#include "core/psx_neighbours.h"
#include "core/psx_precise_slice.h"
#include "core/timers.h"
#include "core/traps.h"
#include "tests/interp/mips_asm.h"
#include "tests/support/zero_bios.h"
#include "precise_units.h"

constexpr uint32_t kText = 0x80180000u;       // the game text window starts here
constexpr uint32_t kTextEnd = 0x8018B000u;    // the overlay floor: loaded code above
constexpr uint32_t kCodeInText = 0x80180A00u; // clean game text that is no translated entry
constexpr uint32_t kDirtyCode = 0x80100000u;  // below the text image: loaded code
constexpr uint32_t kData = 0x80120000u;
constexpr uint32_t kRamVector = 0x80000080u;
constexpr uint32_t kTimer2 = 0x1F801120u;     // count, mode +4, target +8
constexpr uint32_t kTimer2Irq = 1u << 6;

inline void poke(uint32_t addr, uint32_t value) { psx_host_write_word(addr, value); }
inline uint32_t peek(uint32_t addr) { return memory_peek_ram_word(addr & 0x1FFFFFFFu); }
inline void place(uint32_t addr, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) {
        poke(addr, w);
        addr += 4;
    }
}

class PreciseWorld : public ::testing::Test {
protected:
    CPUState cpu;
    std::vector<uint8_t> text_image;

    void SetUp() override {
        using namespace mips;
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
        psx_set_midframe_audio_pump(nullptr);
        g_idle_skip_enabled = 0;
        g_async_rfe_resume_pc = 0;
        g_psx_call_bail = 0;
        g_psx_dispatch_depth = 0;
        ASSERT_EQ(psx_bios_register(&PB_backend), 1);
        ASSERT_EQ(psx_bios_activate(&PB_backend), 1);
        pb_reset();
        ls_reset();
        s_frame_count = 0;

        // The guest code of the translated functions, then the text as
        // their reference image.
        place(PG_ENTRY, {addiu(v0, zero, 0x600D), jr(ra), nop()});
        place(PG_WILD_SP, {addiu(sp, sp, -0x100), jr(ra)});
        place(PG_SLICED,
              {addiu(a0, zero, 0x10), syscall(), lui(t9, 0xBFC0), ori(t9, t9, PB_STOP & 0xFFFFu), jr(t9), nop()});
        place(PG_BLOCK, {sw(t0, 0, a0), addiu(t1, t1, 1), beq(zero, zero, 1), nop()});
        const uint8_t *ram = memory_get_ram_ptr();
        text_image.assign(ram + (kText & 0x1FFFFFFFu), ram + (kTextEnd & 0x1FFFFFFFu));
        dirty_ram_register_text_image(kText & 0x1FFFFFFFu, text_image.data(), (uint32_t)text_image.size());
        g_text_image_lo = kText & 0x1FFFFFFFu;
        g_overlay_region_floor = kTextEnd & 0x1FFFFFFFu;

        dirty_ram_ld_delay_discard();
        g_unsupported_seen = 0;
        g_exec_phase = 0;
        g_dirty_interp_active = 0;
        g_precise_mode = 0;
        unsetenv("PSX_PRECISE_SLICE");
        unsetenv("PSX_PRECISE_ALWAYS");
        unsetenv("PSX_PRECISE_MARGIN");
        psx_precise_slice_init_from_env();

        memory_reset_cpu(&cpu);
        cpu.prev_load_reg = PSX_NO_REG;
        cpu.pc = 0;
        cpu.cop0[PSX_COP0_SR] = 0;  // interrupts off; BEV clear: exceptions go to the RAM vector
        cpu.gpr[sp] = 0x801FFF00u;
        memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
        psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
        debug_server_set_cpu(&cpu);
        // Interrupts go to the PB handler: lui k0, 0xBFC0 / addiu k0, k0, 0x1000.
        place(kRamVector, {lui(k0, 0xBFC0), addiu(k0, k0, 0x1000)});
    }

    void TearDown() override {
        unsetenv("PSX_PRECISE_SLICE");
        unsetenv("PSX_PRECISE_ALWAYS");
        unsetenv("PSX_PRECISE_MARGIN");
        psx_precise_slice_init_from_env();
        psx_irq_set_cause_ptr(nullptr);
        memory_set_sr_ptr(nullptr);
        debug_server_set_cpu(nullptr);
    }

    // The settings as the environment gives them (null: unset).
    static void settings(const char *slice, const char *always = nullptr, const char *margin = nullptr) {
        const std::pair<const char *, const char *> vars[] = {
            {"PSX_PRECISE_SLICE", slice}, {"PSX_PRECISE_ALWAYS", always}, {"PSX_PRECISE_MARGIN", margin}};
        for (const auto &[name, value] : vars) {
            if (value) {
                setenv(name, value, 1);
            } else {
                unsetenv(name);
            }
        }
        psx_precise_slice_init_from_env();
    }

    // Root counter 2 at the system clock, one interrupt `cycles` from now,
    // its line enabled in I_MASK.
    void timer2_fires_in(uint32_t cycles) {
        cpu.write_word(kTimer2 + 8, cycles);
        cpu.write_word(kTimer2 + 4, TIMER_MODE_IRQ_AT_TARGET);
        i_mask |= kTimer2Irq;
        psx_irq_refresh_cause_ip2();
    }
};
