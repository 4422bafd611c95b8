// CD-ROM read stream: nanoseconds per stream step when no sector is due
// (the device service makes one at every step while a stream runs) and
// microseconds per delivered sector (its 2,352-byte read from a raw image,
// the copies into the ring and the last-sector record, the burst record,
// INT1 and its acknowledge), in normal and whole-sector mode. Targets:
// below 20 ns idle, below 20 us a sector.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cdrom/cdrom.h"
#include "cdrom/cdrom_state.h"
#include "core/psx_runtime.h"
#include "tools/cd_sector.h"

namespace {

constexpr uint32_t kImageSectors = 4096;
constexpr uint64_t kIdleCalls = 50000000;
constexpr uint32_t kSectors = 4000;
constexpr double kIdleTargetNs = 20.0;
constexpr double kSectorTargetUs = 20.0;

// A raw Mode 2 image of data sectors in a temporary file.
std::string raw_image() {
    char path[] = "/tmp/psx_cdrom_stream_bench_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return std::string();
    std::vector<uint8_t> data(kCdForm1DataSize), raw(kCdRawSectorSize);
    for (uint32_t lba = 0; lba < kImageSectors; ++lba) {
        for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(lba * 7 + i);
        cd_sector_write_mode2_form1(raw.data(), lba, CdSubheader{1, 0, kCdSubmodeData, 0}, data.data());
        if (write(fd, raw.data(), raw.size()) != ssize_t(raw.size())) break;
    }
    close(fd);
    return path;
}

void reg(uint32_t r, uint8_t v) { cdrom_write(CDROM_REG_BASE + r, v); }
uint8_t flag() {
    reg(0, 1);
    return uint8_t(cdrom_read(CDROM_REG_BASE + 3) & 7u);
}
void acknowledge() {
    reg(0, 1);
    reg(3, 0x1F);
}
// Setmode, Setloc to LBA 0, ReadN, each answer acknowledged.
void start_stream(uint8_t mode) {
    const uint8_t cmds[][3] = {{0x0E, 1, mode}, {0x02, 3, 0}, {0x06, 0, 0}};
    for (const auto &c : cmds) {
        reg(0, 0);
        if (c[0] == 0x02) {
            for (uint8_t b : {0x00, 0x02, 0x00}) reg(2, b);  // 00:02:00, LBA 0
        } else if (c[1]) {
            reg(2, c[2]);
        }
        reg(1, c[0]);
        acknowledge();
    }
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Microseconds per sector at the instant rate's 500-cycle period.
double us_per_sector(uint8_t mode) {
    start_stream(mode);
    uint32_t taken = 0;
    const auto t0 = std::chrono::steady_clock::now();
    while (taken < kSectors) {
        psx_cycle_count += 500;
        cdrom_advance(500);
        if (flag() == 1) {
            acknowledge();
            ++taken;
        }
    }
    return seconds_since(t0) * 1e6 / kSectors;
}

} // namespace

int main() {
    const std::string image = raw_image();
    if (image.empty()) {
        std::fprintf(stderr, "cdrom_stream_bench: cannot write the image\n");
        return 1;
    }
    psx_cycle_count = 1000;
    cdrom_init(image.c_str());
    unlink(image.c_str());

    // A stream at real time, its first sector far off: every step finds
    // nothing due.
    start_stream(0x80);
    const auto t0 = std::chrono::steady_clock::now();
    for (uint64_t i = 0; i < kIdleCalls; ++i) cdrom_stream_step(0);
    const double idle_ns = seconds_since(t0) * 1e9 / double(kIdleCalls);

    cdrom_set_speed(0);
    cdrom_set_instant_rate(4096);
    const double normal_us = us_per_sector(0x80);
    const double whole_us = us_per_sector(0xA0);

    std::printf("%-40s %8.2f ns (target below %.0f ns): %s\n", "stream step, no sector due", idle_ns, kIdleTargetNs,
                idle_ns < kIdleTargetNs ? "met" : "NOT met");
    const double slowest = normal_us > whole_us ? normal_us : whole_us;
    std::printf("%-40s %8.2f us\n", "delivered sector, normal mode", normal_us);
    std::printf("%-40s %8.2f us\n", "delivered sector, whole-sector mode", whole_us);
    std::printf("slowest sector: %.2f us (target below %.0f us): %s\n", slowest, kSectorTargetUs,
                slowest < kSectorTargetUs ? "met" : "NOT met");
    return 0;
}
