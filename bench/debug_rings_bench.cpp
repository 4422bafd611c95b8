// Nanoseconds per event_ring_record (target: 10 ns at most), per
// card_data_writes_check with the watch disarmed (1 ns) and armed on a
// byte the stores never carry (3 ns), and per parity_trace_note_write and
// device_trace_note disarmed (1 ns) and armed (8 ns; the parity trace
// watching six words the stores never touch), beside an empty call of the
// same kind.
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "core/psx_neighbours.h"
#include "debug/card_read_summary.h"
#include "debug/device_trace.h"
#include "debug/event_ring.h"
#include "debug/parity_trace.h"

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
    void (*volatile note_write)(uint32_t, uint32_t, uint32_t) = parity_trace_note_write;
    void (*volatile note_device)(int, int) = device_trace_note;
    parity_trace_arm(0);
    const double pw_off = ns_per(n, [&] {
        for (uint64_t i = 0; i < n; ++i) note_write(uint32_t(i) & 0x1FFFFCu, 4, uint32_t(i));
    });
    const uint32_t watch[6] = {0x80300000u, 0x80300010u, 0x80300020u, 0x80300030u, 0x80300040u, 0x80300050u};
    parity_trace_config(0, 0, 0x88, 0, watch, 6);
    parity_trace_arm(1);
    const double pw_on = ns_per(n, [&] {
        for (uint64_t i = 0; i < n; ++i) note_write(uint32_t(i) & 0x1FFFFCu, 4, uint32_t(i));
    });
    parity_trace_arm(0);
    device_trace_arm(0);
    const double dt_off = ns_per(n, [&] {
        for (uint64_t i = 0; i < n; ++i) note_device(int(i & 7), int(i));
    });
    device_trace_arm(1);
    const double dt_on = ns_per(n, [&] {
        for (uint64_t i = 0; i < n; ++i) note_device(int(i & 7), int(i));
    });
    device_trace_arm(0);
    device_trace_reset();
    std::printf("event_ring_record:                  %6.2f ns (target 10)\n", ev);
    std::printf("an empty call, for comparison:      %6.2f ns\n", call);
    std::printf("card_data_writes_check, disarmed:   %6.2f ns (target 1)\n", off);
    std::printf("card_data_writes_check, armed:      %6.2f ns (target 3; %d recorded)\n", on, recorded);
    std::printf("parity_trace_note_write, disarmed:  %6.2f ns (target 1)\n", pw_off);
    std::printf("parity_trace_note_write, armed:     %6.2f ns (target 8; six words watched)\n", pw_on);
    std::printf("device_trace_note, disarmed:        %6.2f ns (target 1)\n", dt_off);
    std::printf("device_trace_note, armed:           %6.2f ns (target 8)\n", dt_on);
    return 0;
}
