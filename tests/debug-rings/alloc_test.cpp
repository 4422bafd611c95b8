// Recording never allocates: operator new and the C allocator (wrapped at
// link time) are counted around a million calls of every recording
// function and hook, with the card data-write watch armed and disarmed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "debug/card_read_summary.h"
#include "debug/debug_server.h"
#include "debug/event_ring.h"
#include "debug/latency_ring.h"
#include "debug/qv_intro_ot.h"
#include "devices/sio_neighbours.h"

namespace {
// Counts requests to the C allocator and to operator new in one shared counter, then hands each on
// to the matching __real_ function. The test reads the counter before and after its loop and
// demands the same value, so a single request in between through one of these entry points fails
// it. operator new goes straight to __real_malloc, which keeps one request from being counted
// twice.
std::atomic<uint64_t> s_allocations{0};
}

extern "C" {
void *__real_malloc(size_t size);
void *__real_calloc(size_t n, size_t size);
void *__real_realloc(void *p, size_t size);
void *__wrap_malloc(size_t size) {
    s_allocations.fetch_add(1, std::memory_order_relaxed);
    return __real_malloc(size);
}
void *__wrap_calloc(size_t n, size_t size) {
    s_allocations.fetch_add(1, std::memory_order_relaxed);
    return __real_calloc(n, size);
}
void *__wrap_realloc(void *p, size_t size) {
    s_allocations.fetch_add(1, std::memory_order_relaxed);
    return __real_realloc(p, size);
}
}

void *operator new(size_t size) {
    s_allocations.fetch_add(1, std::memory_order_relaxed);
    // A request for no bytes asks for one, since malloc(0) may return null and that would be
    // thrown as bad_alloc.
    if (void *p = __real_malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Forwards, so an array is counted once, in operator new.
void *operator new[](size_t size) { return operator new(size); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
void operator delete[](void *p, size_t) noexcept { std::free(p); }

namespace {

constexpr int kCalls = 1000000;

TEST(Recording, AllocatesNothing) {
    static const uint8_t sector[128] = {1, 2, 3};
    // Warm up once (first calls may set up lazily), then count.
    event_ring_record(1, 0);
    latency_ring_frame_begin();
    const uint64_t before = s_allocations.load();
    for (int i = 0; i < kCalls; ++i) {
        const uint32_t u = uint32_t(i);
        event_ring_record(EVENT_KIND_ISTAT_RAISE, 0);
        event_ring_record_aux(EVENT_KIND_DMA_KICK, 2, u);
        psx_unknown_dispatch_record(0x80000000u | (u << 2), (u << 2) & 0x1FFFFFu, u, u, u);
        latency_ring_frame_begin();
        latency_ring_mark(1);
        latency_ring_mark(2);
        latency_ring_mark(3);
        // Point 9 lies outside 1 to 3, so the refused path is measured too.
        latency_ring_mark(9);
        latency_ring_restamp_input();
        // These 24 characters are more than the ring keeps, so the cutting path runs.
        latency_ring_set_backend("opengl-backend-long-name");
        latency_ring_set_present_mode(i & 1);
        card_read_summary_record(0, 'R', uint16_t(u & 1023), 0x12, 127, sector);
        // The summary stops storing at 32 records; without this reset nearly every call would take
        // only the full path.
        if ((i & 31) == 0) card_read_summary_reset();
        card_data_writes_check(u & 0x1FFFFFu, u, 4);  // disarmed
        // The watch wants the low byte of u: u + 1 never matches it, u does and disarms the watch,
        // so the next turn starts disarmed.
        card_data_writes_arm(uint8_t(u), 10, int32_t(u & 127), 0);
        card_data_writes_check(u & 0x1FFFFFu, u + 1, 2);  // armed, another byte
        card_data_writes_check(u & 0x1FFFFFu, u, 1);      // armed, recorded
        // The mask keeps the offset below 0x8000, so the upper half stays 0x800F for the check
        // after the loop.
        psx_qv_note_wood_batch_ot(0x800F0000u + ((u * 4) & 0x7FFCu));
        psx_qv_note_wood_batch_ot_tagged(0x800F0000u + ((u * 4) & 0x7FFCu), QV_OT_TAG_GLOW);
        psx_qv_note_sibling_ot_hint(0x800F0000u);
        debug_server_log_probe(0xBFC148DCu, nullptr);
        debug_server_trace_dispatch(u);
        debug_server_log_restore_event(1, u, 2);
        debug_server_log_thread_event(3, nullptr, u, u, u);
        debug_server_log_sio_write(0x1F801040u, u, 4);
        debug_server_trace_mmio_write();
        (void)debug_server_trace_mmio_read(0x1F801070u, u, 4);
        debug_server_wait_if_paused();
        debug_server_log_call_entry_cpu();
        debug_server_cyc_observe();
        debug_server_log_call_entry_fn(u);
    }
    EXPECT_EQ(s_allocations.load() - before, 0u);
    EXPECT_EQ(psx_qv_wood_batch_ot() & 0xFFFF0000u, 0x800F0000u);
    card_data_writes_reset();
}

}  // namespace
