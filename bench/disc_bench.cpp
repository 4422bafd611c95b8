// Sequential sector reads through the drive's flat disc interface: user data
// from a cooked .iso and from a raw cue/bin, and whole raw sectors from the
// cue/bin, in sectors per second and as a multiple of the drive's double
// speed (150 sectors a second). Target: 1,000x double speed for each.
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cdrom/iso_reader_c.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kSectors = 8192;
constexpr int kPasses = 12;
constexpr double kDoubleSpeed = 150.0;
constexpr double kTarget = 1000.0;

bool write_image(const fs::path &path, uint32_t sector_size) {
    std::vector<char> bytes(size_t(kSectors) * sector_size);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = char(i * 131 >> 7);
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(f.flush());
}

// Sectors per second of `passes` sequential runs over the image.
template <typename Read>
double sectors_per_second(IsoHandle *disc, Read read, size_t size) {
    std::vector<uint8_t> buf(size);
    uint64_t sum = 0;
    read(disc, 0, buf.data(), size);  // warm the page cache
    auto t0 = std::chrono::steady_clock::now();
    for (int p = 0; p < kPasses; p++)
        for (uint32_t lba = 0; lba < kSectors; lba++) {
            if (!read(disc, lba, buf.data(), size)) return 0;
            sum += buf[lba % size];
        }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (sum == 1) std::printf(" ");  // keeps the reads
    return double(kPasses) * kSectors / s;
}

}  // namespace

int main() {
    std::string tmpl = (fs::temp_directory_path() / "disc_bench_XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        std::perror("disc_bench: mkdtemp");
        return 1;
    }
    const fs::path dir = tmpl;
    const std::string iso = (dir / "disc.iso").string(), cue = (dir / "disc.cue").string();
    bool ok = write_image(iso, 2048) && write_image(dir / "disc.bin", 2352);
    {
        std::ofstream f(cue);
        f << "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
        ok = ok && bool(f.flush());
    }
    IsoHandle *cooked = ok ? iso_open(iso.c_str()) : nullptr;
    IsoHandle *raw = ok ? iso_open(cue.c_str()) : nullptr;
    if (!cooked || !raw) {
        std::fprintf(stderr, "disc_bench: the images in %s did not open\n", dir.c_str());
        fs::remove_all(dir);
        return 1;
    }

    struct Row {
        const char *what;
        double rate;
    };
    const Row rows[] = {
        {"iso_read_sector, .iso", sectors_per_second(cooked, iso_read_sector, 2048)},
        {"iso_read_sector, cue/bin", sectors_per_second(raw, iso_read_sector, 2048)},
        {"iso_read_raw_sector, cue/bin", sectors_per_second(raw, iso_read_raw_sector, 2352)},
    };
    iso_close(cooked);
    iso_close(raw);
    fs::remove_all(dir);

    std::printf("sequential reads of %u sectors, %d passes; double speed = %.0f sectors/s\n", kSectors, kPasses,
                kDoubleSpeed);
    double slowest = 0;
    for (const Row &r : rows) {
        std::printf("%-30s %12.0f sectors/s  %8.0fx double speed\n", r.what, r.rate, r.rate / kDoubleSpeed);
        if (slowest == 0 || r.rate < slowest) slowest = r.rate;
    }
    std::printf("slowest: %.0fx double speed (target %.0fx): %s\n", slowest / kDoubleSpeed, kTarget,
                slowest / kDoubleSpeed >= kTarget ? "met" : "NOT met");
    return 0;
}
