// The interpreter benchmark's guest loop (guest/interp_loop) run translated,
// from its game units, and interpreted, in one run on one machine: guest
// instructions per host second and the multiple of real time (33,868,800
// guest cycles per second) of each, and their ratio. Both run the same
// number of frames from the same start, so they execute about the same
// instructions (they stop at different points of the last pass: translated
// code services the devices at block ends); the interpreter counts its own,
// the translated run's are its passes times the interpreter's instructions
// per pass.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_machine.h"
#include "core/dirty_ram_interp.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_cycles.h"
#include "core/psx_neighbours.h"
#include "core/traps.h"
#include "gpu/gpu.h"
#include "gpu/gpu_render.h"

namespace {

constexpr uint64_t kFrames = 300;
constexpr int kRounds = 5;

uint64_t s_frames_left = 0;

void frame() {
    if (--s_frames_left == 0) psx_request_return_to_lobby();
}

struct Run {
    double secs = 0;
    uint64_t cycles = 0, insns = 0;
    uint32_t passes = 0, checksum = 0;
};

Run run(bool interpreted) {
    static CPUState cpu;
    BenchLoop loop;
    if (!bench_boot(&cpu, &loop, PSX_KIT_BIOS_PATH)) std::exit(1);
    psx_bios_activate(psx_bios_find("KIT-BIOS"));
    gr_set_backend(0);
    gpu_init();
    gpu_set_vblank_callback(frame);
    static std::vector<uint8_t> image;
    image.assign(memory_get_ram_ptr() + loop.text_lo, memory_get_ram_ptr() + loop.text_lo + loop.text_bytes);
    dirty_ram_register_text_image(loop.text_lo, image.data(), loop.text_bytes);
    g_dirty_force_interp = interpreted ? 1 : 0;
    cpu.pc = loop.entry;
    s_frames_left = kFrames;

    Run r;
    const uint64_t insns0 = g_dirty_ram_insns_run, cycles0 = psx_get_cycle_count();
    const auto t0 = std::chrono::steady_clock::now();
    psx_scheduler_run(&cpu);
    r.secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.cycles = psx_get_cycle_count() - cycles0;
    r.insns = g_dirty_ram_insns_run - insns0;
    r.passes = cpu.gpr[20];
    r.checksum = cpu.gpr[19];
    return r;
}

Run best_of(bool interpreted) {
    Run best;
    for (int i = 0; i < kRounds; ++i) {
        Run r = run(interpreted);
        if (i == 0 || r.secs < best.secs) best = r;
    }
    return best;
}

}  // namespace

int main() {
    const Run interp = best_of(true);
    const Run native = best_of(false);
    // Instructions of the translated run: the interpreter's, per pass.
    const double per_pass = interp.passes ? double(interp.insns) / interp.passes : 0;
    const double native_insns = per_pass * native.passes;
    auto multiple = [](const Run &r) { return double(r.cycles) / r.secs / kBenchGuestHz; };
    std::printf("translated against interpreted, compute-bound guest loop (%llu frames, best of %d runs each)\n",
                (unsigned long long)kFrames, kRounds);
    std::printf("  host CPU:                  %s\n", bench_cpu_model().c_str());
    std::printf("  translated:   %8.1f million guest instructions per s, %7.2fx real time (%u passes, checksum %08x)\n",
                native_insns / native.secs / 1e6, multiple(native), native.passes, native.checksum);
    std::printf("  interpreted:  %8.1f million guest instructions per s, %7.2fx real time (%u passes, checksum %08x)\n",
                double(interp.insns) / interp.secs / 1e6, multiple(interp), interp.passes, interp.checksum);
    std::printf("  translated / interpreted:  %.2fx\n", multiple(native) / multiple(interp));
    if (native.passes != interp.passes)
        std::printf("  note: the two runs made %u and %u passes in the same guest time\n", native.passes, interp.passes);
    return 0;
}
