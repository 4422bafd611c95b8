// The debug server's shared globals, the unknown-dispatch ring and the
// hooks that are call points only (they record nothing in this build, and
// their callers depend on no effect).
#include "debug/debug_server.h"

#include <cstring>

#include "core/psx_bios_backend.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "devices/sio_neighbours.h"

namespace {

// Indexed by the low bits of the sequence number, which needs a power-of-two size: record 65536
// lands in slot 0 over record 0.
PsxUnknownDispatchRecord s_unknown[UNKNOWN_DISPATCH_RING_SIZE];
// The next record's number, and so also how many were recorded since the last reset.
uint64_t s_unknown_seq = 0;

// Distinct dispatch keys, open addressing from (phys >> 2) & 1023.
struct KeyCount {
    uint32_t phys;
    uint64_t count;  // 0: empty
};
KeyCount s_unknown_keys[UNKNOWN_DISPATCH_KEYS];
// Kept equal to the number of slots with a nonzero count.
uint32_t s_unknown_unique_count = 0;

}  // namespace

extern "C" {

uint32_t g_debug_last_store_pc = 0;
uint32_t g_debug_current_func_addr = 0;
uint32_t g_psx_last_fn_entry = 0;
uint64_t g_dispatch_static_hits = 0;
CPUState *debug_cpu_ptr = nullptr;
int g_ram_read_watch_active = 0;
// Read by the run report; nothing writes them.
uint32_t g_psx_recursion_func = 0;
uint32_t g_psx_recent_fn_i = 0;
uint32_t g_psx_recent_fn[64] = {};

void psx_unknown_dispatch_record(uint32_t target, uint32_t phys, uint32_t ra, uint32_t a0, uint32_t a1) {
    const uint64_t seq = s_unknown_seq++;
    PsxUnknownDispatchRecord &r = s_unknown[seq & (UNKNOWN_DISPATCH_RING_SIZE - 1)];
    r.seq = seq;
    r.target = target;
    r.phys = phys;
    r.ra = ra;
    r.a0 = a0;
    r.a1 = a1;
    r.frame = uint32_t(s_frame_count);
    // Keys 0x4 and 0x1004 both start at slot 1; whichever comes second moves on to slot 2.
    const uint32_t start = (phys >> 2) & (UNKNOWN_DISPATCH_KEYS - 1);
    for (uint32_t i = 0; i < UNKNOWN_DISPATCH_KEYS; ++i) {
        KeyCount &k = s_unknown_keys[(start + i) & (UNKNOWN_DISPATCH_KEYS - 1)];
        // The count is tested first because an empty slot holds phys 0, which would otherwise pass
        // for a real key 0.
        if (k.count && k.phys == phys) {
            ++k.count;
            return;
        }
        if (!k.count) {
            k.phys = phys;
            k.count = 1;
            ++s_unknown_unique_count;
            return;
        }
    }
    // every slot holds another key: not counted
}

uint32_t psx_unknown_dispatch_unique_count(void) { return s_unknown_unique_count; }

uint64_t psx_unknown_dispatch_key_count(uint32_t phys) {
    const uint32_t start = (phys >> 2) & (UNKNOWN_DISPATCH_KEYS - 1);
    for (uint32_t i = 0; i < UNKNOWN_DISPATCH_KEYS; ++i) {
        const KeyCount &k = s_unknown_keys[(start + i) & (UNKNOWN_DISPATCH_KEYS - 1)];
        // Keys are never removed one by one, so a probe run has no gaps: an empty slot proves that
        // the key was not entered.
        if (!k.count) return 0;
        if (k.phys == phys) return k.count;
    }
    return 0;
}

// Zeroed counts are what mark the slots empty. Ring, table and both counters go together, since a
// rebuild trusts the sequence number to tell which ring slots hold records.
void psx_unknown_dispatch_reset(void) {
    std::memset(s_unknown, 0, sizeof s_unknown);
    std::memset(s_unknown_keys, 0, sizeof s_unknown_keys);
    s_unknown_seq = 0;
    s_unknown_unique_count = 0;
}

void psx_unknown_dispatch_key_slot(unsigned slot, uint32_t *phys, uint64_t *count) {
    // The slot is masked, so 1024 reads slot 0 again.
    const KeyCount &k = s_unknown_keys[slot & (UNKNOWN_DISPATCH_KEYS - 1)];
    if (phys) *phys = k.phys;
    if (count) *count = k.count;
}

// Leaves the ring alone. Counts afterwards cover only the records still held, so misses already
// overwritten there drop out of the totals.
uint32_t psx_unknown_dispatch_rebuild_keys(void) {
    std::memset(s_unknown_keys, 0, sizeof s_unknown_keys);
    uint32_t entered = 0;
    const uint64_t held = s_unknown_seq < UNKNOWN_DISPATCH_RING_SIZE ? s_unknown_seq : UNKNOWN_DISPATCH_RING_SIZE;
    // With 70000 recorded, 65536 are held and s runs from 4464 to 69999. Before the ring has
    // wrapped it starts at 0.
    for (uint64_t s = s_unknown_seq - held; s < s_unknown_seq; ++s) {
        const uint32_t phys = s_unknown[s & (UNKNOWN_DISPATCH_RING_SIZE - 1)].phys;
        const uint32_t start = (phys >> 2) & (UNKNOWN_DISPATCH_KEYS - 1);
        // Same probing as when recording, so lookups find the rebuilt keys; a key that meets a
        // full table is passed over here too.
        for (uint32_t i = 0; i < UNKNOWN_DISPATCH_KEYS; ++i) {
            KeyCount &k = s_unknown_keys[(start + i) & (UNKNOWN_DISPATCH_KEYS - 1)];
            if (k.count && k.phys == phys) {
                ++k.count;
                break;
            }
            if (!k.count) {
                k.phys = phys;
                k.count = 1;
                ++entered;
                break;
            }
        }
    }
    s_unknown_unique_count = entered;
    return entered;
}

// The newest record is at this value minus 1, once it is above 0.
uint64_t crash_trace_unknown_seq_get(void) { return s_unknown_seq; }

void crash_trace_unknown_get(PsxUnknownDispatchRecord *out, unsigned index) {
    // Copies the record out. Sequence numbers can be passed as they are, because the mask maps
    // them to their slot; the record's own seq tells whether it has been overwritten since.
    if (out) *out = s_unknown[index & (UNKNOWN_DISPATCH_RING_SIZE - 1)];
}

// The recent-dispatch ring has no recorder.
uint64_t crash_trace_dispatch_seq_get(void) { return 0; }
uint32_t crash_trace_dispatch_ring_get(unsigned) { return 0; }

void debug_server_log_probe(uint32_t, CPUState *) {}
void debug_server_trace_dispatch(uint32_t) {}
void debug_server_log_restore_event(int, uint32_t, int) {}
void debug_server_log_thread_event(int, CPUState *, uint32_t, uint32_t, uint32_t) {}
void debug_server_log_sio_write(uint32_t, uint32_t, int) {}
void debug_server_trace_mmio_write(void) {}
// Hands the value back unchanged, so a read routed through it keeps its result.
uint32_t debug_server_trace_mmio_read(uint32_t, uint32_t value, int) { return value; }
void debug_server_wait_if_paused(void) {}
void debug_server_log_call_entry_cpu(void) {}
void debug_server_cyc_observe(void) {}
// Unlike the empty hooks above, this one has an effect: it overwrites the previous entry address.
void debug_server_log_call_entry_fn(uint32_t address) { g_psx_last_fn_entry = address; }

}  // extern "C"
