// The interpreter's speed on a compute-bound guest loop (guest/interp_loop:
// integer ALU, loads and stores, branches, MULT and DIVU), run purely
// interpreted through the mixed dispatch with every default switch as
// shipped (instruction cache and load timing on, devices serviced, root
// counters and vertical blank running). Prints the host CPU, guest
// instructions per host second, guest cycles per host second as a multiple
// of real time (33,868,800 cycles per second), and the cost per instruction.
//
// Then the same loop with the widescreen cull sites armed, in rounds taken
// in turn with unarmed ones: eight sites in each of the fourteen explicit
// lists (none on the loop's path) and a positive margin (16:9 squash, every
// frame widened), so every interpreted instruction of a site kind asks its
// lists. Prints the armed speed as a share of the unarmed one in the same
// run; the target is at least 85 %.
//
// Then precise geometry: rounds with tracking off, on, and on in CPU mode,
// taken in turn, so that every load, store and reported arithmetic
// instruction goes through its hook. Prints each speed and the two "on"
// speeds as shares of "off" in the same run; the target with tracking on
// (CPU mode off) is at least two thirds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_machine.h"
#include "core/dirty_ram_interp.h"
#include "devices/pgxp.h"
#include "gpu/gpu_ws.h"
#include "gpu/gpu_ws_sites.h"

namespace {

constexpr int kDefaultRuns = 40;  // per round; each run yields after 1,000,000 instructions
constexpr int kRounds = 7;

struct Round {
    double ns_per_insn, multiple, cycles_per_insn;
};

// Runs `runs` dispatches from pc, continuing where each yielded.
bool measure(CPUState &cpu, uint32_t &pc, int runs, Round &out) {
    const uint64_t insns0 = g_dirty_ram_insns_run, cycles0 = psx_get_cycle_count();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        if (!dirty_ram_dispatch(&cpu, pc, 0) || cpu.pc == 0) {
            std::fprintf(stderr, "interp_bench: the loop stopped at 0x%08X\n", cpu.pc);
            return false;
        }
        pc = cpu.pc;
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double insns = (double)(g_dirty_ram_insns_run - insns0);
    const double cycles = (double)(psx_get_cycle_count() - cycles0);
    out = Round{secs * 1e9 / insns, cycles / secs / kBenchGuestHz, cycles / insns};
    return true;
}

// Eight sites a list, above the loop's text, and a positive margin; or no
// site and widescreen off.
void arm_sites(bool on) {
    uint32_t sites[8];
    for (int i = 0; i < 8; ++i) sites[i] = 0x80100000u + 0x40u * uint32_t(i);
    const int n = on ? 8 : 0;
    gpu_ws_set_explicit_cull_sites(sites, n, sites, n, sites, n);
    gpu_ws_set_bias_lower_cull_sites(sites, n);
    gpu_ws_set_slti_lower_cull_sites(sites, n);
    gpu_ws_set_negsub_cull_sites(sites, n);
    gpu_ws_set_vxrange_cull_sites(sites, n);
    gpu_ws_set_depth_cull_sites(sites, n);
    gpu_ws_set_plane_nx_sites(sites, n);
    gpu_ws_set_xclip_load_sites(sites, n);
    gpu_ws_set_branch_cull_sites(sites, n, sites, n, sites, n);
    gpu_ws_set_clip_edge_x_load_sites(sites, n, 320);
    gpu_ws_set_full_2d(on);
    if (on)
        gpu_ws_configure(16, 9, 0, 0, 1);
    else
        gpu_ws_configure(4, 3, 0, 0, 0);
}

// Precise geometry: 0 off, 1 on, 2 on in CPU mode.
void set_precise_geometry(int level) {
    pgxp_set_enabled(level > 0);
    pgxp_set_cpu_mode(level == 2);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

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
        Round r;
        if (!measure(cpu, pc, runs, r)) return 1;
        ns_per_insn.push_back(r.ns_per_insn);
        multiple.push_back(r.multiple);
        cycles_per_insn = r.cycles_per_insn;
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

    // Armed against unarmed, round by round.
    std::vector<double> plain_ns, armed_ns;
    for (int round = 0; round < kRounds; ++round) {
        for (bool armed : {false, true}) {
            arm_sites(armed);
            Round r;
            if (!measure(cpu, pc, runs, r)) return 1;
            (armed ? armed_ns : plain_ns).push_back(r.ns_per_insn);
        }
    }
    const int margin = (arm_sites(true), psx_ws_x_margin());
    arm_sites(false);
    const double plain = median(plain_ns), armed = median(armed_ns);
    std::printf("widescreen cull sites armed (8 in each of 14 lists, none on the loop's path, margin %d)\n", margin);
    std::printf("  unarmed:                      %.1f million instructions per s (median of %d rounds)\n", 1e3 / plain,
                kRounds);
    std::printf("  armed:                        %.1f million instructions per s (median of %d rounds)\n", 1e3 / armed,
                kRounds);
    std::printf("  armed / unarmed:              %.1f %% (target: at least 85 %%)\n", 100.0 * plain / armed);

    // Precise geometry off, on and on in CPU mode, round by round.
    std::vector<double> pgxp_ns[3];
    for (int round = 0; round < kRounds; ++round) {
        for (int level = 0; level < 3; ++level) {
            set_precise_geometry(level);
            Round r;
            if (!measure(cpu, pc, runs, r)) return 1;
            pgxp_ns[level].push_back(r.ns_per_insn);
        }
    }
    set_precise_geometry(0);
    const double off = median(pgxp_ns[0]), on = median(pgxp_ns[1]), cpu_mode = median(pgxp_ns[2]);
    std::printf("precise geometry (every load, store and reported arithmetic instruction through its hook)\n");
    std::printf("  off:                          %.1f million instructions per s (median of %d rounds)\n", 1e3 / off,
                kRounds);
    std::printf("  on:                           %.1f million instructions per s (median of %d rounds)\n", 1e3 / on,
                kRounds);
    std::printf("  on, CPU mode:                 %.1f million instructions per s (median of %d rounds)\n",
                1e3 / cpu_mode, kRounds);
    std::printf("  on / off:                     %.1f %% (target: at least 66.7 %%)\n", 100.0 * off / on);
    std::printf("  on, CPU mode / off:           %.1f %%\n", 100.0 * off / cpu_mode);
    return 0;
}
