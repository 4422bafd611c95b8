// The benchmarks' machine (bench_machine.h).
#include "bench/bench_machine.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include <unistd.h>

#include "config/ps1_exe_parser.h"
#include "core/dirty_ram_interp.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_cycles.h"
#include "core/psx_icache.h"
#include "core/timers.h"
#include "tests/support/zero_bios.h"

// Takes the host CPU's name from /proc/cpuinfo and brings the emulated machine to where the loop
// executable can run. bench_boot parses the executable before it touches the machine, so a failed
// parse leaves the bus, clock and CPU record as they were. Memory then comes up first, because the
// code is later copied into its RAM.
std::string bench_cpu_model() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("model name", 0) == 0) {
            size_t colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(colon + 2);
        }
    }
    return "unknown";
}

bool bench_boot(CPUState *cpu, BenchLoop *loop, const char *bios_path) {
    std::string error;
    auto exe = Tolvane::PS1ExeParser::parse_file(INTERP_LOOP_EXE, error);
    if (!exe) {
        std::fprintf(stderr, "bench: %s: %s\n", INTERP_LOOP_EXE, error.c_str());
        return false;
    }
    if (bios_path) {
        memory_init(bios_path);
    } else {
        const std::string bios = zero_bios_file();
        memory_init(bios.c_str());
        unlink(bios.c_str());
    }
    psx_cycles_reset_for_boot();
    timers_init();
    interrupts_init();
    psx_icache_reset();

    memory_reset_cpu(cpu);
    cpu->gpr[29] = 0x801FFF00u;
    // SR and CAUSE are handed over as addresses inside *cpu, so the caller's record must stay in
    // place while the machine is in use.
    memory_set_sr_ptr(&cpu->cop0[PSX_COP0_SR]);
    psx_irq_set_cause_ptr(&cpu->cop0[PSX_COP0_CAUSE]);

    loop->entry = exe->header.pc0;
    // The mask drops the segment bits, leaving an offset for the RAM copy below: 0x80010000
    // becomes 0x00010000.
    loop->text_lo = exe->header.t_addr & 0x1FFFFFFFu;
    loop->text_bytes = exe->header.t_size;
    std::memcpy(memory_get_ram_ptr() + loop->text_lo, exe->payload.data(), exe->payload.size());
    dirty_ram_mark_executable_range(loop->text_lo, loop->text_bytes);
    return true;
}
