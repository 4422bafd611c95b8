// Recording fakes of the core's neighbours for the core-memory tests,
// linked in place of their stand-ins: the devices behind the I/O window,
// the interrupt controller's entry points, the mixed dispatch, the traps,
// the CD-ROM's game-start notice and the boot capture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/psx_runtime.h"

struct IoCall {
    std::string op;      // e.g. "sio_read", "dma_write_masked"
    uint32_t address;
    uint32_t value;      // written value (0 for reads)
    uint32_t extra;      // width or lane mask, where the call has one
    bool operator==(const IoCall &o) const {
        return op == o.op && address == o.address && value == o.value && extra == o.extra;
    }
};

struct Fakes {
    // Devices: every register call, and what their reads answer.
    std::vector<IoCall> io;
    uint32_t sio_value = 0x44332211u;
    uint32_t dma_value = 0x88776655u;
    uint32_t cdrom_value = 0xA5u;
    uint32_t gpuread_value = 0x12345678u;
    uint32_t gpustat_value = 0x1C000000u;
    uint32_t mdec_value = 0xCAFEF00Du;
    uint32_t spu_value = 0xBEEFu;
    int cause_refreshes = 0;

    // Interrupt controller.
    int in_exception = 0;
    int rfe_checks = 0;
    int interrupt_checks = 0;                 // psx_check_interrupts
    std::vector<uint32_t> checks_at;          // psx_check_interrupts_at resume pcs
    std::vector<uint32_t> entry_checks;       // psx_check_interrupts_dispatch_entry pcs

    // Mixed dispatch: 0 declines, 1 runs the target as "return to ra".
    int mixed_mode = 0;
    struct Call {
        uint32_t a, b;
    };
    std::vector<Call> mixed_calls;            // (target, return_pc)
    std::vector<Call> unknown_calls;          // (addr, key)

    // Game start: the order of the start actions and what each saw.
    std::vector<std::string> start_actions;
    bool cdrom_saw_started = false;
    bool cdrom_saw_low_ram_clear = false;
    bool cdrom_saw_baseline_clear = false;
    uint32_t baseline_page = 0;               // a page whose dirty bit the baseline clear must drop
};

extern Fakes g_fakes;

// A clean world: the fakes, the clock, the bus (RAM and registers zeroed,
// 2 MiB), code tracking, the game range, lockstep/data-shard switches.
void fakes_reset();
