// MB/s of output for the package manager's DEFLATE decoder
// (inflate_deflate) and for zlib's inflate over the same raw streams:
// 64 MiB of text-like data deflated at levels 1 and 9, 64 MiB of random
// bytes and 64 MiB of zeros (target: at least half of zlib's rate on each);
// then milliseconds to install a 64 MiB archive (no target).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "modpkg/mod_inflate.h"
#include "modpkg/mod_package_manager.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"
#include "tests/support/zip_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
// Code below relies on this being a multiple of 16: random_bytes fills eight bytes at a time, and
// main cuts the buffers in half for the archive.
constexpr size_t kSize = 64u << 20;

Bytes text_like(uint32_t seed) {
    static const char *words[] = {"overlay ", "patch ", "feature ", "the ", "of ", "speed\n", "battle ",
                                  "menu ", "sector ", "0x8001", "true\n", "false ", "option = ", "value "};
    std::mt19937 rng(seed);
    Bytes b;
    // The slack covers the loop's overshoot. A last pass starting at kSize - 1 adds at most the
    // nine characters of "option = " and one digit, ending at kSize + 9, so the buffer never
    // reallocates.
    b.reserve(kSize + 16);
    while (b.size() < kSize) {
        // The 14 must match the number of entries in words.
        const char *w = words[rng() % 14];
        while (*w) b.push_back(static_cast<uint8_t>(*w++));
        if (rng() % 5 == 0) b.push_back(static_cast<uint8_t>('0' + rng() % 10));
    }
    b.resize(kSize);
    return b;
}

Bytes random_bytes() {
    std::mt19937_64 rng(99);
    Bytes b(kSize);
    // The writes to b[i + k] are unchecked and stay in bounds only because kSize is divisible by
    // 8.
    for (size_t i = 0; i < kSize; i += 8) {
        const uint64_t v = rng();
        for (int k = 0; k < 8; ++k) b[i + k] = static_cast<uint8_t>(v >> (8 * k));
    }
    return b;
}

// The best of three runs, in MB/s of output.
template <typename Fn>
double rate(Fn fn) {
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        // The callable's own check runs inside the timed span, so the comparison with the input
        // counts towards inflate_deflate's time.
        if (!fn()) {
            std::fprintf(stderr, "mod_install_bench: decoding failed\n");
            std::exit(1);
        }
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        // Decimal megabytes of output, not of compressed input: 64 MiB is 67.1 MB, so a run of 0.1
        // s scores about 671 MB/s.
        best = std::max(best, kSize / 1e6 / s);
    }
    return best;
}

bool s_all_met = true;

void measure(const char *name, const Bytes &data, int level) {
    const Bytes stream = zlib_deflate_raw(data, level);
    // Declared outside the lambda, so all three runs decode into the same vector.
    Bytes out;
    const double ours =
        rate([&] { return TolvaneV4::inflate_deflate(stream.data(), stream.size(), kSize, out) && out == data; });
    const double theirs = rate([&] {
        const ZlibInflated z = zlib_inflate_raw(stream, kSize);
        return z.ended && z.bytes.size() == kSize;
    });
    const bool met = ours >= theirs / 2;
    // Once false it stays false, so a later pass can't hide an earlier miss, and the remaining
    // inputs are still measured.
    s_all_met = s_all_met && met;
    std::printf("%-22s level %d  %8.1f MiB stream  inflate_deflate %7.1f MB/s  zlib %7.1f MB/s  %s\n", name, level,
                stream.size() / 1048576.0, ours, theirs, met ? "ok" : "below half of zlib");
}

}  // namespace

int main() {
    const Bytes text = text_like(1), random = random_bytes(), zeros(kSize, 0);
    measure("text-like", text, 1);
    measure("text-like", text, 9);
    measure("random", random, 6);
    measure("zeros", zeros, 6);

    ScratchDir dir("mod_install_bench");
    ZipWriter zip;
    zip.add(ZipWriterEntry::text("manifest.toml",
                                 "format_version = 7\nid = \"bench\"\nversion = \"1.0.0\"\nname = \"bench\"\n"
                                 "[[target]]\ngame_id = \"*\"\n[[feature]]\nid = \"f\"\nname = \"f\"\n"));
    zip.add(ZipWriterEntry::bytes("data/text.bin", Bytes(text.begin(), text.begin() + kSize / 2)).deflated(6));
    zip.add(ZipWriterEntry::bytes("data/random.bin", Bytes(random.begin(), random.begin() + kSize / 2)).stored());
    const std::string archive = dir.file("bench.tolmod");
    write_bytes(archive, zip.bytes());
    TolvaneV4::ModPackageManager manager(dir.file("mods"));
    std::string error;
    // The clock starts after the archive has been built and written, so only install_archive is
    // timed.
    const auto start = Clock::now();
    if (!manager.install_archive(archive, nullptr, nullptr, &error)) {
        std::fprintf(stderr, "mod_install_bench: %s\n", error.c_str());
        return 1;
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("install of a 64 MiB archive (32 MiB deflated, 32 MiB stored): %.1f ms\n", ms);
    // The exit status reflects the decoding rates alone; the install time is printed but never
    // judged.
    return s_all_met ? 0 : 1;
}
