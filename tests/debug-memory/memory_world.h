// The debug-memory tests' world: the frame-history world's RAM, dispatch
// and parser, with the input override, turbo, phase sampler, watch slots
// and range lists brought to their start state, and records appended to
// the trace stores as a recorder would (seq and head advanced).
#pragma once

#include "debug/debug_stores.h"
#include "debug/input_override.h"
#include "debug/memory_commands.h"
#include "debug/phase_sampler.h"
#include "tests/debug-frames/frames_world.h"

namespace memory_world {

using frames_world::ask;
using frames_world::dispatch;
using frames_world::parse;
using frames_world::put_word;

inline void reset_all() {
    frames_world::reset_all();
    input_override_clear();
    input_route_clear();
    debug_turbo_set(0);
    phase_sampler_reset();
    for (DebugWatchSlot &s : s_watchpoints) s = DebugWatchSlot{};
    debug_server_quit_forget();
}

// The store's next record, as a recorder would write it.
template <typename Record>
inline Record &ring_append(Record *ring, uint64_t *seq, uint32_t *head, uint32_t capacity) {
    Record &r = ring[*head];
    r = Record{};
    r.seq = *seq;
    ++*seq;
    *head = uint32_t(*seq % capacity);
    return r;
}

inline DebugWtraceRecord &wtrace_append(uint32_t addr, uint32_t frame) {
    DebugWtraceRecord &r = ring_append(s_wtrace, &s_wtrace_seq, &s_wtrace_head, DEBUG_WTRACE_RECORDS);
    r.addr = addr;
    r.frame = frame;
    return r;
}

inline DebugMmioTraceRecord &rtrace_append(uint32_t addr, uint32_t frame) {
    DebugMmioTraceRecord &r = ring_append(s_mmio_rtrace, &s_mmio_rtrace_seq, &s_mmio_rtrace_head,
                                          DEBUG_MMIO_RTRACE_RECORDS);
    r.addr = addr;
    r.frame = frame;
    return r;
}

inline DebugWtraceTransRecord &trans_append(uint32_t addr) {
    const uint64_t s = s_wtrace_trans_seq++;
    DebugWtraceTransRecord &r = s_wtrace_trans[s & (DEBUG_WTRACE_TRANS_RECORDS - 1)];
    r = DebugWtraceTransRecord{};
    r.seq = s;
    r.addr = addr;
    return r;
}

inline DebugWtraceRecord &boot_append(uint32_t addr, uint32_t value) {
    ++s_wtrace_boot_total;
    DebugWtraceRecord &r = s_wtrace_boot[s_wtrace_boot_count];
    r = DebugWtraceRecord{};
    r.seq = s_wtrace_boot_count++;
    r.addr = addr;
    r.new_value = value;
    return r;
}

}  // namespace memory_world
