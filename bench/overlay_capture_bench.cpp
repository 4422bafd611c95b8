// Overlay capture's costs on a live machine, at 2 MiB and 8 MiB of RAM
// with every page holding interpreted code (every fourth word executed,
// an entry in every page):
//
// 1. The main thread's cost of a full-RAM capture snapshot (the copy of
//    RAM and the evidence bitmaps, and the page selection). Target: at
//    most 3 ms at 2 MiB RAM.
// 2. The writer thread's time for the snapshot's capture file: encoding,
//    the temporary file with flush and fsync, the signature, the history
//    copy and the rename onto the latest file.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_machine.h"
#include "core/dirty_ram_interp.h"
#include "core/memory.h"
#include "core/psx_ram_geometry.h"
#include "core/psx_runtime.h"
#include "overlays/overlay_capture.h"
#include "overlays/overlay_capture_internal.h"
#include "tests/support/zero_bios.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 9;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void boot(uint32_t ram_bytes) {
    psx_ram_reset_size_request();
    if (ram_bytes == PSX_RAM_8MB) psx_mod_set_main_ram_8mb(1);
    const std::string bios = zero_bios_file();
    memory_init(bios.c_str());
    unlink(bios.c_str());
    uint32_t x = 12345;
    for (uint32_t a = 0; a < g_psx_ram_size; ++a) {
        x = x * 1664525u + 1013904223u;
        g_psx_ram[a] = uint8_t(x >> 24);
    }
    for (uint32_t w = 0; w < g_psx_ram_size / 128u; ++w) g_dirty_ram_exec_pc_bitmap[w] = 0x11111111u;
    for (uint32_t p = 0; p < g_psx_ram_size / 4096u; ++p) dirty_ram_note_dispatch_bits(0x80000000u | (p << 12));
}

// Returns whether the snapshot met the target (only judged at 2 MiB).
bool measure(uint32_t ram_bytes, const std::string &folder) {
    boot(ram_bytes);
    const std::string path = folder + "/overlay_captures.json";
    overlay_capture_set_path(path.c_str());
    std::vector<double> snap, write;
    uintmax_t size = 0;
    for (int r = 0; r < kRounds; ++r) {
        const Clock::time_point start = Clock::now();
        CaptureSnapshot *s = capture_snapshot_create(0, g_psx_ram_size, 1);
        snap.push_back(ms_since(start));
        if (!s) {
            std::fprintf(stderr, "overlay_capture_bench: the snapshot could not be allocated\n");
            return false;
        }
        double thread_ms = 0;
        uint64_t signature = 0;
        std::thread writer([&] {
            const Clock::time_point t = Clock::now();
            signature = capture_write_and_commit(capture_view_of(*s), "autocap", s->sequence);
            thread_ms = ms_since(t);
        });
        writer.join();
        capture_snapshot_free(s);
        if (!signature) {
            std::fprintf(stderr, "overlay_capture_bench: the capture file could not be written in %s\n",
                         folder.c_str());
            return false;
        }
        write.push_back(thread_ms);
        size = std::filesystem::file_size(path);
    }
    const double snapshot_ms = median(snap);
    std::printf("RAM %u MiB: snapshot %.3f ms on the main thread (median of %d); writer %.1f ms for a %.1f MiB file\n",
                ram_bytes >> 20, snapshot_ms, kRounds, median(write), double(size) / (1024.0 * 1024.0));
    return snapshot_ms <= 3.0;
}

}  // namespace

int main() {
    std::printf("overlay capture\n  host CPU: %s\n", bench_cpu_model().c_str());
    char folder[] = "/tmp/overlay_capture_bench_XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("overlay_capture_bench: mkdtemp");
        return 1;
    }
    const bool met = measure(PSX_RAM_2MB, folder);
    measure(PSX_RAM_8MB, folder);
    overlay_capture_wait_pending();  // the preserve writer ends
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::printf("target: snapshot at most 3 ms at 2 MiB RAM: %s\n", met ? "met" : "NOT met");
    return 0;
}
