// The interpreter's speed on a compute-bound guest loop (guest/interp_loop:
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
#include <vector>

#include "bench/bench_machine.h"
#include "core/dirty_ram_interp.h"

namespace {

constexpr int kDefaultRuns = 40;  // per round; each run yields after 1,000,000 instructions
constexpr int kRounds = 7;

}  // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : kDefaultRuns;  // fewer for profiling
    static CPUState cpu;
    BenchLoop loop;
    if (!bench_boot(&cpu, &loop)) return 1;

    // Warm-up run, then rounds of measured runs (each continues where the
    // last yielded); the best round and the median are printed (the host
    // may be busy with other work).
    uint32_t pc = loop.entry;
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
        multiple.push_back(cycles / secs / kBenchGuestHz);
        cycles_per_insn = cycles / insns;
    }
    std::vector<double> sorted_ns = ns_per_insn, sorted_x = multiple;
    std::sort(sorted_ns.begin(), sorted_ns.end());
    std::sort(sorted_x.begin(), sorted_x.end());
    const double best_ns = sorted_ns.front(), median_ns = sorted_ns[sorted_ns.size() / 2];

    std::printf("interpreter, compute-bound guest loop (%d rounds of %d runs of 1,000,000 instructions, delay slots "
                "extra)\n",
                kRounds, runs);
    std::printf("  host CPU:                     %s\n", bench_cpu_model().c_str());
    std::printf("  guest instructions per s:     %.1f million (best round), %.1f million (median)\n",
                1e3 / best_ns, 1e3 / median_ns);
    std::printf("  host time per instruction:    %.2f ns (best), %.2f ns (median)\n", best_ns, median_ns);
    std::printf("  guest cycles per instruction: %.2f\n", cycles_per_insn);
    std::printf("  speed:                        %.2fx real time (best), %.2fx (median)\n", sorted_x.back(),
                sorted_x[sorted_x.size() / 2]);
    std::printf("  (checksum %08x, %u passes)\n", cpu.gpr[19], cpu.gpr[20]);
    return 0;
}
