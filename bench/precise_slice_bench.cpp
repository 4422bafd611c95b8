// The cost of the precise slices (PSX_PRECISE_SLICE): the translated
// benchmark's guest loop (guest/interp_loop, from its game units) run with
// the setting off and on, its speed in guest instructions per host second
// and as a multiple of real time; interrupts stay off in the loop, so
// nothing is delivered, and only the blocks a device event falls inside
// are sliced. Then the decision's own cost per block start with the
// setting on and no interrupt due. Instructions of the translated runs are
// their passes times the interpreter's instructions per pass.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_machine.h"
#include "core/dirty_ram_interp.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_cycles.h"
#include "core/psx_neighbours.h"
#include "core/psx_precise_slice.h"
#include "core/traps.h"
#include "gpu/gpu.h"
#include "gpu/gpu_render.h"

namespace {

constexpr uint64_t kFrames = 300;
constexpr int kRounds = 5;
constexpr uint64_t kDecisions = 20000000;

uint64_t s_frames_left = 0;

void frame() {
    if (--s_frames_left == 0) psx_request_return_to_lobby();
}

void slices(bool on) {
    if (on) {
        setenv("PSX_PRECISE_SLICE", "1", 1);
    } else {
        unsetenv("PSX_PRECISE_SLICE");
    }
    unsetenv("PSX_PRECISE_ALWAYS");
    unsetenv("PSX_PRECISE_MARGIN");
    psx_precise_slice_init_from_env();
}

struct Run {
    double secs = 0;
    uint64_t cycles = 0, insns = 0, sliced = 0, taken = 0;
    uint32_t passes = 0, checksum = 0;
};

CPUState s_cpu;

void boot(BenchLoop *loop) {
    if (!bench_boot(&s_cpu, loop, PSX_KIT_BIOS_PATH)) std::exit(1);
    psx_bios_activate(psx_bios_find("KIT-BIOS"));
    gr_set_backend(0);
    gpu_init();
    gpu_set_vblank_callback(frame);
    static std::vector<uint8_t> image;
    image.assign(memory_get_ram_ptr() + loop->text_lo, memory_get_ram_ptr() + loop->text_lo + loop->text_bytes);
    dirty_ram_register_text_image(loop->text_lo, image.data(), loop->text_bytes);
}

Run run(bool interpreted, bool sliced) {
    BenchLoop loop;
    boot(&loop);
    slices(sliced);
    g_dirty_force_interp = interpreted ? 1 : 0;
    s_cpu.pc = loop.entry;
    s_frames_left = kFrames;

    Run r;
    const uint64_t insns0 = g_dirty_ram_insns_run, cycles0 = psx_get_cycle_count();
    const uint64_t fired0 = g_slice_fired, taken0 = g_slice_irq_taken;
    const auto t0 = std::chrono::steady_clock::now();
    psx_scheduler_run(&s_cpu);
    r.secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.cycles = psx_get_cycle_count() - cycles0;
    r.insns = g_dirty_ram_insns_run - insns0;
    r.sliced = g_slice_fired - fired0;
    r.taken = g_slice_irq_taken - taken0;
    r.passes = s_cpu.gpr[20];
    r.checksum = s_cpu.gpr[19];
    slices(false);
    return r;
}

Run best_of(bool interpreted, bool sliced, int rounds) {
    Run best;
    for (int i = 0; i < rounds; ++i) {
        Run r = run(interpreted, sliced);
        if (i == 0 || r.secs < best.secs) best = r;
    }
    return best;
}

// Nanoseconds per decision that declines: a 4-cycle block, nothing
// pending, interrupts off, the next device event thousands of cycles away.
double decision_ns() {
    BenchLoop loop;
    boot(&loop);
    slices(true);
    s_cpu.cop0[PSX_COP0_SR] = 0;
    i_mask = 0;
    i_stat = 0;
    psx_irq_refresh_cause_ip2();
    if (cycles_to_next_event() <= 4) std::fprintf(stderr, "precise_slice_bench: an event is due\n");
    int sliced = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (uint64_t i = 0; i < kDecisions; ++i) {
        sliced |= psx_slice_block_impl(&s_cpu, loop.entry, 4u, 0);
        asm volatile("" ::: "memory");
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    slices(false);
    if (sliced) std::fprintf(stderr, "precise_slice_bench: a decision sliced its block\n");
    return secs * 1e9 / double(kDecisions);
}

}  // namespace

int main() {
    const Run interp = best_of(true, false, 1);
    const Run off = best_of(false, false, kRounds);
    const Run on = best_of(false, true, kRounds);
    const double per_pass = interp.passes ? double(interp.insns) / interp.passes : 0;
    auto mips = [&](const Run &r) { return per_pass * r.passes / r.secs / 1e6; };
    auto multiple = [](const Run &r) { return double(r.cycles) / r.secs / kBenchGuestHz; };
    std::printf("precise slices on the translated compute-bound guest loop (%llu frames, best of %d runs each)\n",
                (unsigned long long)kFrames, kRounds);
    std::printf("  host CPU:                  %s\n", bench_cpu_model().c_str());
    const char *row = "  %-23s %8.1f million guest instructions per s, %7.2fx real time (%u passes, checksum %08x)\n";
    std::printf(row, "PSX_PRECISE_SLICE unset:", mips(off), multiple(off), off.passes, off.checksum);
    std::printf(row, "PSX_PRECISE_SLICE=1:", mips(on), multiple(on), on.passes, on.checksum);
    std::printf("                           %llu blocks sliced, %llu interrupts delivered in slices\n",
                (unsigned long long)on.sliced, (unsigned long long)on.taken);
    std::printf("  sliced / unsliced:         %.3fx\n", multiple(on) / multiple(off));
    std::printf("  decision per block start (setting on, nothing due): %.2f ns\n", decision_ns());
    return 0;
}
