// Milliseconds for one frame-digest set, the sixteen values the determinism
// self-check takes at every frame end (the core record, av, aux, cd, spad,
// dma and the five serial-port parts), over a machine with every device
// initialised and patterned RAM, VRAM and sound RAM: the median of 50 runs
// after one warm-up run (which grows the scratch buffers). Target: at most
// 8 ms with 2 MiB of RAM.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_machine.h"
#include "bench/frame_digests.h"
#include "core/memory.h"
#include "devices/spu.h"
#include "state/state_digest.h"
#include "tests/bxsp/digest_world.h"

namespace {

constexpr int kRuns = 50;
constexpr double kTargetMs = 8.0;


}  // namespace

int main() {
    CPUState cpu;
    digest_world_boot(&cpu);
    uint32_t sink = bench_frame_digests(cpu);
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        sink ^= bench_frame_digests(cpu);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("State digests: one frame-digest set (sixteen values)\n");
    std::printf("  host CPU: %s\n", bench_cpu_model().c_str());
    std::printf("  RAM %u KiB, VRAM 1024 KiB, sound RAM %u KiB\n", memory_get_ram_bytes() / 1024,
                spu_get_ram_bytes() / 1024);
    std::printf("  median of %d runs: %.3f ms (fastest %.3f, slowest %.3f; target at most %.1f ms) [%08X]\n", kRuns,
                (ms[kRuns / 2 - 1] + ms[kRuns / 2]) / 2, ms.front(), ms.back(), kTargetMs, sink);
    return 0;
}
