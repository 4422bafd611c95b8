// Nanoseconds per psx_mod_function_entry with 64 and with 4,096 active
// hooks, on a miss (an address no hook names) and on a hit (one entry
// hook that counts), and per mod_texture_packet_bank for one shaded
// textured triangle with no arena and with 16 arenas (the packet in the
// last one, and outside all of them). The plans come from packages written
// into a temporary mods root, each listing a plugin whose hooks this
// program registered.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/psx_runtime.h"
#include "modrt/mod_plugin_api.h"
#include "modrt/mod_plugin_hooks.h"
#include "modrt/mod_runtime.h"
#include "modrt/mod_texture_banks.h"

namespace {

namespace fs = std::filesystem;

template <typename F>
double ns_per(uint64_t count, F &&body) {
    auto t0 = std::chrono::steady_clock::now();
    body();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return s * 1e9 / (double)count;
}

uint64_t s_hits = 0;
void count_entry(CPUState *, uint32_t) { ++s_hits; }

void write_text(const fs::path &path, const std::string &text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A mods root whose one package lists the plugin, committed and activated.
bool activate(const fs::path &dir, const std::string &plugin) {
    const fs::path root = dir / plugin;
    write_text(root / "installed" / "bench.pkg" / "1.0.0" / "manifest.toml",
               "format_version = 7\nid = \"bench.pkg\"\nversion = \"1.0.0\"\nname = \"bench\"\n[[target]]\n"
               "game_id = \"*\"\n[[feature]]\nid = \"hooks\"\nname = \"hooks\"\ndefault_enabled = true\n"
               "[[plugin]]\nfeature = \"hooks\"\nid = \"" + plugin + "\"\n");
    write_text(dir / "disc.bin", "disc");
    std::string error;
    if (!TolvaneV4::mod_runtime_initialize(root, "BENCH-0001", 0, dir / "disc.bin", &error) ||
        !TolvaneV4::mod_runtime_commit(dir / "disc.bin", &error)) {
        std::fprintf(stderr, "mod_plugins_bench: %s\n", error.c_str());
        return false;
    }
    TolvaneV4::mod_runtime_activate_plugins();
    return true;
}

void bench_hooks(const fs::path &dir, const char *plugin, uint32_t hooks) {
    for (uint32_t i = 0; i < hooks; ++i) psx_mod_register_function_entry_plugin(plugin, 0x80100000u + 64 * i, count_entry);
    if (!activate(dir, plugin)) return;
    CPUState cpu{};
    const uint64_t n = 20000000;
    int (*volatile entry)(CPUState *, uint32_t) = psx_mod_function_entry;
    const double miss = ns_per(n, [&] {
        for (uint64_t i = 0; i < n; ++i) entry(&cpu, 0x80100020u + 64 * uint32_t(i % hooks));
    });
    const double hit = ns_per(n, [&] {
        for (uint64_t i = 0; i < n; ++i) entry(&cpu, 0x80100000u + 64 * uint32_t(i % hooks));
    });
    std::printf("psx_mod_function_entry, %4u hooks: miss %.2f ns, hit %.2f ns (%llu hits)\n", hooks, miss, hit,
                (unsigned long long)s_hits);
    s_hits = 0;
}

void bench_packets() {
    const uint32_t words[9] = {0x36102030u, 0, 0, 0x01405060u, 0, 0, 0x00708090u, 0, 0};
    uint32_t (*volatile bank)(uint32_t, const uint32_t *, int) = mod_texture_packet_bank;
    const uint64_t n = 50000000;
    uint64_t sum = 0;
    const double none = ns_per(n, [&] {
        for (uint64_t i = 0; i < n; ++i) sum += bank(0x80800000u, words, 9);
    });
    uint32_t last = 0;
    for (int i = 0; i < 16; ++i) last = psx_mod_alloc_texture_packet_memory(64, 4);
    const double inside = ns_per(n, [&] {
        for (uint64_t i = 0; i < n; ++i) sum += bank(last, words, 9);
    });
    const double outside = ns_per(n, [&] {
        for (uint64_t i = 0; i < n; ++i) sum += bank(0x80100000u, words, 9);
    });
    std::printf("mod_texture_packet_bank per triangle: no arena %.2f ns; 16 arenas: in the last %.2f ns, "
                "outside all %.2f ns (%llu)\n",
                none, inside, outside, (unsigned long long)sum);
}

}  // namespace

int main() {
    char name[] = "/tmp/mod_plugins_bench_XXXXXX";
    if (!mkdtemp(name)) return 1;
    const fs::path dir(name);
    bench_hooks(dir, "bench.hooks-64", 64);
    bench_hooks(dir, "bench.hooks-4096", 4096);
    bench_packets();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
