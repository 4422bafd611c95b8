// The cost of the text translation look at every dispatch
// (text_xlate_on_dispatch), in nanoseconds per call: with capture and
// translation both off (the dispatch does not even call it then, but the
// call itself is measured), armed with no text in the argument registers,
// and armed with a0-a3 at Japanese records absent from a table of 10,000
// entries; beside the dispatch rate of the translated guest loop
// (guest/interp_loop run from its game units, as translated_bench runs it),
// to put each cost per dispatch against the time a dispatch has.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/bench_machine.h"
#include "core/dirty_ram_interp.h"
#include "core/fntrace.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_neighbours.h"
#include "core/traps.h"
#include "gpu/gpu.h"
#include "gpu/gpu_render.h"
#include "modrt/text_xlate.h"

namespace {

constexpr uint64_t kFrames = 300;
uint64_t s_frames_left = 0;
void frame() {
    if (--s_frames_left == 0) psx_request_return_to_lobby();
}

// Dispatches per host second of the translated loop.
double translated_dispatch_rate() {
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
    g_dirty_force_interp = 0;
    cpu.pc = loop.entry;
    s_frames_left = kFrames;
    const uint64_t d0 = g_disp_tail_seq;
    const auto t0 = std::chrono::steady_clock::now();
    psx_scheduler_run(&cpu);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return double(g_disp_tail_seq - d0) / secs;
}

// Best of five rounds of n calls with these registers, in ns per call.
double ns_per_call(const CPUState &regs, uint64_t n) {
    double best = 0;
    for (int round = 0; round < 5; ++round) {
        CPUState cpu = regs;
        const auto t0 = std::chrono::steady_clock::now();
        for (uint64_t i = 0; i < n; ++i) text_xlate_on_dispatch(&cpu, 0x80012000);
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / n;
        if (round == 0 || ns < best) best = ns;
    }
    return best;
}

}  // namespace

int main() {
    const double rate = translated_dispatch_rate();

    char tmpl[] = "/tmp/xlate_bench_XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::filesystem::path base = tmpl;
    std::filesystem::create_directories(base / "translations");
    {
        // 10,000 entries of two double-byte characters 88-9F 40-7E each.
        std::ofstream f(base / "translations" / "bench.toml");
        char hex[16];
        for (int i = 0; i < 10000; ++i) {
            std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", 0x88 + i % 24, 0x40 + (i / 24) % 63,
                          0x88 + (i / 1512) % 24, 0x40 + (i / 36288) % 63);
            f << "[[entry]]\nsrc_hex = \"" << hex << "\"\nen = \"Text " << i << "\"\n";
        }
    }
    // Four records of kana, none in the table, behind a 0x00.
    uint8_t *ram = memory_get_ram_ptr();
    const uint32_t records = 0x00180000;
    std::memset(ram + records, 0, 0x100);
    for (int r = 0; r < 4; ++r) {
        const uint8_t bytes[] = {0x82, 0xA0, 0x82, 0xA2, 0x82, uint8_t(0xA4 + 2 * r), 0x82, 0xA8, 0x00};
        std::memcpy(ram + records + 1 + 16 * r, bytes, sizeof bytes);
    }

    CPUState none{};
    none.gpr[29] = 0x801FF000;
    CPUState text = none;
    for (int r = 0; r < 4; ++r) text.gpr[4 + r] = 0x80000000u + records + 1 + 16 * r;
    for (int r = 0; r < 4; ++r) none.gpr[4 + r] = 0x80000000u + records + 0x80 + 4 * r;  // zero bytes

    const double off = ns_per_call(text, 20000000);
    std::fprintf(stderr, "xlate_bench: ");
    text_xlate_init(base.c_str(), "en");
    const double armed_none = ns_per_call(none, 5000000);
    const double armed_text = ns_per_call(text, 500000);
    std::filesystem::remove_all(base);

    // At the loop's rate, the share of host time each cost would take.
    auto share = [&](double ns) { return 100.0 * ns * rate / 1e9; };
    std::printf("text translation look per dispatch (best of 5 rounds each)\n");
    std::printf("  host CPU:                          %s\n", bench_cpu_model().c_str());
    std::printf("  translated loop:                   %12.1f dispatches per s\n", rate);
    std::printf("  both switches off:                 %8.2f ns per call (%.4f%% of the loop's time)\n", off,
                share(off));
    std::printf("  armed, no text in a0-a3:           %8.2f ns per call (%.4f%% of the loop's time)\n", armed_none,
                share(armed_none));
    std::printf("  armed, a0-a3 at untabled records:  %8.2f ns per call (%.4f%% of the loop's time)\n", armed_text,
                share(armed_text));
    return 0;
}
