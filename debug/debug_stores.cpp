// The debug server's trace stores and armed state, and the start-up steps
// that allocate, reset and seed them. The rings are zero-filled by calloc
// (pages untouched until a record lands), never by clearing them, so the
// resident size stays small.
#include "debug/debug_stores.h"

#include <cstdlib>
#include <cstring>

extern "C" {

// Holds the trace rings and armed settings as plain globals and gives start-up the steps that
// prepare them. Three allocate steps create the rings that are still absent and rewind their
// counters; two seed steps then fill the write ranges and the MMIO read ranges and clear the
// watchpoints and snapshot slots. The write seeds must come after debug_stores_allocate_traces,
// which zeroes two of the counts they set. Nothing here frees a ring, so a second start reuses the
// buffers with their old contents, and only the counters tell which records are valid.
DebugFrameRecord *s_frame_history = nullptr;
uint64_t s_history_count = 0;
uint32_t s_snapshot_addrs[DEBUG_SNAPSHOT_SLOTS] = {};
int s_snapshot_active[DEBUG_SNAPSHOT_SLOTS] = {};
// Signed and 64 bits wide, so that -1 can mean off while every 32-bit frame number stays usable.
int64_t s_rec_frame = -1;
uint32_t s_rec_count = 0, s_rec_overflow = 0;

DebugWatchSlot s_watchpoints[DEBUG_WATCHPOINTS] = {};
DebugWtraceRecord *s_wtrace = nullptr;
uint64_t s_wtrace_seq = 0;
uint32_t s_wtrace_head = 0;
DebugWtraceRecord *s_wtrace_boot = nullptr;
uint64_t s_wtrace_boot_total = 0;
uint32_t s_wtrace_boot_count = 0;
DebugWtraceAllRecord *s_wtrace_all = nullptr;
uint64_t s_wtrace_all_seq = 0;
uint32_t s_wtrace_all_head = 0;
DebugWtraceTransRecord *s_wtrace_trans = nullptr;
uint64_t s_wtrace_trans_seq = 0;
DebugMmioTraceRecord *s_mmio_trace = nullptr;
uint64_t s_mmio_trace_seq = 0;
uint32_t s_mmio_trace_head = 0;
DebugMmioTraceRecord *s_mmio_rtrace = nullptr;
uint64_t s_mmio_rtrace_seq = 0;
uint32_t s_mmio_rtrace_head = 0;
DebugTraceRange s_wtrace_ranges[DEBUG_WTRACE_RANGES] = {};
int s_wtrace_range_count = 0;
DebugTraceRange s_mmio_rtrace_ranges[DEBUG_MMIO_RTRACE_RANGES] = {};
int s_mmio_rtrace_range_count = 0;
int s_wtrace_boot_range_count = 0, s_wtrace_trans_range_count = 0, s_wtrace_env_ranges = 0;
char s_wtrace_env_error[DEBUG_WTRACE_ENV_ERROR] = {};
uint32_t s_rwatch_lo = 0, s_rwatch_hi = 0;

DebugFnEntryRecord *s_fn_entry = nullptr;
uint64_t s_fn_entry_seq = 0;
DebugFnExitRecord *s_fn_exit = nullptr;
uint64_t s_fn_exit_seq = 0;
DebugCallFocusRecord *s_call_focus = nullptr;
uint64_t s_call_focus_seq = 0;
uint32_t s_fn_stack_top = 0;
uint64_t s_fn_unmatched_returns = 0, s_fn_stack_overflows = 0, s_fn_tail_calls = 0;
uint64_t s_fn_direct_seen = 0, s_fn_direct_no_cpu = 0, s_fn_direct_filtered = 0;
// The widest window the pair can express; debug_stores_allocate_function_rings restores the same
// values, so a filter set before that step is lost.
uint32_t s_fn_trace_filter_lo = 0, s_fn_trace_filter_hi = 0xFFFFFFFFu;
int s_fn_trace_active = 0;

DebugGp1Record *s_gp1_trace = nullptr;
uint64_t s_gp1_trace_seq = 0;
uint32_t s_gp1_trace_head = 0;

EvcbSnapshot *s_evcb_ring = nullptr;
uint64_t s_evcb_ring_seq = 0, s_evcb_ring_entry_count = 0, s_evcb_ring_exit_count = 0, s_evcb_unwound_count = 0;
int s_evcb_pending_active = 0;

DebugPcProbeSlot s_pc_probe[DEBUG_PC_PROBES] = {};
int s_pc_probe_n = 0;
DebugPcProbeSample s_pc_probe_samples[DEBUG_PC_PROBE_SAMPLES] = {};
// The sample limit starts at 32, half of what the array holds; raising it past
// DEBUG_PC_PROBE_SAMPLES would exceed the array.
int s_pc_probe_sample_n = 0, s_pc_probe_sample_max = 32, s_pc_probe_armed = 0;

uint32_t s_cyc_watch_anchor_raw = 0, s_cyc_watch_anchor_phys = 0, s_cyc_watch_end_raw = 0, s_cyc_watch_end_phys = 0;
// The initial last address, 0xFFFFFFFF, lies above the 29-bit physical range, so it equals no
// physical address.
uint32_t s_cyc_watch_max_hits = 16, s_cyc_watch_hits = 0, s_cyc_watch_last_phys = 0xFFFFFFFFu;
int s_cyc_watch_armed = 0, s_cyc_watch_in_region = 0;
uint64_t s_cyc_watch_region_start = 0, s_cyc_watch_last_cycle = ~0ull;
DebugCycWatchHit s_cyc_watch_ring[DEBUG_CYC_WATCH_HITS] = {};

}  // extern "C"

namespace {

// Allocates *store zero-filled when it is still absent; false on failure.
template <typename T>
bool store_allocate(T **store, size_t records) {
    // The null test makes a repeated start keep the buffer instead of leaking it. An existing
    // buffer is not cleared, and T must be a plain record for which all zero bytes are a valid
    // value.
    if (!*store) *store = static_cast<T *>(std::calloc(records, sizeof(T)));
    return *store != nullptr;
}

}  // namespace

extern "C" {

int debug_stores_allocate_traces(void) {
    bool ok = store_allocate(&s_frame_history, DEBUG_FRAME_HISTORY);
    s_history_count = 0;
    // The call stands to the left of "&& ok" on purpose: the other way round, one failed
    // allocation would short-circuit the rest and leave those rings absent too.
    ok = store_allocate(&s_wtrace, DEBUG_WTRACE_RECORDS) && ok;
    s_wtrace_seq = 0;
    s_wtrace_head = 0;
    ok = store_allocate(&s_wtrace_boot, DEBUG_WTRACE_BOOT_RECORDS) && ok;
    s_wtrace_boot_total = 0;
    s_wtrace_boot_count = 0;
    // Zero only until debug_stores_seed_write_ranges sets it to 1, as with the transition count
    // below; with the two steps swapped both would stay 0.
    s_wtrace_boot_range_count = 0;
    ok = store_allocate(&s_wtrace_all, DEBUG_WTRACE_ALL_RECORDS) && ok;
    s_wtrace_all_seq = 0;
    s_wtrace_all_head = 0;
    ok = store_allocate(&s_wtrace_trans, DEBUG_WTRACE_TRANS_RECORDS) && ok;
    s_wtrace_trans_seq = 0;
    s_wtrace_trans_range_count = 0;
    return ok ? 1 : 0;
}

int debug_stores_allocate_function_rings(void) {
    bool ok = store_allocate(&s_fn_entry, DEBUG_FN_RECORDS);
    s_fn_entry_seq = 0;
    ok = store_allocate(&s_fn_exit, DEBUG_FN_RECORDS) && ok;
    // Rewound together with the entry counter, because entry and exit records refer to each other
    // by sequence number.
    s_fn_exit_seq = 0;
    s_fn_stack_top = 0;
    s_fn_unmatched_returns = s_fn_stack_overflows = s_fn_tail_calls = 0;
    s_fn_direct_seen = s_fn_direct_no_cpu = s_fn_direct_filtered = 0;
    s_fn_trace_active = 0;
    // Back to the full range, so the environment's filter has to be armed after this step.
    s_fn_trace_filter_lo = 0;
    s_fn_trace_filter_hi = 0xFFFFFFFFu;
    ok = store_allocate(&s_call_focus, DEBUG_CALL_FOCUS_RECORDS) && ok;
    s_call_focus_seq = 0;
    ok = store_allocate(&s_evcb_ring, DEBUG_EVCB_RECORDS) && ok;
    s_evcb_ring_seq = s_evcb_ring_entry_count = s_evcb_ring_exit_count = s_evcb_unwound_count = 0;
    s_evcb_pending_active = 0;
    return ok ? 1 : 0;
}

// Rewinds the MMIO read ring but leaves its ranges alone; debug_stores_seed_reads_and_slots fills
// those.
int debug_stores_allocate_late(void) {
    bool ok = store_allocate(&s_mmio_trace, DEBUG_MMIO_TRACE_RECORDS);
    s_mmio_trace_seq = 0;
    s_mmio_trace_head = 0;
    ok = store_allocate(&s_gp1_trace, DEBUG_GP1_RECORDS) && ok;
    s_gp1_trace_seq = 0;
    s_gp1_trace_head = 0;
    ok = store_allocate(&s_mmio_rtrace, DEBUG_MMIO_RTRACE_RECORDS) && ok;
    s_mmio_rtrace_seq = 0;
    s_mmio_rtrace_head = 0;
    return ok ? 1 : 0;
}

void debug_stores_seed_write_ranges(void) {
    // Physical, lo inclusive and hi exclusive.
    static const DebugTraceRange kSeeded[] = {
        {0x79EB0, 0x79EC0},   {0x79DF0, 0x79E04},   {0xE044, 0xE054},     {0x66940, 0x66954},
        {0x1B6810, 0x1B6830}, {0x7514, 0x7518},     {0x7528, 0x7530},     {0x755A, 0x755C},
        {0x7520, 0x7524},     {0x74A4, 0x74A8},     {0x75C0, 0x75C8},     {0x74B8, 0x74C0},
        {0x72F0, 0x72F4},     {0xB9D0, 0xB9F0},     {0x66BC0, 0x66BD0},   {0x97420, 0x97430},
        {0xB4E2C, 0xB4E40},   {0xB4E50, 0xB4E68},   {0xB4ECC, 0xB4ED4},   {0xE3880, 0xE3888},
        {0x13AF50, 0x13AF60}, {0x7260, 0x7270},
    };
    // Taken from the table, now 22 of the 64 slots. The loop does not check the bound, so the
    // table must not outgrow DEBUG_WTRACE_RANGES.
    const int n = int(sizeof kSeeded / sizeof kSeeded[0]);
    for (int i = 0; i < n; ++i) s_wtrace_ranges[i] = kSeeded[i];
    // Slots from n on keep whatever they held; the count is what puts them out of use.
    s_wtrace_range_count = n;
    s_wtrace_boot_range_count = 1;
    s_wtrace_trans_range_count = 1;
}

void debug_stores_seed_reads_and_slots(void) {
    // Value-initialising a slot clears its address, last byte and active flag together.
    for (DebugWatchSlot &w : s_watchpoints) w = DebugWatchSlot{};
    // The CD-ROM registers; the interrupt status and mask registers.
    s_mmio_rtrace_ranges[0] = {0x1F801800u, 0x1F801804u};
    // The end is exclusive: 0x1070 to 0x1077 covers two 32-bit registers, just as the range above
    // covers the four byte-wide CD-ROM ones.
    s_mmio_rtrace_ranges[1] = {0x1F801070u, 0x1F801078u};
    // Two of the eight slots; a further range goes in at this index before the count is raised.
    s_mmio_rtrace_range_count = 2;
    for (int i = 0; i < DEBUG_SNAPSHOT_SLOTS; ++i) {
        s_snapshot_addrs[i] = 0;
        s_snapshot_active[i] = 0;
    }
}

// True only when all twelve pointers are set: five from the traces step, four from the function
// rings and three from the late step. A ring added to one of those steps needs adding here as
// well.
int debug_stores_allocated(void) {
    return s_frame_history && s_wtrace && s_wtrace_boot && s_wtrace_all && s_wtrace_trans && s_fn_entry && s_fn_exit &&
           s_call_focus && s_evcb_ring && s_mmio_trace && s_gp1_trace && s_mmio_rtrace;
}

}  // extern "C"
