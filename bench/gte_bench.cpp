// GTE command throughput: RTPT and NCDT (and a few other common commands)
// through gte_execute on a plausible register file, in commands per second
// and against the console's own peak rate (33.8688 MHz divided by the
// command's latency: RTPT 22 cycles, NCDT 43).
//
// The GTE's busy time is cleared before every command, so the figures are
// the cost of the command itself (register copy in and out included), not
// of waiting on the guest clock.
//
// Then RTPT with the widescreen squash active (16:9, every frame widened:
// each projected X is narrowed to 3/4) beside the same run inactive.
//
// Usage: gte_bench [seconds per command, default 1]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/psx_runtime.h"
#include "devices/gte.h"
#include "devices/gte_ws.h"
#include "gpu/gpu_render.h"
#include "gpu/gpu_ws.h"

namespace {

constexpr double kCpuHz = 33868800.0;

void setup(CPUState &cpu) {
    std::memset(&cpu, 0, sizeof cpu);
    // Rotation about Y by ~30 degrees (4.12), a camera 0x800 units away.
    gte_write_ctrl(&cpu, 0, 0x00000DDB);   // RT11 0.866, RT12 0
    gte_write_ctrl(&cpu, 1, 0x00000800);   // RT13 0.5, RT21 0
    gte_write_ctrl(&cpu, 2, 0x00001000);   // RT22 1, RT23 0
    gte_write_ctrl(&cpu, 3, 0x0000F800);   // RT31 -0.5, RT32 0
    gte_write_ctrl(&cpu, 4, 0x0DDB);       // RT33
    gte_write_ctrl(&cpu, 7, 0x800);        // TRZ
    gte_write_ctrl(&cpu, 24, 160u << 16);  // OFX
    gte_write_ctrl(&cpu, 25, 120u << 16);  // OFY
    gte_write_ctrl(&cpu, 26, 0x200);       // H
    gte_write_ctrl(&cpu, 27, 0xFFFFFF00);  // DQA
    gte_write_ctrl(&cpu, 28, 0x01400000);  // DQB
    // One light from above-left, white light colour, dim ambient, grey fog.
    gte_write_ctrl(&cpu, 8, 0xF8000800);
    gte_write_ctrl(&cpu, 9, 0x00000000);
    gte_write_ctrl(&cpu, 16, 0x00001000);
    gte_write_ctrl(&cpu, 17, 0x10000000);
    gte_write_ctrl(&cpu, 18, 0x00000000);
    gte_write_ctrl(&cpu, 19, 0x00001000);
    gte_write_ctrl(&cpu, 20, 0x1000);
    for (int i = 13; i <= 15; i++) gte_write_ctrl(&cpu, i, 0x20);
    for (int i = 21; i <= 23; i++) gte_write_ctrl(&cpu, i, 0x80);
    gte_write_data(&cpu, 6, 0x30808080);   // RGBC
    gte_write_data(&cpu, 8, 0x800);        // IR0
}

// Three vertices (or normals) that change every iteration.
void set_vectors(CPUState &cpu, uint32_t i) {
    const int32_t a = int32_t(i & 0xFF) - 0x80;
    cpu.gte_data[0] = uint32_t(uint16_t(a)) | uint32_t(uint16_t(-a)) << 16;
    cpu.gte_data[1] = uint32_t(a * 2);
    cpu.gte_data[2] = uint32_t(uint16_t(a + 7)) | uint32_t(uint16_t(0x40)) << 16;
    cpu.gte_data[3] = uint32_t(0x100 - a);
    cpu.gte_data[4] = uint32_t(uint16_t(-0x40)) | uint32_t(uint16_t(a)) << 16;
    cpu.gte_data[5] = uint32_t(a - 0x100);
}

struct Bench {
    const char *name;
    uint32_t command;
    uint32_t latency;  // console cycles
};

double run(const Bench &b, double seconds) {
    static CPUState cpu;
    setup(cpu);
    using clock = std::chrono::steady_clock;
    uint64_t done = 0;
    uint32_t sink = 0;
    const auto start = clock::now();
    double elapsed = 0;
    do {
        for (uint32_t i = 0; i < 4096; i++) {
            set_vectors(cpu, i);
            cpu.gte_ready_cycle = 0;
            gte_execute(&cpu, b.command);
            sink += cpu.gte_data[14] ^ cpu.gte_data[22];
        }
        done += 4096;
        elapsed = std::chrono::duration<double>(clock::now() - start).count();
    } while (elapsed < seconds);
    const double per_s = double(done) / elapsed;
    const double console = kCpuHz / b.latency;
    std::printf("%-6s %8.2f M/s  %6.1f ns each  %6.1fx the console's peak (%.2f M/s)  [%08X]\n", b.name,
                per_s / 1e6, 1e9 / per_s, per_s / console, console / 1e6, sink);
    return per_s;
}

// 16:9 squash as the host frame engages it, or widescreen off.
void squash(bool on) {
    gpu_ws_set_full_2d(on);
    gpu_ws_configure(on ? 16 : 4, on ? 9 : 3, 0, 0, on ? 1 : 0);
    gte_set_display_aspect(on ? 16 : 4, on ? 9 : 3);
}

} // namespace

int main(int argc, char **argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    const Bench benches[] = {
        {"RTPT", 0x0008'0030, 22}, {"NCDT", 0x0008'0416, 43}, {"RTPS", 0x0008'0001, 14},
        {"NCLIP", 0x0000'0006, 7}, {"NCCT", 0x0008'043F, 38}, {"MVMVA", 0x0008'0412, 7},
        {"AVSZ3", 0x0000'002D, 4},
    };
    for (const Bench &b : benches) run(b, seconds);

    gr_set_backend(0);
    std::printf("RTPT with the widescreen squash (16:9, every frame widened) active and inactive:\n");
    const Bench rtpt = benches[0];
    squash(true);
    const double active = run(rtpt, seconds);
    squash(false);
    const double inactive = run(rtpt, seconds);
    std::printf("squash active: %.1f %% of the inactive rate\n", 100.0 * active / inactive);
    return 0;
}
