// The benchmarks' machine: the bus with a BIOS image (a zero ROM unless one
// is given), the clock, root counters and interrupts, a CPU record as the
// program prepares it, and the guest loop's executable (guest/interp_loop)
// loaded as code at its own address. Also the host CPU's name and the
// program's start-up in a child process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// In a child process: the program's start-up with these words as its
// arguments, killed by SIGALRM after seconds; it never returns (the child
// leaves through _exit once its figures are written, or with status 4 when
// the run ends before its span).
[[noreturn]] void bench_child_run_program(std::vector<std::string> words, unsigned seconds);

// Guest cycles per second of real console time.
constexpr double kBenchGuestHz = 33868800.0;
