// The benchmarks' machine: the bus with a BIOS image (a zero ROM unless one
// is given), the clock, root counters and interrupts, a CPU record as the
// program prepares it, and the guest loop's executable (guest/interp_loop)
// loaded as code at its own address. Also the host CPU's name.
#pragma once

#include <cstdint>
#include <string>

#include "core/psx_runtime.h"

struct BenchLoop {
    uint32_t entry = 0;      // pc0
    uint32_t text_lo = 0;    // physical
    uint32_t text_bytes = 0;
};

// Boots the machine and loads the loop; false with a line on stderr when the
// executable cannot be read.
bool bench_boot(CPUState *cpu, BenchLoop *loop, const char *bios_path = nullptr);

std::string bench_cpu_model();

// Guest cycles per second of real console time.
constexpr double kBenchGuestHz = 33868800.0;
