// Nanoseconds per event_ring_record (target: 10 ns at most) and per
// card_data_writes_check with the watch disarmed (1 ns) and armed on a
// byte the stores never carry (3 ns), beside an empty call of the same
// kind.
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "core/psx_neighbours.h"
#include "debug/card_read_summary.h"
#include "debug/event_ring.h"

namespace {

template <typename F>
double ns_per(uint64_t count, F &&body) {
    auto t0 = std::chrono::steady_clock::now();
    body();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return s * 1e9 / (double)count;
}

// The same call to a function that does nothing: what the loop and the
// call cost by themselves.
__attribute__((noinline)) void nothing(uint32_t, uint32_t, uint32_t) { asm volatile(""); }

}  // namespace

int main() {
    const uint64_t n = 50000000;
    // Called through pointers, as the core calls them from another unit.
    void (*volatile record)(int, int) = event_ring_record;
    void (*volatile check)(uint32_t, uint32_t, uint32_t) = card_data_writes_check;

    const double ev = ns_per(n, [&] {
        for (uint64_t i = 0; i < n; ++i) record(EVENT_KIND_ENQ, int(i & 0xFF));
    });
    void (*volatile empty)(uint32_t, uint32_t, uint32_t) = nothing;
    const double call = ns_per(n, [&] {
        for (uint64_t i = 0; i < n; ++i) empty(uint32_t(i) & 0x1FFFFCu, uint32_t(i) | 1u, 4);
    });
    card_data_writes_reset();
    const double off = ns_per(n, [&] {
        for (uint64_t i = 0; i < n; ++i) check(uint32_t(i) & 0x1FFFFCu, uint32_t(i) | 1u, 4);
    });
    card_data_writes_arm(0x00, 10, 0, 0);  // every value below has low byte 1
    const double on = ns_per(n, [&] {
        for (uint64_t i = 0; i < n; ++i) check(uint32_t(i) & 0x1FFFFCu, (uint32_t(i) << 8) | 1u, 4);
    });
    const int recorded = card_data_writes_get(nullptr, nullptr, nullptr);
    card_data_writes_reset();
    std::printf("event_ring_record:                  %6.2f ns (target 10)\n", ev);
    std::printf("an empty call, for comparison:      %6.2f ns\n", call);
    std::printf("card_data_writes_check, disarmed:   %6.2f ns (target 1)\n", off);
    std::printf("card_data_writes_check, armed:      %6.2f ns (target 3; %d recorded)\n", on, recorded);
    return 0;
}
