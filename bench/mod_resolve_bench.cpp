// Milliseconds per mod plan resolution (ModPackageManager::resolve), which
// the runtime runs after every edit in the launcher's mod pages: eight
// packages of 250 literal four-byte writes each on the main executable, no
// two meeting (target: at most 8 ms, half a launcher frame); then the same
// with four 4 MiB disc overlays, whose payloads every resolution reads and
// hashes again, with that re-read and re-hash rate in MB/s (no target).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "modpkg/mod_package_internal.h"

using namespace TolvaneV4;

namespace {

constexpr int kPackages = 8;
constexpr int kWrites = 250;
constexpr int kOverlays = 4;
constexpr size_t kOverlayBytes = 4u << 20;

ModPackage make_package(int k) {
    ModPackage p;
    p.format_version = 7;
    p.id = "bench" + std::to_string(k);
    p.version = "1.0.0";
    p.name = p.id;
    p.targets.push_back({"*", "", ""});
    ModFeature f;
    f.id = "f";
    f.name = "f";
    f.default_enabled = true;
    p.features.push_back(f);
    for (int i = 0; i < kWrites; i++) {
        ModPatch x;
        x.feature = "f";
        x.target = ModPatchTarget::main_exe;
        x.address_or_offset = 0x80010000 + int64_t(k * kWrites + i) * 8;
        x.expected = {0x00, 0x00, 0x00, 0x00};
        x.replace = {uint8_t(k), uint8_t(i), uint8_t(i >> 8), 0x24};
        x.order = i;
        p.patches.push_back(x);
    }
    return p;
}

// Milliseconds per call, over enough calls to fill about a second.
double ms_per_resolve(const ModPackageManager &m, size_t &checked) {
    using clock = std::chrono::steady_clock;
    const ModResolution first = m.resolve("game", "", std::string(64, 'a'));
    if (!first.ok) {
        for (const std::string &e : first.errors) std::fprintf(stderr, "mod_resolve_bench: %s\n", e.c_str());
        std::exit(1);
    }
    checked = first.writes.size();
    int calls = 0;
    const auto start = clock::now();
    double elapsed = 0;
    do {
        ModResolution r = m.resolve("game", "", std::string(64, 'a'));
        if (!r.ok) std::exit(1);
        calls++;
        elapsed = std::chrono::duration<double, std::milli>(clock::now() - start).count();
    } while (elapsed < 1000.0 || calls < 5);
    return elapsed / calls;
}

}  // namespace

int main() {
    ModPackageManager m("");
    for (int k = 0; k < kPackages; k++) {
        ModPackage p = make_package(k);
        m.packages[p.id][p.version] = p;
    }
    size_t writes = 0;
    const double plain = ms_per_resolve(m, writes);
    std::printf("mod_resolve_bench: %d packages x %d literal writes (%zu in the plan): %.3f ms per resolve "
                "(target <= 8 ms)\n",
                kPackages, kWrites, writes, plain);

    char dir_template[] = "/tmp/mod_resolve_bench_XXXXXX";
    if (mkdtemp(dir_template) == nullptr) {
        std::perror("mod_resolve_bench: mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = dir_template;
    for (int k = 0; k < kOverlays; k++) {
        std::vector<uint8_t> bytes(kOverlayBytes);
        for (size_t i = 0; i < bytes.size(); i++) bytes[i] = uint8_t(i * 31 + k);
        const std::filesystem::path file = dir / ("payload" + std::to_string(k) + ".bin");
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
        ModOverlay o;
        o.feature = "f";
        o.target = ModPatchTarget::disc_user;
        o.offset = int64_t(k) * int64_t(kOverlayBytes);
        o.file = file;
        o.sha256 = fingerprint_text(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
        o.payload_size = int64_t(bytes.size());
        m.packages["bench" + std::to_string(k)]["1.0.0"].overlays.push_back(o);
    }
    const double with_overlays = ms_per_resolve(m, writes);
    std::filesystem::remove_all(dir);
    const double megabytes = double(kOverlays) * double(kOverlayBytes) / 1e6;
    const double extra_ms = with_overlays - plain;
    std::printf("mod_resolve_bench: the same with %d overlays of 4 MiB: %.3f ms per resolve; payloads re-read and "
                "re-hashed at %.0f MB/s\n",
                kOverlays, with_overlays, extra_ms > 0 ? megabytes / (extra_ms / 1000.0) : 0.0);
    return 0;
}
