// The machine snapshot of a busy guest: the machine tour (guest/machine_tour)
// runs from its disc in psx-headless and saves a compressed snapshot at the
// first safe point from host frame 110 on, with the CD-ROM streaming, a
// voice sounding and MDEC decoding. This program loads that file into a machine of its own and
// prints the snapshot's bytes raw and at zlib level 1, and milliseconds for a
// raw save, a raw load and one frame-digest set of the self-check: medians
// of 50 runs after a warm-up run. The digest set's target is at most 8 ms
// (half an NTSC frame); the rewind ring sets the others.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/bench_machine.h"
#include "bench/frame_digests.h"
#include "bench/tour_snapshot.h"
#include "core/memory.h"
#include "state/boot_state.h"
#include "state/state_digest.h"
#include "tests/support/device_world.h"

namespace {

constexpr int kRuns = 50;
constexpr double kDigestTargetMs = 8.0;

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

struct Figures {
    double median, fastest, slowest;
};

template <typename Step>
Figures timed(Step step) {
    step();
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        const auto t0 = Clock::now();
        step();
        ms.push_back(ms_since(t0));
    }
    std::sort(ms.begin(), ms.end());
    return {(ms[kRuns / 2 - 1] + ms[kRuns / 2]) / 2, ms.front(), ms.back()};
}



}  // namespace

int main() {
    const std::vector<uint8_t> file = bench_tour_snapshot("snapshot_bench");
    if (file.empty()) return 1;
    BootStateHeader header;
    if (!boot_state_parse_header(file.data(), file.size(), &header)) {
        std::fprintf(stderr, "snapshot_bench: the tour's snapshot has no header\n");
        return 1;
    }
    CPUState cpu;
    device_world_init(&cpu, 0);
    if (!boot_state_load_buffer(file.data(), file.size(), header.bios_checksum, header.entry_pc, &cpu)) return 1;

    uint8_t *raw = nullptr, *packed = nullptr;
    size_t raw_bytes = 0, packed_bytes = 0;
    if (!boot_state_save_buffer_raw(&cpu, header.bios_checksum, header.entry_pc, &raw, &raw_bytes) ||
        !boot_state_save_buffer(&cpu, header.bios_checksum, header.entry_pc, &packed, &packed_bytes))
        return 1;
    std::free(packed);

    const Figures save = timed([&] {
        uint8_t *data = nullptr;
        size_t bytes = 0;
        boot_state_save_buffer_raw(&cpu, header.bios_checksum, header.entry_pc, &data, &bytes);
        std::free(data);
    });
    // Every load prints its timing line: kept off the figures.
    std::fflush(stderr);
    const int kept_stderr = dup(2);
    if (!std::freopen("/dev/null", "w", stderr)) return 1;
    int loads_ok = 1;
    const Figures load = timed([&] {
        loads_ok &= boot_state_load_buffer(raw, raw_bytes, header.bios_checksum, header.entry_pc, &cpu);
    });
    std::fflush(stderr);
    dup2(kept_stderr, 2);
    close(kept_stderr);
    uint32_t sink = 0;
    const Figures digest = timed([&] { sink ^= bench_frame_digests(cpu); });
    std::free(raw);
    if (!loads_ok) {
        std::fprintf(stderr, "snapshot_bench: a raw load was refused\n");
        return 1;
    }

    std::printf("Machine snapshot of the machine tour, saved at the first safe point from host frame 110 on (CD-ROM, SPU and MDEC busy)\n");
    std::printf("  host CPU: %s\n", bench_cpu_model().c_str());
    std::printf("  RAM %u KiB; snapshot %zu bytes raw, %zu bytes at zlib level 1 (the file: %zu)\n",
                memory_get_ram_bytes() / 1024, raw_bytes, packed_bytes, file.size());
    const auto line = [](const char *what, const Figures &f, const char *target) {
        std::printf("  %-26s median of %d: %.3f ms (fastest %.3f, slowest %.3f)%s\n", what, kRuns, f.median,
                    f.fastest, f.slowest, target);
    };
    line("raw save:", save, "");
    line("raw load:", load, "");
    char target[64];
    std::snprintf(target, sizeof target, "; target at most %.1f ms [%08X]", kDigestTargetMs, sink);
    line("frame-digest set:", digest, target);
    return 0;
}
