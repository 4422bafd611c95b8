// Sector reads through the drive's flat disc interface, in sectors per
// second and as a multiple of the drive's double speed (150 sectors a
// second): sequential user data from a cooked .iso and from a raw cue/bin,
// and whole raw sectors from the cue/bin (target: 1,000x double speed for
// each); whole raw sectors from a CHD of the same disc made by chdman with
// its default codecs, sequential (target: 100x double speed) and at random
// LBAs (each read may decode a hunk of its own).
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cdrom/iso_reader_c.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kSectors = 8192;
constexpr int kPasses = 12;
constexpr double kDoubleSpeed = 150.0;
constexpr int kChdRandomPasses = 1;
constexpr double kTarget = 1000.0;
constexpr double kChdTarget = 100.0;

bool write_image(const fs::path &path, uint32_t sector_size) {
    std::vector<char> bytes(size_t(kSectors) * sector_size);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = char(i * 131 >> 7);
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(f.flush());
}

// chdman createcd with its default codecs; its output is dropped.
bool make_chd(const fs::path &cue, const fs::path &chd) {
    const std::string in = cue.string(), out = chd.string();
    const char *argv[] = {PSX_CHDMAN, "createcd", "-i", in.c_str(), "-o", out.c_str(), "-f", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid;
    const int rc = posix_spawn(&pid, PSX_CHDMAN, &actions, nullptr, const_cast<char **>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Sectors per second of `passes` runs over the LBAs in order.
template <typename Read>
double sectors_per_second(IsoHandle *disc, Read read, size_t size, const std::vector<uint32_t> &lbas,
                          int passes = kPasses) {
    std::vector<uint8_t> buf(size);
    uint64_t sum = 0;
    read(disc, 0, buf.data(), size);  // warm the page cache
    auto t0 = std::chrono::steady_clock::now();
    for (int p = 0; p < passes; p++)
        for (uint32_t lba : lbas) {
            if (!read(disc, lba, buf.data(), size)) return 0;
            sum += buf[lba % size];
        }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (sum == 1) std::printf(" ");  // keeps the reads
    return double(passes) * double(lbas.size()) / s;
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
    const std::string chd_path = (dir / "disc.chd").string();
    if (ok && !make_chd(cue, chd_path)) {
        std::fprintf(stderr, "disc_bench: %s createcd failed on %s\n", PSX_CHDMAN, cue.c_str());
        ok = false;
    }
    IsoHandle *cooked = ok ? iso_open(iso.c_str()) : nullptr;
    IsoHandle *raw = ok ? iso_open(cue.c_str()) : nullptr;
    IsoHandle *chd = ok ? iso_open(chd_path.c_str()) : nullptr;
    if (!cooked || !raw || !chd) {
        std::fprintf(stderr, "disc_bench: the images in %s did not open\n", dir.c_str());
        iso_close(cooked);
        iso_close(raw);
        iso_close(chd);
        fs::remove_all(dir);
        return 1;
    }

    std::vector<uint32_t> in_order(kSectors), shuffled(kSectors);
    for (uint32_t lba = 0; lba < kSectors; lba++) in_order[lba] = lba;
    std::mt19937 rng(150);
    for (uint32_t &lba : shuffled) lba = rng() % kSectors;

    struct Row {
        const char *what;
        double rate;
    };
    const Row rows[] = {
        {"iso_read_sector, .iso", sectors_per_second(cooked, iso_read_sector, 2048, in_order)},
        {"iso_read_sector, cue/bin", sectors_per_second(raw, iso_read_sector, 2048, in_order)},
        {"iso_read_raw_sector, cue/bin", sectors_per_second(raw, iso_read_raw_sector, 2352, in_order)},
    };
    const Row chd_sequential = {"iso_read_raw_sector, CHD", sectors_per_second(chd, iso_read_raw_sector, 2352, in_order)};
    const Row chd_random = {"iso_read_raw_sector, CHD random",
                            sectors_per_second(chd, iso_read_raw_sector, 2352, shuffled, kChdRandomPasses)};
    const uintmax_t chd_bytes = fs::file_size(chd_path);
    iso_close(cooked);
    iso_close(raw);
    iso_close(chd);
    fs::remove_all(dir);

    auto print = [](const Row &r) {
        std::printf("%-32s %12.0f sectors/s  %8.0fx double speed\n", r.what, r.rate, r.rate / kDoubleSpeed);
    };
    std::printf("sequential reads of %u sectors, %d passes; double speed = %.0f sectors/s\n", kSectors, kPasses,
                kDoubleSpeed);
    double slowest = 0;
    for (const Row &r : rows) {
        print(r);
        if (slowest == 0 || r.rate < slowest) slowest = r.rate;
    }
    std::printf("slowest: %.0fx double speed (target %.0fx): %s\n", slowest / kDoubleSpeed, kTarget,
                slowest / kDoubleSpeed >= kTarget ? "met" : "NOT met");

    std::printf("\nthe cue/bin as a CHD (chdman's default codecs, %ju bytes for %ju)\n", chd_bytes,
                uintmax_t(kSectors) * 2352);
    print(chd_sequential);
    std::printf("%d pass of %u reads at random LBAs:\n", kChdRandomPasses, kSectors);
    print(chd_random);
    std::printf("CHD sequential: %.0fx double speed (target %.0fx): %s\n", chd_sequential.rate / kDoubleSpeed,
                kChdTarget, chd_sequential.rate / kDoubleSpeed >= kChdTarget ? "met" : "NOT met");
    return 0;
}
