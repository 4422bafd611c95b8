// CD-ROM controller: nanoseconds per register read and write (each with
// its trace-record call) and per cdrom_cycles_to_irq, the calls a guest's
// polling loop and every device service step make. Target: below 50 ns
// each.
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "cdrom/cdrom.h"
#include "core/psx_runtime.h"

namespace {

constexpr uint64_t kCalls = 20000000;
constexpr double kTargetNs = 50.0;

template <typename F>
double ns_per_call(F &&body) {
    const auto t0 = std::chrono::steady_clock::now();
    body();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return s * 1e9 / double(kCalls);
}

volatile uint32_t g_sink;

} // namespace

int main() {
    cdrom_init(nullptr);  // an empty drive: no disc is read by these calls
    psx_cycle_count = 1000;

    struct Row {
        const char *what;
        double ns;
    };
    uint32_t sink = 0;
    const double status = ns_per_call([&] {
        for (uint64_t i = 0; i < kCalls; ++i) sink += cdrom_read(CDROM_REG_BASE);
    });
    cdrom_write(CDROM_REG_BASE, 1);
    const double flag = ns_per_call([&] {
        for (uint64_t i = 0; i < kCalls; ++i) sink += cdrom_read(CDROM_REG_BASE + 3);
    });
    const double index = ns_per_call([&] {
        for (uint64_t i = 0; i < kCalls; ++i) cdrom_write(CDROM_REG_BASE, uint32_t(i) & 1u);
    });
    cdrom_write(CDROM_REG_BASE, 1);
    const double ack = ns_per_call([&] {
        for (uint64_t i = 0; i < kCalls; ++i) cdrom_write(CDROM_REG_BASE + 3, 0x07);
    });
    const double idle = ns_per_call([&] {
        for (uint64_t i = 0; i < kCalls; ++i) sink += cdrom_cycles_to_irq(0xFF);
    });
    // An interrupt set and waiting for its presentation, a second response
    // scheduled behind it (Pause).
    cdrom_write(CDROM_REG_BASE, 0);
    cdrom_write(CDROM_REG_BASE + 1, 0x09);
    const double due = ns_per_call([&] {
        for (uint64_t i = 0; i < kCalls; ++i) sink += cdrom_cycles_to_irq(0xFF);
    });
    g_sink = sink;

    const Row rows[] = {
        {"read, status register", status},          {"read, flag register", flag},
        {"write, index", index},                    {"write, acknowledge", ack},
        {"cdrom_cycles_to_irq, idle", idle},        {"cdrom_cycles_to_irq, interrupt due", due},
    };
    double slowest = 0;
    for (const Row &r : rows) {
        std::printf("%-38s %7.2f ns\n", r.what, r.ns);
        if (r.ns > slowest) slowest = r.ns;
    }
    std::printf("slowest: %.2f ns (target below %.0f ns): %s\n", slowest, kTargetNs,
                slowest < kTargetNs ? "met" : "NOT met");
    return 0;
}
