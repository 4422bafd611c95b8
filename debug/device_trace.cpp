// The device-event trace's ring (static, zero at load; a reset clears only
// the records written).
#include "debug/device_trace.h"

#include <cstring>

#include "core/fntrace.h"

namespace {

// Keeps the latest device events in a fixed ring. While armed, device_trace_note fills the slot
// s_seq selects and advances it; device_trace_get copies the newest records out, oldest first.
// s_seq is both the running total and the write position, so resetting it to 0 empties the ring.
int s_armed = 0;
uint64_t s_seq = 0;
DeviceTraceRecord s_ring[DEVICE_TRACE_RECORDS];

}  // namespace

extern "C" {

void device_trace_arm(int on) { s_armed = on != 0; }

void device_trace_reset(void) {
    // Before the ring wraps, the written records are its first s_seq slots; afterwards they are
    // all of it.
    const uint64_t held = s_seq < DEVICE_TRACE_RECORDS ? s_seq : DEVICE_TRACE_RECORDS;
    std::memset(s_ring, 0, size_t(held) * sizeof(DeviceTraceRecord));
    s_seq = 0;
}

int device_trace_is_armed(void) { return s_armed; }
uint64_t device_trace_total(void) { return s_seq; }

void device_trace_note(int irq, int source) {
    if (!s_armed) return;
    // Masking replaces a modulo, which needs DEVICE_TRACE_RECORDS to be a power of two.
    DeviceTraceRecord &r = s_ring[s_seq & (DEVICE_TRACE_RECORDS - 1)];
    r.seq = s_seq;
    r.cycle = parity_host_cycle();
    r.frame = parity_host_frame();
    r.source = uint32_t(irq);
    r.detail = uint32_t(source);
    ++s_seq;
}

unsigned device_trace_get(DeviceTraceRecord *out, unsigned count) {
    if (!out || count == 0) return 0;
    uint64_t n = s_seq < DEVICE_TRACE_RECORDS ? s_seq : DEVICE_TRACE_RECORDS;
    if (count < n) n = count;
    // With 10 events noted and 3 wanted, this copies numbers 7, 8 and 9.
    for (uint64_t k = 0; k < n; ++k) out[k] = s_ring[(s_seq - n + k) & (DEVICE_TRACE_RECORDS - 1)];
    return unsigned(n);
}

const char *device_source_str(unsigned source) {
    static const char *const kNames[] = {"vblank", "gpu",    "cdrom", "dma",  "timer0", "timer1",
                                         "timer2", "sio0",   "sio1",  "spu",  "pio"};
    // The position in the table is the source number, so the order of the names matters.
    return source < sizeof kNames / sizeof kNames[0] ? kNames[source] : "?";
}

}  // extern "C"
