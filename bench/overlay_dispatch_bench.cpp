// Native overlay dispatch on a live machine.
//
// 1. Nanoseconds per dispatch of a small shard function (an exact
//    candidate whose pages are unchanged, so validation is the
//    page-generation fast path), against a direct call of the same function
//    through a pointer: the difference is the dispatch's overhead. Target:
//    at most 60 ns.
// 2. The overlay program's loop function (guest/overlay_host, image A's
//    loop with its jump table), its shard generated at run time by our code
//    generator (tolvane shard) with gcc and with tcc: guest instructions
//    per host second native, and interpreted with native execution off.
//    The instructions of one call are what the interpreter counts for it;
//    the native run executes the same ones. Target: the gcc shard at least
//    twice the interpreter's rate in the same run.
//
// Shards reach guest memory through the CPUState callbacks, not the
// built-in units' inline paths, so a shard's loads and stores cost a call.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_machine.h"
#include "core/dirty_ram_interp.h"
#include "core/memory.h"
#include "core/psx_cycles.h"
#include "core/psx_neighbours.h"
#include "overlays/overlay_cache.h"
#include "overlays/overlay_dispatch.h"
#include "overlays/overlay_loader.h"
#include "overlays/overlay_loader_tables.h"
#include "overlays/overlay_messages.h"
#include "tests/support/device_world.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSmall = 0x80180000u;
constexpr uint32_t kReturn = 0x80012340u;
constexpr int kRounds = 7;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool run(const std::string &cmd) {
    if (std::system(cmd.c_str()) == 0) return true;
    std::fprintf(stderr, "overlay_dispatch_bench: failed: %s\n", cmd.c_str());
    return false;
}

std::string hex8(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

// A gcc shard of one function at kSmall: it returns to ra.
bool build_small(const std::string &folder, std::string *path) {
    fs::create_directories(folder);
    const std::string so = folder + "/" + hex8(kSmall & 0x1FFFFFFFu) + "_00000001.so";
    const std::string c = so + ".c";
    std::ofstream(c) << "#include <stdint.h>\n"
                        "uint32_t overlay_abi(void) { return 25u; }\n"
                        "void overlay_init(const void *t) { (void)t; }\n"
                        "void overlay_flush_cycles(void) {}\n"
                        "void func_"
                     << hex8(kSmall) << "(uint32_t *cpu) { cpu[2] += 1; cpu[32] = cpu[31]; }\n";
    if (!run(std::string(PSX_BENCH_GCC) + " -O2 -shared -fPIC -o '" + so + "' '" + c + "'")) return false;
    chmod(so.c_str(), 0755);
    // Four words of plain code; the CRC of four zero words.
    std::ofstream(so.substr(0, so.size() - 3) + ".ranges")
        << "F " << hex8(kSmall) << " ECBB4B55\nR " << hex8(kSmall) << " 10\n";
    *path = so;
    return true;
}

void part_dispatch(const std::string &scratch) {
    std::string so;
    if (!build_small(scratch + "/small", &so)) return;
    std::memset(memory_get_ram_ptr() + (kSmall & 0x1FFFFFFFu), 0, 16);
    if (load_one_dll(so.c_str(), nullptr) != 1) {
        std::fprintf(stderr, "overlay_dispatch_bench: %s\n", overlay_loader_last_msg());
        return;
    }
    static CPUState cpu;
    memory_reset_cpu(&cpu);
    cpu.gpr[31] = kReturn;
    auto fn = reinterpret_cast<void (*)(CPUState *)>(g_overlay_cands[0].fn);

    constexpr int kCalls = 2000000;
    std::vector<double> dispatch_ns, direct_ns;
    for (int round = 0; round < kRounds; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kCalls; ++i) {
            cpu.pc = 0;
            overlay_loader_dispatch(&cpu, kSmall);
        }
        auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < kCalls; ++i) {
            cpu.pc = 0;
            fn(&cpu);
            asm volatile("" ::: "memory");
        }
        auto t2 = std::chrono::steady_clock::now();
        dispatch_ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / kCalls);
        direct_ns.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count() / kCalls);
    }
    const double d = median(dispatch_ns), f = median(direct_ns);
    std::printf("  native dispatch of a small shard function (exact, pages unchanged):\n");
    std::printf("    per dispatch:        %7.1f ns\n", d);
    std::printf("    direct call:         %7.1f ns\n", f);
    std::printf("    dispatch overhead:   %7.1f ns   (target: at most 60 ns) %s\n", d - f,
                d - f <= 60.0 ? "met" : "NOT met");
}

// ---------------------------------------------------------------- the loop

constexpr uint32_t kOvlBase = 0x80100000u;
constexpr uint32_t kLoopRet = 0x80190100u;
constexpr int kDispatchEntry = 4; // A's loop over its jump table (guest/overlay_host/overlay_host.h)

std::vector<uint8_t> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The image's shard for one compiler in the cache root; its path.
std::string generate(const std::string &image, const std::string &root, const char *compiler, const char *cc) {
    const std::vector<uint8_t> bytes = read_file(image);
    std::string cmd = std::string("python3 '") + PSX_SOURCE_DIR + "/tolvane/tolvane_cli.py' shard --image '" + image +
                      "' --load-address 0x80100000 --out-dir '" + root + "' --game-id BENCH --config-hash 0 --compiler " +
                      compiler + " --cc '" + cc + "' --runtime-include '" + PSX_SOURCE_DIR + "'";
    for (uint32_t i = 0; i < le32(bytes, 0); ++i) cmd += " --entry " + hex8(le32(bytes, 4 + 4 * i));
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return "";
    char line[1024] = "";
    std::string out;
    while (std::fgets(line, sizeof line, p)) out += line;
    if (pclose(p) != 0 || out.rfind("shard: ", 0) != 0) {
        std::fprintf(stderr, "overlay_dispatch_bench: failed: %s\n%s", cmd.c_str(), out.c_str());
        return "";
    }
    return out.substr(7, out.find(' ', 7) - 7);
}

// calls of the loop function, each to its return; guest instructions the
// interpreter ran (0 when native).
uint64_t loop_calls(CPUState &cpu, uint32_t entry, int calls, double *seconds) {
    const uint64_t insns0 = g_dirty_ram_insns_run;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) {
        cpu.gpr[4] = 64;           // n
        cpu.gpr[5] = uint32_t(i);  // seed
        cpu.gpr[29] = 0x801FF000u;
        cpu.gpr[31] = kLoopRet;
        uint32_t pc = entry;
        while (pc != kLoopRet) {
            cpu.pc = 0;
            if (!dirty_ram_dispatch(&cpu, pc, kLoopRet)) {
                std::fprintf(stderr, "overlay_dispatch_bench: the loop stopped at 0x%08X\n", pc);
                return 0;
            }
            pc = cpu.pc;
        }
    }
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return g_dirty_ram_insns_run - insns0;
}

void part_loop(CPUState &cpu, const std::string &scratch) {
    const std::string image = std::string(PSX_GUEST_OUT) + "/overlay_host/OVLA.BIN";
    const std::vector<uint8_t> bytes = read_file(image);
    if (bytes.size() < 4 * (kDispatchEntry + 2)) {
        std::fprintf(stderr, "overlay_dispatch_bench: %s: no overlay image\n", image.c_str());
        return;
    }
    const std::string gcc = generate(image, scratch + "/gcc", "gcc", PSX_BENCH_GCC);
    const std::string tcc = generate(image, scratch + "/tcc", "tcc", PSX_BENCH_TCC);
    if (gcc.empty() || tcc.empty()) return;
    std::memcpy(memory_get_ram_ptr() + (kOvlBase & 0x1FFFFFFFu), bytes.data(), bytes.size());
    const uint32_t stub[2] = {0x03E00008u, 0u};
    std::memcpy(memory_get_ram_ptr() + (kLoopRet & 0x1FFFFFFFu), stub, sizeof stub);
    dirty_ram_mark_executable_range(kOvlBase & 0x1FFFFFFFu, uint32_t(bytes.size()));
    memory_reset_cpu(&cpu);
    const uint32_t entry = le32(bytes, 4 + 4 * kDispatchEntry);

    constexpr int kCalls = 4000;
    double secs = 0;
    overlay_loader_set_native_exec(0);
    loop_calls(cpu, entry, kCalls / 4, &secs); // warm-up
    std::vector<double> interp_rate;
    uint64_t insns = 0;
    for (int r = 0; r < kRounds; ++r) {
        insns = loop_calls(cpu, entry, kCalls, &secs);
        interp_rate.push_back(double(insns) / secs);
    }
    overlay_loader_set_native_exec(1);
    // The tcc shard first; the gcc shard, loaded after it, comes first in
    // the entry's list from then on.
    std::vector<double> rate[2];
    const std::string *shards[2] = {&tcc, &gcc};
    for (int f = 0; f < 2; ++f) {
        if (load_one_dll(shards[f]->c_str(), nullptr) <= 0) {
            std::fprintf(stderr, "overlay_dispatch_bench: %s\n", overlay_loader_last_msg());
            return;
        }
        loop_calls(cpu, entry, kCalls / 4, &secs);
        for (int r = 0; r < kRounds; ++r) {
            if (loop_calls(cpu, entry, kCalls, &secs) != 0) {
                std::fprintf(stderr, "overlay_dispatch_bench: the shard's loop was interpreted\n");
                return;
            }
            rate[f].push_back(double(insns) / secs);
        }
    }
    const double in = median(interp_rate), t = median(rate[0]), g = median(rate[1]);
    std::printf("  the overlay loop (A's 64-step jump-table loop, %llu guest instructions a call):\n",
                (unsigned long long)(insns / kCalls));
    std::printf("    interpreted:         %7.1f M guest instructions per host second\n", in / 1e6);
    std::printf("    tcc shard:           %7.1f M   (%.2fx the interpreter)\n", t / 1e6, t / in);
    std::printf("    gcc shard:           %7.1f M   (%.2fx the interpreter; target: at least 2x) %s\n", g / 1e6,
                g / in, g >= 2 * in ? "met" : "NOT met");
}

} // namespace

int main() {
    static CPUState cpu;
    device_world_init(&cpu, 1000000);
    char tmpl[] = "/tmp/overlay_dispatch_bench_XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string scratch = tmpl;
    chmod(scratch.c_str(), 0755);
    overlay_loader_init((scratch + "/cache").c_str(), "BENCH", 0);

    std::printf("overlay dispatch\n");
    std::printf("  host CPU: %s\n", bench_cpu_model().c_str());
    part_dispatch(scratch);
    part_loop(cpu, scratch);
    // OVERLAY_BENCH_KEEP=1 keeps the shards (for a profiler's symbols).
    const char *keep = std::getenv("OVERLAY_BENCH_KEEP");
    std::error_code ec;
    if (keep && *keep == '1')
        std::printf("  shards kept in %s\n", scratch.c_str());
    else
        fs::remove_all(scratch, ec);
    return 0;
}
