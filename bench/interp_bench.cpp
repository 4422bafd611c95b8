// The interpreter's speed on a compute-bound guest loop (bench/interp_loop.s:
// integer ALU, loads and stores, branches, MULT and DIVU), run purely
// interpreted through the mixed dispatch with every default switch as
// shipped (instruction cache and load timing on, devices serviced, root
// counters and vertical blank running). Prints the host CPU, guest
// instructions per host second, guest cycles per host second as a multiple
// of real time (33,868,800 cycles per second), and the cost per instruction.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/dirty_ram_interp.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_cycles.h"
#include "core/psx_icache.h"
#include "core/timers.h"

namespace {

constexpr uint32_t kLoop = 0x80100000u;
constexpr uint32_t kTable = 0x80110000u;
constexpr int kDefaultRuns = 40;  // per round; each run yields after 1,000,000 instructions
constexpr int kRounds = 7;
constexpr double kGuestHz = 33868800.0;

std::string cpu_model() {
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

std::string zero_bios() {
    char path[] = "/tmp/psx_interp_bench_bios_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return std::string();
    static const char zeros[4096] = {};
    for (uint32_t done = 0; done < PSX_BIOS_ROM_BYTES; done += sizeof zeros)
        if (write(fd, zeros, sizeof zeros) != (ssize_t)sizeof zeros) break;
    close(fd);
    return path;
}

std::vector<uint32_t> loop_words() {
    std::ifstream in(INTERP_LOOP_BIN, std::ios::binary);
    std::vector<uint32_t> words;
    uint8_t b[4];
    while (in.read(reinterpret_cast<char *>(b), 4))
        words.push_back(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return words;
}

}  // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : kDefaultRuns;  // fewer for profiling
    const std::vector<uint32_t> words = loop_words();
    if (words.empty()) {
        std::fprintf(stderr, "interp_bench: cannot read %s\n", INTERP_LOOP_BIN);
        return 1;
    }
    const std::string bios = zero_bios();
    memory_init(bios.c_str());
    unlink(bios.c_str());
    psx_cycles_reset_for_boot();
    timers_init();
    interrupts_init();
    psx_icache_reset();

    static CPUState cpu;
    std::memset(&cpu, 0, sizeof cpu);
    cpu.pending_load_reg = PSX_NO_REG;
    cpu.prev_load_reg = PSX_NO_REG;
    cpu.read_word = psx_read_word;
    cpu.write_word = psx_write_word;
    cpu.read_half = psx_read_half;
    cpu.write_half = psx_write_half;
    cpu.read_byte = psx_read_byte;
    cpu.write_byte = psx_write_byte;
    cpu.gpr[29] = 0x801FFF00u;
    memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
    psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);

    for (size_t i = 0; i < words.size(); ++i) psx_host_write_word(kLoop + 4 * (uint32_t)i, words[i]);
    for (uint32_t i = 0; i < 64; ++i) psx_host_write_word(kTable + 4 * i, i * 0x9E3779B1u);

    // Warm-up run, then rounds of measured runs (each continues where the
    // last yielded); the best round and the median are printed (the host
    // may be busy with other work).
    uint32_t pc = kLoop;
    dirty_ram_dispatch(&cpu, pc, 0);
    pc = cpu.pc;
    std::vector<double> ns_per_insn, multiple;
    double cycles_per_insn = 0;
    for (int round = 0; round < kRounds; ++round) {
        const uint64_t insns0 = g_dirty_ram_insns_run, cycles0 = psx_get_cycle_count();
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < runs; ++i) {
            if (!dirty_ram_dispatch(&cpu, pc, 0) || cpu.pc == 0) {
                std::fprintf(stderr, "interp_bench: the loop stopped at 0x%08X\n", cpu.pc);
                return 1;
            }
            pc = cpu.pc;
        }
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double insns = (double)(g_dirty_ram_insns_run - insns0);
        const double cycles = (double)(psx_get_cycle_count() - cycles0);
        ns_per_insn.push_back(secs * 1e9 / insns);
        multiple.push_back(cycles / secs / kGuestHz);
        cycles_per_insn = cycles / insns;
    }
    std::vector<double> sorted_ns = ns_per_insn, sorted_x = multiple;
    std::sort(sorted_ns.begin(), sorted_ns.end());
    std::sort(sorted_x.begin(), sorted_x.end());
    const double best_ns = sorted_ns.front(), median_ns = sorted_ns[sorted_ns.size() / 2];

    std::printf("interpreter, compute-bound guest loop (%d rounds of %d runs of 1,000,000 instructions, delay slots "
                "extra)\n",
                kRounds, runs);
    std::printf("  host CPU:                     %s\n", cpu_model().c_str());
    std::printf("  guest instructions per s:     %.1f million (best round), %.1f million (median)\n",
                1e3 / best_ns, 1e3 / median_ns);
    std::printf("  host time per instruction:    %.2f ns (best), %.2f ns (median)\n", best_ns, median_ns);
    std::printf("  guest cycles per instruction: %.2f\n", cycles_per_insn);
    std::printf("  speed:                        %.2fx real time (best), %.2fx (median)\n", sorted_x.back(),
                sorted_x[sorted_x.size() / 2]);
    std::printf("  (checksum %08x, %u passes)\n", cpu.gpr[19], cpu.gpr[20]);
    return 0;
}
