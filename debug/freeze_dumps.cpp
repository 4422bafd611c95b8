// The freeze report's ring writers: each puts one ring into the open dump
// file as a JSON array of at most max_entries entries, the newest ones,
// oldest first ("[]" when the ring holds nothing, nothing without a file).
#include <cstdio>
#include <cstring>
#include <string>

#include "core/dirty_ram_interp.h"
#include "debug/debug_json.h"
#include "debug/debug_stores.h"
#include "debug/frame_history.h"
#include "debug/kernel_trace_rings.h"
#include "host/freeze_dump_sources.h"

namespace {

// Calls entry(file, index) for the last min(seq, ring, max) records of a
// ring written at seq % ring, oldest first, inside one array.
template <typename Entry>
void write_ring(FILE *file, const void *store, uint64_t seq, uint64_t ring, uint32_t max, Entry entry) {
    // A null file returns before the bracket goes out, so the callers below that go through here
    // need no check of their own.
    if (!file) return;
    std::fputc('[', file);
    // seq counts every record written so far, so until it reaches ring only the first seq slots
    // hold data. A null store counts as zero records and still yields "[]", and entry is then
    // never called, so the callbacks may index their store freely.
    uint64_t n = store ? (seq < ring ? seq : ring) : 0;
    if (n > max) n = max;
    for (uint64_t k = 0; k < n; ++k) {
        if (k) std::fputc(',', file);
        // n never exceeds seq, so the subtraction cannot wrap. With seq 10, ring 8 and max 3, n is
        // 3 and the slots visited are 7, 0 and 1, which hold records 7, 8 and 9. A smaller max
        // therefore drops the oldest records.
        entry((seq - n + k) % ring);
    }
    std::fputc(']', file);
}

}  // namespace

extern "C" {

void debug_server_freeze_dump_wtrace_all_json(FILE *file, uint32_t max_entries) {
    write_ring(file, s_wtrace_all, s_wtrace_all_seq, DEBUG_WTRACE_ALL_RECORDS, max_entries, [&](uint64_t i) {
        // The index arrives already reduced to a slot number, so it needs no further modulo.
        const DebugWtraceAllRecord &r = s_wtrace_all[i];
        // Addresses and register values go out as quoted hex because JSON has no hex numbers. The
        // casts make the variadic arguments match %llu and %u whatever the fields' own integer
        // types are.
        std::fprintf(file,
                     "{\"seq\":%llu,\"addr\":\"0x%08X\",\"new\":\"0x%08X\",\"pc\":\"0x%08X\",\"ra\":\"0x%08X\","
                     "\"frame\":%u,\"w\":%u}",
                     (unsigned long long)r.seq, r.addr, r.new_value, r.pc, r.ra, r.frame, unsigned(r.w));
    });
}

void debug_server_freeze_dump_wtrace_json(FILE *file, uint32_t max_entries) {
    write_ring(file, s_wtrace, s_wtrace_seq, DEBUG_WTRACE_RECORDS, max_entries, [&](uint64_t i) {
        const DebugWtraceRecord &r = s_wtrace[i];
        std::fprintf(file,
                     "{\"seq\":%llu,\"addr\":\"0x%08X\",\"old\":\"0x%08X\",\"new\":\"0x%08X\",\"ra\":\"0x%08X\","
                     "\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"cpu_pc\":\"0x%08X\",\"sp\":\"0x%08X\",\"v0\":\"0x%08X\","
                     "\"v1\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\","
                     "\"t0\":\"0x%08X\",\"t1\":\"0x%08X\",\"frame\":%u,\"w\":%u}",
                     (unsigned long long)r.seq, r.addr, r.old_value, r.new_value, r.ra, r.func, r.pc, r.cpu_pc, r.sp,
                     r.v0, r.v1, r.a0, r.a1, r.a2, r.a3, r.t0, r.t1, r.frame, unsigned(r.w));
    });
}

// Walks frame numbers instead of using write_ring, because debug_frame_held may have nothing for a
// frame, and then the loop index no longer tells whether a comma is due.
void debug_server_freeze_dump_frame_history_json(FILE *file, uint32_t max_entries) {
    if (!file) return;
    // The held frames: the newest max_entries of the last 36,000 recorded.
    const uint64_t count = s_frame_history ? s_history_count : 0;
    // Two limits apply in turn, first what the ring can hold, then what the caller wants. With
    // 40,000 frames counted and max_entries 100, first becomes 4,000 and then 39,900. A
    // max_entries of 0 moves first up to count, so the loop does not run.
    uint64_t first = count > DEBUG_FRAME_HISTORY ? count - DEBUG_FRAME_HISTORY : 0;
    if (count - first > max_entries) first = count - max_entries;
    std::fputc('[', file);
    // Set only once an entry has been written, so frames skipped at the start leave no stray
    // comma.
    bool any = false;
    for (uint64_t f = first; f < count; ++f) {
        const DebugFrameRecord *held = debug_frame_held(f);
        // A skipped frame is not replaced by an older one, so the array can be shorter than
        // max_entries.
        if (!held) continue;
        const DebugFrameRecord &r = *held;
        char last_func[32];
        // strnlen stops at 14 characters, so a name that fills its field without a terminator is
        // not read past that point. Escaping keeps quotes and backslashes in the name from
        // breaking the JSON string.
        json_escape_string(last_func, sizeof last_func, std::string(r.last_func, strnlen(r.last_func, 14)).c_str());
        std::fprintf(file,
                     "%s{\"frame\":%u,\"verify\":%d,\"sr\":\"0x%08X\",\"cause\":\"0x%08X\",\"epc\":\"0x%08X\","
                     "\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",\"pad\":\"0x%04X\",\"sio_stat\":\"0x%04X\","
                     "\"sio_ctrl\":\"0x%04X\",\"dispatch_count\":%u,\"total_dispatches\":%llu,"
                     "\"disp\":{\"x\":%u,\"y\":%u,\"w\":%u,\"h\":%u,\"off\":%u},\"last_func\":\"%s\"}",
                     any ? "," : "", r.frame, r.verify, r.sr, r.cause, r.epc, r.i_stat, r.i_mask, r.pad_buttons,
                     r.sio_stat, r.sio_ctrl, r.dispatch_count, (unsigned long long)r.total_dispatches, r.disp_x,
                     r.disp_y, r.disp_w, r.disp_h, unsigned(r.disp_disabled), last_func);
        any = true;
    }
    std::fputc(']', file);
}

// Has no ring behind it and ignores the entry limit; the empty array keeps its output the same
// JSON type as its neighbours'.
void debug_server_freeze_dump_sio_pc_json(FILE *file, uint32_t) {
    if (file) std::fputs("[]", file);
}

// Each entry carries the kind both as its number and as text from thread_kind_name. That text goes
// into the JSON unescaped, so the names must stay free of quotes and backslashes.
void debug_server_freeze_dump_thread_trace_json(FILE *file, uint32_t max_entries) {
    write_ring(file, s_thread_trace, s_thread_trace_seq, THREAD_TRACE_RECORDS, max_entries, [&](uint64_t i) {
        const ThreadTraceEntry &r = s_thread_trace[i];
        std::fprintf(file,
                     "{\"seq\":%llu,\"kind\":%u,\"name\":\"%s\",\"current_tcb\":\"0x%08X\",\"target_tcb\":\"0x%08X\","
                     "\"current_state\":\"0x%08X\",\"target_state\":\"0x%08X\",\"target_pc\":\"0x%08X\","
                     "\"func\":\"0x%08X\",\"store_pc\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\","
                     "\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"sr\":\"0x%08X\",\"epc\":\"0x%08X\",\"istat\":\"0x%08X\","
                     "\"imask\":\"0x%08X\",\"frame\":%u,\"in_exc\":%u}",
                     (unsigned long long)r.seq, r.kind, thread_kind_name(r.kind), r.current_tcb, r.target_tcb,
                     r.current_state, r.target_state, r.target_pc, r.func, r.store_pc, r.ra, r.sp, r.a0, r.a1, r.sr,
                     r.epc, r.istat, r.imask, r.frame, unsigned(r.in_exc));
    });
}

// Follows the thread trace's pattern, with restore_kind_name supplying the text for the kind under
// the same rule about unescaped names.
void debug_server_freeze_dump_restore_trace_json(FILE *file, uint32_t max_entries) {
    write_ring(file, s_restore_trace, s_restore_trace_seq, RESTORE_TRACE_RECORDS, max_entries, [&](uint64_t i) {
        const RestoreTraceEntry &r = s_restore_trace[i];
        std::fprintf(file,
                     "{\"seq\":%llu,\"kind\":%u,\"name\":\"%s\",\"jmp\":%u,\"target\":\"0x%08X\",\"cpu_pc\":\"0x%08X\","
                     "\"func\":\"0x%08X\",\"store_pc\":\"0x%08X\",\"byte_seq\":%u,\"ra\":\"0x%08X\",\"sp\":\"0x%08X\","
                     "\"sr\":\"0x%08X\",\"epc\":\"0x%08X\",\"istat\":\"0x%08X\",\"imask\":\"0x%08X\",\"frame\":%u,"
                     "\"in_exc\":%u}",
                     (unsigned long long)r.seq, r.kind, restore_kind_name(r.kind), r.jmp, r.target, r.cpu_pc, r.func,
                     r.store_pc, r.byte_seq, r.ra, r.sp, r.sr, r.epc, r.istat, r.imask, r.frame, unsigned(r.in_exc));
    });
}

void debug_server_freeze_dump_fn_entry_json(FILE *file, uint32_t max_entries) {
    write_ring(file, s_fn_entry, s_fn_entry_seq, DEBUG_FN_RECORDS, max_entries, [&](uint64_t i) {
        const DebugFnEntryRecord &r = s_fn_entry[i];
        std::fprintf(file,
                     "{\"seq\":%llu,\"func\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
                     "\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"t1\":\"0x%08X\",\"frame\":%u}",
                     (unsigned long long)r.seq, r.func, r.ra, r.a0, r.a1, r.a2, r.a3, r.t1, r.frame);
    });
}

// Its store is a single record and not a ring, so write_ring does not fit and the null check is
// made here.
void debug_server_freeze_dump_dirty_block_json(FILE *file, uint32_t max_entries) {
    if (!file) return;
    // One record: the entry of the last interpreter run begun.
    const DirtyRamBlockLogRecord &r = g_dirty_ram_block_log;
    // The sequence counter tells whether the record was ever filled; at 0 its fields mean nothing
    // and are not printed. A limit of 0 entries gives the same empty array.
    if (g_dirty_ram_block_log_seq == 0 || max_entries == 0) {
        std::fputs("[]", file);
        return;
    }
    // The array brackets sit in the format itself, since exactly one entry is written on this
    // path.
    std::fprintf(file,
                 "[{\"seq\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
                 "\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"t0\":\"0x%08X\",\"t1\":\"0x%08X\",\"sp\":\"0x%08X\","
                 "\"frame\":%u}]",
                 (unsigned long long)r.seq, r.target, r.ra, r.a0, r.a1, r.a2, r.a3, r.t0, r.t1, r.sp, r.frame);
}

}  // extern "C"
