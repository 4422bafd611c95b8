// The world of the pass tests: the console booted on the guest kit's BIOS
// with every device initialised and the software renderer, the render
// pass's renderer side replaced by recording doubles, small guest programs
// placed in RAM (run in the interpreter, as untranslated RAM code is), and
// a pass callback that calls one of them through the dispatcher.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "cdrom/cdrom.h"
#include "core/dirty_ram_interp.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_cycles.h"
#include "core/psx_icache.h"
#include "core/timers.h"
#include "devices/dma.h"
#include "devices/mdec.h"
#include "devices/sio.h"
#include "devices/spu.h"
#include "gpu/gpu.h"
#include "gpu/gpu_render.h"
#include "host/render_pass.h"
#include "renderer_double.h"
#include "tests/interp/mips_asm.h"
#include "tests/support/device_world.h"

constexpr uint32_t kCode = 0x80100000u;   // the guest program
constexpr uint32_t kData = 0x80120000u;   // a RAM word it writes
constexpr uint32_t kReturn = 0x80001000u; // where the host's call returns to
constexpr uint32_t kStack = 0x801FFEF0u;

// What a pass callback runs: the program at entry, then an optional look
// at the machine from inside the pass; it answers `answer`.
struct GuestCall {
    uint32_t entry = kCode;
    int answer = 1;
    void (*inside)(CPUState *cpu) = nullptr;
};

inline int call_guest(CPUState *cpu, void *user, uint32_t) {
    const GuestCall *g = static_cast<const GuestCall *>(user);
    cpu->gpr[mips::sp] = kStack;
    cpu->gpr[mips::ra] = kReturn;
    psx_dispatch_call(cpu, g->entry, kReturn);
    if (g->inside) g->inside(cpu);
    return g->answer;
}

inline RenderPassRequest request(uint32_t tag = 7) { return RenderPassRequest{16, tag, 0, 0, 320, 240}; }

class PassWorld : public ::testing::Test {
protected:
    CPUState cpu;

    void SetUp() override {
        ASSERT_EQ(psx_bios_activate(psx_bios_find("KIT-BIOS")), 1);
        device_world_init_with(PSX_KIT_BIOS_PATH, &cpu, 0);
        memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
        psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
        cpu.gpr[mips::sp] = kStack;
        g_psx_dispatch_depth = 0;
        g_psx_call_bail = 0;
        renderer_double::reset();
        render_pass_reset_session();
    }

    void TearDown() override {
        memory_set_sr_ptr(nullptr);
        psx_irq_set_cause_ptr(nullptr);
    }

    static void place(uint32_t address, std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) {
            psx_host_write_word(address, w);
            address += 4;
        }
    }
    // A loop that never ends: b . / nop.
    static void place_endless_loop() { place(kCode, {mips::beq(mips::zero, mips::zero, -1), mips::nop()}); }
    // A program that writes RAM and returns.
    static void place_ram_writer() {
        using namespace mips;
        place(kCode, {lui(t0, kData >> 16), ori(t1, zero, 0x1234), sw(t1, int32_t(kData & 0xFFFF), t0),
                      addiu(v0, zero, 1), jr(ra), nop()});
    }

    int pass(GuestCall &call, uint32_t tag = 7) {
        const RenderPassRequest r = request(tag);
        return psx_mod_render_pass(&cpu, &r, call_guest, &call);
    }
    RenderPassStats stats() const {
        RenderPassStats s;
        render_pass_get_stats(&s);
        return s;
    }
};
